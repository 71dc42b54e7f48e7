#pragma once

// Installing a package as one step: one update of an application at a time across processes, a
// download folder private to the process, and an install that is staged beside the application
// and renamed into place only when every entry is staged, so the application is never left mixed.

#include <string>

#include "base/uTypes.h"

// The file name of a path, and its folder with the final "/" (empty without one).
std::string FileNameOnly(const std::string& Path);
std::string FolderOf(const std::string& Path);

// How long an update waits for another process that updates the same program.
inline constexpr int UpdateLockWaitMs = 60000;

// An exclusive lock on a file in the user's program folder, named after the program's path; held
// while the program is updated and released with the object.
class TUpdateLock {
public:
    TUpdateLock() = default;
    ~TUpdateLock();
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

    // ExeFileName is expanded. Waits up to UpdateLockWaitMs while another process holds the lock;
    // false, with a warning, when it stays held or the lock file cannot be opened.
    bool Acquire(const TFileName& ExeFileName);

private:
    int FHandle = -1;
};

// The download and unpack folder of one update: a new folder of this process under AppTempDir,
// removed with everything in it when the object goes.
class TWorkFolder {
public:
    TWorkFolder() = default;
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    // False (reported) when the folder cannot be made.
    bool Create(const std::string& InternalName);
    // Ends with "/".
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// The folder beside the (expanded) program where its install is staged.
TFileName InstallStagingFolder(const TFileName& ExeFileName);

// Completes (when its list of entries was written) or removes what an interrupted install left
// beside the program; the caller holds the lock. False when leftovers remain.
bool FinishInterruptedInstall(const TFileName& ExeFileName);
// The same for a run that has not taken the lock: takes it only when leftovers are there.
bool RecoverInterruptedInstall(const TFileName& ExeFileName);

// Installs the unpacked tree of WorkFolder into the folder of the (expanded) program: every entry
// is first staged beside the application; only then is the program moved to BackupFileName and
// are the staged entries renamed into place. False after any failure; a failure before the renames
// leaves the application's folder as it was.
bool InstallPackage(const std::string& WorkFolder, const TFileName& ExeFileName, const TFileName& BackupFileName);
