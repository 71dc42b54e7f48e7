// The options file and the end of the window with the real program as a child: a window and
// automatic runs on one options file, the window ended by signals and by the loss of its X server.

#include "tests/renovo/RenovoRun.h"

#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <thread>

using namespace std::string_literals;

#include "base/uDIniFile.h"
#include "base/uLockWait.h"
#include "platform/os/FileHandle.h"
#include "platform/os/ProcessSpawn.h"
#include "platform/ui/InputSimulation.h"
#include "renovo/uCore.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/SilentServer.h"

namespace renovo_test {
namespace {

using namespace std::chrono_literals;

class OptionsFileTest : public RenovoTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        SetTable("");
        MakeRuntimeFolder();
        // The per-user folder exists and an earlier start with a window stored its entries' options
        // (EarlierWindowStart): not a first start, which opens the global options.
        RunResult First = Start({"AutoUpdate"});
        ASSERT_EQ(First.ExitCode, 0) << First.Errors;
    }

    std::string IniName() const { return ProgramDir + "Renovo.ini"; }
    std::string LogName() const { return ProgramDir + "Log/Renovo.log"; }

    void WriteOptions(const std::string& Lines) { WriteAll(IniName(), test::NotAFirstStartOptions() + "\r\n" + Lines); }

    // The window on Display, started in the background.
    platform::ChildProcess StartWindow(const std::string& Display, const TArrayOfString& More = {},
                                       const std::string& ErrorFile = {}) {
        return StartWindowRun(Display, ErrorFile.empty() ? Root / "window-errors.txt" : ErrorFile, {}, More);
    }

    // The windows titled Renovo on Display as high as a main window (the error box is lower).
    static int MainWindowsShown(const std::string& Display) {
        return static_cast<int>(test::MainWindows(Display).size());
    }
    static int BoxesShown(const std::string& Display) { return static_cast<int>(test::MessageBoxes(Display).size()); }
    // The window's loop is about to run: its log has begun and its instance socket is there.
    bool WaitForWindow() {
        const auto Deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < Deadline) {
            if (ReadAll(LogName()).find("Started Version") != std::string::npos && !RuntimeEntries().empty())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The instance sockets in the runtime folder (the instance lock file stays by design).
    std::vector<std::string> RuntimeEntries() {
        std::vector<std::string> Names;
        for (const auto& Entry : fs::recursive_directory_iterator(Root / "run"))
            if (Entry.path().extension() == ".socket") Names.push_back(Entry.path().string());
        return Names;
    }

    // The log's last entry (its message), or empty.
    std::string LastLogEntry() {
        std::string Log = ReadAll(LogName());
        while (Log.ends_with("\r\n")) Log.resize(Log.size() - 2);
        const std::size_t Tab = Log.find_last_of('\t');
        return Tab == std::string::npos ? std::string() : Log.substr(Tab + 1);
    }

    // A small top-level window titled Renovo (the error box, not the main window) on Display.
    bool BoxShown(const std::string& Display) {
        const auto Deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < Deadline) {
            const std::string Out = Root / "windows.txt";
            RunProcessAndWait({"sh", "-c", "xwininfo -display \"$0\" -root -tree >\"$1\" 2>/dev/null", Display, Out},
                              "/", 0);
            for (const std::string& Line : Lines(ReadAll(Out))) {
                const std::size_t Title = Line.find("\"Renovo\": (");
                if (Title == std::string::npos) continue;
                int W = 0, H = 0;
                const std::size_t Size = Line.find(")  ", Title);
                if (Size != std::string::npos && std::sscanf(Line.c_str() + Size + 3, "%dx%d", &W, &H) == 2 && W > 1 &&
                    H > 1 && !test::IsMainWindowSize(W, H))
                    return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    std::string Stored(const std::string& Section, const std::string& Ident) {
        TDIniFile Ini(IniName());
        return Ini.ReadString(Section, Ident, "(missing)");
    }
};

// The window ends as a close, whatever ends it: settings saved, log ended, instance socket gone.
TEST_F(OptionsFileTest, TheWindowEndsAsACloseOnSignalsAndWhenItsXServerGoes) {
    const struct {
        const char* What;
        int Signal; // 0: the X server is killed
    } Cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"the X server ended", 0}};
    for (const auto& C : Cases) {
        WriteOptions("[Options]\r\nWebAddress=" + Server->Url("/") + "\r\n");
        fs::remove(LogName());
        auto Display = std::make_unique<TPrivateXServer>();
        ASSERT_TRUE(Display->Running()) << "Xvfb is needed";
        platform::ChildProcess Window = StartWindow(Display->Display());
        ASSERT_TRUE(WaitForWindow()) << C.What << ": " << ReadAll(Root / "window-errors.txt");
        // The loop runs and has drawn the window.
        std::this_thread::sleep_for(300ms);
        if (C.Signal)
            ASSERT_EQ(::kill(Window.Pid(), C.Signal), 0);
        else
            Display.reset();
        const platform::ProcessExit Exit = Window.Wait();
        EXPECT_FALSE(Exit.Signaled) << C.What << ": signal " << Exit.Signal;
        EXPECT_EQ(LastLogEntry(), "Finished") << C.What << ": " << ReadAll(Root / "window-errors.txt");
        EXPECT_NE(Stored("fMain", "Width"), "(missing)") << C.What << ": the window's placement is saved";
        EXPECT_NE(Stored("Statistics", "RunCount"), "(missing)") << C.What;
        EXPECT_TRUE(RuntimeEntries().empty()) << C.What << ": " << RuntimeEntries().front();
    }
}

// The window and automatic runs, three at a time, share the options file: each keeps what the
// others saved, and every run is counted.
TEST_F(OptionsFileTest, TheWindowAndAutomaticRunsKeepEachOthersSettings) {
    WriteOptions("[Options]\r\nWebAddress=" + Server->Url("/") +
                 "\r\nUnpackerFileName=Unpackers/7z\r\n\r\n"
                 "[Statistics]\r\nRunCount=100\r\n");
    TPrivateXServer Display;
    ASSERT_TRUE(Display.Running()) << "Xvfb is needed";
    platform::ChildProcess Window = StartWindow(Display.Display());
    ASSERT_TRUE(WaitForWindow()) << ReadAll(Root / "window-errors.txt");
    {
        // Another program changes a setting the window holds but never changes itself.
        TDIniFile Other(IniName());
        Other.WriteString("Options", "UnpackerFileName", Root / "my7z");
        ASSERT_TRUE(Other.Save());
    }
    constexpr int Runs = 9;
    for (int Round = 0; Round < Runs / 3; ++Round) {
        std::vector<platform::ChildProcess> Batch(3);
        for (int I = 0; I < 3; ++I)
            ASSERT_EQ(Batch[I].Start(Command({"AutoUpdate"}, {"-u", "DISPLAY"},
                                             Root / ("run-errors-" + std::to_string(I) + ".txt")),
                                     Root.Path()),
                      0);
        for (auto& Run : Batch) EXPECT_EQ(Run.Wait().ExitCode, 0);
    }
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    EXPECT_EQ(Window.Wait().ExitCode, 0);
    EXPECT_EQ(Stored("Statistics", "RunCount"), std::to_string(100 + Runs + 1));
    EXPECT_EQ(Stored("Options", "UnpackerFileName"), Root / "my7z") << "the window kept the other's value";
    EXPECT_NE(Stored("fMain", "Width"), "(missing)") << "the window's own settings are saved";
    EXPECT_EQ(Stored("Options", "WebAddress"), Server->Url("/"));
}

// Failures at the start that would only reach standard error are shown in a box when the
// program has a display and no terminal; a configuration folder that is a file is named as such.
TEST_F(OptionsFileTest, StartFailuresWithoutATerminalAreShownInABox) {
    WriteOptions("[Options]\r\nWebAddress=" + Server->Url("/") + "\r\n");
    TPrivateXServer Display;
    ASSERT_TRUE(Display.Running()) << "Xvfb is needed";
    auto Ends = [](platform::ChildProcess& P) {
        ::kill(P.Pid(), SIGKILL);
        P.Wait();
    };
    {
        // Every log name fails: the log folder is a file.
        WriteAll(ProgramDir + "Log", "not a folder");
        platform::ChildProcess Window = StartWindow(Display.Display());
        EXPECT_TRUE(BoxShown(Display.Display())) << "the unusable log folder";
        Ends(Window);
        fs::remove(ProgramDir + "Log");
    }
    platform::ChildProcess First = StartWindow(Display.Display());
    ASSERT_TRUE(WaitForWindow());
    {
        // A command line the first instance cannot take.
        platform::ChildProcess Second;
        ASSERT_EQ(Second.Start(Command({std::string(70 * 1024, 'x')},
                                       {"DISPLAY=" + Display.Display(), "XDG_RUNTIME_DIR=" + Root / "run"},
                                       Root / "second-errors.txt"),
                               Root.Path()),
                  0);
        EXPECT_TRUE(BoxShown(Display.Display())) << "a command line over 64 KiB";
        Ends(Second);
    }
    {
        // The first instance hangs: the second gives up after its wait and says so.
        ASSERT_EQ(::kill(First.Pid(), SIGSTOP), 0);
        platform::ChildProcess Second;
        ASSERT_EQ(Second.Start(Command({}, {"DISPLAY=" + Display.Display(), "XDG_RUNTIME_DIR=" + Root / "run"},
                                       Root / "second-errors.txt"),
                               Root.Path()),
                  0);
        EXPECT_TRUE(BoxShown(Display.Display())) << "the first instance does not answer";
        Ends(Second);
        ::kill(First.Pid(), SIGCONT);
    }
    Ends(First);

    // The automatic run with a file for its configuration folder: named, and exit code 1.
    WriteAll(Root / "config-file", "");
    TArrayOfString Run = Command({"AutoUpdate"}, {}, Root / "run-errors.txt");
    for (std::string& Argument : Run)
        if (Argument.starts_with("XDG_CONFIG_HOME=")) Argument = "XDG_CONFIG_HOME=" + Root / "config-file";
    EXPECT_EQ(RunProcessAndWait(Run, Root.Path(), 0), 1);
    const std::string Errors = ReadAll(Root / "run-errors.txt");
    EXPECT_NE(Errors.find(Root / "config-file/' is not a folder."), std::string::npos) << Errors;
}

// Closing the window or an end signal while the start's update check waits on a site that never
// answers: the window leaves the screen and the program ends at once, its settings saved, and the
// check that was cut short is not recorded as done.
TEST_F(OptionsFileTest, TheWindowEndsAtOnceWhileTheUpdateCheckWaitsOnASilentSite) {
    test::SilentServer Silent;
    const struct {
        const char* What;
        int Signal; // 0: the window manager's close
        bool Splash;
    } Cases[] = {{"close", 0, false}, {"SIGTERM", SIGTERM, false}, {"close with the splash on", 0, true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        WriteAll(IniName(), std::string("\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=1\r\n") +
                                "ShowSplashScreenWhenApplicationStarts=" + (C.Splash ? "1" : "0") + "\r\n" +
                                EarlierWindowStart);
        fs::remove(LogName());
        TPrivateXServer Display;
        ASSERT_TRUE(Display.Running()) << "Xvfb is needed";
        const int Before = Silent.Connections();
        // The program's own web address is https: its request goes through the proxy.
        platform::ChildProcess Window = StartWindow(
            Display.Display(), {"https_proxy=" + Silent.Url(), "http_proxy=" + Silent.Url(), "no_proxy=", "NO_PROXY="});
        ASSERT_TRUE(WaitForWindow()) << ReadAll(Root / "window-errors.txt");
        ASSERT_TRUE(WaitUntil([&] { return Silent.Connections() > Before; })) << "the update check did not start";
        ASSERT_TRUE(WaitUntil([&] { return MainWindowsShown(Display.Display()) == 1; }));
        if (C.Signal)
            ASSERT_EQ(::kill(Window.Pid(), C.Signal), 0);
        else
            ASSERT_TRUE(RequestWindowClose(Display.Display(), "Renovo"));
        const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
        ASSERT_FALSE(Exit.TimedOut) << "the program did not end within 2 s";
        EXPECT_FALSE(Exit.Signaled) << "signal " << Exit.Signal;
        EXPECT_EQ(Exit.ExitCode, 0) << ReadAll(Root / "window-errors.txt");
        EXPECT_EQ(MainWindowsShown(Display.Display()), 0);
        EXPECT_EQ(LastLogEntry(), "Finished") << ReadAll(Root / "window-errors.txt");
        EXPECT_NE(Stored("Statistics", "RunCount"), "(missing)") << "the settings are saved";
        const std::string Last = Stored("Options", "LastUpdate");
        EXPECT_TRUE(Last == "(missing)" || Last.empty()) << "a check cut short is recorded as done: " << Last;
        EXPECT_EQ(ReadAll(Root / "window-errors.txt").find("can not receive"), std::string::npos)
            << "nobody waits for the warning of a check cut short by the end";
    }
}

// A start's update check that failed (the site refused it) is recorded as done, so the starts
// within the period neither ask the site again nor warn: an unreachable site warns once.
TEST_F(OptionsFileTest, AFailedUpdateCheckWarnsOncePerPeriod) {
    WriteAll(IniName(), "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=1\r\n"
                        "ShowSplashScreenWhenApplicationStarts=0\r\n" +
                            std::string(EarlierWindowStart));
    TPrivateXServer Display;
    ASSERT_TRUE(Display.Running()) << "Xvfb is needed";
    // The proxy answers the program's https request with 404.
    const std::vector<std::string> Proxy = {"https_proxy=" + Server->Url("/"), "http_proxy=" + Server->Url("/"),
                                            "no_proxy=", "NO_PROXY="};
    for (const bool First : {true, false}) {
        SCOPED_TRACE(First ? "first start" : "next start");
        fs::remove(LogName());
        const std::size_t RequestsBefore = Server->Requests().size();
        platform::ChildProcess Window = StartWindow(Display.Display(), Proxy);
        ASSERT_TRUE(WaitForWindow()) << ReadAll(Root / "window-errors.txt");
        ASSERT_TRUE(WaitUntil([&] { return MainWindowsShown(Display.Display()) == 1; }));
        if (First) {
            EXPECT_TRUE(WaitUntil([&] {
                return ReadAll(LogName()).find("can not receive project version") != std::string::npos;
            })) << ReadAll(LogName());
        } else {
            // A due check asks the site as soon as the window is painted.
            std::this_thread::sleep_for(1500ms);
            EXPECT_EQ(Server->Requests().size(), RequestsBefore) << "the site is asked again within the period";
            EXPECT_EQ(ReadAll(LogName()).find("can not receive project version"), std::string::npos)
                << ReadAll(LogName());
        }
        ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
        const platform::ProcessExit Exit = Window.WaitLimited(15000, nullptr, 0);
        EXPECT_FALSE(Exit.TimedOut);
        EXPECT_EQ(Exit.ExitCode, 0);
        EXPECT_EQ(LastLogEntry(), "Finished");
        const std::string Last = Stored("Options", "LastUpdate");
        EXPECT_FALSE(Last == "(missing)" || Last.empty()) << "the failed check is not recorded as done";
    }
}

// A start while the first instance is ending (its end waits here for the options file's lock) is
// not handed over to it: it waits for that end and opens its own window.
TEST_F(OptionsFileTest, AStartWhileTheFirstIsEndingOpensItsOwnWindow) {
    WriteOptions("[Options]\r\nWebAddress=" + Server->Url("/") + "\r\n");
    TPrivateXServer Display;
    ASSERT_TRUE(Display.Running()) << "Xvfb is needed";
    platform::ChildProcess First = StartWindow(Display.Display());
    ASSERT_TRUE(WaitForWindow()) << ReadAll(Root / "window-errors.txt");
    ASSERT_TRUE(WaitUntil([&] { return MainWindowsShown(Display.Display()) == 1; }));
    platform::TFileHandle Lock = platform::InvalidFileHandle;
    ASSERT_EQ(LockFileWaiting(IniName() + ".lock", Lock, {1000, 1000}), TLockWaitResult::Locked);
    ASSERT_EQ(::kill(First.Pid(), SIGTERM), 0);
    // The window has gone and the end waits for the lock.
    ASSERT_TRUE(WaitUntil([&] { return MainWindowsShown(Display.Display()) == 0; }, 5s));
    fs::remove(LogName());
    platform::ChildProcess Second = StartWindow(Display.Display(), {}, Root / "second-errors.txt");
    std::this_thread::sleep_for(500ms);
    platform::CloseLockFile(Lock);
    const platform::ProcessExit FirstExit = First.WaitLimited(15000, nullptr, 0);
    EXPECT_FALSE(FirstExit.TimedOut);
    EXPECT_EQ(FirstExit.ExitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return MainWindowsShown(Display.Display()) == 1; }))
        << "the second start opened no window: " << ReadAll(Root / "second-errors.txt");
    EXPECT_TRUE(WaitForWindow()) << ReadAll(Root / "second-errors.txt");
    ASSERT_EQ(::kill(Second.Pid(), SIGTERM), 0);
    const platform::ProcessExit SecondExit = Second.WaitLimited(15000, nullptr, 0);
    EXPECT_FALSE(SecondExit.TimedOut);
    EXPECT_EQ(SecondExit.ExitCode, 0) << ReadAll(Root / "second-errors.txt");
}

// A configuration folder the program cannot use (a file, a read-only file system, a loop of
// links) gives one box whose first message names the folder and the cause, and an end signal
// ends the program while the box is up.
TEST_F(OptionsFileTest, AnUnusableConfigurationFolderIsNamedWithItsCauseInOneBox) {
    // The options file and the log belong in the configuration folder, not beside the program.
    fs::remove(IniName());
    fs::remove_all(ProgramDir + "Log");
    WriteAll(Root / "config-file", "");
    fs::create_symlink("config-loop", Root / "config-loop");
    fs::create_directories(Root / "config-ro");
    // An existing folder the user may only read; root may write anywhere, so the user nobody runs it.
    fs::create_directories(Root / "config-locked/Tolvane/Renovo");
    const bool AsRoot = geteuid() == 0;
    const struct {
        const char* What;
        std::string Folder;
        const char* Cause;
        bool ReadOnly;
        bool Locked = false;
    } Cases[] = {
        {"a file", Root / "config-file", "config-file/' is not a folder.", false},
        {"a read-only file system", Root / "config-ro", "Read-only file system", true},
        {"a loop of links", Root / "config-loop", "Too many levels of symbolic links", false},
        {"a folder the user may not write", Root / "config-locked", "Permission denied", false, true},
    };
    TPrivateXServer Display;
    ASSERT_TRUE(Display.Running()) << "Xvfb is needed";
    // A case that can not be had here is said at the end; the others still run.
    std::string Skipped;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.ReadOnly) {
            if (std::string Problem = test::PrivateMountsProblem(C.Folder); !Problem.empty()) {
                Skipped = C.What + (": " + Problem);
                continue;
            }
        }
        const std::string Errors = Root / "config-errors.txt";
        TArrayOfString Run = Command({}, {"DISPLAY=" + Display.Display(), "XDG_RUNTIME_DIR=" + Root / "run"}, Errors);
        for (std::string& Argument : Run)
            if (Argument.starts_with("XDG_CONFIG_HOME=")) Argument = "XDG_CONFIG_HOME=" + C.Folder;
        if (C.ReadOnly) {
            TArrayOfString Mounted = test::PrivateMounts();
            for (const std::string& A : {std::string("sh"), std::string("-c"),
                                         std::string("mount -t tmpfs -o ro none \"$0\" && exec \"$@\""), C.Folder})
                Mounted.push_back(A);
            Run.insert(Run.begin(), Mounted.begin(), Mounted.end());
        }
        if (C.Locked && AsRoot) {
            if (!NobodyReachesRoot())
                GTEST_SKIP() << "running as root, and the user nobody (setpriv) can not reach " << Root.Path();
            for (const auto& Entry : fs::recursive_directory_iterator(Root.Path()))
                ::lchown(Entry.path().c_str(), 65534, 65534);
            ::chown(Root.Path().c_str(), 65534, 65534);
            const TArrayOfString Nobody = AsNobody();
            Run.insert(Run.begin(), Nobody.begin(), Nobody.end());
        }
        if (C.Locked)
            fs::permissions(C.Folder + "/Tolvane/Renovo", fs::perms::owner_read | fs::perms::owner_exec,
                            fs::perm_options::replace);
        platform::ChildProcess Window;
        ASSERT_EQ(Window.Start(Run, Root.Path()), 0);
        EXPECT_TRUE(WaitUntil([&] { return BoxesShown(Display.Display()) > 0; })) << ReadAll(Errors);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(BoxesShown(Display.Display()), 1) << "one box";
        ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
        const platform::ProcessExit Exit = Window.WaitLimited(5000, nullptr, 0);
        EXPECT_FALSE(Exit.TimedOut) << "the end signal was not honoured while the box was up";
        EXPECT_FALSE(Exit.Signaled) << "signal " << Exit.Signal;
        const std::string Text = ReadAll(Errors);
        const std::string Named = "The configuration folder '" + C.Folder + "/";
        const std::size_t Message = Text.find(Named);
        ASSERT_NE(Message, std::string::npos) << Text;
        const std::size_t LineEnd = Text.find('\n', Message);
        EXPECT_NE(Text.substr(Message, LineEnd - Message).find(C.Cause), std::string::npos) << Text;
        const std::size_t NewLine = Text.rfind('\n', Message);
        EXPECT_GE(Text.find("\tE\t"), NewLine == std::string::npos ? 0 : NewLine + 1)
            << "an error came before the cause: " << Text;
        EXPECT_EQ(Text.find("\tE\t", LineEnd), std::string::npos) << "the cause is the one message: " << Text;
        EXPECT_EQ(MainWindowsShown(Display.Display()), 0);
    }
    if (!Skipped.empty()) GTEST_SKIP() << Skipped;
}

// Whatever a custom web address holds, the options keep it exactly and the file its structure.
TEST_F(OptionsFileTest, HostileWebAddressesRoundTripThroughTheOptions) {
    const std::string Values[] = {
        "http://a.example\r\n[fMain]\r\nWidth=1",
        "http://caf\xE9.example",
        "a\rb",
        "x\0y"s,
        "[Options]",
        "= a",
        "  leading",
        "back\\slash\\n",
        std::string(100 * 1024, 'w') + "\n",
    };
    for (const std::string& Value : Values) {
        MainIni() = std::make_unique<TDIniFile>(Root / "options.ini");
        RWCoreOptions(false);
        WebAddress() = Value;
        RWCoreOptions(true);
        ASSERT_TRUE(MainIni()->Save());
        MainIni() = std::make_unique<TDIniFile>(Root / "options.ini");
        RWCoreOptions(false);
        EXPECT_EQ(WebAddress(), Value);
        EXPECT_EQ(MainIni()->SectionCount(), 1);
        EXPECT_EQ(MainIni()->ReadString("Options", "UnpackerFileName", ""), UnpackerFileName());
        MainIni().reset();
        fs::remove(Root / "options.ini");
    }
}

} // namespace
} // namespace renovo_test
