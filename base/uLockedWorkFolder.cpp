/*
 * Creates a locked work folder under the lock of its parent and deletes it when its object goes.
 * FPath is set only after both the folder and its lock were obtained, so the destructor deletes
 * nothing after a failed Create.
 */
#include "base/uLockedWorkFolder.h"

#include "base/uFiles.h"
#include "platform/os/FileSystem.h"

TWorkFoldersLock::TWorkFoldersLock(const std::string& Parent) : FParent(Parent) {
    FError = platform::OpenFolderLock(Parent, true, FHandle);
}

TWorkFoldersLock::~TWorkFoldersLock() {
    if (Held()) platform::CloseLockFile(FHandle);
}

TLockedWorkFolder::~TLockedWorkFolder() {
    // The tree goes before the lock, since an unlocked folder counts as left over and a sweep may
    // remove it.
    if (!FPath.empty()) DeleteDirectoryTree(FPath, true);
    if (FLock != platform::InvalidFileHandle) platform::CloseLockFile(FLock);
}

int TLockedWorkFolder::Create(const TWorkFoldersLock& Under, const std::string& Prefix) {
    FTried = Under.Parent() + Prefix + ".XXXXXX";
    int Error = platform::MakeUniqueFolder(FTried);
    if (Error != 0) return Error;
    Error = platform::OpenFolderLock(FTried, false, FLock);
    if (Error != 0) {
        platform::IgnoreError(platform::RemoveFolder(FTried),
                              "the lock's failure is what is told; the folder is new and empty, and no "
                              "one locks it, so the next sweep removes it");
        return Error;
    }
    FPath = FTried + "/";
    return 0;
}
