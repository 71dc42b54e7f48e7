#pragma once

// The console reporter of the benchmarks that print ratios at the end: it keeps
// each run's time per iteration under the benchmark's full name.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;

    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs)
            if (R.run_type == Run::RT_Iteration) Times[R.benchmark_name()] = R.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(Runs);
    }

    // 0 for a benchmark that did not run.
    double Time(const std::string& Name) const {
        auto It = Times.find(Name);
        return It == Times.end() ? 0.0 : It->second;
    }
};
