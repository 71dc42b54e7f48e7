#pragma once

// Chess rating functions of the expression language.

#include "evaluator/uVector.h"

#include <array>
#include <span>

// Rating differences by score: entry k belongs to the score (100 - k) / 100.
inline constexpr std::array<S4, 51> EloTable = {765, 677, 589, 538, 501, 470, 444, 422, 401, 383, 368, 351, 336,
                                                322, 309, 296, 284, 273, 262, 251, 240, 230, 220, 211, 202, 193,
                                                184, 175, 166, 158, 149, 141, 133, 125, 117, 110, 102, 95,  87,
                                                80,  72,  65,  57,  50,  43,  36,  29,  21,  14,  7,   0};

// The rating difference for a score from 0 to 1 (clamped to -765..765); not a
// number raises EInvalidOp, as does EloToResult.
S4 EloDifference(Extended Score);
// The score (a multiple of 0.01) whose rating difference is closest to Difference.
Extended EloToResult(Extended Difference);
// ([Coefficient;] Your rating; opponent rating; result; ...): with a coefficient
// (an even count) the rating change, else the performance rating. Empty for
// fewer than three arguments or no opponent above 0.
TVector EloRating(std::span<const TVector> Args);

void RegisterEloFunctions();
