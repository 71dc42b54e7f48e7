// Package files whose mode denies their owner reading (000, 200), installed by an ordinary user
// through the real program ("renovo AutoUpdate" as a child, a loopback server, the real 7z): the
// user owns the copies, so they are installed with their modes. Root passes every permission
// check, so as root the program runs as the user nobody, who is given the test's folder.

#include <sys/stat.h>

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class UserModes : public RenovoTest {
protected:
    static unsigned ModeOf(const std::string& Path) {
        struct stat Info {};
        return lstat(Path.c_str(), &Info) == 0 ? Info.st_mode & 07777 : 0;
    }
};

TEST_F(UserModes, FilesTheirOwnerMayNotReadAreInstalledWithTheirModes) {
    const bool AsRoot = geteuid() == 0;
    if (AsRoot && !NobodyReachesRoot())
        GTEST_SKIP() << "running as root, and the user nobody (setpriv) can not reach " << Root.Path()
                     << ", so no ordinary user to install as";
    const std::string Dir = InstallOld("app");
    SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    WriteAll(Web / "app/version.txt", "1.3.0.0\n");
    test::ZipWriter Zip;
    Zip.AddFile("app", "new program", 0100755);
    Zip.AddFile("version.txt", "1.3.0.0\n");
    Zip.AddFile("zero", "no one may read this", 0100000);
    Zip.AddFile("sub/writeonly", "written, not read", 0100200);
    Zip.Write(Web / "app/app.zip");
    SetModes({{1, "Auto"}});
    if (AsRoot) {
        ASSERT_EQ(RunProcessAndWait({"chown", "-R", "65534:65534", Root.Path()}, Root.Path(), 0), 0);
        RunAs = AsNobody();
    }
    const RunResult Result = Start({"AutoUpdate"});
    RunAs = {};
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_EQ(Result.Errors, "");
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_EQ(ModeOf(Dir + "zero"), 0u);
    EXPECT_EQ(ModeOf(Dir + "sub/writeonly"), 0200u);
    // The test reads them as root; as the owner it gives itself the right first.
    if (!AsRoot) {
        fs::permissions(Dir + "zero", fs::perms::owner_read);
        fs::permissions(Dir + "sub/writeonly", fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(ReadAll(Dir + "zero"), "no one may read this");
    EXPECT_EQ(ReadAll(Dir + "sub/writeonly"), "written, not read");
    EXPECT_FALSE(fs::exists(Dir + "~app.install")) << "no staging folder left";
}

} // namespace
