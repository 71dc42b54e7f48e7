// The window while it waits on a server or the archiver, with the real program as a child under a
// window manager: it is repainted, Status's Stop ends the run, and every way of ending the program
// ends it at once with its settings saved; a close that comes while a menu or a message holds the
// input is carried out when they return.

#include "tests/renovo/RenovoRun.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>

#include "base/uDIniFile.h"
#include "frame/ufStatus.h"
#include "platform/os/ProcessSpawn.h"
#include "platform/ui/InputSimulation.h"
#include "renovo/uMain.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/SilentServer.h"

namespace renovo_test {
namespace {

using namespace std::chrono_literals;

enum class TWait { StartVersion, ReloadRemoteVersion, Download, SlowArchiver };
enum class TEnd { AltF4, WindowManagerClose, Sigterm, Sigint, XServerKilled, Stop };

std::string WaitName(TWait Wait) {
    switch (Wait) {
    case TWait::StartVersion: return "StartVersion";
    case TWait::ReloadRemoteVersion: return "ReloadRemoteVersion";
    case TWait::Download: return "Download";
    case TWait::SlowArchiver: return "SlowArchiver";
    }
    return {};
}

std::string EndName(TEnd End) {
    switch (End) {
    case TEnd::AltF4: return "AltF4";
    case TEnd::WindowManagerClose: return "WindowManagerClose";
    case TEnd::Sigterm: return "SIGTERM";
    case TEnd::Sigint: return "SIGINT";
    case TEnd::XServerKilled: return "XServerKilled";
    case TEnd::Stop: return "StatusStop";
    }
    return {};
}

// The window's size after the resize made during the wait.
constexpr int ResizedWidth = 700, ResizedHeight = 560;

// The window on an X server of its own under openbox.
class WindowRun : public RenovoTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        SetTable("");
        MakeRuntimeFolder();
        // The per-user folder exists and an earlier start with a window stored StartMenuIcon (not a first
        // start) and the row is in mode Auto.
        SetModes({{1, "Auto"}});
        AppDir = InstallOld("app");
        Publish("app");
        WriteAll(IniName(), test::NotAFirstStartOptions());
        // The program's own models of its main window and its progress window, which name the
        // commands and buttons the test reaches by their captions.
        MainModel.reset(new TfMain(nullptr));
        StatusModel.reset(new TfStatus(nullptr));
        Display = std::make_unique<test::TProgramDisplay>(Root / "wm");
        ASSERT_TRUE(Display->Running()) << Display->Problem();
        ScreenName = Display->Display();
    }

    void TearDown() override {
        if (Window.Running()) {
            ::kill(Window.Pid(), SIGKILL);
            Window.Wait();
        }
        Display.reset();
    }

    std::string IniName() const { return ProgramDir + "Renovo.ini"; }
    std::string LogName() const { return ProgramDir + "Log/Renovo.log"; }
    const std::string& Screen() const { return ScreenName; }

    void SetRow(const std::string& Web) { SetTable("1,app," + AppDir + "app,," + Web + "\r\n"); }

    void StartWindow() {
        Window = StartWindowRun(Screen(), ErrorsName());
        ASSERT_TRUE(Window.Running());
        ASSERT_TRUE(WaitUntil([&] { return MainWindowShown(); })) << Errors();
    }
    std::string ErrorsName() { return Root / "window-errors.txt"; }
    std::string Errors() { return ReadAll(ErrorsName()); }

    // The main window (the message box of the same title is lower).
    bool MainWindowShown() { return !test::MainWindows(Screen()).empty(); }
    bool BoxShown() { return !test::MessageBoxes(Screen()).empty(); }

    // Grows the window and waits until the area it gained shows the grid as its old part does:
    // the window is painted while the program waits.
    void ExpectRepaintAfterResize() {
        ASSERT_TRUE(ResizeOtherWindow(Screen(), "Renovo", ResizedWidth, ResizedHeight));
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const auto& [W, H] : ViewableWindows(Screen(), "Renovo"))
                    if (W == ResizedWidth && H == ResizedHeight) return true;
                return false;
            },
            5s))
            << "the window manager did not resize the window";
        // Below the one row, at the left and in the gained corner (above the grid's scroll bar).
        const TRect Old{8, 240, 24, 256},
            Gained{ResizedWidth - 60, ResizedHeight - 90, ResizedWidth - 30, ResizedHeight - 60};
        std::vector<std::uint32_t> Reference, Corner;
        const bool Painted = WaitUntil(
            [&] {
                Reference = ReadOtherWindowPixels(Screen(), "Renovo", Old);
                Corner = ReadOtherWindowPixels(Screen(), "Renovo", Gained);
                if (Reference.empty() || Corner.empty()) return false;
                const std::uint32_t Grid = Reference.front();
                return std::all_of(Reference.begin(), Reference.end(), [&](std::uint32_t P) { return P == Grid; }) &&
                       std::all_of(Corner.begin(), Corner.end(), [&](std::uint32_t P) { return P == Grid; });
            },
            5s);
        SaveShot("resized");
        EXPECT_TRUE(Painted) << "the area the window gained was not painted (corner " << std::hex
                             << (Corner.empty() ? 0u : Corner.front()) << ", grid "
                             << (Reference.empty() ? 0u : Reference.front()) << ")";
    }

    // With RENOVO_WINDOW_SHOTS naming a folder, the screen as an xwd picture there.
    void SaveShot(const std::string& Name) {
        const char* Folder = std::getenv("RENOVO_WINDOW_SHOTS");
        if (!Folder || !*Folder) return;
        RunProcessAndWait({"sh", "-c", "xwd -display \"$0\" -root -silent >\"$1\"", Screen(),
                           std::string(Folder) + "/" + Name + ".xwd"},
                          "/", 0);
    }

    // File > Update All from the keyboard (F10 opens the File menu).
    void UpdateAll() {
        ASSERT_TRUE(test::ChooseMenuCommand(
            Screen(), "Renovo", test::TMenuOpening::FromBar,
            [&] { return SendOtherWindowKey(Screen(), "Renovo", VK_F10); }, *MainModel->File1, "Update All"));
    }

    // The row menu's "Reload Remote Version" (a right click on the row, then the keys).
    void ReloadRemoteVersion() {
        ASSERT_TRUE(test::ChooseMenuCommand(
            Screen(), "Renovo", test::TMenuOpening::Popup,
            [&] { return SendOtherWindowClick(Screen(), "Renovo", 60, RowY, mbRight); },
            *MainModel->PopupMenu1->Items(), "Reload Remote Version"));
    }

    std::string Stored(const std::string& Section, const std::string& Ident) {
        TDIniFile Ini(IniName());
        return Ini.ReadString(Section, Ident, "(missing)");
    }
    std::string LastLogEntry() {
        std::string Log = ReadAll(LogName());
        while (Log.ends_with("\r\n")) Log.resize(Log.size() - 2);
        const std::size_t Tab = Log.find_last_of('\t');
        return Tab == std::string::npos ? std::string() : Log.substr(Tab + 1);
    }

    // A work folder of a package is under way in the program's temporary folder.
    bool PackageUnderWay() {
        if (!fs::exists(Root / "tmp")) return false;
        for (const auto& Entry : fs::recursive_directory_iterator(Root / "tmp"))
            if (Entry.is_directory() && Entry.path().filename().string().starts_with("app.")) return true;
        return false;
    }

    // A process that ended (a zombie no one has reaped yet counts as ended).
    static bool Ended(pid_t Pid) {
        std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
        std::string Line;
        if (!std::getline(Stat, Line)) return true;
        const std::size_t Paren = Line.rfind(')');
        return Paren != std::string::npos && Paren + 2 < Line.size() && Line[Paren + 2] == 'Z';
    }

    // An archiver that starts a helper in its group and waits: neither ends by itself.
    void InstallSlowArchiver() {
        const std::string Script = ProgramDir + "Unpackers/7z";
        fs::remove(Script);
        WriteAll(Script, "#!/bin/sh\nsleep 300 &\necho $! >'" + ArchiverChildFile() + "'\nwait\n");
        fs::permissions(Script, fs::perms::owner_all);
    }
    std::string ArchiverChildFile() { return Root / "archiver-child.pid"; }
    pid_t ArchiverChild() {
        const std::string Text = ReadAll(ArchiverChildFile());
        return Text.empty() ? 0 : static_cast<pid_t>(std::atoi(Text.c_str()));
    }

    // The grid's first data row, in the window's client area.
    static constexpr int RowY = 50;

    std::string AppDir;
    TComponentPtr<TfMain> MainModel;
    TComponentPtr<TfStatus> StatusModel;
    std::unique_ptr<test::TProgramDisplay> Display;
    std::string ScreenName;
    platform::ChildProcess Window;
};

class WindowWait : public WindowRun, public ::testing::WithParamInterface<std::tuple<TWait, TEnd>> {
protected:
    // Starts the window and brings it into the wait; true once the program waits.
    void EnterWait(TWait Wait) {
        switch (Wait) {
        case TWait::StartVersion:
            SetRow(Silent.Url());
            StartWindow();
            ASSERT_TRUE(WaitUntil([&] { return Silent.Connections() > 0; })) << "the version was not asked for";
            break;
        case TWait::ReloadRemoteVersion: {
            SetRow(Server->Url("/app/"));
            StartWindow();
            // The start's check is done once the status file has the published version.
            ASSERT_TRUE(WaitUntil([&] { return StatusRow().find("1.3.0.0") != std::string::npos; })) << Errors();
            LoopbackServer::Answer Slow;
            Slow.Body = "1.3.0.0" + std::string(200, ' ') + "\n";
            Slow.TrickleBytes = 1;
            Slow.TrickleIntervalMs = 1000;
            Server->SetAnswer("/app/version.txt", Slow);
            ASSERT_TRUE(
                Command([&] { ReloadRemoteVersion(); }, [&] { return Server->RequestCount("/app/version.txt") >= 2; }))
                << "the reload did not start";
            break;
        }
        case TWait::Download: {
            SetRow(Server->Url("/app/"));
            LoopbackServer::Answer Slow;
            Slow.GeneratedBytes = 4 << 20;
            Slow.TrickleBytes = 2048;
            Slow.TrickleIntervalMs = 1000;
            Server->SetAnswer("/app/app.zip", Slow);
            StartWindow();
            ASSERT_TRUE(WaitUntil([&] { return StatusRow().find("1.3.0.0") != std::string::npos; })) << Errors();
            ASSERT_TRUE(Command([&] { UpdateAll(); }, [&] { return Server->RequestCount("/app/app.zip") >= 1; }))
                << "the download did not start";
            break;
        }
        case TWait::SlowArchiver:
            SetRow(Server->Url("/app/"));
            InstallSlowArchiver();
            StartWindow();
            ASSERT_TRUE(WaitUntil([&] { return StatusRow().find("1.3.0.0") != std::string::npos; })) << Errors();
            ASSERT_TRUE(Command([&] { UpdateAll(); }, [&] { return ArchiverChild() != 0; }))
                << "the archiver did not start";
            break;
        }
    }

    // Gives a command from the keyboard until Started says it runs: the start's check may still
    // hold the commands disabled when the first keys come.
    bool Command(const std::function<void()>& Give, const std::function<bool()>& Started) {
        for (int Attempt = 0; Attempt < 3; ++Attempt) {
            Give();
            if (WaitUntil(Started, 3s)) return true;
            SaveShot("command-" + std::to_string(Attempt));
            SendOtherWindowKey(Screen(), "Renovo", VK_ESCAPE);
        }
        return false;
    }

    test::SilentServer Silent;
};

// Each wait crossed with each end: the window is painted during the wait, and the program ends
// within 2 s, its layout and settings saved (also the new size), the status file whole, the
// application as it was and the archiver's group gone.
TEST_P(WindowWait, TheWindowIsPaintedAndEndsAtOnce) {
    const auto [Wait, End] = GetParam();
    EnterWait(Wait);
    if (HasFatalFailure()) return;
    ExpectRepaintAfterResize();
    const pid_t Child = ArchiverChild();
    switch (End) {
    case TEnd::AltF4: ASSERT_TRUE(SendOtherWindowKey(Screen(), "Renovo", VK_F4, ssAlt)); break;
    case TEnd::WindowManagerClose: ASSERT_TRUE(RequestWindowClose(Screen(), "Renovo")); break;
    case TEnd::Sigterm: ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0); break;
    case TEnd::Sigint: ASSERT_EQ(::kill(Window.Pid(), SIGINT), 0); break;
    case TEnd::XServerKilled: Display->KillServer(); break;
    case TEnd::Stop: FAIL() << "not an end of the program";
    }
    const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
    ASSERT_FALSE(Exit.TimedOut) << "the program did not end within 2 s";
    EXPECT_FALSE(Exit.Signaled) << "signal " << Exit.Signal;
    EXPECT_EQ(Exit.ExitCode, 0) << Errors();
    EXPECT_EQ(LastLogEntry(), "Finished") << Errors();
    EXPECT_EQ(Stored("fMain", "Width"), std::to_string(ResizedWidth)) << "the layout is saved";
    EXPECT_NE(Stored("Statistics", "RunCount"), "(missing)") << "the settings are saved";
    EXPECT_FALSE(StatusRow().empty()) << "the status file is whole";
    EXPECT_TRUE(Untouched(AppDir));
    if (Child != 0) {
        EXPECT_TRUE(WaitUntil([&] { return Ended(Child); }, EndBound)) << "the archiver's helper lives on";
    }
    EXPECT_EQ(Errors().find("can not"), std::string::npos) << Errors();
}

// Status's Stop during a download or the archiver ends the run within 2 s: nothing is installed,
// the archiver's group is gone, and the window goes on.
class WindowStop : public WindowWait {};

TEST_P(WindowStop, StatusStopEndsTheRunAtOnce) {
    const TWait Wait = std::get<0>(GetParam());
    EnterWait(Wait);
    if (HasFatalFailure()) return;
    ExpectRepaintAfterResize();
    ASSERT_TRUE(PackageUnderWay());
    const pid_t Child = ArchiverChild();
    ASSERT_TRUE(WaitUntil([&] { return !ViewableWindows(Screen(), "Status").empty(); }, 5s));
    ASSERT_TRUE(test::PressButton(Screen(), "Status", *StatusModel, "Stop"));
    EXPECT_TRUE(WaitUntil([&] { return !PackageUnderWay(); }, EndBound)) << "the run did not end within 2 s";
    if (Child != 0) {
        EXPECT_TRUE(WaitUntil([&] { return Ended(Child); }, EndBound)) << "the archiver's helper lives on";
    }
    EXPECT_TRUE(Untouched(AppDir));
    EXPECT_TRUE(MainWindowShown());
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
    ASSERT_FALSE(Exit.TimedOut);
    EXPECT_EQ(Exit.ExitCode, 0) << Errors();
    EXPECT_TRUE(Untouched(AppDir));
    EXPECT_EQ(Errors().find("can not"), std::string::npos) << Errors();
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<TWait, TEnd>>& Info) {
    return WaitName(std::get<0>(Info.param)) + "_" + EndName(std::get<1>(Info.param));
}

INSTANTIATE_TEST_SUITE_P(Ends, WindowWait,
                         ::testing::Combine(::testing::Values(TWait::StartVersion, TWait::ReloadRemoteVersion,
                                                              TWait::Download, TWait::SlowArchiver),
                                            ::testing::Values(TEnd::AltF4, TEnd::WindowManagerClose, TEnd::Sigterm,
                                                              TEnd::Sigint, TEnd::XServerKilled)),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(Runs, WindowStop,
                         ::testing::Combine(::testing::Values(TWait::Download, TWait::SlowArchiver),
                                            ::testing::Values(TEnd::Stop)),
                         CaseName);

// What holds the input when the window manager's close comes.
enum class THold { Menu, Message };

class WindowClose : public WindowRun, public ::testing::WithParamInterface<THold> {};

// A close that comes while a menu or a message holds the input is not lost: the program ends once
// they return, with its settings saved.
TEST_P(WindowClose, ACloseWhileAMenuOrAMessageHoldsTheInputEndsTheProgramOnceTheyReturn) {
    const THold Hold = GetParam();
    if (Hold == THold::Menu) {
        SetRow(Server->Url("/app/"));
        StartWindow();
        ASSERT_TRUE(WaitUntil([&] { return StatusRow().find("1.3.0.0") != std::string::npos; })) << Errors();
        // The File menu opens and holds the keys and the pointer.
        ASSERT_TRUE(SendOtherWindowKey(Screen(), "Renovo", VK_F10));
    } else {
        // The start's check fails at once (nothing listens there) and says so in a message.
        SetRow("http://127.0.0.1:1/app/");
        StartWindow();
        ASSERT_TRUE(WaitUntil([&] { return !ViewableWindows(Screen(), "Warning").empty(); })) << Errors();
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(RequestWindowClose(Screen(), "Renovo"));
    std::this_thread::sleep_for(500ms);
    SaveShot("held");
    if (Hold == THold::Menu) {
        EXPECT_TRUE(MainWindowShown()) << "the menu was not open";
        ASSERT_TRUE(SendOtherWindowKey(Screen(), "Renovo", VK_ESCAPE));
    } else if (!ViewableWindows(Screen(), "Warning").empty()) {
        ASSERT_TRUE(RequestWindowClose(Screen(), "Warning"));
    }
    const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
    ASSERT_FALSE(Exit.TimedOut) << "the close was lost";
    EXPECT_EQ(Exit.ExitCode, 0) << Errors();
    EXPECT_EQ(LastLogEntry(), "Finished") << Errors();
    EXPECT_NE(Stored("fMain", "Width"), "(missing)") << "the layout is saved";
}

INSTANTIATE_TEST_SUITE_P(Holds, WindowClose, ::testing::Values(THold::Menu, THold::Message),
                         [](const ::testing::TestParamInfo<THold>& Info) {
                             return std::string(Info.param == THold::Menu ? "Menu" : "Message");
                         });

} // namespace
} // namespace renovo_test
