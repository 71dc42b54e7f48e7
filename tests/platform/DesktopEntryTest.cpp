/*
 * Pins the exact text made for a desktop entry, then checks that writing one puts that text on
 * disk with the requested permission bits. The second test compares the file with DesktopEntryText
 * itself, so the literal in the first is what fixes the format.
 */
#include "platform/os/DesktopEntry.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

TEST(DesktopEntry, EveryKeyWithItsEscapes) {
    platform::TDesktopEntry Entry;
    Entry.Name = " Tool\tOne";
    Entry.Comment = "Keeps\nlines";
    Entry.Program = "/opt/My Tools/tool";
    Entry.Arguments = {"-Log", "a b", "100%"};
    Entry.WorkingFolder = "/opt/My Tools/";
    Entry.Icon = "/opt/My Tools/Graphics/Tool.png";
    Entry.StartupWMClass = "Tool";
    // The leading blank is written as \s because blanks around a value are otherwise dropped, and
    // 100% is doubled since a lone percent sign starts a field code in Exec. The two words holding
    // a blank are quoted, -Log is not.
    EXPECT_EQ(platform::DesktopEntryText(Entry), "[Desktop Entry]\n"
                                                 "Type=Application\n"
                                                 "Name=\\sTool\\tOne\n"
                                                 "Comment=Keeps\\nlines\n"
                                                 "Exec=\"/opt/My Tools/tool\" -Log \"a b\" 100%%\n"
                                                 "Path=/opt/My Tools/\n"
                                                 "Icon=/opt/My Tools/Graphics/Tool.png\n"
                                                 "StartupWMClass=Tool\n"
                                                 "Terminal=false\n");
}

TEST(DesktopEntry, WrittenWholeWithItsModeOrNotAtAll) {
    TTempFolder Folder;
    const std::string File = Folder / "Tool.desktop";
    platform::TDesktopEntry Entry;
    Entry.Name = "Tool";
    Entry.Program = "/usr/bin/tool";
    ASSERT_TRUE(platform::WriteDesktopEntry(File, Entry, 0600));
    EXPECT_EQ(ReadAll(File), platform::DesktopEntryText(Entry));
    struct stat St {};
    ASSERT_EQ(stat(File.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    // A folder that does not exist writes nothing and leaves no temporary file.
    EXPECT_FALSE(platform::WriteDesktopEntry(Folder / "none/Tool.desktop", Entry));
    // Tool.desktop from the first write is the one entry; a temporary left by either write would
    // make this 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
}

} // namespace
