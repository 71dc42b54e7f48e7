#pragma once

// POSIX file handles for the library's file class. Tests make these calls fail (a full disk, an
// I/O error, an interrupted call) through the fault points (FaultPoints.h).
//
// Every call returns 0 or the errno value of the failure, which the caller may not drop unseen
// (IgnoreError of Result.h says why one is dropped). Reads and writes are retried on EINTR and
// continue after a partial transfer; Moved tells how many bytes moved in any case.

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

[[nodiscard]] int OpenFileHandle(const std::string& Path, TFileAccess Access, TFileCreation Creation, bool Sequential,
                                 TFileHandle& Handle);
[[nodiscard]] int ReadFileHandle(TFileHandle Handle, void* Buffer, std::size_t Count, std::size_t& Moved);
[[nodiscard]] int WriteFileHandle(TFileHandle Handle, const void* Buffer, std::size_t Count, std::size_t& Moved);
[[nodiscard]] int SeekFileHandle(TFileHandle Handle, std::int64_t Position);
[[nodiscard]] int FileHandlePosition(TFileHandle Handle, std::int64_t& Position);
[[nodiscard]] int FileHandleSize(TFileHandle Handle, std::int64_t& Size);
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
[[nodiscard]] int FileHandleMode(TFileHandle Handle, unsigned& Mode);
[[nodiscard]] int SetFileHandleMode(TFileHandle Handle, unsigned Mode);
// Creates a new file from Path, whose last six characters "XXXXXX" become a name no other file has
// (as mkstemp, with the mode of open); Path receives the name. The handle reads and writes.
[[nodiscard]] int CreateUniqueFile(std::string& Path, TFileHandle& Handle);
// As CreateUniqueFile, but the file is private to the user (mode 0600 whatever the umask, mkstemp).
[[nodiscard]] int CreatePrivateFile(std::string& Path, TFileHandle& Handle);
// Opens (creating when missing) a lock file and takes its exclusive whole-file lock (flock) without
// waiting; EWOULDBLOCK while another handle holds it. The lock ends when the handle closes (CloseLockFile).
[[nodiscard]] int OpenLockFile(const std::string& Path, TFileHandle& Handle);
[[nodiscard]] int TryLockFile(TFileHandle Handle);
// Opens a folder (not through a link) and takes its exclusive flock, waiting for another holder
// when Wait; on failure Handle is InvalidFileHandle. CloseLockFile ends it.
[[nodiscard]] int OpenFolderLock(const std::string& Path, bool Wait, TFileHandle& Handle);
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
