#include "base/uSorts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace {

constexpr S4 InsertionSortLimit = 71;

// Quicksort and stable sort of the key/index pairs packed into one 64-bit word
// each: the key (made unsigned-ordered) above, the index below. One array moves
// half the cache lines of two parallel ones and an exchange is one swap.
using TPacked = U8;

inline U4 PackedKey(TPacked P) {
    return static_cast<U4>(P >> 32);
}

// Signed keys map to unsigned ones of the same order by flipping the sign bit.
template <typename Key> U4 OrderedBits(Key K) {
    if constexpr (std::is_signed_v<Key>)
        return static_cast<U4>(K) ^ 0x80000000u;
    else
        return K;
}
template <typename Key> Key FromOrderedBits(U4 B) {
    if constexpr (std::is_signed_v<Key>)
        return static_cast<Key>(B ^ 0x80000000u);
    else
        return B;
}

// The partitioning quicksort exactly as the plain one does it, on packed pairs.
// Where a short range holds no equal keys its order is the only sorted one, so an
// insertion sort gives the same result faster; only ranges with equal keys take
// the partitioning path down to its end.
class TPackedQuickSort {
public:
    explicit TPackedQuickSort(TPacked* A) : Items(A) {}

    void Sort(S4 Start, S4 End) {
        while (true) {
            const S4 N = End - Start + 1;
            if (N <= ShortRange) {
                SortShort(Start, End);
                return;
            }
            Partition(Start, End);
            // Left part [Start, L], right part [R, End]; recursion into the smaller.
            const S4 L = J, R = I;
            if (L - Start < End - R) {
                if (Start < L) Sort(Start, L);
                Start = R;
            } else {
                if (R < End) Sort(R, End);
                End = L;
            }
        }
    }

private:
    static constexpr S4 ShortRange = 16;
    static constexpr S4 Block = 64;
    TPacked* Items;
    S4 I = 0;
    S4 J = 0;

    void Exchange(S4 A, S4 B) { std::swap(Items[A], Items[B]); }

    // The scans from both ends pair the k-th key not below the pivot from the
    // left with the k-th key not above it from the right. While the unscanned
    // middle is wide, blocks from either end are scanned without branches into
    // lists of such positions, and the lists are paired in order: the same
    // exchanges the plain scans make. The plain scans then go on from just past
    // the last pair, as they would have stood there.
    void Partition(S4 Start, S4 End) {
        const U4 Pivot = PackedKey(Items[Start + (End - Start) / 2]);
        I = Start;
        J = End;
        bool Paired = false;
        if (End - Start + 1 >= 4 * Block) {
            U1 Left[Block], Right[Block];
            S4 LeftCount = 0, RightCount = 0, LeftAt = 0, RightAt = 0, LeftBase = 0, RightBase = 0;
            S4 LastLeft = 0, LastRight = 0;
            while (J - I + 1 >= 2 * Block) {
                if (LeftAt == LeftCount) {
                    LeftCount = LeftAt = 0;
                    LeftBase = I;
                    for (S4 K = 0; K < Block; ++K) {
                        Left[LeftCount] = static_cast<U1>(K);
                        LeftCount += PackedKey(Items[I + K]) >= Pivot;
                    }
                    I += Block;
                }
                if (RightAt == RightCount) {
                    RightCount = RightAt = 0;
                    RightBase = J;
                    for (S4 K = 0; K < Block; ++K) {
                        Right[RightCount] = static_cast<U1>(K);
                        RightCount += PackedKey(Items[J - K]) <= Pivot;
                    }
                    J -= Block;
                }
                const S4 Pairs = std::min(LeftCount - LeftAt, RightCount - RightAt);
                for (S4 K = 0; K < Pairs; ++K) {
                    const S4 L = LeftBase + Left[LeftAt + K], R = RightBase - Right[RightAt + K];
                    if (PackedKey(Items[L]) != PackedKey(Items[R])) Exchange(L, R);
                }
                if (Pairs > 0) {
                    LastLeft = LeftBase + Left[LeftAt + Pairs - 1];
                    LastRight = RightBase - Right[RightAt + Pairs - 1];
                    Paired = true;
                }
                LeftAt += Pairs;
                RightAt += Pairs;
            }
            I = Paired ? LastLeft + 1 : Start;
            J = Paired ? LastRight - 1 : End;
        }
        while (I <= J) {
            while (PackedKey(Items[I]) < Pivot) ++I;
            while (Pivot < PackedKey(Items[J])) --J;
            if (I <= J) {
                if (PackedKey(Items[I]) != PackedKey(Items[J])) Exchange(I, J);
                ++I;
                --J;
            }
        }
    }

    // The plain algorithm for a short range with equal keys in it.
    void SortPlain(S4 Start, S4 End) {
        while (true) {
            const S4 N = End - Start + 1;
            if (N <= 1) return;
            if (N == 2) {
                if (PackedKey(Items[End]) < PackedKey(Items[Start])) Exchange(Start, End);
                return;
            }
            if (N == 3) {
                const S4 Mid = Start + 1;
                if (PackedKey(Items[End]) < PackedKey(Items[Start])) Exchange(Start, End);
                if (PackedKey(Items[Mid]) < PackedKey(Items[Start]))
                    Exchange(Start, Mid);
                else if (PackedKey(Items[End]) < PackedKey(Items[Mid]))
                    Exchange(Mid, End);
                return;
            }
            Partition(Start, End);
            const S4 L = J, R = I;
            if (L - Start < End - R) {
                if (Start < L) SortPlain(Start, L);
                Start = R;
            } else {
                if (R < End) SortPlain(R, End);
                End = L;
            }
        }
    }

    void SortShort(S4 Start, S4 End) {
        if (End - Start < 3) {
            SortPlain(Start, End);
            return;
        }
        TPacked Saved[ShortRange];
        std::copy(Items + Start, Items + End + 1, Saved);
        bool Equal = false;
        for (S4 K = Start + 1; K <= End; ++K) {
            const TPacked Moving = Items[K];
            const U4 MovingKey = PackedKey(Moving);
            S4 P = K;
            while (P > Start && MovingKey < PackedKey(Items[P - 1])) {
                Items[P] = Items[P - 1];
                --P;
            }
            Equal |= P > Start && PackedKey(Items[P - 1]) == MovingKey;
            Items[P] = Moving;
        }
        if (Equal) {
            std::copy(Saved, Saved + (End - Start + 1), Items + Start);
            SortPlain(Start, End);
        }
    }
};

// LSD radix sort in three passes of 11 bits: stable, so its order is the one of
// any stable sort. Tmp has Count entries; the result ends in A.
void RadixSortPacked(TPacked* A, TPacked* Tmp, S4 Count) {
    constexpr int Bits = 11;
    constexpr U4 Buckets = 1u << Bits;
    std::vector<U4> Counts(3 * Buckets, 0);
    U4* C0 = Counts.data();
    U4* C1 = C0 + Buckets;
    U4* C2 = C1 + Buckets;
    for (S4 K = 0; K < Count; ++K) {
        const U4 Key = PackedKey(A[K]);
        ++C0[Key & (Buckets - 1)];
        ++C1[(Key >> Bits) & (Buckets - 1)];
        ++C2[Key >> (2 * Bits)];
    }
    TPacked* Src = A;
    TPacked* Dst = Tmp;
    for (int Pass = 0; Pass < 3; ++Pass) {
        U4* C = C0 + Pass * Buckets;
        const int Shift = 32 + Pass * Bits;
        // A digit that all keys share moves nothing.
        if (C[(Src[0] >> Shift) & (Buckets - 1)] == static_cast<U4>(Count)) continue;
        U4 Sum = 0;
        for (U4 B = 0; B < Buckets; ++B) {
            const U4 N = C[B];
            C[B] = Sum;
            Sum += N;
        }
        for (S4 K = 0; K < Count; ++K) {
            const TPacked P = Src[K];
            Dst[C[(P >> Shift) & (Buckets - 1)]++] = P;
        }
        std::swap(Src, Dst);
    }
    if (Src != A) std::copy(Src, Src + Count, A);
}

template <typename Key> struct TKeySorter {
    TKeySorter(TIndex* I, Key* K) : Index(I), Keys(K) {}

    TIndex* Index;
    Key* Keys;

    // Each key moves only past strictly greater ones, so equal keys keep their order.
    static void InsertionSort(Key* K, TIndex* X, S4 Start, S4 End) {
        for (S4 I = Start + 1; I <= End; ++I) {
            const Key Moving = K[I];
            const TIndex MovingIndex = X[I];
            S4 J = I;
            while (J > Start && Moving < K[J - 1]) {
                K[J] = K[J - 1];
                X[J] = X[J - 1];
                --J;
            }
            K[J] = Moving;
            X[J] = MovingIndex;
        }
    }

    void Pack(TPacked* P, S4 Count) const {
        for (S4 K = 0; K < Count; ++K)
            P[K] = (static_cast<TPacked>(OrderedBits(Keys[K])) << 32) | static_cast<U4>(Index[K]);
    }

    void Unpack(const TPacked* P, S4 Count) {
        for (S4 K = 0; K < Count; ++K) {
            Keys[K] = FromOrderedBits<Key>(PackedKey(P[K]));
            Index[K] = static_cast<TIndex>(static_cast<U4>(P[K]));
        }
    }

    void Sort(bool Stable, bool Reverse, S4 Count) {
        if (Count <= 0 || !Index || !Keys) return;
        if (Count > 1) {
            if (Stable && Count <= InsertionSortLimit) {
                InsertionSort(Keys, Index, 0, Count - 1);
            } else {
                // Short unstable sorts (the thread pool's) stay off the heap.
                constexpr S4 LocalLimit = 256;
                TPacked Local[LocalLimit];
                // Filled by Pack, so not zeroed first.
                std::unique_ptr<TPacked[]> Heap;
                TPacked* P = Local;
                if (Count > LocalLimit || Stable) {
                    Heap.reset(new TPacked[Stable ? 2 * static_cast<size_t>(Count) : static_cast<size_t>(Count)]);
                    P = Heap.get();
                }
                Pack(P, Count);
                if (Stable)
                    RadixSortPacked(P, P + Count, Count);
                else
                    TPackedQuickSort(P).Sort(0, Count - 1);
                Unpack(P, Count);
            }
        }
        if (Reverse) {
            std::reverse(Keys, Keys + Count);
            std::reverse(Index, Index + Count);
        }
    }
};

// The comparison sort's buffer, kept between calls. Per thread, so a sort on a
// worker thread cannot disturb one on the main thread.
thread_local std::vector<TIndex> CompareBuffer;

// A merge of the runs [A, AEnd) and [B, BEnd) into Out.
struct TMergeJob {
    const TIndex* A;
    const TIndex* AEnd;
    const TIndex* B;
    const TIndex* BEnd;
    TIndex* Out;
};

// Bottom-up merge sort, a pass per run width, between the index array and the
// buffer without copying back. Each merge step is one call of the comparison and
// no branch on its outcome; the latency of that call chain, not the work, bounds a
// single merge, so four merges run interleaved in one loop.
class TCompareMergeSort {
public:
    explicit TCompareMergeSort(const TIndexCompare& C) : Compare(C) {}

    // Sorts Index[0, Count) with Buffer of Count entries.
    void Sort(TIndex* Index, TIndex* Buffer, S4 Count) {
        S4 Passes = 0;
        while ((S8{1} << Passes) < Count) ++Passes;
        // The widths below a block stay within blocks of cache size, each block
        // taken through all of them before the next.
        const S4 BlockPasses = std::min(Passes, S4{12});
        const S8 Block = S8{1} << BlockPasses;
        // The first pass sorts pairs and may work in place; it goes where the
        // number of passes ends in Index.
        TIndex* First = Passes % 2 ? Index : Buffer;
        TIndex* Other = First == Index ? Buffer : Index;
        for (S8 Begin = 0; Begin < Count; Begin += Block) {
            const S8 End = std::min<S8>(Begin + Block, Count);
            SortPairs(Index, First, Begin, End);
            TIndex* S = First;
            TIndex* D = Other;
            for (S4 P = 1; P < BlockPasses; ++P) {
                Pass(S, D, Begin, End, S8{1} << P);
                std::swap(S, D);
            }
        }
        TIndex* S = BlockPasses % 2 ? First : Other;
        TIndex* D = S == Index ? Buffer : Index;
        for (S4 P = BlockPasses; P < Passes; ++P) {
            Pass(S, D, 0, Count, S8{1} << P);
            std::swap(S, D);
        }
    }

private:
    static constexpr int Lanes = 4;
    // Merges shorter than this are not split to fill the lanes: the search for
    // the split point would cost more comparisons than the split saves time.
    static constexpr S8 SplitLimit = 64;
    // From this width on, two runs already in order are copied after one
    // comparison; presorted input then costs a comparison per run.
    static constexpr S8 InOrderWidth = 16;

    const TIndexCompare& Compare;
    TMergeJob Pending[Lanes];
    int PendingCount = 0;

    void SortPairs(const TIndex* S, TIndex* D, S8 Begin, S8 End) {
        S8 K = Begin;
        for (; K + 1 < End; K += 2) {
            const TIndex A = S[K], B = S[K + 1];
            const bool Swap = Compare(A, B) > 0;
            D[K] = Swap ? B : A;
            D[K + 1] = Swap ? A : B;
        }
        if (K < End) D[K] = S[K];
    }

    void Pass(const TIndex* S, TIndex* D, S8 Begin, S8 End, S8 Width) {
        for (S8 Start = Begin; Start < End; Start += 2 * Width) {
            const S8 Mid = std::min(Start + Width, End), Stop = std::min(Start + 2 * Width, End);
            if (Mid == Stop || (Width >= InOrderWidth && Compare(S[Mid - 1], S[Mid]) <= 0)) {
                std::copy(S + Start, S + Stop, D + Start);
                continue;
            }
            Pending[PendingCount++] = {S + Start, S + Mid, S + Mid, S + Stop, D + Start};
            if (PendingCount == Lanes) Flush();
        }
        // Too few merges left for the lanes: the longest ones are cut in two at
        // the middle of their output.
        while (PendingCount > 0 && PendingCount < Lanes) {
            int Longest = 0;
            for (int K = 1; K < PendingCount; ++K)
                if (Length(Pending[K]) > Length(Pending[Longest])) Longest = K;
            if (Length(Pending[Longest]) < SplitLimit) break;
            Pending[PendingCount++] = SplitAtMiddle(Pending[Longest]);
        }
        Flush();
    }

    static S8 Length(const TMergeJob& J) { return (J.AEnd - J.A) + (J.BEnd - J.B); }

    // Leaves the first half of J's output in J and returns the second: the number
    // of A's entries among the first half is found by binary search, with the
    // stable order's rule that B goes first only when A sorts after it.
    TMergeJob SplitAtMiddle(TMergeJob& J) {
        const S8 ALength = J.AEnd - J.A, BLength = J.BEnd - J.B, Half = (ALength + BLength) / 2;
        S8 Lo = std::max<S8>(0, Half - BLength), Hi = std::min(ALength, Half);
        while (Lo < Hi) {
            const S8 M = Lo + (Hi - Lo) / 2;
            if (Compare(J.A[M], J.B[Half - M - 1]) > 0)
                Hi = M;
            else
                Lo = M + 1;
        }
        const TMergeJob Second = {J.A + Lo, J.AEnd, J.B + (Half - Lo), J.BEnd, J.Out + Half};
        J.AEnd = J.A + Lo;
        J.BEnd = J.B + (Half - Lo);
        return Second;
    }

    void Flush() {
        switch (PendingCount) {
        case 4: Merge<4>(Pending); break;
        case 3: Merge<3>(Pending); break;
        case 2: Merge<2>(Pending); break;
        case 1: Merge<1>(Pending); break;
        default: break;
        }
        PendingCount = 0;
    }

    // Takes from B only when A sorts after it, so equal entries keep their order.
    inline __attribute__((always_inline)) void Step(TMergeJob& J) {
        const TIndex A = *J.A, B = *J.B;
        const bool Right = Compare(A, B) > 0;
        *J.Out++ = Right ? B : A;
        J.A += !Right;
        J.B += Right;
    }

    // Runs K merges side by side for as many steps as none of their runs can be
    // used up in, and again, until one run ends; the rest go on with fewer lanes.
    template <int K> void Merge(const TMergeJob* Jobs) {
        TMergeJob J[K];
#pragma GCC unroll 4
        for (int L = 0; L < K; ++L) J[L] = Jobs[L];
        while (true) {
            std::ptrdiff_t Steps = std::min(J[0].AEnd - J[0].A, J[0].BEnd - J[0].B);
#pragma GCC unroll 4
            for (int L = 1; L < K; ++L) Steps = std::min({Steps, J[L].AEnd - J[L].A, J[L].BEnd - J[L].B});
            if (Steps <= 0) break;
            do {
#pragma GCC unroll 4
                for (int L = 0; L < K; ++L) Step(J[L]);
            } while (--Steps);
        }
        TMergeJob Left[K];
        int LeftCount = 0;
        for (int L = 0; L < K; ++L) {
            if (J[L].A < J[L].AEnd && J[L].B < J[L].BEnd)
                Left[LeftCount++] = J[L];
            else
                J[L].Out = std::copy(J[L].B, J[L].BEnd, std::copy(J[L].A, J[L].AEnd, J[L].Out));
        }
        if constexpr (K > 1) {
            switch (LeftCount) {
            case 3:
                if constexpr (K > 3) Merge<3>(Left);
                break;
            case 2:
                if constexpr (K > 2) Merge<2>(Left);
                break;
            case 1: Merge<1>(Left); break;
            default: break;
            }
        }
    }
};

// One collator for the process; ICU's compare is safe to call from several
// threads on a const collator.
const icu::Collator* LocaleCollator() {
    static std::unique_ptr<icu::Collator> Collator = [] {
        UErrorCode Status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> C(icu::Collator::createInstance(icu::Locale::getDefault(), Status));
        if (U_FAILURE(Status)) C.reset();
        return C;
    }();
    return Collator.get();
}

} // namespace

void SortIndexByIntegers(bool Stable, bool Reverse, TIndex* Index, S4 Count, S4* Keys) {
    TKeySorter<S4>(Index, Keys).Sort(Stable, Reverse, Count);
}

void SortIndexByCardinals(bool Stable, bool Reverse, TIndex* Index, S4 Count, U4* Keys) {
    TKeySorter<U4>(Index, Keys).Sort(Stable, Reverse, Count);
}

void SortIndexByCompare(TIndex* Index, S4 Count, const TIndexCompare& Compare, bool Reverse) {
    if (Count < 2 || !Index || !Compare) return;
    if (Count > SortBufferKeepLimit) {
        // Too large to keep: a buffer of this sort only, not zeroed first.
        std::vector<TIndex>().swap(CompareBuffer);
        const std::unique_ptr<TIndex[]> Buffer(new TIndex[Count]);
        TCompareMergeSort(Compare).Sort(Index, Buffer.get(), Count);
    } else {
        if (CompareBuffer.size() < static_cast<size_t>(Count)) CompareBuffer.resize(Count);
        TCompareMergeSort(Compare).Sort(Index, CompareBuffer.data(), Count);
    }
    if (Reverse) std::reverse(Index, Index + Count);
}

int CompareStringsByLocale(const std::string& A, const std::string& B) {
    int R;
    if (const icu::Collator* C = LocaleCollator()) {
        UErrorCode Status = U_ZERO_ERROR;
        R = C->compareUTF8(A, B, Status);
        if (U_FAILURE(Status)) R = A.compare(B);
    } else {
        R = A.compare(B);
    }
    return (R > 0) - (R < 0);
}

void SortIndexByStrings(TIndex* Index, const std::string* Strings, S4 Count, bool Reverse) {
    if (Count < 2 || !Strings) return;
    if (const icu::Collator* C = LocaleCollator(); C && Index) {
        // The collation keys compare bytewise as the collator compares the texts,
        // so each text is collated once instead of at every comparison.
        std::vector<U4> Start(static_cast<std::size_t>(Count) + 1);
        std::string Keys;
        Keys.reserve(static_cast<std::size_t>(Count) * 16);
        bool Failed = false;
        for (S4 P = 0; P < Count && !Failed; ++P) {
            const std::string& Text = Strings[Index[P]];
            const icu::UnicodeString U =
                icu::UnicodeString::fromUTF8(icu::StringPiece(Text.data(), static_cast<int32_t>(Text.size())));
            const std::size_t At = Keys.size();
            Keys.resize(At + 64);
            int32_t Length = C->getSortKey(U, reinterpret_cast<uint8_t*>(Keys.data() + At), 64);
            if (Length > 64) {
                Keys.resize(At + static_cast<std::size_t>(Length));
                Length = C->getSortKey(U, reinterpret_cast<uint8_t*>(Keys.data() + At), Length);
            }
            // Keys end in one 0 byte; a key of no bytes means the collator failed.
            Failed = Length <= 0 || Keys.size() > 0xFFFFFFF0u;
            Keys.resize(At + static_cast<std::size_t>(std::max(Length, 0)));
            Start[static_cast<std::size_t>(P) + 1] = static_cast<U4>(Keys.size());
        }
        if (!Failed) {
            std::vector<TIndex> Positions(static_cast<std::size_t>(Count));
            std::iota(Positions.begin(), Positions.end(), 0);
            const char* Base = Keys.data();
            SortIndexByCompare(
                Positions.data(), Count,
                [&Start, Base](TIndex A, TIndex B) {
                    const int R = std::strcmp(Base + Start[static_cast<std::size_t>(A)],
                                              Base + Start[static_cast<std::size_t>(B)]);
                    return (R > 0) - (R < 0);
                },
                Reverse);
            std::vector<TIndex> Sorted(static_cast<std::size_t>(Count));
            for (S4 P = 0; P < Count; ++P)
                Sorted[static_cast<std::size_t>(P)] = Index[Positions[static_cast<std::size_t>(P)]];
            std::copy(Sorted.begin(), Sorted.end(), Index);
            return;
        }
    }
    SortIndexByCompare(
        Index, Count, [Strings](TIndex I, TIndex J) { return CompareStringsByLocale(Strings[I], Strings[J]); },
        Reverse);
}
