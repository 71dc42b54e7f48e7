/*
 * Starts the program's common frame around a small main window and checks what the frame adds:
 * menu items, start entries, the update check, tool buttons, window colours and the splash window.
 * The fixture prepares the options file and the command line, runs CommonCreate, then builds a
 * form with a bare File, Options and Help menu. Most tests set how the start should look and hand
 * the form to CommonForm, which fills the menus. Options, parameters, hooks and file names are
 * global state, so TearDown frees the frame and resets the hooks before the next test starts its
 * own.
 */
#include "frame/uAPI.h"
#include "frame/uAbout.h"
#include "frame/uCommon.h"
#include "frame/uGetInt.h"
#include "frame/uGetStr.h"
#include "frame/uGetTime.h"
#include "frame/uMemStatus.h"
#include "frame/uMsgDlg.h"
#include "frame/uSplash.h"
#include "frame/ufOptions.h"
#include "frame/ufStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uNewThread.h"
#include "base/uParams.h"
#include "base/uProjectInfo.h"
#include "controls/uDForm.h"
#include "platform/os/Shell.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

namespace {

// The menu takes ownership of the new item; the returned pointer is borrowed and is good only
// while the item stays in the menu.
TMenuItem* AddTop(TMainMenu* Menu, const std::string& Name, const std::string& Caption) {
    auto Item = std::make_unique<TMenuItem>(Menu);
    Item->SetName(Name);
    Item->Caption = Caption;
    return Menu->Items()->Add(std::move(Item));
}

// Separators appear as "-", so one comparison checks the items, their order and where the lines
// stand, as in {"Open1", "-", "Exit1"}.
std::vector<std::string> Names(const TMenuItem* Item) {
    std::vector<std::string> Result;
    for (int I = 0; I < Item->Count(); ++I) Result.push_back(Item->Items(I)->IsLine() ? "-" : Item->Items(I)->Name());
    return Result;
}

// The menu and form pointers are borrowed. The two temporary folders belong to the fixture object,
// so no test sees the options or log of another.
class CommonWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
        InitializeTestFolders();
        // The file names and the stored options must be in place before CommonCreate. Stored entry
        // options are what make this a later start, with no entries made and no options window
        // opened.
        MainIniFileName = Folder / "Tool.ini";
        MainLogFileName = Folder / "Tool.log";
        // An earlier start with a window stored the entries' options.
        WriteAll(MainIniFileName, test::NotAFirstStartOptions());
        CommonCommandLine() = "tool";
        // Stands in for the Global Options window and counts its openings. The count tells a first
        // start, which opens it once, from a later one.
        SetGlobalOptionsWindow([this] { ++OptionsWindows; });
        CommonCreate(false);
        // After the start, which made the message dialog the message window.
        Script = std::make_unique<TMessageScript>();
        // Lets worker threads hand calls to the main thread. They wait in a queue until the main
        // thread runs them, which the update check test does by hand.
        SetMainThreadCallHook(RunOnMainThread);
        Main = Application().CreateForm<TDForm>();
        Main->SetName("fMain");
        Menu = Main->Make<TMainMenu>();
        File = AddTop(Menu, "File1", "&File");
        // File has an item of its own, while Options and Help stay empty. The menu test needs both
        // to see that a separator goes only after existing items.
        File->Add("&Open...")->SetName("Open1");
        Options = AddTop(Menu, "Options1", "&Options");
        Help = AddTop(Menu, "Help1", "&Help");
    }
    void TearDown() override {
        // Entries outlive the frame that made them, so they are deleted here and cannot pass for
        // the work of a later test.
        ShortcutAction(TShortcutKind::StartMenu, TShortcutOp::Delete);
        ShortcutAction(TShortcutKind::Desktop, TShortcutOp::Delete);
        // The frame goes before the script, so a message raised while it closes still reaches the
        // script and not a real window.
        CommonFree();
        Script.reset();
        // The handler captured this fixture, so it must be gone before the fixture is.
        SetGlobalOptionsWindow(nullptr);
        SetMainThreadCallHook(nullptr);
        UnregisterAllParams();
        WindowTest::TearDown();
    }

    TTempFolder Runtime;
    TTempFolder Folder;
    std::unique_ptr<TMessageScript> Script;
    int OptionsWindows = 0;
    TDForm* Main = nullptr;
    TMainMenu* Menu = nullptr;
    TMenuItem* File = nullptr;
    TMenuItem* Options = nullptr;
    TMenuItem* Help = nullptr;
};

// A desktop with no program for log files: "View Log File" says so and names the log, with no
// error code.
TEST_F(CommonWindowTest, ViewLogFileWithoutAProgramForItNamesTheFile) {
    AppDataProgramDirExisted = true;
    CommonForm(Main);
    const std::string Opener = Folder / "opener.sh";
    // xdg-open's answer when it finds no method to open the file.
    WriteAll(Opener, "#!/bin/sh\nexit 3\n");
    // Gives the script its execute permission; without it the script could not be started.
    std::filesystem::permissions(Opener, std::filesystem::perms::owner_all);
    platform::SetShellOpener(Opener);
    ASSERT_TRUE(MainLog());
    const std::string LogName = MainLog()->FileName();
    // Item 3 of Options is Log1 and its item 0 is ViewLogFile1. The menu test below pins these
    // positions.
    Options->Items(3)->Items(0)->Click();
    // The click does not wait for the opener, and its failure is reported later through the
    // message loop. The sleeps add up to at most 2000 × 5 ms, ten seconds.
    for (int I = 0; I < 2000 && ShellOpenRunning() > 0; ++I) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reset before the checks that follow, because a failed ASSERT leaves the test at once.
    platform::SetShellOpener({});
    ASSERT_EQ(ShellOpenRunning(), 0);
    ASSERT_EQ(Script->Posted.size(), 1u);
    // The script keeps the text and its parameters apart, so they are joined here to compare what
    // the user would read.
    EXPECT_EQ(ReplaceParams(Script->Posted[0].Text, Script->Posted[0].Params),
              "No program could open this file:\n'" + LogName + "'");
}

TEST_F(CommonWindowTest, MainMenuGetsTheCommonItems) {
    AppDataProgramDirExisted = true;
    CommonForm(Main);
    EXPECT_EQ(Names(File), (std::vector<std::string>{"Open1", "-", "Exit1"}));
    EXPECT_EQ(Names(Options), (std::vector<std::string>{"GlobalOptions1", "Sounds1", "ViewIniFile1", "Log1"}))
        << "an empty item gets no separator first";
    EXPECT_EQ(Names(Help),
              (std::vector<std::string>{"WebHomepage1", "Messages1", "Parameters1", "-", "CheckForUpdate1", "About"}))
        << "no local help page, no Local Homepage";
    TMenuItem* Exit = File->Items(2);
    EXPECT_EQ(Exit->Caption, "Exit");
    EXPECT_EQ(ShortCutToText(Exit->ShortCut), "Alt+F4");
    struct Caption {
        TMenuItem* Item;
        const char* Text;
    };
    // Help's item 3 is the separator and has no caption to check, so the list goes from item 2 to
    // item 4.
    for (const Caption& C : {Caption{Options->Items(0), "Global Options..."}, Caption{Options->Items(1), "Sounds..."},
                             Caption{Options->Items(2), "View Options File"}, Caption{Options->Items(3), "Log"},
                             Caption{Help->Items(0), "Web Homepage"}, Caption{Help->Items(1), "View Messages..."},
                             Caption{Help->Items(2), "View Parameters..."},
                             Caption{Help->Items(4), "Check For Update..."}, Caption{Help->Items(5), "About..."}})
        EXPECT_EQ(C.Item->Caption, C.Text) << C.Item->Name();
    TMenuItem* Log = Options->Items(3);
    EXPECT_EQ(Names(Log), (std::vector<std::string>{"ViewLogFile1", "ViewAllLogFiles1", "LoggingLevel1"}));
    TMenuItem* Levels = Log->Items(2);
    EXPECT_EQ(Names(Levels), (std::vector<std::string>{"Confirmation21", "Debug21", "Information21", "Warning21",
                                                       "Error21", "FatalError21", "None21"}));
    EXPECT_TRUE(Menu->OwnerDraw);
    EXPECT_TRUE(Help->Items(4)->OnMeasureItem) << "the items are owner-drawn";

    // The logging level: the item of the log's level is checked; a click sets and checks another.
    ASSERT_TRUE(MainLog());
    // The items stand in the order of the level values, so a level serves directly as an index:
    // mlError picks Error21.
    EXPECT_TRUE(Levels->Items(MainLog()->LoggingLevel())->Checked);
    Levels->Items(mlError)->Click();
    EXPECT_EQ(MainLog()->LoggingLevel(), mlError);
    EXPECT_TRUE(Levels->Items(mlError)->Checked);
    for (int I = 0; I < Levels->Count(); ++I)
        if (I != mlError) {
            EXPECT_FALSE(Levels->Items(I)->Checked) << I;
        }

    // Parameters were registered and the first run did not happen.
    for (const char* Name : {"Help", "Minimized", "Exit"})
        EXPECT_NE(std::find(Params().Names.begin(), Params().Names.end(), Name), Params().Names.end()) << Name;
    EXPECT_EQ(OptionsWindows, 0);
    EXPECT_FALSE(ShortcutAction(TShortcutKind::StartMenu, TShortcutOp::Test));

    // Exit closes the main window.
    Main->Show();
    Exit->Click();
    // Closing only hides the form, so Main can still be read here.
    EXPECT_FALSE(Main->Visible());
}

TEST_F(CommonWindowTest, MenuWithoutCommonTopItemsGetsNothing) {
    auto* Other = Main->Make<TPopupMenu>();
    Other->Items()->Add("&Copy");
    // This removes the items File, Options and Help point to, so the rest of the test goes through
    // Menu alone.
    Menu->Items()->Clear();
    AddTop(Menu, "Edit1", "&Edit");
    AppDataProgramDirExisted = true;
    CommonForm(Main);
    ASSERT_EQ(Menu->Items()->Count(), 1);
    EXPECT_EQ(Menu->Items()->Items(0)->Count(), 0);
    EXPECT_EQ(Other->Items()->Count(), 1) << "the main menu comes before a popup menu";
}

// The first start with a window makes the entries whose options are on, and
// the options then show which entries exist; a later start makes none.
TEST_F(CommonWindowTest, TheFirstStartWithAWindowMakesTheEntriesOfItsOptions) {
    struct Case {
        const char* Name;
        bool FolderExisted; // the user's folder was there at start
        bool OptionsStored; // an earlier start with a window stored the entries' options
        bool StartMenu, Desktop;
        bool FirstRun;
    };
    const Case Cases[] = {
        {"new user, defaults", false, false, true, true, true},
        {"new user, desktop entry off", false, false, true, false, true},
        {"new user, both off", false, false, false, false, true},
        {"only the logon update ran before", true, false, true, true, true},
        {"later start", true, true, true, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The entries of the case before are still there and would hide whether this case made its
        // own.
        ShortcutAction(TShortcutKind::StartMenu, TShortcutOp::Delete);
        ShortcutAction(TShortcutKind::Desktop, TShortcutOp::Delete);
        OptionsWindows = 0;
        AppDataProgramDirExisted = C.FolderExisted;
        // The missing value alone makes a start the first one, even when the user's folder
        // existed, as in the fourth case.
        if (!C.OptionsStored) MainIni()->DeleteValue("Global Options", GlobalOptions()[goStartMenuIcon].Name);
        GlobalOptionValues()[goStartMenuIcon].Num = C.StartMenu ? 1 : 0;
        GlobalOptionValues()[goDesktopIcon].Num = C.Desktop ? 1 : 0;
        // Deliberately wrong: nothing runs at logon here, so the 0 expected below shows that the
        // frame read the system's state over it.
        GlobalOptionValues()[goRunAfterStartUp].Num = -1;
        CommonForm(Main);
        EXPECT_EQ(OptionsWindows, C.FirstRun ? 1 : 0);
        // On a later start the option is on but no entry may appear, so an entry needs both the
        // first run and its option.
        EXPECT_EQ(ShortcutAction(TShortcutKind::StartMenu, TShortcutOp::Test), C.FirstRun && C.StartMenu);
        EXPECT_EQ(ShortcutAction(TShortcutKind::Desktop, TShortcutOp::Test), C.FirstRun && C.Desktop);
        // The options of the entries and run at logon show the system's state.
        EXPECT_EQ(GlobalOptionValues()[goStartMenuIcon].Num, C.FirstRun && C.StartMenu ? -1 : 0);
        // Shown state is -1 for an existing entry and 0 for none. With the desktop entry off,
        // StartMenu goes in as 1 and comes out as -1, while Desktop stays 0. On a later start both
        // go in as 1 and come out as 0.
        EXPECT_EQ(GlobalOptionValues()[goDesktopIcon].Num, C.FirstRun && C.Desktop ? -1 : 0);
        EXPECT_EQ(GlobalOptionValues()[goQuickLaunchIcon].Num, 0) << "this desktop has no quick-launch bar";
        EXPECT_EQ(GlobalOptionValues()[goRunAfterStartUp].Num, 0);
        // Stores the value again so that the next case begins as a later start, unless it deletes
        // the value itself.
        MainIni()->WriteNum("Global Options", GlobalOptions()[goStartMenuIcon].Name, 0);
    }
}

TEST_F(CommonWindowTest, UpdateCheckRunsOnItsThreadWithTheMenuAndMessagesOnTheMainThread) {
    AppDataProgramDirExisted = true;
    CommonForm(Main);
    TMenuItem* Check = Help->Items(4);
    ASSERT_EQ(Check->Name(), "CheckForUpdate1");
    const std::thread::id MainThread = std::this_thread::get_id();
    std::vector<std::thread::id> PostedOn;
    // One round of queued calls may disable and enable the item again; a message of the check
    // comes while it runs.
    bool SeenDisabled = false;
    // Replaces the script's own hook but still fills its list, and also notes the thread and the
    // item's state at the moment of each message.
    SetMessageWindowHook([&](const std::string& Text, const TArrayOfString&, bool, TMessageLevel Level,
                             const TArrayOfString&, U2, std::size_t) {
        Script->Posted.push_back({Text, {}, false, Level, {}});
        PostedOn.push_back(std::this_thread::get_id());
        SeenDisabled = SeenDisabled || !Check->Enabled;
        return -1;
    });
    // This program publishes no web address: the item is disabled; its handler still runs the check.
    EXPECT_FALSE(Check->Enabled);
    EXPECT_FALSE(Help->Items(0)->Enabled) << "no web page to open";
    LastUpdate() = 0;
    // Calls the handler directly because the item is disabled.
    CommonMenu().CheckForUpdate1Click(Check);
    // The check needs the main thread for its menu changes and messages, so the queue is run while
    // the thread lives. Merely waiting for the thread would leave those calls undone. Ten seconds
    // is the limit.
    for (auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         RunningNewThreads() > 0 && std::chrono::steady_clock::now() < Until;) {
        RunQueuedMainThreadCalls();
        SeenDisabled = SeenDisabled || !Check->Enabled;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread may queue its last calls after the loop's final round and then end, so the queue
    // is run once more.
    RunQueuedMainThreadCalls();
    EXPECT_TRUE(SeenDisabled);
    EXPECT_FALSE(Check->Enabled) << "without a web address the item stays disabled after the check";
    // This program publishes no web address: the check warns that it got no version.
    ASSERT_FALSE(Script->Posted.empty());
    EXPECT_EQ(Script->Posted.back().Level, mlWarning);
    for (std::thread::id Id : PostedOn) EXPECT_EQ(Id, MainThread);
    // This differs from the quiet check at the start, which records its time even when it fails so
    // that the next starts do not warn again.
    EXPECT_EQ(LastUpdate(), 0.0) << "a check that got no version is not recorded as done";
}

TEST_F(CommonWindowTest, ToolPanelGetsButtonsForTheMenusPicturedItems) {
    // A panel of another name comes first and gets nothing.
    auto* Other = Main->Make<TPanel>();
    Other->SetParent(Main);
    auto* Tools = Main->Make<TPanel>();
    Tools->SetName("PanelTool");
    Tools->SetParent(Main);
    TMenuItem* Open = File->Items(0);
    // Two pixels are enough: having a picture is what earns the item a button.
    Open->Bitmap = {2, 1, {0x0000FF, 0x00FF00}};
    int Opened = 0;
    Open->OnClick = [&](TObject*) { ++Opened; };
    AppDataProgramDirExisted = true;
    CommonForm(Main);
    EXPECT_EQ(Other->ControlCount(), 0);
    ASSERT_GE(Tools->ControlCount(), 1);
    EXPECT_EQ(Tools->Controls(0)->Name(), "Open1I");
}

TEST_F(CommonWindowTest, BackgroundColourOptionRecoloursEveryForm) {
    // Owned by the main form, so the change must reach further than the main form itself.
    TForm* Child = Main->Make<TForm>();
    GlobalOptionValues()[goWindowBackgroundColor].Num = 0x00C0DCC0;
    // The option's value must be stored first; this call only names the option that changed and
    // applies what is stored.
    CommonMenu().GlobalOptionChanged(goWindowBackgroundColor);
    EXPECT_EQ(Main->Color(), 0x00C0DCC0);
    EXPECT_EQ(Child->Color(), 0x00C0DCC0);
    GlobalOptionValues()[goWindowBackgroundColor].Num = static_cast<S4>(clBtnFace);
    CommonMenu().GlobalOptionChanged(goWindowBackgroundColor);
    EXPECT_EQ(Main->Color(), clBtnFace);

    // The texture option redraws the base windows with or without it.
    GlobalOptionValues()[goWindowBackgroundTexture].Num = 0;
    CommonMenu().GlobalOptionChanged(goWindowBackgroundTexture);
    EXPECT_FALSE(GetBackgroundTexture());
    GlobalOptionValues()[goWindowBackgroundTexture].Num = 1;
    CommonMenu().GlobalOptionChanged(goWindowBackgroundTexture);
    EXPECT_TRUE(GetBackgroundTexture());
}

// The pixels of the form's client area that show the colour.
std::size_t PixelsOfColour(TForm& Form, TColor Color) {
    // A TColor holds red in its lowest byte, while the pixels read back hold blue there, so the
    // outer bytes are swapped: 0x00A0C0E0 is looked for as 0xE0C0A0.
    const std::uint32_t Shown = ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF);
    const auto Pixels = Form.ReadPixels(0, 0, Form.ClientWidth(), Form.ClientHeight());
    return std::size_t(std::count(Pixels.begin(), Pixels.end(), Shown));
}

TEST_F(CommonWindowTest, LibraryWindowsTakeTheBackgroundColourAndFollowItsChange) {
    // Without the texture the background shows the colour itself.
    GlobalOptionValues()[goWindowBackgroundTexture].Num = 0;
    const TColor First = 0x00A0C0E0, Second = 0x00306090;
    // Set before the windows are made, so they must pick the colour up on creation, with no change
    // announced.
    GlobalOptionValues()[goWindowBackgroundColor].Num = S4(First);
    struct TKind {
        const char* Name;
        std::function<TComponentPtr<TDForm>()> Make;
    };
    const TKind Kinds[] = {
        {"message", [] { return TComponentPtr<TDForm>(MakeForm<TfMsgDlg>()); }},
        {"options", [] { return TComponentPtr<TDForm>(MakeForm<TfOptions>()); }},
        {"progress", [] { return TComponentPtr<TDForm>(MakeForm<TfStatus>()); }},
        {"About", [] { return TComponentPtr<TDForm>(MakeForm<TfAbout>()); }},
        {"memory status", [] { return TComponentPtr<TDForm>(MakeForm<TfMemStatus>()); }},
        {"text", [] { return TComponentPtr<TDForm>(MakeForm<TfGetStr>()); }},
        {"number", [] { return TComponentPtr<TDForm>(MakeForm<TfGetInt>()); }},
        {"time", [] { return TComponentPtr<TDForm>(MakeForm<TfGetTime>()); }},
    };
    // Owns the windows and keeps them in the order of Kinds, so one index gives both a window and
    // its name.
    std::vector<TComponentPtr<TDForm>> Windows;
    for (const TKind& K : Kinds) {
        Windows.push_back(K.Make());
        // With no owner, these windows cannot be found through the main form, so a colour change
        // has to reach them another way.
        ASSERT_EQ(Windows.back()->Owner(), nullptr) << K.Name;
        Windows.back()->Show();
    }
    auto Check = [&](TColor Now, TColor Before) {
        for (std::size_t I = 0; I < Windows.size(); ++I) {
            TDForm& W = *Windows[I];
            EXPECT_EQ(W.Color(), Now) << Kinds[I].Name;
            const std::size_t Area = std::size_t(W.ClientWidth()) * std::size_t(W.ClientHeight());
            // Controls cover much of a window, so only a small share has to show the background. A
            // client area of 400 by 300 has 120000 pixels and needs 6000 of the colour.
            // Multiplying avoids the rounding of a division.
            EXPECT_GE(PixelsOfColour(W, Now) * 20, Area) << Kinds[I].Name << ": a twentieth of it at least";
            // On the first call both colours are the same, and asking for none of the old one
            // would contradict the check above.
            if (Before != Now) {
                EXPECT_EQ(PixelsOfColour(W, Before), 0u) << Kinds[I].Name;
            }
        }
    };
    Check(First, First);
    GlobalOptionValues()[goWindowBackgroundColor].Num = S4(Second);
    CommonMenu().GlobalOptionChanged(goWindowBackgroundColor);
    Check(Second, First);
    // The texture option reaches them too: the gradient leaves few pixels of the plain colour.
    GlobalOptionValues()[goWindowBackgroundTexture].Num = 1;
    CommonMenu().GlobalOptionChanged(goWindowBackgroundTexture);
    // Index 3 is the About window in Kinds; this must follow any change of that list's order.
    auto& About = *Windows[3];
    const std::size_t Area = std::size_t(About.ClientWidth()) * std::size_t(About.ClientHeight());
    // The reverse of the limit in Check: less than a twentieth may still show the plain colour.
    EXPECT_LT(PixelsOfColour(About, Second) * 20, Area);
}

TEST_F(CommonWindowTest, SplashShowsUnlessTheCommandLineHoldsMinimized) {
    // The fixture has already started the frame with other options, so it is freed before each new
    // start with another command line.
    CommonFree();
    // Leaves the splash option out, so its default applies, which shows the window. The automatic
    // update check is off.
    WriteAll(MainIniFileName, "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n");
    CommonCommandLine() = "tool -Open=x-Minimized.txt";
    CommonCreate(false);
    EXPECT_EQ(Splash(), nullptr) << "the word anywhere on the command line";
    CommonFree();
    CommonCommandLine() = "tool -minimized";
    CommonCreate(false);
    ASSERT_NE(Splash(), nullptr) << "the word in other letter case does not count";
    AppDataProgramDirExisted = true;
    // The frame also accepts a start without a main window, and the splash must outlast this call.
    CommonForm(nullptr);
    EXPECT_NE(Splash(), nullptr) << "fades only after two seconds";
    // Switched off in the Global Options window, it goes at once.
    GlobalOptionValues()[goShowSplashScreenWhenApplicationStarts].Num = 0;
    CommonMenu().GlobalOptionChanged(goShowSplashScreenWhenApplicationStarts);
    EXPECT_EQ(Splash(), nullptr);
}

} // namespace
