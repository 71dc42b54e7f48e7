// Parses and evaluates typical inputs one text at a time, as the library reads a
// typed number (a parser per text, a message list, the machine separators),
// against the same texts through muparser (a fresh parser per text too). Texts
// muparser cannot read are given to it in their plain arithmetic form. Prints
// our time as a ratio to muparser's for each input.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <muParser.h>

#include "evaluator/uDParser.h"

namespace {

struct TInputText {
    std::string Name;
    std::string Ours;
    std::string Theirs;
};

std::string Sum(int Terms) {
    std::string S = "1";
    for (int I = 2; I <= Terms; ++I) S += "+" + std::to_string(I);
    return S;
}

const std::vector<TInputText>& Inputs() {
    static const std::vector<TInputText> List = {
        {"180", "180", "180"},
        {"180/2+100", "180/2+100", "180/2+100"},
        {"1:30:00", "1:30:00", "(1*60+30)*60+00"},
        {"$FF", "$FF", "255"},
        {"2*sin(PI/6)+sqrt(16)", "2*sin(PI/6)+sqrt(16)", "2*sin(_pi/6)+sqrt(16)"},
        {"sum of 200 terms", Sum(200), Sum(200)},
    };
    return List;
}

void Ours(benchmark::State& State, const std::string& Text) {
    TParserMessages Messages;
    for (auto _ : State) {
        Messages.Clear();
        Extended Value;
        {
            TDParser P(Text);
            P.Messages = &Messages;
            P.DecimalSep = u'.';
            P.ThousandSep = u',';
            Value = P.ReadFA(-1e300L, 0, 1e300L);
        }
        benchmark::DoNotOptimize(Value);
    }
    if (!Messages.IsEmpty()) State.SkipWithError(Messages.ToString().c_str());
}

void Theirs(benchmark::State& State, const std::string& Text) {
    for (auto _ : State) {
        mu::Parser P;
        P.SetExpr(Text);
        double Value = P.Eval();
        benchmark::DoNotOptimize(Value);
    }
}

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs)
            if (R.iterations > 0 && !R.error_occurred)
                Times[R.benchmark_name()] = R.real_accumulated_time / R.iterations;
        ConsoleReporter::ReportRuns(Runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    for (const TInputText& I : Inputs()) {
        benchmark::RegisterBenchmark(("TDParser/" + I.Name).c_str(), Ours, I.Ours);
        benchmark::RegisterBenchmark(("muparser/" + I.Name).c_str(), Theirs, I.Theirs);
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("\nRatios (TDParser time / muparser time, per input):\n");
    for (const TInputText& I : Inputs()) {
        const std::string A = "TDParser/" + I.Name, B = "muparser/" + I.Name;
        if (Reporter.Times.count(A) && Reporter.Times.count(B))
            std::printf("  %-24s %.2f\n", I.Name.c_str(), Reporter.Times[A] / Reporter.Times[B]);
    }
    benchmark::Shutdown();
    return 0;
}
