#pragma once

// One update of an application at a time across processes, and the download folder private to
// the process.

#include <functional>
#include <string>
#include <vector>

#include "base/uLockedWorkFolder.h"
#include "base/uTypes.h"

// How long an update waits for another process that updates the same program.
inline constexpr int UpdateLockWaitMs = 60000;

// The lock of an application's updates, for every run on the machine whatever its configuration
// or user: an exclusive lock on the application's folder itself (flock, which ends with the
// process, so no lock is ever left stale), held while the application is updated or an install it
// was left with is finished. A folder that is missing is made for the lock (under the lock of the
// nearest folder that exists) and removed again at the release when nothing was put in it; a user
// who may not make it holds the nearest folder's lock instead, and can install nothing anyway.
class TUpdateLock {
public:
    TUpdateLock() = default;
    ~TUpdateLock();
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

    // ExeFileName is expanded. Waits up to UpdateLockWaitMs while another run holds the lock
    // (the window served meanwhile); false, with a warning naming Application, when it stays held,
    // or an error naming Application and the package's Address (when known) when the folder
    // cannot be locked; false without a message when a stop or the program's end cut the wait.
    bool Acquire(const TFileName& ExeFileName, const std::string& Application = {}, const std::string& Address = {});
    // The same with the package's address made only for a message.
    bool Acquire(const TFileName& ExeFileName, const std::string& Application,
                 const std::function<std::string()>& Address);

    enum class TTry { Taken, HeldByAnother, Failed };
    // Takes the lock of an application whose folder exists only when no run holds it; Failed is
    // said as Acquire says it.
    TTry TryAcquire(const TFileName& ExeFileName, const std::string& Application = {});

private:
    enum class TWaiting { Wait, NoWait };
    TTry Take(const TFileName& ExeFileName, TWaiting Waiting, int& Error, std::string& Where);
    void Release();
    // Folders made for the lock, removed with it when they are still empty.
    void KeepMadeFolders(std::vector<std::string> Made);

    int FHandle = -1;
    std::vector<std::string> FMadeFolders; // deepest first
};

// The download folder of one update: a new folder of this process under AppTempDir, locked for its
// whole life and removed with everything in it when the object goes. Folders of runs that ended
// without removing theirs (no lock held on them) are removed when a new one is made.
class TWorkFolder {
public:
    // False when the folder cannot be made, reported naming Application and the package's Address.
    bool Create(const std::string& InternalName, const std::string& Application = {}, const std::string& Address = {});
    // Ends with "/".
    const std::string& Path() const { return FFolder.Path(); }

private:
    TLockedWorkFolder FFolder;
};

// Removes what ended runs left: their work folders, and the update lock files that older versions
// made in the user's folder and no one holds.
void RemoveLeftoversOfEndedRuns();

// Whether an update lock of this process made Folder (ending in "/") and holds it: an install into
// it makes the folder.
bool FolderMadeForLock(const std::string& Folder);
