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

    void InsertionSort(S4 Count) {
        for (S4 I = 1; I < Count; ++I) {
            const Key K = Keys[I];
            const TIndex X = Index[I];
            S4 J = I;
            while (J > 0 && K < Keys[J - 1]) {
                Keys[J] = Keys[J - 1];
                Index[J] = Index[J - 1];
                --J;
            }
            Keys[J] = K;
            Index[J] = X;
        }
    }

    std::vector<Key> TempKeys;
    std::vector<TIndex> TempIndex;

    void MergeSort(S4 Start, S4 End) {
        if (End <= Start) return;
        const S4 Mid = Start + (End - Start) / 2;
        MergeSort(Start, Mid);
        MergeSort(Mid + 1, End);
        S4 L = Start, R = Mid + 1, T = Start;
        while (L <= Mid && R <= End) {
            if (Keys[R] < Keys[L]) {
                TempKeys[T] = Keys[R];
                TempIndex[T++] = Index[R++];
            } else {
                TempKeys[T] = Keys[L];
                TempIndex[T++] = Index[L++];
            }
        }
        while (L <= Mid) {
            TempKeys[T] = Keys[L];
            TempIndex[T++] = Index[L++];
        }
        while (R <= End) {
            TempKeys[T] = Keys[R];
            TempIndex[T++] = Index[R++];
        }
        std::copy(TempKeys.begin() + Start, TempKeys.begin() + End + 1, Keys + Start);
        std::copy(TempIndex.begin() + Start, TempIndex.begin() + End + 1, Index + Start);
    }

    void Sort(bool Stable, bool Reverse, S4 Count) {
        if (Count <= 0 || !Index || !Keys) return;
        if (Count > 1) {
            if (!Stable) {
                QuickSort(0, Count - 1);
            } else if (Count <= InsertionSortLimit) {
                InsertionSort(Count);
            } else {
                TempKeys.resize(Count);
                TempIndex.resize(Count);
                MergeSort(0, Count - 1);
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

void MergeByCompare(TIndex* Index, TIndex* Buffer, S4 Start, S4 End, const TIndexCompare& Compare) {
    if (End <= Start) return;
    const S4 Mid = Start + (End - Start) / 2;
    MergeByCompare(Index, Buffer, Start, Mid, Compare);
    MergeByCompare(Index, Buffer, Mid + 1, End, Compare);
    S4 L = Start, R = Mid + 1, T = Start;
    while (L <= Mid && R <= End) {
        if (Compare(Index[L], Index[R]) > 0)
            Buffer[T++] = Index[R++];
        else
            Buffer[T++] = Index[L++];
    }
    while (L <= Mid) Buffer[T++] = Index[L++];
    while (R <= End) Buffer[T++] = Index[R++];
    std::copy(Buffer + Start, Buffer + End + 1, Index + Start);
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
    MergeByCompare(Index, CompareBuffer.data(), 0, Count - 1, Compare);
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
