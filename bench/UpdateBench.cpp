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
// same safety by hand.
//
// BM_RenovoUpdateManyFiles updates an application of 500 folders and 5,000
// small files the same way; beside it BM_CurlAnd7zSyncfsManyFiles fetches and
// unpacks the package and waits for its file system once (the floor of a
// durable unpack), and BM_DpkgUpgradeManyFiles upgrades the same tree with
// "dpkg -i" into a folder and database of its own, with dpkg's own durability.
//
// BM_RemoteVersions fetches the published versions of 500 and 5,000 rows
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
#include <sys/stat.h>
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

// The table of one application, the program ExeFileName published at Web, with its version read.
TMyApplication& OneApplication(const std::string& ExeFileName, const std::string& Web) {
    Applications().clear();
    TMyApplication A;
    A.Id = 1;
    A.ExeFileName = ExeFileName;
    A.Web = Web;
    Applications().push_back(A);
    ReloadLocalVersion(Applications()[0]);
    return Applications()[0];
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
        TMyApplication& A = OneApplication(Dir + "app", S.Server->Url("/app/"));
        State.ResumeTiming();
        UpdateApplication(A);
        if (A.Updated == 0) State.SkipWithError("the update failed");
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

// Waits until everything written to the file system of Path is on disk.
bool SyncFileSystemOf(const std::string& Path) {
    const int Fd = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return false;
    const bool Synced = syncfs(Fd) == 0;
    close(Fd);
    return Synced;
}

// An application shaped like a Python one: 50 packages of 9 modules each (500 folders), 10 small
// files (200 bytes to 16 KB) in every folder, the program and its "version.txt" at the top.
constexpr int TreePackages = 50, TreeModules = 9, TreeFilesPerFolder = 10;

void WriteTree(const std::string& Root, const std::string& Version, std::uint64_t Seed) {
    std::mt19937_64 Sizes(11), Content(Seed);
    const auto Fill = [&](const std::string& Folder) {
        fs::create_directories(Folder);
        for (int F = 0; F < TreeFilesPerFolder; ++F) {
            std::string Data(200 + Sizes() % (16u << 10), '\0');
            for (char& C : Data) C = static_cast<char>(' ' + Content() % 95);
            WriteAll(Folder + "module" + std::to_string(F) + ".py", Data);
        }
    };
    for (int P = 0; P < TreePackages; ++P) {
        const std::string Package = Root + "pkg" + std::to_string(P) + "/";
        Fill(Package);
        for (int M = 0; M < TreeModules; ++M) Fill(Package + "mod" + std::to_string(M) + "/");
    }
    WriteAll(Root + "app", "program " + Version);
    WriteAll(Root + "version.txt", Version + "\n");
}

const std::string Dpkg = "/usr/bin/dpkg", DpkgDeb = "/usr/bin/dpkg-deb", Copy = "/bin/cp", Remove = "/bin/rm";

bool IsProgram(const std::string& Path) {
    return access(Path.c_str(), X_OK) == 0;
}

// Builds the tree of Version into a package of dpkg: installed, the tree is the folder "app".
bool BuildDeb(const std::string& Work, const std::string& Tree, const std::string& Version, const std::string& Deb) {
    const std::string Root = Work + "deb-" + Version + "/";
    WriteAll(Root + "DEBIAN/control", "Package: renovo-bench-app\nVersion: " + Version +
                                          "\nArchitecture: all\nMaintainer: Bench <bench@example.invalid>\n"
                                          "Description: the tree of the update benchmark\n");
    fs::copy(Tree, Root + "app", fs::copy_options::recursive);
    const bool Built = RunProcessAndWait({DpkgDeb, "-Znone", "--root-owner-group", "--build", Root, Deb}, Work, 0) == 0;
    fs::remove_all(Root);
    return Built;
}

struct ManyFilesSetup {
    TTempFolder Folder;
    std::unique_ptr<test::LoopbackServer> Server;
    std::string SevenZip = "/usr/bin/7z";
    std::string Curl = "/usr/bin/curl";
    bool Debs = false;

    ManyFilesSetup() {
        InitializeTestFolders();
        AppTempDir = Folder / "apptemp/";
        fs::create_directories(AppTempDir);
        WriteTree(Folder / "old/", "1.0.0.0", 1);
        WriteTree(Folder / "new/", "1.1.0.0", 2);
        // Stored, as the 50 MB package: the work compared is the files', not the decompressor's.
        WriteAll(Folder / "web/many/version.txt", "1.1.0.0\n");
        RunProcessAndWait({SevenZip, "a", "-tzip", "-mx0", "-bd", "-y", Folder / "web/many/app.zip", "."},
                          Folder / "new/", 0);
        Debs = IsProgram(Dpkg) && IsProgram(DpkgDeb) &&
               BuildDeb(Folder.Path(), Folder / "old/", "1.0", Folder / "app_1.0.deb") &&
               BuildDeb(Folder.Path(), Folder / "new/", "1.1", Folder / "app_1.1.deb");
        Server = std::make_unique<test::LoopbackServer>(Folder / "web");
    }

    // The folder Dir removed, then the old version copied there, all of it on disk before the
    // measured part begins (outside programs, so that a trace of the update holds only its calls).
    bool InstallOld(const std::string& Dir) {
        return RunProcessAndWait({Remove, "-rf", Dir}, Folder.Path(), 0) == 0 &&
               RunProcessAndWait({Copy, "-a", Folder / "old", Dir}, Folder.Path(), 0) == 0 && SyncFileSystemOf(Dir);
    }
};

ManyFilesSetup& TheManyFilesSetup() {
    static ManyFilesSetup S;
    return S;
}

void BM_RenovoUpdateManyFiles(benchmark::State& State) {
    ManyFilesSetup& S = TheManyFilesSetup();
    UnpackerFileName() = S.SevenZip;
    LastStatusFileName() = S.Folder / "LastStatus.csv";
    const std::string Dir = S.Folder / "installed";
    for (auto _ : State) {
        State.PauseTiming();
        if (!S.InstallOld(Dir)) State.SkipWithError("the old version could not be copied");
        TMyApplication& A = OneApplication(Dir + "/app", S.Server->Url("/many/"));
        State.ResumeTiming();
        UpdateApplication(A);
        if (A.Updated == 0) State.SkipWithError("the update failed");
    }
}
BENCHMARK(BM_RenovoUpdateManyFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);

void BM_CurlAnd7zSyncfsManyFiles(benchmark::State& State) {
    ManyFilesSetup& S = TheManyFilesSetup();
    const std::string Dir = S.Folder / "direct/";
    for (auto _ : State) {
        State.PauseTiming();
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        SyncFileSystemOf(Dir);
        State.ResumeTiming();
        const int Curl =
            RunProcessAndWait({S.Curl, "-s", "-f", "-o", Dir + "app.zip", S.Server->Url("/many/app.zip")}, Dir, 0);
        const int Unpack = RunProcessAndWait({S.SevenZip, "x", "-bd", "-y", Dir + "app.zip"}, Dir, 0);
        if (Curl != 0 || Unpack != 0 || !SyncFileSystemOf(Dir)) State.SkipWithError("curl, 7z or the sync failed");
    }
}
BENCHMARK(BM_CurlAnd7zSyncfsManyFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);

// Each round installs 1.0 into a folder and database of their own, then measures the upgrade to 1.1.
void BM_DpkgUpgradeManyFiles(benchmark::State& State) {
    ManyFilesSetup& S = TheManyFilesSetup();
    if (!S.Debs) {
        State.SkipWithError("dpkg is not installed, or the packages could not be built");
        return;
    }
    const std::string Root = S.Folder / "dpkg/";
    const TArrayOfString Options = {
        Dpkg, "--instdir=" + Root + "inst", "--admindir=" + Root + "admin", "--log=/dev/null", "--force-not-root",
        "-i"};
    const auto Install = [&](const std::string& Deb) {
        TArrayOfString Arguments = Options;
        Arguments.push_back(Deb);
        return RunProcessAndWait(Arguments, Root, 0) == 0;
    };
    for (auto _ : State) {
        State.PauseTiming();
        fs::remove_all(Root);
        fs::create_directories(Root + "inst");
        fs::create_directories(Root + "admin/updates");
        fs::create_directories(Root + "admin/info");
        WriteAll(Root + "admin/status", "");
        if (!Install(S.Folder / "app_1.0.deb") || !SyncFileSystemOf(Root))
            State.SkipWithError("dpkg did not install 1.0");
        State.ResumeTiming();
        if (!Install(S.Folder / "app_1.1.deb")) State.SkipWithError("dpkg did not upgrade to 1.1");
    }
}
BENCHMARK(BM_DpkgUpgradeManyFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);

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
    const std::string Many = "/iterations:1/repeats:7/real_time";
    const double Update = Reporter.Time("BM_RenovoUpdateManyFiles" + Many),
                 Floor = Reporter.Time("BM_CurlAnd7zSyncfsManyFiles" + Many),
                 Package = Reporter.Time("BM_DpkgUpgradeManyFiles" + Many);
    if (Update > 0 && (Floor > 0 || Package > 0))
        std::printf("\nRatios (one update of 5,000 small files / the same tree):\n");
    if (Update > 0 && Floor > 0)
        std::printf("  %-24s / %-28s %.2f\n", "BM_RenovoUpdateManyFiles", "BM_CurlAnd7zSyncfsManyFiles",
                    Update / Floor);
    if (Update > 0 && Package > 0)
        std::printf("  %-24s / %-28s %.2f\n", "BM_RenovoUpdateManyFiles", "BM_DpkgUpgradeManyFiles", Update / Package);
    const std::string Rows = "/iterations:1/repeats:3/real_time";
    const double Small = Reporter.Time("BM_RemoteVersions/500" + Rows) / 500,
                 Large = Reporter.Time("BM_RemoteVersions/5000" + Rows) / 5000;
    if (Small > 0 && Large > 0)
        std::printf("\nCost per row of the published versions (5,000 rows / 500 rows): %.2f\n", Large / Small);
    return 0;
}
