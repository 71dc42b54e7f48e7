#include "frame/uAPI.h"

#include "base/uFiles.h"
#include "base/uMsg.h"
#include "platform/os/Shell.h"
#include "platform/ui/Application.h"
#include "platform/ui/ShellWindows.h"
#include "platform/ui/StdControls.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// An opener that appends its arguments to "args", one a line, and ends with Code.
void UseOpener(const TTempFolder& Folder, int Code) {
    const std::string Script = Folder / "opener.sh";
    // Appending matters: retries and parallel requests all leave their lines in one file, where a
    // test can count them. The path of args is in single quotes so that the shell takes it as one
    // word.
    WriteAll(Script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + Folder / "args" + "'\nexit " +
                         std::to_string(Code) + "\n");
    // Without the execute right the script could not be started.
    fs::permissions(Script, fs::perms::owner_all);
    platform::SetShellOpener(Script);
}

// Waits for the requests' threads; Pump runs the main thread's queue meanwhile.
bool WaitForShellOpens(bool Pump) {
    // Gives up after 1000 rounds of 5 ms, about five seconds, so a stuck request fails the test
    // instead of hanging it.
    for (int I = 0; I < 1000 && ShellOpenRunning() > 0; ++I) {
        if (Pump) Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ShellOpenRunning() == 0;
}

// Takes the opener out after each test, so a later one does not start a script from this test's
// folder.
class ShellOpenRequest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetShellOpener({}); }
    TTempFolder Folder;
};

TEST_F(ShellOpenRequest, ExpandsVariablesAndHandsTheNameOver) {
    ::setenv("SHELLOPEN_TEST_DIR", Folder.Path().c_str(), 1);
    // The variable was set while the program was running, so the environment is read again before
    // %SHELLOPEN_TEST_DIR% can be expanded.
    ReadEnvironment();
    UseOpener(Folder, 0);
    TMessageScript Messages;
    // The folder's path ends with a slash, so none follows the variable. The name has a space and
    // must still arrive as one argument.
    ShellOpen("%SHELLOPEN_TEST_DIR%read me.txt", "-x");
    ShellOpen("https://example.org/?q=a b");
    ASSERT_TRUE(WaitForShellOpens(false));
    std::string Args = ReadAll(Folder / "args");
    // The two threads may end in either order.
    EXPECT_NE(Args.find(Folder / "read me.txt\n"), std::string::npos) << Args;
    EXPECT_NE(Args.find("https://example.org/?q=a b\n"), std::string::npos) << Args;
    // The exact size shows that nothing else was handed over, so -x did not reach the opener.
    EXPECT_EQ(Args.size(), (Folder / "read me.txt\n").size() + std::string("https://example.org/?q=a b\n").size());
    EXPECT_TRUE(Messages.Posted.empty());
}

TEST_F(ShellOpenRequest, AnEmptyNameOpensNothingAndAsksNothing) {
    // Had the opener run, its code 2 would have raised a question, so the empty message list below
    // is a second sign that it did not.
    UseOpener(Folder, 2);
    TMessageScript Messages;
    ShellOpen("");
    ShellOpen("", "-x");
    ASSERT_TRUE(WaitForShellOpens(false));
    EXPECT_FALSE(fs::exists(Folder / "args")) << "the opener was not started";
    EXPECT_TRUE(Messages.Posted.empty());
}

TEST_F(ShellOpenRequest, FailureAsksRetryUntilIgnored) {
    UseOpener(Folder, 2);
    TMessageScript Messages;
    // Two answers of Retry, then Ignore: the opener runs three times and each failure asks once,
    // which gives the three lines and three messages below.
    Messages.RetryTimes(2);
    ShellOpen(Folder / "missing.txt");
    ASSERT_TRUE(WaitForShellOpens(false));
    EXPECT_EQ(ReadAll(Folder / "args"), Folder / "missing.txt\n" + Folder / "missing.txt\n" + Folder / "missing.txt\n");
    ASSERT_EQ(Messages.Posted.size(), 3u);
    EXPECT_TRUE(Messages.Posted[0].Retry);
    EXPECT_EQ(Messages.Posted[0].Buttons, (TArrayOfString{"&Retry", "&Ignore"}));
    // The opener's exit code 2 is shown as the system's text for a missing file.
    EXPECT_NE(ReplaceParams(Messages.Posted[0].Text, Messages.Posted[0].Params).find(SystemErrorText(ENOENT)),
              std::string::npos);
}

// The opener found no program for the file (xdg-open's 3) or the one it chose failed (4): the
// question says so and names the file, with no error code.
TEST_F(ShellOpenRequest, NoProgramToOpenItIsSaidWithTheName) {
    // The wording depends on the target: a path is called a file, a web address an address. Codes
    // 3 and 4 give the same text.
    const struct {
        int Exit;
        std::string Target;
        std::string Expected;
    } Cases[] = {
        {3, Folder / "Renovo.log", "No program could open this file:\n'" + Folder / "Renovo.log'"},
        {4, Folder / "Renovo.log", "No program could open this file:\n'" + Folder / "Renovo.log'"},
        {3, "https://example.org/", "No program could open this address:\n'https://example.org/'"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Exit);
        UseOpener(Folder, C.Exit);
        // A new script for each case, so the count of one message holds for that case alone.
        TMessageScript Messages;
        ShellOpen(C.Target);
        ASSERT_TRUE(WaitForShellOpens(false));
        ASSERT_EQ(Messages.Posted.size(), 1u);
        EXPECT_EQ(ReplaceParams(Messages.Posted[0].Text, Messages.Posted[0].Params), C.Expected);
        EXPECT_EQ(Messages.Posted[0].Buttons, (TArrayOfString{"&Retry", "&Ignore"}));
    }
}

TEST_F(ShellOpenRequest, ProgramIsStartedWithItsParameters) {
    UseOpener(Folder, 0);
    // The quotes keep the path with the space together, so touch gets two arguments and makes two
    // files. A program is started directly, which is why the opener leaves no args file.
    ShellOpen("/usr/bin/touch", "\"" + Folder / "a b" + "\" " + Folder / "c");
    ASSERT_TRUE(WaitForShellOpens(false));
    EXPECT_TRUE(fs::exists(Folder / "a b"));
    EXPECT_TRUE(fs::exists(Folder / "c"));
    EXPECT_FALSE(fs::exists(Folder / "args"));
}

// Needs a window fixture because the question is passed to the main thread, whose queue has to be
// run.
class ShellOpenOnMainThread : public WindowTest {
protected:
    void TearDown() override {
        SetMainThreadCallHook({});
        platform::SetShellOpener({});
        WindowTest::TearDown();
    }
    TTempFolder Folder;
};

TEST_F(ShellOpenOnMainThread, RetryQuestionRunsOnTheMainThread) {
    SetMainThreadCallHook(RunOnMainThread);
    UseOpener(Folder, 4);
    // A default id belongs to no thread, so the test also fails if the question is never asked.
    std::thread::id AskedOn;
    SetMessageWindowHook(
        [&](const std::string&, const TArrayOfString&, bool, TMessageLevel, const TArrayOfString&, U2, std::size_t) {
            AskedOn = std::this_thread::get_id();
            return 1; // Ignore
        });
    ShellOpen(Folder / "x");
    // Pumping is required here: the request waits for an answer that this thread gives from its
    // queue, and without it the wait would run out.
    ASSERT_TRUE(WaitForShellOpens(true));
    SetMessageWindowHook({});
    EXPECT_EQ(AskedOn, std::this_thread::get_id());
}

TEST(BusyCursor, SetAndResetWithTheEndSound) {
    SetBusyCursor(true);
    EXPECT_EQ(platform::CurrentScreenCursor(), platform::ScreenCursor::AppStart);
    SetBusyCursor(false);
    // False does not bring back the normal cursor but the hourglass; ResetCursor is what restores
    // the default.
    EXPECT_EQ(platform::CurrentScreenCursor(), platform::ScreenCursor::HourGlass);
    // The end-of-work sound has no file in a test: it is only logged.
    TMessageScript Messages;
    ResetCursor(true);
    EXPECT_EQ(platform::CurrentScreenCursor(), platform::ScreenCursor::Default);
    EXPECT_TRUE(Messages.Posted.empty());
}

TEST(KeyNames, ShortcutTexts) {
    // Modifiers come in the fixed order Shift, Ctrl, Alt. Codes 96 to 105 are Num 0 to Num 9 and
    // 112 to 135 are F1 to F24, so 116 is F5. A code without a name is shown as SC: with the whole
    // value, modifier bits included: 200 with scCtrl is 200 + 16384 = 16584. Zero gives no text,
    // yet a modifier alone still gives its prefix.
    const std::pair<U2, const char*> Cases[] = {
        {0, ""},
        {'S' | scCtrl | scShift, "Shift+Ctrl+S"},
        {116 | scShift | scCtrl | scAlt, "Shift+Ctrl+Alt+F5"},
        {200 | scCtrl, "Ctrl+SC: 16584"},
        {200, "SC: 200"},
        {0 | scAlt, "Alt+"},
        {'7', "7"},
        {96, "Num 0"},
        {105, "Num 9"},
        {112, "F1"},
        {135, "F24"},
        {136, "SC: 136"},
        {13, "Enter"},
        {27, "ESC"},
        {46 | scCtrl, "Ctrl+Del"},
        {220, "\\"},
        {254, "OEM Clear"},
        {255, "SC: 255"},
        {0x01C8, "SC: 456"},
    };
    for (const auto& [ShortCut, Text] : Cases) EXPECT_EQ(VirtualKeyToText(ShortCut), Text) << ShortCut;
}

TEST(ButtonRow, RightAlignedVisibleButtons) {
    TButton Ok(nullptr), Cancel(nullptr), Apply(nullptr), Help(nullptr);
    Help.SetVisible(false);
    TControl* const Row[] = {&Ok, &Cancel, &Help, &Apply};
    // The row is filled from the right, 8 pixels from the right and bottom edges. Apply ends at
    // 415 - 8 = 407 and, being 76 wide, starts at 331; Cancel ends 8 pixels before that, at 323.
    // The hidden Help takes no room and is not moved.
    PlaceButtons(Row, 415, 307);
    EXPECT_EQ(Apply.BoundsRect(), (TRect{331, 275, 407, 299}));
    EXPECT_EQ(Cancel.BoundsRect(), (TRect{247, 275, 323, 299}));
    EXPECT_EQ(Ok.BoundsRect(), (TRect{163, 275, 239, 299}));
    EXPECT_EQ(Help.Left(), 0);
}

// Each request is recorded and answered with the next entry of Answers. When none is left the
// chooser returns false, as if the user had cancelled.
class Pickers : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetChooserHook([this](const platform::ChooserRequest& Request, std::string& Chosen) {
            Requests.push_back(Request);
            if (Answers.empty()) return false;
            Chosen = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        });
    }
    // The hook holds this, so it must go before the fixture does.
    void TearDown() override { platform::SetChooserHook({}); }

    TTempFolder Folder;
    std::vector<platform::ChooserRequest> Requests;
    std::vector<std::string> Answers;
};

TEST_F(Pickers, FolderComesBackWithTrailingSlash) {
    std::string Chosen;
    Answers = {"/usr/share"};
    ASSERT_TRUE(SelectFolderDialog(Chosen, "Data Folder"));
    EXPECT_EQ(Chosen, "/usr/share/");
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Kind, platform::ChooserKind::Folder);
    EXPECT_EQ(Requests[0].Title, "Select Data Folder.");
    EXPECT_EQ(Requests[0].Directory, "");

    // A missing folder starts at the nearest one that exists; cancel keeps the value.
    std::string Missing = Folder / "gone/deeper/";
    // The one answer was used up above, so this call is cancelled.
    EXPECT_FALSE(SelectFolderDialog(Missing, ""));
    EXPECT_EQ(Missing, Folder / "gone/deeper/");
    // Both gone and deeper are missing, so the search climbs two levels to the test's folder.
    EXPECT_EQ(Requests[1].Directory, Folder.Path());
    EXPECT_EQ(Requests[1].Title, "");
}

TEST_F(Pickers, OpenAcceptsOnlyAnExistingFile) {
    TMessageScript Messages;
    WriteAll(Folder / "there.txt", "x");
    std::string FileName = Folder / "old.txt";
    // The first file does not exist, so it costs one message and a second request; the second
    // answer is accepted.
    Answers = {Folder / "missing.txt", Folder / "there.txt"};
    ASSERT_TRUE(SelectFileDialog(FileName, "Open", "", false));
    EXPECT_EQ(FileName, ShortenPath(Folder / "there.txt"));
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[0].Kind, platform::ChooserKind::OpenFile);
    EXPECT_EQ(Requests[0].Filter, AllFilesFilter());
    EXPECT_EQ(Requests[0].Directory, Folder.Path());
    // The old name is split into folder and file name for the chooser, though old.txt itself does
    // not exist.
    EXPECT_EQ(Requests[0].FileName, "old.txt");
    // Asked again where the missing file was.
    EXPECT_EQ(Requests[1].Directory, Folder.Path());
    EXPECT_EQ(Requests[1].FileName, "missing.txt");
    EXPECT_FALSE(Requests[0].ConfirmOverwrite);
    EXPECT_EQ(Messages.Posted.size(), 1u);
}

TEST_F(Pickers, SaveNeedsAnExistingFolderAndAsksBeforeReplacing) {
    TMessageScript Messages;
    std::string FileName = "new.txt";
    // When saving, the file may be missing but its folder may not: the first answer is turned down
    // with a message, the second taken although a.txt is not there yet.
    Answers = {Folder / "nofolder/a.txt", Folder / "a.txt"};
    ASSERT_TRUE(SelectFileDialog(FileName, "Save As", "Text (*.txt)|*.txt", true));
    EXPECT_EQ(FileName, ShortenPath(Folder / "a.txt"));
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[0].Kind, platform::ChooserKind::SaveFile);
    EXPECT_TRUE(Requests[0].ConfirmOverwrite);
    EXPECT_EQ(Requests[0].Filter, "Text (*.txt)|*.txt");
    EXPECT_EQ(Messages.Posted.size(), 1u);

    std::string Kept = "keep.txt";
    // No answers are left, so this is a cancel and the caller's name must stay as it was.
    EXPECT_FALSE(SelectFileDialog(Kept, "Save As", "", true));
    EXPECT_EQ(Kept, "keep.txt");
}

TEST(MemoryStreams, WholeFilesInAndOut) {
    TTempFolder Folder;
    TMemoryStream Stream;
    Stream.Bytes = {1, 2, 3};
    ASSERT_TRUE(WriteStreamToFile(Folder / "s.bin", Stream));
    EXPECT_EQ(ReadAll(Folder / "s.bin"), std::string("\1\2\3"));

    // Read in at the position, then rewound.
    TMemoryStream In;
    In.Bytes = {9, 9, 9, 9, 9};
    In.Position = 1;
    ASSERT_TRUE(ReadStreamFromFile(Folder / "s.bin", In));
    // The three bytes of the file replace those at 1 to 3; the 9 before and the 9 after them stay.
    EXPECT_EQ(In.Bytes, (std::vector<U1>{9, 1, 2, 3, 9}));
    EXPECT_EQ(In.Position, 0u);

    TMessageScript Messages;
    TMemoryStream Missing;
    EXPECT_FALSE(ReadStreamFromFile(Folder / "none.bin", Missing));
    EXPECT_TRUE(Missing.Bytes.empty());
}

TEST(FileTypeTable, FreeEmptiesIt) {
    FileTypes().push_back({"txt", "Text"});
    FreeFileTypes();
    // The table can still be asked for after it was freed; it is just empty.
    EXPECT_TRUE(FileTypes().empty());
}

} // namespace
