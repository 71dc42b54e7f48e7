#include "platform/os/FileSystem.h"

#include "platform/os/ReplacementFile.h"

#include "platform/os/FaultPoints.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Times outside the years 1677 to 2262 (an archive's entry dated 1601, its zero time) are held
// at the nearest end of that range.
std::int64_t Nanoseconds(const struct statx_timestamp& T) {
    std::int64_t Whole = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(T.tv_sec), std::int64_t{1000000000}, &Whole) ||
        __builtin_add_overflow(Whole, static_cast<std::int64_t>(T.tv_nsec), &Whole))
        return T.tv_sec < 0 ? INT64_MIN : INT64_MAX;
    return Whole;
}

EntryKind KindOfMode(unsigned Mode) {
    if (S_ISREG(Mode)) return EntryKind::File;
    if (S_ISDIR(Mode)) return EntryKind::Folder;
    if (S_ISLNK(Mode)) return EntryKind::Link;
    return EntryKind::Other;
}

// Closes a descriptor once; close(2) is never retried.
class Descriptor {
public:
    explicit Descriptor(int Fd = -1) : Fd_(Fd) {}
    ~Descriptor() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return Fd_; }
    int Close() {
        int Fd = Fd_;
        Fd_ = -1;
        return Fd >= 0 && ::close(Fd) != 0 ? errno : 0;
    }

private:
    int Fd_;
};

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

std::string FolderOf(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

Result<PathStatus> GetPathStatus(const std::string& Path, Follow Links) {
    PathStatus Status;
    if (int Error = GetPathStatus(Path, Status, Links)) return platform::Error{Error, Path};
    return Status;
}

int GetPathStatus(const std::string& Path, PathStatus& Status, Follow Links) {
    Status = PathStatus{};
    struct statx Info {};
    int Flags = AT_STATX_SYNC_AS_STAT | (Links == Follow::Links ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(AT_FDCWD, Path.c_str(), Flags, STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &Info) != 0)
        return errno;
    Status.Kind = KindOfMode(Info.stx_mode);
    Status.Mode = Info.stx_mode & 07777u;
    Status.Owner = Info.stx_uid;
    Status.Size = Info.stx_size;
    Status.Device = (static_cast<std::uint64_t>(Info.stx_dev_major) << 32) | Info.stx_dev_minor;
    Status.Inode = Info.stx_ino;
    Status.MountId = (Info.stx_mask & STATX_MNT_ID) ? Info.stx_mnt_id : 0;
    Status.MountRoot =
        (Info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (Info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    Status.AccessNs = Nanoseconds(Info.stx_atime);
    Status.WriteNs = Nanoseconds(Info.stx_mtime);
    Status.ChangeNs = Nanoseconds(Info.stx_ctime);
    Status.BirthNs = (Info.stx_mask & STATX_BTIME) ? Nanoseconds(Info.stx_btime) : 0;
    return 0;
}

namespace {

// A field of the mount table, whose blanks, tabs, line ends and backslashes are written as "\ooo".
std::string MountTableText(const std::string& Field) {
    std::string Text;
    for (std::size_t I = 0; I < Field.size(); ++I) {
        if (Field[I] == '\\' && I + 3 < Field.size() && Field[I + 1] >= '0' && Field[I + 1] <= '3' &&
            Field[I + 2] >= '0' && Field[I + 2] <= '7' && Field[I + 3] >= '0' && Field[I + 3] <= '7') {
            Text += static_cast<char>((Field[I + 1] - '0') * 64 + (Field[I + 2] - '0') * 8 + (Field[I + 3] - '0'));
            I += 3;
        } else {
            Text += Field[I];
        }
    }
    return Text;
}

} // namespace

int MountPointsInside(const std::string& Folder, std::vector<std::string>& Mounts) {
    Mounts.clear();
    std::string Real = RealPath(Folder);
    if (Real.empty()) return errno != 0 ? errno : ENOENT;
    if (!Real.ends_with('/')) Real += '/';
    std::FILE* Table = std::fopen("/proc/self/mountinfo", "re");
    if (Table == nullptr) return errno;
    char* Line = nullptr;
    std::size_t Capacity = 0;
    ssize_t Got;
    while ((Got = ::getline(&Line, &Capacity, Table)) > 0) {
        // "id parent major:minor root mount-point options ...": the fifth field.
        std::string Text(Line, static_cast<std::size_t>(Got));
        std::size_t Start = 0;
        for (int Field = 0; Field < 4 && Start != std::string::npos; ++Field) {
            Start = Text.find(' ', Start);
            if (Start != std::string::npos) ++Start;
        }
        if (Start == std::string::npos) continue;
        const std::size_t End = Text.find_first_of(" \n", Start);
        const std::string Point = MountTableText(Text.substr(Start, End == std::string::npos ? End : End - Start));
        if (Point.size() > Real.size() && Point.starts_with(Real)) Mounts.push_back(Point);
    }
    std::free(Line);
    std::fclose(Table);
    return 0;
}

bool OnOtherMount(const PathStatus& Entry, const PathStatus& Base) {
    return Entry.MountRoot || Entry.Device != Base.Device ||
           (Entry.MountId != 0 && Base.MountId != 0 && Entry.MountId != Base.MountId);
}

int GetHandleSize(int Handle, std::int64_t& Size) {
    struct stat Info;
    if (::fstat(Handle, &Info) != 0) return errno;
    Size = Info.st_size;
    return 0;
}

bool PathExists(const std::string& Path, Follow Links) {
    return static_cast<bool>(GetPathStatus(Path, Links));
}

std::string RealPath(const std::string& Path) {
    char* Real = ::realpath(Path.c_str(), nullptr);
    if (Real == nullptr) return {};
    std::string Result(Real);
    std::free(Real);
    return Result;
}

Result<std::string> ReadLink(const std::string& Path) {
    std::string Target;
    if (int Error = ReadLink(Path, Target)) return platform::Error{Error, Path};
    return Target;
}

int ReadLink(const std::string& Path, std::string& Target) {
    Target.assign(256, '\0');
    for (;;) {
        ssize_t Got = ::readlink(Path.c_str(), Target.data(), Target.size());
        if (Got < 0) return errno;
        if (static_cast<size_t>(Got) < Target.size()) {
            Target.resize(static_cast<size_t>(Got));
            return 0;
        }
        if (Target.size() > (1u << 16)) return ENAMETOOLONG;
        Target.resize(Target.size() * 2);
    }
}

int MakeFolder(const std::string& Path, unsigned Mode) {
    if (int Error = CheckFault(TFaultOp::MakeFolder, Path).Error) return Error;
    return ::mkdir(Path.c_str(), static_cast<mode_t>(Mode)) == 0 ? 0 : errno;
}

int MakePrivateFolder(const std::string& Path, const std::string& FallbackPrefix, std::string& Used) {
    Used.clear();
    if (::mkdir(Path.c_str(), 0700) == 0) {
        Used = Path;
        return 0;
    }
    if (errno == EEXIST) {
        // Open without following a link, then check what was opened: no race with a swapped name.
        Descriptor Folder(::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat Info;
        if (Folder.Get() >= 0 && ::fstat(Folder.Get(), &Info) == 0 && S_ISDIR(Info.st_mode) &&
            Info.st_uid == ::getuid()) {
            if ((Info.st_mode & 077) == 0 || ::fchmod(Folder.Get(), 0700) == 0) {
                Used = Path;
                return 0;
            }
        }
    }
    std::string Template = FallbackPrefix + "XXXXXX";
    if (int Error = MakeUniqueFolder(Template)) return Error;
    Used = Template;
    return 0;
}

int MakeUniqueFolder(std::string& Template) {
    return ::mkdtemp(Template.data()) == nullptr ? errno : 0;
}

int SyncFolder(const std::string& Path) {
    Descriptor Folder(::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (Folder.Get() < 0) return errno;
    const int Error = ::fsync(Folder.Get()) == 0 ? 0 : errno;
    return Error == EINVAL ? 0 : Error;
}

int ListFolder(const std::string& Path, std::vector<FolderEntry>& Entries, Follow Link) {
    Entries.clear();
    if (int Error = CheckFault(TFaultOp::List, Path).Error) return Error;
    int OpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (Link == Follow::Links ? 0 : O_NOFOLLOW);
    int Fd = ::open(Path.c_str(), OpenFlags);
    if (Fd < 0) return errno;
    DIR* Folder = ::fdopendir(Fd);
    if (Folder == nullptr) {
        int Error = errno;
        ::close(Fd);
        return Error;
    }
    int Error = 0;
    for (;;) {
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
        struct stat Info;
        if (::fstatat(Fd, Entry->d_name, &Info, AT_SYMLINK_NOFOLLOW) != 0) continue; // removed meanwhile
        Item.Kind = KindOfMode(Info.st_mode);
        Item.Target = Item.Kind;
        if (Item.Kind == EntryKind::Link)
            Item.Target = ::fstatat(Fd, Entry->d_name, &Info, 0) == 0 ? KindOfMode(Info.st_mode) : EntryKind::Missing;
        Entries.push_back(std::move(Item));
    }
    ::closedir(Folder);
    return Error;
}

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
        if (::lstat(Dest.c_str(), &Existing) == 0) return EEXIST;
    }
    TReplacementFile To(Dest);
    if (!To.IsOpen()) return To.CreateError();
    int Error = CopyContent(From.Get(), To.Fd());
    if (Error == 0 && ::fchmod(To.Fd(), Info.st_mode & 0777) != 0) Error = errno;
    if (Error == 0) {
        timespec Times[2] = {Info.st_atim, Info.st_mtim};
        if (::futimens(To.Fd(), Times) != 0) Error = errno;
    }
    if (Error == 0) Error = To.Sync();
    if (Error == 0) Error = To.Publish(Dest, FailIfExists ? ExistingName::Keep : ExistingName::Replace);
    return Error;
}

int CopyLink(const std::string& Source, const std::string& Dest) {
    if (int Error = CheckFault(TFaultOp::CopyLink, Source, Dest).Error) return Error;
    std::string Target;
    if (int Error = ReadLink(Source, Target)) return Error;
    // A unique temporary name beside Dest, then one rename: Dest is never missing meanwhile.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Temp = LinkNameBeside(Dest, Attempt);
        if (::symlink(Target.c_str(), Temp.c_str()) != 0) {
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
    return ::unlink(Source.c_str()) == 0 ? 0 : errno;
}

int RenamePath(const std::string& Source, const std::string& Dest) {
    if (int Error = CheckFault(TFaultOp::Rename, Source, Dest).Error) return Error;
    return ::rename(Source.c_str(), Dest.c_str()) == 0 ? 0 : errno;
}

int LinkPath(const std::string& Source, const std::string& Dest) {
    if (int Error = CheckFault(TFaultOp::Link, Source, Dest).Error) return Error;
    return ::linkat(AT_FDCWD, Source.c_str(), AT_FDCWD, Dest.c_str(), 0) == 0 ? 0 : errno;
}

int CheckFolderWritable(const std::string& Path) {
    return ::faccessat(AT_FDCWD, Path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& Path) {
    if (int Error = CheckFault(TFaultOp::RemoveFile, Path).Error) return Error;
    return ::unlink(Path.c_str()) == 0 ? 0 : errno;
}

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

int SetPathMode(const std::string& Path, unsigned Mode) {
    if (int Error = CheckFault(TFaultOp::SetMode, Path).Error) return Error;
    return ::chmod(Path.c_str(), static_cast<mode_t>(Mode)) == 0 ? 0 : errno;
}

} // namespace platform
