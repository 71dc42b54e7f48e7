#include "base/uSorts.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace {

constexpr S4 InsertionSortLimit = 71;

template <typename Key> struct TKeySorter {
    TKeySorter(TIndex* I, Key* K) : Index(I), Keys(K) {}

    TIndex* Index;
    Key* Keys;

    void Exchange(S4 A, S4 B) {
        std::swap(Keys[A], Keys[B]);
        std::swap(Index[A], Index[B]);
    }

    // Recurses only into the smaller side and loops on the larger one, so the
    // depth stays below log2(Count) whatever the keys are.
    void QuickSort(S4 Start, S4 End) {
        while (true) {
            const S4 N = End - Start + 1;
            if (N <= 1) return;
            if (N == 2) {
                if (Keys[End] < Keys[Start]) Exchange(Start, End);
                return;
            }
            if (N == 3) {
                const S4 Mid = Start + 1;
                if (Keys[End] < Keys[Start]) Exchange(Start, End);
                if (Keys[Mid] < Keys[Start])
                    Exchange(Start, Mid);
                else if (Keys[End] < Keys[Mid])
                    Exchange(Mid, End);
                return;
            }
            const Key Pivot = Keys[Start + (End - Start) / 2];
            S4 I = Start;
            S4 J = End;
            do {
                while (Keys[I] < Pivot) ++I;
                while (Pivot < Keys[J]) --J;
                if (I <= J) {
                    if (Keys[I] != Keys[J]) Exchange(I, J);
                    ++I;
                    --J;
                }
            } while (I <= J);
            // Left part [Start, J], right part [I, End].
            if (J - Start < End - I) {
                if (Start < J) QuickSort(Start, J);
                Start = I;
            } else {
                if (I < End) QuickSort(I, End);
                End = J;
            }
        }
    }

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

    // A stable sort has one result whatever its steps, so the merge sort may
    // alternate between the arrays and finish short runs by insertion.
    static constexpr S4 ShortRun = 16;

    // S and D hold the same entries in [Start, End]; afterwards D holds them sorted.
    static void SplitMerge(Key* SK, TIndex* SX, Key* DK, TIndex* DX, S4 Start, S4 End) {
        if (End - Start < ShortRun) {
            InsertionSort(DK, DX, Start, End);
            return;
        }
        const S4 Mid = Start + (End - Start) / 2;
        SplitMerge(DK, DX, SK, SX, Start, Mid);
        SplitMerge(DK, DX, SK, SX, Mid + 1, End);
        S4 L = Start, R = Mid + 1, T = Start;
        while (L <= Mid && R <= End) {
            // The right entry goes first only when its key is strictly smaller.
            if (SK[R] < SK[L]) {
                DK[T] = SK[R];
                DX[T++] = SX[R++];
            } else {
                DK[T] = SK[L];
                DX[T++] = SX[L++];
            }
        }
        for (; L <= Mid; ++L, ++T) {
            DK[T] = SK[L];
            DX[T] = SX[L];
        }
        for (; R <= End; ++R, ++T) {
            DK[T] = SK[R];
            DX[T] = SX[R];
        }
    }

    void Sort(bool Stable, bool Reverse, S4 Count) {
        if (Count <= 0 || !Index || !Keys) return;
        if (Count > 1) {
            if (!Stable) {
                QuickSort(0, Count - 1);
            } else if (Count <= InsertionSortLimit) {
                InsertionSort(Keys, Index, 0, Count - 1);
            } else {
                // Two temporary arrays for this sort only.
                std::vector<Key> TempKeys(Keys, Keys + Count);
                std::vector<TIndex> TempIndex(Index, Index + Count);
                SplitMerge(TempKeys.data(), TempIndex.data(), Keys, Index, 0, Count - 1);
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

// S and D hold the same indexes in [Start, End]; afterwards D holds them sorted.
void MergeByCompare(TIndex* S, TIndex* D, S4 Start, S4 End, const TIndexCompare& Compare) {
    if (End - Start < 8) {
        for (S4 I = Start + 1; I <= End; ++I) {
            const TIndex Moving = D[I];
            S4 J = I;
            while (J > Start && Compare(D[J - 1], Moving) > 0) {
                D[J] = D[J - 1];
                --J;
            }
            D[J] = Moving;
        }
        return;
    }
    const S4 Mid = Start + (End - Start) / 2;
    MergeByCompare(D, S, Start, Mid, Compare);
    MergeByCompare(D, S, Mid + 1, End, Compare);
    S4 L = Start, R = Mid + 1, T = Start;
    while (L <= Mid && R <= End) {
        if (Compare(S[L], S[R]) > 0)
            D[T++] = S[R++];
        else
            D[T++] = S[L++];
    }
    while (L <= Mid) D[T++] = S[L++];
    while (R <= End) D[T++] = S[R++];
}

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
    if (CompareBuffer.size() < static_cast<size_t>(Count)) CompareBuffer.resize(Count);
    std::copy(Index, Index + Count, CompareBuffer.begin());
    MergeByCompare(CompareBuffer.data(), Index, 0, Count - 1, Compare);
    if (Count > SortBufferKeepLimit) std::vector<TIndex>().swap(CompareBuffer);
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
    SortIndexByCompare(
        Index, Count, [Strings](TIndex I, TIndex J) { return CompareStringsByLocale(Strings[I], Strings[J]); },
        Reverse);
}
