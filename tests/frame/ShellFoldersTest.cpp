/*
 * Checks how folder names of the Windows shell map to the folders of a Linux desktop, which come
 * from environment variables and the user-dirs.dirs file. Each test gets a temporary home folder
 * and its own values for the variables involved, so the account running the tests has no
 * influence. The environment is shared by the whole process, so each variable is held by an object
 * that puts the old value back when it is destroyed.
 */
#include "frame/ShellFolders.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Sets a variable for one test and restores it afterwards.
class TScopedEnv {
public:
    // The old value is copied at once, because setenv may invalidate the pointer that getenv
    // returned.
    TScopedEnv(const char* Name, const std::string& Value) : FName(Name) {
        if (const char* Old = std::getenv(Name)) FOld = Old;
        ::setenv(Name, Value.c_str(), 1);
    }
    // A variable that did not exist is removed again, since unset and empty are different states.
    ~TScopedEnv() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* FName;
    std::optional<std::string> FOld;
};

class ShellFoldersTest : public ::testing::Test {
protected:
    // Home has to come first, as the initializers below use its path. Members are destroyed in
    // reverse, so the variables are restored before the folder goes.
    TTempFolder Home;
    TScopedEnv HomeVar{"HOME", Home.Path()};
    TScopedEnv Config{"XDG_CONFIG_HOME", Home / "cfg"};
    // A relative path does not count, so the expected data folder is the default .local/share in
    // the home folder.
    TScopedEnv Data{"XDG_DATA_HOME", "relative/is/ignored"};
    TScopedEnv DataDirs{"XDG_DATA_DIRS", "relative:/usr/share:/usr/local/share"};
    // An empty value acts like an unset one: the shared startup folder is expected under /etc/xdg.
    TScopedEnv ConfigDirs{"XDG_CONFIG_DIRS", ""};
};

TEST_F(ShellFoldersTest, FoldersWithoutUserDirsFile) {
    const std::string H = Home.Path();
    // With false only the user's names are known, so "Common Desktop" gives an empty text, as the
    // unmapped "Cookies" does. "Personal" is the home folder itself while no file names another.
    const std::pair<const char*, std::string> User[] = {{"Desktop", H + "Desktop/"},
                                                        {"Start Menu", H + ".local/share/applications/"},
                                                        {"Programs", H + ".local/share/applications/"},
                                                        {"Startup", H + "cfg/autostart/"},
                                                        {"AppData", H + "cfg/"},
                                                        {"Local AppData", H + ".local/share/"},
                                                        {"Personal", H},
                                                        {"Cookies", ""},
                                                        {"Common Desktop", ""}};
    for (const auto& [Name, Folder] : User) EXPECT_EQ(ReadShellFolder(Name, false), Folder) << Name;
    // The shared menu comes from the first absolute entry of XDG_DATA_DIRS, here /usr/share after
    // the relative one is skipped. The common desktop is the user's own.
    const std::pair<const char*, std::string> Common[] = {{"Common Start Menu", "/usr/share/applications/"},
                                                          {"Common Programs", "/usr/share/applications/"},
                                                          {"Common Startup", "/etc/xdg/autostart/"},
                                                          {"Common Desktop", H + "Desktop/"},
                                                          {"Desktop", ""}};
    for (const auto& [Name, Folder] : Common) EXPECT_EQ(ReadShellFolder(Name, true), Folder) << Name;
}

TEST_F(ShellFoldersTest, UserDirsFileNamesTheFolders) {
    // The lines cover the file's rules: $HOME is replaced, a backslash keeps a quote inside the
    // name, leading blanks are allowed, and the later of two entries for the same folder wins.
    WriteAll(Home / "cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                          "XDG_MUSIC_DIR=\"/data/Mu\\\"sik\"\n"
                                          "  XDG_PICTURES_DIR=\"$HOME\"\n"
                                          "XDG_VIDEOS_DIR=\"relative/Videos\"\n"
                                          "XDG_TEMPLATES_DIR=\"$HOME/unclosed\n"
                                          "XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n"
                                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    const std::string H = Home.Path();
    EXPECT_EQ(ReadShellFolder("Desktop", false), H + "Schreibtisch/");
    EXPECT_EQ(ReadShellFolder("Common Desktop", true), H + "Schreibtisch/");
    EXPECT_EQ(ReadShellFolder("My Music", false), "/data/Mu\"sik/");
    EXPECT_EQ(ReadShellFolder("My Pictures", false), H);
    EXPECT_EQ(ReadShellFolder("Personal", false), H + "Dokumente/");
    // Values that are not complete paths count as not named.
    EXPECT_EQ(UserDirsFolder("VIDEOS"), "");
    EXPECT_EQ(UserDirsFolder("TEMPLATES"), "");
    // The relative entry is passed over, so the lookup ends at the home folder.
    EXPECT_EQ(ReadShellFolder("My Video", false), H);
}

TEST_F(ShellFoldersTest, DesktopDataFoldersAreTheUsersThenTheSharedOnes) {
    const std::string H = Home.Path();
    EXPECT_EQ(DesktopDataFolders(), (std::vector<std::string>{H + ".local/share/", "/usr/share/", "/usr/local/share/"}))
        << "relative folders do not count";
    // Without shared folders of its own the desktop reads the two of the standard.
    for (const char* None : {"", "relative", ":"}) {
        // Lives for one round of the loop and then puts the fixture's value back.
        TScopedEnv NoDirs{"XDG_DATA_DIRS", None};
        // Here /usr/local/share comes first, the reverse of the fixture's order, which shows that
        // the defaults are used and not the earlier value.
        EXPECT_EQ(DesktopDataFolders(),
                  (std::vector<std::string>{H + ".local/share/", "/usr/local/share/", "/usr/share/"}))
            << None;
    }
    // These objects are destroyed before the fixture's, so the values are undone in layers and the
    // original environment comes back last.
    TScopedEnv OwnData{"XDG_DATA_HOME", H + "data"};
    TScopedEnv OneDir{"XDG_DATA_DIRS", "/opt/share"};
    EXPECT_EQ(DesktopDataFolders(), (std::vector<std::string>{H + "data/", "/opt/share/"}));
}

} // namespace
