#include "renovo/uInstall.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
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
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ProcessInfo.h"

namespace {

using platform::EntryKind;

constexpr const char* ManifestHeader = "Renovo install";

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

EntryKind KindOf(const std::string& Path, unsigned* Mode = nullptr) {
    platform::PathStatus Status;
    if (platform::GetPathStatus(Path, Status, false) != 0) return EntryKind::Missing;
    if (Mode) *Mode = Status.Mode;
    return Status.Kind;
}

bool Exists(const std::string& Path) {
    return KindOf(Path) != EntryKind::Missing;
}

// Test hooks, read once: RENOVO_TEST_KILL_AT_STEP=n ends the process with SIGKILL before the n-th
// change an install makes (as a crash or a power cut would); RENOVO_TEST_INSTALL_FAULT=
// "op:errno:skip:partial[:path part]" injects a file fault (op Open, Read, Sync or Write) when the
// unpacked package is checked, so a full disk or a refused file can be shown on the real program;
// RENOVO_TEST_LOCK_WAIT_MS shortens the wait for another run.
int EnvironmentNumber(const char* Name) {
    std::optional<std::string> Value = platform::EnvironmentVariable(Name);
    return Value ? std::atoi(Value->c_str()) : 0;
}

void InstallStep() {
    static const int KillAt = EnvironmentNumber("RENOVO_TEST_KILL_AT_STEP");
    static int Steps = 0;
    if (KillAt > 0 && ++Steps == KillAt) platform::KillThisProcess();
}

void InjectTestFault() {
    std::optional<std::string> Value = platform::EnvironmentVariable("RENOVO_TEST_INSTALL_FAULT");
    if (!Value) return;
    TArrayOfString Parts = Split(*Value, ':');
    if (Parts.size() < 4) return;
    platform::TFileFault Fault;
    Fault.Op = Parts[0] == "Open"   ? platform::TFileOp::Open
               : Parts[0] == "Read" ? platform::TFileOp::Read
               : Parts[0] == "Sync" ? platform::TFileOp::Sync
                                    : platform::TFileOp::Write;
    Fault.Error = std::atoi(Parts[1].c_str());
    Fault.Skip = std::atoi(Parts[2].c_str());
    Fault.PartialBytes = static_cast<std::size_t>(std::atoi(Parts[3].c_str()));
    if (Parts.size() > 4) Fault.PathPart = Parts[4];
    platform::InjectFileFault(Fault);
}

// FNV-1a: a stable name for a path, the same in every process and build.
std::string PathKey(const std::string& Path) {
    unsigned long long Hash = 14695981039346656037ull;
    for (unsigned char C : Path) Hash = (Hash ^ C) * 1099511628211ull;
    char Text[17];
    std::snprintf(Text, sizeof Text, "%016llx", Hash);
    return Text;
}

// Line ends and tabs separate the fields of the list of entries.
bool StorableName(const std::string& Name) {
    return Name.find_first_of("\t\r\n") == std::string::npos;
}

using TEntry = TManifestEntry;

// Where a staged entry goes: among the application's entries, or into a folder the install makes.
enum class TPlace { Application, NewFolder };
// How an old entry is kept aside: by a second name where one can be made, or renamed.
enum class TAside { SecondName, Rename };

volatile std::sig_atomic_t StopFlag = 0;

// How a failure names the package: its address and the application, so that a run over many
// applications says which one it concerns.
std::string PackageRefusal(const TPackage& Package, const std::string& Cause) {
    return ReplaceParams("The package %1 of %2 is not installed: ", {Package.Source, Package.Application}) + Cause +
           "; nothing was changed.";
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
        platform::PathStatus Status;
        if (platform::GetPathStatus(FFiles, Status, false) == 0) {
            FStagingDevice = Status.Device;
            FStagingMount = Status.MountId;
        }
    }

    bool Run(std::vector<TEntry>& Entries) {
        StageFolder("", TPlace::Application);
        // Every file's writeback was started while staging: the syncs now mostly wait for one
        // journal commit, not one each.
        for (const std::string& File : FFilesToSync)
            if (!FComplete || !Sync(File, false)) break;
        if (FComplete) Sync(FFiles, true);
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
        if (int Error = platform::ListFolder(FFiles + Relative, List, false); Error != 0) {
            Refuse(ErrorAt(Error, FFiles + Relative));
            return;
        }
        std::vector<std::string> Names;
        for (const platform::FolderEntry& E : List) Names.push_back(E.Name);
        std::sort(Names.begin(), Names.end());
        for (const std::string& Name : Names) {
            // After the first refusal (a full disk, a refused entry) nothing more is looked at.
            if (!FComplete) return;
            if (Relative.empty() && ReservedName(Name)) {
                ReportWarningParams("The package entry %1 has the name of a backup or of an install's staging "
                                    "folder and is not installed.",
                                    {Name});
                const std::string Staged = FFiles + Name;
                if (KindOf(Staged) == EntryKind::Folder ? !DeleteDirectoryTree(Staged, true)
                                                        : platform::RemoveFileName(Staged) != 0)
                    FComplete = false;
                continue;
            }
            StageEntry(Relative + Name, Place);
        }
        if (!Relative.empty() && FComplete) Sync(FFiles + Relative, true);
    }

    void StageEntry(const std::string& Relative, TPlace Place) {
        const bool InNewFolder = Place == TPlace::NewFolder;
        const std::string Staged = FFiles + Relative;
        const std::string Dest = FApp + Relative;
        unsigned Mode = 0;
        const EntryKind Kind = KindOf(Staged, &Mode);
        unsigned ExistingMode = 0;
        const EntryKind Existing = InNewFolder ? EntryKind::Missing : KindOf(Dest, &ExistingMode);
        if (!StorableName(Relative)) {
            Refuse(ReplaceParams("the entry %1 has a name that can not be installed", {Relative}));
        } else if (!InNewFolder && !CanReceive(FolderOf(Dest))) {
            return;
        } else if (Kind == EntryKind::Folder) {
            // Never write through a link: only a file standing where a folder comes is set aside
            // (and the folder made in its place), as the entries that files replace are.
            if (Existing != EntryKind::Missing && Existing != EntryKind::Folder && Existing != EntryKind::File) {
                Refuse(ReplaceParams("Not a folder: %1", {Dest}));
                return;
            }
            InstallStep();
            // The install needs to read and fill the folder, whatever mode the package gave it.
            if ((Mode & 0700) != 0700) {
                if (int Error = platform::SetPathMode(Staged, (Mode & 0777) | 0700); Error != 0) {
                    Refuse(ErrorAt(Error, Staged));
                    return;
                }
            }
            // Folders the install makes are removed again when it is undone.
            FEntries.push_back({Existing == EntryKind::Folder ? 'd' : 'n', Relative});
            StageFolder(Relative + "/", Existing == EntryKind::Folder ? TPlace::Application : TPlace::NewFolder);
        } else if (Existing == EntryKind::Folder && !CanReceive(Dest + "/")) {
            // A folder that a file or link replaces is set aside whole, so it must take a rename.
            return;
        } else if (Kind == EntryKind::File) {
            InstallStep();
            if (PrepareFile(Staged, FileMode(Relative, Mode, Existing, ExistingMode))) {
                FEntries.push_back({'f', Relative});
                FFilesToSync.push_back(Staged);
            }
        } else if (Kind == EntryKind::Link) {
            StageLink(Staged, Dest, Relative);
        } else {
            Refuse(ReplaceParams("the entry %1 is not a file, folder or link", {Relative}));
        }
    }

    // Whether entries can be renamed into Folder of the application: it is on the staging
    // folder's file system (not a mount point of another) and this user may write in it. A folder
    // the install makes is checked through the nearest one that exists.
    bool CanReceive(const std::string& Folder) {
        std::string Existing = Folder;
        while (Existing.size() > FApp.size() && KindOf(Existing) == EntryKind::Missing)
            Existing = FolderOf(Existing.substr(0, Existing.size() - 1));
        if (!FChecked.insert(Existing).second) return true;
        platform::PathStatus Status;
        if (int Error = platform::GetPathStatus(Existing, Status, false); Error != 0) {
            Refuse(ErrorAt(Error, Existing));
            return false;
        }
        if (Status.Device != FStagingDevice || Status.MountId != FStagingMount) {
            Refuse(ReplaceParams("the folder %1 is on another file system or mount than %2, so its files can not be "
                                 "replaced in one step",
                                 {Existing, FApp}));
            return false;
        }
        if (int Error = platform::CheckFolderWritable(Existing); Error != 0) {
            Refuse(NotWritable(Existing, Error));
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

    // Gives a staged file Mode and starts writing it to disk; false, reported, when it failed.
    bool PrepareFile(const std::string& Path, unsigned Mode) {
        return WithFile(Path, [&](platform::TFileHandle File) {
            unsigned Now = 0;
            int Error = 0;
            if (platform::FileHandleMode(File, Now) == 0 && (Now & 07777) != Mode)
                Error = platform::SetFileHandleMode(File, Mode);
            if (Error == 0) platform::StartFileWriteback(File);
            return Error;
        });
    }

    // Runs Step on the opened file, then closes it; false, reported, when either failed.
    template <class TStep> bool WithFile(const std::string& Path, TStep Step) {
        platform::TFileHandle File = platform::InvalidFileHandle;
        int Error = platform::OpenFileHandle(Path, platform::TFileAccess::Read, platform::TFileCreation::OpenExisting,
                                             true, File);
        if (Error == 0) Error = Step(File);
        if (File != platform::InvalidFileHandle) {
            if (int CloseError = platform::CloseFileHandle(File); Error == 0) Error = CloseError;
        }
        return Succeeded(Path, Error);
    }

    // Syncs a staged file or folder; false, reported, when it failed.
    bool Sync(const std::string& Path, bool Folder) {
        if (!Folder) return WithFile(Path, [](platform::TFileHandle File) { return platform::SyncFileHandle(File); });
        return Succeeded(Path, platform::SyncFolder(Path));
    }

    // True for no error; else reports it, and nothing more is staged.
    bool Succeeded(const std::string& Path, int Error) {
        if (Error == 0) return true;
        Refuse(ErrorAt(Error, Path));
        return false;
    }

    void StageLink(const std::string& Staged, const std::string& Dest, const std::string& Relative) {
        std::string Target;
        if (int Error = platform::ReadLink(Staged, Target); Error != 0) {
            Refuse(ErrorAt(Error, Staged));
            return;
        }
        std::filesystem::path Resolved =
            Target.starts_with('/') ? std::filesystem::path(Target) : std::filesystem::path(FolderOf(Dest)) / Target;
        Resolved = Resolved.lexically_normal();
        std::filesystem::path Inside = Resolved.lexically_relative(FAppReal);
        std::filesystem::path InStaging = Resolved.lexically_relative(FStagingReal);
        // A link into the staging folder would point into nothing once the install is done.
        if (Inside.empty() || *Inside.begin() == ".." || (!InStaging.empty() && *InStaging.begin() != "..")) {
            // The archiver roots an absolute target in the folder it unpacks into: shown as packed.
            const std::string Shown = Target.starts_with(FFiles) ? "/" + Target.substr(FFiles.size()) : Target;
            Refuse(ReplaceParams("The link %1 points to %2 outside the application folder", {Relative, Shown}));
            return;
        }
        InstallStep();
        FEntries.push_back({'l', Relative});
    }

    // Only the first refusal is said: it refuses the whole package.
    void Refuse(const std::string& Cause) {
        if (FComplete) ReportError(PackageRefusal(FPackage, Cause));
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
    std::vector<std::string> FFilesToSync;
    bool FComplete = true;
};

// The first step of a commit or undo that failed: its error and the path it concerns.
struct TStepFailure {
    std::string Cause;
    std::string Path;
    bool Failed() const { return !Cause.empty(); }
};

// Where a commit keeps the entry that a staged one replaces, until the install is done: the
// program's backup beside it, every other entry under the staging folder.
std::string AsideName(const std::string& AppFolder, const std::string& Staging, const TManifest& Manifest,
                      const TEntry& E) {
    return E.Relative == Manifest.Program ? AppFolder + Manifest.Backup : Staging + "old/" + E.Relative;
}

bool SameEntry(const std::string& A, const std::string& B) {
    platform::PathStatus SA, SB;
    return platform::GetPathStatus(A, SA, false) == 0 && platform::GetPathStatus(B, SB, false) == 0 &&
           SA.Device == SB.Device && SA.Inode == SB.Inode;
}

bool Step(TStepFailure& Failure, int Error, const std::string& Path) {
    if (Error == 0) return true;
    if (!Failure.Failed()) Failure = {SystemErrorText(Error), Path};
    return false;
}

// Makes Folder with all its parents; false, with the error and the folder in Failure.
bool MakeFolders(const std::string& Folder, unsigned Mode, TStepFailure& Failure) {
    for (std::string::size_type Slash = Folder.find('/', 1); Slash != std::string::npos;
         Slash = Folder.find('/', Slash + 1)) {
        const std::string Part = Folder.substr(0, Slash);
        if (KindOf(Part) == EntryKind::Folder) continue;
        if (int Error = platform::MakeFolder(Part, Mode); Error != 0 && Error != EEXIST)
            return Step(Failure, Error, Part + "/");
    }
    return true;
}

// Renames From over To; when both are one file (a second name of it) the extra name goes.
bool RenameOver(const std::string& From, const std::string& To, TStepFailure& Failure) {
    InstallStep();
    if (SameEntry(From, To)) return Step(Failure, platform::RemoveFileName(From), From);
    return Step(Failure, platform::RenamePath(From, To), To);
}

// A second name for Dest at Aside, so Dest is never missing while its new file is renamed over it;
// where the file system refuses the link, and for a folder (which has no second name) or a file
// that a folder replaces (TAside::Rename), Dest itself is renamed.
bool SetAside(const std::string& Dest, const std::string& Aside, TStepFailure& Failure,
              TAside How = TAside::SecondName) {
    const std::string Folder = FolderOf(Aside);
    if (KindOf(Folder) == EntryKind::Missing) {
        if (!MakeFolders(Folder, 0700, Failure)) return false;
    }
    InstallStep();
    if (How == TAside::SecondName && KindOf(Dest) != EntryKind::Folder) {
        const int Error = platform::LinkPath(Dest, Aside);
        if (Error == 0 || Error == EEXIST) return Step(Failure, Error, Aside);
    }
    return Step(Failure, platform::RenamePath(Dest, Aside), Dest);
}

// The order of a commit: folders first, the program last with the "version.txt" that may tell its
// version just before it, so that a commit that stops early leaves the old program under its own
// version, and one undone backwards restores the program first.
std::vector<const TEntry*> CommitOrder(const TManifest& Manifest) {
    const auto Rank = [&](const TEntry& E) {
        if (E.Kind == 'd' || E.Kind == 'n') return 0;
        if (E.Relative == Manifest.Program) return 3;
        return E.Relative == "version.txt" ? 2 : 1;
    };
    std::vector<const TEntry*> Order;
    for (int R = 0; R <= 3; ++R)
        for (const TEntry& E : Manifest.Entries)
            if (Rank(E) == R) Order.push_back(&E);
    return Order;
}

bool SyncFolders(const std::set<std::string>& Folders, TStepFailure& Failure) {
    for (const std::string& Folder : Folders) {
        // A folder an undo removed again: its parent holds the change.
        if (KindOf(Folder) == EntryKind::Missing) continue;
        if (!Step(Failure, platform::SyncFolder(Folder), Folder)) return false;
    }
    return true;
}

// Puts the staged entries in place. Each entry that replaces one keeps the old one aside first (a
// second name of it), so the application's files are there, old or new, at every moment. Each
// step looks at what is there first, so an interrupted commit is completed by running it again.
// The folders that changed are synced once at the end: until then the list of entries stays, and
// a rename that a power cut undid is made again by the next run.
bool CommitInstall(const std::string& AppFolder, const std::string& Staging, const TManifest& Manifest,
                   TStepFailure& Failure) {
    const std::string Files = Staging + "files/";
    std::set<std::string> Changed = {AppFolder};
    for (const TEntry* E : CommitOrder(Manifest)) {
        const std::string Staged = Files + E->Relative;
        const std::string Dest = AppFolder + E->Relative;
        if (E->Kind == 'd' || E->Kind == 'n') {
            const EntryKind Existing = KindOf(Dest);
            if (Existing == EntryKind::Folder) continue;
            if (Existing != EntryKind::Missing) {
                // The file a new folder replaces goes aside first.
                const std::string Aside = AsideName(AppFolder, Staging, Manifest, *E);
                if (E->Kind != 'n' || Existing != EntryKind::File || Exists(Aside)) {
                    Failure = {"Not a folder", Dest};
                    return false;
                }
                if (!SetAside(Dest, Aside, Failure, TAside::Rename)) return false;
                Changed.insert(FolderOf(Aside));
            }
            unsigned Mode = 0755;
            KindOf(Staged, &Mode);
            InstallStep();
            if (int Error = platform::MakeFolder(Dest, Mode & 0777); Error != EEXIST && !Step(Failure, Error, Dest))
                return false;
            Changed.insert(FolderOf(Dest));
            continue;
        }
        if (!Exists(Staged)) continue; // put in place before an interruption
        const std::string Aside = AsideName(AppFolder, Staging, Manifest, *E);
        if (Exists(Dest) && !Exists(Aside) && !SetAside(Dest, Aside, Failure)) return false;
        if (!RenameOver(Staged, Dest, Failure)) return false;
        Changed.insert(FolderOf(Dest));
        if (Exists(Aside)) Changed.insert(FolderOf(Aside));
    }
    return SyncFolders(Changed, Failure);
}

// Puts back what a commit changed, backwards: each new entry goes back to the staging folder and
// the old one back to its name (the program from its backup), and the folders the install made
// are removed. What is left is the state before the commit, which a later run may commit again.
bool UndoInstall(const std::string& AppFolder, const std::string& Staging, const TManifest& Manifest,
                 TStepFailure& Failure) {
    const std::string Files = Staging + "files/";
    std::set<std::string> Changed = {AppFolder};
    const std::vector<const TEntry*> Order = CommitOrder(Manifest);
    bool Undone = true;
    for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
        const TEntry& E = **It;
        const std::string Staged = Files + E.Relative;
        const std::string Dest = AppFolder + E.Relative;
        if (E.Kind == 'd') continue;
        const std::string Aside = AsideName(AppFolder, Staging, Manifest, E);
        if (E.Kind == 'n') {
            InstallStep();
            if (KindOf(Dest) == EntryKind::Folder) {
                if (int Error = platform::RemoveFolder(Dest); Error != 0 && Error != ENOENT)
                    Undone = Step(Failure, Error, Dest) && Undone;
                Changed.insert(FolderOf(Dest));
            }
            // The file the folder replaced comes back.
            if (Exists(Aside) && !Exists(Dest) && !RenameOver(Aside, Dest, Failure)) Undone = false;
            continue;
        }
        if (!Exists(Staged) && Exists(Dest)) {
            // The new entry is in place: it goes back to the staging folder (as a second name where
            // the old one comes back, so the name is never empty; a folder that comes back needs the
            // name free), then the old one returns.
            InstallStep();
            int Error = Exists(Aside) && KindOf(Aside) != EntryKind::Folder ? platform::LinkPath(Dest, Staged) : EPERM;
            if (Error != 0) Error = platform::RenamePath(Dest, Staged);
            if (!Step(Failure, Error, Dest)) {
                Undone = false;
                continue;
            }
        }
        if (Exists(Aside) && !RenameOver(Aside, Dest, Failure)) Undone = false;
        Changed.insert(FolderOf(Dest));
    }
    return SyncFolders(Changed, Failure) && Undone;
}

// The list of entries goes first: without it a left-over staging folder is only removed.
void RemoveStaging(const std::string& Staging) {
    InstallStep();
    if (Exists(Staging + "manifest")) DeleteFileLogged(Staging + "manifest");
    DeleteDirectoryTree(Staging, true);
}

// False, with the error and the path in Failure, when the list could not be written and synced.
bool WriteManifest(const std::string& Staging, const TManifest& Manifest, TStepFailure& Failure) {
    InstallStep();
    const std::string Path = Staging + "manifest";
    const std::string Text = ManifestText(Manifest);
    platform::TFileHandle File = platform::InvalidFileHandle;
    int Error =
        platform::OpenFileHandle(Path, platform::TFileAccess::Write, platform::TFileCreation::CreateNew, true, File);
    std::size_t Moved = 0;
    if (Error == 0) Error = platform::WriteFileHandle(File, Text.data(), Text.size(), Moved);
    if (Error == 0) Error = platform::SyncFileHandle(File);
    if (File != platform::InvalidFileHandle) {
        if (int CloseError = platform::CloseFileHandle(File); Error == 0) Error = CloseError;
    }
    if (Error == 0) Error = platform::SyncFolder(Staging);
    return Step(Failure, Error, Path);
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
                        const TManifest& Manifest, const TStepFailure& Failure, const TStepFailure& UndoFailure) {
    const std::string Program = AppFolder + Manifest.Program;
    const bool OldProgram = Exists(Staging + "files/" + Manifest.Program);
    const bool Runs = Exists(Program);
    if (!StuckInstallsSaid().insert(Staging).second) return;
    // The undo's own failure may be elsewhere: either entry, fixed, lets the next run finish.
    const bool UndoElsewhere = UndoFailure.Failed() && UndoFailure.Path != Failure.Path;
    ReportError(
        ReplaceParams("The install of %1 in %2 could neither be completed nor undone: ", {Application, AppFolder}) +
        Failure.Cause + ReplaceParams(" at %1", {Failure.Path}) +
        (UndoElsewhere ? "; its undo: " + UndoFailure.Cause + ReplaceParams(" at %1", {UndoFailure.Path}) : "") + ". " +
        (!Runs ? ReplaceParams("The application has no program %1 yet. ", {Program})
         : OldProgram
             ? ReplaceParams("The old program %1 is in place and starts, with some of the new files. ", {Program})
             : ReplaceParams("The new program %1 is in place, with some of the old files. ", {Program})) +
        ReplaceParams("Fix or remove %1 and the next run completes the install from %2", {Failure.Path, Staging}) +
        (UndoElsewhere ? ReplaceParams(", or fix or remove %1 and it undoes the install.", {UndoFailure.Path}) : "."));
}

// A backup that exists is never replaced: the new one gets the first free name of the form
// "~app_1.2.3.4-2" (before the program's extension).
std::string FreeBackupName(const std::string& AppFolder, const std::string& Program, const std::string& Backup) {
    if (!platform::PathExists(AppFolder + Backup, false)) return Backup;
    const std::string::size_type Dot = Program.rfind('.');
    const std::string Ext = Dot == std::string::npos || Dot == 0 ? std::string() : Program.substr(Dot);
    const std::string Stem = Backup.ends_with(Ext) ? Backup.substr(0, Backup.size() - Ext.size()) : Backup;
    for (int N = 2;; ++N) {
        const std::string Name = Stem + "-" + std::to_string(N) + Ext;
        if (!platform::PathExists(AppFolder + Name, false)) {
            MainLogAdd("The backup " + AppFolder + Backup + " is kept; the program's backup is " + Name, mlInformation);
            return Name;
        }
    }
}

// RENOVO_TEST_RENAME_FAULT="[Link:]errno:skip:times[:path part]" fails renames of an install or
// its recovery, as a mount point or a refused entry does where the checks before the commit can
// not see it; with "Link:" it fails the second names that keep old entries aside instead, as a
// file system without hard links or the kernel's protection of other users' files does.
void InjectTestRenameFault() {
    static bool Done = false;
    if (Done) return;
    Done = true;
    std::optional<std::string> Value = platform::EnvironmentVariable("RENOVO_TEST_RENAME_FAULT");
    if (!Value) return;
    TArrayOfString Parts = Split(*Value, ':');
    platform::TFileSystemFault Fault;
    Fault.Op = platform::TFileSystemOp::Rename;
    if (!Parts.empty() && Parts[0] == "Link") {
        Fault.Op = platform::TFileSystemOp::Link;
        Parts.erase(Parts.begin());
    }
    if (Parts.size() < 3) return;
    Fault.Error = std::atoi(Parts[0].c_str());
    Fault.Skip = std::atoi(Parts[1].c_str());
    Fault.Times = std::atoi(Parts[2].c_str());
    if (Parts.size() > 3) Fault.PathPart = Parts[3];
    if (Fault.Times != 0) platform::InjectFileSystemFault(Fault);
}

// A name of the program or its backup in the application's folder.
bool PlainName(const std::string& Name) {
    return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos;
}

// A work folder counts as its run's while the run holds the folder's lock. Work folders are made
// and swept under one short lock (of the folder that holds them), so a sweep never sees a new
// folder before its run holds the folder's lock.
class TWorkFoldersGuard {
public:
    TWorkFoldersGuard() {
        if (int Error = platform::OpenFolderLock(AppTempDir, true, FFd); Error != 0)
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

std::string ManifestText(const TManifest& Manifest) {
    std::string Text = std::string(ManifestHeader) + "\n";
    Text += "p\t" + Manifest.Program + "\t" + Manifest.Backup + "\n";
    for (const TEntry& E : Manifest.Entries) Text += std::string(1, E.Kind) + "\t" + E.Relative + "\n";
    return Text;
}

bool ParseManifest(const std::string& Text, TManifest& Manifest) {
    TArrayOfString Lines = Split(Text, '\n');
    if (Lines.empty() || Lines[0] != ManifestHeader) return false;
    bool HasProgram = false;
    for (std::size_t I = 1; I < Lines.size(); ++I) {
        const std::string& Line = Lines[I];
        if (Line.empty()) continue;
        TArrayOfString Fields = Split(Line, '\t');
        if (Fields[0] == "p" && Fields.size() == 3 && PlainName(Fields[1]) && PlainName(Fields[2])) {
            Manifest.Program = Fields[1];
            Manifest.Backup = Fields[2];
            HasProgram = true;
        } else if (Fields.size() == 2 && Fields[0].size() == 1 &&
                   std::string_view("dfln").find(Fields[0][0]) != std::string_view::npos && !Fields[1].empty() &&
                   Fields[1].find("..") == std::string::npos && !Fields[1].starts_with('/')) {
            Manifest.Entries.push_back({Fields[0][0], Fields[1]});
        } else {
            return false;
        }
    }
    return HasProgram;
}

void RequestInstallStop() {
    StopFlag = 1;
}

bool InstallStopRequested() {
    return StopFlag != 0;
}

std::string FileNameOnly(const std::string& Path) {
    std::string::size_type Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

TUpdateLock::~TUpdateLock() {
    if (FHandle < 0) return;
    // Removed while still held: a run waiting on this file finds its name gone and makes a new one.
    platform::RemoveFileName(FFileName);
    platform::CloseFileHandle(FHandle);
}

bool TUpdateLock::Acquire(const TFileName& ExeFileName, const std::string& Application, const std::string& Address) {
    const std::string LockFileName = AppDataProgramDir + "~Update_" + PathKey(ExeFileName) + ".lock";
    const std::string Name = Application.empty() ? ExeFileName : Application;
    const auto Refuse = [&](const std::string& Cause) {
        if (Address.empty())
            ReportErrorParams("%1: the update of %2 can not be locked: " + Cause + "; nothing was changed.",
                              {Name, ExeFileName});
        else
            ReportErrorParams("%1: the update from %2 can not be locked: " + Cause + "; nothing was changed.",
                              {Name, Address});
        return false;
    };
    if (TStepFailure Failure; !MakeFolders(AppDataProgramDir, 0777, Failure))
        return Refuse(Failure.Cause + ReplaceParams(" at %1", {Failure.Path}));
    static const int WaitMs = EnvironmentNumber("RENOVO_TEST_LOCK_WAIT_MS") > 0
                                  ? EnvironmentNumber("RENOVO_TEST_LOCK_WAIT_MS")
                                  : UpdateLockWaitMs;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    int Error = 0;
    for (;;) {
        Error = platform::OpenLockFile(LockFileName, FHandle);
        while (Error == EWOULDBLOCK && std::chrono::steady_clock::now() < Until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Error = platform::TryLockFile(FHandle);
        }
        if (Error != 0 || platform::FileHandleHasName(FHandle, LockFileName)) break;
        // The holder removed the file as it let go: the lock of the file now named so counts.
        platform::CloseFileHandle(FHandle);
        FHandle = -1;
    }
    if (Error == 0) {
        FFileName = LockFileName;
        return true;
    }
    if (FHandle >= 0) platform::CloseFileHandle(FHandle);
    FHandle = -1;
    if (Error != EWOULDBLOCK) return Refuse(ErrorAt(Error, LockFileName));
    ReportWarningParams("%1: %2 is being updated by another run and is skipped.", {Name, ExeFileName});
    return false;
}

TWorkFolder::~TWorkFolder() {
    if (!FPath.empty()) DeleteDirectoryTree(FPath, true);
    platform::CloseLockFile(FLock);
}

bool TWorkFolder::Create(const std::string& InternalName, const std::string& Application, const std::string& Address) {
    std::string Template = AppTempDir + InternalName + ".XXXXXX";
    const auto Refuse = [&](const std::string& Cause) {
        ReportErrorParams("%1: the work folder for %2 can not be made: " + Cause + "; nothing was downloaded.",
                          {Application.empty() ? InternalName : Application, Address.empty() ? InternalName : Address});
        return false;
    };
    if (TStepFailure Failure; !MakeFolders(AppTempDir, 0777, Failure))
        return Refuse(Failure.Cause + ReplaceParams(" at %1", {Failure.Path}));
    bool Made = false;
    int Error = 0;
    {
        const TWorkFoldersGuard Guard;
        Error = platform::MakeUniqueFolder(Template);
        Made = Error == 0;
        if (Made) Error = platform::OpenFolderLock(Template, false, FLock);
    }
    if (Error != 0) {
        if (Made) platform::RemoveFolder(Template);
        return Refuse(ErrorAt(Error, Template));
    }
    FPath = Template + "/";
    return true;
}

void RemoveLeftoversOfEndedRuns() {
    std::vector<platform::FolderEntry> List;
    if (!AppTempDir.empty() && platform::ListFolder(AppTempDir, List, false) == 0) {
        const TWorkFoldersGuard Guard;
        if (Guard.Held()) {
            for (const platform::FolderEntry& E : List) {
                if (E.Kind != EntryKind::Folder || !WorkFolderName(E.Name)) continue;
                const std::string Path = AppTempDir + E.Name;
                platform::TFileHandle Fd = platform::InvalidFileHandle;
                if (platform::OpenFolderLock(Path, false, Fd) != 0) continue; // its run is alive
                MainLogAdd("Removing the work folder of an ended run " + Path, mlInformation);
                DeleteDirectoryTree(Path + "/", true);
                platform::CloseLockFile(Fd);
            }
        }
    }
    List.clear();
    if (AppDataProgramDir.empty() || platform::ListFolder(AppDataProgramDir, List, false) != 0) return;
    for (const platform::FolderEntry& E : List) {
        if (E.Kind != EntryKind::File || !E.Name.starts_with("~Update_") || !E.Name.ends_with(".lock")) continue;
        const std::string Path = AppDataProgramDir + E.Name;
        platform::TFileHandle Fd = platform::InvalidFileHandle;
        if (platform::OpenLockFile(Path, Fd) == 0 && platform::FileHandleHasName(Fd, Path))
            platform::RemoveFileName(Path);
        if (Fd != platform::InvalidFileHandle) platform::CloseFileHandle(Fd);
    }
}

namespace {

// Where a link leads by the text of each link on the way, also when nothing is at its end (as
// when an interrupted install moved the file aside): that entry's place, with its folder
// resolved. Empty, with ELOOP for a loop or ENOENT when even the folder is missing, otherwise.
std::string LinkedPlace(const std::string& Link, int& Error) {
    std::string Path = Link;
    for (int Hops = 0;; ++Hops) {
        platform::PathStatus Status;
        Error = platform::GetPathStatus(Path, Status, false);
        if (Error == ELOOP || Hops > 40) {
            Error = ELOOP;
            return {};
        }
        if (Error == 0 && Status.Kind != EntryKind::Link) return platform::RealPath(Path);
        if (Error != 0) break;
        std::string Text;
        if ((Error = platform::ReadLink(Path, Text)) != 0) return {};
        Path = Text.starts_with('/') ? Text : FolderOf(Path) + Text;
    }
    const std::string Name = FileNameOnly(Path);
    const std::string Folder = platform::RealPath(FolderOf(Path));
    if (Name.empty() || Name == "." || Name == ".." || Folder.empty()) {
        platform::PathStatus Status;
        Error = platform::GetPathStatus(FolderOf(Path), Status, true) == ELOOP ? ELOOP : ENOENT;
        return {};
    }
    Error = 0;
    return Folder + (Folder.ends_with('/') ? "" : "/") + Name;
}

} // namespace

TFileName ProgramFile(const TFileName& ExeFileName) {
    if (KindOf(ExeFileName) != EntryKind::Link) return ExeFileName;
    const std::string Real = platform::RealPath(ExeFileName);
    if (!Real.empty()) return Real;
    int Error = 0;
    const std::string Place = LinkedPlace(ExeFileName, Error);
    return Place.empty() ? ExeFileName : Place;
}

std::string ProgramLinkProblem(const TFileName& ExeFileName) {
    if (KindOf(ExeFileName) != EntryKind::Link || !platform::RealPath(ExeFileName).empty()) return {};
    int Error = 0;
    LinkedPlace(ExeFileName, Error);
    if (Error == ELOOP) return "is a link in a loop of links (" + SystemErrorText(ELOOP) + ")";
    std::string Text;
    platform::ReadLink(ExeFileName, Text);
    return ReplaceParams("is a link that leads to no file (%1)", {Text});
}

TFileName InstallStagingFolder(const TFileName& ExeFileName) {
    return FolderOf(ExeFileName) + "~" + FileNameOnly(ExeFileName) + ".install/";
}

bool FinishInterruptedInstall(const TFileName& ExeFileName, TRecovery* Outcome, const std::string& Application) {
    TRecovery Ignored;
    TRecovery& What = Outcome ? *Outcome : Ignored;
    What = TRecovery::Nothing;
    const std::string Staging = InstallStagingFolder(ExeFileName);
    if (!Exists(Staging)) return true;
    What = TRecovery::Failed;
    if (RecoveriesGivenUp().contains(Staging)) return false;
    InjectTestRenameFault();
    const std::string Name = Application.empty() ? ExeFileName : Application;
    if (!Exists(Staging + "manifest")) {
        MainLogAdd("Removing the unfinished install " + Staging, mlWarning);
        if (!DeleteDirectoryTree(Staging, true)) {
            RecoveriesGivenUp().insert(Staging);
            return false;
        }
        What = TRecovery::Undone;
        return true;
    }
    // The names as bytes, whatever their encoding.
    std::vector<U1> Bytes;
    TManifest Manifest;
    if (!ReadFileBytes(Staging + "manifest", Bytes) ||
        !ParseManifest(std::string(Bytes.begin(), Bytes.end()), Manifest)) {
        ReportErrorParams("The interrupted install of %1 in %2 can not be completed or undone: its list of entries "
                          "%3 is damaged. Check the application's files, then remove %2.",
                          {Name, Staging, Staging + "manifest"});
        RecoveriesGivenUp().insert(Staging);
        return false;
    }
    MainLogAdd("Completing the interrupted install " + Staging, mlWarning);
    const std::string AppFolder = FolderOf(ExeFileName);
    TStepFailure Failure;
    if (CommitInstall(AppFolder, Staging, Manifest, Failure)) {
        RemoveStaging(Staging);
        StuckInstallsSaid().erase(Staging);
        What = TRecovery::Completed;
        return true;
    }
    MainLogAdd("The interrupted install can not be completed: " + Failure.Cause + ": " + Failure.Path, mlWarning);
    TStepFailure UndoFailure;
    if (UndoInstall(AppFolder, Staging, Manifest, UndoFailure)) {
        RemoveStaging(Staging);
        StuckInstallsSaid().erase(Staging);
        What = TRecovery::Undone;
        return true;
    }
    ReportStuckInstall(Name, AppFolder, Staging, Manifest, Failure, UndoFailure);
    return false;
}

bool RecoverInterruptedInstall(const TFileName& ExeFileName, TRecovery* Outcome, const std::string& Application) {
    if (Outcome) *Outcome = TRecovery::Nothing;
    const std::string Staging = InstallStagingFolder(ExeFileName);
    if (!Exists(Staging)) return true;
    TUpdateLock Lock;
    if (!Lock.Acquire(ExeFileName, Application)) {
        if (Outcome) *Outcome = TRecovery::Failed;
        return false;
    }
    return FinishInterruptedInstall(ExeFileName, Outcome, Application);
}

namespace {

// A package whose entries all sit in one top folder that holds the program (the common way of
// packing a folder) is unwrapped: the top folder's content becomes the package.
bool UnwrapTopFolder(const TPackage& Package, const std::string& Staging, const std::string& Program) {
    const std::string Files = Staging + "files/";
    std::vector<platform::FolderEntry> List;
    if (platform::ListFolder(Files, List, false) != 0 || List.size() != 1 || List[0].Kind != EntryKind::Folder)
        return true;
    const std::string Top = List[0].Name;
    if (KindOf(Files + Top + "/" + Program) != EntryKind::File) return true;
    const std::string Wrapper = Staging + "wrapper";
    InstallStep();
    const auto Refuse = [&](int Error, const std::string& Path) {
        ReportError(PackageRefusal(Package, "its top folder could not be unwrapped (" + ErrorAt(Error, Path) + ")"));
        return false;
    };
    if (int Error = platform::MovePath(Staging + "files", Wrapper); Error != 0) return Refuse(Error, Files);
    if (int Error = platform::MovePath(Wrapper + "/" + Top, Staging + "files"); Error != 0)
        return Refuse(Error, Wrapper + "/" + Top);
    platform::RemoveFolder(Wrapper);
    MainLogAdd("The package's top folder " + Top + " is unwrapped", mlInformation);
    return true;
}

} // namespace

bool CanInstallInto(const TPackage& Package, const TFileName& ExeFileName) {
    std::string Folder = FolderOf(ExeFileName);
    while (Folder.size() > 1 && !Exists(Folder)) Folder = FolderOf(Folder.substr(0, Folder.size() - 1));
    const int Error = platform::CheckFolderWritable(Folder.empty() ? "." : Folder);
    if (Error == 0) return true;
    ReportError(PackageRefusal(Package, NotWritable(Folder, Error)));
    return false;
}

bool InstallPackage(const TPackage& Package, const TFileName& ExeFileName, const TFileName& BackupFileName) {
    if (!CanInstallInto(Package, ExeFileName)) return false;
    const std::string AppFolder = FolderOf(ExeFileName);
    const std::string Staging = InstallStagingFolder(ExeFileName);
    const std::string Files = Staging + "files/";
    TManifest Manifest{FileNameOnly(ExeFileName), FileNameOnly(BackupFileName), {}};
    if (!StorableName(Manifest.Program) || !StorableName(Manifest.Backup) || !PlainName(Manifest.Program) ||
        !PlainName(Manifest.Backup)) {
        ReportError(PackageRefusal(
            Package, ReplaceParams("the program %1 has a name that can not be installed", {ExeFileName})));
        return false;
    }
    Manifest.Backup = FreeBackupName(AppFolder, Manifest.Program, Manifest.Backup);
    const bool AppFolderExisted = Exists(AppFolder);
    if (!Exists(ExeFileName))
        ReportWarningParams(AppFolderExisted ? "%1 has no program %2 yet; the update installs it into %3."
                                             : "%1 has no program %2 yet; the update creates the folder %3.",
                            {Package.Application, ExeFileName, AppFolder});
    TStepFailure Failure;
    InstallStep();
    if (!MakeFolders(AppFolder, 0777, Failure) || !Step(Failure, platform::MakeFolder(Staging, 0700), Staging)) {
        ReportError(PackageRefusal(Package, Failure.Cause + ReplaceParams(" at %1", {Failure.Path})));
        return false;
    }
    const auto RemoveMadeFolder = [&] {
        if (!AppFolderExisted) platform::RemoveFolder(AppFolder);
    };
    const auto GiveUp = [&] {
        DeleteDirectoryTree(Staging, true);
        RemoveMadeFolder();
        MainLogAdd("Nothing of the package was installed in " + AppFolder, mlWarning);
        return false;
    };
    if (int Error = platform::MakeFolder(Files, 0700); Error != 0) {
        ReportError(PackageRefusal(Package, ErrorAt(Error, Files)));
        return GiveUp();
    }
    InstallStep();
    if (!Package.Unpack(Files) || InstallStopRequested()) return GiveUp();
    InjectTestFault();
    InjectTestRenameFault();
    if (!UnwrapTopFolder(Package, Staging, Manifest.Program)) return GiveUp();
    // Nothing is moved unless the package brings the program itself, as a file with content (an
    // archiver writes a special entry, such as a pipe, as an empty file).
    platform::PathStatus ProgramStatus;
    platform::GetPathStatus(Files + Manifest.Program, ProgramStatus, false);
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
    bool Staged = TStager(Package, AppFolder, Staging, Manifest).Run(Manifest.Entries);
    if (Staged && !WriteManifest(Staging, Manifest, Failure)) {
        ReportError(PackageRefusal(Package, Failure.Cause + ReplaceParams(" at %1", {Failure.Path})));
        Staged = false;
    }
    // A stop asked for while staging undoes the install; once the list is written it is completed.
    if (!Staged || InstallStopRequested()) return GiveUp();
    // From here on the install is completed or undone, by this run or, after an interruption, by
    // the next.
    if (CommitInstall(AppFolder, Staging, Manifest, Failure)) {
        RemoveStaging(Staging);
        return true;
    }
    TStepFailure UndoFailure;
    if (!UndoInstall(AppFolder, Staging, Manifest, UndoFailure)) {
        ReportStuckInstall(Package.Application, AppFolder, Staging, Manifest, Failure, UndoFailure);
        return false;
    }
    RemoveStaging(Staging);
    RemoveMadeFolder();
    ReportError(ReplaceParams("The package %1 of %2 could not be installed and was undone, the application is as "
                              "it was: ",
                              {Package.Source, Package.Application}) +
                Failure.Cause + ReplaceParams(" at %1.", {Failure.Path}));
    return false;
}
