/*
 * Pins the text of desktop entries and what CreateShellLink leaves on disk. The first two tests
 * compare strings, without touching files. The later ones write into a temporary folder and
 * compare the file with what ShellLinkText returns, so they rely on the text test to fix the exact
 * form. Failures are seen twice: in the false result and in the messages TMessageScript collects.
 */
#include "frame/Shortcuts.h"

#include "platform/os/FaultPoints.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(Shortcuts, ExecArgumentsQuotedAsDesktopEntriesRequire) {
    // A space, quote, backslash, $, ', ; or backtick puts the argument in double quotes, and
    // inside them ", \, $ and the backtick also get a backslash. A percent sign is doubled without
    // quotes. An empty argument becomes "" so that it still counts as one.
    const std::pair<const char*, const char*> Cases[] = {
        {"/usr/bin/renovo", "/usr/bin/renovo"},
        {"-Minimized", "-Minimized"},
        {"/opt/My Apps/renovo", "\"/opt/My Apps/renovo\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"c:\\x", "\"c:\\\\x\""},
        {"$HOME", "\"\\$HOME\""},
        {"50%", "50%%"},
        {"it's", "\"it's\""},
        {"a;b", "\"a;b\""},
        {"`x`", "\"\\`x\\`\""},
    };
    for (const auto& [Argument, Quoted] : Cases) EXPECT_EQ(DesktopExecArgument(Argument), Quoted) << Argument;
    EXPECT_EQ(DesktopStringValue(" lead\\tab\tnew\nline"), "\\slead\\\\tab\\tnew\\nline");
}

TEST(Shortcuts, DesktopEntryText) {
    // The backslash in C:\a b is escaped twice: argument quoting makes it two, then the escaping
    // of the Exec value makes it four.
    EXPECT_EQ(ShellLinkText("Renovo", "/opt/My Apps/renovo", "-Minimized \"C:\\a b\" 5%", "/opt/My Apps/",
                            "Keeps applications up to date", "/opt/My Apps/Graphics/renovo.png"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Renovo\n"
              "Comment=Keeps applications up to date\n"
              "Exec=\"/opt/My Apps/renovo\" -Minimized \"C:\\\\\\\\a b\" 5%%\n"
              "Path=/opt/My Apps/\n"
              "Icon=/opt/My Apps/Graphics/renovo.png\n"
              "Terminal=false\n");
    // The program is always quoted, as the autostart entry has it: one writer makes both.
    EXPECT_EQ(ShellLinkText("BMI", "/usr/bin/bmi", "", "", "", "bmi", "BMI", "Utility;Calculator;"),
              "[Desktop Entry]\nType=Application\nName=BMI\nExec=\"/usr/bin/bmi\"\nIcon=bmi\nStartupWMClass=BMI\n"
              "Categories=Utility;Calculator;\nTerminal=false\n");
}

TEST(Shortcuts, CreateMakesOneMissingFolderLevel) {
    TTempFolder Folder;
    const std::string Link = Folder / "applications/Renovo.desktop";
    ASSERT_TRUE(CreateShellLink(Link, "/usr/bin/renovo", "", "/usr/bin/", 0x4052, "Updater", "", 0));
    // No name is passed in: Renovo comes from the link's file name without its extension.
    EXPECT_EQ(ReadAll(Link), ShellLinkText("Renovo", "/usr/bin/renovo", "", "/usr/bin/", "Updater", ""));
    const auto EntryMode =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    EXPECT_EQ(fs::status(Link).permissions(), EntryMode) << "the mode of desktop entries, 644";

    // Written again over the old one, whose mode does not carry over.
    fs::permissions(Link, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(CreateShellLink(Link, "/usr/bin/renovo2", "", "", 0, "", "", 0));
    EXPECT_EQ(ReadAll(Link), ShellLinkText("Renovo", "/usr/bin/renovo2", "", "", "", ""));
    EXPECT_EQ(fs::status(Link).permissions(), EntryMode);

    TMessageScript Messages;
    const std::string Deep = Folder / "a/b/Renovo.desktop";
    // Two levels, a and a/b, are missing here. The call must fail before making the first one, or
    // a stray folder would stay behind.
    EXPECT_FALSE(CreateShellLink(Deep, "/usr/bin/renovo", "", "", 0, "", "", 0));
    EXPECT_FALSE(fs::exists(Folder / "a"));
    EXPECT_EQ(Messages.Posted.size(), 1u);
}

// An entry whose mode can not be set may not be what desktops read: the user is told.
TEST(Shortcuts, AModeThatCanNotBeSetIsTold) {
    TTempFolder Folder;
    TMessageScript Messages;
    const std::string Link = Folder / "Renovo.desktop";
    platform::ClearFaults();
    platform::InjectFault({platform::TFaultOp::SetMode, EPERM, 0, 1, 0, "Renovo.desktop"});
    EXPECT_FALSE(CreateShellLink(Link, "/usr/bin/renovo", "", "", 0, "", "", 0));
    // Cleared before the first ASSERT, which could leave the test early and let the fault reach
    // later tests.
    platform::ClearFaults();
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_EQ(Messages.Posted[0].Text, "Error Code 1 - Operation not permitted\n%1");
    EXPECT_EQ(Messages.Posted[0].Params, (TArrayOfString{Link}));
    EXPECT_EQ(Messages.Posted[0].Level, mlError);
    EXPECT_EQ(ReadAll(Link), ShellLinkText("Renovo", "/usr/bin/renovo", "", "", "", "")) << "the entry is kept";
}

} // namespace
