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

// GCC's path splitting turns the last conditional move of an unrolled merge
// loop back into a branch on the comparison, mispredicted half the time.
#if defined(__GNUC__) && !defined(__clang__)
#define MERGE_LOOP __attribute__((optimize("no-split-paths")))
#else
#define MERGE_LOOP
#endif

// A merge of the runs [A, AEnd) and [B, BEnd) into Out.
struct TMergeJob {
    const TIndex* A;
    const TIndex* AEnd;
    const TIndex* B;
    const TIndex* BEnd;
    TIndex* Out;
};

// Bottom-up merge sort between the index array and the buffer, without copying
// back. The runs are those a top-down split would make: Count is cut into a
// power of two of runs of at most four entries whose lengths differ by one at
// most, so every merge joins two runs of nearly the same length, which keeps
// the count of comparisons near n log2 n - n. Each merge step is one call of the
// comparison and no branch on its outcome; the latency of that call chain, not
// the work, bounds a single merge, so four chains run interleaved in one loop.
class TCompareMergeSort {
public:
    explicit TCompareMergeSort(const TIndexCompare& C) : Compare(C) {}

    // Sorts Index[0, Count) with Buffer of Count entries.
    void Sort(TIndex* Index, TIndex* Buffer, S4 ItemCount) {
        Count = ItemCount;
        Passes = 0;
        while ((S8{Leaf} << Passes) < Count) ++Passes;
        // The levels below a block stay within blocks that fit the cache, each
        // block taken through all of them before the next.
        const S4 BlockPasses = std::min(Passes, BlockShift - LeafShift);
        const S8 Leaves = S8{1} << Passes, BlockLeaves = S8{1} << BlockPasses;
        // The first runs may be sorted in place; they go where the number of
        // passes ends in Index.
        TIndex* First = Passes % 2 ? Buffer : Index;
        TIndex* Other = First == Index ? Buffer : Index;
        for (S8 L = 0; L < Leaves; L += BlockLeaves) {
            SortLeaves(Index, First, L, L + BlockLeaves);
            TIndex* S = First;
            TIndex* D = Other;
            for (S4 Level = 1; Level <= BlockPasses; ++Level) {
                Pass(S, D, Level, L >> Level, (L + BlockLeaves) >> Level);
                std::swap(S, D);
            }
        }
        TIndex* S = BlockPasses % 2 ? Other : First;
        TIndex* D = S == Index ? Buffer : Index;
        for (S4 Level = BlockPasses + 1; Level <= Passes; ++Level) {
            Pass(S, D, Level, 0, Leaves >> Level);
            std::swap(S, D);
        }
    }

private:
    static constexpr int Lanes = 4;
    // Below this width pairs of merges go from both ends, as the lanes' bound
    // checks cost much on merges this short; above it the lanes measure faster
    // and save the comparison or two that a merge from both ends spends on the
    // entries left over once a run has ended.
    static constexpr S8 BothEndsWidth = 8;
    static constexpr S4 LeafShift = 2;
    static constexpr S4 Leaf = 1 << LeafShift;
    static constexpr S4 BlockShift = 16;
    // Merges shorter than this are not split to fill the lanes: the search for
    // the split point would cost more comparisons than the split saves time.
    static constexpr S8 SplitLimit = 64;
    // From this width on, two runs already in order are copied after one
    // comparison; presorted input then costs a comparison per run.
    static constexpr S8 InOrderWidth = 16;

    const TIndexCompare& Compare;
    S8 Count = 0;
    S4 Passes = 0;
    TMergeJob Pending[Lanes];
    int PendingCount = 0;

    // Where run Run of level Level begins; level 0 holds the first runs, and
    // each level's runs are pairs of the level's below.
    S8 Bound(S4 Level, S8 Run) const { return (Run * Count) >> (Passes - Level); }

    // Orders A before B; with Tie, equal entries by their places PA and PB. The
    // exchange is masked: a branch on the outcome would be mispredicted half the
    // time.
    inline __attribute__((always_inline)) void Order(TIndex& A, TIndex& B, int& PA, int& PB, bool Tie) {
        const int C = Compare(A, B);
        const bool Swap = (C > 0) | (Tie & (C == 0) & (PA > PB));
        const TIndex Mask = -static_cast<TIndex>(Swap);
        const TIndex T = (A ^ B) & Mask;
        A ^= T;
        B ^= T;
        const int PT = (PA ^ PB) & Mask;
        PA ^= PT;
        PB ^= PT;
    }

    // Sorts the first runs [First, End) by networks, whose comparisons mostly do
    // not wait for one another. An exchange that can meet two equal entries out
    // of their first order sets them back by their places in the run.
    void SortLeaves(const TIndex* S, TIndex* D, S8 First, S8 End) {
        for (S8 L = First; L < End; ++L) {
            const S8 Start = Bound(0, L);
            int P0 = 0, P1 = 1, P2 = 2, P3 = 3;
            switch (Bound(0, L + 1) - Start) {
            case 4: {
                TIndex V0 = S[Start], V1 = S[Start + 1], V2 = S[Start + 2], V3 = S[Start + 3];
                Order(V0, V1, P0, P1, false);
                Order(V2, V3, P2, P3, false);
                Order(V0, V2, P0, P2, false);
                Order(V1, V3, P1, P3, false);
                Order(V1, V2, P1, P2, true);
                D[Start] = V0;
                D[Start + 1] = V1;
                D[Start + 2] = V2;
                D[Start + 3] = V3;
                break;
            }
            case 3: {
                TIndex V0 = S[Start], V1 = S[Start + 1], V2 = S[Start + 2];
                // Of three, no exchange can meet equal entries out of order.
                Order(V0, V1, P0, P1, false);
                Order(V1, V2, P1, P2, false);
                Order(V0, V1, P0, P1, false);
                D[Start] = V0;
                D[Start + 1] = V1;
                D[Start + 2] = V2;
                break;
            }
            case 2: {
                TIndex V0 = S[Start], V1 = S[Start + 1];
                Order(V0, V1, P0, P1, false);
                D[Start] = V0;
                D[Start + 1] = V1;
                break;
            }
            case 1: D[Start] = S[Start]; break;
            default: break;
            }
        }
    }

    // Merges the runs of level Level - 1 into the runs [First, End) of Level.
    // Short merges go in pairs from both ends; the rest, and the few long
    // merges at the top, go through the lanes.
    void Pass(const TIndex* S, TIndex* D, S4 Level, S8 First, S8 End) {
        const S8 Width = Count >> (Passes - Level + 1);
        S8 R = First;
        if (Width < BothEndsWidth && End - First >= 2 * Lanes) {
            for (; R + 1 < End; R += 2) MergeTwoFromBothEnds(S, D, Level, R);
        }
        for (; R < End; ++R) {
            TMergeJob J;
            if (MakeJob(S, D, Bound(Level, R), Bound(Level - 1, 2 * R + 1), Bound(Level, R + 1), Width, J))
                Pending[PendingCount++] = J;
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

    // One merge from both ends: the front takes the Steps first entries, the
    // back the Steps last. With runs whose lengths differ by one at most, Steps
    // (half the output) is within both runs, so neither end can pass the end of
    // a run and no step needs a bound check.
    struct TBothEnds {
        const TIndex *A, *B, *X, *Y;
        TIndex *Out, *Back;
        S8 Start, Mid, Stop, Steps;
    };

    TBothEnds BothEnds(const TIndex* S, TIndex* D, S4 Level, S8 R) const {
        const S8 Start = Bound(Level, R), Mid = Bound(Level - 1, 2 * R + 1), Stop = Bound(Level, R + 1);
        return {S + Start,    S + Mid, S + Mid - 1, S + Stop - 1, D + Start,
                D + Stop - 1, Start,   Mid,         Stop,         (Stop - Start) / 2};
    }

    // Merges runs R and R + 1 of Level, two merges from both ends side by side.
    MERGE_LOOP void MergeTwoFromBothEnds(const TIndex* S, TIndex* D, S4 Level, S8 R) {
        const TIndexCompare& C = Compare;
        TBothEnds M0 = BothEnds(S, D, Level, R), M1 = BothEnds(S, D, Level, R + 1);
        const TIndex *A0 = M0.A, *B0 = M0.B, *X0 = M0.X, *Y0 = M0.Y, *A1 = M1.A, *B1 = M1.B, *X1 = M1.X, *Y1 = M1.Y;
        TIndex *O0 = M0.Out, *Z0 = M0.Back, *O1 = M1.Out, *Z1 = M1.Back;
        const S8 Steps = std::min(M0.Steps, M1.Steps);
        for (S8 K = 0; K < Steps; ++K) {
            FrontStep(C, A0, B0, O0);
            BackStep(C, X0, Y0, Z0);
            FrontStep(C, A1, B1, O1);
            BackStep(C, X1, Y1, Z1);
        }
        if (M0.Steps > Steps) {
            FrontStep(C, A0, B0, O0);
            BackStep(C, X0, Y0, Z0);
        }
        if (M1.Steps > Steps) {
            FrontStep(C, A1, B1, O1);
            BackStep(C, X1, Y1, Z1);
        }
        Settle(S, D, M0, A0, B0, X0, Y0, O0);
        Settle(S, D, M1, A1, B1, X1, Y1, O1);
    }

    // With a consistent comparison the two ends meet exactly, around the one
    // middle entry of an odd output. Where they do not, the merge is made again
    // from S in one run, which keeps every index exactly once.
    void Settle(const TIndex* S, TIndex* D, const TBothEnds& M, const TIndex* A, const TIndex* B, const TIndex* X,
                const TIndex* Y, TIndex* Middle) {
        bool Met;
        if ((M.Stop - M.Start) % 2 == 0) {
            Met = A == X + 1 && B == Y + 1;
        } else if (A == X && B == Y + 1) {
            *Middle = *A;
            Met = true;
        } else if (A == X + 1 && B == Y) {
            *Middle = *B;
            Met = true;
        } else {
            Met = false;
        }
        if (!Met) {
            TMergeJob J = {S + M.Start, S + M.Mid, S + M.Mid, S + M.Stop, D + M.Start};
            while (!Ended(J)) Step(Compare, J);
            FinishJob(J);
        }
    }

    // Takes from B only when A sorts after it, so equal entries keep their order.
    static inline __attribute__((always_inline)) void FrontStep(const TIndexCompare& C, const TIndex*& A,
                                                                const TIndex*& B, TIndex*& Out) {
        const bool Right = C(*A, *B) > 0;
        *Out++ = *(Right ? B : A);
        A += !Right;
        B += Right;
    }

    // From the back, takes A's last only when it sorts after B's last.
    static inline __attribute__((always_inline)) void BackStep(const TIndexCompare& C, const TIndex*& A,
                                                               const TIndex*& B, TIndex*& Out) {
        const bool Left = C(*A, *B) > 0;
        *Out-- = *(Left ? A : B);
        A -= Left;
        B -= !Left;
    }

    // The merge of [Start, Mid) and [Mid, Stop) of S into D, or false when it
    // needs no merging and has been copied.
    inline __attribute__((always_inline)) bool MakeJob(const TIndex* S, TIndex* D, S8 Start, S8 Mid, S8 Stop, S8 Width,
                                                       TMergeJob& J) {
        if (Mid == Stop || (Width >= InOrderWidth && Compare(S[Mid - 1], S[Mid]) <= 0)) {
            CopyShort(S + Start, S + Stop, D + Start);
            return false;
        }
        J = {S + Start, S + Mid, S + Mid, S + Stop, D + Start};
        return true;
    }

    static TIndex* CopyShort(const TIndex* From, const TIndex* To, TIndex* Out) {
        while (From < To) *Out++ = *From++;
        return Out;
    }

    static bool Ended(const TMergeJob& J) { return J.A == J.AEnd || J.B == J.BEnd; }

    static void FinishJob(TMergeJob& J) { J.Out = CopyShort(J.B, J.BEnd, CopyShort(J.A, J.AEnd, J.Out)); }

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
        MergeSideBySide(Pending, PendingCount);
        PendingCount = 0;
    }

    void MergeSideBySide(const TMergeJob* Jobs, int Count) {
        switch (Count) {
        case 4: Merge<4>(Jobs); break;
        case 3: Merge<3>(Jobs); break;
        case 2: Merge<2>(Jobs); break;
        case 1: Merge<1>(Jobs); break;
        default: break;
        }
    }

    static inline __attribute__((always_inline)) void Step(const TIndexCompare& C, TMergeJob& J) {
        FrontStep(C, J.A, J.B, J.Out);
    }

    // Runs K merges side by side for as many steps as none of their runs can be
    // used up in, and again, until one run ends; the rest go on with fewer lanes.
    template <int K> MERGE_LOOP void Merge(const TMergeJob* Jobs) {
        const TIndexCompare& C = Compare;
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
                for (int L = 0; L < K; ++L) Step(C, J[L]);
            } while (--Steps);
        }
        TMergeJob Left[K];
        int LeftCount = 0;
#pragma GCC unroll 4
        for (int L = 0; L < K; ++L) {
            if (J[L].A < J[L].AEnd && J[L].B < J[L].BEnd)
                Left[LeftCount++] = J[L];
            else
                FinishJob(J[L]);
        }
        // Fewer than K are left, as at least one run has ended.
        if constexpr (K > 1) MergeSideBySide(Left, LeftCount);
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
