/*
 * Checks index sorts by signed, unsigned, string and callback order against reference orders. A
 * key sort rearranges an array of keys together with an index array, while the compare and string
 * sorts leave the data alone and rearrange the indexes. Fixed tables pin small results; larger
 * inputs are compared with std::stable_sort or with PlainSort, which repeats the partitioning so
 * that even the order of equal keys must match. Further tests bound the stack use and the number
 * of comparisons. Random inputs come from fixed seeds, so a failure repeats.
 */
#include "base/uSorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <pthread.h>
#include <unicode/locid.h>

namespace {

// The identity order 0..N-1. Sorting it turns each entry into the former position of the element
// that now stands there.
std::vector<TIndex> Iota(size_t N) {
    std::vector<TIndex> V(N);
    std::iota(V.begin(), V.end(), 0);
    return V;
}

struct SortCase {
    bool Stable;
    bool Reverse;
    std::vector<S4> Keys;
    std::vector<S4> SortedKeys;
    std::vector<TIndex> SortedIndex;
};

TEST(uSorts, IntegerSortsGiveTheDocumentedOrder) {
    // For the unstable {2, 1, 2, 1} the pivot is the 1 at position 1. Positions 0 and 3 are
    // exchanged, the scans then meet on the pivot, and the two equal 2s stay put, which gives the
    // index {3, 1, 2, 0}.
    const std::vector<SortCase> Cases = {
        {false, false, {3, 1, 2}, {1, 2, 3}, {1, 2, 0}},
        {false, true, {3, 1, 2}, {3, 2, 1}, {0, 2, 1}},
        {true, false, {3, 1, 2}, {1, 2, 3}, {1, 2, 0}},
        {true, true, {3, 1, 2}, {3, 2, 1}, {0, 2, 1}},
        {false, false, {-1, 1}, {-1, 1}, {0, 1}},
        {true, false, {1, -1}, {-1, 1}, {1, 0}},
        {false, false, {5}, {5}, {0}},
        // The partitioning decides the order of equal keys of the unstable sort.
        {false, false, {2, 1, 2, 1}, {1, 1, 2, 2}, {3, 1, 2, 0}},
        {true, false, {2, 1, 2, 1}, {1, 1, 2, 2}, {1, 3, 0, 2}},
        {true, true, {2, 1, 2, 1}, {2, 2, 1, 1}, {2, 0, 3, 1}},
        {false, false, {3, 2, 1}, {1, 2, 3}, {2, 1, 0}},
        {false, false, {2, 3, 1}, {1, 2, 3}, {2, 0, 1}},
    };
    for (const SortCase& C : Cases) {
        std::vector<S4> Keys = C.Keys;
        std::vector<TIndex> Index = Iota(Keys.size());
        SortIndexByIntegers(C.Stable, C.Reverse, Index.data(), static_cast<S4>(Keys.size()), Keys.data());
        EXPECT_EQ(Keys, C.SortedKeys) << "stable " << C.Stable << " reverse " << C.Reverse;
        EXPECT_EQ(Index, C.SortedIndex) << "stable " << C.Stable << " reverse " << C.Reverse;
    }
}

TEST(uSorts, EmptyAndNullInputsDoNothing) {
    SortIndexByIntegers(false, true, nullptr, 0, nullptr);
    SortIndexByCardinals(true, true, nullptr, 0, nullptr);
    SortIndexByCompare(
        nullptr, 0, [](TIndex, TIndex) { return 0; }, true);
    std::vector<TIndex> Index = {7};
    // A single entry needs no comparison, so the null string array must not be read.
    SortIndexByStrings(Index.data(), nullptr, 1, true);
    EXPECT_EQ(Index, std::vector<TIndex>{7});
}

TEST(uSorts, UnsignedKeysCompareAsUnsigned) {
    // Read as signed numbers, 0x80000000 and 4294967295 would be negative and come before 1.
    std::vector<U4> Keys = {4294967295u, 1, 0x80000000u};
    std::vector<TIndex> Index = Iota(3);
    for (bool Stable : {false, true}) {
        std::vector<U4> K = Keys;
        std::vector<TIndex> I = Index;
        SortIndexByCardinals(Stable, false, I.data(), 3, K.data());
        EXPECT_EQ(K, (std::vector<U4>{1, 0x80000000u, 4294967295u}));
        EXPECT_EQ(I, (std::vector<TIndex>{1, 2, 0}));
    }
}

// 71 entries go through the insertion sort, 72 through the merge sort: both
// keep equal keys in their order, and Reverse turns that order round.
TEST(uSorts, StableSortsKeepEqualKeysAcrossTheAlgorithmBoundary) {
    for (S4 Count : {2, 70, 71, 72, 73, 1000}) {
        std::vector<S4> Keys(Count);
        // 7 leaves 1 when divided by 3, so the keys run 0, 1, 2, 0, 1, 2.
        for (S4 I = 0; I < Count; ++I) Keys[I] = (I * 7) % 3; // three runs of equal keys, interleaved
        std::vector<TIndex> Index = Iota(Count);
        std::vector<TIndex> Expected = Index;
        std::stable_sort(Expected.begin(), Expected.end(), [&](TIndex A, TIndex B) { return Keys[A] < Keys[B]; });

        std::vector<S4> K = Keys;
        SortIndexByIntegers(true, false, Index.data(), Count, K.data());
        EXPECT_EQ(Index, Expected) << Count;

        std::vector<TIndex> R = Iota(Count);
        K = Keys;
        SortIndexByIntegers(true, true, R.data(), Count, K.data());
        std::reverse(Expected.begin(), Expected.end());
        EXPECT_EQ(R, Expected) << Count;
    }
}

// Every key travels with its index, whatever the shape of the input.
TEST(uSorts, UnstableSortKeepsKeysWithTheirIndexes) {
    std::mt19937 Random(12345);
    const S4 N = 100000;
    std::vector<std::vector<S4>> Inputs(5, std::vector<S4>(N));
    for (S4 I = 0; I < N; ++I) {
        Inputs[0][I] = static_cast<S4>(Random());
        Inputs[1][I] = I;
        Inputs[2][I] = N - I;
        Inputs[3][I] = 42;
        Inputs[4][I] = static_cast<S4>(Random() % 4) - 2;
    }
    for (const std::vector<S4>& Original : Inputs) {
        std::vector<S4> Keys = Original;
        std::vector<TIndex> Index = Iota(N);
        SortIndexByIntegers(false, false, Index.data(), N, Keys.data());
        std::vector<S4> Expected = Original;
        std::sort(Expected.begin(), Expected.end());
        ASSERT_EQ(Keys, Expected);
        // Comparing keys alone would miss an index that appears twice among equal keys, so each
        // position is also ticked off once.
        std::vector<bool> Seen(N);
        for (S4 I = 0; I < N; ++I) {
            ASSERT_EQ(Keys[I], Original[Index[I]]);
            ASSERT_FALSE(Seen[Index[I]]);
            Seen[Index[I]] = true;
        }
    }
}

// McIlroy's adversary against the partitioning above (middle pivot, scans from
// both ends, exchange only of different keys): it decides the keys while the
// sort runs, so that every partition splits off only a few entries.
class TAdversary {
public:
    // Gas equals N and lies above the decided values, which run from 0 to N-1. An entry that still
    // has the value Gas is undecided.
    explicit TAdversary(S4 N) : Gas(N), Values(N, N), Items(N) { std::iota(Items.begin(), Items.end(), 0); }

    // The keys are fixed as a side effect of sorting Items, and Values holds them by original
    // position, so they can be fed to the real sort as they are. One object yields one set of
    // keys: after the run nothing is undecided.
    std::vector<S4> KillerKeys() {
        QuickSort(0, static_cast<S4>(Items.size()) - 1);
        return Values;
    }

private:
    // When two undecided entries meet, one has to get a value: the candidate, which is probably
    // the pivot, so that the pivot ends up small. With N = 12000, comparing entry 0 with pivot
    // 5999 gives entry 0 the value 0 and makes 5999 the candidate; comparing entry 1 with 5999
    // then gives the pivot the value 1. The other entries are still larger, so the partition
    // splits off just two.
    int Cmp(S4 X, S4 Y) {
        if (Values[X] == Gas && Values[Y] == Gas) Values[X == Candidate ? X : Y] = Solid++;
        if (Values[X] == Gas)
            Candidate = X;
        else if (Values[Y] == Gas)
            Candidate = Y;
        return (Values[X] > Values[Y]) - (Values[X] < Values[Y]);
    }
    bool Less(S4 A, S4 B) { return Cmp(A, B) < 0; }
    // The steps have to match those of the tested sort, since the values depend on the order of
    // comparisons; a change to its pivot or scans must be repeated here.
    void QuickSort(S4 Start, S4 End) {
        while (End - Start + 1 > 3) {
            const S4 Pivot = Items[Start + (End - Start) / 2];
            S4 I = Start, J = End;
            do {
                while (Less(Items[I], Pivot)) ++I;
                while (Less(Pivot, Items[J])) --J;
                if (I <= J) {
                    if (Cmp(Items[I], Items[J]) != 0) std::swap(Items[I], Items[J]);
                    ++I;
                    --J;
                }
            } while (I <= J);
            // Recurses into the shorter side and loops on the longer one, so the depth stays
            // within about log2 N even though these partitions are lopsided.
            if (J - Start < End - I) {
                if (Start < J) QuickSort(Start, J);
                Start = I;
            } else {
                if (I < End) QuickSort(I, End);
                End = J;
            }
        }
        // Short ranges: freeze what is left so every key is decided.
        for (S4 K = Start; K <= End; ++K)
            if (Values[Items[K]] == Gas) Values[Items[K]] = Solid++;
    }

    const S4 Gas;
    std::vector<S4> Values;
    std::vector<S4> Items;
    S4 Candidate = 0;
    S4 Solid = 0;
};

struct TSortJob {
    std::vector<S4> Keys;
    std::vector<TIndex> Index;
};

// Sorts on a thread with a small stack: recursing into both sides of such
// partitions would need thousands of frames.
TEST(uSorts, AdversarialKeysDoNotExhaustTheStack) {
    const S4 N = 12000;
    TSortJob Job{TAdversary(N).KillerKeys(), Iota(N)};
    const std::vector<S4> Original = Job.Keys;

    pthread_attr_t Attr;
    pthread_attr_init(&Attr);
    // At two entries per partition, 12000 keys would nest about 6000 calls deep, while recursion
    // into the shorter side needs a few frames.
    pthread_attr_setstacksize(&Attr, 512 * 1024);
    pthread_t Thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so the job comes in through P.
    auto Run = [](void* P) -> void* {
        auto* J = static_cast<TSortJob*>(P);
        SortIndexByIntegers(false, false, J->Index.data(), static_cast<S4>(J->Keys.size()), J->Keys.data());
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&Thread, &Attr, Run, &Job), 0);
    // Job lives on this thread's stack, so the join has to come before the results are read and
    // before the test returns.
    pthread_join(Thread, nullptr);
    pthread_attr_destroy(&Attr);

    EXPECT_TRUE(std::is_sorted(Job.Keys.begin(), Job.Keys.end()));
    for (S4 I = 0; I < N; ++I) ASSERT_EQ(Job.Keys[I], Original[Job.Index[I]]);
}

TEST(uSorts, CompareSortIsStableAndReverses) {
    const std::vector<int> Records = {3, 1, 3, 2, 1};
    auto ByValue = [&](TIndex I, TIndex J) { return Records[I] - Records[J]; };
    std::vector<TIndex> Index = Iota(Records.size());
    SortIndexByCompare(Index.data(), 5, ByValue, false);
    // Value 1 stands at positions 1 and 4, value 2 at 3, and value 3 at 0 and 2. Reverse turns the
    // finished order round as a whole, so equal records come out last first.
    EXPECT_EQ(Index, (std::vector<TIndex>{1, 4, 3, 0, 2}));
    Index = Iota(Records.size());
    SortIndexByCompare(Index.data(), 5, ByValue, true);
    EXPECT_EQ(Index, (std::vector<TIndex>{2, 0, 3, 4, 1}));
}

// A sort larger than the kept buffer, then a small one that reuses a fresh buffer.
TEST(uSorts, CompareSortBeyondTheKeptBufferSize) {
    const S4 N = SortBufferKeepLimit + 5;
    std::vector<S4> Values(N);
    for (S4 I = 0; I < N; ++I) Values[I] = (I * 7919) % 1000;
    std::vector<TIndex> Index = Iota(N);
    SortIndexByCompare(
        Index.data(), N, [&](TIndex I, TIndex J) { return Values[I] - Values[J]; }, false);
    std::vector<TIndex> Expected = Iota(N);
    std::stable_sort(Expected.begin(), Expected.end(), [&](TIndex A, TIndex B) { return Values[A] < Values[B]; });
    EXPECT_EQ(Index, Expected);

    std::vector<TIndex> Small = {2, 0, 1};
    SortIndexByCompare(
        Small.data(), 3, [](TIndex I, TIndex J) { return I - J; }, false);
    EXPECT_EQ(Small, (std::vector<TIndex>{0, 1, 2}));
}

TEST(uSorts, StringsSortByTheLocale) {
    // ICU calls do nothing if the status already holds an error, so it must start as U_ZERO_ERROR.
    // The default locale applies to the whole process.
    UErrorCode Status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), Status);
    ASSERT_TRUE(U_SUCCESS(Status));
    const std::vector<std::string> Strings = {"b", "A", "a", "\xC3\xA4"}; // "ä" sorts with the a's
    std::vector<TIndex> Index = Iota(Strings.size());
    SortIndexByStrings(Index.data(), Strings.data(), 4, false);
    // The order is a, A, ä, b: lower case goes before upper case, and the accented letter follows
    // both. Byte order would put A first and ä last.
    EXPECT_EQ(Index, (std::vector<TIndex>{2, 1, 3, 0}));
    EXPECT_EQ(CompareStringsByLocale("a", "a"), 0);
    EXPECT_EQ(CompareStringsByLocale("a", "B"), -1);
}

} // namespace

namespace {

// The sorts in their plain form: the partitioning quicksort on the two
// parallel arrays, and a stable sort of the pairs.
template <typename Key> void PlainQuickSort(Key* K, TIndex* X, S4 Start, S4 End) {
    auto Exchange = [&](S4 A, S4 B) {
        std::swap(K[A], K[B]);
        std::swap(X[A], X[B]);
    };
    const S4 N = End - Start + 1;
    if (N <= 1) return;
    if (N == 2) {
        if (K[End] < K[Start]) Exchange(Start, End);
        return;
    }
    // Three entries take at most two exchanges. {3, 1, 2} becomes {2, 1, 3} and then {1, 2, 3},
    // and the index goes from {0, 1, 2} over {2, 1, 0} to {1, 2, 0}. After the second exchange the
    // middle key is the former first, already known not to exceed the last, so no third step is
    // needed.
    if (N == 3) {
        if (K[End] < K[Start]) Exchange(Start, End);
        if (K[Start + 1] < K[Start])
            Exchange(Start, Start + 1);
        else if (K[End] < K[Start + 1])
            Exchange(Start + 1, End);
        return;
    }
    // The pivot is copied because exchanges may move the entry it came from. It also stops both
    // scans in the first round, so they need no bounds check.
    const Key Pivot = K[Start + (End - Start) / 2];
    S4 I = Start, J = End;
    do {
        while (K[I] < Pivot) ++I;
        while (Pivot < K[J]) --J;
        if (I <= J) {
            // Equal keys stay where they are. The results are compared index by index, so
            // exchanging them would change the expected order.
            if (K[I] != K[J]) Exchange(I, J);
            ++I;
            --J;
        }
    } while (I <= J);
    if (Start < J) PlainQuickSort(K, X, Start, J);
    if (I < End) PlainQuickSort(K, X, I, End);
}

template <typename Key> void PlainSort(bool Stable, bool Reverse, std::vector<Key>& K, std::vector<TIndex>& X) {
    const S4 N = static_cast<S4>(K.size());
    if (Stable) {
        // Positions are sorted instead of X, whose values are arbitrary and could not be used to
        // look up K.
        std::vector<TIndex> P = Iota(K.size());
        std::stable_sort(P.begin(), P.end(), [&](TIndex A, TIndex B) { return K[A] < K[B]; });
        std::vector<Key> SK;
        std::vector<TIndex> SX;
        for (TIndex I : P) SK.push_back(K[I]), SX.push_back(X[I]);
        K = SK, X = SX;
    } else if (N > 0) {
        PlainQuickSort(K.data(), X.data(), 0, N - 1);
    }
    if (Reverse) {
        std::reverse(K.begin(), K.end());
        std::reverse(X.begin(), X.end());
    }
}

template <typename Key> void CompareWithPlain(std::mt19937& Random, S4 N, U4 Range) {
    std::vector<Key> Keys(N);
    // Range 0 means the full 32 bits. Otherwise the subtraction wraps round in unsigned
    // arithmetic: Range 10 gives -5 to 4 as S4, and as U4 the lower half becomes values just below
    // 2^32.
    for (Key& K : Keys) K = static_cast<Key>(Range ? Random() % Range - Range / 2 : Random());
    std::vector<TIndex> Index(N);
    // The indexes are arbitrary and may repeat, so the sort has to carry them along without using
    // them as positions.
    for (TIndex& I : Index) I = static_cast<TIndex>(Random() % 1000000);
    for (bool Stable : {false, true})
        for (bool Reverse : {false, true}) {
            std::vector<Key> K = Keys, PK = Keys;
            std::vector<TIndex> X = Index, PX = Index;
            if constexpr (std::is_signed_v<Key>)
                SortIndexByIntegers(Stable, Reverse, X.data(), N, K.data());
            else
                SortIndexByCardinals(Stable, Reverse, X.data(), N, K.data());
            PlainSort(Stable, Reverse, PK, PX);
            ASSERT_EQ(K, PK) << "n " << N << " range " << Range << " stable " << Stable;
            ASSERT_EQ(X, PX) << "n " << N << " range " << Range << " stable " << Stable;
        }
}

// Equal keys included: the order the partitioning gives them is kept exactly.
TEST(uSorts, KeySortsGiveThePlainSortsResultOnRandomKeys) {
    std::mt19937 Random(777);
    for (S4 N : {0, 1, 2, 3, 4, 5, 15, 16, 17, 33, 71, 72, 255, 256, 257, 1000, 4099, 30000})
        for (U4 Range : {0u, 2u, 3u, 10u, 100u, 5000u}) {
            CompareWithPlain<S4>(Random, N, Range);
            CompareWithPlain<U4>(Random, N, Range);
        }
}

// The merge's two runs from both ends meet only for a consistent comparison;
// one that answers at random still gives every index once.
TEST(uSorts, CompareSortMatchesTheStableSortAndSurvivesAnInconsistentComparison) {
    std::mt19937 Random(778);
    for (S4 N : {2, 3, 4, 5, 8, 9, 10, 17, 65, 100, 1001, 4097, 65537, 70000, 200003}) {
        std::vector<S4> Values(N);
        // There are at most N / 2 + 1 different values for N entries, so from N = 3 on equal keys
        // are certain.
        for (S4& V : Values) V = static_cast<S4>(Random() % (N / 2 + 1));
        std::vector<TIndex> Index = Iota(N);
        // The start order is shuffled so that stability means the order of entries in Index, not
        // ascending index values.
        std::shuffle(Index.begin(), Index.end(), Random);
        std::vector<TIndex> Expected = Index;
        std::stable_sort(Expected.begin(), Expected.end(), [&](TIndex A, TIndex B) { return Values[A] < Values[B]; });
        SortIndexByCompare(
            Index.data(), N, [&](TIndex I, TIndex J) { return (Values[I] > Values[J]) - (Values[I] < Values[J]); },
            false);
        ASSERT_EQ(Index, Expected) << N;

        std::vector<TIndex> Chaos = Iota(N);
        // Cleared if the comparison is ever handed something outside 0..N-1, as would happen if a
        // merge ran past its run because of contradictory answers.
        bool OnlyIndexes = true;
        SortIndexByCompare(
            Chaos.data(), N,
            [&](TIndex I, TIndex J) {
                OnlyIndexes &= I >= 0 && I < N && J >= 0 && J < N;
                return static_cast<int>(Random() % 3) - 1;
            },
            false);
        EXPECT_TRUE(OnlyIndexes) << N;
        // No order is right for random answers, so just the set of indexes is checked.
        std::sort(Chaos.begin(), Chaos.end());
        ASSERT_EQ(Chaos, Iota(N)) << N;
    }
}

// Every sequence of up to nine keys of three values: all the ways equal keys
// can meet in the short runs the sort starts from and in their first merges.
TEST(uSorts, CompareSortIsStableForEveryShortSequence) {
    for (S4 N = 1; N <= 9; ++N) {
        S4 Sequences = 1;
        for (S4 I = 0; I < N; ++I) Sequences *= 3;
        for (S4 Code = 0; Code < Sequences; ++Code) {
            std::vector<S4> Keys(N);
            // Code is read as a number in base 3, lowest digit first: Code 5 with N = 3 gives the
            // keys {2, 1, 0}. For nine keys that makes 3^9 = 19683 codes.
            for (S4 I = 0, C = Code; I < N; ++I, C /= 3) Keys[I] = C % 3;
            std::vector<TIndex> Expected = Iota(N);
            std::stable_sort(Expected.begin(), Expected.end(), [&](TIndex A, TIndex B) { return Keys[A] < Keys[B]; });
            for (bool Reverse : {false, true}) {
                std::vector<TIndex> Index = Iota(N);
                SortIndexByCompare(
                    Index.data(), N, [&](TIndex I, TIndex J) { return Keys[I] - Keys[J]; }, Reverse);
                std::vector<TIndex> Want = Expected;
                if (Reverse) std::reverse(Want.begin(), Want.end());
                ASSERT_EQ(Index, Want) << "size " << N << " code " << Code << " reverse " << Reverse;
            }
        }
    }
}

// Key shapes that take the comparison sort's different paths: distinct keys,
// few values, one value, runs in order, in reverse order and sawtooth runs.
enum class TKeyShape { Distinct, FewValues, OneValue, Ascending, Descending, Sawtooth };

// Ascending and Descending hold a value up to three times in a row, so they test stability on
// presorted runs. Sawtooth climbs from 0 to 36 again and again, lowered by up to 4 depending on
// the thousand it is in.
std::vector<S4> ShapedKeys(TKeyShape Shape, S4 N, std::mt19937& Random) {
    std::vector<S4> Keys(N);
    for (S4 I = 0; I < N; ++I) {
        switch (Shape) {
        case TKeyShape::Distinct: Keys[I] = static_cast<S4>(Random()); break;
        case TKeyShape::FewValues: Keys[I] = static_cast<S4>(Random() % 3); break;
        case TKeyShape::OneValue: Keys[I] = 7; break;
        case TKeyShape::Ascending: Keys[I] = I / 3; break;
        case TKeyShape::Descending: Keys[I] = (N - I) / 3; break;
        case TKeyShape::Sawtooth: Keys[I] = I % 37 - (I / 1000) % 5; break;
        }
    }
    return Keys;
}

// Every shape at sizes around the leaf, lane, block and split limits, with
// index values that are not the positions: the stable order, and with Reverse
// that order reversed (so equal keys come last first).
TEST(uSorts, CompareSortGivesTheStableOrderForEveryShapeAndSize) {
    std::mt19937 Random(780);
    const S4 Sizes[] = {0,  1,  2,  3,  4,   5,   6,   7,    8,    9,    11,    15,    16,    17,     31,    32,
                        33, 63, 64, 65, 127, 255, 257, 1000, 1023, 4097, 65535, 65536, 65537, 131075, 200003};
    for (TKeyShape Shape : {TKeyShape::Distinct, TKeyShape::FewValues, TKeyShape::OneValue, TKeyShape::Ascending,
                            TKeyShape::Descending, TKeyShape::Sawtooth}) {
        for (S4 N : Sizes) {
            // Two extra keys, because the index values run from 2 to N+1; keys 0 and 1 are not
            // named by them. A sort that confused positions with index values would read the wrong
            // keys.
            const std::vector<S4> Keys = ShapedKeys(Shape, N + 2, Random);
            // Index values 2..N+1 in a shuffled order for Distinct, in their
            // order for the presorted shapes.
            std::vector<TIndex> Start(N);
            std::iota(Start.begin(), Start.end(), 2);
            if (Shape == TKeyShape::Distinct || Shape == TKeyShape::FewValues)
                std::shuffle(Start.begin(), Start.end(), Random);
            std::vector<TIndex> Expected = Start;
            std::stable_sort(Expected.begin(), Expected.end(), [&](TIndex A, TIndex B) { return Keys[A] < Keys[B]; });
            for (bool Reverse : {false, true}) {
                std::vector<TIndex> Index = Start;
                // Distinct keys span the whole S4 range, so subtracting them could overflow;
                // comparing twice cannot.
                SortIndexByCompare(
                    Index.data(), N, [&](TIndex I, TIndex J) { return (Keys[I] > Keys[J]) - (Keys[I] < Keys[J]); },
                    Reverse);
                std::vector<TIndex> Want = Expected;
                if (Reverse) std::reverse(Want.begin(), Want.end());
                ASSERT_EQ(Index, Want) << "shape " << static_cast<int>(Shape) << " size " << N << " reverse "
                                       << Reverse;
            }
        }
    }
}

// Merges of runs of nearly equal length: on distinct keys in random order close
// to n log2 n - n comparisons; runs already in order cost one comparison each,
// so presorted input takes a few per entry and reversed input about half.
TEST(uSorts, CompareSortCountsFewComparisons) {
    std::mt19937 Random(781);
    for (S4 N : {4096, 10000, 100000, 300000}) {
        // For N = 4096 this is 4096 * 12 = 49152, so the limits below come to about 46694
        // comparisons for random order, 16384 for ascending and 29491 for descending keys.
        const double NLogN = N * std::log2(static_cast<double>(N));
        for (TKeyShape Shape : {TKeyShape::Distinct, TKeyShape::Ascending, TKeyShape::Descending}) {
            std::vector<S4> Keys(N);
            std::iota(Keys.begin(), Keys.end(), 0);
            if (Shape == TKeyShape::Distinct) std::shuffle(Keys.begin(), Keys.end(), Random);
            if (Shape == TKeyShape::Descending) std::reverse(Keys.begin(), Keys.end());
            std::vector<TIndex> Index = Iota(N);
            S8 Comparisons = 0;
            SortIndexByCompare(
                Index.data(), N,
                [&](TIndex I, TIndex J) {
                    ++Comparisons;
                    return (Keys[I] > Keys[J]) - (Keys[I] < Keys[J]);
                },
                false);
            // The keys are a permutation of 0..N-1 without duplicates, so neighbours must be
            // strictly ascending.
            for (S4 I = 1; I < N; ++I) ASSERT_LT(Keys[Index[I - 1]], Keys[Index[I]]);
            const double Limit = Shape == TKeyShape::Distinct    ? NLogN - 0.6 * N
                                 : Shape == TKeyShape::Ascending ? 4.0 * N
                                                                 : 0.6 * NLogN;
            EXPECT_LE(static_cast<double>(Comparisons), Limit)
                << "size " << N << " shape " << static_cast<int>(Shape) << ": " << Comparisons << " comparisons";
        }
    }
}

// The collation-key form orders as the comparison of the texts by the locale.
TEST(uSorts, StringSortEqualsTheLocaleComparisonSort) {
    UErrorCode Status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), Status);
    ASSERT_TRUE(U_SUCCESS(Status));
    std::mt19937 Random(779);
    // The parts include an empty string and a byte that is not valid UTF-8; the string sort must
    // rank both as CompareStringsByLocale does.
    const char* const Parts[] = {"a", "A", "b", "\xC3\xA4", "-", " ", "1", "10", "\xC3\x84", "z", "", "\xFF"};
    for (S4 N : {2, 3, 50, 3000}) {
        std::vector<std::string> Strings(static_cast<std::size_t>(N) + 5);
        for (std::string& S : Strings)
            for (int K = static_cast<int>(Random() % 4); K > 0; --K) S += Parts[Random() % std::size(Parts)];
        // The index values are positions in Strings, not 0..N-1.
        std::vector<TIndex> Index(N);
        for (TIndex& I : Index) I = static_cast<TIndex>(Random() % Strings.size());
        for (bool Reverse : {false, true}) {
            std::vector<TIndex> Fast = Index, Plain = Index;
            SortIndexByStrings(Fast.data(), Strings.data(), N, Reverse);
            SortIndexByCompare(
                Plain.data(), N, [&](TIndex I, TIndex J) { return CompareStringsByLocale(Strings[I], Strings[J]); },
                Reverse);
            ASSERT_EQ(Fast, Plain) << N << " reverse " << Reverse;
        }
    }
}

} // namespace
