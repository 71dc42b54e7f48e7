#pragma once

// The physics constants and functions of the expression language.

#include "evaluator/uVector.h"

#include <span>

// No argument: standard gravity 9.80665; else 9.80665 / (X / 6378000) with X the
// first element of the first argument when X > 0, the empty vector otherwise.
TVector Gravity(std::span<const TVector> Args);

void RegisterPhysicsFunctions();
