// The end of the archiver and of everything it starts, met by the real program ("renovo
// AutoUpdate" as a child, a loopback server, stand-in archivers in its Unpackers folder): a
// helper that leaves the archiver's process group and session (setsid) ends with it, also when
// Renovo is killed, and a run ended by its time limit or a termination signal says so in one line.

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/renovo/RenovoRun.h"
#include "tests/support/ProcessRuns.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class ArchiverEnd : public RenovoTest {
protected:
    std::string SetUpApp() {
        const std::string Dir = InstallOld("app");
        SetTable("1,My App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(Web / "app/version.txt", "1.3.0.0\n");
        test::ZipWriter Zip;
        Zip.AddFile("app", "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        Zip.Write(Web / "app/app.zip");
        SetModes({{1, "Auto"}});
        return Dir;
    }

    // The archiver becomes a shell script (named 7z, so it is given 7z's arguments).
    void FakeArchiver(const std::string& Script) {
        const std::string Path = ProgramDir + "Unpackers/7z";
        fs::remove(Path);
        WriteAll(Path, "#!/bin/sh\n" + Script);
        fs::permissions(Path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    // The pids a stand-in archiver wrote to PidFile (through a rename, so never half written).
    std::vector<pid_t> Pids() {
        std::vector<pid_t> Result;
        std::istringstream In(ReadAll(PidFile));
        for (pid_t Pid; In >> Pid;) Result.push_back(Pid);
        return Result;
    }

    // Waits until every pid is gone; false when one still runs after Limit.
    bool AllGone(const std::vector<pid_t>& List, std::chrono::milliseconds Limit) {
        return WaitUntil(
            [&] { return std::none_of(List.begin(), List.end(), [](pid_t P) { return test::ProcessRuns(P); }); },
            Limit);
    }

    // Ends what a failing check left running.
    static void EndAll(const std::vector<pid_t>& List) {
        for (pid_t Pid : List)
            if (test::ProcessRuns(Pid)) ::kill(Pid, SIGKILL);
    }

    std::string PidFile = Root / "helpers.pid";
    std::string Ready() { return "mv \"" + PidFile + ".tmp\" \"" + PidFile + "\"\n"; }
};

// Helpers that leave the archiver's group and session: one started with setsid, and one that a
// setsid'd shell leaves behind as an orphan (a daemon's double fork). Renovo is killed (SIGKILL)
// while the archiver runs: the archiver and both helpers are gone within 2 seconds.
TEST_F(ArchiverEnd, HelpersThatCallSetsidAreGoneWithin2SecondsOfRenovosKill) {
    const std::string Dir = SetUpApp();
    FakeArchiver(
        test::MyPid("self") + "\n" + test::InBackground("setsid sleep 1000", PidFile + ".first") +
        "\nsetsid sh -c 'sh -c \"read -r p _rest </proc/self/stat; echo \\$p > \\\"\\$0\\\"; exec sleep 1000\" "
        "\"$0\" &' \"" +
        PidFile + ".orphan\"\nwhile [ ! -s \"" + PidFile + ".orphan\" ] || [ ! -s \"" + PidFile +
        ".first\" ]; do sleep 0.05; done\necho $self $(cat \"" + PidFile + ".first\") $(cat \"" + PidFile +
        ".orphan\") > \"" + PidFile + ".tmp\"\n" + Ready() + "wait\n");
    platform::ChildProcess Run;
    ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, Root / "stderr-killed.txt"), Root.Path()), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 30)) << ReadAll(Root / "stderr-killed.txt");
    const std::vector<pid_t> Helpers = Pids();
    ASSERT_EQ(Helpers.size(), 3u) << ReadAll(PidFile);
    // Both helpers really left the archiver's session.
    for (std::size_t I = 1; I < Helpers.size(); ++I) {
        EXPECT_NE(getsid(Helpers[I]), getsid(Helpers[0]));
    }
    ::kill(Run.Pid(), SIGKILL);
    Run.Wait();
    EXPECT_TRUE(AllGone(Helpers, std::chrono::seconds(2))) << "a helper outlived Renovo by 2 seconds";
    EndAll(Helpers);
    // The next run, with the real archiver, installs.
    fs::remove(ProgramDir + "Unpackers/7z");
    fs::create_symlink(SevenZip, ProgramDir + "Unpackers/7z");
    const RunResult Next = Start({"AutoUpdate"});
    EXPECT_EQ(Next.ExitCode, 0) << Next.Errors;
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
}

// The processes whose parent is Pid, by /proc.
std::vector<pid_t> ChildrenOf(pid_t Pid) {
    std::vector<pid_t> Children;
    for (const auto& Entry : fs::directory_iterator("/proc")) {
        const std::string Name = Entry.path().filename().string();
        if (Name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream Stat(Entry.path() / "stat");
        std::string Line;
        if (!std::getline(Stat, Line) || Line.rfind(')') == std::string::npos) continue;
        std::istringstream Rest(Line.substr(Line.rfind(')') + 2));
        std::string State;
        pid_t Parent = 0;
        if (Rest >> State >> Parent && Parent == Pid) Children.push_back(std::stoi(Name));
    }
    return Children;
}

// Whether this system lets the test's user make a PID namespace, as the reaper does for the
// archiver (an ordinary user through a user namespace).
bool PidNamespacesAllowed() {
    const TArrayOfString Probe = geteuid() == 0 ? TArrayOfString{"unshare", "-p", "-f", "true"}
                                                : TArrayOfString{"unshare", "-U", "-r", "-p", "-f", "true"};
    return RunProcessAndWait(Probe, "/", 0) == 0;
}

// A wrapper script as the archiver starts twenty children, and Renovo and its reaper are killed
// together (SIGKILL to both, as "killall -9 renovo" does): no process of the archiver's is alive
// 2 seconds later.
TEST_F(ArchiverEnd, TheArchiversTreeEndsWhenRenovoAndItsReaperAreKilledTogether) {
    if (!PidNamespacesAllowed())
        GTEST_SKIP() << "no PID namespace can be made here (unshare -p fails), which the archiver's tree needs to end "
                        "without its reaper";
    SetUpApp();
    const std::string Kids = PidFile + ".kids";
    FakeArchiver(test::MyPid("self") + "\ni=0\nwhile [ $i -lt 20 ]; do\n" + test::InBackground("sleep 1000", Kids) +
                 "\ni=$((i+1))\ndone\nwhile [ \"$(cat \"" + Kids +
                 "\" | wc -l)\" -lt 20 ]; do sleep 0.02; done\n(echo $self; cat \"" + Kids + "\") > \"" + PidFile +
                 ".tmp\"\n" + Ready() + "wait\n");
    platform::ChildProcess Run;
    ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, Root / "stderr-killed.txt"), Root.Path()), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 30)) << ReadAll(Root / "stderr-killed.txt");
    const std::vector<pid_t> Archiver = Pids();
    ASSERT_EQ(Archiver.size(), 21u) << ReadAll(PidFile);
    const std::vector<pid_t> Reapers = ChildrenOf(Run.Pid());
    ASSERT_EQ(Reapers.size(), 1u) << "Renovo's one child while the archiver runs is its reaper";
    ::kill(Run.Pid(), SIGKILL);
    ::kill(Reapers[0], SIGKILL);
    Run.Wait();
    EXPECT_TRUE(AllGone(Archiver, std::chrono::seconds(2))) << "a process of the archiver outlived Renovo by 2 s";
    EndAll(Archiver);
}

// An archiver that ends by itself and leaves a setsid'd helper behind: the helper ends with it.
TEST_F(ArchiverEnd, AHelperLeftByAnArchiverThatEndsEndsWithIt) {
    const std::string Dir = SetUpApp();
    FakeArchiver(test::InBackground("setsid sleep 1000", PidFile + ".tmp") + "\nwhile [ ! -s \"" + PidFile +
                 ".tmp\" ]; do sleep 0.01; done\n" + Ready() +
                 "printf 'new program' > app\nprintf '1.3.0.0\\n' > version.txt\nexit 0\n");
    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    const std::vector<pid_t> Helpers = Pids();
    ASSERT_EQ(Helpers.size(), 1u);
    EXPECT_TRUE(AllGone(Helpers, std::chrono::seconds(2))) << "the helper outlived the archiver";
    EndAll(Helpers);
}

// An archiver that does not finish within UnpackerTimeLimit: one error line that names the
// package, the application, the archiver and the limit, with the archiver's last output; its
// setsid'd helper ends with it, and the application is as it was.
TEST_F(ArchiverEnd, TheTimeLimitIsOneLineWithTheApplicationAndTheCause) {
    const std::string Dir = SetUpApp();
    const std::map<std::string, std::string> Before = Snapshot(Dir);
    FakeArchiver(test::InBackground("setsid sleep 1000", PidFile + ".tmp") + "\nwhile [ ! -s \"" + PidFile +
                 ".tmp\" ]; do sleep 0.01; done\n" + Ready() + "echo 'Extracting the package'\nsleep 30\nexit 0\n");
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Options]\r\nUnpackerTimeLimit=2\r\n");
    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 1);
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors;
    EXPECT_NE(Said[0].find("\tE\tCan not unpack archive '" + Server->Url("/app/app.zip") + "' of 'My App' into '" +
                           Dir + "~app.install/files/': the archiver '" + ProgramDir +
                           "Unpackers/7z' did not finish within '2' seconds (UnpackerTimeLimit) and was ended; its "
                           "last output: 'Extracting the package'"),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(Snapshot(Dir), Before);
    const std::vector<pid_t> Helpers = Pids();
    ASSERT_EQ(Helpers.size(), 1u);
    EXPECT_TRUE(AllGone(Helpers, std::chrono::seconds(2))) << "the helper outlived the archiver";
    EndAll(Helpers);
}

// SIGTERM (a logout) while the archiver runs: one line says that the run was ended and the
// application left as it was, and the run ends with 1.
TEST_F(ArchiverEnd, ATerminationWhileTheArchiverRunsIsSaidInOneLine) {
    const std::string Dir = SetUpApp();
    const std::map<std::string, std::string> Before = Snapshot(Dir);
    FakeArchiver(test::MyPid("self") + "\necho $self > \"" + PidFile + ".tmp\"\n" + Ready() + "exec sleep 1000\n");
    platform::ChildProcess Run;
    const std::string ErrorFile = Root / "stderr-term.txt";
    ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, ErrorFile), Root.Path()), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 30));
    ::kill(Run.Pid(), SIGTERM);
    const platform::ProcessExit Exit = Run.Wait();
    EXPECT_TRUE(Exit.Ok && !Exit.Signaled && Exit.ExitCode == 1) << Exit.Signal << " " << Exit.ExitCode;
    const std::vector<std::string> Said = Lines(ReadAll(ErrorFile));
    ASSERT_EQ(Said.size(), 1u) << ReadAll(ErrorFile);
    EXPECT_NE(Said[0].find("'My App': the run was ended before '" + Server->Url("/app/app.zip") +
                           "' was installed; the application is as it was."),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(Snapshot(Dir), Before);
}

} // namespace
