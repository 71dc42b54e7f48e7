#include "renovo/uInstall.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/uFile.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "platform/os/FaultPoints.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ProcessInfo.h"
#include "renovo/uRunWait.h"

namespace {

using platform::EntryKind;

constexpr const char* ManifestHeader = "Renovo install";
// The line after the header that tells the list's version.
constexpr const char* ManifestVersionTag = "v";

TArrayOfString Split(const std::string& Text, char Separator) {
    TArrayOfString Parts;
    std::string::size_type Start = 0;
    for (;;) {
        std::string::size_type End = Text.find(Separator, Start);
        Parts.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
        if (End == std::string::npos) return Parts;
        Start = End + 1;
    }
}

// The layer's flags, named at the call. An install looks at a link itself, not at what it leads to.
constexpr platform::Follow LinkItself = platform::Follow::NoLinks;
constexpr platform::Follow ThroughLinks = platform::Follow::Links;
constexpr bool WithTheFolder = true;
constexpr bool Sequential = true;
constexpr bool Wait = true;
constexpr bool NoWait = false;

// What stands at Path itself (a link is not followed): Kind Missing when nothing is there. Any
// other failure (platform::MeansMissing) is the result's error: an install never takes what it can
// not see for absent.
platform::Result<platform::PathStatus> Look(const std::string& Path) {
    platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Path, LinkItself);
    if (!Status && platform::MeansMissing(Status.ErrorCode())) return platform::PathStatus{};
    return Status;
}

// Before each change an install makes, a test may end the process (as a crash or a power cut
// would) through the fault points.
void BeforeChange() {
    platform::FaultPoint(platform::TFaultPoint::InstallChange);
}

// Folders that update locks of this process made and hold: an install into one makes the folder.
std::set<std::string>& FoldersMadeForLocks() {
    static std::set<std::string> Made;
    return Made;
}

std::string WithoutSlash(std::string Folder) {
    while (Folder.size() > 1 && Folder.ends_with('/')) Folder.pop_back();
    return Folder;
}

// Line ends and tabs separate the fields of the list of entries.
bool StorableName(const std::string& Name) {
    return Name.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string::npos;
}

using TEntry = TManifestEntry;

// Where a staged entry goes: among the application's entries, or into a folder the install makes.
enum class TPlace { Application, NewFolder };
// How an old entry is kept aside: by a second name where one can be made, or renamed.
enum class TAside { SecondName, Rename };
enum class TSynced { File, Folder };

// How a failure names the package: its address and the application, so that a run over many
// applications says which one it concerns.
std::string PackageRefusal(const TPackage& Package, const std::string& Cause) {
    return ReplaceParams("The package %1 of %2 is not installed: ", {Package.Source, Package.Application}) + Cause +
           "; nothing was changed.";
}

// The same said at once, with the cause's own parameters (counted from %1) kept as parameters.
void ReportPackageRefusal(const TPackage& Package, const std::string& Cause, const TArrayOfString& Params) {
    // The cause's markers come after the package's two.
    std::string Shifted;
    for (std::size_t I = 0; I < Cause.size(); ++I) {
        Shifted += Cause[I];
        if (Cause[I] == '%' && I + 1 < Cause.size() && Cause[I + 1] >= '1' &&
            static_cast<std::size_t>(Cause[I + 1] - '0') <= Params.size())
            Shifted += static_cast<char>(Cause[++I] + 2);
    }
    TArrayOfString All{Package.Source, Package.Application};
    All.insert(All.end(), Params.begin(), Params.end());
    ReportErrorParams("The package %1 of %2 is not installed: " + Shifted + "; nothing was changed.", All);
}

std::string ErrorAt(int Error, const std::string& Path) {
    return SystemErrorText(Error) + ReplaceParams(" at %1", {Path});
}

std::string NotWritable(const std::string& Folder, int Error) {
    return ReplaceParams("this user may not write in the folder %1", {Folder}) + " (" + SystemErrorText(Error) + ")";
}

// Checks the unpacked tree in the staging folder, gives its files the modes they need, syncs every
// file and folder and lists what it staged. Nothing of the application is changed here; every entry
// that could not be put in place later is refused now, the first refusal refusing the package.
class TStager {
public:
    TStager(const TPackage& Package, std::string AppFolder, std::string Staging, const TManifest& Manifest)
        : FPackage(Package), FApp(std::move(AppFolder)), FFiles(Staging + "files/"), FManifest(Manifest),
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
        // Every file's writeback was started while staging: the syncs now mostly wait for one
        // journal commit, not one each.
        for (const auto& [File, Mode] : FFilesToSync)
            if (!Going() || !SyncFile(File, Mode)) break;
        if (FComplete) Sync(FFiles, TSynced::Folder);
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
        std::vector<std::string> Names;
        for (const platform::FolderEntry& E : List) Names.push_back(E.Name);
        std::sort(Names.begin(), Names.end());
        for (const std::string& Name : Names) {
            // After the first refusal (a full disk, a refused entry) nothing more is looked at.
            if (!Going()) return;
            if (Relative.empty() && ReservedName(Name)) {
                ReportWarningParams("The package entry %1 has the name of a backup or of an install's staging "
                                    "folder and is not installed.",
                                    {Name});
                const std::string Staged = FFiles + Name;
                const platform::Result<platform::PathStatus> Status = Look(Staged);
                if (!Succeeded(Staged, Status.ErrorCode())) return;
                if (Status->Kind == EntryKind::Folder ? !DeleteDirectoryTree(Staged, WithTheFolder)
                                                      : platform::RemoveFileName(Staged) != 0)
                    FComplete = false;
                continue;
            }
            StageEntry(Relative + Name, Place);
        }
        if (!Relative.empty() && FComplete) Sync(FFiles + Relative, TSynced::Folder);
    }

    void StageEntry(const std::string& Relative, TPlace Place) {
        const bool InNewFolder = Place == TPlace::NewFolder;
        const std::string Staged = FFiles + Relative;
        const std::string Dest = FApp + Relative;
        const platform::Result<platform::PathStatus> StagedStatus = Look(Staged);
        if (!Succeeded(Staged, StagedStatus.ErrorCode())) return;
        const EntryKind Kind = StagedStatus->Kind;
        const unsigned Mode = StagedStatus->Mode;
        // One look at what the entry replaces serves every question below.
        const platform::Result<platform::PathStatus> DestStatus =
            InNewFolder ? platform::Result<platform::PathStatus>(platform::PathStatus{}) : Look(Dest);
        if (!Succeeded(Dest, DestStatus.ErrorCode())) return;
        const EntryKind Existing = DestStatus->Kind;
        const unsigned ExistingMode = DestStatus->Mode;
        if (!StorableEntryName(Relative)) {
            Refuse("the entry %1 has a name that can not be installed", {Relative});
        } else if (!InNewFolder && !CanReceive(FolderOf(Dest))) {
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
            const unsigned Final = FileMode(Relative, Mode, Existing, ExistingMode);
            if (PrepareFile(Staged, Final)) {
                FEntries.push_back({TEntryKind::File, Relative});
                FFilesToSync.emplace_back(Staged, Final);
            }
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
        std::string Existing = Folder;
        while (Existing.size() > FApp.size()) {
            const platform::Result<platform::PathStatus> Status = Look(Existing);
            if (!Succeeded(Existing, Status.ErrorCode())) return false;
            if (Status->Kind != EntryKind::Missing) break;
            Existing = FolderOf(Existing.substr(0, Existing.size() - 1));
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

    // The mode a staged file has until it is synced: the install must open it to sync it, so a
    // file of the package that its owner may not read (mode 000, 200) gets its mode after that.
    static unsigned Readable(unsigned Mode) { return Mode | 0400; }

    // Gives a staged file Mode (readable by its owner, this user, until it is synced) and starts
    // writing it to disk; false, reported, when it failed.
    bool PrepareFile(const std::string& Path, unsigned Mode) {
        const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Path, LinkItself);
        if (!Succeeded(Path, Status.ErrorCode())) return false;
        if ((Status->Mode & 0400) == 0) {
            if (int Error = platform::SetPathMode(Path, Readable(Status->Mode)); Error != 0)
                return Succeeded(Path, Error);
        }
        return WithFile(Path, [&](platform::TFileHandle File) {
            unsigned Now = 0;
            int Error = 0;
            if (platform::FileHandleMode(File, Now) == 0 && (Now & 07777) != Readable(Mode))
                Error = platform::SetFileHandleMode(File, Readable(Mode));
            if (Error == 0) platform::StartFileWriteback(File);
            return Error;
        });
    }

    // Syncs a staged file, then gives it its own mode; false, reported, when either failed.
    bool SyncFile(const std::string& Path, unsigned Mode) {
        return WithFile(Path, [&](platform::TFileHandle File) {
            int Error = platform::SyncFileHandle(File);
            if (Error == 0 && Mode != Readable(Mode)) {
                Error = platform::SetFileHandleMode(File, Mode);
                if (Error == 0) Error = platform::SyncFileHandle(File);
            }
            return Error;
        });
    }

    // Runs Step on the opened file, then closes it; false, reported, when either failed.
    template <class TStep> bool WithFile(const std::string& Path, TStep Step) {
        platform::TFileHandle File = platform::InvalidFileHandle;
        int Error = platform::OpenFileHandle(Path, platform::TFileAccess::Read, platform::TFileCreation::OpenExisting,
                                             Sequential, File);
        if (Error == 0) Error = Step(File);
        if (File != platform::InvalidFileHandle) {
            if (int CloseError = platform::CloseFileHandle(File); Error == 0) Error = CloseError;
        }
        return Succeeded(Path, Error);
    }

    // Syncs a staged file or folder; false, reported, when it failed.
    bool Sync(const std::string& Path, TSynced What) {
        if (What == TSynced::File)
            return WithFile(Path, [](platform::TFileHandle File) { return platform::SyncFileHandle(File); });
        return Succeeded(Path, platform::SyncFolder(Path));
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
        std::filesystem::path Resolved =
            Target.starts_with('/') ? std::filesystem::path(Target) : std::filesystem::path(FolderOf(Dest)) / Target;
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
    std::filesystem::path FAppReal;
    std::filesystem::path FStagingReal;
    std::uint64_t FStagingDevice = 0;
    std::uint64_t FStagingMount = 0;
    std::set<std::string> FChecked;
    std::vector<TEntry> FEntries;
    std::vector<std::pair<std::string, unsigned>> FFilesToSync; // with the mode each gets once synced
    bool FComplete = true;
    const platform::CancelToken* FCancel = nullptr;
    bool FMountsRead = false;
    int FMountTableError = 0;
    std::vector<platform::MountEntry> FMountTable;
};

// The outcome of a step of an install: success, or its error and the path it concerns.
class [[nodiscard]] TStepResult {
public:
    TStepResult() = default;
    TStepResult(std::string Cause, std::string Path) : FCause(std::move(Cause)), FPath(std::move(Path)) {}
    // Success for Error 0, else its text at Path.
    static TStepResult Of(int Error, const std::string& Path) {
        return Error == 0 ? TStepResult() : TStepResult(SystemErrorText(Error), Path);
    }

    bool Failed() const { return !FCause.empty(); }
    const std::string& Cause() const { return FCause; }
    const std::string& Path() const { return FPath; }
    // "cause at 'path'", for a message.
    std::string Text() const { return FCause + ReplaceParams(" at %1", {FPath}); }
    // Keeps the first failure of a run of steps that goes on after one.
    void KeepFirst(const TStepResult& Other) {
        if (!Failed()) *this = Other;
    }

private:
    std::string FCause;
    std::string FPath;
};

// Where a commit keeps the entry that a staged one replaces, until the install is done: the
// program's backup beside it, every other entry under the staging folder.
std::string AsideName(const std::string& AppFolder, const std::string& Staging, const TManifest& Manifest,
                      const TEntry& E) {
    return E.Relative == Manifest.Program ? AppFolder + Manifest.Backup : Staging + "old/" + E.Relative;
}

// What stands at a path for a step of a commit or an undo: a status that can not be read is the
// step's failure, and the entry then counts for nothing.
struct TLook {
    EntryKind Kind = EntryKind::Missing;
    unsigned Mode = 0;
    TStepResult Failure;
    bool Exists() const { return Kind != EntryKind::Missing; }
};

TLook LookAt(const std::string& Path) {
    const platform::Result<platform::PathStatus> Status = Look(Path);
    if (!Status) return {EntryKind::Missing, 0, TStepResult::Of(Status.ErrorCode(), Path)};
    return {Status->Kind, Status->Mode, {}};
}

// Whether A and B are one entry; false also when either can not be looked at (the rename that
// follows then says why).
bool SameEntry(const std::string& A, const std::string& B) {
    const platform::Result<platform::PathStatus> SA = platform::GetPathStatus(A, LinkItself);
    if (!SA) return false;
    const platform::Result<platform::PathStatus> SB = platform::GetPathStatus(B, LinkItself);
    return SB && SA->Device == SB->Device && SA->Inode == SB->Inode;
}

// Makes Folder with all its parents.
TStepResult MakeFolders(const std::string& Folder, unsigned Mode) {
    for (std::string::size_type Slash = Folder.find('/', 1); Slash != std::string::npos;
         Slash = Folder.find('/', Slash + 1)) {
        const std::string Part = Folder.substr(0, Slash);
        const TLook There = LookAt(Part);
        if (There.Failure.Failed()) return There.Failure;
        if (There.Kind == EntryKind::Folder) continue;
        if (int Error = platform::MakeFolder(Part, Mode); Error != 0 && Error != EEXIST)
            return TStepResult::Of(Error, Part + "/");
    }
    return {};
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
    const std::string Folder = FolderOf(Aside);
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

// Puts the staged entries in place. Each entry that replaces one keeps the old one aside first (a
// second name of it), so the application's files are there, old or new, at every moment. Each
// step looks at what is there first, so an interrupted commit is completed by running it again.
// The folders that changed are synced once at the end: until then the list of entries stays, and
// a rename that a power cut undid is made again by the next run.
TStepResult CommitInstall(const std::string& AppFolder, const std::string& Staging, const TManifest& Manifest) {
    const std::string Files = Staging + "files/";
    std::set<std::string> Changed = {AppFolder};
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
                Changed.insert(FolderOf(Aside));
            }
            const TLook StagedFolder = LookAt(Staged);
            if (StagedFolder.Failure.Failed()) return StagedFolder.Failure;
            const unsigned Mode = StagedFolder.Exists() ? StagedFolder.Mode : 0755;
            BeforeChange();
            if (int Error = platform::MakeFolder(Dest, Mode & 0777); Error != 0 && Error != EEXIST)
                return TStepResult::Of(Error, Dest);
            Changed.insert(FolderOf(Dest));
            continue;
        }
        const TLook StagedEntry = LookAt(Staged);
        if (StagedEntry.Failure.Failed()) return StagedEntry.Failure;
        if (!StagedEntry.Exists()) continue; // put in place before an interruption
        const TLook Existing = LookAt(Dest);
        if (Existing.Failure.Failed()) return Existing.Failure;
        bool Kept = false;
        if (Existing.Exists()) {
            const TLook AsideThere = LookAt(Aside);
            if (AsideThere.Failure.Failed()) return AsideThere.Failure;
            Kept = AsideThere.Exists();
            if (!Kept) {
                if (TStepResult Set = SetAside(Dest, Existing.Kind, Aside); Set.Failed()) return Set;
                Kept = true;
            }
        }
        if (TStepResult Renamed = RenameOver(Staged, Dest); Renamed.Failed()) return Renamed;
        Changed.insert(FolderOf(Dest));
        if (!Kept) {
            // An aside that an interrupted commit made before its entry's rename.
            const TLook AsideThere = LookAt(Aside);
            if (AsideThere.Failure.Failed()) return AsideThere.Failure;
            Kept = AsideThere.Exists();
        }
        if (Kept) Changed.insert(FolderOf(Aside));
    }
    return SyncFolders(Changed);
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
                Changed.insert(FolderOf(Dest));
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
        Changed.insert(FolderOf(Dest));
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
            DeleteAroundMounts(WithoutSlash(Real) + "/", Mounts);
            return false;
        }
    }
    return DeleteDirectoryTree(Staging, WithTheFolder);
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

// Who finishes an install that has its list of entries: the run that staged it, or a later run
// that found it interrupted.
enum class TFinisher { Install, Recovery };
enum class TCommitOutcome { Committed, Undone, Stuck };
struct TCommitResult {
    TCommitOutcome Outcome;
    TStepResult Failure; // why the commit did not complete
};

// Once its list of entries is written an install is completed; one that can not be is undone, so
// the application is wholly new or wholly old; one that can be neither is said to be stuck (once),
// and its staging folder stays for the next run.
TCommitResult CommitOrUndo(const std::string& Application, const std::string& AppFolder, const std::string& Staging,
                           const TManifest& Manifest, TFinisher By) {
    const TStepResult Failure = CommitInstall(AppFolder, Staging, Manifest);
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

// A backup that exists is never replaced: the new one gets the first free name of the form
// "~app_1.2.3.4-2" (before the program's extension).
std::string FreeBackupName(const std::string& AppFolder, const std::string& Program, const std::string& Backup) {
    if (!platform::PathExists(AppFolder + Backup, LinkItself)) return Backup;
    const std::string::size_type Dot = Program.rfind('.');
    const std::string Ext = Dot == std::string::npos || Dot == 0 ? std::string() : Program.substr(Dot);
    const std::string Stem = Backup.ends_with(Ext) ? Backup.substr(0, Backup.size() - Ext.size()) : Backup;
    for (int N = 2;; ++N) {
        const std::string Name = Stem + "-" + std::to_string(N) + Ext;
        if (!platform::PathExists(AppFolder + Name, LinkItself)) {
            MainLogAdd("The backup " + AppFolder + Backup + " is kept; the program's backup is " + Name, mlInformation);
            return Name;
        }
    }
}

// A name of the program or its backup in the application's folder, as the list of entries stores
// and reads it.
bool PlainName(const std::string& Name) {
    return StorableEntryName(Name) && Name.find('/') == std::string::npos;
}

// A work folder counts as its run's while the run holds the folder's lock. Work folders are made
// and swept under one short lock (of the folder that holds them), so a sweep never sees a new
// folder before its run holds the folder's lock.
class TWorkFoldersGuard {
public:
    TWorkFoldersGuard() {
        if (int Error = platform::OpenFolderLock(AppTempDir, Wait, FFd); Error != 0)
            MainLogAdd("Work folders are made without their lock: " + SystemErrorText(Error), mlWarning);
    }
    ~TWorkFoldersGuard() { platform::CloseLockFile(FFd); }
    TWorkFoldersGuard(const TWorkFoldersGuard&) = delete;
    TWorkFoldersGuard& operator=(const TWorkFoldersGuard&) = delete;
    bool Held() const { return FFd >= 0; }

private:
    int FFd = -1;
};

bool WorkFolderName(const std::string& Name) {
    const std::string::size_type Dot = Name.rfind('.');
    return Dot != std::string::npos && Dot > 0 && Name.size() - Dot == 7;
}

} // namespace

char KindLetter(TEntryKind Kind) {
    return static_cast<char>(Kind);
}

std::optional<TEntryKind> KindOfLetter(char Letter) {
    for (TEntryKind Kind : {TEntryKind::Folder, TEntryKind::NewFolder, TEntryKind::File, TEntryKind::Link})
        if (KindLetter(Kind) == Letter) return Kind;
    return std::nullopt;
}

bool StorableEntryName(const std::string& Relative) {
    if (Relative.empty() || !StorableName(Relative)) return false;
    for (std::string::size_type Start = 0;;) {
        const std::string::size_type Slash = Relative.find('/', Start);
        const std::string_view Part =
            std::string_view(Relative).substr(Start, Slash == std::string::npos ? std::string::npos : Slash - Start);
        if (Part.empty() || Part == "." || Part == "..") return false;
        if (Slash == std::string::npos) return true;
        Start = Slash + 1;
    }
}

std::string ManifestText(const TManifest& Manifest) {
    std::string Text = std::string(ManifestHeader) + "\n";
    Text += std::string(ManifestVersionTag) + "\t" + std::to_string(ManifestVersion) + "\n";
    Text += "p\t" + Manifest.Program + "\t" + Manifest.Backup + "\n";
    for (const TEntry& E : Manifest.Entries) Text += std::string(1, KindLetter(E.Kind)) + "\t" + E.Relative + "\n";
    return Text;
}

namespace {

// The version of a "v" line's number: digits without a leading zero, else none.
std::optional<int> VersionNumber(const std::string& Text) {
    if (Text.empty() || Text.size() > 9 || (Text.size() > 1 && Text[0] == '0') ||
        Text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(Text);
}

} // namespace

TManifestRead ParseManifest(const std::string& Text, TManifest& Manifest) {
    TArrayOfString Lines = Split(Text, '\n');
    if (Lines.empty() || Lines[0] != ManifestHeader) return TManifestRead::Damaged;
    std::size_t First = 1;
    // Lists of older builds have no version line: they are of the first version.
    Manifest.Version = 1;
    if (Lines.size() > 1 && Lines[1].starts_with(std::string(ManifestVersionTag) + "\t")) {
        const std::optional<int> Version =
            VersionNumber(Lines[1].substr(std::string_view(ManifestVersionTag).size() + 1));
        if (!Version) return TManifestRead::Damaged;
        // A later build's list is not read on: its lines may mean something else.
        if (*Version != ManifestVersion) return TManifestRead::OtherVersion;
        Manifest.Version = *Version;
        First = 2;
    }
    bool HasProgram = false;
    for (std::size_t I = First; I < Lines.size(); ++I) {
        const std::string& Line = Lines[I];
        if (Line.empty()) continue;
        TArrayOfString Fields = Split(Line, '\t');
        const std::optional<TEntryKind> Kind =
            Fields[0].size() == 1 ? KindOfLetter(Fields[0][0]) : std::optional<TEntryKind>();
        if (Fields[0] == "p" && Fields.size() == 3 && PlainName(Fields[1]) && PlainName(Fields[2])) {
            Manifest.Program = Fields[1];
            Manifest.Backup = Fields[2];
            HasProgram = true;
        } else if (Fields.size() == 2 && Kind && StorableEntryName(Fields[1])) {
            Manifest.Entries.push_back({*Kind, Fields[1]});
        } else {
            return TManifestRead::Damaged;
        }
    }
    return HasProgram ? TManifestRead::Whole : TManifestRead::Damaged;
}

void RequestInstallStop() {
    platform::ProgramEnd().CancelFromSignal();
}

bool InstallStopRequested() {
    return RunStopped();
}

std::string FileNameOnly(const std::string& Path) {
    std::string::size_type Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

namespace {

bool IsFolderThroughLinks(const std::string& Path) {
    const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Path, ThroughLinks);
    return Status && Status->Kind == EntryKind::Folder;
}

// The nearest folder that exists of Folder's path: Folder itself, or one above it.
std::string NearestFolder(std::string Folder) {
    while (Folder.size() > 1 && !IsFolderThroughLinks(Folder)) Folder = WithoutSlash(FolderOf(Folder));
    return Folder.empty() ? std::string(".") : Folder;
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
    const long Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Until - std::chrono::steady_clock::now()).count();
    WaitUntilReady([&] { return (Error = TryLockFolder(Folder, Fd)) != EWOULDBLOCK; }, 50, std::max(Left, 0L));
    return Error;
}

// Makes Folder and the folders above it that are missing; Made receives those made, deepest first.
int MakeFoldersFor(const std::string& Folder, std::vector<std::string>& Made) {
    std::vector<std::string> Missing;
    for (std::string Part = Folder; Part.size() > 1 && !IsFolderThroughLinks(Part); Part = WithoutSlash(FolderOf(Part)))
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
    std::string AppFolder = WithoutSlash(FolderOf(ExeFileName));
    if (AppFolder.empty()) AppFolder = ".";
    const long WaitMs = platform::FaultLimit(platform::TFaultLimit::UpdateLockWaitMs, UpdateLockWaitMs);
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    const bool Waits = Waiting == TWaiting::Wait;
    for (;;) {
        const bool Existed = IsFolderThroughLinks(AppFolder);
        const std::string Nearest = NearestFolder(AppFolder);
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
        if (IsFolderThroughLinks(AppFolder)) {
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

TWorkFolder::~TWorkFolder() {
    if (!FPath.empty()) DeleteDirectoryTree(FPath, WithTheFolder);
    platform::CloseLockFile(FLock);
}

bool TWorkFolder::Create(const std::string& InternalName, const std::string& Application, const std::string& Address) {
    std::string Template = AppTempDir + InternalName + ".XXXXXX";
    const auto Refuse = [&](const std::string& Cause) {
        ReportErrorParams("%1: the work folder for %2 can not be made: " + Cause + "; nothing was downloaded.",
                          {Application.empty() ? InternalName : Application, Address.empty() ? InternalName : Address});
        return false;
    };
    if (TStepResult Made = MakeFolders(AppTempDir, 0777); Made.Failed()) return Refuse(Made.Text());
    bool Made = false;
    int Error = 0;
    {
        const TWorkFoldersGuard Guard;
        Error = platform::MakeUniqueFolder(Template);
        Made = Error == 0;
        if (Made) Error = platform::OpenFolderLock(Template, NoWait, FLock);
    }
    if (Error != 0) {
        if (Made)
            platform::IgnoreError(platform::RemoveFolder(Template),
                                  "an empty work folder that no one locks; the next run's sweep removes it");
        return Refuse(ErrorAt(Error, Template));
    }
    FPath = Template + "/";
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

TFileName InstallStagingFolder(const TFileName& ExeFileName) {
    return FolderOf(ExeFileName) + "~" + FileNameOnly(ExeFileName) + ".install/";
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
                          {Name, FolderOf(ExeFileName), Staging + "manifest", Staging});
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
    switch (CommitOrUndo(Name, FolderOf(ExeFileName), Staging, Manifest, TFinisher::Recovery).Outcome) {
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

namespace {

// A package whose entries all sit in one top folder that holds the program (the common way of
// packing a folder) is unwrapped: the top folder's content becomes the package.
bool UnwrapTopFolder(const TPackage& Package, const std::string& Staging, const std::string& Program) {
    const std::string Files = Staging + "files/";
    std::vector<platform::FolderEntry> List;
    if (platform::ListFolder(Files, List, LinkItself) != 0 || List.size() != 1 || List[0].Kind != EntryKind::Folder)
        return true;
    const std::string Top = List[0].Name;
    const auto Refuse = [&](int Error, const std::string& Path) {
        ReportError(PackageRefusal(Package, "its top folder could not be unwrapped (" + ErrorAt(Error, Path) + ")"));
        return false;
    };
    const platform::Result<platform::PathStatus> Inside = Look(Files + Top + "/" + Program);
    if (!Inside) return Refuse(Inside.ErrorCode(), Inside.ErrorPath());
    if (Inside->Kind != EntryKind::File) return true;
    const std::string Wrapper = Staging + "wrapper";
    BeforeChange();
    if (int Error = platform::MovePath(Staging + "files", Wrapper); Error != 0) return Refuse(Error, Files);
    if (int Error = platform::MovePath(Wrapper + "/" + Top, Staging + "files"); Error != 0)
        return Refuse(Error, Wrapper + "/" + Top);
    platform::IgnoreError(platform::RemoveFolder(Wrapper), "an empty folder in the staging folder, removed with it");
    MainLogAdd("The package's top folder " + Top + " is unwrapped", mlInformation);
    return true;
}

} // namespace

bool CanInstallInto(const TPackage& Package, const TFileName& ExeFileName) {
    std::string Folder = FolderOf(ExeFileName);
    while (Folder.size() > 1) {
        const platform::Result<platform::PathStatus> Status = Look(Folder);
        if (!Status) {
            ReportError(PackageRefusal(Package, ErrorAt(Status.ErrorCode(), Folder)));
            return false;
        }
        if (Status->Kind != EntryKind::Missing) break;
        Folder = FolderOf(Folder.substr(0, Folder.size() - 1));
    }
    const int Error = platform::CheckFolderWritable(Folder.empty() ? "." : Folder);
    if (Error != 0) {
        ReportError(PackageRefusal(Package, NotWritable(Folder, Error)));
        return false;
    }
    return true;
}

bool InstallPackage(const TPackage& Package, const TFileName& ExeFileName, const TFileName& BackupFileName) {
    if (!CanInstallInto(Package, ExeFileName)) return false;
    const std::string AppFolder = FolderOf(ExeFileName);
    const std::string Staging = InstallStagingFolder(ExeFileName);
    const std::string Files = Staging + "files/";
    TManifest Manifest;
    Manifest.Program = FileNameOnly(ExeFileName);
    Manifest.Backup = FileNameOnly(BackupFileName);
    if (!PlainName(Manifest.Program) || !PlainName(Manifest.Backup)) {
        ReportError(PackageRefusal(
            Package, ReplaceParams("the program %1 has a name that can not be installed", {ExeFileName})));
        return false;
    }
    Manifest.Backup = FreeBackupName(AppFolder, Manifest.Program, Manifest.Backup);
    const platform::Result<platform::PathStatus> AppFolderStatus = Look(AppFolder);
    const platform::Result<platform::PathStatus> ProgramThere = Look(ExeFileName);
    for (const platform::Result<platform::PathStatus>* Status : {&AppFolderStatus, &ProgramThere})
        if (!*Status) {
            ReportError(PackageRefusal(Package, ErrorAt(Status->ErrorCode(), Status->ErrorPath())));
            return false;
        }
    // A folder that the update's lock made for it is one that the update makes.
    const bool AppFolderExisted =
        AppFolderStatus->Kind != EntryKind::Missing && !FoldersMadeForLocks().contains(AppFolder);
    if (ProgramThere->Kind == EntryKind::Missing)
        ReportWarningParams(AppFolderExisted ? "%1 has no program %2 yet; the update installs it into %3."
                                             : "%1 has no program %2 yet; the update creates the folder %3.",
                            {Package.Application, ExeFileName, AppFolder});
    BeforeChange();
    TStepResult Made = MakeFolders(AppFolder, 0777);
    if (!Made.Failed()) Made = TStepResult::Of(platform::MakeFolder(Staging, 0700), Staging);
    if (Made.Failed()) {
        ReportError(PackageRefusal(Package, Made.Text()));
        return false;
    }
    // A folder the update made and could not remove again is said: the package's refusal says
    // that nothing was changed.
    const auto RemoveMadeFolder = [&] {
        if (AppFolderExisted) return;
        if (const int Error = platform::RemoveFolder(AppFolder); Error != 0 && Error != ENOENT)
            ReportWarning(ReplaceParams("%1: the folder %2, which the update made, could not be removed again (",
                                        {Package.Application, AppFolder}) +
                          SystemErrorText(Error) + ").");
    };
    const auto GiveUp = [&] {
        RemoveStagingTree(Package.Application, Staging);
        RemoveMadeFolder();
        MainLogAdd("Nothing of the package was installed in " + AppFolder, mlWarning);
        return false;
    };
    if (int Error = platform::MakeFolder(Files, 0700); Error != 0) {
        ReportError(PackageRefusal(Package, ErrorAt(Error, Files)));
        return GiveUp();
    }
    BeforeChange();
    if (!Package.Unpack(Files) || InstallStopRequested()) return GiveUp();
    platform::FaultPoint(platform::TFaultPoint::PackageUnpacked);
    if (!UnwrapTopFolder(Package, Staging, Manifest.Program)) return GiveUp();
    // Nothing is moved unless the package brings the program itself, as a file with content (an
    // archiver writes a special entry, such as a pipe, as an empty file).
    const platform::Result<platform::PathStatus> Unpacked = Look(Files + Manifest.Program);
    if (!Unpacked) {
        ReportError(PackageRefusal(Package, ErrorAt(Unpacked.ErrorCode(), Unpacked.ErrorPath())));
        return GiveUp();
    }
    const platform::PathStatus& ProgramStatus = *Unpacked;
    if (ProgramStatus.Kind != EntryKind::File) {
        ReportErrorParams("The package %1 of %2 holds no program %3 (also not in a single top folder); nothing "
                          "was installed.",
                          {Package.Source, Package.Application, Manifest.Program});
        return GiveUp();
    }
    if (ProgramStatus.Size == 0) {
        ReportErrorParams("The package %1 of %2 holds an empty program %3 (0 bytes); nothing was installed.",
                          {Package.Source, Package.Application, Manifest.Program});
        return GiveUp();
    }
    // Many files take long to check and sync: the window goes on meanwhile, and a stop or the
    // program's end cuts the staging, which leaves the application as it was.
    bool Staged = false;
    RunWait([&](const platform::CancelToken& Cancel) {
        Staged = TStager(Package, AppFolder, Staging, Manifest).Run(Manifest.Entries, Cancel);
    });
    if (Staged) {
        if (const TStepResult Written = WriteManifest(Staging, Manifest); Written.Failed()) {
            ReportError(PackageRefusal(Package, Written.Text()));
            Staged = false;
        }
    }
    // A stop asked for while staging undoes the install; once the list is written it is completed.
    if (!Staged || InstallStopRequested()) return GiveUp();
    // From here on the install is completed or undone, by this run or, after an interruption, by
    // the next.
    const TCommitResult Result = CommitOrUndo(Package.Application, AppFolder, Staging, Manifest, TFinisher::Install);
    if (Result.Outcome != TCommitOutcome::Undone) return Result.Outcome == TCommitOutcome::Committed;
    RemoveMadeFolder();
    ReportError(ReplaceParams("The package %1 of %2 could not be installed and was undone, the application is as "
                              "it was: ",
                              {Package.Source, Package.Application}) +
                Result.Failure.Text() + ".");
    return false;
}
