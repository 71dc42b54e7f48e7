/*
 * Checks the logon entries that start the program with the desktop session: registering, querying
 * and removing them, and the text written to their files. The parameters pick the entry, so the
 * default start and an option such as -AutoUpdate live in separate files and must not disturb each
 * other. The fixture clears the default entry before and after each test; a test that registers
 * other parameters removes those itself. File contents are read back to check the command line,
 * caption and icon that the desktop will use.
 */
#include "frame/uStartup.h"

#include "base/uProjectInfo.h"
#include "platform/os/Autostart.h"
#include "tests/support/DesktopEntryCheck.h"
#include "tests/support/ProgramFolders.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

class uStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeTestFolders();
        UnregisterRunAtStartup();
        // Path of the default entry, which carries the internal name without a suffix.
        Entry = platform::AutostartEntryPath(GetProjectInfo(piInternalName));
        ASSERT_FALSE(Entry.empty());
    }
    void TearDown() override { UnregisterRunAtStartup(); }

    std::string ExecLine(const std::string& Params = {}) {
        std::string Text = ReadAll(platform::AutostartEntryPath(RunAtStartupEntryName(Params)));
        // The leading newline ties the match to the start of a line, so a key that merely ends in
        // Exec, such as TryExec, is not taken.
        std::size_t At = Text.find("\nExec=");
        if (At == std::string::npos) return {};
        // Skips the six characters of the search text, newline included.
        At += 6;
        // If no newline follows, find gives npos and substr simply runs to the end of the text.
        return Text.substr(At, Text.find('\n', At) - At);
    }
    std::string Entry;
};

TEST_F(uStartupTest, EmptyParametersStartMinimized) {
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_TRUE(RegisterRunAtStartup());
    EXPECT_TRUE(IsRunAtStartup());
    // Without parameters of its own an entry starts the program with -Minimized.
    EXPECT_EQ(ExecLine(), "\"" + ExeFileName + "\" -Minimized");
}

TEST_F(uStartupTest, OwnParametersAreQuotedOneByOne) {
    EXPECT_TRUE(RegisterRunAtStartup("-AutoUpdate"));
    EXPECT_EQ(ExecLine("-AutoUpdate"), "\"" + ExeFileName + "\" -AutoUpdate");
    EXPECT_TRUE(RunAtStartupAction(1, "-Log \"a b\" $(id)"));
    // The parameters are split first, so "a b" stays one argument. The dollar sign forces quotes
    // and a backslash, and that backslash is doubled because the file format has an escape level
    // of its own; plain words stay unquoted.
    EXPECT_EQ(ExecLine("-Log \"a b\" $(id)"), "\"" + ExeFileName + "\" -Log \"a b\" \"\\\\$(id)\"");
    // TearDown removes the default entry alone, so these two would otherwise outlive the test.
    UnregisterRunAtStartup("-AutoUpdate");
    UnregisterRunAtStartup("-Log \"a b\" $(id)");
}

TEST_F(uStartupTest, UnregisterWithoutEntryChangesNothing) {
    // The result tells whether an entry was removed, so it is false here and true after the
    // registration below.
    EXPECT_FALSE(UnregisterRunAtStartup());
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_TRUE(RegisterRunAtStartup());
    EXPECT_TRUE(UnregisterRunAtStartup());
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_FALSE(RunAtStartupAction(3, {}));
}

TEST_F(uStartupTest, EachSetOfParametersKeepsAnEntryOfItsOwn) {
    const std::string Name = GetProjectInfo(piInternalName);
    EXPECT_EQ(RunAtStartupEntryName({}), Name);
    // -Minimized is what empty parameters stand for, so both share one entry.
    EXPECT_EQ(RunAtStartupEntryName("-Minimized"), Name);
    EXPECT_EQ(RunAtStartupEntryName("-AutoUpdate"), Name + "-AutoUpdate");
    // Runs both orders, since the second registration must not overwrite the first and removing
    // either must leave the other.
    for (const bool DefaultFirst : {true, false}) {
        SCOPED_TRACE(DefaultFirst ? "default first" : "own first");
        EXPECT_TRUE(RegisterRunAtStartup(DefaultFirst ? "" : "-AutoUpdate"));
        EXPECT_TRUE(RegisterRunAtStartup(DefaultFirst ? "-AutoUpdate" : ""));
        EXPECT_TRUE(IsRunAtStartup());
        EXPECT_TRUE(IsRunAtStartup("-AutoUpdate"));
        // Each removes only its own entry.
        EXPECT_TRUE(UnregisterRunAtStartup(DefaultFirst ? "" : "-AutoUpdate"));
        // With the default first, it has just been removed, so this is false and the -AutoUpdate
        // entry is still there; the second pass is the mirror image.
        EXPECT_EQ(IsRunAtStartup(), !DefaultFirst);
        EXPECT_EQ(IsRunAtStartup("-AutoUpdate"), DefaultFirst);
        EXPECT_TRUE(UnregisterRunAtStartup(DefaultFirst ? "-AutoUpdate" : ""));
        EXPECT_FALSE(IsRunAtStartup());
        EXPECT_FALSE(IsRunAtStartup("-AutoUpdate"));
    }
}

// The desktop's list of logon programs shows the entries by their names.
TEST_F(uStartupTest, EachEntryShowsItsOwnCaption) {
    // The caption falls back to the internal name when the project has no product name.
    const std::string Product =
        GetProjectInfo(piProductName).empty() ? GetProjectInfo(piInternalName) : GetProjectInfo(piProductName);
    ASSERT_TRUE(RegisterRunAtStartup());
    // %1 in the caption stands for the product name.
    ASSERT_TRUE(RegisterRunAtStartup("-AutoUpdate", "%1 (update at logon)"));
    EXPECT_EQ(test::DesktopEntryValue(Entry, "Name"), Product);
    const std::string Own = platform::AutostartEntryPath(RunAtStartupEntryName("-AutoUpdate"));
    EXPECT_EQ(test::DesktopEntryValue(Own, "Name"), Product + " (update at logon)");
    EXPECT_TRUE(test::PassesDesktopFileValidate(Own));
    UnregisterRunAtStartup("-AutoUpdate");
}

TEST_F(uStartupTest, AnOlderSharedEntryBelongsToTheParametersItStarts) {
    // An older version wrote every logon entry under the program's name.
    ASSERT_TRUE(platform::WriteAutostartEntry(GetProjectInfo(piInternalName), ExeFileName, {"-AutoUpdate"}));
    // The file exists under the default name, but the parameters inside decide whose entry it is.
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_TRUE(IsRunAtStartup("-AutoUpdate"));
    EXPECT_FALSE(UnregisterRunAtStartup()) << "the default option does not remove another option's entry";
    EXPECT_TRUE(std::filesystem::exists(Entry));
    // Registering writes the entry under its own name and removes the shared one; if both stayed,
    // the program would be started twice at logon.
    EXPECT_TRUE(RegisterRunAtStartup("-AutoUpdate"));
    EXPECT_FALSE(std::filesystem::exists(Entry)) << "moved to the entry of its own";
    EXPECT_TRUE(IsRunAtStartup("-AutoUpdate"));
    EXPECT_TRUE(UnregisterRunAtStartup("-AutoUpdate"));
    EXPECT_FALSE(IsRunAtStartup("-AutoUpdate"));
}

TEST_F(uStartupTest, EntriesNameTheProgramsPictureAndPassTheValidator) {
    const std::string OldGraphDir = GraphDir;
    TTempFolder Graphics;
    GraphDir = Graphics.Path();
    // Joined without a separator, so GraphDir has to end in one.
    const std::string Picture = GraphDir + GetProjectInfo(piInternalName) + ".png";
    // The picture is in place before registering, so that the entry can name it as its icon.
    std::filesystem::copy_file(RENOVO_SOURCE_DIR "/Graphics/BMI.png", Picture);
    for (const char* Params : {"", "-AutoUpdate"}) {
        ASSERT_TRUE(RegisterRunAtStartup(Params));
        const std::string File = platform::AutostartEntryPath(RunAtStartupEntryName(Params));
        EXPECT_EQ(test::DesktopEntryValue(File, "Icon"), Picture);
        EXPECT_TRUE(std::filesystem::is_regular_file(test::DesktopEntryValue(File, "Icon")));
        // The desktop uses this key to match the program's windows to the entry.
        EXPECT_EQ(test::DesktopEntryValue(File, "StartupWMClass"), GetProjectInfo(piInternalName));
        EXPECT_FALSE(test::DesktopEntryValue(File, "Comment").empty());
        EXPECT_TRUE(test::PassesDesktopFileValidate(File));
        UnregisterRunAtStartup(Params);
    }
    GraphDir = OldGraphDir;
}

} // namespace
