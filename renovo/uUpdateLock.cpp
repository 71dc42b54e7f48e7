#include "renovo/uUpdateLock.h"

#include <cerrno>
#include <chrono>
#include <set>

#include "base/uFiles.h"
#include "base/uLockWait.h"
#include "base/uLockedWorkFolder.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "platform/os/FaultPoints.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "renovo/uInstallStep.h"
#include "renovo/uRunWait.h"

namespace {

using platform::EntryKind;

constexpr bool NoWait = false;

// Folders that update locks of this process made and hold: an install into one makes the folder.
std::set<std::string>& FoldersMadeForLocks() {
    static std::set<std::string> Made;
    return Made;
}

// A work folder counts as its run's while the run holds the folder's lock (base/uLockedWorkFolder.h).
class TWorkFoldersGuard : public TWorkFoldersLock {
public:
    TWorkFoldersGuard() : TWorkFoldersLock(AppTempDir) {
        if (Error() != 0)
            MainLogAdd("Work folders are made without their lock: " + SystemErrorText(Error()), mlWarning);
    }
};

bool WorkFolderName(const std::string& Name) {
    const std::string::size_type Dot = Name.rfind('.');
    return Dot != std::string::npos && Dot > 0 && Name.size() - Dot == 7;
}

// One attempt to lock Folder (a path without links): EWOULDBLOCK while another run holds it. A lock
// counts only while the path still names the folder locked: a folder removed or replaced between
// the open and the lock is opened again.
int TryLockFolder(const std::string& Folder, int& Fd) {
    for (int Tries = 0;; ++Tries) {
        if (int Error = platform::OpenFolderLock(Folder, NoWait, Fd); Error != 0) return Error;
        if (platform::FileHandleHasName(Fd, Folder)) return 0;
        platform::CloseLockFile(Fd);
        Fd = -1;
        if (Tries == 100) return ESTALE;
    }
}

// Locks Folder, waiting until Until while another run holds it (the window served, a stop or the
// program's end cutting the wait).
int LockFolder(const std::string& Folder, int& Fd, std::chrono::steady_clock::time_point Until, bool Waiting) {
    int Error = TryLockFolder(Folder, Fd);
    if (Error != EWOULDBLOCK || !Waiting) return Error;
    RunWait([&](const platform::CancelToken& Token) {
        Error = RetryLock([&] { return TryLockFolder(Folder, Fd); }, [&] { return Until; }, Token, 50);
    });
    return Error;
}

// Makes Folder and the folders above it that are missing; Made receives those made, deepest first.
int MakeFoldersFor(const std::string& Folder, std::vector<std::string>& Made) {
    std::vector<std::string> Missing;
    for (std::string Part = Folder; Part.size() > 1 && !platform::IsFolderThroughLinks(Part);
         Part = platform::WithoutSlash(platform::FolderOf(Part)))
        Missing.push_back(Part);
    for (auto It = Missing.rbegin(); It != Missing.rend(); ++It) {
        // One that another run made meanwhile is not this one's to remove.
        const int Error = platform::MakeFolder(*It, 0777);
        if (Error == 0) Made.insert(Made.begin(), *It);
        if (Error != 0 && Error != EEXIST) return Error;
    }
    return 0;
}

// The folders a lock made (deepest first) that are still empty.
void RemoveMadeFolders(const std::vector<std::string>& Made) {
    for (const std::string& Folder : Made) {
        // Not empty: the install put something in it. Gone: an install that gave up removed it.
        if (const int Error = platform::RemoveFolder(Folder); Error != 0 && Error != ENOENT) break;
    }
}

} // namespace

bool FolderMadeForLock(const std::string& Folder) {
    return FoldersMadeForLocks().contains(Folder);
}

void TUpdateLock::KeepMadeFolders(std::vector<std::string> Made) {
    FMadeFolders = std::move(Made);
    for (const std::string& Folder : FMadeFolders) FoldersMadeForLocks().insert(Folder + "/");
}

TUpdateLock::~TUpdateLock() {
    Release();
}

void TUpdateLock::Release() {
    if (FHandle < 0) return;
    for (const std::string& Folder : FMadeFolders) FoldersMadeForLocks().erase(Folder + "/");
    // Still held: a run that waits for a folder removed here finds it gone and makes it again.
    RemoveMadeFolders(FMadeFolders);
    FMadeFolders.clear();
    platform::CloseLockFile(FHandle);
    FHandle = -1;
}

TUpdateLock::TTry TUpdateLock::Take(const TFileName& ExeFileName, TWaiting Waiting, int& Error, std::string& Where) {
    Release();
    std::string AppFolder = platform::WithoutSlash(platform::FolderOf(ExeFileName));
    if (AppFolder.empty()) AppFolder = ".";
    const long WaitMs = platform::FaultLimit(platform::TFaultLimit::UpdateLockWaitMs, UpdateLockWaitMs);
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    const bool Waits = Waiting == TWaiting::Wait;
    for (;;) {
        const bool Existed = platform::IsFolderThroughLinks(AppFolder);
        const std::string Nearest = platform::NearestFolder(AppFolder);
        Where = platform::RealPath(Nearest);
        if (Where.empty()) Where = Nearest;
        int Fd = -1;
        Error = LockFolder(Where, Fd, Until, Waits);
        // Removed meanwhile: the nearest folder is looked for again.
        if (Error == ENOENT && std::chrono::steady_clock::now() < Until) continue;
        if (Error == EWOULDBLOCK) return TTry::HeldByAnother;
        if (Error != 0) return TTry::Failed;
        if (Existed || !Waits) {
            FHandle = Fd;
            return TTry::Taken;
        }
        // The application's folder is made under the lock of the folder it is made in, then
        // locked itself: another run that took it first is waited for as any.
        if (platform::IsFolderThroughLinks(AppFolder)) {
            platform::CloseLockFile(Fd);
            continue;
        }
        std::vector<std::string> Made;
        if (MakeFoldersFor(AppFolder, Made) != 0) {
            // This user can not make it, and so can not install: said when the install is refused.
            // The folders made on the way go with the lock.
            FHandle = Fd;
            KeepMadeFolders(std::move(Made));
            return TTry::Taken;
        }
        int AppFd = -1;
        Where = AppFolder;
        Error = LockFolder(AppFolder, AppFd, Until, Waits);
        platform::CloseLockFile(Fd);
        if (Error == EWOULDBLOCK) return TTry::HeldByAnother;
        if (Error == ENOENT && std::chrono::steady_clock::now() < Until) continue;
        if (Error != 0) {
            RemoveMadeFolders(Made);
            return TTry::Failed;
        }
        FHandle = AppFd;
        KeepMadeFolders(std::move(Made));
        return TTry::Taken;
    }
}

namespace {

void ReportLockFailure(const std::string& Name, const TFileName& ExeFileName, const std::string& Address,
                       const std::string& Cause) {
    if (Address.empty())
        ReportErrorParams("%1: the update of %2 can not be locked: " + Cause + "; nothing was changed.",
                          {Name, ExeFileName});
    else
        ReportErrorParams("%1: the update from %2 can not be locked: " + Cause + "; nothing was changed.",
                          {Name, Address});
}

} // namespace

bool TUpdateLock::Acquire(const TFileName& ExeFileName, const std::string& Application, const std::string& Address) {
    return Acquire(ExeFileName, Application, [&] { return Address; });
}

bool TUpdateLock::Acquire(const TFileName& ExeFileName, const std::string& Application,
                          const std::function<std::string()>& Address) {
    const std::string Name = Application.empty() ? ExeFileName : Application;
    int Error = 0;
    std::string Where;
    switch (Take(ExeFileName, TWaiting::Wait, Error, Where)) {
    case TTry::Taken: return true;
    case TTry::Failed: ReportLockFailure(Name, ExeFileName, Address(), ErrorAt(Error, Where + "/")); return false;
    case TTry::HeldByAnother: break;
    }
    // Stopped, or the program ends: nobody waits for a message.
    if (InstallStopRequested()) return false;
    ReportWarningParams("%1: %2 is being updated by another run and is skipped.", {Name, ExeFileName});
    return false;
}

TUpdateLock::TTry TUpdateLock::TryAcquire(const TFileName& ExeFileName, const std::string& Application) {
    int Error = 0;
    std::string Where;
    const TTry Tried = Take(ExeFileName, TWaiting::NoWait, Error, Where);
    if (Tried == TTry::Failed)
        ReportLockFailure(Application.empty() ? ExeFileName : Application, ExeFileName, {},
                          ErrorAt(Error, Where + "/"));
    return Tried;
}

bool TWorkFolder::Create(const std::string& InternalName, const std::string& Application, const std::string& Address) {
    const auto Refuse = [&](const std::string& Cause) {
        ReportErrorParams("%1: the work folder for %2 can not be made: " + Cause + "; nothing was downloaded.",
                          {Application.empty() ? InternalName : Application, Address.empty() ? InternalName : Address});
        return false;
    };
    if (TStepResult Made = MakeFolders(AppTempDir, 0777); Made.Failed()) return Refuse(Made.Text());
    int Error = 0;
    {
        const TWorkFoldersGuard Guard;
        Error = FFolder.Create(Guard, InternalName);
    }
    if (Error != 0) return Refuse(ErrorAt(Error, FFolder.Tried()));
    return true;
}

void RemoveLeftoversOfEndedRuns() {
    std::vector<platform::FolderEntry> List;
    if (!AppTempDir.empty() && platform::ListFolder(AppTempDir, List, LinkItself) == 0) {
        const TWorkFoldersGuard Guard;
        if (Guard.Held()) {
            for (const platform::FolderEntry& E : List) {
                if (E.Kind != EntryKind::Folder || !WorkFolderName(E.Name)) continue;
                const std::string Path = AppTempDir + E.Name;
                platform::TFileHandle Fd = platform::InvalidFileHandle;
                if (platform::OpenFolderLock(Path, NoWait, Fd) != 0) continue; // its run is alive
                MainLogAdd("Removing the work folder of an ended run " + Path, mlInformation);
                DeleteDirectoryTree(Path + "/", WithTheFolder);
                platform::CloseLockFile(Fd);
            }
        }
    }
    List.clear();
    if (AppDataProgramDir.empty() || platform::ListFolder(AppDataProgramDir, List, LinkItself) != 0) return;
    for (const platform::FolderEntry& E : List) {
        if (E.Kind != EntryKind::File || !E.Name.starts_with("~Update_") || !E.Name.ends_with(".lock")) continue;
        const std::string Path = AppDataProgramDir + E.Name;
        platform::TFileHandle Fd = platform::InvalidFileHandle;
        if (platform::OpenLockFile(Path, Fd) == 0 && platform::FileHandleHasName(Fd, Path))
            platform::IgnoreError(platform::RemoveFileName(Path), "an unused lock file, tried again by the next run");
        if (Fd != platform::InvalidFileHandle)
            platform::IgnoreError(platform::CloseFileHandle(Fd), "a lock file only read for its lock");
    }
}
