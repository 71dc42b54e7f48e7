#pragma once

// The console reporter of the benchmarks that print ratios at the end: it keeps
// each run's time per iteration under the benchmark's full name; with
// --benchmark_repetitions the median of the repetitions, as single runs of the
// slow benchmarks are too noisy to compare.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;

    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs)
            if (R.run_type == Run::RT_Iteration)
                Times[R.benchmark_name()] = R.GetAdjustedRealTime();
            else if (R.aggregate_name == "median")
                Times[R.run_name.str()] = R.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(Runs);
    }

    // 0 for a benchmark that did not run.
    double Time(const std::string& Name) const {
        auto It = Times.find(Name);
        return It == Times.end() ? 0.0 : It->second;
    }
};
