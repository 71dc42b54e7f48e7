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

constexpr platform::TLockWait NoWait = platform::TLockWait::NoWait;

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

using platform::TFolderLock;

// One attempt to lock Folder (a path without links): EWOULDBLOCK while another run holds it. A lock
// counts only while the path still names the folder locked: a folder removed or replaced between
// the open and the lock is opened again.
int TryLockFolder(const std::string& Folder, int& Fd, TFolderLock Kind) {
    for (int Tries = 0;; ++Tries) {
        const platform::Result<platform::TFileHandle> Lock =
            platform::OpenFolderLock(Folder, platform::TLockWait::NoWait, Kind);
        Fd = Lock.ValueOr(platform::InvalidFileHandle);
        if (!Lock) return Lock.ErrorCode();
        if (platform::FileHandleHasName(Fd, Folder)) return 0;
        platform::CloseLockFile(Fd);
        Fd = -1;
        if (Tries == 100) return ESTALE;
    }
}

// Locks Folder, waiting until Until while another run holds it (the window served, a stop or the
// program's end cutting the wait).
int LockFolder(const std::string& Folder, int& Fd, TFolderLock Kind, std::chrono::steady_clock::time_point Until,
               bool Waiting) {
    int Error = TryLockFolder(Folder, Fd, Kind);
    if (Error != EWOULDBLOCK || !Waiting) return Error;
    RunWait([&](const platform::CancelToken& Token) {
        Error = RetryLock([&] { return TryLockFolder(Folder, Fd, Kind); }, [&] { return Until; }, Token, 50);
    });
    return Error;
}

// Folder (a real path) and every folder above it, from the top.
std::vector<std::string> FoldersFromTop(const std::string& Folder) {
    std::vector<std::string> Folders{Folder};
    while (Folders.front().size() > 1 && Folders.front().find('/') != std::string::npos)
        Folders.insert(Folders.begin(), platform::WithoutSlash(platform::FolderOf(Folders.front())));
    return Folders;
}

// Why Folder, whose parts are there, is no folder: the first part that is a file or a link that
// leads nowhere; empty when it is one.
std::string NoFolderCause(const std::string& Folder) {
    for (std::string::size_type Slash = Folder.find('/', 1);; Slash = Folder.find('/', Slash + 1)) {
        const std::string Part = Folder.substr(0, Slash);
        if (!platform::IsFolderThroughLinks(Part)) {
            if (const platform::Result<std::string> Target = platform::ReadLink(Part))
                return ReplaceParams("%1 is a link to %2, which does not exist", {Part, *Target});
            return SystemErrorText(platform::Error{ENOTDIR, Part + "/"});
        }
        if (Slash == std::string::npos) return {};
    }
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
    if (FHandles.empty()) return;
    for (const std::string& Folder : FMadeFolders) FoldersMadeForLocks().erase(Folder + "/");
    // Still held: a run that waits for a folder removed here finds it gone and makes it again.
    if (!FMadeFolders.empty()) BeforeChange();
    RemoveMadeFolders(FMadeFolders);
    FMadeFolders.clear();
    CloseHandles();
}

void TUpdateLock::CloseHandles() {
    for (auto It = FHandles.rbegin(); It != FHandles.rend(); ++It) platform::CloseLockFile(*It);
    FHandles.clear();
}

int TUpdateLock::LockFromTop(const std::string& Folder, TFolderLock Kind, std::chrono::steady_clock::time_point Until,
                             bool Waits, std::string& Where) {
    const std::vector<std::string> Folders = FoldersFromTop(Folder);
    for (std::size_t I = 0; I < Folders.size(); ++I) {
        const bool Own = I + 1 == Folders.size();
        int Fd = -1;
        Where = Folders[I];
        const int Error = LockFolder(Where, Fd, Own ? Kind : TFolderLock::Shared, Until, Waits);
        // A folder above that this user may not open holds no update of this user's.
        if (!Own && (Error == EACCES || Error == EPERM)) continue;
        if (Error != 0) {
            CloseHandles();
            return Error;
        }
        FHandles.push_back(Fd);
    }
    return 0;
}

TUpdateLock::TTry TUpdateLock::Take(const TFileName& ExeFileName, TWaiting Waiting, std::string& Cause) {
    Release();
    std::string AppFolder = platform::WithoutSlash(platform::FolderOf(ExeFileName));
    if (AppFolder.empty()) AppFolder = ".";
    const long WaitMs = platform::FaultLimit(platform::TFaultLimit::UpdateLockWaitMs, UpdateLockWaitMs);
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    const bool Waits = Waiting == TWaiting::Wait;
    // An update waits for every update of a folder that holds its own or lies inside it: each run
    // locks every folder above its application's shared and that folder itself exclusive, from the
    // top, so two runs always meet at the deeper one's folder or above, and neither holds a lock
    // that the other waits for while waiting for one that the other holds.
    std::vector<std::string> Made;
    for (int Round = 0;; ++Round) {
        const bool Existed = platform::IsFolderThroughLinks(AppFolder);
        const std::string Nearest = platform::NearestFolder(AppFolder);
        std::string Real = platform::RealPath(Nearest);
        if (Real.empty()) Real = Nearest;
        // A missing folder is made under the shared lock of the nearest one, then locked as one that exists.
        std::string Where;
        const int Error =
            LockFromTop(Real, Existed ? TFolderLock::Exclusive : TFolderLock::Shared, Until, Waits, Where);
        // Removed meanwhile: the nearest folder is looked for again.
        if (Error == ENOENT && std::chrono::steady_clock::now() < Until && Round < 100) continue;
        if (Error == EWOULDBLOCK) return TTry::HeldByAnother;
        if (Error != 0) {
            RemoveMadeFolders(Made);
            Cause = SystemErrorText(platform::Error{Error, Where + "/"});
            return TTry::Failed;
        }
        if (Existed || !Waits) {
            KeepMadeFolders(std::move(Made));
            return TTry::Taken;
        }
        if (MakeFoldersFor(AppFolder, Made) != 0) {
            // This user can not make it, and so can not install: said when the install is refused.
            // The folders made on the way go with the lock.
            KeepMadeFolders(std::move(Made));
            return TTry::Taken;
        }
        if (Cause = NoFolderCause(AppFolder); !Cause.empty()) {
            CloseHandles();
            RemoveMadeFolders(Made);
            return TTry::Failed;
        }
        CloseHandles();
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
    std::string Cause;
    switch (Take(ExeFileName, TWaiting::Wait, Cause)) {
    case TTry::Taken: return true;
    case TTry::Failed: ReportLockFailure(Name, ExeFileName, Address(), Cause); return false;
    case TTry::HeldByAnother: break;
    }
    // Stopped, or the program ends: nobody waits for a message.
    if (InstallStopRequested()) return false;
    ReportWarningParams("%1: %2 is being updated by another run and is skipped.", {Name, ExeFileName});
    return false;
}

TUpdateLock::TTry TUpdateLock::TryAcquire(const TFileName& ExeFileName, const std::string& Application) {
    std::string Cause;
    const TTry Tried = Take(ExeFileName, TWaiting::NoWait, Cause);
    if (Tried == TTry::Failed)
        ReportLockFailure(Application.empty() ? ExeFileName : Application, ExeFileName, {}, Cause);
    return Tried;
}

bool TWorkFolder::Create(const std::string& InternalName, const std::string& Application, const std::string& Address) {
    const auto Refuse = [&](const std::string& Cause) {
        ReportErrorParams("%1: the work folder for %2 can not be made: " + Cause + "; nothing was downloaded.",
                          {Application.empty() ? InternalName : Application, Address.empty() ? InternalName : Address});
        return false;
    };
    if (platform::Result<void> Made = MakeFolders(AppTempDir, 0777); !Made)
        return Refuse(SystemErrorText(Made.Failure()));
    int Error = 0;
    {
        const TWorkFoldersGuard Guard;
        Error = FFolder.Create(Guard, InternalName);
    }
    if (Error != 0) return Refuse(SystemErrorText(platform::Error{Error, FFolder.Tried()}));
    return true;
}

void RemoveLeftoversOfEndedRuns() {
    const platform::Result<std::vector<platform::FolderEntry>> List =
        AppTempDir.empty() ? platform::Error{ENOENT, {}} : platform::ListFolder(AppTempDir, LinkItself);
    if (List) {
        const TWorkFoldersGuard Guard;
        if (Guard.Held()) {
            for (const platform::FolderEntry& E : *List) {
                if (E.Kind != EntryKind::Folder || !WorkFolderName(E.Name)) continue;
                const std::string Path = AppTempDir + E.Name;
                const platform::Result<platform::TFileHandle> Fd = platform::OpenFolderLock(Path, NoWait);
                if (!Fd) continue; // its run is alive
                MainLogAdd("Removing the work folder of an ended run " + Path, mlInformation);
                DeleteDirectoryTree(Path + "/", WithTheFolder);
                platform::CloseLockFile(*Fd);
            }
        }
    }
    if (AppDataProgramDir.empty()) return;
    const platform::Result<std::vector<platform::FolderEntry>> Locks =
        platform::ListFolder(AppDataProgramDir, LinkItself);
    if (!Locks) return;
    for (const platform::FolderEntry& E : *Locks) {
        if (E.Kind != EntryKind::File || !E.Name.starts_with("~Update_") || !E.Name.ends_with(".lock")) continue;
        const std::string Path = AppDataProgramDir + E.Name;
        const platform::Result<platform::TFileHandle> Fd = platform::OpenLockFile(Path);
        if (!Fd) continue;
        if (platform::TryLockFile(*Fd) == 0 && platform::FileHandleHasName(*Fd, Path))
            platform::IgnoreError(platform::RemoveFileName(Path), "an unused lock file, tried again by the next run");
        platform::IgnoreError(platform::CloseFileHandle(*Fd), "a lock file only read for its lock");
    }
}
