#pragma once

// Interpolation search in an ascending array of integers (the bitmap histogram).

#include "base/uTypes.h"

#include <span>

// Looks Value up between Lo and Hi (inclusive; limited to the array). Found:
// Lo = Hi = the probe that hit, or with FindRange the first and the last index
// holding Value. Not found: Lo is where Value would be inserted and Hi = Lo - 1;
// a range with Hi below Lo only sets Hi to Lo.
bool InterpolationSearch(std::span<const S4> Values, S4& Lo, S4& Hi, bool FindRange, S4 Value);
