// Messages of the update run exactly as a user reads them on standard error of the real program
// ("renovo AutoUpdate" as a child, a loopback server, the real 7z): an address with percent
// escapes stands as it is, a line end or tab in a package entry's name is shown escaped, and a
// temporary folder that can not be made is one line that names the application and the cause.

#include <sys/stat.h>

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class MessagesAsRead : public RenovoTest {};

// The package's address holds "%20" and "%2": the message shows it as it is, each marker of the
// text replaced once, and never one inside the address.
TEST_F(MessagesAsRead, AnAddressWithPercentEscapesIsShownAsItIs) {
    const std::string Dir = InstallOld("foo");
    const std::string Folder = "/My%20Foo%2Bar/";
    SetTable("1,My Foo," + Dir + "app,," + Server->Url(Folder) + "\r\n");
    WriteAll(Web.Path() + Folder + "version.txt", "1.3.0.0\n");
    WriteAll(Web.Path() + Folder + "app.zip", std::string(4096, '\x17'));
    SetModes({{1, "Auto"}});
    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 1);
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors;
    EXPECT_NE(Said[0].find("\tE\tCan not unpack archive '" + Server->Url(Folder + "app.zip") + "' of 'My Foo' into '" +
                           Dir + "~app.install/files/':"),
              std::string::npos)
        << Said[0];
}

// A package entry whose name holds a line feed, a carriage return or a tab can not be listed in
// the install's list of entries: the package is refused in one line that shows the name with the
// character escaped, each alike.
TEST_F(MessagesAsRead, AnEntryNameWithALineEndOrTabIsShownEscaped) {
    const std::string Dir = InstallOld("app");
    SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    WriteAll(Web / "app/version.txt", "1.3.0.0\n");
    SetModes({{1, "Auto"}});
    const std::map<std::string, std::string> Before = Snapshot(Dir);
    const struct {
        std::string Name;
        std::string Shown;
    } Cases[] = {
        {"nl\nname.txt", "nl\\nname.txt"}, {"cr\rname.txt", "cr\\rname.txt"}, {"tab\tname.txt", "tab\\tname.txt"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Shown);
        test::ZipWriter Zip;
        Zip.AddFile("app", "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        Zip.AddFile(C.Name, "odd");
        Zip.Write(Web / "app/app.zip");
        const RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 1);
        const std::vector<std::string> Said = Lines(Result.Errors);
        ASSERT_EQ(Said.size(), 1u) << Result.Errors;
        EXPECT_NE(Said[0].find("\tE\tThe package '" + Server->Url("/app/app.zip") +
                               "' of 'App' is not installed: the "
                               "entry '" +
                               C.Shown + "' has a name that can not be installed; nothing was changed."),
                  std::string::npos)
            << Said[0];
        EXPECT_EQ(Snapshot(Dir), Before);
    }
}

// A TMPDIR in which the user may not make the program's temporary folder: one error line that
// names the application, the folder and the true cause, and the run fails without fetching. Root
// may write anywhere, so as root the user nobody runs the program.
TEST_F(MessagesAsRead, ATemporaryFolderThatCanNotBeMadeIsOneLine) {
    const bool AsRoot = geteuid() == 0;
    if (AsRoot && !NobodyReachesRoot())
        GTEST_SKIP() << "running as root, and the user nobody (setpriv) can not reach " << Root.Path();
    const std::string Dir = InstallOld("app");
    Publish("app");
    SetTable("1,My App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    SetModes({{1, "Auto"}});
    // The child's TMPDIR (ChildFolders) becomes a folder it may not write in; the temporary folder
    // that the run setting the modes made there goes first.
    const std::string Locked = Root / "tmp";
    fs::remove_all(Locked);
    fs::create_directories(Locked);
    if (AsRoot) {
        ASSERT_EQ(RunProcessAndWait({"chown", "-R", "65534:65534", Root.Path()}, Root.Path(), 0), 0);
        ASSERT_EQ(chown(Locked.c_str(), 0, 0), 0);
        fs::permissions(Locked, static_cast<fs::perms>(0755));
        RunAs = AsNobody();
    } else {
        fs::permissions(Locked, static_cast<fs::perms>(0555));
    }
    const RunResult Result = Start({"AutoUpdate"});
    RunAs = {};
    fs::permissions(Locked, static_cast<fs::perms>(0755));
    EXPECT_EQ(Result.ExitCode, 1);
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors;
    const std::string Uid = std::to_string(AsRoot ? 65534 : geteuid());
    EXPECT_NE(Said[0].find("\tE\t'My App': the temporary folder '" + Locked + "/_Renovo-" + Uid +
                           "/' can not be made: Error Code 13 - Permission denied (in TMPDIR '" + Locked + "/'), so '" +
                           Server->Url("/app/version.txt") + "' is not fetched and nothing is installed."),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(Server->RequestCount("/app/version.txt"), 0u);
    EXPECT_EQ(ReadAll(Dir + "app"), "old program");
}

} // namespace
