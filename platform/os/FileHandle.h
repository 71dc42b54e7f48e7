#pragma once

// POSIX file handles for the library's file class. Tests make these calls fail (a full disk, an
// I/O error, an interrupted call) through the fault points (FaultPoints.h).
//
// A call that gives a value returns a Result; the others return 0 or the errno value of the
// failure. Neither may be dropped unseen (IgnoreError of Result.h says why one is dropped). Reads
// and writes are retried on EINTR and continue after a partial transfer; they give the bytes
// moved, and a failed one tells in its error (Error::Moved) how many moved before it.

#include "platform/os/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using TFileHandle = int;
constexpr TFileHandle InvalidFileHandle = -1;

// Append writes always go to the end of the file, also when another process appends too.
enum class TFileAccess : std::uint8_t { Read, Write, Append, ReadWrite };
enum class TFileCreation : std::uint8_t { OpenExisting, CreateNew };
// A file read from start to end in order is read ahead further.
enum class TFileOrder : bool { Any, Sequential };

Result<TFileHandle> OpenFileHandle(const std::string& Path, TFileAccess Access, TFileCreation Creation,
                                   TFileOrder Order);
Result<std::size_t> ReadFileHandle(TFileHandle Handle, void* Buffer, std::size_t Count);
Result<std::size_t> WriteFileHandle(TFileHandle Handle, const void* Buffer, std::size_t Count);
[[nodiscard]] int SeekFileHandle(TFileHandle Handle, std::int64_t Position);
Result<std::int64_t> FileHandlePosition(TFileHandle Handle);
Result<std::int64_t> FileHandleSize(TFileHandle Handle);
[[nodiscard]] int TruncateFileHandle(TFileHandle Handle, std::int64_t Size);
[[nodiscard]] int SyncFileHandle(TFileHandle Handle);
// Starts writing the file's data to disk without waiting: several files so
// started and then synced one by one reach the disk together. Only a hint.
void StartFileWriteback(TFileHandle Handle);
// The same for the file at Path (a final link is not followed), opened for that alone; one that
// can not be opened (this user may not read it) is left to a later sync.
void StartPathWriteback(const std::string& Path);
// The last-write time becomes now; the access time is kept.
[[nodiscard]] int TouchFileHandle(TFileHandle Handle);
// Closes once; the handle is gone whatever the result (close is never retried).
[[nodiscard]] int CloseFileHandle(TFileHandle Handle);
// A byte range lock (or an unlock) that never waits: exclusive on a writable handle, shared on a
// read-only one.
[[nodiscard]] int LockFileRange(TFileHandle Handle, std::int64_t From, std::int64_t Count, bool Lock);
// The permission bits of an open file, and setting them.
Result<unsigned> FileHandleMode(TFileHandle Handle);
[[nodiscard]] int SetFileHandleMode(TFileHandle Handle, unsigned Mode);
// A new file and the name it was made with.
struct TNewFile {
    std::string Path;
    TFileHandle Handle = InvalidFileHandle;
};
// Creates a new file from Template, whose last six characters "XXXXXX" become a name no other file
// has (as mkstemp, with the mode of open). The handle reads and writes.
Result<TNewFile> CreateUniqueFile(const std::string& Template);
// As CreateUniqueFile, but the file is private to the user (mode 0600 whatever the umask, mkstemp).
Result<TNewFile> CreatePrivateFile(const std::string& Template);
// Opens (creating when missing, never through a link) a lock file for TryLockFile, which takes its
// exclusive whole-file lock (flock) without waiting: EWOULDBLOCK while another handle holds it. The
// lock ends when the handle closes (CloseLockFile).
Result<TFileHandle> OpenLockFile(const std::string& Path);
[[nodiscard]] int TryLockFile(TFileHandle Handle);
// Whether a lock waits for another holder or fails at once (EWOULDBLOCK).
enum class TLockWait : bool { NoWait, Wait };
// An exclusive folder lock, or a shared one, which other shared ones do not exclude.
enum class TFolderLock { Exclusive, Shared };
// Opens a folder (not through a link) and takes its flock of Kind. CloseLockFile ends it.
Result<TFileHandle> OpenFolderLock(const std::string& Path, TLockWait Wait, TFolderLock Kind = TFolderLock::Exclusive);
// Ends a lock by closing its handle. No data is at stake, so no fault is injected here.
void CloseLockFile(TFileHandle Handle);
// The name no longer leads to the file of Handle (another process removed it meanwhile).
[[nodiscard]] bool FileHandleUnlinked(TFileHandle Handle);
// Path itself (a final link not followed) is the file of Handle: the same device and inode.
[[nodiscard]] bool FileHandleHasName(TFileHandle Handle, const std::string& Path);
// Renames From over To (replacing it) and syncs the folder so the rename survives a crash.
[[nodiscard]] int ReplaceFileByRename(const std::string& From, const std::string& To);
[[nodiscard]] int RemoveFileName(const std::string& Path);

} // namespace platform
