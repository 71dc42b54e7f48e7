#pragma once

// File-system operations for the library's file and folder routines. A routine that gives a value
// returns a Result; the others return 0 or the errno of the first failure. Neither may be dropped
// unseen (IgnoreError of Result.h says why one is dropped). Tests make them fail through the fault
// points (FaultPoints.h), since running as root, permissions can not.

#include "platform/os/Cancel.h"
#include "platform/os/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The folder of Path with its final "/" ("/" for "/x"); empty when Path has no "/".
std::string FolderOf(const std::string& Path);
// The file name of a path: what follows its last "/".
std::string FileNameOnly(const std::string& Path);
// Folder without its final "/"s ("/" stays "/").
std::string WithoutSlash(std::string Folder);
// Whether Path is Folder (without its final "/") or lies below it: "/x/app2" does not lie below
// "/x/app".
[[nodiscard]] bool PathAtOrBelow(std::string_view Path, std::string_view Folder);

enum class EntryKind { Missing, File, Folder, Link, Other };

struct PathStatus {
    EntryKind Kind = EntryKind::Missing;
    unsigned Mode = 0; // permission bits
    unsigned Owner = 0;
    std::uint64_t Size = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // The mount the path is on (0 where the system does not tell): a bind mount differs from the
    // rest of its file system, and a rename across it fails.
    std::uint64_t MountId = 0;
    // The path is the root of a mount (a mount point), where the system tells.
    bool MountRoot = false;
    // Nanoseconds since 1970-01-01 UTC; BirthNs is 0 where the file system keeps no birth time.
    std::int64_t AccessNs = 0;
    std::int64_t WriteNs = 0;
    std::int64_t ChangeNs = 0;
    std::int64_t BirthNs = 0;
};

// Follow::NoLinks describes a link itself (Kind Link). A missing path gives ENOENT.
Result<PathStatus> GetPathStatus(const std::string& Path, Follow Links);
// Whether a failed status read means that nothing is at the path: ENOENT, ENOTDIR (a part of the
// path is a file) and ENAMETOOLONG (no entry can have the name). Any other error (a folder this
// user may not search, an I/O error) says nothing about what is there.
[[nodiscard]] bool MeansMissing(int Error);
// Whether anything stands at Path (with Follow::NoLinks a dangling link counts).
[[nodiscard]] bool PathExists(const std::string& Path, Follow Links);
// Path is a folder, also through links.
[[nodiscard]] bool IsFolderThroughLinks(const std::string& Path);
// The nearest folder that exists of Folder's path (without its final "/"): Folder itself, or one
// above it; "." for a relative path none of whose folders exists.
std::string NearestFolder(std::string Folder);
// Path with every link, "." and ".." resolved; empty when a part of it is missing or unreadable.
[[nodiscard]] std::string RealPath(const std::string& Path);
// The target text of a symbolic link, as it is stored.
Result<std::string> ReadLink(const std::string& Path);

// The mount points that lie inside Folder (below it, not Folder itself), as this process's mount
// table names them (with every link of Folder resolved), in the table's order; those that another
// mount hides are left out.
Result<std::vector<std::string>> MountPointsInside(const std::string& Folder);

// One line of a mount table in the form of /proc/<pid>/mountinfo.
struct MountEntry {
    std::uint64_t Id = 0;
    std::uint64_t Parent = 0;
    std::string Point; // decoded: "\040" is a blank, "\134" a backslash
};
// The whole lines of such a table, in its order.
std::vector<MountEntry> ParseMountTable(std::string_view Text);
// This process's mount table, or the table in the file Path. A table that names no mount (an empty
// file, lines that are not whole) is ENODATA: it tells nothing of the mounts there are.
Result<std::vector<MountEntry>> ReadMountTable(const std::string& Path = "/proc/self/mountinfo");
// Whether the mount points asked for are those below a folder only, or the folder's own too.
enum class MountScope : bool { Below, FolderAndBelow };
// The mount points of Table below Folder (a path with every link resolved), and Folder itself with
// MountScope::FolderAndBelow, in the table's order. A mount that another one hides is left out: one
// mounted over its mount point or over a folder above it, which it is not mounted on.
std::vector<std::string> VisibleMountsIn(const std::vector<MountEntry>& Table, const std::string& Folder,
                                         MountScope Scope);
// Whether Entry lies on another mount than Base (another file system, a bind mount, or a mount
// root itself): a tree walk from Base never enters or removes it.
[[nodiscard]] bool OnOtherMount(const PathStatus& Entry, const PathStatus& Base);

// One level; an existing folder gives EEXIST.
[[nodiscard]] int MakeFolder(const std::string& Path, unsigned Mode);
// A folder private to the user: Path is created with mode 0700, or an existing one is accepted when
// it is a real folder (not a link) of this user, and its mode is then tightened to 0700. Otherwise
// a fresh folder FallbackPrefix + "XXXXXX" is made with mkdtemp. The folder taken.
Result<std::string> MakePrivateFolder(const std::string& Path, const std::string& FallbackPrefix);
// Makes a new folder of mode 0700 from Template, whose last six characters "XXXXXX" become a name
// no other entry has (mkdtemp); the folder's name.
Result<std::string> MakeUniqueFolder(const std::string& Template);
// Syncs a folder (not through a link), so the entries made in it survive a power cut; a file
// system that cannot sync folders (EINVAL) counts as success.
[[nodiscard]] int SyncFolder(const std::string& Path);

// The file system of a folder, for many changes that reach the disk together: one wait for the
// whole file system costs far less than a sync of every file and folder changed. Opened before
// the first change, Sync reports a failed writeback of any file written since, also one that
// another process saw first.
class FileSystemSync {
public:
    FileSystemSync() = default;
    ~FileSystemSync();
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;

    Result<void> Open(const std::string& Folder);
    // Waits until everything written to the file system is on disk: the files' data, their
    // names and every folder's entries. With Cancel the wait runs in a process of its own, so that
    // a set Cancel ends it at once (ECANCELED) even while the disk is busy for seconds.
    Result<void> Sync(const CancelToken* Cancel = nullptr) const;

private:
    int Fd_ = -1;
    std::string Folder_;
};

struct FolderEntry {
    std::string Name;
    EntryKind Kind = EntryKind::Missing;   // the entry itself (Link for a symbolic link)
    EntryKind Target = EntryKind::Missing; // what a link points to (Missing when dangling); else Kind
    PathStatus Status;                     // of the entry itself, read with the list
};

// The entries other than "." and ".." in the order the file system gives them. With
// Follow::NoLinks a Path that is itself a symbolic link is refused (ENOTDIR). A listing that fails on
// the way gives its error, never a part of the entries.
Result<std::vector<FolderEntry>> ListFolder(const std::string& Path, Follow Link = Follow::Links);

// Writes a temporary file beside Dest and renames it over Dest, so Dest is the old or the complete
// new file and a running program can be replaced; keeps the permission bits and the access and
// modification times. FailIfExists gives EEXIST for an existing Dest.
[[nodiscard]] int CopyFile(const std::string& Source, const std::string& Dest, bool FailIfExists);
// Copies a symbolic link as a link (replacing Dest).
[[nodiscard]] int CopyLink(const std::string& Source, const std::string& Dest);
// rename, replacing an existing Dest; across devices a file or link is copied, then removed.
[[nodiscard]] int MovePath(const std::string& Source, const std::string& Dest);
// rename alone, replacing an existing Dest; across devices EXDEV.
[[nodiscard]] int RenamePath(const std::string& Source, const std::string& Dest);
// A second name (hard link) for the file or link at Source; EEXIST when Dest is there.
[[nodiscard]] int LinkPath(const std::string& Source, const std::string& Dest);
// Whether this user may make and remove entries in the folder (write and search rights by the
// effective ids, as rename checks them; EROFS on a read-only file system).
[[nodiscard]] int CheckFolderWritable(const std::string& Path);
[[nodiscard]] int RemoveFile(const std::string& Path);
[[nodiscard]] int RemoveFolder(const std::string& Path);
// Sets the access and modification times of a file or folder (of a final link itself with
// Follow::NoLinks).
[[nodiscard]] int SetPathTimes(const std::string& Path, std::int64_t AccessNs, std::int64_t WriteNs, Follow Links);
[[nodiscard]] int SetPathMode(const std::string& Path, unsigned Mode);

} // namespace platform
