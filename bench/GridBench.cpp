// The grid view's model on 1,000,000 rows of 12 text and number columns: a text
// filter that keeps about a tenth of the rows and a sort of the shown rows by
// three keys, each in milliseconds per 10^6 rows; and the painting of one full
// window of rows at 10^3 and at 10^6 rows, whose ratio shows whether the cost
// of a paint grows with the row count.

#include "controls/uDView.h"
#include "graphics/uDBitmap.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ManyRows = 1000000;
constexpr int FewRows = 1000;
constexpr int Columns = 12;
constexpr S4 WindowWidth = 1280;
constexpr S4 WindowHeight = 1024;

const char* const Words[] = {"alpha",   "bravo", "charlie", "delta", "echo",
                             "foxtrot", "golf",  "hotel",   "india", "juliet"};

U4 Mix(U4 Row, U4 Column) {
    U4 X = Row * 2654435761u ^ (Column + 1) * 40503u;
    X ^= X >> 15;
    X *= 2246822519u;
    X ^= X >> 13;
    return X;
}

// Even columns hold words, odd ones numbers. Column 0 decides the filter: its
// word "kilo" (a tenth of the rows) appears in no other cell.
void CellData(std::string& Data, int Column, int Row) {
    const U4 H = Mix(U4(Row), U4(Column));
    if (Column == 0) {
        Data = H % 10 == 0 ? "kilo" : Words[H % 10];
        Data += ' ';
        Data += Words[(H / 10) % 10];
    } else if (Column % 2 == 0) {
        Data = Words[H % 10];
        Data += ' ';
        Data += std::to_string(H % 1000);
    } else {
        Data = std::to_string(H % 100000);
    }
}

// Exposes the model's sort of the shown rows.
class TBenchGrid : public TGridModel {
public:
    using TGridModel::SortShownRows;
};

// Pattern "kilo" keeps a tenth of the rows; with SortKeys the shown rows are
// sorted by the word column, a number column descending and another word column.
std::unique_ptr<TBenchGrid> MakeGrid(int Rows, const std::string& Pattern, bool SortKeys) {
    auto Grid = std::make_unique<TBenchGrid>();
    Grid->SetViewport({.Width = WindowWidth, .Height = WindowHeight, .NowMaxHeight = WindowHeight});
    Grid->OnGetData = [](TObject*, std::string& Data, int Column, int Row, const TRect&) {
        CellData(Data, Column, Row);
    };
    for (int C = 0; C < Columns; ++C) Grid->AddColumn("Column " + std::to_string(C), 100);
    Grid->SetRowCount(2);
    Grid->DataChanged();
    if (SortKeys) {
        auto Click = [&](int Position, TShiftState Shift) {
            const int X = Position * 100 + 50, Y = Grid->RowHeight() / 2;
            Grid->GridMouseDown(mbLeft, Shift, X, Y, true, false);
            Grid->GridMouseUp(mbLeft, Shift, X, Y, true, false);
        };
        Click(0, 0);
        Click(1, ssCtrl);
        Click(1, ssCtrl);
        Click(2, ssCtrl);
    }
    Grid->TextFilter().SetPattern(Pattern);
    Grid->SetRowCount(Rows);
    return Grid;
}

void Filter(benchmark::State& State) {
    auto Grid = MakeGrid(ManyRows, "", false);
    for (auto _ : State) {
        Grid->TextFilter().SetPattern("kilo");
        Grid->ApplyFilterAndSort();
        State.PauseTiming();
        State.counters["shown"] = Grid->FilteredRowCount();
        Grid->TextFilter().SetPattern("");
        State.ResumeTiming();
    }
}
BENCHMARK(Filter)->Name("Grid/filter")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Sort(benchmark::State& State) {
    auto Grid = MakeGrid(ManyRows, "kilo", true);
    const TArrayOfSG Filtered(Grid->RowOrder().begin(), Grid->RowOrder().begin() + Grid->FilteredRowCount());
    for (auto _ : State) {
        State.PauseTiming();
        std::copy(Filtered.begin(), Filtered.end(), Grid->RowOrder().begin());
        State.ResumeTiming();
        Grid->SortShownRows();
    }
    State.counters["shown"] = Grid->FilteredRowCount();
    State.counters["keys"] = double(Grid->SortByIndexes().size());
}
BENCHMARK(Sort)->Name("Grid/sort")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Paint(benchmark::State& State, int Rows) {
    auto Grid = MakeGrid(Rows, "", false);
    TDBitmap Bitmap;
    Bitmap.SetSize(WindowWidth, WindowHeight, clWhite);
    for (auto _ : State) {
        Grid->PaintCells(Bitmap);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(Paint, few, FewRows)->Name("Grid/paint/1000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Paint, many, ManyRows)->Name("Grid/paint/1000000")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    auto Time = [&](const char* Name) { return Reporter.Time(Name); };
    const double Scale = 1e6 / ManyRows;
    const double Filtering = Time("Grid/filter/iterations:3/real_time") * Scale;
    const double Sorting = Time("Grid/sort/iterations:3/real_time") * Scale;
    std::printf("\n");
    if (Filtering > 0) std::printf("filter, ms per 10^6 rows:              %8.1f\n", Filtering);
    if (Sorting > 0) std::printf("three-key sort, ms per 10^6 rows:      %8.1f\n", Sorting);
    if (Filtering > 0 && Sorting > 0)
        std::printf("filter and sort, ms per 10^6 rows:     %8.1f (goal < 1000)\n", Filtering + Sorting);
    const double Few = Time("Grid/paint/1000/real_time"), Many = Time("Grid/paint/1000000/real_time");
    if (Few > 0 && Many > 0) std::printf("paint at 10^6 rows / paint at 10^3 rows: %6.2f (goal <= 1.2)\n", Many / Few);
    return 0;
}
