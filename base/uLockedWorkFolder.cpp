#include "base/uLockedWorkFolder.h"

#include "base/uFiles.h"
#include "platform/os/FileSystem.h"

TWorkFoldersLock::TWorkFoldersLock(const std::string& Parent) : FParent(Parent) {
    const platform::Result<platform::TFileHandle> Lock = platform::OpenFolderLock(Parent, platform::TLockWait::Wait);
    FHandle = Lock.ValueOr(platform::InvalidFileHandle);
    FError = Lock.ErrorCode();
}

TWorkFoldersLock::~TWorkFoldersLock() {
    if (Held()) platform::CloseLockFile(FHandle);
}

TLockedWorkFolder::~TLockedWorkFolder() {
    if (!FPath.empty()) DeleteDirectoryTree(FPath, true);
    if (FLock != platform::InvalidFileHandle) platform::CloseLockFile(FLock);
}

int TLockedWorkFolder::Create(const TWorkFoldersLock& Under, const std::string& Prefix) {
    const platform::Result<std::string> Made = platform::MakeUniqueFolder(Under.Parent() + Prefix + ".XXXXXX");
    if (!Made) {
        FTried = Made.ErrorPath();
        return Made.ErrorCode();
    }
    FTried = *Made;
    const platform::Result<platform::TFileHandle> Lock = platform::OpenFolderLock(FTried, platform::TLockWait::NoWait);
    if (!Lock) {
        platform::IgnoreError(platform::RemoveFolder(FTried),
                              "the lock's failure is what is told; the folder is new and empty, and no "
                              "one locks it, so the next sweep removes it");
        return Lock.ErrorCode();
    }
    FLock = *Lock;
    FPath = FTried + "/";
    return 0;
}
