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

// The window on an X server of its own under openbox.
class WindowRun : public RenovoWindowTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        // The per-user folder exists and an earlier start with a window stored StartMenuIcon (not a first
        // start) and the row is in mode Auto.
        PrepareWindowRun();
        Publish("app");
        // The program's own model of its progress window, which names the button the test
        // reaches by its caption.
        StatusModel.reset(new TfStatus(nullptr));
        StartDisplay();
    }

    std::string IniName() const { return ProgramDir + "Renovo.ini"; }
    std::string LogName() const { return ProgramDir + "Log/Renovo.log"; }

    void SetRow(const std::string& Web) { SetTable("1,app," + AppDir + "app,," + Web + "\r\n"); }

    bool BoxShown() { return !test::MessageBoxes(Screen()).empty(); }

    // The row menu's "Reload Remote Version" (a right click on the row, then the keys).
    void ReloadRemoteVersion() {
        ASSERT_TRUE(test::ChooseMenuCommand(
            Screen(), "Renovo", test::TMenuOpening::Popup,
            [&] { return SendOtherWindowClick(Screen(), "Renovo", 60, RowY, mbRight); },
            *MainModel().PopupMenu1->Items(), "Reload Remote Version"));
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

    // The grid's first data row, in the window's client area.
    static constexpr int RowY = 50;

    TComponentPtr<TfStatus> StatusModel;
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
            test::LoopbackServer::Answer Slow;
            Slow.Body = "1.3.0.0" + std::string(200, ' ') + "\n";
            Slow.TrickleBytes = 1;
            Slow.TrickleIntervalMs = 1000;
            Server->SetAnswer("/app/version.txt", Slow);
            ASSERT_TRUE(GiveCommand([&] { ReloadRemoteVersion(); },
                                    [&] { return Server->RequestCount("/app/version.txt") >= 2; }))
                << "the reload did not start";
            break;
        }
        case TWait::Download: {
            SetRow(Server->Url("/app/"));
            TricklePackage();
            StartWindow();
            ASSERT_TRUE(WaitUntil([&] { return StatusRow().find("1.3.0.0") != std::string::npos; })) << Errors();
            ASSERT_TRUE(UpdateAll([&] { return Server->RequestCount("/app/app.zip") >= 1; }))
                << "the download did not start";
            break;
        }
        case TWait::SlowArchiver:
            SetRow(Server->Url("/app/"));
            InstallSlowArchiver();
            StartWindow();
            ASSERT_TRUE(WaitUntil([&] { return StatusRow().find("1.3.0.0") != std::string::npos; })) << Errors();
            ASSERT_TRUE(UpdateAll([&] { return ArchiverChild() != 0; })) << "the archiver did not start";
            break;
        }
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
    ASSERT_NO_FATAL_FAILURE(ExpectSigtermEnds());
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
