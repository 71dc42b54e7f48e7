/*
 * Writes new content to a temporary file in the target's folder, then renames it to the target. A
 * caller constructs the object, checks CreateError, writes, syncs and publishes, in that order:
 * Publish closes the descriptor but does not sync the content itself. Failures come back as errno
 * values, and until Publish succeeds the destructor still removes the temporary file.
 */
#include "platform/os/ReplacementFile.h"

#include "platform/os/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

int WriteAll(int Fd, std::string_view Data) {
    while (!Data.empty()) {
        const ssize_t Done = ::write(Fd, Data.data(), Data.size());
        if (Done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A zero count for non-empty data would repeat this loop forever, so it ends as an error.
        if (Done == 0) return EIO;
        Data.remove_prefix(static_cast<std::size_t>(Done));
    }
    return 0;
}

namespace {

int RenameKeepingExisting(const std::string& Temp, const std::string& Dest) {
    if (::renameat2(AT_FDCWD, Temp.c_str(), AT_FDCWD, Dest.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two codes lead to the link fallback; others, such as EEXIST for a taken name, go
    // straight to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: link(2) fails on an existing name, atomically too.
    if (::link(Temp.c_str(), Dest.c_str()) != 0) return errno;
    ::unlink(Temp.c_str());
    return 0;
}

void SyncFolderOf(const std::string& Path) {
    const std::string Folder = FolderOf(Path);
    const int Fd = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) return;
    ::fsync(Fd); // best effort: the data itself is already synced
    ::close(Fd);
}

} // namespace

int PublishFile(const std::string& Temp, const std::string& Dest, ExistingName Existing) {
    if (Existing == ExistingName::Keep) {
        if (const int Error = RenameKeepingExisting(Temp, Dest)) return Error;
    } else if (::rename(Temp.c_str(), Dest.c_str()) != 0) {
        return errno;
    }
    SyncFolderOf(Dest);
    return 0;
}

TReplacementFile::TReplacementFile(const std::string& Target, std::string_view Tag) {
    const std::string Folder = FolderOf(Target);
    // For "dir/a.txt" with Folder "dir/" and Tag "." this gives "dir/.a.txt.XXXXXX"; mkostemp then
    // overwrites the X's in Path_ itself.
    Path_ = Folder + "." + Target.substr(Folder.size()) + std::string(Tag) + "XXXXXX";
    Fd_ = ::mkostemp(Path_.data(), O_CLOEXEC);
    if (Fd_ < 0) CreateError_ = errno;
}

TReplacementFile::~TReplacementFile() {
    IgnoreError(Close(), "a published file was closed by Publish; an unpublished one is removed");
    if (CreateError_ == 0 && !Published_) ::unlink(Path_.c_str());
}

int TReplacementFile::Sync() {
    while (::fsync(Fd_) != 0) {
        if (errno == EINTR) continue;
        // Special files and some file systems cannot sync.
        if (errno == EINVAL || errno == EROFS) return 0;
        return errno;
    }
    return 0;
}

int TReplacementFile::Close() {
    if (Fd_ < 0) return 0;
    const int Fd = Fd_;
    // Cleared before the close, so even a failed one is not repeated on a number the system may
    // have reused.
    Fd_ = -1;
    return ::close(Fd) == 0 ? 0 : errno;
}

int TReplacementFile::Publish(const std::string& Target, ExistingName Existing) {
    if (CreateError_ != 0) return CreateError_;
    if (const int Error = Close()) return Error;
    if (const int Error = PublishFile(Path_, Target, Existing)) return Error;
    Published_ = true;
    return 0;
}

} // namespace platform
