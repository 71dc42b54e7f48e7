#pragma once

// Index sorts: the records stay where they are and an array of record indexes
// is sorted instead, by signed keys, unsigned keys or a comparison.
//
// The order of equal keys is part of the contract: a stable sort keeps them as
// they came (and Reverse then gives them in reverse order), the unstable sort
// gives them in the order of its partitioning, which callers may rely on.

#include "base/uTypes.h"

#include <functional>
#include <string>

using TIndex = S4;

// Index and Keys are parallel arrays of Count entries, reordered together so that
// the keys ascend (descend with Reverse). Not Stable: quicksort. Stable: insertion
// sort up to 71 entries (no allocation), merge sort above.
void SortIndexByIntegers(bool Stable, bool Reverse, TIndex* Index, S4 Count, S4* Keys);
void SortIndexByCardinals(bool Stable, bool Reverse, TIndex* Index, S4 Count, U4* Keys);

// Compare(I, J) gets two index values and returns < 0, 0 or > 0 as record I sorts
// before, with or after record J. A stable merge sort of the index array alone.
// The merge buffer is kept between calls (per thread) unless Count exceeds
// SortBufferKeepLimit.
using TIndexCompare = std::function<int(TIndex I, TIndex J)>;
inline constexpr S4 SortBufferKeepLimit = 0x40000;
void SortIndexByCompare(TIndex* Index, S4 Count, const TIndexCompare& Compare, bool Reverse);

// SortIndexByCompare with the index values taken as positions in Strings, compared
// by the user's locale collation.
void SortIndexByStrings(TIndex* Index, const std::string* Strings, S4 Count, bool Reverse);

// The locale collation of two UTF-8 texts: -1, 0 or 1.
int CompareStringsByLocale(const std::string& A, const std::string& B);
