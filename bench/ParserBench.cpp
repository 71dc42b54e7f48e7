// Parses and evaluates typical inputs one text at a time, as the library reads a
// typed number (a parser per text, a message list, the machine separators),
// against the same texts through muparser (a fresh parser per text too). Texts
// muparser cannot read are given to it in their plain arithmetic form. Prints
// our time as a ratio to muparser's for each input.
//
// Then reads texts of 1 MB in the shapes that stress the reader (long runs of
// errors, of digits, of terms, of nesting, of separators), each read whole or
// refused; their times stand alone.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <muParser.h>

#include "bench/RatioReporter.h"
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

// Reads Text as a typed number is read; the messages stay in Messages.
Extended ReadNumber(const std::string& Text, TParserMessages& Messages) {
    Messages.Clear();
    TDParser P(Text);
    P.Messages = &Messages;
    P.DecimalSep = u'.';
    P.ThousandSep = u',';
    return P.ReadFA(-1e300L, 0, 1e300L);
}

void Ours(benchmark::State& State, const std::string& Text) {
    TParserMessages Messages;
    for (auto _ : State) benchmark::DoNotOptimize(ReadNumber(Text, Messages));
    if (!Messages.IsEmpty()) State.SkipWithError(Messages.ToString().c_str());
}

constexpr size_t Megabyte = 1 << 20;

// Unit repeated to 1 MB after Head.
std::string Fill(const std::string& Head, const std::string& Unit) {
    std::string S = Head;
    while (S.size() + Unit.size() <= Megabyte) S += Unit;
    return S;
}

std::string Nested() {
    std::string S(Megabyte / 2, '(');
    return S + "1" + std::string(Megabyte / 2 - 1, ')');
}

const std::vector<std::pair<std::string, std::string>>& LargeTexts() {
    static const std::vector<std::pair<std::string, std::string>> List = {
        {"minus signs 1-----", Fill("1", "-")},
        {"illegal &&&&", Fill("", "&")},
        {"digits 1111", Fill("", "1")},
        {"fraction 0.1111", Fill("0.", "1")},
        {"grouped 1,111,111", Fill("1", ",111")},
        {"sum 1+1+1", Fill("1", "+1")},
        {"product 1*1*1", Fill("1", "*1")},
        {"infix max", Fill("1", " max 1")},
        {"calls max(1;1)+", Fill("0", "+max(1;1)")},
        {"sexagesimal 1:1:1", Fill("1", ":1")},
        {"nesting ((((1))))", Nested()},
        {"typographic minus", Fill("1", "\u22121")},
        {"blanks", Fill("1", " ")},
        {"unused 1 1 1", Fill("1", " 1")},
    };
    return List;
}

// Messages are part of the work (a refused text makes them); their count is shown.
void Large(benchmark::State& State, const std::string& Text) {
    TParserMessages Messages;
    for (auto _ : State) benchmark::DoNotOptimize(ReadNumber(Text, Messages));
    State.counters["messages"] = Messages.Count();
}

void Theirs(benchmark::State& State, const std::string& Text) {
    for (auto _ : State) {
        mu::Parser P;
        P.SetExpr(Text);
        double Value = P.Eval();
        benchmark::DoNotOptimize(Value);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (const TInputText& I : Inputs()) {
        benchmark::RegisterBenchmark(("TDParser/" + I.Name).c_str(), Ours, I.Ours);
        benchmark::RegisterBenchmark(("muparser/" + I.Name).c_str(), Theirs, I.Theirs);
    }
    for (const auto& [Name, Text] : LargeTexts())
        benchmark::RegisterBenchmark(("TDParser/1MB/" + Name).c_str(), Large, Text)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("\nRatios (TDParser time / muparser time, per input):\n");
    for (const TInputText& I : Inputs()) {
        const std::string A = "TDParser/" + I.Name, B = "muparser/" + I.Name;
        if (Reporter.Time(A) > 0 && Reporter.Time(B) > 0)
            std::printf("  %-24s %.2f\n", I.Name.c_str(), Reporter.Time(A) / Reporter.Time(B));
    }
    benchmark::Shutdown();
    return 0;
}
