/*
 * Works on paths: reads status, folders, links and the mount table, and copies, moves, syncs and
 * removes entries. Failures come back as errno values or Results, and fault points can inject them
 * before the real call. ReadStatus is the common source of status for single paths and folder
 * listings. Copies are built under another name and published last, and a move falls back to such
 * a copy when a rename can not cross file systems. FileSystemSync keeps a folder open between Open
 * and Sync, and can run the sync in a separate process so that waiting for it can be cancelled.
 */
#include "platform/os/FileSystem.h"

#include "platform/os/ReplacementFile.h"

#include "platform/os/FaultPoints.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Times outside the years 1677 to 2262 (an archive's entry dated 1601, its zero time) are held
// at the nearest end of that range.
std::int64_t Nanoseconds(const struct statx_timestamp& T) {
    std::int64_t Whole = 0;
    // The nanoseconds count forward from the second even before 1970: -1 s with 500000000 ns gives
    // -500000000. The builtins report overflow instead of wrapping, and the sign of the seconds
    // picks the end of the range.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(T.tv_sec), std::int64_t{1000000000}, &Whole) ||
        __builtin_add_overflow(Whole, static_cast<std::int64_t>(T.tv_nsec), &Whole))
        return T.tv_sec < 0 ? INT64_MIN : INT64_MAX;
    return Whole;
}

// Sockets, FIFOs and devices all become Other.
EntryKind KindOfMode(unsigned Mode) {
    if (S_ISREG(Mode)) return EntryKind::File;
    if (S_ISDIR(Mode)) return EntryKind::Folder;
    if (S_ISLNK(Mode)) return EntryKind::Link;
    return EntryKind::Other;
}

// Closes a descriptor once; close(2) is never retried.
class Descriptor {
public:
    // Takes ownership of Fd. A negative value means nothing is open, so the result of a failed
    // open can be passed in directly and tested with Get.
    explicit Descriptor(int Fd = -1) : Fd_(Fd) {}
    ~Descriptor() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    // A copy would close the same number twice, and the second close could hit a file opened in
    // the meantime.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return Fd_; }

private:
    int Fd_;
};

// Copies from the current position of From to its end in pieces of up to 128 KiB. Returns 0 or the
// first error; what was already written to To stays there.
int CopyContent(int From, int To) {
    std::vector<char> Buffer(1 << 17);
    for (;;) {
        ssize_t Got = ::read(From, Buffer.data(), Buffer.size());
        if (Got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (Got == 0) return 0;
        if (int Error = WriteAll(To, {Buffer.data(), static_cast<size_t>(Got)})) return Error;
    }
}

// The temporary name of a link made beside Dest: Attempt makes it unique in this process.
std::string LinkNameBeside(const std::string& Dest, int Attempt) {
    const std::string Folder = FolderOf(Dest);
    return Folder + "." + Dest.substr(Folder.size()) + "." + std::to_string(::getpid()) + "." + std::to_string(Attempt);
}

} // namespace

// Keeps the closing slash, so a name can be appended directly: "/a/b" gives "/a/", "/b" gives "/",
// and "b" gives an empty string.
std::string FolderOf(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// A path ending in a slash gives an empty name.
std::string FileNameOnly(const std::string& Path) {
    std::string::size_type Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Removes all closing slashes but leaves the root "/" whole.
std::string WithoutSlash(std::string Folder) {
    while (Folder.size() > 1 && Folder.ends_with('/')) Folder.pop_back();
    return Folder;
}

// Any failure to read the status, not just a missing path, gives false.
bool IsFolderThroughLinks(const std::string& Path) {
    const Result<PathStatus> Status = GetPathStatus(Path, Follow::Links);
    return Status && Status->Kind == EntryKind::Folder;
}

// Climbs from Folder towards the root until a folder exists. If only "/x" exists, "/x/y/z" goes to
// "/x/y" and then "/x". A relative path that runs out of parts ends as ".", the current folder.
std::string NearestFolder(std::string Folder) {
    while (Folder.size() > 1 && !IsFolderThroughLinks(Folder)) Folder = WithoutSlash(FolderOf(Folder));
    return Folder.empty() ? std::string(".") : Folder;
}

// Compares text only, so both paths must be written the same way and Folder must have no closing
// slash. The character after the prefix has to be a slash: "/ab" is not below "/a", but "/a/b" is.
bool PathAtOrBelow(std::string_view Path, std::string_view Folder) {
    // The root already ends in the slash that the general test looks for after the prefix, so it
    // needs its own case.
    if (Folder == "/") return Path.starts_with('/');
    return Path.starts_with(Folder) && (Path.size() == Folder.size() || Path[Folder.size()] == '/');
}

// Besides a missing name, a parent that is not a folder and a name too long to exist also mean
// that nothing is there. Other errors, such as EACCES, leave the question open.
bool MeansMissing(int Error) {
    return Error == ENOENT || Error == ENOTDIR || Error == ENAMETOOLONG;
}

namespace {

// What statx tells of Name in the folder Folder (AT_FDCWD: Name is a path); errno on failure.
int ReadStatus(int Folder, const char* Name, Follow Links, PathStatus& Status) {
    struct statx Info {};
    const int Flags = AT_STATX_SYNC_AS_STAT | (Links == Follow::Links ? 0 : AT_SYMLINK_NOFOLLOW);
    // The birth time and mount id are requests only; stx_mask tells below whether they were filled
    // in.
    if (::statx(Folder, Name, Flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &Info) != 0) return errno;
    Status.Kind = KindOfMode(Info.stx_mode);
    Status.Mode = Info.stx_mode & 07777u;
    Status.Owner = Info.stx_uid;
    Status.Size = Info.stx_size;
    // Major in the upper half, minor in the lower: 8:1 becomes 0x800000001.
    Status.Device = (static_cast<std::uint64_t>(Info.stx_dev_major) << 32) | Info.stx_dev_minor;
    Status.Inode = Info.stx_ino;
    // 0 stands for an unknown mount id, which OnOtherMount leaves out of its comparison.
    Status.MountId = (Info.stx_mask & STATX_MNT_ID) ? Info.stx_mnt_id : 0;
    // The attribute bit has a meaning only if the mask says it is supported; otherwise the entry
    // is not reported as a mount root.
    Status.MountRoot =
        (Info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (Info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    Status.AccessNs = Nanoseconds(Info.stx_atime);
    Status.WriteNs = Nanoseconds(Info.stx_mtime);
    Status.ChangeNs = Nanoseconds(Info.stx_ctime);
    Status.BirthNs = (Info.stx_mask & STATX_BTIME) ? Nanoseconds(Info.stx_btime) : 0;
    return 0;
}

} // namespace

Result<PathStatus> GetPathStatus(const std::string& Path, Follow Links) {
    // The local Error hides the type of that name, hence the qualified platform::Error.
    if (int Error = CheckFault(TFaultOp::Status, Path).Error) return platform::Error{Error, Path};
    PathStatus Status;
    if (int Error = ReadStatus(AT_FDCWD, Path.c_str(), Links, Status); Error != 0) return platform::Error{Error, Path};
    return Status;
}

namespace {

// A field of the mount table, whose blanks, tabs, line ends and backslashes are written as "\ooo".
std::string MountTableText(const std::string& Field) {
    std::string Text;
    for (std::size_t I = 0; I < Field.size(); ++I) {
        // Needs three octal digits after the backslash, the first at most 3 so that the value fits
        // a byte: "\377" is 255. Anything else is kept as it stands.
        if (Field[I] == '\\' && I + 3 < Field.size() && Field[I + 1] >= '0' && Field[I + 1] <= '3' &&
            Field[I + 2] >= '0' && Field[I + 2] <= '7' && Field[I + 3] >= '0' && Field[I + 3] <= '7') {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            Text += static_cast<char>((Field[I + 1] - '0') * 64 + (Field[I + 2] - '0') * 8 + (Field[I + 3] - '0'));
            I += 3;
        } else {
            Text += Field[I];
        }
    }
    return Text;
}

} // namespace

namespace {

// The fields of a line separated by blanks.
std::vector<std::string_view> Fields(std::string_view Line) {
    std::vector<std::string_view> Parts;
    for (std::size_t Start = 0; Start < Line.size();) {
        // find returns npos when no blank follows, and min turns that into the end of the line.
        const std::size_t End = std::min(Line.find(' ', Start), Line.size());
        if (End > Start) Parts.push_back(Line.substr(Start, End - Start));
        Start = End + 1;
    }
    return Parts;
}

// At most 19 digits are accepted, so the sum can not overflow: nineteen nines are still below
// 2^64. On false, Value may already have been changed.
bool Number(std::string_view Text, std::uint64_t& Value) {
    if (Text.empty() || Text.size() > 19) return false;
    Value = 0;
    for (char C : Text) {
        if (C < '0' || C > '9') return false;
        Value = Value * 10 + static_cast<std::uint64_t>(C - '0');
    }
    return true;
}

// Whether Ancestor is Entry's parent mount, or its parent's, and so on.
bool MountedOn(const std::vector<MountEntry>& Table, const MountEntry& Entry, const MountEntry& Ancestor) {
    std::uint64_t Parent = Entry.Parent;
    // A table of a few thousand lines at most; the bound also ends a loop of parents.
    for (std::size_t Steps = 0; Steps <= Table.size(); ++Steps) {
        if (Parent == Ancestor.Id) return true;
        const auto Next = std::find_if(Table.begin(), Table.end(), [&](const MountEntry& E) { return E.Id == Parent; });
        // The chain ends at a parent that is not in the table or at a mount that is its own
        // parent.
        if (Next == Table.end() || Next->Id == Next->Parent) return false;
        Parent = Next->Parent;
    }
    return false;
}

} // namespace

// Lines that do not have the expected form are skipped rather than failing the whole table. The
// entries keep the order of the text and own their strings.
std::vector<MountEntry> ParseMountTable(std::string_view Text) {
    std::vector<MountEntry> Table;
    for (std::size_t Start = 0; Start < Text.size();) {
        const std::size_t End = std::min(Text.find('\n', Start), Text.size());
        // "id parent major:minor root mount-point options ... - type source options".
        const std::vector<std::string_view> Parts = Fields(Text.substr(Start, End - Start));
        Start = End + 1;
        MountEntry Entry;
        // The mount point is the fifth field, so at least five are needed. The path is checked
        // before unescaping, which can not change its first character.
        if (Parts.size() < 5 || !Number(Parts[0], Entry.Id) || !Number(Parts[1], Entry.Parent) ||
            !Parts[4].starts_with('/'))
            continue;
        Entry.Point = MountTableText(std::string(Parts[4]));
        Table.push_back(std::move(Entry));
    }
    return Table;
}

// Reads the whole file first and parses afterwards, so a line split between two reads is still
// seen whole.
Result<std::vector<MountEntry>> ReadMountTable(const std::string& Path) {
    if (int Error = CheckFault(TFaultOp::Open, Path).Error) return platform::Error{Error, Path};
    Descriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    if (File.Get() < 0) return platform::Error{errno, Path};
    std::string Text;
    char Buffer[1 << 14];
    for (;;) {
        const ssize_t Got = ::read(File.Get(), Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR) continue;
        if (Got < 0) return platform::Error{errno, Path};
        if (Got == 0) break;
        Text.append(Buffer, static_cast<std::size_t>(Got));
    }
    std::vector<MountEntry> Table = ParseMountTable(Text);
    // Every process has its root mounted: an empty table is none that was read.
    if (Table.empty()) return platform::Error{ENODATA, Path};
    return Table;
}

// Gives the mount points at or below Folder that a path can still reach, leaving out those covered
// by a later mount. Folder has to be an absolute path without links to match the table.
std::vector<std::string> VisibleMountsIn(const std::vector<MountEntry>& Table, const std::string& Folder,
                                         MountScope Scope) {
    std::string Base = Folder;
    while (Base.size() > 1 && Base.ends_with('/')) Base.pop_back();
    std::vector<std::string> Mounts;
    for (const MountEntry& M : Table) {
        // Below leaves out a mount on Base itself: its point already starts with Base, so equal
        // length means the same path.
        if (!PathAtOrBelow(M.Point, Base) || (Scope == MountScope::Below && M.Point.size() == Base.size())) continue;
        // M is hidden if another mount sits at or above its point without being one M was mounted
        // on. With mount 40 on "/mnt" and mount 50, child of 40, on the same point, 40 is hidden
        // by 50, while 50 stays visible because 40 is its ancestor.
        const bool Hidden = std::any_of(Table.begin(), Table.end(), [&](const MountEntry& Over) {
            return &Over != &M && PathAtOrBelow(M.Point, Over.Point) && !MountedOn(Table, M, Over);
        });
        if (!Hidden) Mounts.push_back(M.Point);
    }
    return Mounts;
}

Result<std::vector<std::string>> MountPointsInside(const std::string& Folder) {
    // The table holds resolved paths, so links in Folder must be resolved before comparing.
    const std::string Real = RealPath(Folder);
    if (Real.empty()) return platform::Error{errno != 0 ? errno : ENOENT, Folder};
    Result<std::vector<MountEntry>> Table = ReadMountTable();
    if (!Table) return Table.Failure();
    return VisibleMountsIn(*Table, Real, MountScope::Below);
}

// Either a mount root, another device or another mount id is enough. The mount ids catch a bind
// mount of the same file system, where the devices are equal.
bool OnOtherMount(const PathStatus& Entry, const PathStatus& Base) {
    return Entry.MountRoot || Entry.Device != Base.Device ||
           (Entry.MountId != 0 && Base.MountId != 0 && Entry.MountId != Base.MountId);
}

// False also when the status could not be read for another reason, such as a folder without search
// permission.
bool PathExists(const std::string& Path, Follow Links) {
    return static_cast<bool>(GetPathStatus(Path, Links));
}

// Returns an empty string on failure and leaves the reason in errno, which MountPointsInside reads
// right after the call.
std::string RealPath(const std::string& Path) {
    char* Real = ::realpath(Path.c_str(), nullptr);
    if (Real == nullptr) return {};
    std::string Result(Real);
    // realpath allocated the buffer because it was given none, so it is released here.
    std::free(Real);
    return Result;
}

// readlink cuts a long target silently and adds no closing zero. A result that fills the buffer
// may therefore be cut and is read again with twice the room: a target of 300 bytes fills 256
// first, then fits in 512.
Result<std::string> ReadLink(const std::string& Path) {
    std::string Target(256, '\0');
    for (;;) {
        ssize_t Got = ::readlink(Path.c_str(), Target.data(), Target.size());
        if (Got < 0) return platform::Error{errno, Path};
        if (static_cast<size_t>(Got) < Target.size()) {
            Target.resize(static_cast<size_t>(Got));
            return Target;
        }
        if (Target.size() > (1u << 16)) return platform::Error{ENAMETOOLONG, Path};
        Target.resize(Target.size() * 2);
    }
}

// The umask still takes bits away from Mode, and missing parent folders are not created.
int MakeFolder(const std::string& Path, unsigned Mode) {
    if (int Error = CheckFault(TFaultOp::MakeFolder, Path).Error) return Error;
    return ::mkdir(Path.c_str(), static_cast<mode_t>(Mode)) == 0 ? 0 : errno;
}

// Returns Path if it could be made or is already a folder of this user that is closed to others,
// or can be closed. Otherwise a new folder is made from FallbackPrefix, so callers must use the
// returned name and not assume Path.
Result<std::string> MakePrivateFolder(const std::string& Path, const std::string& FallbackPrefix) {
    if (::mkdir(Path.c_str(), 0700) == 0) return Path;
    if (errno == EEXIST) {
        // Open without following a link, then check what was opened: no race with a swapped name.
        Descriptor Folder(::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat Info;
        if (Folder.Get() >= 0 && ::fstat(Folder.Get(), &Info) == 0 && S_ISDIR(Info.st_mode) &&
            Info.st_uid == ::getuid()) {
            // An existing folder may still be open to group or others; it is used only once those
            // bits are gone.
            if ((Info.st_mode & 077) == 0 || ::fchmod(Folder.Get(), 0700) == 0) return Path;
        }
    }
    // Reached also when mkdir failed for a reason other than an existing name.
    return MakeUniqueFolder(FallbackPrefix + "XXXXXX");
}

Result<std::string> MakeUniqueFolder(const std::string& Template) {
    // A failure names the name tried, never the pattern.
    std::string Path = Template;
    // mkdtemp replaces the six X in Path's buffer and creates the folder with mode 0700.
    if (::mkdtemp(Path.data()) == nullptr) return platform::Error{errno, Path};
    return Path;
}

// Makes created, renamed or removed names in the folder last through a crash; syncing the files
// alone does not cover their names.
int SyncFolder(const std::string& Path) {
    Descriptor Folder(::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (Folder.Get() < 0) return errno;
    const int Error = ::fsync(Folder.Get()) == 0 ? 0 : errno;
    // EINVAL means that the file system can not sync a folder, which is not treated as a failure.
    return Error == EINVAL ? 0 : Error;
}

FileSystemSync::~FileSystemSync() {
    if (Fd_ >= 0) ::close(Fd_);
}

Result<void> FileSystemSync::Open(const std::string& Folder) {
    // A second Open replaces the first folder, so the old descriptor is closed before its number
    // is lost.
    if (Fd_ >= 0) ::close(Fd_);
    Folder_ = Folder;
    Fd_ = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return ResultOf(Fd_ < 0 ? errno : 0, Folder);
}

namespace {

int SyncFileSystem(int Fd) {
    int R;
    do R = ::syncfs(Fd);
    while (R < 0 && errno == EINTR);
    return R == 0 ? 0 : errno;
}

// The sync in a grandchild that no one waits for, sharing the open folder (and so its record of
// the writeback errors already told): it writes its result to Result and ends, also when the
// caller stopped listening. It keeps no other descriptor, so no lock of the program outlives the
// program in it. Only calls a forked child of a threaded process may make.
int StartSyncProcess(int Fd, int Result) {
    const pid_t Child = ::fork();
    if (Child < 0) return errno;
    if (Child == 0) {
        // The second fork lets the first child end at once, so the waitpid below is short. The
        // grandchild is then adopted by another process and leaves this one no zombie.
        if (::fork() == 0) {
            const unsigned Low = static_cast<unsigned>(std::min(Fd, Result));
            const unsigned High = static_cast<unsigned>(std::max(Fd, Result));
            // Closes everything around the two descriptors in use: with Fd 5 and Result 8 these
            // are 0 to 4, 6 to 7, and 9 upwards. The conditions skip empty ranges.
            if (Low > 0) ::close_range(0, Low - 1, 0);
            if (High > Low + 1) ::close_range(Low + 1, High - 1, 0);
            ::close_range(High + 1, ~0u, 0);
            const int Error = SyncFileSystem(Fd);
            // One byte carries the errno value, with 0 for success.
            const unsigned char Code = static_cast<unsigned char>(Error);
            [[maybe_unused]] const ssize_t Written = ::write(Result, &Code, 1);
        }
        ::_exit(0);
    }
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {}
    // Says only that the first child was started. If the second fork failed, nobody writes to the
    // pipe and the reader sees it end.
    return 0;
}

// The sync of the file system of Fd (the folder Folder); errno on failure.
int WaitForSync(int Fd, const std::string& Folder, const CancelToken* Cancel) {
    if (int Error = CheckFault(TFaultOp::Sync, Folder).Error) return Error;
    if (Fd < 0) return EBADF;
    if (Cancel != nullptr && Cancel->Cancelled()) return ECANCELED;
    int Pipe[2];
    // No pipe, or no process below, means falling back to the direct sync: it can not be
    // cancelled, but the data still gets written.
    if (Cancel == nullptr || ::pipe2(Pipe, O_CLOEXEC) != 0) return SyncFileSystem(Fd);
    const Descriptor Reader(Pipe[0]);
    if (StartSyncProcess(Fd, Pipe[1]) != 0) {
        ::close(Pipe[1]);
        return SyncFileSystem(Fd);
    }
    ::close(Pipe[1]);
    for (;;) {
        if (Cancel->Cancelled()) return ECANCELED;
        pollfd Ready{Reader.Get(), POLLIN, 0};
        // Ten looks a second at the token, as every wait makes.
        const int Got = ::poll(&Ready, 1, 100);
        if (Got < 0 && errno != EINTR) return errno;
        // A timeout or an interrupted poll leads back to the check of the token.
        if (Got <= 0) continue;
        unsigned char Code = 0;
        const ssize_t Read = ::read(Reader.Get(), &Code, 1);
        // An end of the pipe without a byte means that the sync process ended without a result, so
        // success can not be claimed.
        return Read == 1 ? Code : EIO;
    }
}

} // namespace

Result<void> FileSystemSync::Sync(const CancelToken* Cancel) const {
    return ResultOf(WaitForSync(Fd_, Folder_, Cancel), Folder_);
}

// Lists names with their status, in the order the folder gives them. Link decides only whether
// Path itself may be a link; the entries are described without following them.
Result<std::vector<FolderEntry>> ListFolder(const std::string& Path, Follow Link) {
    if (int Error = CheckFault(TFaultOp::List, Path).Error) return platform::Error{Error, Path};
    int OpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (Link == Follow::Links ? 0 : O_NOFOLLOW);
    int Fd = ::open(Path.c_str(), OpenFlags);
    if (Fd < 0) return platform::Error{errno, Path};
    // From here on the stream owns Fd, and closedir closes it. Only if fdopendir fails must Fd be
    // closed by hand.
    DIR* Folder = ::fdopendir(Fd);
    if (Folder == nullptr) {
        int Error = errno;
        ::close(Fd);
        return platform::Error{Error, Path};
    }
    std::vector<FolderEntry> Entries;
    int Error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        dirent* Entry = ::readdir(Folder);
        if (Entry == nullptr) {
            Error = errno;
            break;
        }
        std::string Name = Entry->d_name;
        if (Name == "." || Name == "..") continue;
        FolderEntry Item;
        Item.Name = Name;
        // Looked up relative to the open folder, so it stays right even if Path is renamed during
        // the listing.
        if (ReadStatus(Fd, Entry->d_name, Follow::NoLinks, Item.Status) != 0) continue; // removed meanwhile
        Item.Kind = Item.Status.Kind;
        Item.Target = Item.Kind;
        struct stat Info;
        // For a link, Target is the kind of what it leads to, or Missing if that can not be
        // reached. For other entries it equals Kind.
        if (Item.Kind == EntryKind::Link)
            Item.Target = ::fstatat(Fd, Entry->d_name, &Info, 0) == 0 ? KindOfMode(Info.st_mode) : EntryKind::Missing;
        Entries.push_back(std::move(Item));
    }
    ::closedir(Folder);
    if (Error != 0) return platform::Error{Error, Path};
    return Entries;
}

// Copies a regular file with its permission bits and times. The content goes to a replacement file
// that gets the name Dest only after everything else succeeded; after an error the remaining steps
// are skipped and the first error is returned.
int CopyFile(const std::string& Source, const std::string& Dest, bool FailIfExists) {
    if (int Error = CheckFault(TFaultOp::Copy, Source, Dest).Error) return Error;
    Descriptor From(::open(Source.c_str(), O_RDONLY | O_CLOEXEC));
    if (From.Get() < 0) return errno;
    struct stat Info;
    if (::fstat(From.Get(), &Info) != 0) return errno;
    if (S_ISDIR(Info.st_mode)) return EISDIR;
    if (!S_ISREG(Info.st_mode)) return EINVAL;
    if (FailIfExists) {
        struct stat Existing;
        // Spares the copying when Dest is already there, even as a dangling link. A name that
        // appears later is left to Publish, which gets ExistingName::Keep.
        if (::lstat(Dest.c_str(), &Existing) == 0) return EEXIST;
    }
    TReplacementFile To(Dest);
    if (!To.IsOpen()) return To.CreateError();
    int Error = CopyContent(From.Get(), To.Fd());
    // Only the nine permission bits are taken over; set-id and sticky bits are dropped.
    if (Error == 0 && ::fchmod(To.Fd(), Info.st_mode & 0777) != 0) Error = errno;
    if (Error == 0) {
        timespec Times[2] = {Info.st_atim, Info.st_mtim};
        // Set after the content, since writing would change the last-write time again.
        if (::futimens(To.Fd(), Times) != 0) Error = errno;
    }
    // Synced before publishing, so that after a crash Dest does not name a file whose data never
    // reached the disk.
    if (Error == 0) Error = To.Sync();
    if (Error == 0) Error = To.Publish(Dest, FailIfExists ? ExistingName::Keep : ExistingName::Replace);
    return Error;
}

// Copies the link itself with its target text unchanged, so a relative target is then resolved
// from Dest's folder.
int CopyLink(const std::string& Source, const std::string& Dest) {
    if (int Error = CheckFault(TFaultOp::CopyLink, Source, Dest).Error) return Error;
    const Result<std::string> Link = ReadLink(Source);
    if (!Link) return Link.ErrorCode();
    const std::string& Target = *Link;
    // A unique temporary name beside Dest, then one rename: Dest is never missing meanwhile.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Temp = LinkNameBeside(Dest, Attempt);
        if (::symlink(Target.c_str(), Temp.c_str()) != 0) {
            // The temporary name is taken, perhaps left over from an earlier process with the same
            // id; the next Attempt gives another.
            if (errno == EEXIST) continue;
            return errno;
        }
        if (const int Error = PublishFile(Temp, Dest)) {
            ::unlink(Temp.c_str());
            return Error;
        }
        return 0;
    }
    return EEXIST;
}

// Tries a rename first and copies only when source and destination are on different file systems.
// Files and links can be moved that way; for folders and other kinds EXDEV is returned and nothing
// changes.
int MovePath(const std::string& Source, const std::string& Dest) {
    if (int Error = CheckFault(TFaultOp::Move, Source, Dest).Error) return Error;
    if (int Error = RenamePath(Source, Dest); Error != EXDEV) return Error;
    struct stat Info;
    if (::lstat(Source.c_str(), &Info) != 0) return errno;
    int Error = EXDEV;
    if (S_ISREG(Info.st_mode))
        Error = CopyFile(Source, Dest, false);
    else if (S_ISLNK(Info.st_mode))
        Error = CopyLink(Source, Dest);
    if (Error != 0) return Error;
    // The source goes only after the copy is complete. If this fails, both names exist and the
    // error is returned.
    return ::unlink(Source.c_str()) == 0 ? 0 : errno;
}

// Replaces an existing file at Dest in one step, and fails with EXDEV across file systems, which
// MovePath relies on.
int RenamePath(const std::string& Source, const std::string& Dest) {
    if (int Error = CheckFault(TFaultOp::Rename, Source, Dest).Error) return Error;
    return ::rename(Source.c_str(), Dest.c_str()) == 0 ? 0 : errno;
}

// Adds a second name for the same file. Unlike a rename it fails with EEXIST if Dest exists, and
// with flags 0 a link as Source is not followed.
int LinkPath(const std::string& Source, const std::string& Dest) {
    if (int Error = CheckFault(TFaultOp::Link, Source, Dest).Error) return Error;
    return ::linkat(AT_FDCWD, Source.c_str(), AT_FDCWD, Dest.c_str(), 0) == 0 ? 0 : errno;
}

// Adding or removing names needs both write and search permission. AT_EACCESS tests the effective
// user, the one later calls run as.
int CheckFolderWritable(const std::string& Path) {
    return ::faccessat(AT_FDCWD, Path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& Path) {
    if (int Error = CheckFault(TFaultOp::RemoveFile, Path).Error) return Error;
    return ::unlink(Path.c_str()) == 0 ? 0 : errno;
}

// Removes only an empty folder; there is no recursion here.
int RemoveFolder(const std::string& Path) {
    if (int Error = CheckFault(TFaultOp::RemoveFolder, Path).Error) return Error;
    return ::rmdir(Path.c_str()) == 0 ? 0 : errno;
}

int SetPathTimes(const std::string& Path, std::int64_t AccessNs, std::int64_t WriteNs, Follow Links) {
    if (int Error = CheckFault(TFaultOp::SetTimes, Path).Error) return Error;
    auto ToSpec = [](std::int64_t Ns) {
        timespec T;
        T.tv_sec = static_cast<time_t>(Ns / 1000000000);
        T.tv_nsec = static_cast<long>(Ns % 1000000000);
        // Division rounds towards zero, but tv_nsec must not be negative. For -1500000000 it gives
        // -1 s and -500000000 ns, corrected to -2 s and 500000000 ns.
        if (T.tv_nsec < 0) {
            T.tv_nsec += 1000000000;
            --T.tv_sec;
        }
        return T;
    };
    timespec Times[2] = {ToSpec(AccessNs), ToSpec(WriteNs)};
    return ::utimensat(AT_FDCWD, Path.c_str(), Times, Links == Follow::Links ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                                             : errno;
}

// chmod follows a link, so the mode of its target changes.
int SetPathMode(const std::string& Path, unsigned Mode) {
    if (int Error = CheckFault(TFaultOp::SetMode, Path).Error) return Error;
    return ::chmod(Path.c_str(), static_cast<mode_t>(Mode)) == 0 ? 0 : errno;
}

} // namespace platform
