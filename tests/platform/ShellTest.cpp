/*
 * Checks how a target is handed to the desktop's opener or started as a program, how chooser
 * filters are rewritten, and how a test can stand in for the user in a chooser. The opener tests
 * put a small shell script in the opener's place; it records its arguments in the temporary folder
 * and ends with a chosen code. Opener and chooser hook are both set through platform calls and
 * outlast the call that uses them, so each test's setting has to be taken back.
 */
#include "platform/os/Shell.h"
#include "platform/ui/ShellWindows.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// An opener that writes its arguments one a line and ends with Code.
std::string MakeOpener(const TTempFolder& Folder, int Code) {
    const std::string Script = Folder / "opener.sh";
    // The script appends, so the targets of several opens in one test gather in "args" in the
    // order they were opened.
    WriteAll(Script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + Folder / "args" + "'\nexit " +
                         std::to_string(Code) + "\n");
    fs::permissions(Script, fs::perms::owner_all);
    return Script;
}

class ShellOpenTest : public ::testing::Test {
protected:
    // Runs before Folder is destroyed, so no later test is left with an opener path into this
    // test's folder.
    void TearDown() override { platform::SetShellOpener({}); }
    TTempFolder Folder;
};

TEST_F(ShellOpenTest, TargetIsTheOpenersOneArgument) {
    platform::SetShellOpener(MakeOpener(Folder, 0));
    // Blanks and shell characters arrive as one line, so no shell has split or run them, and
    // "ignored" is absent from the record.
    EXPECT_EQ(platform::ShellOpenAndWait("/no such/file; rm -rf x", {"ignored"}), 0);
    EXPECT_EQ(platform::ShellOpenAndWait("https://example.org/a b?c=$HOME", {}), 0);
    // A leading dash cannot pass as one of the opener's options.
    EXPECT_EQ(platform::ShellOpenAndWait("-manual", {}), 0);
    EXPECT_EQ(ReadAll(Folder / "args"), "/no such/file; rm -rf x\nhttps://example.org/a b?c=$HOME\n./-manual\n");
}

TEST_F(ShellOpenTest, OpenerFailuresBecomeErrorCodes) {
    // Pairs of the opener's exit code and the error expected; 9 shows that a code above the listed
    // ones gives EIO, as 4 does.
    const std::pair<int, int> Cases[] = {{1, EINVAL}, {2, ENOENT}, {3, EOPNOTSUPP}, {4, EIO}, {9, EIO}};
    for (auto [Exit, Error] : Cases) {
        platform::SetShellOpener(MakeOpener(Folder, Exit));
        EXPECT_EQ(platform::ShellOpenAndWait("x", {}), Error) << Exit;
    }
    // An opener that cannot be started gives the same error as one that ends with 2.
    platform::SetShellOpener(Folder / "missing-opener");
    EXPECT_EQ(platform::ShellOpenAndWait("x", {}), ENOENT);
}

TEST_F(ShellOpenTest, ProgramFilesStartThemselvesWithTheirArguments) {
    platform::SetShellOpener(MakeOpener(Folder, 0));
    ASSERT_TRUE(platform::IsProgramFile("/usr/bin/touch"));
    EXPECT_EQ(platform::ShellOpenAndWait("/usr/bin/touch", {Folder / "made by touch"}), 0);
    EXPECT_TRUE(fs::exists(Folder / "made by touch"));
    // The missing record shows that the opener was not called at all.
    EXPECT_FALSE(fs::exists(Folder / "args"));

    // A script or a program file without the execute bit is a document.
    EXPECT_FALSE(platform::IsProgramFile(MakeOpener(Folder, 0)));
    const std::string Copy = Folder / "touch-copy";
    fs::copy_file("/usr/bin/touch", Copy);
    // The copy has the same bytes as the program accepted above, so only the execute bit can make
    // the difference.
    fs::permissions(Copy, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(platform::IsProgramFile(Copy));
    EXPECT_FALSE(platform::IsProgramFile(Folder.Path()));
    EXPECT_FALSE(platform::IsProgramFile(Folder / "missing"));
}

TEST(ShellChooser, FiltersInTheChoosersForm) {
    EXPECT_EQ(platform::ChooserFilter(""), "");
    EXPECT_EQ(platform::ChooserFilter("All Files (*)|*"), "All Files\t*");
    // The bracketed copy of the patterns goes from the name, and the shared "*." moves before the
    // braces; the trailing bar adds no entry.
    EXPECT_EQ(platform::ChooserFilter("Pictures (*.png;*.jpg)|*.png;*.jpg|Any|*|"), "Pictures\t*.{png,jpg}\nAny\t*");
    EXPECT_EQ(platform::ChooserFilter("Notes (old) files|*.txt"), "Notes (old) files\t*.txt");
    // Patterns without a common "*." stand whole inside the braces, and the entry with no pattern
    // is dropped.
    EXPECT_EQ(platform::ChooserFilter("Mixed|*.txt;README*|Empty||Text|*.txt"), "Mixed\t{*.txt,README*}\nText\t*.txt");
}

TEST(ShellChooser, HookAnswersInPlaceOfTheUser) {
    platform::ChooserRequest Seen;
    platform::SetChooserHook([&](const platform::ChooserRequest& Request, std::string& Chosen) {
        Seen = Request;
        Chosen = "/tmp/x";
        return true;
    });
    platform::ChooserRequest Request;
    Request.Kind = platform::ChooserKind::SaveFile;
    Request.Title = "Save";
    std::string Chosen;
    EXPECT_TRUE(platform::RunChooser(Request, Chosen));
    EXPECT_EQ(Chosen, "/tmp/x");
    EXPECT_EQ(Seen.Kind, platform::ChooserKind::SaveFile);
    EXPECT_EQ(Seen.Title, "Save");
    // The hook refers to this test's local Seen, so it has to go before the test returns.
    platform::SetChooserHook({});
}

TEST(ShellCursor, StateWithoutDisplay) {
    platform::SetScreenCursor(platform::ScreenCursor::HourGlass);
    EXPECT_EQ(platform::CurrentScreenCursor(), platform::ScreenCursor::HourGlass);
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    EXPECT_EQ(platform::CurrentScreenCursor(), platform::ScreenCursor::Default);
}

} // namespace
