#include "renovo/uInstallTransaction.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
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

constexpr platform::TFileOrder Sequential = platform::TFileOrder::Sequential;

using TEntry = TManifestEntry;

// Where a staged entry goes: among the application's entries, or into a folder the install makes.
enum class TPlace { Application, NewFolder };
// How an old entry is kept aside: by a second name where one can be made, or renamed.
enum class TAside { SecondName, Rename };

// Writes and syncs a new file Path holding Text.
platform::Result<void> WriteSyncedFile(const std::string& Path, const std::string& Text) {
    const platform::Result<platform::TFileHandle> File =
        platform::OpenFileHandle(Path, platform::TFileAccess::Write, platform::TFileCreation::CreateNew, Sequential);
    int Error = File.ErrorCode();
    if (File) {
        Error = platform::WriteFileHandle(*File, Text.data(), Text.size()).ErrorCode();
        if (Error == 0) Error = platform::SyncFileHandle(*File);
        if (int CloseError = platform::CloseFileHandle(*File); Error == 0) Error = CloseError;
    }
    return platform::ResultOf(Error, Path);
}

// Reads the list of mounts with a staging folder (none when there is no list).
platform::Result<void> ReadStagingMounts(TStaging& Staging) {
    Staging.Mounts.clear();
    const platform::Result<platform::PathStatus> List = Look(Staging.MountsList());
    if (!List) return platform::ResultOf(List.ErrorCode(), Staging.MountsList());
    if (List->Kind == EntryKind::Missing) return {};
    std::vector<U1> Bytes;
    if (!ReadFileBytes(Staging.MountsList(), Bytes)) return platform::ResultOf(EIO, Staging.MountsList());
    const std::string Text(Bytes.begin(), Bytes.end());
    for (std::string::size_type Start = 0; Start < Text.size();) {
        std::string::size_type End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        const std::string Line = Text.substr(Start, End - Start);
        Start = End + 1;
        if (Line.empty()) continue;
        if (!StorableEntryName(Line)) return platform::Error{EINVAL, Staging.MountsList(), 0, "Not a list of mounts"};
        Staging.Mounts.push_back(Line);
    }
    return {};
}

// Replaces the list of mounts with a staging folder by Staging's, in one step.
platform::Result<void> WriteStagingMounts(const TStaging& Staging) {
    std::string Text;
    for (const std::string& M : Staging.Mounts) Text += M + "\n";
    const std::string New = Staging.MountsList() + ".new";
    if (int Error = platform::RemoveFileName(New); Error != 0 && Error != ENOENT) return platform::ResultOf(Error, New);
    if (platform::Result<void> Written = WriteSyncedFile(New, Text); !Written) return Written;
    return platform::ResultOf(platform::ReplaceFileByRename(New, Staging.MountsList()), Staging.MountsList());
}

// The file systems an install writes to, each synced once as a whole: one wait for a file system
// costs far less than a sync of every file and folder changed. Each is opened before the first
// change on it, so that its sync also tells of a failed writeback that another process saw first.
class TDisks {
public:
    // Disk, on the file system Device, opened by the caller.
    void Borrow(const platform::FileSystemSync& Disk, std::uint64_t Device) {
        if (Holds(Device)) return;
        FDevices.push_back(Device);
        FSyncs.push_back(&Disk);
    }

    // Opens the file system of Folder, unless one held is that one.
    platform::Result<void> Add(const std::string& Folder) {
        const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Folder, LinkItself);
        if (!Status) return platform::ResultOf(Status.ErrorCode(), Folder);
        if (Holds(Status->Device)) return {};
        auto Disk = std::make_unique<platform::FileSystemSync>();
        if (platform::Result<void> Opened = Disk->Open(Folder); !Opened) return Opened;
        FDevices.push_back(Status->Device);
        FSyncs.push_back(Disk.get());
        FOwned.push_back(std::move(Disk));
        return {};
    }

    bool Holds(std::uint64_t Device) const {
        return std::find(FDevices.begin(), FDevices.end(), Device) != FDevices.end();
    }

    // Waits for each in turn; the first failure ends it. With Cancel a set Cancel cuts the wait.
    platform::Result<void> Sync(const platform::CancelToken* Cancel = nullptr) const {
        for (const platform::FileSystemSync* Disk : FSyncs)
            if (platform::Result<void> Synced = Disk->Sync(Cancel); !Synced) return Synced;
        return {};
    }

private:
    std::vector<std::uint64_t> FDevices;
    std::vector<const platform::FileSystemSync*> FSyncs;
    std::vector<std::unique_ptr<platform::FileSystemSync>> FOwned;
};

// Checks the unpacked tree in the staging folder, gives its files the modes they need, waits until
// all of it is on disk and lists what it staged. Nothing of the application is changed here; every
// entry that could not be put in place later is refused now, the first refusal refusing the package.
class TStager {
public:
    // Staging's list of mounts receives those that the install stages on. Disk was opened on the
    // main staging folder before the package was written there.
    TStager(const TPackage& Package, TStaging& Staging, const TManifest& Manifest, const platform::FileSystemSync& Disk)
        : FPackage(Package), FApp(Staging.App), FFiles(Staging.Main + "files/"), FStaging(Staging), FManifest(Manifest),
          FAppReal(std::filesystem::path(FApp).lexically_normal()),
          FStagingReal(std::filesystem::path(Staging.Main).lexically_normal()) {
        TArea Main;
        if (const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(FFiles, LinkItself)) {
            Main.Device = Status->Device;
            Main.Mount = Status->MountId;
        }
        FAreas.push_back(Main);
        FDisks.Borrow(Disk, Main.Device);
    }

    // Runs on a thread of its own; a set Cancel ends it soon, incomplete.
    bool Run(std::vector<TEntry>& Entries, const platform::CancelToken& Cancel) {
        FCancel = &Cancel;
        StageFolder("", TPlace::Application, 0);
        // Every file's writeback was started while staging: one wait for each file system written
        // to (the main staging folder's and each mount's) makes the files, their modes and the
        // folders' entries durable together. A stop cuts the wait.
        if (Going()) {
            const platform::Result<void> Synced = FDisks.Sync(FCancel);
            if (Going()) Succeeded(Synced.ErrorPath(), Synced.ErrorCode());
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

    // In a new folder (one the install makes) nothing of the application is there. Area is the
    // mount the folder is on.
    void StageFolder(const std::string& Relative, TPlace Place, std::size_t Area) {
        platform::Result<std::vector<platform::FolderEntry>> List = platform::ListFolder(FFiles + Relative, LinkItself);
        if (!List) {
            Refuse(SystemErrorText(List.ErrorCode()) + " at %1", {FFiles + Relative});
            return;
        }
        std::vector<platform::FolderEntry> Entries = *std::move(List);
        std::sort(Entries.begin(), Entries.end(),
                  [](const platform::FolderEntry& A, const platform::FolderEntry& B) { return A.Name < B.Name; });
        for (const platform::FolderEntry& E : Entries) {
            // After the first refusal (a full disk, a refused entry) nothing more is looked at.
            if (!Going()) return;
            // A mount's staging folder has the name of the one beside the program.
            if ((Relative.empty() && ReservedName(E.Name)) || E.Name == "~" + FManifest.Program + ".install") {
                ReportWarningParams("The package entry %1 has the name of a backup or of an install's staging "
                                    "folder and is not installed.",
                                    {Relative + E.Name});
                const std::string Staged = FFiles + Relative + E.Name;
                if (E.Kind == EntryKind::Folder ? !DeleteDirectoryTree(Staged, WithTheFolder)
                                                : platform::RemoveFileName(Staged) != 0)
                    FComplete = false;
                continue;
            }
            StageEntry(Relative + E.Name, E.Status, Place, Area);
        }
    }

    // StagedStatus is the entry's as its folder's list gave it.
    void StageEntry(const std::string& Relative, const platform::PathStatus& StagedStatus, TPlace Place,
                    std::size_t Area) {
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
        } else if (!InNewFolder && !CanReceive(platform::FolderOf(Dest), Area)) {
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
            // A folder that is another mount (a data volume) gets its entries staged on that mount.
            std::size_t Inner = Area;
            if (Existing == EntryKind::Folder &&
                (DestStatus->Device != FAreas[Area].Device || DestStatus->MountId != FAreas[Area].Mount)) {
                FAreas.push_back({Relative, DestStatus->Device, DestStatus->MountId, false});
                Inner = FAreas.size() - 1;
            }
            StageFolder(Relative + "/", Existing == EntryKind::Folder ? TPlace::Application : TPlace::NewFolder, Inner);
        } else if (Existing == EntryKind::Folder && (!MayMoveFolder(Dest) || !CanReceive(Dest + "/", Area))) {
            // A folder that a file or link replaces is set aside whole, so it must take a rename
            // and hold no mount.
            return;
        } else if (Kind == EntryKind::File) {
            BeforeChange();
            const unsigned Final = FileMode(Relative, Mode, Existing, ExistingMode);
            if (Area == 0) {
                if (!PrepareFile(Staged, Mode, Final)) return;
            } else {
                // Made readable first: a file its owner may not read is copied too. The copy's mode
                // is set whatever it came with.
                std::string OnMount;
                if ((Mode & 0400) == 0 && !Succeeded(Staged, platform::SetPathMode(Staged, Mode | 0400))) return;
                if (!MoveToMount(Relative, Area, OnMount) || !PrepareFile(OnMount, ~Final, Final)) return;
            }
            FEntries.push_back({TEntryKind::File, Relative});
        } else if (Kind == EntryKind::Link) {
            std::string OnMount;
            if (StageLink(Staged, Dest, Relative) && Area != 0) MoveToMount(Relative, Area, OnMount);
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
            platform::Result<std::vector<platform::MountEntry>> Table = platform::ReadMountTable();
            FMountTableError = Table.ErrorCode();
            if (Table) FMountTable = *std::move(Table);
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
            platform::VisibleMountsIn(FMountTable, Real.empty() ? Dest : Real, platform::MountScope::FolderAndBelow);
        if (Mounts.empty()) return true;
        Refuse(
            "the folder %1, which the package replaces, holds the mount point %2 (another file system or mount), "
            "which is never moved" +
                (Mounts.size() > 1 ? " (and " + std::to_string(Mounts.size() - 1) + " more mounts)" : std::string()) +
                ". Unmount it or mount it outside %3",
            {Dest + "/", Mounts.front(), FApp});
        return false;
    }

    // Whether entries can be renamed into Folder of the application: it is on the file system and
    // mount of the staging folder of Area and this user may write in it. A folder the install makes
    // is checked through the nearest one that exists.
    bool CanReceive(const std::string& Folder, std::size_t Area) {
        // Asked for every entry of a folder: answered once.
        if (FReceiving.contains(Folder)) return true;
        if (!CheckReceiving(Folder, Area)) return false;
        FReceiving.insert(Folder);
        return true;
    }

    bool CheckReceiving(const std::string& Folder, std::size_t Area) {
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
        if (Status->Device != FAreas[Area].Device || Status->MountId != FAreas[Area].Mount) {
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

    bool StageLink(const std::string& Staged, const std::string& Dest, const std::string& Relative) {
        const platform::Result<std::string> Link = platform::ReadLink(Staged);
        if (!Succeeded(Staged, Link.ErrorCode())) return false;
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
            return false;
        }
        BeforeChange();
        FEntries.push_back({TEntryKind::Link, Relative});
        return true;
    }

    // Moves the staged entry Relative to the staging folder on the mount of Area (made, and listed,
    // for its first entry); OnMount receives its new name.
    bool MoveToMount(const std::string& Relative, std::size_t Area, std::string& OnMount) {
        TArea& On = FAreas[Area];
        const std::string Folder = FStaging.OnMount(On.Root);
        if (!On.Made) {
            // Opened on the mount before anything of the install is written there.
            if (platform::Result<void> Opened = FDisks.Add(FApp + On.Root); !Opened)
                return Succeeded(Opened.ErrorPath(), Opened.ErrorCode());
            BeforeChange();
            // Listed before it is made: what an interrupted install left there is found.
            FStaging.Mounts.push_back(On.Root);
            if (platform::Result<void> Listed = WriteStagingMounts(FStaging); !Listed) {
                Refuse(SystemErrorCause(Listed.Failure()) + " at %1", {Listed.ErrorPath()});
                return false;
            }
            // One that an interrupted install left unlisted is no one else's: the name is reserved.
            const platform::Result<platform::PathStatus> Left = Look(Folder);
            if (!Succeeded(Folder, Left.ErrorCode())) return false;
            if (Left->Kind != EntryKind::Missing && !DeleteDirectoryTree(Folder, WithTheFolder))
                return Succeeded(Folder, ENOTEMPTY);
            if (!Succeeded(Folder, platform::MakeFolder(Folder, 0700)) ||
                !Succeeded(Folder + "files/", platform::MakeFolder(Folder + "files", 0700)))
                return false;
            On.Made = true;
        }
        OnMount = Folder + "files/" + Relative;
        // The folders on the way, made once each.
        const std::string Files = Folder + "files/";
        for (std::string::size_type Slash = Relative.find('/'); Slash != std::string::npos;
             Slash = Relative.find('/', Slash + 1)) {
            const std::string Part = Files + Relative.substr(0, Slash);
            if (!FMountFolders.insert(Part).second) continue;
            if (int Error = platform::MakeFolder(Part, 0700); Error != 0 && Error != EEXIST)
                return Succeeded(Part + "/", Error);
        }
        BeforeChange();
        return Succeeded(FFiles + Relative, platform::MovePath(FFiles + Relative, OnMount));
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

    // The staging folder beside the program (the first), or one on a mount inside the application's
    // folder: the mount's folder, its file system and mount, and whether its staging folder is made.
    struct TArea {
        std::string Root;
        std::uint64_t Device = 0;
        std::uint64_t Mount = 0;
        bool Made = false;
    };

    const TPackage& FPackage;
    std::string FApp;
    std::string FFiles;
    TStaging& FStaging;
    const TManifest& FManifest;
    std::filesystem::path FAppReal;
    std::filesystem::path FStagingReal;
    std::vector<TArea> FAreas;
    std::set<std::string> FMountFolders; // folders made in the mounts' staging folders
    TDisks FDisks;                       // the file systems staged on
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
// program's backup beside it, every other entry under the staging folder on its mount.
std::string AsideName(const TStaging& Staging, const TManifest& Manifest, const TEntry& E) {
    return E.Relative == Manifest.Program ? Staging.App + Manifest.Backup
                                          : Staging.For(E.Relative) + "old/" + E.Relative;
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
platform::Result<void> RenameOver(const std::string& From, const std::string& To) {
    BeforeChange();
    if (SameEntry(From, To)) return platform::ResultOf(platform::RemoveFileName(From), From);
    return platform::ResultOf(platform::RenamePath(From, To), To);
}

// A second name for Dest (an entry of Kind) at Aside, so Dest is never missing while its new file
// is renamed over it. Where the file system refuses the hard link (one without them, or the
// kernel's protection of other users' files), for a folder (which has no second name) and for a
// file that a folder replaces (TAside::Rename), Dest itself is renamed.
platform::Result<void> SetAside(const std::string& Dest, EntryKind Kind, const std::string& Aside,
                                TAside How = TAside::SecondName) {
    const std::string Folder = platform::FolderOf(Aside);
    const TLook FolderThere = LookAt(Folder);
    if (!FolderThere.Read) return FolderThere.Read;
    if (!FolderThere.Exists()) {
        if (platform::Result<void> Made = MakeFolders(Folder, 0700); !Made) return Made;
    }
    // A folder goes aside whole, and later with the staging folder: never one that holds a mount,
    // whose files are not the application's.
    std::vector<std::string> Mounts;
    if (Kind == EntryKind::Folder) {
        // A table that can not be read tells nothing: the folder is not moved.
        platform::Result<std::vector<std::string>> Inside = platform::MountPointsInside(Dest);
        if (!Inside)
            return platform::Error{Inside.ErrorCode(), Dest + "/", 0,
                                   "Whether it holds a mount can not be told (" + SystemErrorText(Inside.ErrorCode()) +
                                       ")"};
        Mounts = std::move(*Inside);
        if (!Mounts.empty())
            return platform::Error{
                EBUSY, Dest + "/", 0,
                ReplaceParams("Holds the mount point %1 (another file system or mount), which is never moved",
                              {Mounts.front()})};
    }
    BeforeChange();
    if (How == TAside::SecondName && Kind != EntryKind::Folder) {
        const int Error = platform::LinkPath(Dest, Aside);
        if (Error == 0 || Error == EEXIST) return platform::ResultOf(Error, Aside);
    }
    return platform::ResultOf(platform::RenamePath(Dest, Aside), Dest);
}

bool IsFolder(TEntryKind Kind) {
    return Kind == TEntryKind::Folder || Kind == TEntryKind::NewFolder;
}

// Where the entry is staged: a folder (only its mode counts) beside the program, a file or link on
// the mount it goes to.
std::string StagedName(const TStaging& Staging, const TEntry& E) {
    return (IsFolder(E.Kind) ? Staging.Main : Staging.For(E.Relative)) + "files/" + E.Relative;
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

platform::Result<void> SyncFolders(const std::set<std::string>& Folders) {
    for (const std::string& Folder : Folders) {
        // A folder an undo removed again: its parent holds the change.
        const TLook There = LookAt(Folder);
        if (!There.Read) return There.Read;
        if (!There.Exists()) continue;
        if (platform::Result<void> Synced = platform::ResultOf(platform::SyncFolder(Folder), Folder); !Synced)
            return Synced;
    }
    return {};
}

// The folder of second names for old entries, made the first time one goes into it.
platform::Result<void> MakeAsideFolder(const std::string& Folder) {
    const int Error = platform::MakeFolder(platform::WithoutSlash(Folder), 0700);
    // Its parent is missing too.
    if (Error == ENOENT) return MakeFolders(Folder, 0700);
    return platform::ResultOf(Error == EEXIST ? 0 : Error, Folder);
}

// Puts a file or link of an install that was just staged in place (nothing of it is there yet and
// the stager looked at every entry): the old entry's second name and the new one's rename, looked
// at only for the first entry of a folder. None when the second name is not made (no hard links
// here, a folder or a second name in the way): the looking steps then take the entry. In a folder
// that the commit made nothing is replaced.
std::optional<platform::Result<void>> PutStagedEntry(const std::string& Staged, const std::string& Dest,
                                                     const std::string& Aside, bool InMadeFolder,
                                                     std::set<std::string>& AsideFolders) {
    if (!InMadeFolder) {
        const std::string Folder = platform::FolderOf(Aside);
        BeforeChange();
        int Error = platform::LinkPath(Dest, Aside);
        // Nothing at Dest, or the second name's folder is not made yet.
        if (Error == ENOENT && !AsideFolders.contains(Folder)) {
            const TLook There = LookAt(Dest);
            if (!There.Read) return There.Read;
            if (There.Exists()) {
                if (platform::Result<void> Made = MakeAsideFolder(Folder); !Made) return Made;
                BeforeChange();
                Error = platform::LinkPath(Dest, Aside);
            }
        }
        if (Error == 0) AsideFolders.insert(Folder);
        if (Error != 0 && Error != ENOENT) return std::nullopt;
    }
    BeforeChange();
    return platform::ResultOf(platform::RenamePath(Staged, Dest), Dest);
}

// Whether a commit follows the staging it puts in place (nothing of the install is in place yet),
// or finishes one that was interrupted or failed, of which anything may be.
enum class TCommitRun { AfterStaging, Again };

// The file systems a commit changes, opened before its first change: the main staging folder's
// (which holds the application folder's renames, the program's backup among them), the
// application folder's (the same one, unless the staging folder is a mount of its own) and that of
// each mount's staging folder. One that an earlier commit's undo or a lost mount left missing holds
// nothing to put in place.
platform::Result<void> OpenCommitDisks(TDisks& Disks, const TStaging& Staging, TCommitRun Run) {
    if (platform::Result<void> Opened = Disks.Add(Staging.Main); !Opened) return Opened;
    if (platform::Result<void> Opened = Disks.Add(Staging.App); !Opened) return Opened;
    for (const std::string& Mount : Staging.Mounts) {
        const platform::Result<void> Opened = Disks.Add(Staging.OnMount(Mount));
        if (!Opened && !(Run == TCommitRun::Again && Opened.ErrorCode() == ENOENT)) return Opened;
    }
    return {};
}

// The commit's changes reach the disk in one wait for each of its file systems, which every rename
// stays on. A folder made in a folder of another one (mounted since the install was staged) is
// synced itself.
platform::Result<void> SyncCommit(const TDisks& Disks, const std::set<std::string>& MadeIn) {
    for (const std::string& Folder : MadeIn) {
        const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Folder, LinkItself);
        if (!Status) return platform::ResultOf(Status.ErrorCode(), Folder);
        if (Disks.Holds(Status->Device)) continue;
        if (platform::Result<void> Synced = platform::ResultOf(platform::SyncFolder(Folder), Folder); !Synced)
            return Synced;
    }
    return Disks.Sync();
}

// Puts the staged entries in place. Each entry that replaces one keeps the old one aside first (a
// second name of it), so the application's files are there, old or new, at every moment. Each
// step of a commit run again looks at what is there first, so an interrupted commit is completed
// by running it again. The changes are synced once at the end: until then the list of entries
// stays, and a rename that a power cut undid is made again by the next run.
platform::Result<void> CommitInstall(const TStaging& Staging, const TManifest& Manifest, TCommitRun Run) {
    const std::string& AppFolder = Staging.App;
    TDisks Disks;
    if (platform::Result<void> Opened = OpenCommitDisks(Disks, Staging, Run); !Opened) return Opened;
    // The folders made (in which nothing was replaced), those they were made in, and those of the
    // second names known to be there.
    std::set<std::string> Made, MadeIn, AsideFolders;
    for (const TEntry* E : CommitOrder(Manifest)) {
        const std::string Staged = StagedName(Staging, *E);
        const std::string Dest = AppFolder + E->Relative;
        const std::string Aside = AsideName(Staging, Manifest, *E);
        if (IsFolder(E->Kind)) {
            const TLook Existing = LookAt(Dest);
            if (!Existing.Read) return Existing.Read;
            if (Existing.Kind == EntryKind::Folder) continue;
            if (Existing.Exists()) {
                // The file a new folder replaces goes aside first.
                const TLook AsideThere = LookAt(Aside);
                if (!AsideThere.Read) return AsideThere.Read;
                if (E->Kind != TEntryKind::NewFolder || Existing.Kind != EntryKind::File || AsideThere.Exists())
                    return platform::Error{ENOTDIR, Dest, 0, "Not a folder"};
                if (platform::Result<void> Set = SetAside(Dest, Existing.Kind, Aside, TAside::Rename); !Set) return Set;
            }
            const TLook StagedFolder = LookAt(Staged);
            if (!StagedFolder.Read) return StagedFolder.Read;
            const unsigned Mode = StagedFolder.Exists() ? StagedFolder.Mode : 0755;
            BeforeChange();
            const int Error = platform::MakeFolder(Dest, Mode & 0777);
            if (Error != 0 && Error != EEXIST) return platform::ResultOf(Error, Dest);
            if (Error == 0) Made.insert(Dest + "/");
            MadeIn.insert(platform::FolderOf(Dest));
            continue;
        }
        if (Run == TCommitRun::AfterStaging) {
            const bool InMadeFolder = Made.contains(platform::FolderOf(Dest));
            if (const std::optional<platform::Result<void>> Put =
                    PutStagedEntry(Staged, Dest, Aside, InMadeFolder, AsideFolders)) {
                if (!*Put) return *Put;
                continue;
            }
        }
        const TLook StagedEntry = LookAt(Staged);
        if (!StagedEntry.Read) return StagedEntry.Read;
        if (!StagedEntry.Exists()) continue; // put in place before an interruption
        const TLook Existing = LookAt(Dest);
        if (!Existing.Read) return Existing.Read;
        if (Existing.Exists()) {
            const TLook AsideThere = LookAt(Aside);
            if (!AsideThere.Read) return AsideThere.Read;
            if (!AsideThere.Exists()) {
                if (platform::Result<void> Set = SetAside(Dest, Existing.Kind, Aside); !Set) return Set;
            }
        }
        if (platform::Result<void> Renamed = RenameOver(Staged, Dest); !Renamed) return Renamed;
    }
    return SyncCommit(Disks, MadeIn);
}

// Puts back what a commit changed, backwards: each new entry goes back to the staging folder and
// the old one back to its name (the program from its backup), and the folders the install made
// are removed. What is left is the state before the commit, which a later run may commit again.
// Every entry is tried; the result is the first failure.
platform::Result<void> UndoInstall(const TStaging& Staging, const TManifest& Manifest) {
    const std::string& AppFolder = Staging.App;
    std::set<std::string> Changed = {AppFolder};
    const std::vector<const TEntry*> Order = CommitOrder(Manifest);
    platform::Result<void> First;
    for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
        const TEntry& E = **It;
        const std::string Staged = StagedName(Staging, E);
        const std::string Dest = AppFolder + E.Relative;
        if (E.Kind == TEntryKind::Folder) continue;
        const std::string Aside = AsideName(Staging, Manifest, E);
        // An entry that can not be looked at stays as it is, and the undo goes on with the next.
        const auto LookFor = [&](const std::string& Path, TLook& Into) {
            Into = LookAt(Path);
            platform::KeepFirst(First, Into.Read);
            return static_cast<bool>(Into.Read);
        };
        TLook Existing, AsideThere;
        if (E.Kind == TEntryKind::NewFolder) {
            BeforeChange();
            if (!LookFor(Dest, Existing)) continue;
            if (Existing.Kind == EntryKind::Folder) {
                if (int Error = platform::RemoveFolder(Dest); Error != ENOENT)
                    platform::KeepFirst(First, platform::ResultOf(Error, Dest));
                Changed.insert(platform::FolderOf(Dest));
            }
            // The file the folder replaced comes back.
            if (!LookFor(Aside, AsideThere) || !LookFor(Dest, Existing)) continue;
            if (AsideThere.Exists() && !Existing.Exists()) platform::KeepFirst(First, RenameOver(Aside, Dest));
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
            if (platform::Result<void> Back = platform::ResultOf(Error, Dest); !Back) {
                platform::KeepFirst(First, Back);
                continue;
            }
        }
        if (AsideThere.Exists()) platform::KeepFirst(First, RenameOver(Aside, Dest));
        Changed.insert(platform::FolderOf(Dest));
    }
    platform::Result<void> Synced = SyncFolders(Changed);
    platform::KeepFirst(First, Synced);
    return First;
}

// Removes the entries of Folder (a real path ending in "/") that hold none of Mounts, but Keep; the
// folders that lead to a mount stay with it.
bool DeleteAroundMounts(const std::string& Folder, const std::vector<std::string>& Mounts, const std::string& Keep) {
    const platform::Result<std::vector<platform::FolderEntry>> List = platform::ListFolder(Folder, LinkItself);
    if (!List) return false;
    bool All = true;
    for (const platform::FolderEntry& E : *List) {
        const std::string Path = Folder + E.Name;
        const bool Mount = std::find(Mounts.begin(), Mounts.end(), Path) != Mounts.end();
        const bool Holds = std::any_of(Mounts.begin(), Mounts.end(),
                                       [&](const std::string& M) { return platform::PathAtOrBelow(M, Path); });
        if (Path == Keep) continue;
        if (!Holds)
            All = (E.Kind == EntryKind::Folder ? DeleteDirectoryTree(Path + "/", WithTheFolder)
                                               : DeleteFileLogged(Path)) &&
                  All;
        else if (!Mount && E.Kind == EntryKind::Folder)
            All = DeleteAroundMounts(Path + "/", Mounts, Keep) && All;
    }
    return All;
}

// Whose staging folder is removed: the run's own, or one that an earlier install left.
enum class TWhose { ThisRun, Earlier };

// What a finished install renames its list of entries to before its staging folders go, completed
// or undone: what is left of them after a crash is no interrupted install, and the application is
// as that install left it.
constexpr const char* CompletedMark = "completed";
constexpr const char* UndoneMark = "undone";

// Removes a staging folder, never across a mount, and its entry Last (when given) after all the
// others. A mount in it is named with its application, and stays with the folders that lead to it
// and Last.
bool RemoveStagingTree(const std::string& Application, const std::string& Staging, TWhose Whose,
                       const std::string& Last = {}) {
    const std::string Real = platform::RealPath(Staging);
    const platform::Result<std::vector<platform::MountEntry>> Table =
        Real.empty() ? platform::Error{ENOENT, Staging} : platform::ReadMountTable();
    if (Table) {
        if (const std::vector<std::string> Mounts =
                platform::VisibleMountsIn(*Table, Real, platform::MountScope::FolderAndBelow);
            !Mounts.empty()) {
            if (Whose == TWhose::Earlier)
                ReportErrorParams("%1: the mount point %2 (another file system or mount) is in the staging folder %3 "
                                  "that an earlier install left, and is never removed. Unmount it, and the next run "
                                  "removes %3.",
                                  {Application, Mounts.front(), Staging});
            else
                ReportWarningParams("%1: the mount point %2 (another file system or mount) came into the staging "
                                    "folder %3 with the folder that held it, and is never removed. Unmount it, and "
                                    "the next run removes %3.",
                                    {Application, Mounts.front(), Staging});
            DeleteAroundMounts(platform::WithoutSlash(Real) + "/", Mounts,
                               Last.empty() ? Last : platform::WithoutSlash(Real) + "/" + Last);
            return false;
        }
    }
    if (!Last.empty()) {
        if (const platform::Result<std::vector<platform::FolderEntry>> List = platform::ListFolder(Staging, LinkItself);
            List) {
            bool All = true;
            for (const platform::FolderEntry& E : *List) {
                if (E.Name == Last) continue;
                const std::string Path = Staging + E.Name;
                All = (E.Kind == EntryKind::Folder ? DeleteDirectoryTree(Path + "/", WithTheFolder, Application)
                                                   : DeleteFileLogged(Path)) &&
                      All;
            }
            if (!All) return false;
        }
    }
    return DeleteDirectoryTree(Staging, WithTheFolder, Application);
}

// Removes the staging folders on mounts, then the one beside the program (Last in it after all
// else), which lists them: it stays while one of them does.
bool RemoveStagingFoldersOf(const std::string& Application, const TStaging& Staging, TWhose Whose,
                            const std::string& Last = {}) {
    bool All = true;
    for (const std::string& Mount : Staging.Mounts) {
        const std::string Folder = Staging.OnMount(Mount);
        const platform::Result<platform::PathStatus> There = Look(Folder);
        if (There && There->Kind == EntryKind::Missing) continue;
        All = RemoveStagingTree(Application, Folder, Whose) && All;
    }
    return All && RemoveStagingTree(Application, Staging.Main, Whose, Last);
}

// The list of entries becomes the mark of the finished install (Mark) first.
void RemoveStaging(const std::string& Application, const TStaging& Staging, TWhose Whose, const std::string& Mark) {
    BeforeChange();
    const std::string List = Staging.Main + "manifest";
    // One that can not be looked at is deleted all the same, which says why when it fails.
    if (const platform::Result<platform::PathStatus> Listed = Look(List);
        !Listed || Listed->Kind != EntryKind::Missing) {
        if (platform::RenamePath(List, Staging.Main + Mark) != 0 || platform::SyncFolder(Staging.Main) != 0)
            DeleteFileLogged(List);
    }
    BeforeChange();
    RemoveStagingFoldersOf(Application, Staging, Whose, Mark);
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
                        const TManifest& Manifest, const platform::Result<void>& Failure,
                        const platform::Result<void>& UndoFailure) {
    const std::string Program = AppFolder + Manifest.Program;
    const platform::Result<platform::PathStatus> Staged = Look(Staging + "files/" + Manifest.Program);
    const platform::Result<platform::PathStatus> InPlace = Look(Program);
    const bool OldProgram = Staged && Staged->Kind != EntryKind::Missing;
    const bool Runs = InPlace && InPlace->Kind != EntryKind::Missing;
    if (!StuckInstallsSaid().insert(Staging).second) return;
    // The undo's own failure may be elsewhere: either entry, fixed, lets the next run finish.
    const bool UndoElsewhere = !UndoFailure && UndoFailure.ErrorPath() != Failure.ErrorPath();
    ReportError(
        ReplaceParams("The install of %1 in %2 could neither be completed nor undone: ", {Application, AppFolder}) +
        SystemErrorText(Failure.Failure()) +
        (UndoElsewhere ? "; its undo: " + SystemErrorText(UndoFailure.Failure()) : "") + ". " +
        (!InPlace || !Staged ? "Which program is in place can not be told: " +
                                   SystemErrorText(platform::Error{InPlace ? Staged.ErrorCode() : InPlace.ErrorCode(),
                                                                   InPlace ? Staged.ErrorPath() : Program}) +
                                   ". "
         : !Runs ? ReplaceParams("The application has no program %1 yet. ", {Program})
         : OldProgram
             ? ReplaceParams("The old program %1 is in place and starts, with some of the new files. ", {Program})
             : ReplaceParams("The new program %1 is in place, with some of the old files. ", {Program})) +
        ReplaceParams("Fix or remove %1 and the next run completes the install from %2",
                      {Failure.ErrorPath(), Staging}) +
        (UndoElsewhere ? ReplaceParams(", or fix or remove %1 and it undoes the install.", {UndoFailure.ErrorPath()})
                       : "."));
}

} // namespace

bool RemoveStagingFolders(const std::string& Application, const TStaging& Staging) {
    return RemoveStagingFoldersOf(Application, Staging, TWhose::ThisRun);
}

TStaging StagingOf(const TFileName& ExeFileName) {
    return {
        platform::FolderOf(ExeFileName), InstallStagingFolder(ExeFileName), platform::FileNameOnly(ExeFileName), {}};
}

std::string TStaging::For(const std::string& Relative) const {
    const std::string::size_type Slash = Relative.rfind('/');
    const std::string Folder = Slash == std::string::npos ? std::string() : Relative.substr(0, Slash);
    const std::string* Deepest = nullptr;
    for (const std::string& M : Mounts)
        if ((Folder == M || Folder.starts_with(M + "/")) && (!Deepest || M.size() > Deepest->size())) Deepest = &M;
    return Deepest ? OnMount(*Deepest) : Main;
}

// Writes and syncs the list of entries.
platform::Result<void> WriteManifest(const std::string& Staging, const TManifest& Manifest) {
    BeforeChange();
    const std::string Path = Staging + "manifest";
    if (platform::Result<void> Written = WriteSyncedFile(Path, ManifestText(Manifest)); !Written) return Written;
    return platform::ResultOf(platform::SyncFolder(Staging), Path);
}

// Once its list of entries is written an install is completed; one that can not be is undone, so
// the application is wholly new or wholly old; one that can be neither is said to be stuck (once),
// and its staging folder stays for the next run.
TCommitResult CommitOrUndo(const std::string& Application, const TStaging& Staging, const TManifest& Manifest,
                           TFinisher By) {
    const platform::Result<void> Failure =
        CommitInstall(Staging, Manifest, By == TFinisher::Install ? TCommitRun::AfterStaging : TCommitRun::Again);
    TCommitOutcome Outcome = TCommitOutcome::Committed;
    if (!Failure) {
        if (By == TFinisher::Recovery)
            MainLogAdd("The interrupted install can not be completed: " + SystemErrorCause(Failure.Failure()) + ": " +
                           Failure.ErrorPath(),
                       mlWarning);
        const platform::Result<void> UndoFailure = UndoInstall(Staging, Manifest);
        if (!UndoFailure) {
            // The program is staged beside itself.
            ReportStuckInstall(Application, Staging.App, Staging.Main, Manifest, Failure, UndoFailure);
            return {TCommitOutcome::Stuck, Failure};
        }
        Outcome = TCommitOutcome::Undone;
    }
    RemoveStaging(Application, Staging, By == TFinisher::Install ? TWhose::ThisRun : TWhose::Earlier,
                  Outcome == TCommitOutcome::Committed ? CompletedMark : UndoneMark);
    StuckInstallsSaid().erase(Staging.Main);
    return {Outcome, Failure};
}

bool StagePackage(const TPackage& Package, TStaging& Staging, TManifest& Manifest, const platform::FileSystemSync& Disk,
                  const platform::CancelToken& Cancel) {
    return TStager(Package, Staging, Manifest, Disk).Run(Manifest.Entries, Cancel);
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
    TStaging Places = StagingOf(ExeFileName);
    const platform::Result<platform::PathStatus> List = Look(Staging + "manifest");
    const platform::Result<platform::PathStatus> Completed = Look(Staging + CompletedMark);
    const platform::Result<platform::PathStatus> Undone = Look(Staging + UndoneMark);
    const platform::Result<void> Mounts = ReadStagingMounts(Places);
    for (const platform::Result<void>& Failure : {platform::ResultOf(List.ErrorCode(), List.ErrorPath()),
                                                  platform::ResultOf(Completed.ErrorCode(), Completed.ErrorPath()),
                                                  platform::ResultOf(Undone.ErrorCode(), Undone.ErrorPath()), Mounts})
        if (!Failure) {
            ReportError(
                ReplaceParams("The interrupted install of %1 in %2 can not be completed or undone: ", {Name, Staging}) +
                SystemErrorText(Failure.Failure()) + ".");
            return false;
        }
    if (List->Kind == EntryKind::Missing) {
        // Without its list an install either never changed the application or had finished: its
        // mark tells how.
        const std::string Mark = Completed->Kind != EntryKind::Missing ? CompletedMark
                                 : Undone->Kind != EntryKind::Missing  ? UndoneMark
                                                                       : "";
        MainLogAdd((Mark.empty() ? "Removing the unfinished install " : "Removing what a finished install left ") +
                       Staging,
                   mlWarning);
        if (!RemoveStagingFoldersOf(Name, Places, TWhose::Earlier, Mark)) {
            RecoveriesGivenUp().insert(Staging);
            return false;
        }
        What = Mark == CompletedMark ? TRecovery::Completed : TRecovery::Undone;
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
    switch (CommitOrUndo(Name, Places, Manifest, TFinisher::Recovery).Outcome) {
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
