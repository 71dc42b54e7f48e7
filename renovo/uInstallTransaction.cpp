#include "renovo/uInstallTransaction.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "base/uFile.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "platform/os/FaultPoints.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ProcessInfo.h"
#include "renovo/uUpdateLock.h"

namespace {

using platform::EntryKind;

constexpr bool Sequential = true;

using TEntry = TManifestEntry;

// Where a staged entry goes: among the application's entries, or into a folder the install makes.
enum class TPlace { Application, NewFolder };
// How an old entry is kept aside: by a second name where one can be made, or renamed.
enum class TAside { SecondName, Rename };

// Checks the unpacked tree in the staging folder, gives its files the modes they need, waits until
// all of it is on disk and lists what it staged. Nothing of the application is changed here; every
// entry that could not be put in place later is refused now, the first refusal refusing the package.
class TStager {
public:
    TStager(const TPackage& Package, std::string AppFolder, std::string Staging, const TManifest& Manifest,
            const platform::FileSystemSync& Disk)
        : FPackage(Package), FApp(std::move(AppFolder)), FFiles(Staging + "files/"), FManifest(Manifest), FDisk(Disk),
          FAppReal(std::filesystem::path(FApp).lexically_normal()),
          FStagingReal(std::filesystem::path(Staging).lexically_normal()) {
        if (const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(FFiles, LinkItself)) {
            FStagingDevice = Status->Device;
            FStagingMount = Status->MountId;
        }
    }

    // Runs on a thread of its own; a set Cancel ends it soon, incomplete.
    bool Run(std::vector<TEntry>& Entries, const platform::CancelToken& Cancel) {
        FCancel = &Cancel;
        StageFolder("", TPlace::Application);
        // Every file's writeback was started while staging: one wait for the file system makes the
        // files, their modes and the folders' entries durable together. A stop cuts the wait.
        if (Going()) {
            const int Error = FDisk.Sync(FCancel);
            if (Going()) Succeeded(FFiles, Error);
        }
        Entries = std::move(FEntries);
        return FComplete;
    }

private:
    // A name that the package must not bring into the application's folder: a backup of the
    // program (any version of it) or an install's staging folder.
    bool ReservedName(const std::string& Name) const {
        const std::string Stem = RemoveFileExt(FManifest.Program);
        return Name == FManifest.Backup || Name.starts_with("~" + Stem + "_") ||
               (Name.starts_with("~") && Name.ends_with(".install"));
    }

    // In a new folder (one the install makes) nothing of the application is there.
    void StageFolder(const std::string& Relative, TPlace Place) {
        std::vector<platform::FolderEntry> List;
        if (int Error = platform::ListFolder(FFiles + Relative, List, LinkItself); Error != 0) {
            Refuse(SystemErrorText(Error) + " at %1", {FFiles + Relative});
            return;
        }
        std::sort(List.begin(), List.end(),
                  [](const platform::FolderEntry& A, const platform::FolderEntry& B) { return A.Name < B.Name; });
        for (const platform::FolderEntry& E : List) {
            // After the first refusal (a full disk, a refused entry) nothing more is looked at.
            if (!Going()) return;
            if (Relative.empty() && ReservedName(E.Name)) {
                ReportWarningParams("The package entry %1 has the name of a backup or of an install's staging "
                                    "folder and is not installed.",
                                    {E.Name});
                const std::string Staged = FFiles + E.Name;
                if (E.Kind == EntryKind::Folder ? !DeleteDirectoryTree(Staged, WithTheFolder)
                                                : platform::RemoveFileName(Staged) != 0)
                    FComplete = false;
                continue;
            }
            StageEntry(Relative + E.Name, E.Status, Place);
        }
    }

    // StagedStatus is the entry's as its folder's list gave it.
    void StageEntry(const std::string& Relative, const platform::PathStatus& StagedStatus, TPlace Place) {
        const bool InNewFolder = Place == TPlace::NewFolder;
        const std::string Staged = FFiles + Relative;
        const std::string Dest = FApp + Relative;
        const EntryKind Kind = StagedStatus.Kind;
        const unsigned Mode = StagedStatus.Mode;
        // One look at what the entry replaces serves every question below.
        const platform::Result<platform::PathStatus> DestStatus =
            InNewFolder ? platform::Result<platform::PathStatus>(platform::PathStatus{}) : Look(Dest);
        if (!Succeeded(Dest, DestStatus.ErrorCode())) return;
        const EntryKind Existing = DestStatus->Kind;
        const unsigned ExistingMode = DestStatus->Mode;
        if (!StorableEntryName(Relative)) {
            Refuse("the entry %1 has a name that can not be installed", {Relative});
        } else if (!InNewFolder && !CanReceive(platform::FolderOf(Dest))) {
            return;
        } else if (Existing != EntryKind::Missing && Existing != EntryKind::Folder && DestStatus->MountRoot) {
            Refuse("the file %1 is a mount point (another file system or mount), which is never replaced. "
                   "Unmount it or mount it outside %2",
                   {Dest, FApp});
            return;
        } else if (Kind == EntryKind::Folder) {
            // Never write through a link: only a file standing where a folder comes is set aside
            // (and the folder made in its place), as the entries that files replace are.
            if (Existing != EntryKind::Missing && Existing != EntryKind::Folder && Existing != EntryKind::File) {
                Refuse("Not a folder: %1", {Dest});
                return;
            }
            BeforeChange();
            // The install needs to read and fill the folder, whatever mode the package gave it.
            if ((Mode & 0700) != 0700) {
                if (int Error = platform::SetPathMode(Staged, (Mode & 0777) | 0700); Error != 0) {
                    Refuse(SystemErrorText(Error) + " at %1", {Staged});
                    return;
                }
            }
            // Folders the install makes are removed again when it is undone.
            FEntries.push_back({Existing == EntryKind::Folder ? TEntryKind::Folder : TEntryKind::NewFolder, Relative});
            StageFolder(Relative + "/", Existing == EntryKind::Folder ? TPlace::Application : TPlace::NewFolder);
        } else if (Existing == EntryKind::Folder && (!MayMoveFolder(Dest) || !CanReceive(Dest + "/"))) {
            // A folder that a file or link replaces is set aside whole, so it must take a rename
            // and hold no mount.
            return;
        } else if (Kind == EntryKind::File) {
            BeforeChange();
            if (PrepareFile(Staged, Mode, FileMode(Relative, Mode, Existing, ExistingMode)))
                FEntries.push_back({TEntryKind::File, Relative});
        } else if (Kind == EntryKind::Link) {
            StageLink(Staged, Dest, Relative);
        } else {
            Refuse("the entry %1 is not a file, folder or link", {Relative});
        }
    }

    // Whether the folder Dest, which a file or link of the package replaces, may be moved aside
    // and removed with the install: it must hold no mount that is seen there, and the mount table
    // must tell so.
    bool MayMoveFolder(const std::string& Dest) {
        if (!FMountsRead) {
            FMountsRead = true;
            FMountTableError = platform::ReadMountTable(FMountTable);
        }
        if (FMountTableError != 0) {
            Refuse("the folder %1, which the package replaces, would be moved aside, and the mount table %2 can not "
                   "be read (" +
                       SystemErrorText(FMountTableError) + ") to tell whether it holds a mount",
                   {Dest + "/", "/proc/self/mountinfo"});
            return false;
        }
        const std::string Real = platform::RealPath(Dest);
        const std::vector<std::string> Mounts =
            platform::VisibleMountsIn(FMountTable, Real.empty() ? Dest : Real, true);
        if (Mounts.empty()) return true;
        Refuse(
            "the folder %1, which the package replaces, holds the mount point %2 (another file system or mount), "
            "which is never moved" +
                (Mounts.size() > 1 ? " (and " + std::to_string(Mounts.size() - 1) + " more mounts)" : std::string()) +
                ". Unmount it or mount it outside %3",
            {Dest + "/", Mounts.front(), FApp});
        return false;
    }

    // Whether entries can be renamed into Folder of the application: it is on the staging
    // folder's file system (not a mount point of another) and this user may write in it. A folder
    // the install makes is checked through the nearest one that exists.
    bool CanReceive(const std::string& Folder) {
        // Asked for every entry of a folder: answered once.
        if (FReceiving.contains(Folder)) return true;
        if (!CheckReceiving(Folder)) return false;
        FReceiving.insert(Folder);
        return true;
    }

    bool CheckReceiving(const std::string& Folder) {
        std::string Existing = Folder;
        while (Existing.size() > FApp.size()) {
            const platform::Result<platform::PathStatus> Status = Look(Existing);
            if (!Succeeded(Existing, Status.ErrorCode())) return false;
            if (Status->Kind != EntryKind::Missing) break;
            Existing = platform::FolderOf(Existing.substr(0, Existing.size() - 1));
        }
        if (!FChecked.insert(Existing).second) return true;
        const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Existing, LinkItself);
        if (!Succeeded(Existing, Status.ErrorCode())) return false;
        if (Status->Device != FStagingDevice || Status->MountId != FStagingMount) {
            Refuse("the folder %1 is on another file system or mount than %2, so its files can not be replaced in "
                   "one step",
                   {Existing, FApp});
            return false;
        }
        if (int Error = platform::CheckFolderWritable(Existing); Error != 0) {
            Refuse("this user may not write in the folder %1 (" + SystemErrorText(Error) + ")", {Existing});
            return false;
        }
        return true;
    }

    // A file that replaces an executable file keeps its execute bits (packages made on systems
    // without Unix modes carry none); a new program without any gets the usual mode of a program.
    unsigned FileMode(const std::string& Relative, unsigned Mode, EntryKind Existing, unsigned ExistingMode) const {
        Mode &= 07777;
        if (Existing == EntryKind::File && (ExistingMode & 0111) != 0) return (Mode & ~0111u) | (ExistingMode & 0111);
        if (Relative == FManifest.Program && (Mode & 0111) == 0) return Mode | (0755 & ~platform::FileCreationMask());
        return Mode;
    }

    // Starts writing a staged file (of mode Staged) to disk and gives it its own Mode; false,
    // reported, when the mode could not be set. The sync of the file system makes both durable, so
    // the file is never opened for more (nor needs to be readable).
    bool PrepareFile(const std::string& Path, unsigned Staged, unsigned Mode) {
        platform::StartPathWriteback(Path);
        return Staged == Mode || Succeeded(Path, platform::SetPathMode(Path, Mode));
    }

    // True for no error; else reports it, and nothing more is staged.
    bool Succeeded(const std::string& Path, int Error) {
        if (Error == 0) return true;
        Refuse(SystemErrorText(Error) + " at %1", {Path});
        return false;
    }

    void StageLink(const std::string& Staged, const std::string& Dest, const std::string& Relative) {
        const platform::Result<std::string> Link = platform::ReadLink(Staged);
        if (!Succeeded(Staged, Link.ErrorCode())) return;
        const std::string& Target = *Link;
        std::filesystem::path Resolved = Target.starts_with('/')
                                             ? std::filesystem::path(Target)
                                             : std::filesystem::path(platform::FolderOf(Dest)) / Target;
        Resolved = Resolved.lexically_normal();
        std::filesystem::path Inside = Resolved.lexically_relative(FAppReal);
        std::filesystem::path InStaging = Resolved.lexically_relative(FStagingReal);
        // A link into the staging folder would point into nothing once the install is done.
        if (Inside.empty() || *Inside.begin() == ".." || (!InStaging.empty() && *InStaging.begin() != "..")) {
            // The archiver roots an absolute target in the folder it unpacks into: shown as packed.
            const std::string Shown = Target.starts_with(FFiles) ? "/" + Target.substr(FFiles.size()) : Target;
            Refuse("The link %1 points to %2 outside the application folder", {Relative, Shown});
            return;
        }
        BeforeChange();
        FEntries.push_back({TEntryKind::Link, Relative});
    }

    // Staging goes on: nothing was refused and no stop came.
    bool Going() {
        if (FCancel && FCancel->Cancelled()) FComplete = false;
        return FComplete;
    }

    // Only the first refusal is said: it refuses the whole package. The names stay parameters of
    // the message, so a line end or tab in one is shown escaped, as it stands in the name.
    void Refuse(const std::string& Cause, const TArrayOfString& Params) {
        if (FComplete) ReportPackageRefusal(FPackage, Cause, Params);
        FComplete = false;
    }

    const TPackage& FPackage;
    std::string FApp;
    std::string FFiles;
    const TManifest& FManifest;
    const platform::FileSystemSync& FDisk;
    std::filesystem::path FAppReal;
    std::filesystem::path FStagingReal;
    std::uint64_t FStagingDevice = 0;
    std::uint64_t FStagingMount = 0;
    std::set<std::string> FChecked;
    std::set<std::string> FReceiving; // folders of the application that take renames
    std::vector<TEntry> FEntries;
    bool FComplete = true;
    const platform::CancelToken* FCancel = nullptr;
    bool FMountsRead = false;
    int FMountTableError = 0;
    std::vector<platform::MountEntry> FMountTable;
};

// Where a commit keeps the entry that a staged one replaces, until the install is done: the
// program's backup beside it, every other entry under the staging folder.
std::string AsideName(const std::string& AppFolder, const std::string& Staging, const TManifest& Manifest,
                      const TEntry& E) {
    return E.Relative == Manifest.Program ? AppFolder + Manifest.Backup : Staging + "old/" + E.Relative;
}

// Whether A and B are one entry; false also when either can not be looked at (the rename that
// follows then says why).
bool SameEntry(const std::string& A, const std::string& B) {
    const platform::Result<platform::PathStatus> SA = platform::GetPathStatus(A, LinkItself);
    if (!SA) return false;
    const platform::Result<platform::PathStatus> SB = platform::GetPathStatus(B, LinkItself);
    return SB && SA->Device == SB->Device && SA->Inode == SB->Inode;
}

// Renames From over To; when both are one file (a second name of it) the extra name goes.
TStepResult RenameOver(const std::string& From, const std::string& To) {
    BeforeChange();
    if (SameEntry(From, To)) return TStepResult::Of(platform::RemoveFileName(From), From);
    return TStepResult::Of(platform::RenamePath(From, To), To);
}

// A second name for Dest (an entry of Kind) at Aside, so Dest is never missing while its new file
// is renamed over it. Where the file system refuses the hard link (one without them, or the
// kernel's protection of other users' files), for a folder (which has no second name) and for a
// file that a folder replaces (TAside::Rename), Dest itself is renamed.
TStepResult SetAside(const std::string& Dest, EntryKind Kind, const std::string& Aside,
                     TAside How = TAside::SecondName) {
    const std::string Folder = platform::FolderOf(Aside);
    const TLook FolderThere = LookAt(Folder);
    if (FolderThere.Failure.Failed()) return FolderThere.Failure;
    if (!FolderThere.Exists()) {
        if (TStepResult Made = MakeFolders(Folder, 0700); Made.Failed()) return Made;
    }
    // A folder goes aside whole, and later with the staging folder: never one that holds a mount,
    // whose files are not the application's.
    std::vector<std::string> Mounts;
    if (Kind == EntryKind::Folder && platform::MountPointsInside(Dest, Mounts) == 0 && !Mounts.empty())
        return {ReplaceParams("Holds the mount point %1 (another file system or mount), which is never moved",
                              {Mounts.front()}),
                Dest + "/"};
    BeforeChange();
    if (How == TAside::SecondName && Kind != EntryKind::Folder) {
        const int Error = platform::LinkPath(Dest, Aside);
        if (Error == 0 || Error == EEXIST) return TStepResult::Of(Error, Aside);
    }
    return TStepResult::Of(platform::RenamePath(Dest, Aside), Dest);
}

bool IsFolder(TEntryKind Kind) {
    return Kind == TEntryKind::Folder || Kind == TEntryKind::NewFolder;
}

// The order of a commit: folders first, the program last with the "version.txt" that may tell its
// version just before it, so that a commit that stops early leaves the old program under its own
// version, and one undone backwards restores the program first.
std::vector<const TEntry*> CommitOrder(const TManifest& Manifest) {
    const auto Rank = [&](const TEntry& E) {
        if (IsFolder(E.Kind)) return 0;
        if (E.Relative == Manifest.Program) return 3;
        return E.Relative == "version.txt" ? 2 : 1;
    };
    std::vector<const TEntry*> Order;
    for (int R = 0; R <= 3; ++R)
        for (const TEntry& E : Manifest.Entries)
            if (Rank(E) == R) Order.push_back(&E);
    return Order;
}

// The folder of second names for old entries, made the first time one goes into it.
TStepResult MakeAsideFolder(const std::string& Folder) {
    const int Error = platform::MakeFolder(platform::WithoutSlash(Folder), 0700);
    // Its parent is missing too.
    if (Error == ENOENT) return MakeFolders(Folder, 0700);
    return Error == 0 || Error == EEXIST ? TStepResult() : TStepResult::Of(Error, Folder);
}

// Puts a file or link of an install that was just staged in place (nothing of it is there yet and
// the stager looked at every entry): the old entry's second name and the new one's rename, looked
// at only for the first entry of a folder. None when the second name is not made (no hard links
// here, a folder or a second name in the way): the looking steps then take the entry. In a folder
// that the commit made nothing is replaced.
std::optional<TStepResult> PutStagedEntry(const std::string& Staged, const std::string& Dest, const std::string& Aside,
                                          bool InMadeFolder, std::set<std::string>& AsideFolders) {
    if (!InMadeFolder) {
        const std::string Folder = platform::FolderOf(Aside);
        BeforeChange();
        int Error = platform::LinkPath(Dest, Aside);
        // Nothing at Dest, or the second name's folder is not made yet.
        if (Error == ENOENT && !AsideFolders.contains(Folder)) {
            const TLook There = LookAt(Dest);
            if (There.Failure.Failed()) return There.Failure;
            if (There.Exists()) {
                if (TStepResult Made = MakeAsideFolder(Folder); Made.Failed()) return Made;
                BeforeChange();
                Error = platform::LinkPath(Dest, Aside);
            }
        }
        if (Error == 0) AsideFolders.insert(Folder);
        if (Error != 0 && Error != ENOENT) return std::nullopt;
    }
    BeforeChange();
    return TStepResult::Of(platform::RenamePath(Staged, Dest), Dest);
}

// The commit's changes reach the disk in one wait for the staging folder's file system, which
// every rename stays on. A folder made in a folder of another one (mounted since the install was
// staged) is synced itself.
TStepResult SyncCommit(const platform::FileSystemSync& Disk, const std::string& Staging,
                       const std::set<std::string>& MadeIn) {
    const platform::Result<platform::PathStatus> Own =
        MadeIn.empty() ? platform::PathStatus{} : platform::GetPathStatus(Staging, LinkItself);
    if (!Own) return TStepResult::Of(Own.ErrorCode(), Staging);
    for (const std::string& Folder : MadeIn) {
        const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Folder, LinkItself);
        if (!Status) return TStepResult::Of(Status.ErrorCode(), Folder);
        if (Status->Device == Own->Device) continue;
        if (TStepResult Synced = TStepResult::Of(platform::SyncFolder(Folder), Folder); Synced.Failed()) return Synced;
    }
    return TStepResult::Of(Disk.Sync(), Staging);
}

TStepResult SyncFolders(const std::set<std::string>& Folders) {
    for (const std::string& Folder : Folders) {
        // A folder an undo removed again: its parent holds the change.
        const TLook There = LookAt(Folder);
        if (There.Failure.Failed()) return There.Failure;
        if (!There.Exists()) continue;
        if (TStepResult Synced = TStepResult::Of(platform::SyncFolder(Folder), Folder); Synced.Failed()) return Synced;
    }
    return {};
}

// Whether a commit follows the staging it puts in place (nothing of the install is in place yet), or
// finishes one that was interrupted or failed, of which anything may be.
enum class TCommitRun { AfterStaging, Again };

// Puts the staged entries in place. Each entry that replaces one keeps the old one aside first (a
// second name of it), so the application's files are there, old or new, at every moment. Each
// step of a commit run again looks at what is there first, so an interrupted commit is completed
// by running it again. The changes are synced once at the end: until then the list of entries
// stays, and a rename that a power cut undid is made again by the next run.
TStepResult CommitInstall(const std::string& AppFolder, const std::string& Staging, const TManifest& Manifest,
                          TCommitRun Run) {
    const std::string Files = Staging + "files/";
    platform::FileSystemSync Disk;
    if (const int Error = Disk.Open(Staging); Error != 0) return TStepResult::Of(Error, Staging);
    // The folders made (in which nothing was replaced), those they were made in, and those of the
    // second names known to be there.
    std::set<std::string> Made, MadeIn, AsideFolders;
    for (const TEntry* E : CommitOrder(Manifest)) {
        const std::string Staged = Files + E->Relative;
        const std::string Dest = AppFolder + E->Relative;
        const std::string Aside = AsideName(AppFolder, Staging, Manifest, *E);
        if (IsFolder(E->Kind)) {
            const TLook Existing = LookAt(Dest);
            if (Existing.Failure.Failed()) return Existing.Failure;
            if (Existing.Kind == EntryKind::Folder) continue;
            if (Existing.Exists()) {
                // The file a new folder replaces goes aside first.
                const TLook AsideThere = LookAt(Aside);
                if (AsideThere.Failure.Failed()) return AsideThere.Failure;
                if (E->Kind != TEntryKind::NewFolder || Existing.Kind != EntryKind::File || AsideThere.Exists())
                    return {"Not a folder", Dest};
                if (TStepResult Set = SetAside(Dest, Existing.Kind, Aside, TAside::Rename); Set.Failed()) return Set;
            }
            const TLook StagedFolder = LookAt(Staged);
            if (StagedFolder.Failure.Failed()) return StagedFolder.Failure;
            const unsigned Mode = StagedFolder.Exists() ? StagedFolder.Mode : 0755;
            BeforeChange();
            const int Error = platform::MakeFolder(Dest, Mode & 0777);
            if (Error != 0 && Error != EEXIST) return TStepResult::Of(Error, Dest);
            if (Error == 0) Made.insert(Dest + "/");
            MadeIn.insert(platform::FolderOf(Dest));
            continue;
        }
        if (Run == TCommitRun::AfterStaging) {
            const bool InMadeFolder = Made.contains(platform::FolderOf(Dest));
            if (const std::optional<TStepResult> Put =
                    PutStagedEntry(Staged, Dest, Aside, InMadeFolder, AsideFolders)) {
                if (Put->Failed()) return *Put;
                continue;
            }
        }
        const TLook StagedEntry = LookAt(Staged);
        if (StagedEntry.Failure.Failed()) return StagedEntry.Failure;
        if (!StagedEntry.Exists()) continue; // put in place before an interruption
        const TLook Existing = LookAt(Dest);
        if (Existing.Failure.Failed()) return Existing.Failure;
        if (Existing.Exists()) {
            const TLook AsideThere = LookAt(Aside);
            if (AsideThere.Failure.Failed()) return AsideThere.Failure;
            if (!AsideThere.Exists()) {
                if (TStepResult Set = SetAside(Dest, Existing.Kind, Aside); Set.Failed()) return Set;
            }
        }
        if (TStepResult Renamed = RenameOver(Staged, Dest); Renamed.Failed()) return Renamed;
    }
    return SyncCommit(Disk, Staging, MadeIn);
}

// Puts back what a commit changed, backwards: each new entry goes back to the staging folder and
// the old one back to its name (the program from its backup), and the folders the install made
// are removed. What is left is the state before the commit, which a later run may commit again.
// Every entry is tried; the result is the first failure.
TStepResult UndoInstall(const std::string& AppFolder, const std::string& Staging, const TManifest& Manifest) {
    const std::string Files = Staging + "files/";
    std::set<std::string> Changed = {AppFolder};
    const std::vector<const TEntry*> Order = CommitOrder(Manifest);
    TStepResult First;
    for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
        const TEntry& E = **It;
        const std::string Staged = Files + E.Relative;
        const std::string Dest = AppFolder + E.Relative;
        if (E.Kind == TEntryKind::Folder) continue;
        const std::string Aside = AsideName(AppFolder, Staging, Manifest, E);
        // An entry that can not be looked at stays as it is, and the undo goes on with the next.
        const auto LookFor = [&](const std::string& Path, TLook& Into) {
            Into = LookAt(Path);
            First.KeepFirst(Into.Failure);
            return !Into.Failure.Failed();
        };
        TLook Existing, AsideThere;
        if (E.Kind == TEntryKind::NewFolder) {
            BeforeChange();
            if (!LookFor(Dest, Existing)) continue;
            if (Existing.Kind == EntryKind::Folder) {
                if (int Error = platform::RemoveFolder(Dest); Error != ENOENT)
                    First.KeepFirst(TStepResult::Of(Error, Dest));
                Changed.insert(platform::FolderOf(Dest));
            }
            // The file the folder replaced comes back.
            if (!LookFor(Aside, AsideThere) || !LookFor(Dest, Existing)) continue;
            if (AsideThere.Exists() && !Existing.Exists()) First.KeepFirst(RenameOver(Aside, Dest));
            continue;
        }
        TLook StagedEntry;
        if (!LookFor(Staged, StagedEntry) || !LookFor(Dest, Existing) || !LookFor(Aside, AsideThere)) continue;
        if (!StagedEntry.Exists() && Existing.Exists()) {
            // The new entry is in place: it goes back to the staging folder (as a second name where
            // the old one comes back, so the name is never empty; a folder that comes back needs the
            // name free), then the old one returns.
            BeforeChange();
            const TAside How =
                AsideThere.Exists() && AsideThere.Kind != EntryKind::Folder ? TAside::SecondName : TAside::Rename;
            int Error = How == TAside::SecondName ? platform::LinkPath(Dest, Staged) : 0;
            if (How == TAside::Rename || Error != 0) Error = platform::RenamePath(Dest, Staged);
            if (TStepResult Back = TStepResult::Of(Error, Dest); Back.Failed()) {
                First.KeepFirst(Back);
                continue;
            }
        }
        if (AsideThere.Exists()) First.KeepFirst(RenameOver(Aside, Dest));
        Changed.insert(platform::FolderOf(Dest));
    }
    TStepResult Synced = SyncFolders(Changed);
    First.KeepFirst(Synced);
    return First;
}

// Removes the entries of Folder (a real path ending in "/") that hold none of Mounts; the folders
// that lead to a mount stay with it.
bool DeleteAroundMounts(const std::string& Folder, const std::vector<std::string>& Mounts) {
    std::vector<platform::FolderEntry> List;
    if (platform::ListFolder(Folder, List, LinkItself) != 0) return false;
    bool All = true;
    for (const platform::FolderEntry& E : List) {
        const std::string Path = Folder + E.Name;
        const bool Mount = std::find(Mounts.begin(), Mounts.end(), Path) != Mounts.end();
        const bool Holds = std::any_of(Mounts.begin(), Mounts.end(),
                                       [&](const std::string& M) { return platform::PathAtOrBelow(M, Path); });
        if (!Holds)
            All = (E.Kind == EntryKind::Folder ? DeleteDirectoryTree(Path + "/", WithTheFolder)
                                               : DeleteFileLogged(Path)) &&
                  All;
        else if (!Mount && E.Kind == EntryKind::Folder)
            All = DeleteAroundMounts(Path + "/", Mounts) && All;
    }
    return All;
}

// The list of entries goes first: without it a left-over staging folder is only removed.
void RemoveStaging(const std::string& Application, const std::string& Staging) {
    BeforeChange();
    // One that can not be looked at is deleted all the same, which says why when it fails.
    if (const platform::Result<platform::PathStatus> List = Look(Staging + "manifest");
        !List || List->Kind != EntryKind::Missing)
        DeleteFileLogged(Staging + "manifest");
    RemoveStagingTree(Application, Staging);
}

// Staging folders whose install was said to be stuck in this process: later attempts (a run tries
// up to three times, and a cause may be fixed while the window is open) say nothing more until one
// of them succeeds.
std::set<std::string>& StuckInstallsSaid() {
    static std::set<std::string> Said;
    return Said;
}

// Staging folders that no attempt can change (a damaged list of entries, a folder that can not be
// removed): given up for the rest of the process once said.
std::set<std::string>& RecoveriesGivenUp() {
    static std::set<std::string> GivenUp;
    return GivenUp;
}

// The one message of an install that could neither be completed nor undone: what blocks it and
// what that leaves. The program keeps a name at every step, so the application still starts.
void ReportStuckInstall(const std::string& Application, const std::string& AppFolder, const std::string& Staging,
                        const TManifest& Manifest, const TStepResult& Failure, const TStepResult& UndoFailure) {
    const std::string Program = AppFolder + Manifest.Program;
    const platform::Result<platform::PathStatus> Staged = Look(Staging + "files/" + Manifest.Program);
    const platform::Result<platform::PathStatus> InPlace = Look(Program);
    const bool OldProgram = Staged && Staged->Kind != EntryKind::Missing;
    const bool Runs = InPlace && InPlace->Kind != EntryKind::Missing;
    if (!StuckInstallsSaid().insert(Staging).second) return;
    // The undo's own failure may be elsewhere: either entry, fixed, lets the next run finish.
    const bool UndoElsewhere = UndoFailure.Failed() && UndoFailure.Path() != Failure.Path();
    ReportError(
        ReplaceParams("The install of %1 in %2 could neither be completed nor undone: ", {Application, AppFolder}) +
        Failure.Text() + (UndoElsewhere ? "; its undo: " + UndoFailure.Text() : "") + ". " +
        (!InPlace || !Staged
             ? "Which program is in place can not be told: " +
                   ErrorAt(InPlace ? Staged.ErrorCode() : InPlace.ErrorCode(), InPlace ? Staged.ErrorPath() : Program) +
                   ". "
         : !Runs ? ReplaceParams("The application has no program %1 yet. ", {Program})
         : OldProgram
             ? ReplaceParams("The old program %1 is in place and starts, with some of the new files. ", {Program})
             : ReplaceParams("The new program %1 is in place, with some of the old files. ", {Program})) +
        ReplaceParams("Fix or remove %1 and the next run completes the install from %2", {Failure.Path(), Staging}) +
        (UndoElsewhere ? ReplaceParams(", or fix or remove %1 and it undoes the install.", {UndoFailure.Path()})
                       : "."));
}

} // namespace

// Removes a staging folder, never across a mount. A mount in it (one that an older version moved
// aside with the folder holding it) is named with its application, and stays with the folders that
// lead to it.
bool RemoveStagingTree(const std::string& Application, const std::string& Staging) {
    std::vector<platform::MountEntry> Table;
    const std::string Real = platform::RealPath(Staging);
    if (!Real.empty() && platform::ReadMountTable(Table) == 0) {
        if (const std::vector<std::string> Mounts = platform::VisibleMountsIn(Table, Real, true); !Mounts.empty()) {
            ReportErrorParams("%1: the mount point %2 (another file system or mount) is in the staging folder %3 "
                              "that an earlier install left, and is never removed. Unmount it, and the next run "
                              "removes %3.",
                              {Application, Mounts.front(), Staging});
            DeleteAroundMounts(platform::WithoutSlash(Real) + "/", Mounts);
            return false;
        }
    }
    return DeleteDirectoryTree(Staging, WithTheFolder);
}

// Writes and syncs the list of entries.
TStepResult WriteManifest(const std::string& Staging, const TManifest& Manifest) {
    BeforeChange();
    const std::string Path = Staging + "manifest";
    const std::string Text = ManifestText(Manifest);
    platform::TFileHandle File = platform::InvalidFileHandle;
    int Error = platform::OpenFileHandle(Path, platform::TFileAccess::Write, platform::TFileCreation::CreateNew,
                                         Sequential, File);
    std::size_t Moved = 0;
    if (Error == 0) Error = platform::WriteFileHandle(File, Text.data(), Text.size(), Moved);
    if (Error == 0) Error = platform::SyncFileHandle(File);
    if (File != platform::InvalidFileHandle) {
        if (int CloseError = platform::CloseFileHandle(File); Error == 0) Error = CloseError;
    }
    if (Error == 0) Error = platform::SyncFolder(Staging);
    return TStepResult::Of(Error, Path);
}

// Once its list of entries is written an install is completed; one that can not be is undone, so
// the application is wholly new or wholly old; one that can be neither is said to be stuck (once),
// and its staging folder stays for the next run.
TCommitResult CommitOrUndo(const std::string& Application, const std::string& AppFolder, const std::string& Staging,
                           const TManifest& Manifest, TFinisher By) {
    const TStepResult Failure = CommitInstall(AppFolder, Staging, Manifest,
                                              By == TFinisher::Install ? TCommitRun::AfterStaging : TCommitRun::Again);
    TCommitOutcome Outcome = TCommitOutcome::Committed;
    if (Failure.Failed()) {
        if (By == TFinisher::Recovery)
            MainLogAdd("The interrupted install can not be completed: " + Failure.Cause() + ": " + Failure.Path(),
                       mlWarning);
        const TStepResult UndoFailure = UndoInstall(AppFolder, Staging, Manifest);
        if (UndoFailure.Failed()) {
            ReportStuckInstall(Application, AppFolder, Staging, Manifest, Failure, UndoFailure);
            return {TCommitOutcome::Stuck, Failure};
        }
        Outcome = TCommitOutcome::Undone;
    }
    RemoveStaging(Application, Staging);
    StuckInstallsSaid().erase(Staging);
    return {Outcome, Failure};
}

bool StagePackage(const TPackage& Package, const std::string& AppFolder, const std::string& Staging,
                  TManifest& Manifest, const platform::FileSystemSync& Disk, const platform::CancelToken& Cancel) {
    return TStager(Package, AppFolder, Staging, Manifest, Disk).Run(Manifest.Entries, Cancel);
}

TFileName InstallStagingFolder(const TFileName& ExeFileName) {
    return platform::FolderOf(ExeFileName) + "~" + platform::FileNameOnly(ExeFileName) + ".install/";
}

namespace {

// Staging folders of which this process said that it can not tell whether they are there.
std::set<std::string>& UnseenStagingSaid() {
    static std::set<std::string> Said;
    return Said;
}

enum class TStagingLeft { None, Left, Unknown };
// Whether an install left its staging folder beside the program. Unknown, said once (naming the
// application) until it can be told again, when the folder can not be looked at: nothing is then
// installed there.
TStagingLeft StagingLeft(const std::string& Application, const std::string& Staging) {
    const platform::Result<platform::PathStatus> Status = Look(Staging);
    if (!Status) {
        if (UnseenStagingSaid().insert(Staging).second)
            ReportError(ReplaceParams("%1: whether an interrupted install was left in %2 can not be told (",
                                      {Application, Staging}) +
                        SystemErrorText(Status.ErrorCode()) + "); nothing is installed there.");
        return TStagingLeft::Unknown;
    }
    UnseenStagingSaid().erase(Staging);
    return Status->Kind == EntryKind::Missing ? TStagingLeft::None : TStagingLeft::Left;
}

} // namespace

bool FinishInterruptedInstall(const TFileName& ExeFileName, TRecovery* Outcome, const std::string& Application) {
    TRecovery Ignored;
    TRecovery& What = Outcome ? *Outcome : Ignored;
    What = TRecovery::Nothing;
    const std::string Staging = InstallStagingFolder(ExeFileName);
    const std::string Name = Application.empty() ? ExeFileName : Application;
    const TStagingLeft Left = StagingLeft(Name, Staging);
    if (Left == TStagingLeft::None) return true;
    What = TRecovery::Failed;
    if (Left == TStagingLeft::Unknown || RecoveriesGivenUp().contains(Staging)) return false;
    platform::FaultPoint(platform::TFaultPoint::RecoveryStart);
    const platform::Result<platform::PathStatus> List = Look(Staging + "manifest");
    if (!List) {
        ReportError(
            ReplaceParams("The interrupted install of %1 in %2 can not be completed or undone: ", {Name, Staging}) +
            ErrorAt(List.ErrorCode(), Staging + "manifest") + ".");
        return false;
    }
    if (List->Kind == EntryKind::Missing) {
        MainLogAdd("Removing the unfinished install " + Staging, mlWarning);
        if (!RemoveStagingTree(Name, Staging)) {
            RecoveriesGivenUp().insert(Staging);
            return false;
        }
        What = TRecovery::Undone;
        return true;
    }
    // The names as bytes, whatever their encoding.
    std::vector<U1> Bytes;
    TManifest Manifest;
    const TManifestRead Read = ReadFileBytes(Staging + "manifest", Bytes)
                                   ? ParseManifest(std::string(Bytes.begin(), Bytes.end()), Manifest)
                                   : TManifestRead::Damaged;
    if (Read == TManifestRead::OtherVersion) {
        ReportErrorParams("The install of %1 in %2 could neither be completed nor undone: its list of entries %3 is "
                          "of a version this build does not know; nothing was changed. A later build completes or "
                          "undoes it; or check the application's files, then remove %4.",
                          {Name, platform::FolderOf(ExeFileName), Staging + "manifest", Staging});
        RecoveriesGivenUp().insert(Staging);
        return false;
    }
    if (Read != TManifestRead::Whole) {
        ReportErrorParams("The interrupted install of %1 in %2 can not be completed or undone: its list of entries "
                          "%3 is damaged. Check the application's files, then remove %2.",
                          {Name, Staging, Staging + "manifest"});
        RecoveriesGivenUp().insert(Staging);
        return false;
    }
    MainLogAdd("Completing the interrupted install " + Staging, mlWarning);
    switch (CommitOrUndo(Name, platform::FolderOf(ExeFileName), Staging, Manifest, TFinisher::Recovery).Outcome) {
    case TCommitOutcome::Committed: What = TRecovery::Completed; return true;
    case TCommitOutcome::Undone: What = TRecovery::Undone; return true;
    case TCommitOutcome::Stuck: return false;
    }
    return false;
}

bool RecoverInterruptedInstall(const TFileName& ExeFileName, TRecovery* Outcome, const std::string& Application) {
    if (Outcome) *Outcome = TRecovery::Nothing;
    const std::string Staging = InstallStagingFolder(ExeFileName);
    switch (StagingLeft(Application.empty() ? ExeFileName : Application, Staging)) {
    case TStagingLeft::None: return true;
    case TStagingLeft::Unknown:
        if (Outcome) *Outcome = TRecovery::Failed;
        return false;
    case TStagingLeft::Left: break;
    }
    // A run that holds the application's lock is filling its staging folder: nothing was
    // interrupted there.
    TUpdateLock Lock;
    switch (Lock.TryAcquire(ExeFileName, Application)) {
    case TUpdateLock::TTry::Taken: return FinishInterruptedInstall(ExeFileName, Outcome, Application);
    case TUpdateLock::TTry::HeldByAnother: return true;
    case TUpdateLock::TTry::Failed: break;
    }
    if (Outcome) *Outcome = TRecovery::Failed;
    return false;
}
