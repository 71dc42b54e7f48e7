// Mounts inside an application's folder, met by the real program ("renovo AutoUpdate" as a child,
// a loopback server, the real 7z) in a mount namespace of the test's own: no deletion of the
// program ever crosses into another file system or mount, and an update that could move or remove
// a folder holding a mount is refused before its download.

#include <unistd.h>

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class Mounts : public RenovoTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // As root a mount namespace of its own; otherwise one with a user namespace.
        Unshare = geteuid() == 0 ? TArrayOfString{"unshare", "-m"} : TArrayOfString{"unshare", "-rm"};
        TArrayOfString Probe = Unshare;
        for (const std::string& A : {std::string("sh"), std::string("-c"),
                                     std::string("mount -t tmpfs -o size=64k tmpfs \"$0\""), Root.Path()})
            Probe.push_back(A);
        if (RunProcessAndWait(Probe, Root.Path(), 0) != 0)
            GTEST_SKIP() << "no mount namespace here (unshare -m and mount -t tmpfs fail), so no mount to try";
    }

    // Runs the program in a mount namespace of its own after Setup (a shell script with $app, the
    // application's folder, and $result, a folder of the test); after the run the script's
    // Report lines run in the namespace, where the mounts still are. The program's exit code.
    int RunWithMounts(const std::string& App, const std::string& Setup, const std::string& Report) {
        const std::string Script =
            "app=$1; result=$2; shift 2\n" + Setup + "\n\"$@\"; code=$?\n" + Report + "\nexit $code\n";
        TArrayOfString Arguments = Unshare;
        for (const std::string& A : TArrayOfString{"sh", "-c", Script, "sh", App, Root / "result"})
            Arguments.push_back(A);
        for (const std::string& A : Command({"AutoUpdate"}, {}, Root / "stderr.txt")) Arguments.push_back(A);
        fs::create_directories(Root / "result");
        return RunProcessAndWait(Arguments, Root.Path(), 0);
    }

    std::string Errors() { return ReadAll(Root / "stderr.txt"); }

    TArrayOfString Unshare;
};

// Version 1.2.3.4 has a folder plugins/ with a mount inside it (a bind mount of a folder
// elsewhere, or a tmpfs); the package brings plugins as a file. The install is refused once the
// package is unpacked, before anything moves, in one line that names the application and the
// mount, and the mounted files, the application and the folder bound stay as they were.
TEST_F(Mounts, AFolderThatAFileWouldReplaceWithAMountInsideIsRefusedBeforeAnythingMoves) {
    const struct {
        const char* What;
        std::string Mount; // mounts over "$app/plugins/mnt"
    } Cases[] = {
        {"a bind mount", "mount --bind \"$result.bound\" \"$app/plugins/mnt\""},
        {"a tmpfs", "mount -t tmpfs -o size=1m tmpfs \"$app/plugins/mnt\""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config"); // no mode Auto left from the case before
        fs::remove_all(Root / "result");
        fs::remove_all(Root / "result.bound");
        const std::string Dir = InstallOld("app");
        WriteAll(Dir + "plugins/own.txt", "plugin of the application");
        fs::create_directories(Dir + "plugins/mnt");
        WriteAll(Root / "result.bound/keep.txt", "not the application's");
        SetTable("1,My Foo," + Dir + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(Web / "app/version.txt", "1.3.0.0\n");
        test::ZipWriter Zip;
        Zip.AddFile("app", "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        Zip.AddFile("plugins", "plugins is a file now");
        Zip.Write(Web / "app/app.zip");
        SetModes({{1, "Auto"}});
        const std::map<std::string, std::string> Before = Snapshot(Dir);
        const std::size_t Downloads = Server->RequestCount("/app/app.zip");

        // The tmpfs gets its file once mounted; the bind mount shows the folder bound.
        const int Code = RunWithMounts(Dir,
                                       C.Mount + " || exit 90\n[ -e \"$app/plugins/mnt/keep.txt\" ] || printf %s " +
                                           "\"not the application's\" > \"$app/plugins/mnt/keep.txt\" || exit 91",
                                       "cat \"$app/plugins/mnt/keep.txt\" > \"$result/mounted.txt\"");
        const std::string Said = Errors();
        EXPECT_EQ(Code, 1) << Said;
        EXPECT_EQ(ReadAll(Root / "result/mounted.txt"), "not the application's") << "the mounted files are intact";
        EXPECT_EQ(Snapshot(Dir), Before) << "the application is as it was";
        if (std::string(C.What) == "a bind mount") {
            EXPECT_EQ(ReadAll(Root / "result.bound/keep.txt"), "not the application's");
        }
        EXPECT_EQ(Server->RequestCount("/app/app.zip"), Downloads + 1) << "decided against the package itself";
        const std::vector<std::string> Lines = this->Lines(Said);
        ASSERT_EQ(Lines.size(), 1u) << Said;
        EXPECT_NE(Lines[0].find("\tE\tThe package '" + Server->Url("/app/app.zip") +
                                "' of 'My Foo' is not installed: the folder '" + Dir +
                                "plugins/', which the package replaces, holds the mount point '" + Dir +
                                "plugins/mnt' (another file system or mount), which is never moved. Unmount it or "
                                "mount it outside '" +
                                Dir + "'; nothing was changed."),
                  std::string::npos)
            << Lines[0];
    }
}

// A file of the application that is a mount point (a file bound over it) is never replaced: a
// package that brings that file is refused before anything moves, in one line naming the
// application and the mount, and the file bound keeps its content.
TEST_F(Mounts, AFileThatIsAMountPointIsNeverReplaced) {
    const std::string Dir = InstallOld("app");
    WriteAll(Dir + "data.txt", "the application's data");
    WriteAll(Root / "result.file", "bound data");
    SetTable("1,My Foo," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    WriteAll(Web / "app/version.txt", "1.3.0.0\n");
    test::ZipWriter Zip;
    Zip.AddFile("app", "new program", 0100755);
    Zip.AddFile("version.txt", "1.3.0.0\n");
    Zip.AddFile("data.txt", "new data");
    Zip.Write(Web / "app/app.zip");
    SetModes({{1, "Auto"}});
    const int Code =
        RunWithMounts(Dir, "mount --bind \"$result.file\" \"$app/data.txt\" || exit 90",
                      "cat \"$app/data.txt\" > \"$result/data.txt\"; cat \"$app/app\" > \"$result/app.txt\"");
    const std::string Said = Errors();
    EXPECT_EQ(Code, 1) << Said;
    EXPECT_EQ(ReadAll(Root / "result/data.txt"), "bound data");
    EXPECT_EQ(ReadAll(Root / "result/app.txt"), "old program");
    EXPECT_EQ(ReadAll(Root / "result.file"), "bound data");
    const std::vector<std::string> Lines = this->Lines(Said);
    ASSERT_EQ(Lines.size(), 1u) << Said;
    EXPECT_NE(Lines[0].find("of 'My Foo' is not installed: the file '" + Dir +
                            "data.txt' is a mount point (another file system or mount), which is never replaced."),
              std::string::npos)
        << Lines[0];
}

// Mounts that the install moves and removes nothing of refuse nothing: a data volume that the
// package never names, another application's volume in a shared folder, a mount hidden under a
// second mount over the application's folder (where the package replaces its folder by a file),
// and a folder that is itself a mount holding another. The update installs, and the mounted files
// stay.
TEST_F(Mounts, AMountThatTheInstallMovesNothingOfRefusesNothing) {
    const struct {
        const char* What;
        std::string Setup; // "$app" is the application's folder; the mount holds keep.txt at "$app/$mounted"
        std::string Mounted;
        bool PackageReplacesSub; // the package brings "sub" as a file
    } Cases[] = {
        {"a data volume", "mkdir -p \"$app/data\" && mount -t tmpfs -o size=1m tmpfs \"$app/data\"", "data", false},
        {"another application's volume",
         "mkdir -p \"$app/bigapp/data\" && mount -t tmpfs -o size=1m tmpfs \"$app/bigapp/data\"", "bigapp/data", false},
        {"a mount hidden under a mount over the folder",
         "mkdir -p \"$app/sub\" && mount -t tmpfs -o size=1m tmpfs \"$app/sub\" && printf x > \"$app/sub/hidden\" && "
         "mkdir -p \"$result.copy\" && cp -a \"$result.app/.\" \"$result.copy/\" && mkdir -p \"$result.copy/sub\" && "
         "mount --bind \"$result.copy\" \"$app\" && mkdir -p \"$app/vol\" && "
         "mount -t tmpfs -o size=1m tmpfs \"$app/vol\"",
         "vol", true},
        {"a folder that is a mount holding another",
         "mount -t tmpfs -o size=4m tmpfs \"$app\" && cp -a \"$result.app/.\" \"$app/\" && mkdir \"$app/cache\" && "
         "mount -t tmpfs -o size=1m tmpfs \"$app/cache\"",
         "cache", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config");
        fs::remove_all(Root / "result");
        fs::remove_all(Root / "result.copy");
        fs::remove_all(Root / "result.app");
        const std::string Dir = InstallOld("app");
        fs::copy(Dir, Root / "result.app", fs::copy_options::recursive);
        SetTable("1,My Foo," + Dir + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(Web / "app/version.txt", "1.3.0.0\n");
        test::ZipWriter Zip;
        Zip.AddFile("app", "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        if (C.PackageReplacesSub) Zip.AddFile("sub", "sub is a file now");
        Zip.Write(Web / "app/app.zip");
        SetModes({{1, "Auto"}});
        const int Code = RunWithMounts(Dir,
                                       "mounted=" + C.Mounted + "\n" + C.Setup +
                                           " || exit 90\nprintf %s kept > \"$app/$mounted/keep.txt\" || exit 91",
                                       "cat \"$app/app\" > \"$result/app.txt\"; cat \"$app/$mounted/keep.txt\" > "
                                       "\"$result/mounted.txt\"");
        EXPECT_EQ(Code, 0) << Errors();
        EXPECT_EQ(Errors(), "");
        EXPECT_EQ(ReadAll(Root / "result/app.txt"), "new program");
        EXPECT_EQ(ReadAll(Root / "result/mounted.txt"), "kept");
    }
}

// What an interrupted install left beside the application (a staging folder without its list of
// entries) is removed by the next run, but never across a mount inside it: the mounted files stay,
// the mount is named once, and the run fails.
TEST_F(Mounts, ATreeDeleteNeverCrossesIntoAMount) {
    const std::string Dir = InstallOld("app");
    SetTable("1,My Foo," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    WriteAll(Web / "app/version.txt", "1.2.3.4\n");
    SetModes({{1, "Auto"}});
    const std::string Left = Dir + "~app.install/";
    WriteAll(Left + "files/app", "half staged");
    fs::create_directories(Left + "old/plugins/mnt");
    WriteAll(Root / "result.bound/keep.txt", "not the application's");
    const int Code =
        RunWithMounts(Dir, "mount --bind \"$result.bound\" \"$app/~app.install/old/plugins/mnt\" || exit 90",
                      "ls -A \"$app/~app.install/old/plugins/mnt\" > \"$result/mounted.txt\"");
    const std::string Said = Errors();
    EXPECT_EQ(Code, 1) << Said;
    EXPECT_EQ(ReadAll(Root / "result.bound/keep.txt"), "not the application's") << "the bound folder is intact";
    EXPECT_EQ(ReadAll(Root / "result/mounted.txt"), "keep.txt\n") << "seen through the mount";
    EXPECT_EQ(LinesWith(Said, {"\tE\t'My Foo': the mount point '" + Left + "old/plugins/mnt'", "'" + Left + "'"}), 1u)
        << Said;
    EXPECT_EQ(Lines(Said).size(), 1u) << Said;
    EXPECT_EQ(LinesWith(Said, {"Directory not empty"}), 0u) << "the folders above the mount are left unsaid\n" << Said;
    EXPECT_FALSE(fs::exists(Left + "files")) << "the rest of the tree is removed";
    EXPECT_EQ(ReadAll(Dir + "app"), "old program");
}

} // namespace
