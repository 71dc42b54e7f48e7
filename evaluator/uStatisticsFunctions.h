#pragma once

// The statistics functions of the expression language. Each takes any number of
// arguments; those that need arguments give the empty vector without them.

#include "evaluator/uVector.h"

void RegisterStatisticsFunctions();
