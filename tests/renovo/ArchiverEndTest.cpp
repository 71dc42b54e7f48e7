// The end of the archiver and of everything it starts, met by the real program ("renovo
// AutoUpdate" as a child, a loopback server, stand-in archivers in its Unpackers folder): a
// helper that leaves the archiver's process group and session (setsid) ends with it, also when
// Renovo is killed, a run ended by its time limit says so in one line, and the archiver sees
// itself as when it runs directly.

#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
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

    // Those pids as this test sees them, while they run below Renovo's run Run; a pid that runs
    // no more, or not there, stops the test.
    std::vector<pid_t> Seen(pid_t Run) {
        const std::vector<pid_t> Written = Pids();
        std::vector<pid_t> Result = test::HostPids(Run, Written);
        for (std::size_t I = 0; I < Result.size(); ++I)
            EXPECT_GT(Result[I], 0) << Written[I] << " of " << ReadAll(PidFile) << " does not run below Renovo";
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
    FakeArchiver(test::MyPid("self") + "\n" + test::InBackground("setsid sleep 1000", PidFile + ".first") +
                 "\nsetsid sh -c 'sh -c \"echo \\$\\$ > \\\"\\$0\\\"; exec sleep 1000\" "
                 "\"$0\" &' \"" +
                 PidFile + ".orphan\"\nwhile [ ! -s \"" + PidFile + ".orphan\" ] || [ ! -s \"" + PidFile +
                 ".first\" ]; do sleep 0.05; done\necho $self $(cat \"" + PidFile + ".first\") $(cat \"" + PidFile +
                 ".orphan\") > \"" + PidFile + ".tmp\"\n" + Ready() + "wait\n");
    platform::ChildProcess Run;
    ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, Root / "stderr-killed.txt"), Root.Path()), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 30)) << ReadAll(Root / "stderr-killed.txt");
    const std::vector<pid_t> Helpers = Seen(Run.Pid());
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

// Whether the archiver gets a PID namespace of its own here: only a process that may make one
// without a user namespace (root) gives it one, where the system lets it mount that namespace's
// /proc.
bool ArchiverNamespacesAllowed() {
    return geteuid() == 0 && RunProcessAndWait({"unshare", "-p", "-m", "-f", "--mount-proc", "true"}, "/", 0) == 0;
}

// A wrapper script as the archiver starts twenty children, and Renovo and its reaper are killed
// together (SIGKILL to both, as "killall -9 renovo" does, both stopped first so that neither does
// anything in between): no process of the archiver's is alive 2 seconds later.
TEST_F(ArchiverEnd, TheArchiversTreeEndsWhenRenovoAndItsReaperAreKilledTogether) {
    if (!ArchiverNamespacesAllowed())
        GTEST_SKIP() << "the archiver gets no PID namespace here (not root, or unshare -pm --mount-proc fails), which "
                        "its tree needs to end without its reaper";
    SetUpApp();
    const std::string Kids = PidFile + ".kids";
    FakeArchiver(test::MyPid("self") + "\ni=0\nwhile [ $i -lt 20 ]; do\n" + test::InBackground("sleep 1000", Kids) +
                 "\ni=$((i+1))\ndone\nwhile [ \"$(cat \"" + Kids +
                 "\" | wc -l)\" -lt 20 ]; do sleep 0.02; done\n(echo $self; cat \"" + Kids + "\") > \"" + PidFile +
                 ".tmp\"\n" + Ready() + "wait\n");
    platform::ChildProcess Run;
    ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, Root / "stderr-killed.txt"), Root.Path()), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 30)) << ReadAll(Root / "stderr-killed.txt");
    const std::vector<pid_t> Archiver = Seen(Run.Pid());
    ASSERT_EQ(Archiver.size(), 21u) << ReadAll(PidFile);
    const std::vector<pid_t> Reapers = ChildrenOf(Run.Pid());
    ASSERT_EQ(Reapers.size(), 1u) << "Renovo's one child while the archiver runs is its reaper";
    ::kill(Run.Pid(), SIGSTOP);
    ::kill(Reapers[0], SIGSTOP);
    ::kill(Run.Pid(), SIGKILL);
    ::kill(Reapers[0], SIGKILL);
    Run.Wait();
    EXPECT_TRUE(AllGone(Archiver, std::chrono::seconds(2))) << "a process of the archiver outlived Renovo by 2 s";
    EndAll(Archiver);
}

// An archiver that ends by itself and leaves a setsid'd helper behind: the helper ends with it.
TEST_F(ArchiverEnd, AHelperLeftByAnArchiverThatEndsEndsWithIt) {
    const std::string Dir = SetUpApp();
    const std::string Go = Root / "go";
    FakeArchiver(test::InBackground("setsid sleep 1000", PidFile + ".tmp") + "\nwhile [ ! -s \"" + PidFile +
                 ".tmp\" ]; do sleep 0.01; done\n" + Ready() + "while [ ! -e \"" + Go +
                 "\" ]; do sleep 0.01; done\nprintf 'new program' > app\nprintf '1.3.0.0\\n' > version.txt\nexit 0\n");
    platform::ChildProcess Run;
    const std::string ErrorFile = Root / "stderr-left.txt";
    ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, ErrorFile), Root.Path()), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 30)) << ReadAll(ErrorFile);
    const std::vector<pid_t> Helpers = Seen(Run.Pid());
    WriteAll(Go, "");
    const platform::ProcessExit Exit = Run.Wait();
    EXPECT_EQ(Exit.ExitCode, 0) << ReadAll(ErrorFile);
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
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
    platform::ChildProcess Run;
    const std::string ErrorFile = Root / "stderr-limit.txt";
    ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, ErrorFile), Root.Path()), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(PidFile); }, 30)) << ReadAll(ErrorFile);
    const std::vector<pid_t> Helpers = Seen(Run.Pid());
    EXPECT_EQ(Run.Wait().ExitCode, 1);
    const std::vector<std::string> Said = Lines(ReadAll(ErrorFile));
    ASSERT_EQ(Said.size(), 1u) << ReadAll(ErrorFile);
    EXPECT_NE(Said[0].find("\tE\tCan not unpack archive '" + Server->Url("/app/app.zip") + "' of 'My App' into '" +
                           Dir + "~app.install/files/': the archiver '" + ProgramDir +
                           "Unpackers/7z' did not finish within '2' seconds (UnpackerTimeLimit) and was ended; its "
                           "last output: 'Extracting the package'"),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(Snapshot(Dir), Before);
    ASSERT_EQ(Helpers.size(), 1u);
    EXPECT_TRUE(AllGone(Helpers, std::chrono::seconds(2))) << "the helper outlived the archiver";
    EndAll(Helpers);
}

// What the archiver sees of itself, as root and as an ordinary user (nobody, when the test runs as
// root): its user, group and groups, /proc/self against $$, its name in /proc/$$/comm, a set-user-ID
// helper's rights, the owner of a file of root's, and the owner and mode of the file and folder it
// makes. All of it is what the same script sees when the same user runs it directly, and those
// files are owned and moded alike.
TEST_F(ArchiverEnd, TheArchiverSeesItselfAsWhenItRunsDirectly) {
    const std::string Dir = SetUpApp();
    const std::string Helper = Root / "suid/id";
    struct TRow {
        const char* Who;
        TArrayOfString RunAs;
        uid_t User;
    };
    std::vector<TRow> Rows = {{"this test's user", {}, geteuid()}};
    const bool AsRoot = geteuid() == 0;
    if (AsRoot && NobodyReachesRoot()) Rows.push_back({"the user nobody", AsNobody(), 65534});
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.Who);
        const std::string Name = R.User == 0 ? "root" : std::to_string(R.User);
        const std::string Archiver = Root / ("seen-archiver-" + Name + "/"),
                          Direct = Root / ("seen-direct-" + Name + "/");
        InstallOld("app");
        FakeArchiver("out=${PROBE_OUT:-" + Archiver +
                     "}\n"
                     "mkdir -p \"$out\"\n"
                     "{\n"
                     "id -u; id -g; id -G\n"
                     "read -r p _rest </proc/self/stat\n"
                     "[ \"$p\" = \"$$\" ] && echo '/proc/self is $$' || echo \"/proc/self is $p, \\$\\$ is $$\"\n"
                     "cat /proc/$$/comm\n"
                     "[ -x '" +
                     Helper + "' ] && '" + Helper +
                     "' -u\n"
                     "stat -c 'root owns /: %u:%g' /\n"
                     ": >\"$out/file\"; mkdir \"$out/folder\"\n"
                     "stat -c '%u:%g %a' \"$out/file\" \"$out/folder\"\n"
                     "} >\"$out/seen.txt\" 2>&1\n"
                     "printf 'new program' > app\nprintf '1.3.0.0\\n' > version.txt\n");
        if (!R.RunAs.empty()) {
            // The user's own run: everything of the test's is the user's, but the helper of root's.
            ASSERT_EQ(RunProcessAndWait({"chown", "-R", "65534:65534", Root.Path()}, Root.Path(), 0), 0);
            fs::create_directories(Root / "suid");
            fs::copy_file("/usr/bin/id", Helper, fs::copy_options::overwrite_existing);
            ASSERT_EQ(::chown((Root / "suid").c_str(), 0, 0), 0);
            ASSERT_EQ(::chown(Helper.c_str(), 0, 0), 0);
            fs::permissions(Helper, static_cast<fs::perms>(04755));
        }
        RunAs = R.RunAs;
        const RunResult Result = Start({"AutoUpdate"});
        RunAs = {};
        EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
        EXPECT_EQ(ReadAll(Dir + "app"), "new program");
        // The same script, run directly by the same user in a folder of the user's.
        fs::create_directories(Root / ("direct-" + Name));
        if (!R.RunAs.empty()) {
            ASSERT_EQ(RunProcessAndWait({"chown", "65534:65534", Root / ("direct-" + Name)}, Root.Path(), 0), 0);
        }
        TArrayOfString Run = R.RunAs;
        for (const std::string& A :
             {std::string("env"), "PROBE_OUT=" + Direct, ProgramDir + "Unpackers/7z", std::string("x")})
            Run.push_back(A);
        ASSERT_EQ(RunProcessAndWait(Run, Root / ("direct-" + Name), 0), 0);
        const std::string Seen = ReadAll(Archiver + "seen.txt");
        EXPECT_EQ(Seen, ReadAll(Direct + "seen.txt"));
        const std::vector<std::string> Said = Lines(Seen);
        ASSERT_GE(Said.size(), 5u) << Seen;
        EXPECT_EQ(Said[0], std::to_string(R.User));
        EXPECT_EQ(Said[3], "/proc/self is $$");
        EXPECT_EQ(Said[4], "7z");
        if (!R.RunAs.empty() && Seen.find("\n0\nroot owns") == std::string::npos)
            std::cout << "The set-user-ID helper gains no rights here even when run directly (a nosuid mount?)\n";
        for (const char* Made : {"file", "folder"}) {
            struct stat InArchiver = {};
            struct stat Outside = {};
            ASSERT_EQ(::lstat((Archiver + Made).c_str(), &InArchiver), 0) << Made;
            ASSERT_EQ(::lstat((Direct + Made).c_str(), &Outside), 0) << Made;
            EXPECT_EQ(InArchiver.st_uid, R.User) << Made;
            EXPECT_EQ(InArchiver.st_uid, Outside.st_uid) << Made;
            EXPECT_EQ(InArchiver.st_gid, Outside.st_gid) << Made;
            EXPECT_EQ(InArchiver.st_mode, Outside.st_mode) << Made;
        }
    }
    if (AsRoot && Rows.size() == 1) GTEST_SKIP() << "the user nobody (setpriv) can not reach " << Root.Path();
}

} // namespace
