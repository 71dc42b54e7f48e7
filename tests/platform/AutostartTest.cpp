/*
 * Checks how a program's start at login is written down: the quoting of single arguments, the Exec
 * line built from them, and the entry file's life on disk. The first two parts compare strings
 * only, while the last writes below a temporary folder that XDG_CONFIG_HOME names for the length
 * of the test.
 */
#include "platform/os/Autostart.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Autostart, QuotesArgumentsAsTheDesktopEntryRulesSay) {
    struct Case {
        const char* Argument;
        const char* Quoted;
    };
    // Blanks, reserved characters and an empty argument call for double quotes, and inside them a
    // backslash goes before a quote, a dollar sign, a backtick or another backslash. A percent
    // sign is doubled instead and needs no quotes, so 100% becomes 100%%.
    const Case Cases[] = {
        {"-Minimized", "-Minimized"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"say\"hi\"", "\"say\\\"hi\\\"\""},
        {"$HOME", "\"\\$HOME\""},
        {"`id`", "\"\\`id\\`\""},
        {"a\\b", "\"a\\\\b\""},
        {"100%", "100%%"},
        {"%f", "%%f"},
        {"x;rm -rf", "\"x;rm -rf\""},
    };
    for (const Case& C : Cases) EXPECT_EQ(platform::QuoteExecArgument(C.Argument), C.Quoted) << C.Argument;
}

TEST(Autostart, ExecLineQuotesTheProgramAndEscapesForTheFile) {
    EXPECT_EQ(platform::ExecLine("/opt/renovo/Renovo", {"-AutoUpdate"}), "\"/opt/renovo/Renovo\" -AutoUpdate");
    // The rules' backslash inside quotes is escaped once more by the file's string escapes.
    EXPECT_EQ(platform::ExecLine("/opt/My Tools/a\\b", {}), "\"/opt/My Tools/a\\\\\\\\b\"");
    // A real line break must not split the entry's line, so it comes out as a backslash and an n.
    EXPECT_EQ(platform::ExecLine("/opt/new\nline/p", {}), "\"/opt/new\\nline/p\"");
}

TEST(Autostart, EntryWrittenAndRemovedExactly) {
    TTempFolder Config;
    ::setenv("XDG_CONFIG_HOME", Config.Path().c_str(), 1);
    const std::string Path = Config.Path() + "autostart/Tool.desktop";
    EXPECT_EQ(platform::AutostartEntryPath("Tool"), Path);
    EXPECT_FALSE(platform::AutostartEntryExists("Tool"));
    EXPECT_FALSE(platform::RemoveAutostartEntry("Tool"));

    ASSERT_TRUE(platform::WriteAutostartEntry("Tool", "/opt/my tool/Tool", {"-Minimized"}));
    EXPECT_TRUE(platform::AutostartEntryExists("Tool"));
    EXPECT_EQ(ReadAll(Path), "[Desktop Entry]\nType=Application\nName=Tool\n"
                             "Exec=\"/opt/my tool/Tool\" -Minimized\nTerminal=false\n");
    // Rewriting replaces the entry as a whole.
    ASSERT_TRUE(platform::WriteAutostartEntry("Tool", "/opt/Tool", {"-AutoUpdate"}));
    EXPECT_NE(ReadAll(Path).find("Exec=\"/opt/Tool\" -AutoUpdate\n"), std::string::npos);
    // A count of one shows that rewriting left neither a second entry nor a temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Config.Path() + "autostart"), {}), 1);

    EXPECT_TRUE(platform::RemoveAutostartEntry("Tool"));
    EXPECT_FALSE(platform::AutostartEntryExists("Tool"));
    EXPECT_FALSE(platform::RemoveAutostartEntry("Tool"));
    // A name that would leave the folder is refused.
    EXPECT_FALSE(platform::WriteAutostartEntry("../x", "/opt/Tool", {}));
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
