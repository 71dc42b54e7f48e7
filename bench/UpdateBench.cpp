// The cost of one update against the tools it is built on, and of the tables.
//
// BM_RenovoUpdate installs a 50 MB package from a loopback server (download,
// unpack with 7z into the staging folder, sync, backup, renames, clean-up,
// status file); BM_CurlAnd7z runs "curl -o" and "7z x" on the same package
// directly, and BM_CurlAnd7zSynced does by hand what gives the same guarantee
// (7z into a folder beside the application, writeback of every file started,
// then fsync of every file and folder,
// the old program renamed to its backup and the new entries renamed into
// place). The ratios are Renovo's overhead over the bare tools and over the
// same safety by hand. BM_RemoteVersions fetches the published versions of 500 and 5,000 rows
// (the cost per row should not grow with the table). BM_ApplicationTable reads a 100,000-row applications table and
// writes its status file (rows per second).

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/uExtProcess.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "bench/RatioReporter.h"
#include "renovo/uCore.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int PackageFiles = 5;
constexpr std::size_t PackageFileSize = 10u << 20;

struct Setup {
    TTempFolder Folder;
    std::unique_ptr<test::LoopbackServer> Server;
    std::string SevenZip = "/usr/bin/7z";
    std::string Curl = "/usr/bin/curl";

    Setup() {
        InitializeTestFolders();
        AppTempDir = Folder / "apptemp/";
        fs::create_directories(AppTempDir);
        // Random content, so the package is as large as its files.
        std::mt19937_64 Random(7);
        std::string Source = Folder / "source/";
        for (int I = 0; I < PackageFiles; ++I) {
            std::string Data(PackageFileSize, '\0');
            for (std::size_t J = 0; J + 8 <= Data.size(); J += 8) {
                std::uint64_t V = Random();
                std::memcpy(&Data[J], &V, 8);
            }
            WriteAll(Source + "file" + std::to_string(I) + ".bin", Data);
        }
        WriteAll(Source + "app", "new program");
        WriteAll(Source + "version.txt", "2.0.0.0\n");
        WriteAll(Folder / "web/app/version.txt", "2.0.0.0\n");
        RunProcessAndWait({SevenZip, "a", "-tzip", "-mx0", "-bd", "-y", Folder / "web/app/app.zip", "."}, Source, 0);
        Server = std::make_unique<test::LoopbackServer>(Folder / "web");
    }
};

Setup& TheSetup() {
    static Setup S;
    return S;
}

void BM_RenovoUpdate(benchmark::State& State) {
    Setup& S = TheSetup();
    UnpackerFileName() = S.SevenZip;
    LastStatusFileName() = S.Folder / "LastStatus.csv";
    std::string Dir = S.Folder / "installed/";
    for (auto _ : State) {
        State.PauseTiming();
        fs::remove_all(Dir);
        WriteAll(Dir + "app", "old program");
        WriteAll(Dir + "version.txt", "1.0.0.0\n");
        Applications().clear();
        TMyApplication A;
        A.Id = 1;
        A.ExeFileName = Dir + "app";
        A.Web = S.Server->Url("/app/");
        Applications().push_back(A);
        ReloadLocalVersion(Applications()[0]);
        State.ResumeTiming();
        UpdateApplication(Applications()[0]);
        if (Applications()[0].Updated == 0) State.SkipWithError("the update failed");
    }
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(fs::file_size(S.Folder / "web/app/app.zip")));
}
BENCHMARK(BM_RenovoUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);

void BM_CurlAnd7z(benchmark::State& State) {
    Setup& S = TheSetup();
    std::string Dir = S.Folder / "direct/";
    for (auto _ : State) {
        State.PauseTiming();
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        State.ResumeTiming();
        int Curl =
            RunProcessAndWait({S.Curl, "-s", "-f", "-o", Dir + "app.zip", S.Server->Url("/app/app.zip")}, Dir, 0);
        int Unpack = RunProcessAndWait({S.SevenZip, "x", "-bd", "-y", Dir + "app.zip"}, Dir, 0);
        if (Curl != 0 || Unpack != 0) State.SkipWithError("curl or 7z failed");
    }
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(fs::file_size(S.Folder / "web/app/app.zip")));
}
BENCHMARK(BM_CurlAnd7z)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);

bool Fsync(const std::string& Path, bool Folder) {
    int Fd = open(Path.c_str(), (Folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (Fd < 0) return false;
    const bool Synced = fsync(Fd) == 0;
    close(Fd);
    return Synced;
}

void StartWriteback(const std::string& Path) {
    int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return;
    sync_file_range(Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(Fd);
}

void BM_CurlAnd7zSynced(benchmark::State& State) {
    Setup& S = TheSetup();
    std::string Dir = S.Folder / "byhand/";
    std::string Work = S.Folder / "byhand-work/";
    for (auto _ : State) {
        State.PauseTiming();
        fs::remove_all(Dir);
        fs::remove_all(Work);
        fs::create_directories(Work);
        WriteAll(Dir + "app", "old program");
        WriteAll(Dir + "version.txt", "1.0.0.0\n");
        State.ResumeTiming();
        const std::string Stage = Dir + "~stage/";
        fs::create_directory(Stage);
        int Curl =
            RunProcessAndWait({S.Curl, "-s", "-f", "-o", Work + "app.zip", S.Server->Url("/app/app.zip")}, Work, 0);
        int Unpack = RunProcessAndWait({S.SevenZip, "x", "-bd", "-y", Work + "app.zip"}, Stage, 0);
        bool Synced = true;
        // Every file's writeback is started first, so that the syncs share one journal commit.
        for (const auto& Entry : fs::recursive_directory_iterator(Stage))
            if (Entry.is_regular_file()) StartWriteback(Entry.path().string());
        for (const auto& Entry : fs::recursive_directory_iterator(Stage))
            if (!Entry.is_symlink()) Synced = Fsync(Entry.path().string(), Entry.is_directory()) && Synced;
        Synced = Fsync(Stage, true) && Synced;
        fs::rename(Dir + "app", Dir + "~app_1.0.0.0");
        for (const auto& Entry : fs::directory_iterator(Stage))
            fs::rename(Entry.path(), Dir + Entry.path().filename().string());
        Synced = Fsync(Dir, true) && Synced;
        fs::remove_all(Stage);
        fs::remove(Work + "app.zip");
        if (Curl != 0 || Unpack != 0 || !Synced) State.SkipWithError("curl, 7z or a sync failed");
    }
    State.SetBytesProcessed(State.iterations() * static_cast<int64_t>(fs::file_size(S.Folder / "web/app/app.zip")));
}
BENCHMARK(BM_CurlAnd7zSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);

void BM_ApplicationTable(benchmark::State& State) {
    constexpr int Rows = 100000;
    TTempFolder Folder;
    std::string Table;
    Table.reserve(Rows * 80);
    Table += "#Id,Name,ExeFileName,Created,Web\r\n";
    for (int I = 1; I <= Rows; ++I)
        Table += std::to_string(I) + ",Application " + std::to_string(I) + ",%ProgramFiles%/App" + std::to_string(I) +
                 "/app" + std::to_string(I) + ",2024-01-02 03:04:05,\r\n";
    WriteAll(Folder / "Applications.csv", Table);
    for (auto _ : State) {
        Applications().clear();
        ReadApplications(Folder / "Applications.csv");
        for (TMyApplication& A : Applications()) A.UpdateMode = umAuto;
        WriteLastStatus(Folder / "LastStatus.csv");
        if (Applications().size() != Rows) State.SkipWithError("rows lost");
    }
    State.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(Rows), benchmark::Counter::kIsIterationInvariantRate);
    Applications().clear();
}
BENCHMARK(BM_ApplicationTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The published versions of a table of N rows, fetched from a loopback server as the window does
// when it opens (each row, then the status file at most a few times a second and once at the end).
// Every round finds other versions, so each round has results to write.
void BM_RemoteVersions(benchmark::State& State) {
    const int Rows = static_cast<int>(State.range(0));
    Setup& S = TheSetup();
    TTempFolder Folder;
    LastStatusFileName() = Folder / "LastStatus.csv";
    Applications().clear();
    for (int I = 1; I <= Rows; ++I) {
        TMyApplication A;
        A.Id = I;
        A.Name = "Application " + std::to_string(I);
        A.ExeFileName = Folder / ("apps/app" + std::to_string(I));
        A.InternalName = "app";
        A.UpdateMode = umManual;
        A.LocalVersion = TextToProjectVersion("1.0.0.0");
        A.Web = S.Server->Url("/app/");
        Applications().push_back(A);
    }
    WriteLastStatus(LastStatusFileName());
    for (auto _ : State) {
        State.PauseTiming();
        for (TMyApplication& A : Applications()) A.RemoteVersion = {};
        State.ResumeTiming();
        for (TMyApplication& A : Applications()) ReloadRemoteVersion(A);
        if (!FlushLastStatus()) State.SkipWithError("the status file was not written");
    }
    for (const TMyApplication& A : Applications())
        if (A.Status != asLocalOlder) State.SkipWithError("a version was not read");
    State.SetItemsProcessed(State.iterations() * Rows);
    // Seconds per row, shown with a unit prefix ("1.8m" is 1.8 ms).
    State.counters["s/row"] = benchmark::Counter(
        static_cast<double>(Rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Applications().clear();
}
BENCHMARK(BM_RemoteVersions)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    const std::string Suffix = "/iterations:5/repeats:5/real_time";
    const double Ours = Reporter.Time("BM_RenovoUpdate" + Suffix), Theirs = Reporter.Time("BM_CurlAnd7z" + Suffix),
                 ByHand = Reporter.Time("BM_CurlAnd7zSynced" + Suffix);
    if (Ours > 0 && (Theirs > 0 || ByHand > 0)) std::printf("\nRatios (one update / the same package by hand):\n");
    if (Ours > 0 && Theirs > 0) std::printf("  %-16s / %-20s %.2f\n", "BM_RenovoUpdate", "BM_CurlAnd7z", Ours / Theirs);
    if (Ours > 0 && ByHand > 0)
        std::printf("  %-16s / %-20s %.2f\n", "BM_RenovoUpdate", "BM_CurlAnd7zSynced", Ours / ByHand);
    const std::string Rows = "/iterations:1/repeats:3/real_time";
    const double Small = Reporter.Time("BM_RemoteVersions/500" + Rows) / 500,
                 Large = Reporter.Time("BM_RemoteVersions/5000" + Rows) / 5000;
    if (Small > 0 && Large > 0)
        std::printf("\nCost per row of the published versions (5,000 rows / 500 rows): %.2f\n", Large / Small);
    return 0;
}
