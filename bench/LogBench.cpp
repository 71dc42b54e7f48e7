// The log's append rate: one entry per Add, against write(2) of the same line to an O_APPEND file.

#include "base/uLog.h"
#include "base/uOutputFormat.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const std::string Message = "Copy file \"/home/user/Documents/report.txt\" to \"/tmp/backup/report.txt\"";

std::string BenchFolder() {
    const char* Base = std::getenv("TMPDIR");
    std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/renovo-logbench-XXXXXX";
    if (::mkdtemp(Pattern.data()) == nullptr) std::abort();
    return Pattern + "/";
}

// With several threads the statics are shared, and thread 0 alone sets them up and tears them
// down. This works because the library holds all threads at the start and at the end of the timed
// loop: none uses Log before it exists or after it is reset.
void LogAppend(benchmark::State& State, bool DirectWrite) {
    static std::string Folder;
    static std::unique_ptr<TLog> Log;
    if (State.thread_index() == 0) {
        Folder = BenchFolder();
        Log = std::make_unique<TLog>(Folder + "bench.log", mlInformation, DirectWrite);
    }
    for (auto _ : State) Log->Add(Message, mlInformation);
    State.SetItemsProcessed(State.iterations());
    if (State.thread_index() == 0) {
        Log.reset();
        std::filesystem::remove_all(Folder);
    }
}

// The bytes the log writes for one entry, written by hand.
void PlainAppend(benchmark::State& State) {
    const std::string Folder = BenchFolder();
    const int Fd = ::open((Folder + "plain.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    for (auto _ : State) {
        // Formatted inside the loop, since the time stamp is part of the cost of an entry.
        const std::string Line = DateTimeToText(LocalNow(), 3, ofIO) + "\tI\t" + Message + "\r\n";
        if (::write(Fd, Line.data(), Line.size()) != static_cast<ssize_t>(Line.size())) State.SkipWithError("write");
    }
    ::close(Fd);
    std::filesystem::remove_all(Folder);
    State.SetItemsProcessed(State.iterations());
}

// Measures an entry below the log's level: a debug message given to a log that starts at warnings.
// The inner block destroys the log before its folder is deleted.
void DroppedEntry(benchmark::State& State) {
    const std::string Folder = BenchFolder();
    {
        TLog Log(Folder + "bench.log", mlWarning, true);
        for (auto _ : State) Log.Add(Message, mlDebug);
    }
    std::filesystem::remove_all(Folder);
    State.SetItemsProcessed(State.iterations());
}

} // namespace

BENCHMARK_CAPTURE(LogAppend, Direct, true);
BENCHMARK(PlainAppend);
// Uses wall-clock time, because threads that wait for one another spend little processor time.
BENCHMARK_CAPTURE(LogAppend, DirectFourThreads, true)->Threads(4)->UseRealTime();
BENCHMARK(DroppedEntry);
