#pragma once

// A work folder private to this process: new (mode 0700), locked for its whole life and removed
// with everything in it when the object goes. A process killed meanwhile leaves its folder
// unlocked, which tells a later sweep of the folders of ended runs that it may remove it.

#include <string>

#include "platform/os/FileHandle.h"

// The short lock of a folder that holds work folders: they are made and swept under it, so a
// sweep never sees a new folder before its run holds the folder's lock. Waits for another holder.
class TWorkFoldersLock {
public:
    explicit TWorkFoldersLock(const std::string& Parent);
    ~TWorkFoldersLock();
    TWorkFoldersLock(const TWorkFoldersLock&) = delete;
    TWorkFoldersLock& operator=(const TWorkFoldersLock&) = delete;

    bool Held() const { return FHandle != platform::InvalidFileHandle; }
    // Why it is not held; 0 when it is.
    int Error() const { return FError; }
    // Ends with "/".
    const std::string& Parent() const { return FParent; }

private:
    std::string FParent;
    platform::TFileHandle FHandle = platform::InvalidFileHandle;
    int FError = 0;
};

class TLockedWorkFolder {
public:
    TLockedWorkFolder() = default;
    ~TLockedWorkFolder();
    TLockedWorkFolder(const TLockedWorkFolder&) = delete;
    TLockedWorkFolder& operator=(const TLockedWorkFolder&) = delete;

    // Makes a new folder Prefix + ".XXXXXX" in the parent of Under (whose lock the caller holds
    // while it is made, held or not) and locks it; 0, or the errno of the failure at Tried().
    [[nodiscard]] int Create(const TWorkFoldersLock& Under, const std::string& Prefix);
    // Ends with "/"; empty until made.
    const std::string& Path() const { return FPath; }
    // The folder's name as far as it was made (its template when none was).
    const std::string& Tried() const { return FTried; }

private:
    std::string FPath;
    std::string FTried;
    platform::TFileHandle FLock = platform::InvalidFileHandle;
};
