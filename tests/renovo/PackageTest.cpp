// Packages as people really make them, and archivers that misbehave, through the real program:
// "renovo AutoUpdate" as a child, a loopback server and the real 7z (or a stand-in archiver in
// the program's Unpackers folder). Whatever the package, the application is left whole.

#include <fstream>
#include <sys/stat.h>

#include "tests/renovo/RenovoRun.h"
#include "tests/support/ProcessRuns.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class PackageTest : public RenovoTest {
protected:
    // One application "App" (Id 1) at apps/app/app, version 1.2.3.4, in mode Auto; its package is
    // published as version 1.3.0.0.
    std::string SetUpApp(const std::string& Mode = "Auto") {
        std::string Dir = InstallOld("app");
        SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(Web / "app/version.txt", "1.3.0.0\n");
        SetModes({{1, Mode}});
        return Dir;
    }

    void PublishZip(const test::ZipWriter& Zip) { Zip.Write(Web / "app/app.zip"); }

    // The usual package: the program, its version and a data file.
    static test::ZipWriter GoodZip(const std::string& Top = "") {
        test::ZipWriter Zip;
        Zip.AddFile(Top + "app", "new program", 0100755);
        Zip.AddFile(Top + "version.txt", "1.3.0.0\n");
        Zip.AddFile(Top + "sub/data.txt", "data");
        return Zip;
    }

    // The zip as a Windows archiver writes it: entries made on FAT, with no Unix mode at all.
    static std::string WindowsMade(std::string Bytes) {
        for (std::size_t At = Bytes.find("PK\x01\x02"); At != std::string::npos;
             At = Bytes.find("PK\x01\x02", At + 4)) {
            Bytes[At + 4] = 20; // version made by 2.0 on MS-DOS/FAT
            Bytes[At + 5] = 0;
            const bool Folder = Bytes[At + 46 + static_cast<unsigned char>(Bytes[At + 28]) - 1] == '/';
            Bytes.replace(At + 38, 4, std::string{Folder ? '\x10' : '\x20', 0, 0, 0});
        }
        return Bytes;
    }

    // Replaces the archiver by a shell script (named 7z, so it is given 7z's arguments).
    void FakeArchiver(const std::string& Script) {
        const std::string Path = ProgramDir + "Unpackers/7z";
        fs::remove(Path);
        WriteAll(Path, "#!/bin/sh\n" + Script);
        fs::permissions(Path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    void SetOptions(const std::string& Lines) {
        WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Options]\r\n" + Lines);
    }

    // Nothing of an install is left beside the application, and no work folder in TMPDIR.
    void ExpectNoLeftovers(const std::string& Dir) {
        EXPECT_FALSE(fs::exists(Dir + "~app.install")) << "staging folder left";
        for (const auto& Entry : fs::recursive_directory_iterator(Root / "tmp"))
            EXPECT_FALSE(Entry.is_directory() && Entry.path().filename().string().starts_with("app."))
                << "work folder left: " << Entry.path();
    }

    static unsigned ModeOf(const std::string& Path) {
        struct stat Info {};
        return stat(Path.c_str(), &Info) == 0 ? Info.st_mode & 07777 : 0;
    }
};

// Packages that do not bring the program are refused whole: the old program stays, the run fails
// and says which package of which application lacks which entry.
TEST_F(PackageTest, APackageWithoutTheProgramIsRefusedWhole) {
    const std::string Gzipped = (Root / "gzip/") + "app.zip";
    GoodZip().Write(Root / "plain.zip");
    fs::create_directories(Root / "gzip");
    fs::copy_file(Root / "plain.zip", Gzipped);
    // A package served with a gzip layer that no one took off.
    ASSERT_EQ(RunProcessAndWait({"gzip", "-n", Gzipped}, Root.Path(), 0), 0);
    const struct {
        const char* What;
        std::function<void()> Publish;
        std::string Archiver; // empty: the real 7z
    } Cases[] = {
        {"empty zip", [this] { PublishZip(test::ZipWriter()); }, ""},
        {"zip without the program",
         [this] {
             test::ZipWriter Zip;
             Zip.AddFile("version.txt", "1.3.0.0\n");
             Zip.AddFile("readme.txt", "read me");
             PublishZip(Zip);
         },
         ""},
        {"top folder without the program",
         [this] {
             test::ZipWriter Zip;
             Zip.AddFile("DemoApp-1.1/version.txt", "1.3.0.0\n");
             Zip.AddFile("DemoApp-1.1/other", "other");
             PublishZip(Zip);
         },
         ""},
        {"program under two folders",
         [this] {
             test::ZipWriter Zip = GoodZip("a/");
             Zip.AddFile("b/x", "x");
             PublishZip(Zip);
         },
         ""},
        {"program as a folder",
         [this] {
             test::ZipWriter Zip;
             Zip.AddFile("app/inner", "x");
             PublishZip(Zip);
         },
         ""},
        {"gzip layer", [&] { WriteAll(Web / "app/app.zip", ReadAll(Gzipped + ".gz")); }, ""},
        {"archiver exits 0 without unpacking", [this] { PublishZip(GoodZip()); }, "exit 0\n"},
        {"archiver exits 1 without unpacking", [this] { PublishZip(GoodZip()); }, "exit 1\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config");
        const std::string Dir = SetUpApp();
        const std::map<std::string, std::string> Before = Snapshot(Dir);
        C.Publish();
        if (!C.Archiver.empty()) FakeArchiver(C.Archiver);
        RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 1);
        EXPECT_EQ(Snapshot(Dir), Before);
        EXPECT_NE(
            Result.Errors.find("The package '" + Server->Url("/app/app.zip") + "' of 'App' holds no program 'app'"),
            std::string::npos)
            << Result.Errors;
        EXPECT_NE(StatusRow().find("\"Auto\",\"1.2.3.4\",\"1.3.0.0\""), std::string::npos) << StatusRow();
        ExpectNoLeftovers(Dir);
        if (!C.Archiver.empty()) {
            fs::remove(ProgramDir + "Unpackers/7z");
            fs::create_symlink(SevenZip, ProgramDir + "Unpackers/7z");
        }
    }
}

// A package whose entries all sit in one top folder with the program in it installs that folder's
// content; the top folder itself never appears in the application's folder.
TEST_F(PackageTest, ASingleTopFolderHoldingTheProgramIsUnwrapped) {
    const std::string Dir = SetUpApp();
    PublishZip(GoodZip("DemoApp-1.3/"));
    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    const std::map<std::string, std::string> Expected = UpdatedFolder();
    EXPECT_EQ(Snapshot(Dir), Expected);
    EXPECT_NE(StatusRow().find("\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << StatusRow();
    ExpectNoLeftovers(Dir);
}

// Entries named like the program's backup or like an install's staging folder (a zipped installed
// folder) are skipped with a warning: the backup keeps the old program.
TEST_F(PackageTest, EntriesNamedLikeTheBackupOrTheStagingAreSkipped) {
    const std::string Dir = SetUpApp();
    test::ZipWriter Zip = GoodZip();
    Zip.AddFile("~app_1.2.3.4", "package content");
    Zip.AddFile("~app_1.0.0.0", "an older backup");
    Zip.AddFile("~app.install/manifest", "Renovo install\np\tapp\t~app_1.2.3.4\nf\t../../escape\n");
    Zip.AddFile("~app.install/files/app", "stale");
    // A mount's staging folder has the same name, in any folder.
    Zip.AddFile("data/~app.install/files/x", "stale");
    PublishZip(Zip);
    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    for (const char* Name : {"'~app_1.2.3.4'", "'~app_1.0.0.0'", "'~app.install'", "'data/~app.install'"})
        EXPECT_NE(Result.Errors.find("The package entry " + std::string(Name) + " has the name of a backup"),
                  std::string::npos)
            << Name << "\n"
            << Result.Errors;
    EXPECT_EQ(ReadAll(Dir + "~app_1.2.3.4"), "old program");
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_FALSE(fs::exists(Dir + "~app_1.0.0.0"));
    EXPECT_FALSE(fs::exists(Dir + "data/~app.install"));
    ExpectNoLeftovers(Dir);
    EXPECT_FALSE(fs::exists(Root / "escape"));
}

// A zip made on Windows has no Unix modes: the program keeps the execute bits of the one it
// replaces (or gets a program's usual mode when it is new) and starts after the update.
TEST_F(PackageTest, AWindowsMadeZipInstallsAProgramThatStarts) {
    const std::string Program = "#!/bin/sh\necho \"$0 1.3\" > \"$1\"\n";
    test::ZipWriter Zip;
    Zip.AddFile("app", Program, 0);
    Zip.AddFile("version.txt", "1.3.0.0\n", 0);
    Zip.AddFile("tool.sh", "#!/bin/sh\nexit 3\n", 0);
    Zip.AddFile("readme.txt", "read me", 0);
    const std::string Bytes = WindowsMade(Zip.Bytes());
    const mode_t Mask = umask(022);
    umask(Mask);
    const struct {
        const char* What;
        bool Installed;       // an old version is there
        unsigned OldMode;     // of the old program
        unsigned OldToolMode; // of an old tool.sh
    } Cases[] = {
        {"replaces a program", true, 0750, 0700},
        {"replaces a program of mode 0755", true, 0755, 0},
        {"new program", false, 0, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config");
        std::string Dir = SetUpApp();
        if (C.Installed) {
            fs::permissions(Dir + "app", static_cast<fs::perms>(C.OldMode));
            if (C.OldToolMode) {
                WriteAll(Dir + "tool.sh", "old tool");
                fs::permissions(Dir + "tool.sh", static_cast<fs::perms>(C.OldToolMode));
            }
        } else {
            fs::remove_all(Dir);
        }
        WriteAll(Web / "app/app.zip", Bytes);
        RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
        ASSERT_EQ(ReadAll(Dir + "app"), Program);
        const unsigned Mode = ModeOf(Dir + "app");
        if (C.Installed)
            EXPECT_EQ(Mode & 0111, C.OldMode & 0111) << std::oct << Mode;
        else
            EXPECT_EQ(Mode & 0111, 0111 & ~Mask) << std::oct << Mode;
        if (C.OldToolMode) {
            EXPECT_EQ(ModeOf(Dir + "tool.sh") & 0111, C.OldToolMode & 0111);
        }
        // Files that replace no program keep what the package gave them.
        EXPECT_EQ(ModeOf(Dir + "readme.txt") & 0111, 0u);
        // The installed program starts.
        EXPECT_EQ(RunProcessAndWait({Dir + "app", Root / "ran.txt"}, Root.Path(), 0), 0);
        EXPECT_EQ(ReadAll(Root / "ran.txt"), Dir + "app 1.3\n");
    }
}

// An install killed at any step for a row that is no longer in mode Auto (the user switched it to
// Manual) is completed or undone by the next automatic run, before anything else, which says so.
TEST_F(PackageTest, AKilledInstallOfAManualRowIsRecoveredByTheNextRun) {
    const std::string Dir = SetUpApp();
    PublishZip(GoodZip());
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    std::string Manual = Status;
    Manual.replace(Manual.find("\"Auto\""), 6, "\"Manual\"");
    const std::map<std::string, std::string> New = UpdatedFolder();
    int Completed = 0, Undone = 0;
    std::map<std::string, std::string> Old;
    const RunResult Last = KilledAtEveryStep(
        {},
        [&] {
            fs::remove_all(Dir);
            InstallOld("app");
            Old = Snapshot(Dir);
            WriteAll(UserFolder() + "LastStatus.csv", Status);
        },
        [&] {
            WriteAll(UserFolder() + "LastStatus.csv", Manual);
            RunResult Next = Start({"AutoUpdate"});
            EXPECT_EQ(Next.ExitCode, 0) << Next.Errors;
            const std::map<std::string, std::string> After = Snapshot(Dir);
            if (After == Old) {
                ++Undone;
            } else {
                EXPECT_EQ(After, New);
                ++Completed;
            }
            if (Next.Errors.find("The interrupted install of 'App' in '" + Dir + "' was completed.") !=
                std::string::npos) {
                EXPECT_EQ(After, New);
            }
            if (Snapshot(Dir) == New) {
                EXPECT_NE(Next.Errors.find("The interrupted install of 'App'"), std::string::npos) << Next.Errors;
            }
            ExpectNoLeftovers(Dir);
        });
    EXPECT_EQ(Last.ExitCode, 0) << "the whole install ran\n" << Last.Errors;
    EXPECT_GT(Completed, 3);
    EXPECT_GT(Undone, 1);
}

// A hung archiver is ended with its process group after UnpackerTimeLimit; an archiver whose
// Renovo is killed dies with it, with every process it started, and the next run removes the work
// folder and staging it left.
TEST_F(PackageTest, AHungOrOrphanedArchiverDoesNotOutliveItsRun) {
    const std::string Dir = SetUpApp();
    PublishZip(GoodZip());
    const std::map<std::string, std::string> Before = Snapshot(Dir);
    const std::string PidFile = Root / "archiver.pid";
    const auto ReadPid = [&] { return static_cast<pid_t>(std::atoi(ReadAll(PidFile).c_str())); };

    // Hung, with a child of its own in its group; after 10 seconds it gives up by
    // itself, so that a limit that never ends it fails here in seconds.
    FakeArchiver(test::InBackground("sleep 1000", PidFile) +
                 "\necho 'Extracting the package'\nsleep 10\nkill $!\nexit 0\n");
    SetOptions("UnpackerTimeLimit=2\r\n");
    platform::ChildProcess HungRun;
    const std::string HungErrors = Root / "stderr-hung.txt";
    ASSERT_EQ(HungRun.Start(Command({"AutoUpdate"}, {}, HungErrors), Root.Path()), 0);
    ASSERT_TRUE(WaitFor([&] { return ReadPid() > 0; }, 20)) << ReadAll(HungErrors);
    const pid_t HungChild = test::HostPid(HungRun.Pid(), ReadPid());
    EXPECT_EQ(HungRun.Wait().ExitCode, 1);
    const std::string Hung = ReadAll(HungErrors);
    EXPECT_NE(Hung.find("did not finish within '2' seconds (UnpackerTimeLimit)"), std::string::npos) << Hung;
    EXPECT_NE(Hung.find("Extracting the package"), std::string::npos) << "its output is shown\n" << Hung;
    ASSERT_GT(HungChild, 0) << "the archiver's child runs below Renovo";
    EXPECT_TRUE(WaitFor([&] { return !test::ProcessRuns(HungChild); }, 5)) << "the archiver's child survived";
    EXPECT_EQ(Snapshot(Dir), Before);
    ExpectNoLeftovers(Dir);

    // Orphaned: Renovo is killed while the archiver runs; the archiver and every process it
    // started are gone within 2 seconds. Each archiver writes the pids of its processes.
    const std::string Ready = "mv \"" + PidFile + ".tmp\" \"" + PidFile + "\"\n";
    const struct {
        const char* What;
        std::string Script;
    } Archivers[] = {
        {"an archiver that runs alone",
         test::MyPid("self") + "\necho $self > \"" + PidFile + ".tmp\"\n" + Ready + "exec sleep 1000\n"},
        {"an archiver that starts a helper",
         test::MyPid("self") + "\n" + test::InBackground("sleep 1000", PidFile + ".helper") + "\nwhile [ ! -s \"" +
             PidFile + ".helper\" ]; do sleep 0.01; done\necho $self $(cat \"" + PidFile + ".helper\") > \"" + PidFile +
             ".tmp\"\n" + Ready + "wait\n"},
        {"a wrapper script around the archiver",
         "sh -c 'read -r p c s pp _rest </proc/self/stat; echo $pp $p > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; exec sleep "
         "1000' \"" +
             PidFile + "\"\nexit 0\n"},
    };
    SetOptions("");
    for (const auto& A : Archivers) {
        SCOPED_TRACE(A.What);
        fs::remove(PidFile);
        FakeArchiver(A.Script);
        platform::ChildProcess Run;
        ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, Root / "stderr-killed.txt"), Root.Path()), 0);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 20));
        std::vector<pid_t> Written;
        std::istringstream Pids(ReadAll(PidFile));
        for (pid_t Pid; Pids >> Pid;) Written.push_back(Pid);
        ASSERT_FALSE(Written.empty());
        const std::vector<pid_t> Archiver = test::HostPids(Run.Pid(), Written);
        for (pid_t Pid : Archiver) EXPECT_GT(Pid, 0) << ReadAll(PidFile) << ": one runs not below Renovo";
        kill(Run.Pid(), SIGKILL);
        Run.Wait();
        for (pid_t Pid : Archiver)
            EXPECT_TRUE(WaitFor([&] { return !test::ProcessRuns(Pid); }, 2)) << Pid << " outlived Renovo";
        EXPECT_TRUE(fs::exists(Dir + "~app.install")) << "the killed run was unpacking";
    }

    // The next run, with the real archiver, clears what the killed one left and installs.
    fs::remove(ProgramDir + "Unpackers/7z");
    fs::create_symlink(SevenZip, ProgramDir + "Unpackers/7z");
    RunResult Next = Start({"AutoUpdate"});
    EXPECT_EQ(Next.ExitCode, 0) << Next.Errors;
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    ExpectNoLeftovers(Dir);
    for (const auto& Entry : fs::directory_iterator(UserFolder()))
        EXPECT_FALSE(Entry.path().filename().string().starts_with("~Update_")) << Entry.path();
}

// SIGTERM or SIGHUP (a logout), SIGINT or SIGQUIT (Ctrl+C or Ctrl+\ in a terminal, which sends
// them to Renovo's whole process group) while the archiver runs: the install is undone, the
// archiver ends, the run says so in one line and ends with its exit code instead of dying on the
// signal.
TEST_F(PackageTest, ATerminationSignalUndoesTheInstallUnderWay) {
    const std::string Dir = SetUpApp();
    PublishZip(GoodZip());
    const std::map<std::string, std::string> Before = Snapshot(Dir);
    const std::string PidFile = Root / "archiver.pid";
    const struct {
        int Signal;
        bool ToGroup; // as a terminal sends it: to the foreground process group that Renovo leads
    } Cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}, {SIGQUIT, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(platform::SignalName(C.Signal));
        fs::remove(PidFile);
        FakeArchiver(test::MyPid("self") + "\necho $self > \"" + PidFile + ".tmp\"\nmv \"" + PidFile + ".tmp\" \"" +
                     PidFile + "\"\nexec sleep 1000\n");
        platform::ChildProcess Run;
        platform::SpawnOptions Leader;
        Leader.OwnGroup = true;
        const std::string ErrorFile = Root / "stderr-signal.txt";
        ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, ErrorFile), Root.Path(), Leader), 0);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 20));
        const pid_t Archiver = test::HostPid(Run.Pid(), static_cast<pid_t>(std::atoi(ReadAll(PidFile).c_str())));
        EXPECT_GT(Archiver, 0) << "the archiver runs below Renovo";
        kill(C.ToGroup ? -Run.Pid() : Run.Pid(), C.Signal);
        platform::ProcessExit Exit = Run.Wait();
        EXPECT_TRUE(Exit.Ok && !Exit.Signaled) << "ended by signal " << Exit.Signal;
        EXPECT_EQ(Exit.ExitCode, 1);
        // Killed with the run, though on a loaded machine not yet gone when the run is reaped.
        EXPECT_TRUE(WaitFor([&] { return !test::ProcessRuns(Archiver); }, 10)) << "the archiver lives on";
        EXPECT_EQ(Snapshot(Dir), Before);
        ExpectNoLeftovers(Dir);
        const std::vector<std::string> Said = Lines(ReadAll(ErrorFile));
        ASSERT_EQ(Said.size(), 1u) << ReadAll(ErrorFile);
        EXPECT_NE(Said[0].find("'App': the run was ended before '" + Server->Url("/app/app.zip") +
                               "' was installed; the application is as it was."),
                  std::string::npos)
            << Said[0];
    }
}

// What an administrator reads: the package's address, the application and the archiver's reason
// for a package that can not be unpacked; the folder an install creates for a missing program; and
// a package that brings an older program is a failure.
TEST_F(PackageTest, InstallMessagesNameThePackageTheApplicationAndTheReason) {
    std::string Dir = SetUpApp();
    WriteAll(Web / "app/app.zip", std::string(4096, '\x17'));
    RunResult Corrupt = Start({"AutoUpdate"});
    EXPECT_EQ(Corrupt.ExitCode, 1);
    EXPECT_NE(Corrupt.Errors.find("Can not unpack archive '" + Server->Url("/app/app.zip") + "' of 'App' into '" + Dir +
                                  "~app.install/files/':"),
              std::string::npos)
        << Corrupt.Errors;
    EXPECT_NE(Corrupt.Errors.find("Is not archive"), std::string::npos) << "the archiver's reason\n" << Corrupt.Errors;
    EXPECT_EQ(Corrupt.Errors.find("~app.zip"), std::string::npos) << "no name of a deleted file\n" << Corrupt.Errors;

    // A package that brings an older version than the published one.
    test::ZipWriter Older = GoodZip();
    Older = test::ZipWriter();
    Older.AddFile("app", "new program");
    Older.AddFile("version.txt", "1.2.9.0\n");
    PublishZip(Older);
    RunResult Stale = Start({"AutoUpdate"});
    EXPECT_EQ(Stale.ExitCode, 1);
    EXPECT_NE(Stale.Errors.find("'App' is still at version '1.2.9.0' after installing '" + Server->Url("/app/app.zip") +
                                "', which is published as '1.3.0.0'."),
              std::string::npos)
        << Stale.Errors;

    // A program that is not there yet: the run says which folder it makes.
    fs::remove_all(Root / "apps");
    PublishZip(GoodZip());
    RunResult Missing = Start({"AutoUpdate"});
    EXPECT_EQ(Missing.ExitCode, 0) << Missing.Errors;
    EXPECT_NE(
        Missing.Errors.find("'App' has no program '" + Dir + "app' yet; the update creates the folder '" + Dir + "'."),
        std::string::npos)
        << Missing.Errors;
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
}

} // namespace
