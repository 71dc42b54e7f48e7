#pragma once

// One way to drive a program's real window from a test: the fault variables of a child run as
// the fault registry names them, an X server of the test's own with the window manager on it, the
// options text of a start that is no first start, the rule that tells the main window from the
// message boxes of the same title, and menu commands and buttons reached by their captions in the
// program's own window model (never by places or counts written into the test). A new window case
// of Renovo (tests/renovo/RenovoRun.h) is then a few lines:
//   const TComponentPtr<TfMain> Model(new TfMain(nullptr)); // made, never shown
//   test::TProgramDisplay Screen(Root / "wm");
//   ASSERT_TRUE(Screen.Running()) << Screen.Problem();
//   WriteAll(ProgramDir + "Renovo.ini", test::NotAFirstStartOptions());
//   platform::ChildProcess Window = StartWindowRun(Screen.Display(), Root / "errors.txt");
//   ASSERT_TRUE(WaitUntil([&] { return !test::MainWindows(Screen.Display()).empty(); }));
//   ASSERT_TRUE(test::ChooseMenuCommand(Screen.Display(), "Renovo", test::TMenuOpening::FromBar,
//       [&] { return SendOtherWindowKey(Screen.Display(), "Renovo", VK_F10); }, *Model->File1, "Update All"));

#include "platform/os/FaultPoints.h"
#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Menu.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/Wait.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

// The variables of the fault registry (platform/os/FaultPoints), through which a run sets faults.
inline std::vector<std::string> FaultVariables() {
    const std::span<const std::string_view> Names = platform::FaultVariables();
    return std::vector<std::string>(Names.begin(), Names.end());
}
inline bool SetsFaultVariable(const std::vector<std::string>& Assignments) {
    const std::vector<std::string> Names = FaultVariables();
    return std::any_of(Assignments.begin(), Assignments.end(), [&](const std::string& A) {
        return std::any_of(Names.begin(), Names.end(),
                           [&](const std::string& Name) { return A.starts_with(Name + "="); });
    });
}

// A test variable the registry does not read would run the program without its fault.
inline void ExpectKnownFaultVariables(const std::vector<std::string>& Assignments) {
    const std::vector<std::string> Names = FaultVariables();
    for (const std::string& A : Assignments) {
        if (!A.starts_with("RENOVO_TEST_") && !A.starts_with("WEBUPDATE_TEST_")) continue;
        const std::string Name = A.substr(0, A.find('='));
        EXPECT_NE(std::find(Names.begin(), Names.end(), Name), Names.end())
            << Name << " is no variable of the fault registry (platform/os/FaultPoints)";
    }
}

// What the options file of a start with a window holds so that the start is no first start (an
// earlier start with a window stored StartMenuIcon; a first start opens the Global Options), shows
// no splash and asks the maker's server for nothing.
inline const std::string& NotAFirstStartOptions() {
    static const std::string Text = "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n"
                                    "ShowSplashScreenWhenApplicationStarts=0\r\nStartMenuIcon=0\r\n";
    return Text;
}
// Its line that makes a start no first start, for an options text of a test's own.
inline constexpr const char* EarlierWindowStartLine = "StartMenuIcon=0\r\n";

// The program's message boxes carry its title too: a main window is at least this high, a box
// lower (the main window is designed 323 high; a box of many lines stays below this).
inline constexpr int MainWindowMinHeight = 300;
inline bool IsMainWindowSize(int Width, int Height) {
    return Width > 1 && Height >= MainWindowMinHeight;
}
// The main windows and the message boxes of that title on the display, as width x height.
inline std::vector<std::pair<int, int>> MainWindows(const std::string& Display, const std::string& Title = "Renovo") {
    std::vector<std::pair<int, int>> Found;
    for (const auto& [W, H] : ViewableWindows(Display, Title))
        if (IsMainWindowSize(W, H)) Found.push_back({W, H});
    return Found;
}
inline std::vector<std::pair<int, int>> MessageBoxes(const std::string& Display, const std::string& Title = "Renovo") {
    std::vector<std::pair<int, int>> Found;
    for (const auto& [W, H] : ViewableWindows(Display, Title))
        if (W > 1 && H > 1 && !IsMainWindowSize(W, H)) Found.push_back({W, H});
    return Found;
}

// The window manager has announced itself on the display's root window.
inline bool WindowManagerAnnounced(const std::string& Display) {
    platform::ChildProcess Check;
    if (Check.Start({"sh", "-c",
                     "xprop -display \"$0\" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'", Display},
                    "/") != 0)
        return false;
    const platform::ProcessExit Exit = Check.WaitLimited(10000, nullptr, 0);
    return Exit.Ok && !Exit.TimedOut && !Exit.Signaled && Exit.ExitCode == 0;
}

// The window manager (openbox) on a display, started the one way every window test starts it: its
// HOME and XDG folders lie under Home (never the caller's), its output goes nowhere, and it counts
// as running once it has announced itself and had a moment to take requests. A test must fail,
// not pass, when Running() is false.
class TWindowManagerProcess {
public:
    TWindowManagerProcess(const std::string& Display, const std::string& Home) {
        for (const char* Folder : {"/.config", "/.local/share", "/.cache", "/.local/state"})
            std::filesystem::create_directories(Home + Folder);
        if (FProcess.Start({"env", "HOME=" + Home, "XDG_CONFIG_HOME=" + Home + "/.config",
                            "XDG_DATA_HOME=" + Home + "/.local/share", "XDG_CACHE_HOME=" + Home + "/.cache",
                            "XDG_STATE_HOME=" + Home + "/.local/state", "DISPLAY=" + Display, "sh", "-c",
                            "exec openbox --sm-disable >/dev/null 2>&1"},
                           "/") != 0)
            return;
        FRunning = WaitUntil([&] { return WindowManagerAnnounced(Display); }, std::chrono::seconds(20),
                             std::chrono::milliseconds(20));
        // It announces itself before it handles requests.
        if (FRunning) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~TWindowManagerProcess() {
        if (FProcess.Running()) ::kill(FProcess.Pid(), SIGTERM);
        FProcess.Wait();
    }
    TWindowManagerProcess(const TWindowManagerProcess&) = delete;
    TWindowManagerProcess& operator=(const TWindowManagerProcess&) = delete;

    bool Running() const { return FRunning; }

private:
    platform::ChildProcess FProcess;
    bool FRunning = false;
};

// An X server of the test's own (Xvfb) with the window manager on it, for a program started as a
// child; it ends with the object (Reset ends it early, as a server that goes away). Prepare, when
// given, sets the server up before the window manager comes (a desktop's resources); what it
// returns is the problem, empty when it succeeded, and without success there is no window manager.
class TProgramDisplay {
public:
    using TPrepare = std::function<std::string(const std::string& Display)>;
    explicit TProgramDisplay(const std::string& Home, const std::string& Screen = "1280x1024x24",
                             const TPrepare& Prepare = {})
        : FServer(std::make_unique<TPrivateXServer>(TPrivateXServer::TLifetime::Owner, Screen)) {
        if (!FServer->Running()) return;
        FDisplay = FServer->Display();
        if (Prepare) FPrepareProblem = Prepare(FDisplay);
        if (!FPrepareProblem.empty()) return;
        FManager = std::make_unique<TWindowManagerProcess>(FDisplay, Home);
    }

    bool Running() const { return FServer && FServer->Running() && FManager && FManager->Running(); }
    std::string Problem() const {
        if (FDisplay.empty()) return "these tests start their own Xvfb; it could not be started";
        if (!FPrepareProblem.empty()) return FPrepareProblem;
        return "these tests need openbox (scripts/setup.sh installs it)";
    }
    const std::string& Display() const { return FDisplay; }
    // The server goes away under the program (the window manager with it).
    void KillServer() {
        FServer.reset();
        FManager.reset();
    }

private:
    std::unique_ptr<TPrivateXServer> FServer;
    std::unique_ptr<TWindowManagerProcess> FManager;
    std::string FDisplay;
    std::string FPrepareProblem;
};

// Menu commands by caption. How the menu opens decides what its first Down does: a menu opened
// from the bar (F10, Alt and a letter) has its first item selected, a popup none.
enum class TMenuOpening { FromBar, Popup };

// The Down presses that select the item with Caption (accelerator signs aside) in the opened Menu,
// counted on the program's own menu model as the menu window shows it: visible items only, lines
// skipped. -1 when Menu has no such item.
inline int DownsTo(const TMenuItem& Menu, const std::string& Caption, TMenuOpening Opening) {
    int Selectable = 0;
    for (int I = 0; I < Menu.Count(); ++I) {
        const TMenuItem* Item = Menu.Items(I);
        if (!Item->Visible || Item->IsLine()) continue;
        if (StripHotkey(Item->Caption) == StripHotkey(Caption))
            return Opening == TMenuOpening::Popup ? Selectable + 1 : Selectable;
        ++Selectable;
    }
    return -1;
}

// In the window Title on Display: Open opens the menu (a key or a click), then the item with
// Caption in Menu (the program's model of that menu) is selected and chosen. False when the
// window or the item is not there.
inline bool ChooseMenuCommand(const std::string& Display, const std::string& Title, TMenuOpening Opening,
                              const std::function<bool()>& Open, const TMenuItem& Menu, const std::string& Caption) {
    const int Downs = DownsTo(Menu, Caption, Opening);
    if (Downs < 0 || !Open()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int I = 0; I < Downs; ++I)
        if (!SendOtherWindowKey(Display, Title, VK_DOWN)) return false;
    return SendOtherWindowKey(Display, Title, VK_RETURN);
}

// The accelerator (the letter after "&") of the control with Caption among Form's components (a
// window model of the program's own, never shown); 0 when there is none.
inline char AcceleratorOf(const TComponent& Form, const std::string& Caption) {
    for (int I = 0; I < Form.ComponentCount(); ++I)
        if (const auto* Control = dynamic_cast<const TControl*>(Form.Components(I)))
            if (StripHotkey(Control->Caption()) == StripHotkey(Caption)) return HotkeyOf(Control->Caption());
    return 0;
}

// Presses the button with Caption in the window Title on Display by its accelerator (Alt and its
// letter), found in Form, the program's model of that window. False when either is not there.
inline bool PressButton(const std::string& Display, const std::string& Title, const TComponent& Form,
                        const std::string& Caption) {
    const char Key = AcceleratorOf(Form, Caption);
    if (Key == 0) return false;
    const char Upper = Key >= 'a' && Key <= 'z' ? static_cast<char>(Key - 'a' + 'A') : Key;
    return SendOtherWindowKey(Display, Title, static_cast<std::uint16_t>(Upper), ssAlt);
}

} // namespace test
