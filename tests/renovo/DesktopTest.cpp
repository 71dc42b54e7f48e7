// The program as a desktop sees it: the class of its windows, as the window
// manager takes them on, and the desktop entries its first run writes, with
// the Global Options that the first run shows over them.

#include "tests/renovo/RenovoRun.h"

#include "frame/uCommon.h"
#include "frame/ufOptions.h"
#include "platform/ui/ClientWindows.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DesktopEntryCheck.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/WindowManager.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

namespace {

using namespace renovo_test;

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

std::vector<TClientWindow> WindowsOf(const std::string& ClassName) {
    std::vector<TClientWindow> Found;
    for (const TClientWindow& W : ClientWindows())
        if (W.ClassName == ClassName || W.ManagedClassName == ClassName || W.InstanceName == "renovo")
            Found.push_back(W);
    return Found;
}

TEST_F(RenovoTest, WindowsAndEntriesNameTheProgram) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    SetTable("");
    // No quiet self-update check: it would ask the maker's server.
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n");
    fs::create_directories(ProgramDir + "Graphics");
    fs::copy_file(std::string(RENOVO_BIN_DIR) + "/Graphics/Renovo.png", ProgramDir + "Graphics/Renovo.png");
    platform::ChildProcess Child;
    ASSERT_EQ(
        Child.Start(Command({}, {"DISPLAY=" + std::string(std::getenv("DISPLAY"))}, Root / "stderr.txt"), Root.Path()),
        0);
    // The first run shows the main window and the Global Options over it.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (WindowsOf("Renovo").size() < 2 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(WindowsOf("Renovo").size(), 2u) << ReadAll(Root / "stderr.txt");
    bool SawDialog = false;
    for (const TClientWindow& W : WindowsOf("Renovo")) {
        SCOPED_TRACE(W.Title);
        EXPECT_EQ(W.InstanceName, "renovo");
        EXPECT_EQ(W.ClassName, "Renovo");
        EXPECT_EQ(W.ManagedClassName, "Renovo") << "the window manager took the window on with its class";
        if (W.Title == "Global Options") {
            SawDialog = true;
            EXPECT_GT(W.MaxWidth, 0);
            EXPECT_EQ(W.MinWidth, W.MaxWidth) << "a dialog of fixed size";
            EXPECT_EQ(W.MinHeight, W.MaxHeight);
        }
    }
    EXPECT_TRUE(SawDialog);

    // The Start-menu entry of the first run names the program's picture and window class.
    const std::string Entry = Root / "data/applications/Renovo/Renovo.desktop";
    ASSERT_TRUE(fs::exists(Entry));
    EXPECT_EQ(test::DesktopEntryValue(Entry, "Icon"), ProgramDir + "Graphics/Renovo.png");
    EXPECT_EQ(test::DesktopEntryValue(Entry, "StartupWMClass"), "Renovo");
    EXPECT_TRUE(test::PassesDesktopFileValidate(Entry));

    kill(Child.Pid(), SIGTERM);
    Child.Wait();
}

// Whether each check box of the Global Options window on the screen is checked:
// the window is drawn again in this process with each box both ways, and the
// pixels of the box that differ between the two ways decide.
class TOptionBoxes {
public:
    TOptionBoxes() {
        Values = GlobalOptionValues();
        Replica = MakeForm<TfOptions>();
        Replica->SetCaption("Global Options");
        Replica->Options = GlobalOptions();
        Replica->Params = Values;
        Replica->CreateControls();
        Replica->Show();
        // Read once the window manager has taken it on and put it on the screen.
        LoopUntil([&] {
            const std::uint64_t Id = ClientWindowOf(*Replica).Id;
            for (const TClientWindow& W : ClientWindows())
                if (Id != 0 && W.Id == Id && !W.ManagedClassName.empty()) return true;
            return false;
        });
        const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < Until) Application().ProcessMessages();
        for (const bool Checked : {false, true}) {
            for (int I = 0; I < GlobalOptionCount; ++I)
                if (auto* Box = dynamic_cast<TCheckBox*>(Replica->OptionControl(I))) Box->SetChecked(Checked);
            Replica->Invalidate();
            for (int I = 0; I < 20; ++I) Application().ProcessMessages();
            Drawn[Checked] = ReadShownPixels(*Replica);
        }
    }

    int Width() const { return Replica->ClientWidth(); }
    int Height() const { return Replica->ClientHeight(); }

    // Screen: the window's client area as the screen shows it (rows top down).
    std::optional<bool> Checked(const std::vector<std::uint32_t>& Screen, int Option) const {
        TControl* Box = Replica->OptionControl(Option);
        if (!Box || Screen.size() != Drawn[0].size() || Drawn[0].size() != Drawn[1].size()) return std::nullopt;
        int Off = 0, On = 0;
        for (int Y = Box->Top(); Y < Box->Top() + Box->Height(); ++Y)
            for (int X = Box->Left(); X < Box->Left() + Box->Width(); ++X) {
                const std::size_t At = static_cast<std::size_t>(Y * Width() + X);
                if (Drawn[0][At] == Drawn[1][At]) continue;
                Off += Screen[At] == Drawn[0][At];
                On += Screen[At] == Drawn[1][At];
            }
        if (Off == On) return std::nullopt;
        return On > Off;
    }

private:
    TParams Values;
    TComponentPtr<TfOptions> Replica;
    std::vector<std::uint32_t> Drawn[2];
};

// The first start with a window makes the menu and desktop entries that the
// options' defaults ask for, making the folders that are missing, and its Global
// Options show them checked; OK without a change keeps entries and options.
TEST_F(RenovoTest, TheFirstStartMakesTheEntriesOfItsOptionsAndShowsThemChecked) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    const TOptionBoxes Boxes;
    struct Case {
        const char* Name;
        bool ApplicationsFolder; // the menu's applications folder exists before
        bool UpdateFirst;        // the logon update ran before, without a window
    };
    for (const Case C : {Case{"a new account", false, false}, Case{"an existing applications folder", true, false},
                         Case{"after a logon update", false, true}}) {
        SCOPED_TRACE(C.Name);
        for (const char* Name : {"home", "config", "data", "cache", "state"}) fs::remove_all(Root / Name);
        if (C.ApplicationsFolder) fs::create_directories(Root / "data/applications");
        SetTable("");
        // No quiet self-update check: it would ask the maker's server.
        WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n");
        if (C.UpdateFirst) {
            const RunResult Update = Start({"AutoUpdate"});
            ASSERT_EQ(Update.ExitCode, 0) << Update.Errors;
            ASSERT_FALSE(fs::exists(Root / "data/applications/Renovo")) << "a run without a window makes no entry";
        }
        platform::ChildProcess Child;
        ASSERT_EQ(Child.Start(Command({}, {}, Root / "stderr.txt"), Root.Path()), 0);
        std::optional<TClientWindow> Dialog;
        ASSERT_TRUE(WaitFor([&] { return (Dialog = ShownWindow("Global Options")).has_value(); }, 30))
            << "the first start shows the Global Options\n"
            << ReadAll(Root / "stderr.txt");

        const std::string Menu = Root / "data/applications/Renovo/Renovo.desktop";
        const std::string Desktop = Root / "home/Desktop/Renovo.desktop";
        for (const std::string& Entry : {Menu, Desktop}) {
            ASSERT_TRUE(fs::is_regular_file(Entry)) << Entry;
            EXPECT_TRUE(test::PassesDesktopFileValidate(Entry));
            EXPECT_EQ(test::DesktopEntryValue(Entry, "Exec"), "\"" + ProgramDir + "renovo\"");
        }
        EXPECT_EQ(access(Desktop.c_str(), X_OK), 0) << "desktops start only entries that may be executed";
        const std::string MenuEntry = ReadAll(Menu), DesktopEntry = ReadAll(Desktop);

        // The boxes as the screen shows them, once the window is drawn.
        ASSERT_EQ(Dialog->Width, Boxes.Width());
        ASSERT_EQ(Dialog->Height, Boxes.Height());
        const TRect Area = Rect(Dialog->Left, Dialog->Top, Dialog->Left + Dialog->Width, Dialog->Top + Dialog->Height);
        const std::vector<std::pair<int, bool>> Expected = {
            {goStartMenuIcon, true}, {goDesktopIcon, true}, {goQuickLaunchIcon, false}, {goRunAfterStartUp, false}};
        std::string Seen;
        auto Shown = [&] {
            const std::vector<std::uint32_t> Screen = ReadScreenPixels(Area);
            bool All = true;
            Seen.clear();
            for (const auto& [Option, On] : Expected) {
                const std::optional<bool> Checked = Boxes.Checked(Screen, Option);
                Seen += " " + GlobalOptions()[static_cast<std::size_t>(Option)].Name + "=" +
                        (Checked ? (*Checked ? "checked" : "unchecked") : "unclear");
                All = All && Checked == On;
            }
            return All;
        };
        EXPECT_TRUE(WaitFor(Shown, 10)) << "Start Menu Icon and Desktop Icon checked, the others not; seen:" << Seen;

        // OK without a change: the window closes and nothing changes.
        QueueClientWindowKey(Dialog->Id, VK_RETURN);
        ASSERT_TRUE(WaitFor([] { return !ShownWindow("Global Options"); }, 10));
        // The main window comes up once the first start's window is closed.
        ASSERT_TRUE(
            WaitFor([] { return ShownWindow("Renovo") && RequestWindowClose(std::getenv("DISPLAY"), "Renovo"); }, 20));
        const platform::ProcessExit End = Child.WaitLimited(20000, nullptr, 0);
        EXPECT_TRUE(End.Ok && !End.TimedOut && End.ExitCode == 0) << ReadAll(Root / "stderr.txt");
        EXPECT_EQ(ReadAll(Menu), MenuEntry);
        EXPECT_EQ(ReadAll(Desktop), DesktopEntry);
        const std::string Ini = ReadAll(ProgramDir + "Renovo.ini");
        for (const char* Key : {"StartMenuIcon", "DesktopIcon"}) {
            const std::size_t At = Ini.find(std::string("\n") + Key + "=");
            ASSERT_NE(At, std::string::npos) << Key << " in\n" << Ini;
            EXPECT_NE(Ini.compare(At + 2 + std::strlen(Key), 2, "0\r"), 0) << Key << " is stored on";
        }
    }
}

} // namespace
