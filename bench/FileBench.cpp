// TFile line reading and buffered writing of a 100 MiB file against plain read(2)/write(2) of the
// same bytes.

#include "base/uFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 104,857,600 bytes. The generated content stops at the first whole line that reaches this size,
// so it may run over by part of a line.
constexpr std::size_t FileBytes = 100u << 20;

struct TBenchFiles {
    std::string Folder;
    std::string Input;
    std::string Output;
    std::vector<std::string> Lines;
    std::string Content; // the lines joined with CR LF
    // Builds the folder, the lines and the input file, and aborts on failure, because no timing
    // would mean anything without them. mkdtemp replaces the X's inside Pattern itself, so Pattern
    // holds the real folder name afterwards.
    TBenchFiles() {
        const char* Base = std::getenv("TMPDIR");
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/renovo-filebench-XXXXXX";
        if (::mkdtemp(Pattern.data()) == nullptr) std::abort();
        Folder = Pattern + "/";
        Input = Folder + "input.txt";
        Output = Folder + "output.txt";
        for (std::size_t I = 0; Content.size() < FileBytes; ++I) {
            std::string Line =
                "2026-12-15 10:00:00.000\tI\tline number " + std::to_string(I) + " of the benchmark file";
            Content += Line + "\r\n";
            Lines.push_back(std::move(Line));
        }
        const int Fd = ::open(Input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (Fd < 0 || ::write(Fd, Content.data(), Content.size()) != static_cast<ssize_t>(Content.size())) std::abort();
        ::close(Fd);
    }
    ~TBenchFiles() { std::filesystem::remove_all(Folder); }
};

// Built by the first caller and shared by the rest. The benchmarks call it ahead of their timed
// loops, so generating the input is not measured; the folder is removed when the program exits
// normally.
TBenchFiles& Files() {
    static TBenchFiles F;
    return F;
}

void TFileReadln(benchmark::State& State) {
    TBenchFiles& F = Files();
    for (auto _ : State) {
        // A new object per iteration: opening and closing the file are part of the measured time,
        // as they are in the plain versions.
        TFile File;
        File.SetDefaultCharset(fcUTF8);
        if (!File.Open(F.Input, fmReadOnly)) State.SkipWithError("open failed");
        std::string Line;
        std::size_t Count = 0;
        while (File.Readln(Line)) ++Count;
        File.Close();
        benchmark::DoNotOptimize(Count);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Content.size()));
}

// The same lines cut out of 128 KiB blocks read with read(2).
void PlainReadLines(benchmark::State& State) {
    TBenchFiles& F = Files();
    std::vector<char> Buffer(131072);
    for (auto _ : State) {
        const int Fd = ::open(F.Input.c_str(), O_RDONLY);
        std::string Line;
        std::size_t Count = 0;
        ssize_t N;
        while ((N = ::read(Fd, Buffer.data(), Buffer.size())) > 0) {
            const char* P = Buffer.data();
            const char* End = P + N;
            // Line outlives the block, so a line cut by a block's end is completed from the next
            // one: "line nu" and then "mber 7" become "line number 7". It is counted and cleared
            // only at its line feed, with which the input ends.
            while (P < End) {
                const char* Lf = static_cast<const char*>(std::memchr(P, '\n', static_cast<std::size_t>(End - P)));
                const char* Stop = Lf ? Lf : End;
                // Marks where the new piece begins, so the removal of carriage returns scans only
                // that piece. One that ends a block, with its line feed in the next, is still
                // removed.
                const std::size_t Start = Line.size();
                Line.append(P, Stop);
                if (std::memchr(P, '\r', static_cast<std::size_t>(Stop - P)))
                    Line.erase(std::remove(Line.begin() + static_cast<std::ptrdiff_t>(Start), Line.end(), '\r'),
                               Line.end());
                if (Lf) {
                    ++Count;
                    Line.clear();
                }
                P = Lf ? Lf + 1 : End;
            }
        }
        ::close(Fd);
        benchmark::DoNotOptimize(Count);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Content.size()));
}

// Reads the same blocks without looking for lines, so the gap to PlainReadLines is the cost of
// cutting them out.
void PlainRead(benchmark::State& State) {
    TBenchFiles& F = Files();
    std::vector<char> Buffer(131072);
    for (auto _ : State) {
        const int Fd = ::open(F.Input.c_str(), O_RDONLY);
        std::size_t Total = 0;
        ssize_t N;
        while ((N = ::read(Fd, Buffer.data(), Buffer.size())) > 0) Total += static_cast<std::size_t>(N);
        ::close(Fd);
        benchmark::DoNotOptimize(Total);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Content.size()));
}

void TFileWriteln(benchmark::State& State, bool Protected) {
    TBenchFiles& F = Files();
    for (auto _ : State) {
        TFile File;
        File.SetProtection(Protected);
        File.SetCharset(fcAnsi);
        if (!File.Open(F.Output, fmRewrite)) State.SkipWithError("open failed");
        for (const std::string& Line : F.Lines) File.Writeln(Line);
        // Closing belongs to the measured work, because buffered data may reach the file only
        // here; a failure to write it also shows up here.
        if (!File.Close()) State.SkipWithError("close failed");
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Content.size()));
}

void PlainWrite(benchmark::State& State, bool Sync) {
    TBenchFiles& F = Files();
    for (auto _ : State) {
        const int Fd = ::open(F.Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (std::size_t Pos = 0; Pos < F.Content.size(); Pos += 131072) {
            // The first 800 blocks are full; the minimum cuts a last one to whatever lies past 100
            // MiB.
            const std::size_t N = std::min<std::size_t>(131072, F.Content.size() - Pos);
            if (::write(Fd, F.Content.data() + Pos, N) != static_cast<ssize_t>(N)) State.SkipWithError("write failed");
        }
        // Inside the timed loop, so the wait for the disk is part of the result.
        if (Sync) ::fsync(Fd);
        ::close(Fd);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * F.Content.size()));
}

} // namespace

// One iteration moves the whole file, so each benchmark runs for at least two seconds to average
// over several of them where the machine is fast enough.
BENCHMARK(TFileReadln)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(PlainReadLines)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(TFileWriteln, Unprotected, false)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(PlainWrite, NoSync, false)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(TFileWriteln, Protected, true)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(PlainWrite, Sync, true)->Unit(benchmark::kMillisecond)->MinTime(2);
