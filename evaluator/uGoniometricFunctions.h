#pragma once

// The trigonometric and hyperbolic functions of the expression language and pi.

#include "evaluator/uVector.h"

// The unit of angles: 0 radians, 1 grads, 2 turns, 3 degrees. It starts at
// radians; nothing in the library changes it.
enum : U1 { auRadian = 0, auGrad = 1, auTurn = 2, auDegree = 3 };
U1& AngleUnit();

// Every element converted from AngleUnit to radians and back.
TVector ToRadians(const TVector& A);
TVector FromRadians(const TVector& A);

void RegisterGoniometricFunctions();
