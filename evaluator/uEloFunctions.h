#pragma once

// Chess rating functions of the expression language.

#include "evaluator/uVector.h"

#include <array>
#include <span>

// Rating differences by score: entry k belongs to the score (100 - k) / 100.
extern const std::array<S4, 51> EloTable;

// The rating difference for a score from 0 to 1 (clamped to -765..765).
S4 EloDifference(Extended Score);
// The score (a multiple of 0.01) whose rating difference is closest to Difference.
Extended EloToResult(Extended Difference);
// ([Coefficient;] Your rating; opponent rating; result; ...): with a coefficient
// (an even count) the rating change, else the performance rating. Empty for
// fewer than three arguments or no opponent above 0.
TVector EloRating(std::span<const TVector> Args);

void RegisterEloFunctions();
