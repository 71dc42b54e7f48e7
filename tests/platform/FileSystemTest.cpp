/*
 * Runs the platform's file, folder, link, sync and mount table calls against a real temporary
 * folder and compares their results with exact errno values. Calls answer in two ways: some return
 * an int that is 0 or the errno, others a result that is true on success and otherwise carries
 * ErrorCode and ErrorPath. Tests on the fixture work below Root, which is made before each test
 * and removed after it. Faults armed with InjectFault live outside the fixture, so they have to be
 * cleared before another test runs. The mount table rules are checked on text tables, with no
 * mounting needed.
 */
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

// Gives each test an empty folder of its own. The helpers take names relative to Root, so a test
// states a short name and At makes the full path the platform calls get.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's in place, so Pattern must be a writable
        // string and Root can be taken from it only after the call. The slash added to Root lets
        // At join a name by plain concatenation.
        std::string Pattern = (fs::temp_directory_path() / "filesystem-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Root = Pattern + "/";
    }
    void TearDown() override {
        // Faults come off first, and for each test, even one that stopped at a failed ASSERT: a
        // fault left armed would strike in a later test.
        platform::ClearFaults();
        fs::remove_all(Root);
    }
    std::string At(const std::string& Name) const { return Root + Name; }
    void Write(const std::string& Name, const std::string& Text) { std::ofstream(At(Name), std::ios::binary) << Text; }
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    std::string Read(const std::string& Name) {
        std::ifstream In(At(Name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    // Counts the direct entries of Root, names with a leading dot included, but not what lies
    // inside subfolders. A leftover temporary file therefore raises the count whatever its name
    // is.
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
    // A success carries an empty path as well as code 0; the failure below fills in both.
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
    EXPECT_EQ(platform::MakeFolder(At("d"), 0700), 0);
    // The folder made one line above is in the way now. An existing folder is reported, not taken
    // for success.
    EXPECT_EQ(platform::MakeFolder(At("d"), 0700), EEXIST);
}

TEST_F(FileSystemTest, ListingTellsLinksFromWhatTheyPointTo) {
    Write("f", "");
    fs::create_directory(At("d"));
    fs::create_symlink(At("d"), At("dl"));
    // The target is never created, so the entry's own kind stays Link while its Target is Missing.
    fs::create_symlink(At("gone"), At("dangling"));
    const auto Entries = platform::ListFolder(Root);
    ASSERT_TRUE(Entries);
    // Keyed by name because a folder is read in no fixed order. Each pair holds the entry's own
    // kind, then the kind of what it leads to; for entries that are not links both are the same.
    std::map<std::string, std::pair<EntryKind, EntryKind>> Kinds;
    for (const auto& E : *Entries) Kinds[E.Name] = {E.Kind, E.Target};
    // Four entries were made, so the count also shows that \".\" and \"..\" are not listed.
    EXPECT_EQ(Kinds.size(), 4u);
    EXPECT_EQ(Kinds["f"], std::make_pair(EntryKind::File, EntryKind::File));
    EXPECT_EQ(Kinds["d"], std::make_pair(EntryKind::Folder, EntryKind::Folder));
    EXPECT_EQ(Kinds["dl"], std::make_pair(EntryKind::Link, EntryKind::Folder));
    EXPECT_EQ(Kinds["dangling"], std::make_pair(EntryKind::Link, EntryKind::Missing));
    // The status read with the list is the entry's own, as a look at it gives it.
    for (const auto& E : *Entries) {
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
    // The same path is listed twice and only the Follow value differs, so the refusal comes from
    // the link and not from the folder behind it.
    EXPECT_TRUE(platform::ListFolder(At("dl"), Follow::Links));
    EXPECT_FALSE(platform::ListFolder(At("dl"), Follow::NoLinks)) << "a link is not entered";
    const auto File = platform::ListFolder(At("f"));
    EXPECT_EQ(File.ErrorCode(), ENOTDIR);
    EXPECT_EQ(File.ErrorPath(), At("f"));
}

TEST_F(FileSystemTest, AFileSystemIsSyncedThroughAFolderOpenedBeforeTheChanges) {
    platform::FileSystemSync Disk;
    EXPECT_EQ(Disk.Sync().ErrorCode(), EBADF) << "not opened";
    const platform::Result<void> Missing = Disk.Open(At("missing"));
    EXPECT_EQ(Missing.ErrorCode(), ENOENT);
    EXPECT_EQ(Missing.ErrorPath(), At("missing"));
    ASSERT_TRUE(Disk.Open(Root));
    Write("f", "data");
    EXPECT_TRUE(Disk.Sync());
    // The numbers after the error are how many matching calls to let pass and how many to fail: 0
    // and 1 make the next Sync fail and leave the one after it alone.
    platform::InjectFault({platform::TFaultOp::Sync, EIO, 0, 1, 0, Root});
    const platform::Result<void> Failed = Disk.Sync();
    EXPECT_EQ(Failed.ErrorCode(), EIO) << "a failure a test makes";
    EXPECT_EQ(Failed.ErrorPath(), Root);
    // One failed sync does not close the folder: the same object syncs again without a new Open.
    EXPECT_TRUE(Disk.Sync());
    // In a process of its own, which a set token stops waiting for.
    platform::CancelToken Token;
    EXPECT_TRUE(Disk.Sync(&Token));
    // The token is set before the call, so this Sync finds it set from the start and must report
    // ECANCELED, not success.
    Token.Cancel();
    EXPECT_EQ(Disk.Sync(&Token).ErrorCode(), ECANCELED);
}

TEST_F(FileSystemTest, PrivateFolders) {
    // The first path is the one wanted, the second the start of the name to use when the first
    // cannot be had. The result tells which folder was made, so callers have to use it and not the
    // path they asked for.
    const auto Used = platform::MakePrivateFolder(At("p"), At("p-"));
    ASSERT_TRUE(Used);
    EXPECT_EQ(*Used, At("p"));
    struct stat S;
    ASSERT_EQ(::stat(Used->c_str(), &S), 0);
    // st_mode also holds the file type, so the mask keeps the nine permission bits for the
    // comparison.
    EXPECT_EQ(S.st_mode & 0777, 0700u);

    // A file or a link in the way gives a fresh folder instead.
    Write("file", "");
    const auto Fresh = platform::MakePrivateFolder(At("file"), At("file-"));
    ASSERT_TRUE(Fresh);
    EXPECT_TRUE(Fresh->starts_with(At("file-"))) << *Fresh;
    EXPECT_TRUE(fs::is_directory(*Fresh));
    // The link leads to \"p\", a private folder that would do by itself. Being reached through a
    // link is thus the one reason to turn it down.
    fs::create_directory_symlink(At("p"), At("link"));
    const auto Beside = platform::MakePrivateFolder(At("link"), At("link-"));
    ASSERT_TRUE(Beside);
    EXPECT_TRUE(Beside->starts_with(At("link-"))) << *Beside;
    // With the parent missing, neither the wanted name nor a fresh one beside it can be made, so
    // the error comes back.
    EXPECT_EQ(platform::MakePrivateFolder(At("no/such/x"), At("no/such/x-")).ErrorCode(), ENOENT);
}

TEST_F(FileSystemTest, CopyLeavesNoTemporaryFileBehind) {
    Write("src", "data");
    // With true as the last argument an existing target is refused, which the second, identical
    // call shows with EEXIST.
    EXPECT_EQ(platform::CopyFile(At("src"), At("dst"), true), 0);
    EXPECT_EQ(platform::CopyFile(At("src"), At("dst"), true), EEXIST);
    EXPECT_EQ(platform::CopyFile(At("missing"), At("x"), false), ENOENT);
    EXPECT_EQ(platform::CopyFile(Root, At("x"), false), EISDIR);
    EXPECT_EQ(platform::CopyFile(At("src"), At("no/such/dst"), false), ENOENT);
    // Of the five copies one succeeded, so just \"src\" and \"dst\" may be there; a third entry
    // would be what a failed copy left.
    EXPECT_EQ(EntryCount(), 2u);
    // Copying onto a folder fails at the rename and takes the temporary file away again.
    fs::create_directory(At("folder"));
    EXPECT_NE(platform::CopyFile(At("src"), At("folder"), false), 0);
    // \"src\", \"dst\" and the new folder make three.
    EXPECT_EQ(EntryCount(), 3u);
    EXPECT_EQ(Read("dst"), "data");
}

TEST_F(FileSystemTest, LinksAreCopiedAndMovedAsLinks) {
    Write("target", "t");
    // The target is relative text. Reading the same text back after the copy and the move shows
    // that the link was neither resolved nor rewritten.
    fs::create_symlink("target", At("link"));
    Write("existing", "old");
    // CopyLink replaces the regular file that holds the name, unlike LinkPath, which answers
    // EEXIST.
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
    // \"dl\" leads to a folder that syncs without trouble one line above, so ENOTDIR is about the
    // link itself.
    EXPECT_EQ(platform::SyncFolder(At("dl")), ENOTDIR);
    EXPECT_EQ(platform::SyncFolder(At("f")), ENOTDIR);
    EXPECT_EQ(platform::SyncFolder(At("missing")), ENOENT);
    // /proc cannot sync its folders (EINVAL): nothing is lost there, so that is no failure.
    EXPECT_EQ(platform::SyncFolder("/proc"), 0);
}

TEST_F(FileSystemTest, LinksAreReadAndResolved) {
    // The target is 300 + 1 + 700 = 1001 characters long. It need not exist, as a symbolic link
    // stores its text unchecked.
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
    // \"l2\" leads to \"l1\", that to \"d/../f\", and that to \"f\", so resolving takes two links
    // and a step up. \"d\" has to exist, or the \"..\" after it could not be resolved.
    fs::create_symlink("d/../f", At("l1"));
    fs::create_symlink("l1", At("l2"));
    // The expected path goes through canonical too, because the temporary folder may itself lie
    // behind a link.
    EXPECT_EQ(platform::RealPath(At("l2")), fs::canonical(At("f")).string());
    EXPECT_EQ(platform::RealPath(At("long")), "") << "a dangling link resolves to nothing";
    EXPECT_TRUE(platform::PathExists(At("long"), Follow::NoLinks));
    EXPECT_FALSE(platform::PathExists(At("long"), Follow::Links));
    EXPECT_TRUE(platform::PathExists(At("l2"), Follow::Links));
}

TEST_F(FileSystemTest, UniqueFoldersArePrivateAndNeverShareAName) {
    const auto First = platform::MakeUniqueFolder(At("work.XXXXXX"));
    const auto Second = platform::MakeUniqueFolder(At("work.XXXXXX"));
    ASSERT_TRUE(First && Second);
    EXPECT_NE(*First, *Second);
    // The text before the X's is kept and the X's are replaced.
    EXPECT_TRUE(First->starts_with(At("work.")) && !First->ends_with("XXXXXX"));
    const auto S = platform::GetPathStatus(*First, Follow::NoLinks);
    ASSERT_TRUE(S);
    EXPECT_EQ(S->Kind, EntryKind::Folder);
    // Compared without a mask: Mode holds the permission bits and not the file type.
    EXPECT_EQ(S->Mode, 0700u);
    EXPECT_EQ(platform::MakeUniqueFolder(At("no/such.XXXXXX")).ErrorCode(), ENOENT);
    // The name must end in the X's to be filled in; without them there is nothing to make unique,
    // which is EINVAL.
    EXPECT_EQ(platform::MakeUniqueFolder(At("plain")).ErrorCode(), EINVAL);
}

TEST_F(FileSystemTest, InjectedFaultsCountAndMatchPaths) {
    // One matching call passes, then two fail, and only paths with \"/b\" below Root match. So
    // \"a\" is no match, \"b1\" is let through, \"b2\" and \"b3\" get EIO, and \"b4\" works again.
    platform::InjectFault({platform::TFaultOp::MakeFolder, EIO, 1, 2, 0, "/b", Root});
    EXPECT_EQ(platform::MakeFolder(At("a"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("b1"), 0700), 0); // skipped
    EXPECT_EQ(platform::MakeFolder(At("b2"), 0700), EIO);
    EXPECT_EQ(platform::MakeFolder(At("b3"), 0700), EIO);
    EXPECT_EQ(platform::MakeFolder(At("b4"), 0700), 0);
    // The count takes in the calls that did not match, were let through or failed: \"a\" and
    // \"b1\" to \"b4\" make five.
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::MakeFolder), 5);
    platform::ClearFaults();
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::MakeFolder), 0);

    // Only the part below the folder counts, however the folder's own path reads; without a
    // folder the part is whole names at the path's end.
    platform::InjectFault({platform::TFaultOp::MakeFolder, EIO, 0, -1, 0, "/q", At("q/")});
    // A count of -1 never runs out, so both faults stay armed until ClearFaults and the paths
    // below are told apart by matching alone.
    platform::InjectFault({platform::TFaultOp::MakeFolder, EACCES, 0, -1, 0, "q/c"});
    // \"q\" is the fault's folder itself and not below it, so its own name does not match \"/q\".
    EXPECT_EQ(platform::MakeFolder(At("q"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("q/b"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("q/q"), 0700), EIO);
    EXPECT_EQ(platform::MakeFolder(At("q/bc"), 0700), 0);
    // The parent \"q/b/q\" was never made, so a real call would give ENOENT; EIO shows that the
    // fault answers instead. Both faults fit this path, and the one injected first is reported.
    EXPECT_EQ(platform::MakeFolder(At("q/b/q/c"), 0700), EIO);
    EXPECT_EQ(platform::MakeFolder(At("q/b/c"), 0700), 0);
    // \"xq\" ends in q but has no \"/q\", so the first fault passes it by. In \"q/b/xq/c\" below,
    // the second one does too, since \"q/c\" has to begin at a whole name.
    EXPECT_EQ(platform::MakeFolder(At("q/b/xq"), 0700), 0);
    EXPECT_EQ(platform::MakeFolder(At("q/b/xq/c"), 0700), 0);
    // Made with the standard library, which the faults do not reach. The path lies outside \"q/\",
    // so the next call can meet the second fault only.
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
    // An inode number is unique only within its file system, so the mount is compared as well.
    EXPECT_EQ(F->Inode, G->Inode);
    EXPECT_EQ(F->MountId, G->MountId);
    EXPECT_EQ(platform::LinkPath(At("f"), At("taken")), EEXIST);
    EXPECT_EQ(Read("taken"), "keep");
    fs::create_symlink("nowhere", At("link"));
    // \"nowhere\" does not exist, so following the link would fail. Success means that the link
    // itself got the second name.
    ASSERT_EQ(platform::LinkPath(At("link"), At("link2")), 0);
    EXPECT_EQ(fs::read_symlink(At("link2")), "nowhere");
    EXPECT_EQ(platform::CheckFolderWritable(Root), 0);
    EXPECT_EQ(platform::CheckFolderWritable(At("missing")), ENOENT);
}

TEST_F(FileSystemTest, RenameFaultsAreInjected) {
    Write("a", "a");
    platform::InjectFault({platform::TFaultOp::Rename, EXDEV, 0, 1, 0, "/a", Root});
    // EXDEV is what a rename between two file systems gives; the fault makes it happen inside one
    // folder. It is spent after this call, so the same rename then works, and both calls are
    // counted.
    EXPECT_EQ(platform::RenamePath(At("a"), At("b")), EXDEV);
    EXPECT_EQ(platform::RenamePath(At("a"), At("b")), 0);
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::Rename), 2);
    platform::ClearFaults();
}

namespace {

// A mount table line as the kernel writes it, for the mount Id on Parent at Point (as written,
// escapes and all).
std::string MountLine(int Id, int Parent, const std::string& Point) {
    // MountLine(20, 1, \"/x/app\") gives \"20 1 0:20 / /x/app rw,relatime shared:1 - tmpfs tmpfs
    // rw\". The Id doubles as the minor device number, so mounts with different Ids get different
    // devices.
    return std::to_string(Id) + " " + std::to_string(Parent) + " 0:" + std::to_string(Id) + " / " + Point +
           " rw,relatime shared:1 - tmpfs tmpfs rw\n";
}

} // namespace

// The mounts that count below an application's folder, read from fixture tables: what another
// mount hides is left out, a sibling whose name begins with the folder's is not inside, and names
// are decoded from the table's escapes.
TEST(MountTable, VisibleMountsBelowAFolder) {
    using enum platform::MountScope;
    const std::string Root = MountLine(1, 0, "/");
    // The parent Id decides what is hidden. Mount 21 on parent 1 at \"/x/app\" covers mount 20,
    // also on parent 1, at \"/x/app/sub\"; mount 22 with parent 21 at \"/x/app/cache\" sits on the
    // covering mount and stays visible. Two mounts stacked on one point give its name once.
    const struct {
        const char* Name;
        std::string Table;
        // Given as a plain path, not in the table's form: \"/x/my app\" has to match the
        // \"/x/my\\040app\" of the table, where \\040 is the blank in octal.
        std::string Folder;
        platform::MountScope Scope;
        std::vector<std::string> Visible;
    } Cases[] = {
        {"a data volume", Root + MountLine(20, 1, "/x/app/data"), "/x/app", Below, {"/x/app/data"}},
        {"a trailing slash", Root + MountLine(20, 1, "/x/app/data"), "/x/app/", Below, {"/x/app/data"}},
        {"a sibling prefix", Root + MountLine(20, 1, "/x/app2") + MountLine(21, 1, "/x/app2/sub"), "/x/app", Below, {}},
        {"the folder itself", Root + MountLine(20, 1, "/x/app"), "/x/app", Below, {}},
        {"the folder itself, asked for", Root + MountLine(20, 1, "/x/app"), "/x/app", FolderAndBelow, {"/x/app"}},
        {"hidden under a mount over the folder",
         Root + MountLine(20, 1, "/x/app/sub") + MountLine(21, 1, "/x/app"),
         "/x/app",
         FolderAndBelow,
         {"/x/app"}},
        {"mounted on the folder's own mount",
         Root + MountLine(21, 1, "/x/app") + MountLine(22, 21, "/x/app/cache"),
         "/x/app",
         Below,
         {"/x/app/cache"}},
        {"a tree hidden with the mount it is on",
         Root + MountLine(20, 1, "/x/app/sub") + MountLine(22, 20, "/x/app/sub/deep") + MountLine(21, 1, "/x/app"),
         "/x/app",
         Below,
         {}},
        {"two mounts stacked on one point",
         Root + MountLine(20, 1, "/x/app/d") + MountLine(21, 20, "/x/app/d"),
         "/x/app",
         Below,
         {"/x/app/d"}},
        {"a folder above hidden", Root + MountLine(20, 1, "/x/app/d") + MountLine(21, 1, "/x"), "/x/app", Below, {}},
        {"a blank in the name", Root + MountLine(20, 1, "/x/my\\040app/data"), "/x/my app", Below, {"/x/my app/data"}},
        {"a backslash, a tab and a line end",
         Root + MountLine(20, 1, "/x/app/a\\134b\\011c\\012d"),
         "/x/app",
         Below,
         {"/x/app/a\\b\tc\nd"}},
        {"an escaped blank is no field end", Root + MountLine(20, 1, "/x/app\\040b"), "/x/app", Below, {}},
        {"lines that are not whole",
         Root + "garbage\n20 1\n" + MountLine(20, 1, "/x/app/m"),
         "/x/app",
         Below,
         {"/x/app/m"}},
        {"below the root", Root + MountLine(20, 1, "/proc"), "/", Below, {"/proc"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Vectors are compared whole, so a mount named twice fails as much as a missing one.
        EXPECT_EQ(platform::VisibleMountsIn(platform::ParseMountTable(C.Table), C.Folder, C.Scope), C.Visible);
    }
}

TEST(MountTable, ThisProcessHasOneAndItsReadFailureIsTold) {
    const auto Table = platform::ReadMountTable();
    ASSERT_TRUE(Table);
    EXPECT_FALSE(platform::VisibleMountsIn(*Table, "/", platform::MountScope::FolderAndBelow).empty())
        << "the root is mounted";
    // No folder is given, so the text has to be the last name of the path being opened.
    platform::InjectFault({platform::TFaultOp::Open, EACCES, 0, 1, 0, "mountinfo"});
    EXPECT_EQ(platform::ReadMountTable().ErrorCode(), EACCES);
    EXPECT_TRUE(platform::MountPointsInside("/")) << "the fault was spent";
    platform::ClearFaults();
}

// A table that names no mount (a /proc that is not the kernel's, a process's table read after its
// end) tells nothing: it fails as an unreadable one does, and is never taken for a table without
// mounts.
TEST_F(FileSystemTest, AMountTableThatNamesNoMountIsNoTable) {
    const struct {
        const char* What;
        std::string Text;
        int Error;
    } Cases[] = {
        {"an empty table", "", ENODATA},
        {"lines that are not whole", "garbage\n20 1\n", ENODATA},
        {"a whole line", MountLine(1, 0, "/"), 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        // Writing truncates the file, so each case reads its own text and nothing of the one
        // before.
        Write("mountinfo", C.Text);
        const platform::Result<std::vector<platform::MountEntry>> Table = platform::ReadMountTable(At("mountinfo"));
        // Broken lines are skipped when whole ones stand beside them, as the test above shows;
        // here they leave no mount at all, and that is ENODATA.
        EXPECT_EQ(Table.ErrorCode(), C.Error);
        if (Table) {
            EXPECT_FALSE(Table->empty());
        }
    }
}
