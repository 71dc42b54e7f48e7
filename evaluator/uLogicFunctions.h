#pragma once

// The logic functions of the expression language: the constants false and true
// and the bit operations over any number of arguments.

#include "evaluator/uVector.h"

#include <span>

// Folds the arguments from the left with Operation: no argument gives the empty
// vector, one argument gives that argument unchanged.
TVector LogicFold(std::span<const TVector> Args, TVector (*Operation)(const TVector&, const TVector&));

void RegisterLogicFunctions();
