/*
 * Runs InterpolationSearch over a table of sorted arrays, checking its result and the bounds it
 * writes back through Lo and Hi. A hit narrows both to one index, or to the whole run of equal
 * values when FindRange is set.
 */
#include "base/uInterpolationSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SearchCase {
    std::vector<S4> Values;
    S4 Lo, Hi;
    bool FindRange;
    S4 Value;
    bool Found;
    S4 ExpectedLo, ExpectedHi;
};

TEST(uInterpolationSearch, FindsValuesAndInsertionPoints) {
    const std::vector<S4> V = {1, 3, 5, 5, 5, 9};
    // A miss leaves the insertion point in Lo and one less in Hi: 4 belongs between indexes 1 and
    // 2, giving 2 and 1. With nothing to search, both end at the Lo passed in.
    const std::vector<SearchCase> Cases = {
        {V, 0, 5, true, 5, true, 2, 4},
        {V, 0, 5, false, 5, true, 2, 2},
        {V, 0, 5, false, 4, false, 2, 1},
        {V, 0, 5, true, 4, false, 2, 1},
        {V, 0, 5, false, 0, false, 0, -1},
        {V, 0, 5, false, 10, false, 6, 5},
        {V, 0, 5, true, 1, true, 0, 0},
        {V, 0, 5, true, 9, true, 5, 5},
        {V, 3, 1, false, 5, false, 3, 3}, // Hi below Lo
        {{7, 7, 7, 7}, 0, 3, true, 7, true, 0, 3},
        {{7, 7, 7, 7}, 0, 3, false, 8, false, 4, 3},
        // Extreme values: the probe arithmetic must not overflow.
        {{-2147483647 - 1, 0, 2147483647}, 0, 2, false, 2147483647, true, 2, 2},
        {{-2147483647 - 1, 0, 2147483647}, 0, 2, false, -2147483647 - 1, true, 0, 0},
        {{-2147483647 - 1, 2147483647}, 0, 1, false, 5, false, 1, 0},
        // A range beyond the array is limited to it.
        {V, -4, 100, true, 9, true, 5, 5},
        {{}, 0, 0, false, 1, false, 0, 0},
    };
    for (const SearchCase& C : Cases) {
        // Copies, because the search overwrites its bounds.
        S4 Lo = C.Lo, Hi = C.Hi;
        EXPECT_EQ(InterpolationSearch(C.Values, Lo, Hi, C.FindRange, C.Value), C.Found) << C.Value;
        EXPECT_EQ(Lo, C.ExpectedLo) << C.Value;
        EXPECT_EQ(Hi, C.ExpectedHi) << C.Value;
    }
}

} // namespace
