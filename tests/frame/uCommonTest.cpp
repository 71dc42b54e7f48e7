/*
 * Checks what a program does at its common start and end, CommonCreate and CommonFree, and the
 * global options that act between them. A typical test writes an options file, starts, changes or
 * reads values, ends, and then reads the file back, since the end is what stores them. The
 * options, parameters and folders are shared by the whole process, so the fixture sets them anew
 * for each test. For the single-instance guard the program starts itself again with a role as its
 * first argument, which main looks at before any test runs.
 */
#include "frame/uCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uNewThread.h"
#include "base/uParams.h"
#include "base/uProjectInfo.h"
#include "controls/uDForm.h"
#include "frame/Shortcuts.h"
#include "frame/Statistics.h"
#include "frame/uSingleInstance.h"
#include "frame/uStartup.h"
#include "platform/os/Autostart.h"
#include "platform/os/FaultPoints.h"
#include "platform/ui/Application.h"
#include "tests/support/DesktopEntryCheck.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProcessRuns.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

namespace {

// Started with one of these first arguments, the test program plays another start of a program.
constexpr const char* FullStart = "-FullStart";
// Takes the guard and does nothing else. The exit code is the answer: 0 when it was free, 1 when
// another start holds it.
constexpr const char* GuardOnly = "-GuardOnly";

// Runs this test program as another start and gives its exit code, -1 when it failed.
int RunStart(const char* Role, std::vector<std::string> Arguments) {
    // The role has to come first, because main looks for it in the first argument only.
    Arguments.insert(Arguments.begin(), Role);
    return test::RunChild(test::OwnProgram(), Arguments);
}

// Runs each test with its own runtime, data and options places, so that neither the user's files
// nor an earlier test decide the result.
class CommonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
        // Comes after the environment variables, so that whatever it derives from them lies in
        // this test's folders.
        InitializeTestFolders();
        MainIniFileName = Folder / "Tool.ini";
        CommonCommandLine() = "tool";
        // These two defaults are set here because the test of the defaults expects 1 for both,
        // whatever an earlier test or the program left in the shared table.
        GlobalOptions()[goShowSplashScreenWhenApplicationStarts].Default = 1;
        GlobalOptions()[goAutomaticallyCheckForUpdate].Default = 1;
        LastUpdate() = 0;
        ResetStatistics();
    }
    // Also cleans up after a test that stopped halfway: an entry that still starts the program at
    // logon is removed. The parameters have to go because their handlers may capture local
    // variables of the test that has ended.
    void TearDown() override {
        UnregisterRunAtStartup();
        UnregisterAllParams();
    }
    // Has to be called before CommonCreate to have an effect on that start. The text begins with a
    // UTF-8 byte order mark and an empty line, and Body brings its own CR LF line ends.
    void WriteIni(const std::string& Body) { WriteAll(MainIniFileName, "\xEF\xBB\xBF\r\n" + Body); }

    TTempFolder Runtime;
    TTempFolder Folder;
};

// CommonCreate(true) is the start without a window: the options file and the dictionary exist, but
// no log, no main form and no guard.
TEST_F(CommonTest, MinimalStartMakesOnlyOptionsFileAndDictionary) {
    WriteIni("[Options]\r\nWebAddress=http://127.0.0.1/\r\n");
    CommonCreate(true);
    ASSERT_TRUE(MainIni());
    EXPECT_TRUE(Dictionary());
    EXPECT_EQ(MainLog(), nullptr);
    EXPECT_EQ(Application().MainForm(), nullptr);
    EXPECT_EQ(MainIni()->ReadString("Options", "WebAddress", ""), "http://127.0.0.1/");
    // No single-instance guard: another start is a first instance.
    EXPECT_EQ(RunStart(GuardOnly, {}), 0);
    CommonFree();
    EXPECT_FALSE(MainIni());
    EXPECT_FALSE(Dictionary());
    // Read only after CommonFree, when the file is complete. The key was set by nobody but the
    // test, so it shows that unknown entries survive a run.
    const std::string Text = ReadAll(MainIniFileName);
    EXPECT_NE(Text.find("WebAddress=http://127.0.0.1/\r\n"), std::string::npos) << Text;
}

// The thread uses local variables of this test, as threads of a program use its shared objects, so
// CommonFree may return only when the thread is done.
TEST_F(CommonTest, EndWaitsForTheThreadsStillRunning) {
    CommonCreate(true);
    std::atomic<bool> Release = false, Finished = false;
    RunInNewThread([&] {
        while (!Release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Finished = true;
    });
    ASSERT_EQ(RunningNewThreads(), 1);
    // CommonFree blocks this thread, so another one has to give the release. It is a plain
    // std::thread, which RunningNewThreads doesn't count and CommonFree doesn't wait for. The 50
    // ms make it likely that the end is already waiting by then.
    std::thread Releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Release = true;
    });
    CommonFree();
    EXPECT_TRUE(Finished);
    EXPECT_EQ(RunningNewThreads(), 0);
    // A std::thread that is destroyed without a join ends the whole program.
    Releaser.join();
}

TEST_F(CommonTest, GlobalOptionsHaveTheirDefaultsAndAreStoredInTheirSection) {
    CommonCreate(true);
    // In the order of the option numbers, so a new option needs its default at the same place
    // here. The colour is the seventh value, and the 14 days of the update period are the last.
    const std::vector<S4> Expected{1, 1, 1, 0, 1, 1, static_cast<S4>(clBtnFace), 1, 14};
    ASSERT_EQ(GlobalOptionValues().size(), Expected.size());
    for (std::size_t I = 0; I < Expected.size(); ++I) EXPECT_EQ(GlobalOptionValues()[I].Num, Expected[I]) << I;
    EXPECT_TRUE(GetBackgroundTexture());
    EXPECT_EQ(GetBackgroundColor(), clBtnFace);
    // The two getters read the values at each call, so a change takes effect without a new start.
    GlobalOptionValues()[goWindowBackgroundTexture].Num = 0;
    GlobalOptionValues()[goWindowBackgroundColor].Num = 0x00C0DCC0;
    EXPECT_FALSE(GetBackgroundTexture());
    EXPECT_EQ(GetBackgroundColor(), 0x00C0DCC0);
    CommonFree();
    const std::string Text = ReadAll(MainIniFileName);
    for (const char* Line :
         {"[Global Options]\r\n", "ShowSplashScreenWhenApplicationStarts=1\r\n", "WindowBackgroundTexture=0\r\n",
          "CheckForUpdateDaysPeriod=14\r\n", "[Statistics]\r\n", "RunCount=1\r\n", "LastUpdate="})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line << " in\n" << Text;
    // A run without a window never looked at the entries: their options are left to the first start with one.
    for (const char* Key : {"StartMenuIcon=", "DesktopIcon=", "QuickLaunchIcon=", "RunAfterStartUp="})
        EXPECT_EQ(Text.find(Key), std::string::npos) << Key << " in\n" << Text;
}

// The options say whether the program's entries exist on the system, which a run without a window
// doesn't check. It therefore writes back what was stored and doesn't add the one key that was
// missing.
TEST_F(CommonTest, ARunWithoutAWindowKeepsTheStoredEntryOptions) {
    WriteIni("[Global Options]\r\nStartMenuIcon=1\r\nDesktopIcon=0\r\nRunAfterStartUp=1\r\n");
    CommonCreate(true);
    CommonFree();
    const std::string Text = ReadAll(MainIniFileName);
    for (const char* Line : {"StartMenuIcon=1\r\n", "DesktopIcon=0\r\n", "RunAfterStartUp=1\r\n"})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line << " in\n" << Text;
    EXPECT_EQ(Text.find("QuickLaunchIcon="), std::string::npos) << Text;
}

TEST_F(CommonTest, StoredValuesAreClampedAndOldKeysTakenOverOnce) {
    // Mixes two kinds of input: keys in the old section, one of them under its old name, and
    // values outside their range. The splash screen's 0 differs from its default of 1, so it
    // proves that the old value was really taken over.
    WriteIni("[Options]\r\nViewSplashScreen=0\r\nAutomaticallyCheckForUpdate=1\r\n\r\n"
             "[Global Options]\r\nCheckForUpdateDaysPeriod=999\r\nDesktopIcon=2\r\n");
    CommonCreate(true);
    EXPECT_EQ(GlobalOptionValues()[goShowSplashScreenWhenApplicationStarts].Num, 0);
    EXPECT_NE(GlobalOptionValues()[goAutomaticallyCheckForUpdate].Num, 0);
    // 999 is cut to the upper limit of 365, and below -5 is raised to the lower limit of 0.
    EXPECT_EQ(GlobalOptionValues()[goCheckForUpdateDaysPeriod].Num, 365);
    EXPECT_EQ(GlobalOptionValues()[goDesktopIcon].Num, 0) << "only the low bit of a check counts";
    CommonFree();
    std::string Text = ReadAll(MainIniFileName);
    EXPECT_EQ(Text.find("ViewSplashScreen"), std::string::npos) << Text;
    // The key has the same name in both sections, so the search includes the section's header to
    // find it in the old one only.
    EXPECT_EQ(Text.find("[Options]\r\nAutomaticallyCheckForUpdate"), std::string::npos) << Text;
    EXPECT_NE(Text.find("ShowSplashScreenWhenApplicationStarts=0\r\n"), std::string::npos) << Text;

    // A second start with 3, whose low bit is set, where the 2 before had it clear. Only the pair
    // shows that the bit counts and not the size of the number.
    WriteIni("[Global Options]\r\nCheckForUpdateDaysPeriod=-5\r\nDesktopIcon=3\r\n");
    CommonCreate(true);
    EXPECT_EQ(GlobalOptionValues()[goCheckForUpdateDaysPeriod].Num, 0);
    EXPECT_NE(GlobalOptionValues()[goDesktopIcon].Num, 0);
    CommonFree();
}

TEST_F(CommonTest, UpdateCheckAtStartIsDueAfterItsPeriod) {
    CommonCreate(true);
    const TDateTime Now = 46000.5;
    struct Case {
        TDateTime Last;
        S4 Period;
        S4 Check;
        bool Due;
    };
    // The period must be exceeded, not just reached: 15 days ago is due with a period of 14,
    // exactly 14 days ago is not. A last check of 0 means none so far and is due at once. With
    // period 0 even 0.001 days, about 86 seconds, are enough. A Check of 0 overrules all of it.
    for (const Case& C : {Case{0, 14, -1, true}, Case{Now - 1, 14, -1, false}, Case{Now - 15, 14, -1, true},
                          Case{Now - 14, 14, -1, false}, Case{Now - 15, 14, 0, false}, Case{0, 14, 0, false},
                          Case{Now - 0.001, 0, -1, true}}) {
        LastUpdate() = C.Last;
        GlobalOptionValues()[goCheckForUpdateDaysPeriod].Num = C.Period;
        GlobalOptionValues()[goAutomaticallyCheckForUpdate].Num = C.Check;
        EXPECT_EQ(UpdateCheckDue(Now), C.Due) << C.Last << " " << C.Period << " " << C.Check;
    }
    CommonFree();
}

TEST_F(CommonTest, UpdateCheckAtStartCountsALastCheckAheadOfNowAsNone) {
    CommonCreate(true);
    const TDateTime Now = 46000.5;
    GlobalOptionValues()[goAutomaticallyCheckForUpdate].Num = -1;
    // Due for the periods 14, 0 and -5 (which reads as 0: every start).
    struct Case {
        TDateTime Last;
        bool Due[3];
    };
    // Put straight into the values, so -5 gets past the limits that apply when the options file is
    // read, and UpdateCheckDue has to cope with it.
    const S4 Periods[3] = {14, 0, -5};
    // One row for each last check, with a result for each period. A check at exactly Now is not
    // due even with period 0, as no time has passed. One day ahead is due for all three: otherwise
    // a clock that was once set wrong would hold the checks back until that day came.
    for (const Case& C :
         {Case{0, {true, true, true}}, Case{Now - 15, {true, true, true}}, Case{Now - 1, {false, true, true}},
          Case{Now, {false, false, false}}, Case{Now + 1, {true, true, true}}, Case{Now + 15, {true, true, true}},
          Case{Now + 365, {true, true, true}}}) {
        for (int P = 0; P < 3; ++P) {
            LastUpdate() = C.Last;
            GlobalOptionValues()[goCheckForUpdateDaysPeriod].Num = Periods[P];
            EXPECT_EQ(UpdateCheckDue(Now), C.Due[P])
                << "last " << C.Last - Now << " days from now, period " << Periods[P];
        }
    }
    GlobalOptionValues()[goAutomaticallyCheckForUpdate].Num = 0;
    LastUpdate() = Now + 365;
    EXPECT_FALSE(UpdateCheckDue(Now)) << "the check switched off stays off";
    CommonFree();
}

// Setting the value alone changes nothing on the system; GlobalOptionChanged carries it out, here
// by writing or deleting the autostart entry.
TEST_F(CommonTest, ChangedRunAtLogonOptionIsAppliedAtOnce) {
    CommonCreate(true);
    const std::string Entry = platform::AutostartEntryPath(GetProjectInfo(piInternalName));
    ASSERT_FALSE(Entry.empty());
    // A search from position 0 that gives 0 means that the path begins with the configuration
    // folder. It is an ASSERT so that the test stops before it writes an entry anywhere else.
    ASSERT_EQ(Entry.rfind(std::string(std::getenv("XDG_CONFIG_HOME")), 0), 0u) << Entry;
    GlobalOptionValues()[goRunAfterStartUp].Num = -1;
    CommonMenu().GlobalOptionChanged(goRunAfterStartUp);
    ASSERT_TRUE(IsRunAtStartup());
    const std::string Text = ReadAll(Entry);
    EXPECT_NE(Text.find(" -Minimized"), std::string::npos) << Text;
    GlobalOptionValues()[goRunAfterStartUp].Num = 0;
    CommonMenu().GlobalOptionChanged(goRunAfterStartUp);
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_FALSE(std::filesystem::exists(Entry));
    CommonFree();
}

// Switches both shortcuts on and off again and looks at the files themselves as well as at what
// ShortcutAction reports.
TEST_F(CommonTest, ChangedShortcutOptionsCreateAndDeleteTheFiles) {
    // The desktop of user-dirs.dirs, in the private folders.
    const std::string Desktop = Folder / "Desktop";
    // Written before the start, so that the desktop folder is already known when the shortcut
    // paths are asked for.
    WriteAll(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + Desktop + "\"\n");
    std::filesystem::create_directories(Desktop);
    CommonCreate(true);
    const std::string Product = GetProjectInfo(piInternalName);
    // The start menu's entry lies in a folder named after the product, which has to go together
    // with it; the desktop's entry lies directly on the desktop.
    const std::string StartMenu = Folder / ("data/applications/" + Product + "/" + Product + ".desktop");
    const std::string OnDesktop = Desktop + "/" + Product + ".desktop";
    EXPECT_EQ(ShortcutFileName(TShortcutKind::StartMenu), StartMenu);
    EXPECT_EQ(ShortcutFileName(TShortcutKind::Desktop), OnDesktop);
    EXPECT_EQ(ShortcutFileName(TShortcutKind::QuickLaunch), "") << "desktops here have no quick-launch bar";

    for (int Kind : {goStartMenuIcon, goDesktopIcon}) {
        GlobalOptionValues()[Kind].Num = -1;
        CommonMenu().GlobalOptionChanged(Kind);
    }
    ASSERT_TRUE(std::filesystem::exists(StartMenu));
    ASSERT_TRUE(std::filesystem::exists(OnDesktop));
    EXPECT_TRUE(ShortcutAction(TShortcutKind::StartMenu, TShortcutOp::Test));
    EXPECT_TRUE(ShortcutAction(TShortcutKind::Desktop, TShortcutOp::Test));
    const std::string Text = ReadAll(StartMenu);
    EXPECT_NE(Text.find("[Desktop Entry]"), std::string::npos) << Text;
    EXPECT_NE(Text.find(ExeFileName), std::string::npos) << Text;

    for (int Kind : {goStartMenuIcon, goDesktopIcon}) {
        GlobalOptionValues()[Kind].Num = 0;
        CommonMenu().GlobalOptionChanged(Kind);
    }
    EXPECT_FALSE(std::filesystem::exists(StartMenu));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(StartMenu).parent_path())) << "the product's folder";
    EXPECT_FALSE(std::filesystem::exists(OnDesktop));
    EXPECT_FALSE(ShortcutAction(TShortcutKind::StartMenu, TShortcutOp::Test));
    // Creating a quick-launch icon fails quietly with false, matching the empty file name above.
    EXPECT_FALSE(ShortcutAction(TShortcutKind::QuickLaunch, TShortcutOp::Create));
    // Removed so that a later test doesn't take its desktop from this test's folder.
    std::filesystem::remove(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs");
    CommonFree();
}

TEST_F(CommonTest, ShortcutsNameTheProgramsPictureAndWindowClass) {
    const std::string Desktop = Folder / "Desktop";
    WriteAll(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + Desktop + "\"\n");
    std::filesystem::create_directories(Desktop);
    const std::string OldGraphDir = GraphDir;
    TTempFolder Graphics;
    GraphDir = Graphics.Path();
    // Named after the program and put in GraphDir before the shortcuts are made, so that they find
    // it as their icon. GraphDir is joined without a separator, so it has to end with one.
    const std::string Picture = GraphDir + GetProjectInfo(piInternalName) + ".png";
    std::filesystem::copy_file(RENOVO_SOURCE_DIR "/Graphics/BMI.png", Picture);
    CommonCreate(true);
    for (TShortcutKind Kind : {TShortcutKind::StartMenu, TShortcutKind::Desktop}) {
        // Gives the option that belongs to the kind of shortcut, so both kinds run through the
        // same checks.
        const TGlobalOption Option = ShortcutOption(Kind);
        GlobalOptionValues()[Option].Num = -1;
        CommonMenu().GlobalOptionChanged(Option);
        const std::string File = ShortcutFileName(Kind);
        ASSERT_TRUE(std::filesystem::exists(File)) << File;
        EXPECT_EQ(test::DesktopEntryValue(File, "Icon"), Picture) << "a picture, not the program";
        EXPECT_EQ(test::DesktopEntryValue(File, "StartupWMClass"), GetProjectInfo(piInternalName));
        EXPECT_EQ(test::DesktopEntryValue(File, "Categories"), ProgramCategories()) << "where the menu lists it";
        // Only the desktop's entry may be executed, as desktops require to start it.
        EXPECT_EQ(std::filesystem::status(File).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(Kind == TShortcutKind::Desktop ? 0744 : 0644));
        EXPECT_TRUE(test::PassesDesktopFileValidate(File));
        GlobalOptionValues()[Option].Num = 0;
        CommonMenu().GlobalOptionChanged(Option);
    }
    GraphDir = OldGraphDir;
    std::filesystem::remove(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs");
    CommonFree();
}

// The desktop's entry that its owner may not execute is one that desktops do not start: said.
TEST_F(CommonTest, ADesktopEntryWhoseModeCanNotBeSetIsTold) {
    const std::string Desktop = Folder / "Desktop";
    WriteAll(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + Desktop + "\"\n");
    std::filesystem::create_directories(Desktop);
    CommonCreate(true);
    const std::string File = ShortcutFileName(TShortcutKind::Desktop);
    const std::string Name = std::filesystem::path(File).filename();
    // Catches the messages, so the test can read them and no dialog waits for an answer.
    TMessageScript Messages;
    platform::ClearFaults();
    // The entry's own 644 is set; the desktop's 744 after it fails.
    platform::InjectFault({platform::TFaultOp::SetMode, EACCES, 1, 1, 0, Name});
    GlobalOptionValues()[goDesktopIcon].Num = -1;
    CommonMenu().GlobalOptionChanged(goDesktopIcon);
    // Cleared before the entry is deleted below, so that the fault can't reach any later step.
    platform::ClearFaults();
    ASSERT_TRUE(std::filesystem::exists(File));
    // The failure leaves the entry in place with its first mode of 0644; it is told, not undone.
    EXPECT_EQ(std::filesystem::status(File).permissions() & std::filesystem::perms::all, std::filesystem::perms(0644));
    ASSERT_EQ(Messages.Posted.size(), 1u);
    // 13 is EACCES. The text keeps its %1, because the file's name travels apart from it in
    // Params.
    EXPECT_EQ(Messages.Posted[0].Text, "Error Code 13 - Permission denied\n%1");
    EXPECT_EQ(Messages.Posted[0].Params, (TArrayOfString{File}));
    GlobalOptionValues()[goDesktopIcon].Num = 0;
    CommonMenu().GlobalOptionChanged(goDesktopIcon);
    std::filesystem::remove(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs");
    CommonFree();
}

TEST_F(CommonTest, SecondFullStartHandsOverItsCommandLineAndEndsWithOne) {
    // Switches off the update check and the splash screen, which a full start would otherwise
    // bring in by their defaults.
    WriteIni("[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\nShowSplashScreenWhenApplicationStarts=0\r\n");
    std::vector<std::string> Opened;
    // The second start hands over its whole command line, the role included, so this name has to
    // be known here too.
    RegisterParam("FullStart", "", [](const std::string&) {});
    RegisterParam("Open", "", [&](const std::string& V) { Opened.push_back(V); });
    CommonCreate(false);
    ASSERT_TRUE(MainLog());
    // The hand-over is answered once this main thread takes it, so it is served while the second start waits.
    auto Second = std::async(std::launch::async, [] { return RunStart(FullStart, {"-Open=report.txt"}); });
    // Waits for both the handed-over value and the end of the second process, as either may come
    // first. The 15 seconds keep a hand-over that fails from holding the test for good.
    for (auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         (Opened.empty() || Second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) &&
         std::chrono::steady_clock::now() < Until;) {
        // Without this the second start would get no answer: this thread is the one that has to
        // take the hand-over.
        RunQueuedMainThreadCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // In main the role's branch returns 0 when CommonCreate comes back, so 1 shows that the second
    // process ended inside it.
    EXPECT_EQ(Second.get(), 1);
    EXPECT_EQ(Opened, std::vector<std::string>{"report.txt"});
    CommonFree();
    EXPECT_FALSE(MainLog());
    // The guard went with the end.
    EXPECT_EQ(RunStart(GuardOnly, {}), 0);
}

} // namespace

// The roles are settled before GoogleTest sees the arguments, so a child process plays its part
// and runs no tests of its own.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], FullStart) == 0) {
        RegisterParam("Open", "", [](const std::string&) {});
        // Returns here only as the first instance; the end then gives back what the start took.
        CommonCreate(false);
        CommonFree();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], GuardOnly) == 0) {
        // The folders are set up before the guard is asked for, as in this role no CommonCreate
        // does it.
        InitializeFolders();
        return InitSingleInstance() ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
