// The window's end and a second start as a desktop user meets them, with the real program as a
// child under a window manager: settings that cannot be saved at the end, a new start while the
// first instance is held in its end, and a start on another display.

#include "tests/renovo/RenovoRun.h"

#include "platform/ui/InputSimulation.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/WindowManager.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace renovo_test {
namespace {

using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const Managed = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

class WindowEndTest : public RenovoTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
        SetTable("");
        OwnDisplay = std::getenv("DISPLAY");
        MakeRuntimeFolder();
        // The per-user folder exists and an earlier start with a window stored StartMenuIcon: not a first
        // start, which opens the global options.
        RunResult First = Start({"AutoUpdate"});
        ASSERT_EQ(First.ExitCode, 0) << First.Errors;
        Config = UserFolder();
        ASSERT_FALSE(Config.empty());
        WriteAll(Config + "Renovo.ini", test::NotAFirstStartOptions());
    }

    // The window on Display in the background; Prefix goes before the program's command (a mount
    // namespace, another user).
    platform::ChildProcess StartWindow(const std::string& Display, const std::string& ErrorFile,
                                       const TArrayOfString& Prefix = {}) {
        return StartWindowRun(Display, ErrorFile, Prefix);
    }

    // The program's main windows on Display, or its message boxes.
    static std::vector<std::pair<int, int>> Shown(const std::string& Display, bool Main) {
        return Main ? test::MainWindows(Display) : test::MessageBoxes(Display);
    }
    // The message window of the first instance (its caption is the level's name).
    static bool MessageShown(const std::string& Display) {
        for (const char* Title : {"Error", "Warning"})
            if (!ViewableWindows(Display, Title).empty()) return true;
        return false;
    }
    static void CloseMessage(const std::string& Display) {
        for (const char* Title : {"Error", "Warning"}) RequestWindowClose(Display, Title);
    }

    // The window's loop runs: its main window is on the screen.
    bool WaitForMainWindows(const std::string& Display, std::size_t Count, int Seconds = 30) {
        return WaitFor([&] { return Shown(Display, true).size() == Count; }, Seconds);
    }

    static void Stop(platform::ChildProcess& P) {
        ::kill(P.Pid(), SIGKILL);
        P.Wait();
    }

    // In a mount namespace of its own the configuration folder is a small tmpfs holding a copy of
    // what the folder holds; FillConfig fills it up.
    TArrayOfString OnSmallFileSystem() {
        const std::string Copy = Root / "config-copy";
        fs::copy(Config, Copy, fs::copy_options::recursive);
        TArrayOfString Prefix = test::PrivateMounts();
        for (const std::string& A :
             {std::string("sh"), std::string("-c"),
              std::string("mount -t tmpfs -o size=1m none \"$0\" && cp -a \"$1\"/. \"$0\"/ && shift && exec \"$@\""),
              Config, Copy})
            Prefix.push_back(A);
        return Prefix;
    }
    // Why the small file system can not be had here; empty when it can.
    std::string SmallFileSystemProblem() {
        fs::create_directories(Root / "mount-probe");
        return test::PrivateMountsProblem(Root / "mount-probe");
    }
    // Fills the tmpfs that the process sees as its configuration folder.
    void FillConfig(pid_t Pid) {
        std::ofstream Filler("/proc/" + std::to_string(Pid) + "/root" + Config + "filler", std::ios::binary);
        const std::string Block(4096, 'f');
        for (int I = 0; I < 1024 && Filler.write(Block.data(), Block.size()); ++I) Filler.flush();
    }

    std::string OwnDisplay;
    std::string Config;
};

// Settings that cannot be saved at the window's end: one message in the window naming the options
// file and the cause, the same line on standard error, and exit code 1.
TEST_F(WindowEndTest, SettingsThatCannotBeSavedAtTheEndAreToldOnce) {
    const bool AsRoot = geteuid() == 0;
    const struct {
        const char* What;
        bool Full; // else the folder becomes read-only for the user
        const char* Cause;
    } Cases[] = {
        {"a full file system", true, "No space left on device"},
        {"a folder the user may not write", false, "Permission denied"},
    };
    // A case that can not be had here is said at the end; the other still runs.
    std::string Skipped;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Errors = Root / "errors.txt";
        TArrayOfString Prefix;
        if (C.Full) {
            if (const std::string Problem = SmallFileSystemProblem(); !Problem.empty()) {
                Skipped = std::string("the full file system: ") + Problem;
                continue;
            }
            Prefix = OnSmallFileSystem();
        } else if (AsRoot) {
            if (!NobodyReachesRoot())
                GTEST_SKIP() << "running as root, and the user nobody (setpriv) can not reach " << Root.Path();
            // Root writes anywhere: the user nobody runs the window, in folders of its own.
            for (const auto& Entry : fs::recursive_directory_iterator(Root.Path()))
                ::lchown(Entry.path().c_str(), 65534, 65534);
            ::chown(Root.Path().c_str(), 65534, 65534);
            Prefix = AsNobody();
        }
        platform::ChildProcess Window = StartWindow(OwnDisplay, Errors, Prefix);
        ASSERT_TRUE(WaitForMainWindows(OwnDisplay, 1)) << ReadAll(Errors);
        if (C.Full)
            FillConfig(Window.Pid());
        else
            fs::permissions(Config, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        ASSERT_TRUE(RequestWindowClose(OwnDisplay, "Renovo"));
        EXPECT_TRUE(WaitFor([&] { return MessageShown(OwnDisplay); }, 10)) << "no message: " << ReadAll(Errors);
        CloseMessage(OwnDisplay);
        const platform::ProcessExit Exit = Window.WaitLimited(10000, nullptr, 0);
        ASSERT_FALSE(Exit.TimedOut) << ReadAll(Errors);
        EXPECT_EQ(Exit.ExitCode, 1);
        const std::string Text = ReadAll(Errors);
        EXPECT_EQ(LinesWith(Text, {"\tE\t", C.Cause, Config + "Renovo.ini'"}), 1u) << "told once: " << Text;
        EXPECT_EQ(Text.find("XXXXXX"), std::string::npos) << "the temporary's pattern named: " << Text;
        EXPECT_TRUE(Shown(OwnDisplay, false).empty());
        fs::permissions(Config, fs::perms::owner_all, fs::perm_options::replace);
        fs::remove_all(Root / "config-copy");
    }
    if (!Skipped.empty()) GTEST_SKIP() << Skipped;
}

// A status write that failed while the window was open (the status file's name is taken by a folder
// while the start's check fetches) is made again at the window's end, once the cause is gone: the
// status is saved and the run ends with 0.
TEST_F(WindowEndTest, AStatusWriteThatFailedInTheWindowIsMadeAgainAtItsEnd) {
    const std::string Dir = InstallOld("app");
    Publish("app");
    SetTable("1,app," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    test::LoopbackServer::Answer Slow;
    Slow.Body = "1.3.0.0\n";
    Slow.TrickleBytes = 1;
    Slow.TrickleIntervalMs = 300;
    Server->SetAnswer("/app/version.txt", Slow);
    const std::string Status = Config + "LastStatus.csv";
    const std::string Errors = Root / "errors.txt";
    platform::ChildProcess Window = StartWindow(OwnDisplay, Errors);
    ASSERT_TRUE(WaitForMainWindows(OwnDisplay, 1)) << ReadAll(Errors);
    ASSERT_TRUE(WaitFor([&] { return Server->RequestCount("/app/version.txt") >= 1; }, 20)) << ReadAll(Errors);
    fs::remove(Status);
    fs::create_directory(Status);
    EXPECT_TRUE(WaitFor([&] { return MessageShown(OwnDisplay); }, 20)) << "no message: " << ReadAll(Errors);
    fs::remove(Status);
    // The message, and any question after it, answered by closing it.
    for (int I = 0; I < 10 && MessageShown(OwnDisplay); ++I) {
        CloseMessage(OwnDisplay);
        WaitFor([&] { return !MessageShown(OwnDisplay); }, 2);
    }
    ASSERT_TRUE(RequestWindowClose(OwnDisplay, "Renovo"));
    const platform::ProcessExit Exit = Window.WaitLimited(20000, nullptr, 0);
    ASSERT_FALSE(Exit.TimedOut) << ReadAll(Errors);
    EXPECT_EQ(Exit.ExitCode, 0) << ReadAll(Errors);
    EXPECT_NE(ReadAll(Status).find("\"1\",\"Unknown\",\"1.2.3.4\",\"1.3.0.0\""), std::string::npos)
        << ReadAll(Status) << ReadAll(Errors);
}

// A start while the first instance is held in its end (its message about the settings it could not
// save is up) is not handed over to that end: it waits, and opens its own window once the first has
// ended; when the first does not end within the wait, the start says so in a box and on standard
// error.
TEST_F(WindowEndTest, AStartDuringAHeldEndWaitsForItOrSaysWhy) {
    if (const std::string Problem = SmallFileSystemProblem(); !Problem.empty())
        GTEST_SKIP() << "the first's end is held by a full file system: " << Problem;
    const std::string Errors = Root / "first-errors.txt";
    platform::ChildProcess First = StartWindow(OwnDisplay, Errors, OnSmallFileSystem());
    ASSERT_TRUE(WaitForMainWindows(OwnDisplay, 1)) << ReadAll(Errors);
    FillConfig(First.Pid());
    ASSERT_TRUE(RequestWindowClose(OwnDisplay, "Renovo"));
    ASSERT_TRUE(WaitFor([&] { return MessageShown(OwnDisplay); }, 10)) << ReadAll(Errors);

    // The first stays in its end past the new start's wait (stopped, so that its message does not
    // close by itself meanwhile).
    ASSERT_EQ(::kill(First.Pid(), SIGSTOP), 0);
    const std::string LateErrors = Root / "late-errors.txt";
    platform::ChildProcess Late = StartWindow(OwnDisplay, LateErrors);
    EXPECT_TRUE(WaitFor([&] { return !Shown(OwnDisplay, false).empty(); }, 20)) << "no box: " << ReadAll(LateErrors);
    const std::string LateText = ReadAll(LateErrors);
    EXPECT_EQ(LinesWith(LateText, {"\tE\t", "is ending and has not ended within 10 s"}), 1u) << LateText;
    Stop(Late);
    EXPECT_TRUE(Shown(OwnDisplay, true).empty());

    // The first goes on with its end, and ends, while the next start waits.
    const std::string NextErrors = Root / "next-errors.txt";
    platform::ChildProcess Next = StartWindow(OwnDisplay, NextErrors);
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(::kill(First.Pid(), SIGCONT), 0);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Shown(OwnDisplay, true).empty()) << "the next start did not wait";
    CloseMessage(OwnDisplay);
    const platform::ProcessExit FirstExit = First.WaitLimited(10000, nullptr, 0);
    EXPECT_FALSE(FirstExit.TimedOut);
    EXPECT_EQ(FirstExit.ExitCode, 1) << ReadAll(Errors);
    EXPECT_TRUE(WaitForMainWindows(OwnDisplay, 1)) << "the next start opened no window: " << ReadAll(NextErrors);
    ASSERT_EQ(::kill(Next.Pid(), SIGTERM), 0);
    const platform::ProcessExit NextExit = Next.WaitLimited(10000, nullptr, 0);
    EXPECT_FALSE(NextExit.TimedOut);
    EXPECT_EQ(NextExit.ExitCode, 0) << ReadAll(NextErrors);
}

// A start on another display of the same user opens its own window there: the window on the first
// display is out of reach from it. A start on the first display still hands over to the first.
TEST_F(WindowEndTest, AStartOnAnotherDisplayOpensItsOwnWindowThere) {
    const std::string FirstErrors = Root / "first-errors.txt";
    platform::ChildProcess First = StartWindow(OwnDisplay, FirstErrors);
    ASSERT_TRUE(WaitForMainWindows(OwnDisplay, 1)) << ReadAll(FirstErrors);

    std::string Other;
    {
        test::TProgramDisplay Server(Root / "wm");
        // The server's environment setting is for its own clients, not for this test program's.
        ::setenv("DISPLAY", OwnDisplay.c_str(), 1);
        ASSERT_TRUE(Server.Running()) << Server.Problem() << " (the second display)";
        Other = Server.Display();

        const std::string OtherErrors = Root / "other-errors.txt";
        platform::ChildProcess There = StartWindow(Other, OtherErrors);
        EXPECT_TRUE(WaitForMainWindows(Other, 1)) << "no window on " << Other << ": " << ReadAll(OtherErrors);
        EXPECT_TRUE(Shown(Other, false).empty()) << ReadAll(OtherErrors);
        EXPECT_EQ(Shown(OwnDisplay, true).size(), 1u) << "the first instance's window went";

        // Each display keeps its own instance: a start on the first hands over to the first.
        const std::string AgainErrors = Root / "again-errors.txt";
        platform::ChildProcess Again = StartWindow(OwnDisplay, AgainErrors);
        const platform::ProcessExit AgainExit = Again.WaitLimited(10000, nullptr, 0);
        EXPECT_FALSE(AgainExit.TimedOut);
        EXPECT_EQ(AgainExit.ExitCode, 1) << ReadAll(AgainErrors);
        EXPECT_EQ(Shown(OwnDisplay, true).size(), 1u);

        ASSERT_EQ(::kill(There.Pid(), SIGTERM), 0);
        const platform::ProcessExit ThereExit = There.WaitLimited(10000, nullptr, 0);
        EXPECT_FALSE(ThereExit.TimedOut);
        EXPECT_EQ(ThereExit.ExitCode, 0) << ReadAll(OtherErrors);
    }
    ::setenv("DISPLAY", OwnDisplay.c_str(), 1);
    ASSERT_EQ(::kill(First.Pid(), SIGTERM), 0);
    const platform::ProcessExit FirstExit = First.WaitLimited(10000, nullptr, 0);
    EXPECT_FALSE(FirstExit.TimedOut);
    EXPECT_EQ(FirstExit.ExitCode, 0) << ReadAll(FirstErrors);
}

} // namespace
} // namespace renovo_test
