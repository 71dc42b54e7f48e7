// The index sorts on 1,000,000 random 32-bit keys against std::sort and
// std::stable_sort of the same keys. Prints each index sort's time as a ratio to
// the standard sort of its kind.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/uSorts.h"

namespace {

// The benchmark bodies restore their input with the timer paused, then time one sort call over
// KeyCount elements. They draw on one shared key set, so the index sorts and the standard sorts
// work on the same bits, read as signed or unsigned. The names given at registration tie the runs
// to the end: the reporter files times under them, and main looks the same strings up in pairs
// once the runs are over.
constexpr S4 KeyCount = 1000000;

// Built on the first call and kept. The callers reach it while paused or before their loop, so
// generating the keys is not timed; the fixed seed repeats the same keys in the next run of the
// program.
const std::vector<U4>& RandomKeys() {
    static const std::vector<U4> Keys = [] {
        std::mt19937 Random(20240601);
        std::vector<U4> K(KeyCount);
        for (U4& Key : K) Key = Random();
        return K;
    }();
    return Keys;
}

template <bool Stable> void IndexByIntegers(benchmark::State& State) {
    std::vector<S4> Keys(KeyCount);
    std::vector<TIndex> Index(KeyCount);
    for (auto _ : State) {
        State.PauseTiming();
        // The cast turns keys from 2147483648 up negative: 4294967295 becomes -1.
        for (S4 I = 0; I < KeyCount; ++I) Keys[I] = static_cast<S4>(RandomKeys()[I]);
        // Back to the order 0 to 999999; otherwise the second round would start from the
        // permutation the first one left.
        std::iota(Index.begin(), Index.end(), 0);
        State.ResumeTiming();
        SortIndexByIntegers(Stable, false, Index.data(), KeyCount, Keys.data());
        benchmark::DoNotOptimize(Index.data());
    }
}

template <bool Stable> void IndexByCardinals(benchmark::State& State) {
    std::vector<U4> Keys(KeyCount);
    std::vector<TIndex> Index(KeyCount);
    for (auto _ : State) {
        State.PauseTiming();
        Keys = RandomKeys();
        std::iota(Index.begin(), Index.end(), 0);
        State.ResumeTiming();
        SortIndexByCardinals(Stable, false, Index.data(), KeyCount, Keys.data());
        benchmark::DoNotOptimize(Index.data());
    }
}

template <bool Stable> void StdKeys(benchmark::State& State) {
    std::vector<S4> Keys(KeyCount);
    for (auto _ : State) {
        State.PauseTiming();
        // These sorts reorder the keys themselves, so without a fresh copy later rounds would
        // measure sorted input.
        for (S4 I = 0; I < KeyCount; ++I) Keys[I] = static_cast<S4>(RandomKeys()[I]);
        State.ResumeTiming();
        if (Stable)
            std::stable_sort(Keys.begin(), Keys.end());
        else
            std::sort(Keys.begin(), Keys.end());
        benchmark::DoNotOptimize(Keys.data());
    }
}

void IndexByCompare(benchmark::State& State) {
    std::vector<S4> Keys(KeyCount);
    // Filled once, before the loop: the comparison only reads the keys, and the sort rearranges
    // just the index.
    for (S4 I = 0; I < KeyCount; ++I) Keys[I] = static_cast<S4>(RandomKeys()[I]);
    std::vector<TIndex> Index(KeyCount);
    // Gives 1, 0 or -1: keys 7 and 3 make 1 - 0 = 1. Subtracting the keys instead could overflow,
    // as with 2000000000 and -2000000000.
    const TIndexCompare Compare = [&Keys](TIndex A, TIndex B) { return (Keys[A] > Keys[B]) - (Keys[A] < Keys[B]); };
    for (auto _ : State) {
        State.PauseTiming();
        std::iota(Index.begin(), Index.end(), 0);
        State.ResumeTiming();
        SortIndexByCompare(Index.data(), KeyCount, Compare, false);
        benchmark::DoNotOptimize(Index.data());
    }
}

BENCHMARK(StdKeys<false>)->Name("std::sort")->Unit(benchmark::kMillisecond);
BENCHMARK(StdKeys<true>)->Name("std::stable_sort")->Unit(benchmark::kMillisecond);
BENCHMARK(IndexByIntegers<false>)->Name("SortIndexByIntegers/quick")->Unit(benchmark::kMillisecond);
BENCHMARK(IndexByIntegers<true>)->Name("SortIndexByIntegers/stable")->Unit(benchmark::kMillisecond);
BENCHMARK(IndexByCardinals<false>)->Name("SortIndexByCardinals/quick")->Unit(benchmark::kMillisecond);
BENCHMARK(IndexByCardinals<true>)->Name("SortIndexByCardinals/stable")->Unit(benchmark::kMillisecond);
BENCHMARK(IndexByCompare)->Name("SortIndexByCompare")->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run for the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    // Stores seconds per iteration, whatever unit the console shows; a later run of the same name
    // replaces the earlier one.
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs)
            if (R.iterations > 0) Times[R.benchmark_name()] = R.real_accumulated_time / R.iterations;
        ConsoleReporter::ReportRuns(Runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    // These strings must equal the registered names, or the pair is silently left out, as it is
    // when a filter skips one of its benchmarks.
    const std::pair<const char*, const char*> Pairs[] = {
        {"SortIndexByIntegers/quick", "std::sort"},         {"SortIndexByCardinals/quick", "std::sort"},
        {"SortIndexByIntegers/stable", "std::stable_sort"}, {"SortIndexByCardinals/stable", "std::stable_sort"},
        {"SortIndexByCompare", "std::stable_sort"},
    };
    std::printf("\nRatios (time of the index sort / time of the standard sort of the same keys):\n");
    for (const auto& [Ours, Theirs] : Pairs)
        if (Reporter.Times.count(Ours) && Reporter.Times.count(Theirs))
            std::printf("  %-28s / %-17s %.2f\n", Ours, Theirs, Reporter.Times[Ours] / Reporter.Times[Theirs]);
    benchmark::Shutdown();
    return 0;
}
