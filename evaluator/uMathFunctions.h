#pragma once

// The arithmetic functions of the expression language, the comparisons and the
// conditional, among them the operators of the parser (plus, minus, mul, div,
// power, not, fact and the comparisons).

#include "evaluator/uVector.h"

// The value that the function x returns; empty until a program assigns it.
TVector& VariableX();

// Registers the functions with the registry (called by RegisterBuiltinFunctions).
void RegisterMathFunctions();
