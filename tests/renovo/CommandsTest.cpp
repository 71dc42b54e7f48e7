// The program's commands as a user reaches them, with the real program as a child under a window
// manager and driven by the window system's input: Run starts the programs of the rows as the
// desktop starts programs, Del asks whatever the row menu showed before, Enter presses the focused
// button of a dialog, and a key made as a message closes by itself starts no install.

#include "tests/renovo/RenovoRun.h"

#include "frame/uCommon.h"
#include "frame/ufOptions.h"
#include "platform/ui/ClientWindows.h"
#include "platform/ui/InputGuard.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/WindowManager.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace renovo_test;
using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

// The first key press that the program's guard judged after the last fence before it, from the
// guard's record ("input fence <time>", "input key-press <time> held|passed"), in the window
// system's milliseconds.
struct TKeyAfterFence {
    std::int64_t GapMs;
    bool Held;
};
std::optional<TKeyAfterFence> KeyAfterFence(const std::string& Record) {
    std::istringstream Lines(Record);
    std::optional<std::uint32_t> Fence;
    for (std::string Line; std::getline(Lines, Line);) {
        std::istringstream Words(Line);
        std::string Source, Kind, Verdict;
        std::uint32_t Time = 0;
        if (!(Words >> Source >> Kind >> Time) || Source != "input") continue;
        Words >> Verdict;
        if (Kind == "fence") Fence = Time;
        if (Kind == "key-press" && Fence) return TKeyAfterFence{std::int32_t(Time - *Fence), Verdict == "held"};
    }
    return std::nullopt;
}

class Commands : public RenovoTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
        MakeRuntimeFolder();
    }
    void TearDown() override {
        if (Window.Running()) {
            ::kill(Window.Pid(), SIGKILL);
            Window.Wait();
        }
    }

    static std::string Screen() {
        const char* Name = std::getenv("DISPLAY");
        return Name ? Name : "";
    }

    // An earlier start with a window stored its settings: no Global Options over the window, no
    // splash and no check of the program's own version.
    void NotTheFirstStart() {
        WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n"
                                            "ShowSplashScreenWhenApplicationStarts=0\r\n" +
                                                std::string(EarlierWindowStart));
    }

    void StartWindow(const TArrayOfString& Extra = {}) {
        TArrayOfString Env = {"DISPLAY=" + Screen(), "XDG_RUNTIME_DIR=" + Root / "run"};
        Env.insert(Env.end(), Extra.begin(), Extra.end());
        ASSERT_EQ(Window.Start(Command({}, Env, ErrorsName()), Root.Path()), 0);
        ASSERT_TRUE(WaitUntil([&] { return MainWindowShown(); })) << Errors();
        // Managed and drawn before the first input.
        std::this_thread::sleep_for(500ms);
    }
    std::string ErrorsName() { return Root / "window-errors.txt"; }
    std::string Errors() { return ReadAll(ErrorsName()); }

    static bool Shown(const std::string& Title) { return !ViewableWindows(Screen(), Title).empty(); }
    // The main window (the message box of the same title is lower).
    static bool MainWindowShown() {
        for (const auto& [W, H] : ViewableWindows(Screen(), "Renovo"))
            if (H >= 250) return true;
        return false;
    }

    void Key(const std::string& Title, std::uint16_t Code, TShiftState Shift = 0) {
        ASSERT_TRUE(SendOtherWindowKey(Screen(), Title, Code, Shift)) << Title;
        std::this_thread::sleep_for(150ms);
    }
    void Click(int X, int Y, TMouseButton Button = mbLeft) {
        ASSERT_TRUE(SendOtherWindowClick(Screen(), "Renovo", X, Y, Button));
        std::this_thread::sleep_for(300ms);
    }

    // The grid's first data row, in the window's client area, and a place below every row.
    static constexpr int RowY = 50;
    static constexpr int BelowRowsY = 220;

    platform::ChildProcess Window;
};

// An executable script without extension runs in its own folder with no opener asked; a file
// that is not executable goes to the desktop's opener (here a script of the test in PATH).
TEST_F(Commands, RunStartsAnExecutableScriptInItsFolderAndHandsOtherFilesToTheOpener) {
    const std::string ToolDir = Root / "apps/tool/";
    WriteAll(ToolDir + "tool", "#!/bin/sh\npwd >ran.txt\n");
    fs::permissions(ToolDir + "tool", fs::perms::owner_all);
    const std::string NotesDir = Root / "apps/notes/";
    WriteAll(NotesDir + "notes.txt", "#!/bin/sh\ntouch never-ran\n");
    fs::permissions(NotesDir + "notes.txt", fs::perms::owner_read | fs::perms::owner_write);
    const std::string Opened = Root / "opened.txt";
    WriteAll(Root / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + Opened + "'\n");
    fs::permissions(Root / "bin/xdg-open", fs::perms::owner_all);
    SetTable("1,tool," + ToolDir + "tool,,\r\n2,notes," + NotesDir + "notes.txt,,\r\n");
    // Disabled rows: no version is fetched, and Run still runs them.
    SetModes({{1, "Disabled"}, {2, "Disabled"}});
    NotTheFirstStart();
    const char* Path = std::getenv("PATH");
    StartWindow({"PATH=" + Root / "bin" + ":" + (Path ? Path : "/usr/bin:/bin")});

    // Both rows are selected at the start; the row menu's fourth item is "Run...".
    Click(60, RowY, mbRight);
    for (int I = 0; I < 4; ++I) Key("Renovo", VK_DOWN);
    Key("Renovo", VK_RETURN);

    EXPECT_TRUE(
        WaitFor([&] { return ReadAll(ToolDir + "ran.txt") == ToolDir.substr(0, ToolDir.size() - 1) + "\n"; }, 20))
        << "the script did not run in its folder: '" << ReadAll(ToolDir + "ran.txt") << "'\n"
        << Errors();
    EXPECT_TRUE(WaitFor([&] { return ReadAll(Opened) == NotesDir + "notes.txt\n"; }, 20))
        << "the opener got '" << ReadAll(Opened) << "'";
    EXPECT_FALSE(fs::exists(NotesDir + "never-ran"));
    EXPECT_TRUE(Window.Running());
}

// The row menu opened on the empty grid shows every row command disabled; after it the Del key
// still asks about the row selected then: the key asks the command, not what the menu left.
TEST_F(Commands, DelAsksAboutTheSelectedRowAfterTheRowMenuOpenedOnTheEmptyGrid) {
    const std::string Dir = InstallOld("app");
    SetTable("1,app," + Dir + "app,,\r\n");
    SetModes({{1, "Disabled"}});
    NotTheFirstStart();
    StartWindow();

    Click(60, BelowRowsY, mbRight);
    Key("Renovo", VK_ESCAPE);
    Click(60, RowY);
    Key("Renovo", VK_DELETE);
    EXPECT_TRUE(WaitFor([] { return Shown("Confirmation"); }, 15)) << "Del asked nothing\n" << Errors();
    Key("Confirmation", VK_ESCAPE);
    EXPECT_TRUE(Window.Running());
}

// The first start's Global Options: a click on the window colour's "..." opens the colour dialog
// and leaves the focus on the button; Enter then presses the button again (another colour dialog)
// instead of closing the options as OK.
TEST_F(Commands, EnterOnTheFocusedEllipsisButtonPressesItInsteadOfClosingTheDialog) {
    SetTable("");
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n"
                                        "ShowSplashScreenWhenApplicationStarts=0\r\n");
    // The button's place, from the same window made in this process.
    auto Replica = MakeForm<TfOptions>();
    Replica->SetCaption("Global Options");
    Replica->Options = GlobalOptions();
    auto Values = GlobalOptionValues();
    Replica->Params = Values;
    Replica->CreateControls();
    const auto* Ellipsis = dynamic_cast<const TControl*>(Replica->FindComponent("Edit6"));
    ASSERT_NE(Ellipsis, nullptr) << "the window colour's \"...\" button";
    const int X = Ellipsis->Left() + Ellipsis->Width() / 2, Y = Ellipsis->Top() + Ellipsis->Height() / 2;
    Replica.reset();

    ASSERT_EQ(Window.Start(Command({}, {"DISPLAY=" + Screen(), "XDG_RUNTIME_DIR=" + Root / "run"}, ErrorsName()),
                           Root.Path()),
              0);
    ASSERT_TRUE(WaitFor([] { return Shown("Global Options"); }, 30)) << Errors();
    std::this_thread::sleep_for(700ms);
    // The colour dialog: the program's one window besides the main window and the options.
    const auto ColourDialog = []() -> std::optional<TClientWindow> {
        for (const TClientWindow& W : ClientWindows())
            if (W.InstanceName == "renovo" && W.Title != "Global Options" && W.Title != "Renovo" &&
                !ViewableWindows(Screen(), W.Title).empty())
                return W;
        return std::nullopt;
    };
    ASSERT_TRUE(SendOtherWindowClick(Screen(), "Global Options", X, Y));
    ASSERT_TRUE(WaitFor([&] { return ColourDialog().has_value(); }, 15)) << "the click opened no colour dialog";
    QueueClientWindowKey(ColourDialog()->Id, VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !ColourDialog().has_value(); }, 15));
    // A keyboard's keys reach the options only once the window manager gave them the focus again
    // (which gives it back to the button).
    ASSERT_TRUE(WaitFor([] { return FocusedWindowTitle(Screen()) == "Global Options"; }, 15));
    std::this_thread::sleep_for(300ms);

    Key("Global Options", VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return ColourDialog().has_value(); }, 15)) << "Enter did not press the button";
    EXPECT_TRUE(Shown("Global Options")) << "Enter closed the dialog";
}

// At the start every row is selected and Enter in the table runs Update. A warning that closes by
// its countdown, with Enter sent the moment it goes, installs nothing; the same Enter a little
// later, made in the table, does.
TEST_F(Commands, AKeyMadeAsAWarningClosesByItselfStartsNoInstall) {
    const std::string Dir = InstallOld("app");
    Publish("app");
    SetTable("1,app," + Dir + "app,," + Server->Url("/app/") + "\r\n2,gone," + Root / "apps/gone/gone,," +
             Server->Url("/gone/") + "\r\n");
    SetModes({{1, "Manual"}, {2, "Manual"}});
    NotTheFirstStart();
    const std::string Record = Root / "input-record.txt";
    StartWindow({"RENOVO_TEST_RECORD=" + Record});

    // The start's check cannot fetch the second row's version: a warning that closes itself.
    ASSERT_TRUE(WaitFor([] { return Shown("Warning"); }, 30)) << Errors();
    ASSERT_TRUE(WaitUntil([] { return !Shown("Warning"); }, 40s)) << "the warning did not close by itself";
    // The key comes once the table has the focus again, well within the moment a person needs to
    // see that the warning went.
    const auto Gone = std::chrono::steady_clock::now();
    test::WaitUntil([] { return FocusedWindowTitle(Screen()) == "Renovo"; }, 300ms, 2ms);
    const std::size_t Asked = Server->RequestCount("/app/version.txt");
    ASSERT_TRUE(SendOtherWindowKey(Screen(), "Renovo", VK_RETURN));
    const auto Late = std::chrono::steady_clock::now() - Gone;
    ASSERT_LT(Late, std::chrono::milliseconds(platform::InputSettleMs))
        << "the machine was too slow to send the key as the warning went";
    // An update run would first fetch the published versions again (and warn about the second row).
    std::this_thread::sleep_for(3s);
    // The program's guard recorded, in the window system's time, when it set the fence and when the
    // key came: the key came in the moment after the warning went, which the fence covers from when
    // the warning is gone (not from when its countdown ended).
    const std::optional<TKeyAfterFence> Judged = KeyAfterFence(ReadAll(Record));
    ASSERT_TRUE(Judged) << "no key after a fence in the record:\n" << ReadAll(Record);
    const auto SinceGone = std::chrono::duration_cast<std::chrono::milliseconds>(Late).count();
    EXPECT_GE(Judged->GapMs, 0) << ReadAll(Record);
    EXPECT_LT(Judged->GapMs, std::int64_t(platform::InputSettleMs))
        << "the key came " << Judged->GapMs << " ms after the fence, " << SinceGone << " ms after the warning went";
    // Before the key the test only saw the warning go (a few milliseconds after it went, at most this).
    constexpr std::int64_t SeenGoneMs = 100;
    EXPECT_LE(Judged->GapMs, SinceGone + SeenGoneMs)
        << "the fence was set before the warning went: " << Judged->GapMs << " ms before the key, which came "
        << SinceGone << " ms after the warning went";
    EXPECT_TRUE(Judged->Held) << "the guard let the key through";
    EXPECT_EQ(Server->RequestCount("/app/version.txt"), Asked) << "the key meant for the warning started an update";
    EXPECT_FALSE(Shown("Warning"));
    EXPECT_TRUE(Untouched(Dir));

    // The same key made in the table runs the update, which installs the first row.
    Key("Renovo", VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return Server->RequestCount("/app/version.txt") > Asked; }, 15))
        << "Enter in the table did not start an update\n"
        << Errors();
    ASSERT_TRUE(WaitFor([] { return Shown("Warning"); }, 30)) << "the second row's version came";
    Key("Warning", VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return ReadAll(Dir + "app") == "new program"; }, 30)) << Errors();
}

// A text field of the program's own dialogs: a paste of 1 MiB that its owner sends in pieces is
// refused with a message, and the program goes on.
TEST_F(Commands, AMegabytePastedInPiecesIntoADialogsFieldIsRefusedWithAMessage) {
    SetTable("");
    SetModes({});
    NotTheFirstStart();
    StartWindow();
    // Options > Custom Web Address..., by the menus' keys.
    Key("Renovo", 'O', ssAlt);
    Key("Renovo", 'C');
    ASSERT_TRUE(WaitFor([] { return Shown("Custom Web Address"); }, 15)) << Errors();
    ASSERT_TRUE(WaitFor([] { return FocusedWindowTitle(Screen()) == "Custom Web Address"; }, 15));
    std::this_thread::sleep_for(300ms);

    TSelectionOwner Owner(Screen(), std::string(1 << 20, 'x'), 64 * 1024);
    ASSERT_TRUE(Owner.Owning());
    Key("Custom Web Address", 'V', ssCtrl);
    ASSERT_TRUE(WaitFor([&] { return Owner.TransfersDone() > 0 || !Window.Running(); }, 60))
        << "the transfer did not end (pieces sent: " << Owner.PiecesSent() << ")";
    EXPECT_GT(Owner.PiecesSent(), 1);
    // The message box carries the program's name, as its main window does, and is smaller.
    const auto Box = []() -> std::optional<TClientWindow> {
        for (const TClientWindow& W : ClientWindows())
            if (W.InstanceName == "renovo" && W.Title == "Renovo" && W.Height < 250) return W;
        return std::nullopt;
    };
    ASSERT_TRUE(WaitFor([&] { return Box().has_value(); }, 30)) << "no message said why the paste was refused";
    EXPECT_TRUE(Window.Running()) << Errors();
    QueueClientWindowKey(Box()->Id, VK_RETURN);
    EXPECT_TRUE(WaitFor([&] { return !Box().has_value(); }, 15));
    EXPECT_TRUE(Shown("Custom Web Address"));
    EXPECT_TRUE(Window.Running()) << Errors();
}

} // namespace
