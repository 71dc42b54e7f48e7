#include "platform/os/ProcessSpawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/ProcessRuns.h"
#include "tests/support/TempFolder.h"

namespace {

using platform::ChildProcess;
using platform::ProcessExit;

ProcessExit RunShell(const std::string& script, const std::string& folder = {}) {
    ChildProcess child;
    int error = child.Start({"sh", "-c", script}, folder);
    EXPECT_EQ(error, 0) << platform::ErrorText(error);
    return child.Wait();
}

TEST(ProcessSpawn, ExitCodesAndSignals) {
    struct Case {
        const char* Script;
        bool Signaled;
        int Code;
    };
    const Case cases[] = {{"exit 0", false, 0},
                          {"exit 1", false, 1},
                          {"exit 2", false, 2},
                          {"exit 255", false, 255},
                          {"kill -9 $$", true, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        ProcessExit exit = RunShell(c.Script);
        ASSERT_TRUE(exit.Ok);
        EXPECT_EQ(exit.Signaled, c.Signaled);
        EXPECT_EQ(c.Signaled ? exit.Signal : exit.ExitCode, c.Code);
    }
}

TEST(ProcessSpawn, StartFailuresGiveTheError) {
    TTempFolder folder;
    ChildProcess child;
    EXPECT_EQ(child.Start({"/no/such/program"}, {}), ENOENT);
    {
        // Searched in folders that may all be entered: one the user may not enter (another
        // user's bin in an inherited PATH) gives EACCES, as the shell's "Permission denied".
        const char* Given = std::getenv("PATH");
        const std::string Path = Given ? Given : "";
        ::setenv("PATH", folder.Path().c_str(), 1);
        EXPECT_EQ(child.Start({"no-such-program-on-path"}, {}), ENOENT);
        if (Given)
            ::setenv("PATH", Path.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    EXPECT_EQ(child.Start({}, {}), ENOENT);
    EXPECT_EQ(child.Start({"sh", "-c", "exit 0"}, folder / "missing"), ENOENT);
    EXPECT_FALSE(child.Running());
    EXPECT_FALSE(child.Wait().Ok);
}

TEST(ProcessSpawn, ArgumentsAreNotReadByAShell) {
    TTempFolder folder;
    // The argument with blanks, quotes and $ reaches the child as one word.
    std::string tricky = "a b \"c\" $HOME; touch hacked";
    ChildProcess child;
    ASSERT_EQ(child.Start({"sh", "-c", "printf '%s' \"$1\" > arg.txt", "sh", tricky}, folder.Path()), 0);
    ASSERT_TRUE(child.Wait().Ok);
    EXPECT_EQ(ReadAll(folder / "arg.txt"), tricky);
    EXPECT_FALSE(std::filesystem::exists(folder / "hacked"));
}

TEST(ProcessSpawn, ChildGetsFolderNullStreamsAndNoInheritedDescriptors) {
    TTempFolder folder;
    int leaked = dup2(open("/dev/zero", O_RDONLY), 57);
    ASSERT_EQ(leaked, 57);
    ProcessExit exit = RunShell("pwd > pwd.txt; readlink /proc/$$/fd/0 > in.txt; readlink /proc/$$/fd/2 > err.txt;"
                                " [ -e /proc/$$/fd/57 ] && echo yes > leaked.txt; exit 0",
                                folder.Path());
    close(57);
    ASSERT_TRUE(exit.Ok);
    std::string here = folder.Path().substr(0, folder.Path().size() - 1);
    EXPECT_EQ(ReadAll(folder / "pwd.txt"), std::filesystem::canonical(here).string() + "\n");
    EXPECT_EQ(ReadAll(folder / "in.txt"), "/dev/null\n");
    EXPECT_EQ(ReadAll(folder / "err.txt"), "/dev/null\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "leaked.txt"));
}

TEST(ProcessSpawn, DestructorEndsAChildNotWaitedFor) {
    pid_t pid;
    {
        ChildProcess child;
        ASSERT_EQ(child.Start({"sleep", "30"}, {}), 0);
        pid = child.Pid();
    }
    EXPECT_NE(kill(pid, 0), 0);
}

platform::SpawnOptions Guarded() {
    platform::SpawnOptions options;
    options.OwnGroup = options.DieWithParent = options.CaptureOutput = true;
    return options;
}

// The pid that a process wrote to "pid" in Folder; 0 when none did within 10 s.
pid_t WrittenPid(const TTempFolder& folder) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(folder / "pid"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return static_cast<pid_t>(std::atoi(ReadAll(folder / "pid").c_str()));
}

// The process of the guarded child's tree that wrote its pid ($$, which may be a number of a PID
// namespace of its own) to "pid" in Folder, as this process sees it; 0 when none wrote it within 10 s.
pid_t StartedPid(const ChildProcess& child, const TTempFolder& folder) {
    const pid_t inTree = WrittenPid(folder);
    return inTree > 0 ? test::HostPid(child.Pid(), inTree) : 0;
}

// Gone within 5 seconds: a child of a killed group is killed at once.
bool Alive(pid_t pid) {
    for (int i = 0; i < 250; ++i) {
        if (!test::ProcessRuns(pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ProcessSpawn, GuardedChildrenStartAsOthersDo) {
    TTempFolder folder;
    ChildProcess child;
    EXPECT_EQ(child.Start({"/no/such/program"}, {}, Guarded()), ENOENT);
    EXPECT_EQ(child.Start({"no-such-program-on-path"}, {}, Guarded()), ENOENT);
    EXPECT_EQ(child.Start({}, {}, Guarded()), ENOENT);
    EXPECT_EQ(child.Start({"sh", "-c", "exit 0"}, folder / "missing", Guarded()), ENOENT);
    EXPECT_FALSE(child.Running());

    int leaked = dup2(open("/dev/zero", O_RDONLY), 57);
    ASSERT_EQ(leaked, 57);
    ASSERT_EQ(child.Start({"sh", "-c", "pwd; readlink /proc/self/fd/0; [ -e /proc/self/fd/57 ] && echo leaked; exit 3"},
                          folder.Path(), Guarded()),
              0);
    close(57);
    std::string output;
    ProcessExit exit = child.WaitLimited(10000, &output, 4096);
    ASSERT_TRUE(exit.Ok);
    EXPECT_EQ(exit.ExitCode, 3);
    std::string here = folder.Path().substr(0, folder.Path().size() - 1);
    EXPECT_EQ(output, std::filesystem::canonical(here).string() + "\n/dev/null\n");

    // Its group is the one Pid leads, which a kill of the group reaches.
    ASSERT_EQ(child.Start({"sh", "-c", "echo $$ > pid.tmp; mv pid.tmp pid; exec sleep 1000"}, folder.Path(), Guarded()),
              0);
    const pid_t sleeper = StartedPid(child, folder);
    ASSERT_GT(sleeper, 0);
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string line;
    ASSERT_TRUE(std::getline(stat, line));
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string state;
    pid_t parent = 0, group = 0;
    fields >> state >> parent >> group;
    EXPECT_EQ(group, child.Pid());
    ASSERT_EQ(kill(-child.Pid(), SIGKILL), 0);
    EXPECT_TRUE(child.WaitLimited(10000, nullptr, 0).Signaled);
    EXPECT_FALSE(Alive(sleeper));
}

// A guarded child ends as it ended by itself, by its code or its signal, and whatever it started
// in its group ends with it.
TEST(ProcessSpawn, AGuardedChildEndsAsItEndedAndTakesItsGroupAlong) {
    TTempFolder folder;
    // The pid of a child left behind is in "pid"; the script goes on once "go" is there.
    const std::string Go = "while [ ! -e go ]; do sleep 0.01; done\n";
    const std::string Left = test::InBackground("sleep 1000", "pid.tmp") +
                             "\nwhile [ ! -s pid.tmp ]; do sleep 0.01; done; mv pid.tmp pid\n" + Go;
    const struct {
        const char* What;
        std::string Script;
        bool Signaled;
        int Code; // the exit code or the signal
    } Cases[] = {
        {"exit code", Left + "exit 4", false, 4},
        {"signal", Left + "kill -TERM $$", true, SIGTERM},
        {"grandchild of a wrapper",
         "sh -c 'sh -c \"echo \\$\\$ > pid.tmp; mv pid.tmp pid; exec sleep 1000\" & "
         "while [ ! -s pid ]; do sleep 0.01; done'\n" +
             Go + "exit 0",
         false, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        std::filesystem::remove(folder / "pid");
        std::filesystem::remove(folder / "go");
        ChildProcess child;
        ASSERT_EQ(child.Start({"sh", "-c", C.Script}, folder.Path(), Guarded()), 0);
        const pid_t left = StartedPid(child, folder);
        WriteAll(folder / "go", "");
        ProcessExit exit = child.WaitLimited(10000, nullptr, 0);
        ASSERT_TRUE(exit.Ok);
        EXPECT_FALSE(exit.TimedOut);
        EXPECT_EQ(exit.Signaled, C.Signaled);
        EXPECT_EQ(C.Signaled ? exit.Signal : exit.ExitCode, C.Code);
        ASSERT_GT(left, 0);
        EXPECT_FALSE(Alive(left));
    }
}

TEST(ProcessSpawn, CapturedOutputKeepsItsLastBytes) {
    ChildProcess child;
    ASSERT_EQ(child.Start({"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' x; echo; echo last >&2"}, {}, Guarded()),
              0);
    std::string output;
    ProcessExit exit = child.WaitLimited(10000, &output, 16);
    ASSERT_TRUE(exit.Ok);
    EXPECT_EQ(exit.ExitCode, 0);
    EXPECT_EQ(output, "xxxxxxxxxx\nlast\n");
}

// A child that passes its time limit, or whose caller asks it to stop, ends with everything it started.
TEST(ProcessSpawn, TheLimitOrAStopEndsTheChildWithItsGroup) {
    TTempFolder folder;
    for (bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "stop" : "time limit");
        ChildProcess child;
        // The child ends by itself after a few seconds, so that a limit or a stop
        // that never ends it fails here, not by the test's own time-out.
        std::filesystem::remove(folder / "pid");
        ASSERT_EQ(child.Start({"sh", "-c",
                               test::InBackground("sleep 1000", "pid") +
                                   "\nwhile [ ! -s pid ]; do sleep 0.01; done; echo started; sleep 5; kill $!; exit 0"},
                              folder.Path(), Guarded()),
                  0);
        std::string output;
        int asked = 0;
        // The grandchild as this process sees it, asked for while it runs.
        pid_t grandchild = 0;
        const auto Look = [&] {
            const pid_t inTree = static_cast<pid_t>(std::atoi(ReadAll(folder / "pid").c_str()));
            if (grandchild == 0 && inTree > 0) grandchild = test::HostPid(child.Pid(), inTree);
        };
        ProcessExit exit = child.WaitLimited(byStop ? 0 : 1500, &output, 100, [&] {
            Look();
            return byStop && grandchild > 0 && ++asked > 3;
        });
        ASSERT_TRUE(exit.Ok);
        EXPECT_EQ(exit.TimedOut, !byStop);
        EXPECT_EQ(exit.Stopped, byStop);
        EXPECT_TRUE(exit.Signaled);
        EXPECT_EQ(output, "started\n");
        ASSERT_GT(grandchild, 0);
        EXPECT_FALSE(Alive(grandchild));
        EXPECT_FALSE(child.Running());
    }
}

// The thread that started a child ending (as when the process is killed) ends the child and
// everything it started.
TEST(ProcessSpawn, AGuardedChildDiesWithItsStarter) {
    TTempFolder folder;
    ChildProcess child;
    pid_t grandchild = 0;
    std::thread starter([&] {
        ASSERT_EQ(child.Start({"sh", "-c",
                               test::InBackground("sleep 1000", "pid.tmp") +
                                   "\nwhile [ ! -s pid.tmp ]; do sleep 0.01; done; mv pid.tmp pid; wait"},
                              folder.Path(), Guarded()),
                  0);
        grandchild = StartedPid(child, folder);
    });
    starter.join();
    ProcessExit exit = child.WaitLimited(10000, nullptr, 0);
    ASSERT_TRUE(exit.Ok);
    EXPECT_FALSE(exit.TimedOut);
    EXPECT_TRUE(exit.Signaled);
    EXPECT_EQ(exit.Signal, SIGKILL);
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(Alive(grandchild));
}

// A guarded child's own /proc, where it gets one, is mounted in a copy of the mounts that is its
// own: nothing of it reaches this process's mounts, also where they propagate (as a system that
// shares its mounts has them, which this test makes in a mount namespace of its own), while a mount
// made here later reaches the child as it would reach any other process.
TEST(ProcessSpawn, AGuardedChildsOwnProcStaysItsOwnAndLaterMountsReachIt) {
    if (geteuid() != 0) GTEST_SKIP() << "as an ordinary user a guarded child runs without namespaces of its own";
    TTempFolder folder;
    std::filesystem::create_directory(folder / "late");
    enum : int { Whole, ProcLeaked, LaterMountMissed, SetUpFailed, NoNamespace };
    const pid_t tester = fork();
    if (tester == 0) {
        // Shared among its own copies only, so that no mount elsewhere reaches them.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_SHARED, nullptr) != 0)
            _exit(SetUpFailed);
        const std::string before = ReadAll("/proc/self/mountinfo");
        ChildProcess child;
        if (child.Start({"sh", "-c",
                         "echo $$ > pid.tmp; mv pid.tmp pid; while [ ! -e go ]; do sleep 0.01; done;"
                         " [ -e late/marker ]"},
                        folder.Path(), Guarded()) != 0)
            _exit(SetUpFailed);
        const pid_t inTree = WrittenPid(folder);
        if (inTree <= 0) _exit(SetUpFailed);
        // Asked first: a /proc that reached here would hide this process's own.
        if (ReadAll("/proc/self/mountinfo") != before) _exit(ProcLeaked);
        const pid_t seen = test::HostPid(child.Pid(), inTree);
        if (seen <= 0) _exit(SetUpFailed);
        // The same number here and in its /proc: it got no namespace of its own.
        if (seen == inTree) _exit(NoNamespace);
        if (mount("late", (folder / "late").c_str(), "tmpfs", 0, "size=64k") != 0) _exit(SetUpFailed);
        WriteAll(folder / "late/marker", "");
        WriteAll(folder / "go", "");
        const ProcessExit exit = child.WaitLimited(10000, nullptr, 0);
        _exit(exit.Ok && !exit.Signaled && exit.ExitCode == 0 ? Whole : LaterMountMissed);
    }
    ASSERT_GT(tester, 0);
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    const int result = WEXITSTATUS(status);
    if (result == NoNamespace) GTEST_SKIP() << "this system gives a guarded child no namespaces of its own";
    ASSERT_NE(result, SetUpFailed) << "the shared mounts or the child could not be set up";
    EXPECT_NE(result, ProcLeaked) << "the child's /proc reached this process's mounts";
    EXPECT_NE(result, LaterMountMissed) << "a mount made here after the child started did not reach it";
    EXPECT_EQ(result, Whole);
}

} // namespace
