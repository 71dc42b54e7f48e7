#include "platform/os/FileSystem.h"
#include "platform/os/FaultPoints.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::EntryKind;
using platform::Follow;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "filesystem-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Root = Pattern + "/";
    }
    void TearDown() override {
        platform::ClearFaults();
        fs::remove_all(Root);
    }
    std::string At(const std::string& Name) const { return Root + Name; }
    void Write(const std::string& Name, const std::string& Text) { std::ofstream(At(Name), std::ios::binary) << Text; }
    std::string Read(const std::string& Name) {
        std::ifstream In(At(Name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(Root), fs::directory_iterator()));
    }
    std::string Root;
};

} // namespace

TEST_F(FileSystemTest, StatusOfFilesFoldersAndLinks) {
    Write("f", "abc");
    fs::create_symlink(At("f"), At("l"));
    const auto S = platform::GetPathStatus(At("f"), Follow::NoLinks);
    ASSERT_TRUE(S);
    EXPECT_EQ(S.ErrorCode(), 0);
    EXPECT_EQ(S.ErrorPath(), "");
    EXPECT_EQ(S->Kind, EntryKind::File);
    EXPECT_EQ(S->Size, 3u);
    EXPECT_EQ(S->Owner, ::getuid());
    EXPECT_NE(S->WriteNs, 0);
    EXPECT_EQ(platform::GetPathStatus(At("l"), Follow::NoLinks)->Kind, EntryKind::Link);
    EXPECT_EQ(platform::GetPathStatus(At("l"), Follow::Links)->Kind, EntryKind::File);
    const auto Missing = platform::GetPathStatus(At("missing"), Follow::Links);
    EXPECT_FALSE(Missing);
    EXPECT_EQ(Missing.ErrorCode(), ENOENT);
    EXPECT_EQ(Missing.ErrorPath(), At("missing")) << "the failure names its path";
    EXPECT_EQ(Missing->Kind, EntryKind::Missing);
    EXPECT_EQ(platform::MakeFolder(At("d"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("d"), 0700), EEXIST);
}

TEST_F(FileSystemTest, ListingTellsLinksFromWhatTheyPointTo) {
    Write("f", "");
    fs::create_directory(At("d"));
    fs::create_symlink(At("d"), At("dl"));
    fs::create_symlink(At("gone"), At("dangling"));
    std::vector<platform::FolderEntry> Entries;
    ASSERT_EQ(platform::ListFolder(Root, Entries), 0);
    std::map<std::string, std::pair<EntryKind, EntryKind>> Kinds;
    for (const auto& E : Entries) Kinds[E.Name] = {E.Kind, E.Target};
    EXPECT_EQ(Kinds.size(), 4u);
    EXPECT_EQ(Kinds["f"], std::make_pair(EntryKind::File, EntryKind::File));
    EXPECT_EQ(Kinds["d"], std::make_pair(EntryKind::Folder, EntryKind::Folder));
    EXPECT_EQ(Kinds["dl"], std::make_pair(EntryKind::Link, EntryKind::Folder));
    EXPECT_EQ(Kinds["dangling"], std::make_pair(EntryKind::Link, EntryKind::Missing));
    // The status read with the list is the entry's own, as a look at it gives it.
    for (const auto& E : Entries) {
        SCOPED_TRACE(E.Name);
        const auto Own = platform::GetPathStatus(At(E.Name), Follow::NoLinks);
        ASSERT_TRUE(Own);
        EXPECT_EQ(E.Status.Kind, E.Kind);
        EXPECT_EQ(E.Status.Mode, Own->Mode);
        EXPECT_EQ(E.Status.Size, Own->Size);
        EXPECT_EQ(E.Status.Inode, Own->Inode);
        EXPECT_EQ(E.Status.Device, Own->Device);
        EXPECT_EQ(E.Status.MountId, Own->MountId);
        EXPECT_EQ(E.Status.MountRoot, Own->MountRoot);
    }
    EXPECT_EQ(platform::ListFolder(At("dl"), Entries, Follow::Links), 0);
    EXPECT_NE(platform::ListFolder(At("dl"), Entries, Follow::NoLinks), 0) << "a link is not entered";
    EXPECT_EQ(platform::ListFolder(At("f"), Entries), ENOTDIR);
}

TEST_F(FileSystemTest, AFileSystemIsSyncedThroughAFolderOpenedBeforeTheChanges) {
    platform::FileSystemSync Disk;
    EXPECT_EQ(Disk.Sync(), EBADF) << "not opened";
    EXPECT_EQ(Disk.Open(At("missing")), ENOENT);
    ASSERT_EQ(Disk.Open(Root), 0);
    Write("f", "data");
    EXPECT_EQ(Disk.Sync(), 0);
    platform::InjectFault({platform::TFaultOp::Sync, EIO, 0, 1, 0, Root});
    EXPECT_EQ(Disk.Sync(), EIO) << "a failure a test makes";
    EXPECT_EQ(Disk.Sync(), 0);
    // In a process of its own, which a set token stops waiting for.
    platform::CancelToken Token;
    EXPECT_EQ(Disk.Sync(&Token), 0);
    Token.Cancel();
    EXPECT_EQ(Disk.Sync(&Token), ECANCELED);
}

TEST_F(FileSystemTest, PrivateFolders) {
    std::string Used;
    ASSERT_EQ(platform::MakePrivateFolder(At("p"), At("p-"), Used), 0);
    EXPECT_EQ(Used, At("p"));
    struct stat S;
    ASSERT_EQ(::stat(Used.c_str(), &S), 0);
    EXPECT_EQ(S.st_mode & 0777, 0700u);

    // A file or a link in the way gives a fresh folder instead.
    Write("file", "");
    ASSERT_EQ(platform::MakePrivateFolder(At("file"), At("file-"), Used), 0);
    EXPECT_TRUE(Used.starts_with(At("file-"))) << Used;
    EXPECT_TRUE(fs::is_directory(Used));
    fs::create_directory_symlink(At("p"), At("link"));
    ASSERT_EQ(platform::MakePrivateFolder(At("link"), At("link-"), Used), 0);
    EXPECT_TRUE(Used.starts_with(At("link-"))) << Used;
    EXPECT_EQ(platform::MakePrivateFolder(At("no/such/x"), At("no/such/x-"), Used), ENOENT);
    EXPECT_TRUE(Used.empty());
}

TEST_F(FileSystemTest, CopyLeavesNoTemporaryFileBehind) {
    Write("src", "data");
    EXPECT_EQ(platform::CopyFile(At("src"), At("dst"), true), 0);
    EXPECT_EQ(platform::CopyFile(At("src"), At("dst"), true), EEXIST);
    EXPECT_EQ(platform::CopyFile(At("missing"), At("x"), false), ENOENT);
    EXPECT_EQ(platform::CopyFile(Root, At("x"), false), EISDIR);
    EXPECT_EQ(platform::CopyFile(At("src"), At("no/such/dst"), false), ENOENT);
    EXPECT_EQ(EntryCount(), 2u);
    // Copying onto a folder fails at the rename and takes the temporary file away again.
    fs::create_directory(At("folder"));
    EXPECT_NE(platform::CopyFile(At("src"), At("folder"), false), 0);
    EXPECT_EQ(EntryCount(), 3u);
    EXPECT_EQ(Read("dst"), "data");
}

TEST_F(FileSystemTest, LinksAreCopiedAndMovedAsLinks) {
    Write("target", "t");
    fs::create_symlink("target", At("link"));
    Write("existing", "old");
    EXPECT_EQ(platform::CopyLink(At("link"), At("existing")), 0);
    EXPECT_EQ(fs::read_symlink(At("existing")), "target");
    EXPECT_EQ(platform::CopyLink(At("target"), At("x")), EINVAL);
    EXPECT_EQ(platform::MovePath(At("link"), At("moved")), 0);
    EXPECT_EQ(fs::read_symlink(At("moved")), "target");
    EXPECT_EQ(platform::MovePath(At("link"), At("again")), ENOENT);
}

TEST_F(FileSystemTest, FoldersAreSyncedButNeverThroughALink) {
    Write("f", "");
    fs::create_directory(At("d"));
    fs::create_directory_symlink(At("d"), At("dl"));
    EXPECT_EQ(platform::SyncFolder(At("d")), 0);
    EXPECT_EQ(platform::SyncFolder(At("dl")), ENOTDIR);
    EXPECT_EQ(platform::SyncFolder(At("f")), ENOTDIR);
    EXPECT_EQ(platform::SyncFolder(At("missing")), ENOENT);
    // /proc cannot sync its folders (EINVAL): nothing is lost there, so that is no failure.
    EXPECT_EQ(platform::SyncFolder("/proc"), 0);
}

TEST_F(FileSystemTest, LinksAreReadAndResolved) {
    std::string Long(300, 'a');
    Long.append("/").append(700, 'b');
    fs::create_symlink(Long, At("long"));
    const auto Target = platform::ReadLink(At("long"));
    ASSERT_TRUE(Target);
    EXPECT_EQ(*Target, Long) << "a target longer than the first buffer is read whole";
    Write("f", "");
    EXPECT_EQ(platform::ReadLink(At("f")).ErrorCode(), EINVAL);
    EXPECT_EQ(platform::ReadLink(At("missing")).ErrorCode(), ENOENT);
    EXPECT_EQ(platform::ReadLink(At("missing")).ErrorPath(), At("missing"));

    fs::create_directory(At("d"));
    fs::create_symlink("d/../f", At("l1"));
    fs::create_symlink("l1", At("l2"));
    EXPECT_EQ(platform::RealPath(At("l2")), fs::canonical(At("f")).string());
    EXPECT_EQ(platform::RealPath(At("long")), "") << "a dangling link resolves to nothing";
    EXPECT_TRUE(platform::PathExists(At("long"), Follow::NoLinks));
    EXPECT_FALSE(platform::PathExists(At("long"), Follow::Links));
    EXPECT_TRUE(platform::PathExists(At("l2"), Follow::Links));
}

TEST_F(FileSystemTest, UniqueFoldersArePrivateAndNeverShareAName) {
    std::string First = At("work.XXXXXX"), Second = First;
    ASSERT_EQ(platform::MakeUniqueFolder(First), 0);
    ASSERT_EQ(platform::MakeUniqueFolder(Second), 0);
    EXPECT_NE(First, Second);
    EXPECT_TRUE(First.starts_with(At("work.")) && !First.ends_with("XXXXXX"));
    const auto S = platform::GetPathStatus(First, Follow::NoLinks);
    ASSERT_TRUE(S);
    EXPECT_EQ(S->Kind, EntryKind::Folder);
    EXPECT_EQ(S->Mode, 0700u);
    std::string Missing = At("no/such.XXXXXX");
    EXPECT_EQ(platform::MakeUniqueFolder(Missing), ENOENT);
    std::string NoPattern = At("plain");
    EXPECT_EQ(platform::MakeUniqueFolder(NoPattern), EINVAL);
}

TEST_F(FileSystemTest, InjectedFaultsCountAndMatchPaths) {
    platform::InjectFault({platform::TFaultOp::MakeFolder, EIO, 1, 2, 0, "/b", Root});
    EXPECT_EQ(platform::MakeFolder(At("a"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("b1"), 0700), 0); // skipped
    EXPECT_EQ(platform::MakeFolder(At("b2"), 0700), EIO);
    EXPECT_EQ(platform::MakeFolder(At("b3"), 0700), EIO);
    EXPECT_EQ(platform::MakeFolder(At("b4"), 0700), 0);
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::MakeFolder), 5);
    platform::ClearFaults();
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::MakeFolder), 0);

    // Only the part below the folder counts, however the folder's own path reads; without a
    // folder the part is whole names at the path's end.
    platform::InjectFault({platform::TFaultOp::MakeFolder, EIO, 0, -1, 0, "/q", At("q/")});
    platform::InjectFault({platform::TFaultOp::MakeFolder, EACCES, 0, -1, 0, "q/c"});
    EXPECT_EQ(platform::MakeFolder(At("q"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("q/b"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("q/q"), 0700), EIO);
    EXPECT_EQ(platform::MakeFolder(At("q/bc"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("q/b/q/c"), 0700), EIO);
    EXPECT_EQ(platform::MakeFolder(At("q/b/c"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("q/b/xq"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("q/b/xq/c"), 0700), 0);
    fs::create_directories(At("b/q"));
    EXPECT_EQ(platform::MakeFolder(At("b/q/c"), 0700), EACCES);
    platform::ClearFaults();
}

// A second name is the same file and never replaces an entry; a link gets a second name as a link.
TEST_F(FileSystemTest, SecondNamesNeverReplaceAnEntry) {
    Write("f", "data");
    Write("taken", "keep");
    ASSERT_EQ(platform::LinkPath(At("f"), At("g")), 0);
    const auto F = platform::GetPathStatus(At("f"), Follow::NoLinks);
    const auto G = platform::GetPathStatus(At("g"), Follow::NoLinks);
    ASSERT_TRUE(F && G);
    EXPECT_EQ(F->Inode, G->Inode);
    EXPECT_EQ(F->MountId, G->MountId);
    EXPECT_EQ(platform::LinkPath(At("f"), At("taken")), EEXIST);
    EXPECT_EQ(Read("taken"), "keep");
    fs::create_symlink("nowhere", At("link"));
    ASSERT_EQ(platform::LinkPath(At("link"), At("link2")), 0);
    EXPECT_EQ(fs::read_symlink(At("link2")), "nowhere");
    EXPECT_EQ(platform::CheckFolderWritable(Root), 0);
    EXPECT_EQ(platform::CheckFolderWritable(At("missing")), ENOENT);
}

TEST_F(FileSystemTest, RenameFaultsAreInjected) {
    Write("a", "a");
    platform::InjectFault({platform::TFaultOp::Rename, EXDEV, 0, 1, 0, "/a", Root});
    EXPECT_EQ(platform::RenamePath(At("a"), At("b")), EXDEV);
    EXPECT_EQ(platform::RenamePath(At("a"), At("b")), 0);
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::Rename), 2);
    platform::ClearFaults();
}

namespace {

// A mount table line as the kernel writes it, for the mount Id on Parent at Point (as written,
// escapes and all).
std::string MountLine(int Id, int Parent, const std::string& Point) {
    return std::to_string(Id) + " " + std::to_string(Parent) + " 0:" + std::to_string(Id) + " / " + Point +
           " rw,relatime shared:1 - tmpfs tmpfs rw\n";
}

} // namespace

// The mounts that count below an application's folder, read from fixture tables: what another
// mount hides is left out, a sibling whose name begins with the folder's is not inside, and names
// are decoded from the table's escapes.
TEST(MountTable, VisibleMountsBelowAFolder) {
    const std::string Root = MountLine(1, 0, "/");
    const struct {
        const char* Name;
        std::string Table;
        std::string Folder;
        bool WithFolder;
        std::vector<std::string> Visible;
    } Cases[] = {
        {"a data volume", Root + MountLine(20, 1, "/x/app/data"), "/x/app", false, {"/x/app/data"}},
        {"a trailing slash", Root + MountLine(20, 1, "/x/app/data"), "/x/app/", false, {"/x/app/data"}},
        {"a sibling prefix", Root + MountLine(20, 1, "/x/app2") + MountLine(21, 1, "/x/app2/sub"), "/x/app", false, {}},
        {"the folder itself", Root + MountLine(20, 1, "/x/app"), "/x/app", false, {}},
        {"the folder itself, asked for", Root + MountLine(20, 1, "/x/app"), "/x/app", true, {"/x/app"}},
        {"hidden under a mount over the folder",
         Root + MountLine(20, 1, "/x/app/sub") + MountLine(21, 1, "/x/app"),
         "/x/app",
         true,
         {"/x/app"}},
        {"mounted on the folder's own mount",
         Root + MountLine(21, 1, "/x/app") + MountLine(22, 21, "/x/app/cache"),
         "/x/app",
         false,
         {"/x/app/cache"}},
        {"a tree hidden with the mount it is on",
         Root + MountLine(20, 1, "/x/app/sub") + MountLine(22, 20, "/x/app/sub/deep") + MountLine(21, 1, "/x/app"),
         "/x/app",
         false,
         {}},
        {"two mounts stacked on one point",
         Root + MountLine(20, 1, "/x/app/d") + MountLine(21, 20, "/x/app/d"),
         "/x/app",
         false,
         {"/x/app/d"}},
        {"a folder above hidden", Root + MountLine(20, 1, "/x/app/d") + MountLine(21, 1, "/x"), "/x/app", false, {}},
        {"a blank in the name", Root + MountLine(20, 1, "/x/my\\040app/data"), "/x/my app", false, {"/x/my app/data"}},
        {"a backslash, a tab and a line end",
         Root + MountLine(20, 1, "/x/app/a\\134b\\011c\\012d"),
         "/x/app",
         false,
         {"/x/app/a\\b\tc\nd"}},
        {"an escaped blank is no field end", Root + MountLine(20, 1, "/x/app\\040b"), "/x/app", false, {}},
        {"lines that are not whole",
         Root + "garbage\n20 1\n" + MountLine(20, 1, "/x/app/m"),
         "/x/app",
         false,
         {"/x/app/m"}},
        {"below the root", Root + MountLine(20, 1, "/proc"), "/", false, {"/proc"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(platform::VisibleMountsIn(platform::ParseMountTable(C.Table), C.Folder, C.WithFolder), C.Visible);
    }
}

TEST(MountTable, ThisProcessHasOneAndItsReadFailureIsTold) {
    std::vector<platform::MountEntry> Table;
    ASSERT_EQ(platform::ReadMountTable(Table), 0);
    EXPECT_FALSE(platform::VisibleMountsIn(Table, "/", true).empty()) << "the root is mounted";
    platform::InjectFault({platform::TFaultOp::Open, EACCES, 0, 1, 0, "mountinfo"});
    EXPECT_EQ(platform::ReadMountTable(Table), EACCES);
    std::vector<std::string> Mounts;
    EXPECT_EQ(platform::MountPointsInside("/", Mounts), 0) << "the fault was spent";
    platform::ClearFaults();
}
