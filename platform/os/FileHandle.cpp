/*
 * Wraps Linux descriptor calls so that a failure comes back as an errno value or an Error, never
 * through errno itself. Where a call has a fault point, CheckFault is asked before the system
 * call, and an error from it takes the place of the real outcome. The handles are plain ints
 * without an owner object, so whoever receives one from an open or create call must close it. Lock
 * handles hold their lock just as long as they stay open: open the file, lock it, then close it
 * with CloseLockFile.
 */
#include "platform/os/FileHandle.h"

#include "platform/os/ReplacementFile.h"

#include "platform/os/FaultPoints.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Must get the result of the call made just before, since any other call in between may change
// errno.
int ErrorOr(int Result) {
    return Result < 0 ? errno : 0;
}

} // namespace

Result<TFileHandle> OpenFileHandle(const std::string& Path, TFileAccess Access, TFileCreation Creation,
                                   TFileOrder Order) {
    // With a fault injected no file is opened or created, so there is nothing to close.
    if (TInjectedFault F = CheckFault(TFaultOp::Open, Path); F.Error) return Error{F.Error, Path};
    int Flags = O_CLOEXEC;
    switch (Access) {
    case TFileAccess::Read: Flags |= O_RDONLY; break;
    case TFileAccess::Write: Flags |= O_WRONLY; break;
    case TFileAccess::Append: Flags |= O_WRONLY | O_APPEND; break;
    case TFileAccess::ReadWrite: Flags |= O_RDWR; break;
    }
    // O_EXCL makes the check and the creation one step: a name that exists, even as a dangling
    // link, fails with EEXIST.
    if (Creation == TFileCreation::CreateNew) Flags |= O_CREAT | O_EXCL;
    int Fd;
    do Fd = ::open(Path.c_str(), Flags, 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0) return Error{errno, Path};
    // A folder opens read-only on Linux; the file class wants files only.
    struct stat St {};
    // Checked on the open descriptor, not on the path, so the answer is about the very file that
    // was opened.
    if (::fstat(Fd, &St) == 0 && S_ISDIR(St.st_mode)) {
        ::close(Fd);
        return Error{EISDIR, Path};
    }
    // Only advice to the kernel, so its result is ignored and the open succeeds regardless.
    if (Order == TFileOrder::Sequential) ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return Fd;
}

// Loops until Count bytes arrived or the file ended, so a successful short result means end of
// file. With Count 10 and reads of 4 and then 0 bytes it returns 4; if the second read fails
// instead, the error carries Moved 4. Count 0 returns 0 without any read.
Result<std::size_t> ReadFileHandle(TFileHandle Handle, void* Buffer, std::size_t Count) {
    std::size_t Moved = 0;
    auto* P = static_cast<char*>(Buffer);
    while (Moved < Count) {
        TInjectedFault F = CheckFault(TFaultOp::Read);
        // An injected EINTR goes round the loop like a real one, and the fault point is asked
        // again.
        if (F.Error == EINTR) continue;
        if (F.Error) return Error{F.Error, {}, Moved};
        ssize_t N = ::read(Handle, P + Moved, Count - Moved);
        if (N < 0) {
            if (errno == EINTR) continue;
            return Error{errno, {}, Moved};
        }
        if (N == 0) break; // end of file
        Moved += static_cast<std::size_t>(N);
    }
    return Moved;
}

// Returns success only when all Count bytes were written; each round goes on at P + Moved after a
// partial write.
Result<std::size_t> WriteFileHandle(TFileHandle Handle, const void* Buffer, std::size_t Count) {
    std::size_t Moved = 0;
    const auto* P = static_cast<const char*>(Buffer);
    while (Moved < Count) {
        TInjectedFault F = CheckFault(TFaultOp::Write);
        if (F.Error == EINTR) continue;
        if (F.Error) {
            // An injected failure can first write part of the data for real, as a disk that fills
            // up does. With Count 10, Moved 4 and PartialBytes 8, Part is min(8, 6) = 6. The
            // injected error is returned even if those bytes complete the request.
            std::size_t Part = std::min(F.PartialBytes, Count - Moved);
            while (Part > 0) {
                ssize_t N = ::write(Handle, P + Moved, Part);
                if (N < 0 && errno == EINTR) continue;
                if (N <= 0) break;
                Moved += static_cast<std::size_t>(N);
                Part -= static_cast<std::size_t>(N);
            }
            return Error{F.Error, {}, Moved};
        }
        ssize_t N = ::write(Handle, P + Moved, Count - Moved);
        if (N < 0) {
            if (errno == EINTR) continue;
            return Error{errno, {}, Moved};
        }
        // A write that moves nothing and reports no error would keep this loop running forever, so
        // it counts as an I/O error.
        if (N == 0) return Error{EIO, {}, Moved};
        Moved += static_cast<std::size_t>(N);
    }
    return Moved;
}

// Position counts from the start of the file. A position past the end is accepted, while a
// negative one fails with EINVAL.
int SeekFileHandle(TFileHandle Handle, std::int64_t Position) {
    if (TInjectedFault F = CheckFault(TFaultOp::Seek); F.Error) return F.Error;
    return ::lseek(Handle, static_cast<off_t>(Position), SEEK_SET) < 0 ? errno : 0;
}

Result<std::int64_t> FileHandlePosition(TFileHandle Handle) {
    // Moving by 0 from the current place changes nothing and returns the offset. A pipe has none
    // and fails with ESPIPE.
    off_t P = ::lseek(Handle, 0, SEEK_CUR);
    if (P < 0) return Error{errno, {}};
    return std::int64_t{P};
}

Result<std::int64_t> FileHandleSize(TFileHandle Handle) {
    if (TInjectedFault F = CheckFault(TFaultOp::Size); F.Error) return Error{F.Error, {}};
    struct stat St {};
    if (::fstat(Handle, &St) < 0) return Error{errno, {}};
    return std::int64_t{St.st_size};
}

// Growing a file fills the new part with zeros. The handle's position does not move, so it may lie
// past the new end afterwards.
int TruncateFileHandle(TFileHandle Handle, std::int64_t Size) {
    if (TInjectedFault F = CheckFault(TFaultOp::Truncate); F.Error) return F.Error;
    int R;
    do R = ::ftruncate(Handle, static_cast<off_t>(Size));
    while (R < 0 && errno == EINTR);
    return ErrorOr(R);
}

int SyncFileHandle(TFileHandle Handle) {
    if (TInjectedFault F = CheckFault(TFaultOp::Sync); F.Error) return F.Error;
    int R;
    // Only an interruption is repeated. After any other failure a second fsync could report
    // success although the data was lost.
    do R = ::fsync(Handle);
    while (R < 0 && errno == EINTR);
    return ErrorOr(R);
}

// Offset 0 with length 0 covers the file to its end. Metadata is not written, so this does not
// replace SyncFileHandle.
void StartFileWriteback(TFileHandle Handle) {
    ::sync_file_range(Handle, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void StartPathWriteback(const std::string& Path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name turns out to be a FIFO.
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return;
    StartFileWriteback(Fd);
    ::close(Fd);
}

int TouchFileHandle(TFileHandle Handle) {
    if (TInjectedFault F = CheckFault(TFaultOp::Touch); F.Error) return F.Error;
    struct timespec Times[2];
    Times[0].tv_sec = 0;
    // With UTIME_OMIT or UTIME_NOW in tv_nsec the seconds are ignored.
    Times[0].tv_nsec = UTIME_OMIT;
    Times[1].tv_sec = 0;
    Times[1].tv_nsec = UTIME_NOW;
    return ErrorOr(::futimens(Handle, Times));
}

int CloseFileHandle(TFileHandle Handle) {
    // The fault is asked for first but returned only after the real close, so an injected failure
    // leaks no descriptor.
    TInjectedFault F = CheckFault(TFaultOp::Close);
    // Linux releases the descriptor even when close reports an error, so it is never repeated.
    int R = ::close(Handle);
    if (F.Error) return F.Error;
    // EINTR counts as success because the descriptor is already released.
    if (R < 0 && errno != EINTR) return errno;
    return 0;
}

// From is an absolute offset; a Count of 0 reaches to the end of the file however far it grows.
int LockFileRange(TFileHandle Handle, std::int64_t From, std::int64_t Count, bool Lock) {
    if (TInjectedFault F = CheckFault(TFaultOp::Lock); F.Error) return F.Error;
    // A read-only handle can only take a shared lock; a writable one takes an exclusive lock.
    const int Access = ::fcntl(Handle, F_GETFL);
    if (Access < 0) return errno;
    // The zeroed structure matters: F_OFD_SETLK fails with EINVAL unless l_pid is 0.
    struct flock L {};
    L.l_type = !Lock ? F_UNLCK : (Access & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    L.l_whence = SEEK_SET;
    L.l_start = static_cast<off_t>(From);
    L.l_len = static_cast<off_t>(Count);
    // Open-file-description locks belong to the handle, so two handles of one process exclude
    // each other as on Windows; F_SETLK would let them share.
    int R;
    do R = ::fcntl(Handle, F_OFD_SETLK, &L);
    while (R < 0 && errno == EINTR);
    return ErrorOr(R);
}

Result<unsigned> FileHandleMode(TFileHandle Handle) {
    struct stat St {};
    if (::fstat(Handle, &St) < 0) return Error{errno, {}};
    // Drops the file type but keeps the set-id and sticky bits: 0100644 becomes 0644.
    return static_cast<unsigned>(St.st_mode & 07777);
}

int SetFileHandleMode(TFileHandle Handle, unsigned Mode) {
    if (TInjectedFault F = CheckFault(TFaultOp::SetMode); F.Error) return F.Error;
    return ErrorOr(::fchmod(Handle, Mode));
}

// Tries up to 100 random names. O_EXCL is what guarantees a new file; the randomness only makes
// collisions rare.
Result<TNewFile> CreateUniqueFile(const std::string& Template) {
    std::string Path = Template;
    if (Path.size() < 6 || Path.compare(Path.size() - 6, 6, "XXXXXX") != 0) return Error{EINVAL, Path};
    if (TInjectedFault F = CheckFault(TFaultOp::Open, Path); F.Error) return Error{F.Error, Path};
    // As mkstemp, but with the mode a new file gets from open (0666 less the umask).
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<std::uint64_t> Counter{0};
    std::random_device Random;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        // The counter is shared by all threads and changes with each attempt, so the bits do not
        // rest on the random device alone.
        std::uint64_t Bits =
            (static_cast<std::uint64_t>(Random()) << 32) ^ Random() ^ (++Counter * 0x9E3779B97F4A7C15u);
        for (std::size_t I = Path.size() - 6; I < Path.size(); ++I) {
            // Takes six base-62 digits off Bits, lowest first; the subtracted 1 is the array's
            // closing zero byte. Each attempt overwrites the same six places.
            Path[I] = Letters[Bits % (sizeof(Letters) - 1)];
            Bits /= sizeof(Letters) - 1;
        }
        int Fd;
        do Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (Fd < 0 && errno == EINTR);
        if (Fd >= 0) return TNewFile{std::move(Path), Fd};
        // Only a name already taken is worth another attempt; a missing folder or a full disk
        // would fail again.
        if (errno != EEXIST) return Error{errno, Path};
    }
    return Error{EEXIST, Path};
}

Result<TNewFile> CreatePrivateFile(const std::string& Template) {
    // A failure names the name tried, never the pattern.
    std::string Path = Template;
    // mkostemp writes the chosen name into Path's own buffer, and fails with EINVAL if the six X
    // are not at the end.
    const int Fd = ::mkostemp(Path.data(), O_CLOEXEC);
    if (Fd < 0) return Error{errno, Path};
    return TNewFile{std::move(Path), Fd};
}

Result<TFileHandle> OpenLockFile(const std::string& Path) {
    if (TInjectedFault F = CheckFault(TFaultOp::Open, Path); F.Error) return Error{F.Error, Path};
    int Fd;
    // Neither O_EXCL nor O_TRUNC is given: an existing lock file is opened as it is, with its
    // content and mode unchanged.
    do Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0) return Error{errno, Path};
    return Fd;
}

int TryLockFile(TFileHandle Handle) {
    if (TInjectedFault F = CheckFault(TFaultOp::Lock); F.Error) return F.Error;
    int R;
    // The lock belongs to the opened file, not to the name. If the name may have been replaced
    // before the lock was won, FileHandleHasName can tell.
    do R = ::flock(Handle, LOCK_EX | LOCK_NB);
    while (R < 0 && errno == EINTR);
    return ErrorOr(R);
}

Result<TFileHandle> OpenFolderLock(const std::string& Path, TLockWait Wait, TFolderLock Kind) {
    if (TInjectedFault F = CheckFault(TFaultOp::Lock, Path); F.Error) return Error{F.Error, Path};
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (Fd < 0) return Error{errno, Path};
    int R;
    do R = ::flock(Fd, (Kind == TFolderLock::Shared ? LOCK_SH : LOCK_EX) | (Wait == TLockWait::Wait ? 0 : LOCK_NB));
    while (R < 0 && errno == EINTR);
    if (R == 0) return Fd;
    // Saved first, because close may overwrite errno.
    const int Failure = errno;
    ::close(Fd);
    return Error{Failure, Path};
}

void CloseLockFile(TFileHandle Handle) {
    if (Handle != InvalidFileHandle) ::close(Handle);
}

// Tests for a link count of 0, so a file that was renamed or still has another hard link does not
// count as unlinked. A failed fstat also gives false.
bool FileHandleUnlinked(TFileHandle Handle) {
    struct stat St {};
    return ::fstat(Handle, &St) == 0 && St.st_nlink == 0;
}

bool FileHandleHasName(TFileHandle Handle, const std::string& Path) {
    struct stat Open {
    }, Named{};
    // Inode numbers are unique only within one device, so both must match. A missing Path gives
    // false.
    return ::fstat(Handle, &Open) == 0 && ::lstat(Path.c_str(), &Named) == 0 && Open.st_dev == Named.st_dev &&
           Open.st_ino == Named.st_ino;
}

int ReplaceFileByRename(const std::string& From, const std::string& To) {
    if (TInjectedFault F = CheckFault(TFaultOp::ReplaceFile, To); F.Error) return F.Error;
    return PublishFile(From, To);
}

// Removes the name only: the data stays reachable through handles that are still open, and a link
// is removed rather than its target.
int RemoveFileName(const std::string& Path) {
    if (TInjectedFault F = CheckFault(TFaultOp::RemoveName, Path); F.Error) return F.Error;
    return ErrorOr(::unlink(Path.c_str()));
}

} // namespace platform
