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
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/ProcessInfo.h"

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

volatile std::sig_atomic_t StopFlag = 0;

bool AskAfter(int Error, const std::string& Text) {
    return AskErrorQuestion(SystemErrorText(Error) + "\n" + Text);
}

// Checks the unpacked tree in the staging folder, gives its files the modes they need, syncs every
// file and folder and lists what it staged. Nothing of the application is changed here; every entry
// that could not be put in place later is refused now.
class TStager {
public:
    TStager(std::string AppFolder, std::string Staging, const TManifest& Manifest)
        : FApp(std::move(AppFolder)), FFiles(Staging + "files/"), FManifest(Manifest),
          FAppReal(std::filesystem::path(FApp).lexically_normal()),
          FStagingReal(std::filesystem::path(Staging).lexically_normal()) {}

    bool Run(std::vector<TEntry>& Entries) {
        StageFolder("");
        // Every file's writeback was started while staging: the syncs now mostly wait for one
        // journal commit, not one each.
        for (const std::string& File : FFilesToSync)
            if (!FComplete || !Sync(File, false)) break;
        if (FComplete) Sync(FFiles, true);
        Entries = std::move(FEntries);
        return FComplete;
    }

private:
    // A name that the package must not bring into the application's folder: the backup of the
    // program (any version of it) or an install's staging folder.
    bool ReservedName(const std::string& Name) const {
        const std::string Stem = RemoveFileExt(FManifest.Program);
        return Name == FManifest.Backup || Name.starts_with("~" + Stem + "_") ||
               (Name.starts_with("~") && Name.ends_with(".install"));
    }

    void StageFolder(const std::string& Relative) {
        std::vector<platform::FolderEntry> List;
        if (int Error = platform::ListFolder(FFiles + Relative, List, false); Error != 0) {
            ReportIOError(FFiles + Relative, Error);
            FComplete = false;
            return;
        }
        std::vector<std::string> Names;
        for (const platform::FolderEntry& E : List) Names.push_back(E.Name);
        std::sort(Names.begin(), Names.end());
        for (const std::string& Name : Names) {
            // After a failed sync (a full disk, a refused file) nothing more is looked at.
            if (FSyncFailed) return;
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
            StageEntry(Relative + Name);
        }
        if (!Relative.empty() && FComplete && !FSyncFailed) Sync(FFiles + Relative, true);
    }

    void StageEntry(const std::string& Relative) {
        const std::string Staged = FFiles + Relative;
        const std::string Dest = FApp + Relative;
        unsigned Mode = 0;
        const EntryKind Kind = KindOf(Staged, &Mode);
        unsigned ExistingMode = 0;
        const EntryKind Existing = KindOf(Dest, &ExistingMode);
        if (!StorableName(Relative)) {
            Refuse("%1 has a name that can not be installed.", {Relative});
        } else if (Kind == EntryKind::Folder) {
            // Never write through a link or over a file standing where a folder comes.
            if (Existing != EntryKind::Missing && Existing != EntryKind::Folder) {
                ReportIOErrorText(Dest, "Not a folder");
                FComplete = false;
                return;
            }
            InstallStep();
            // The install needs to read and fill the folder, whatever mode the package gave it.
            if ((Mode & 0700) != 0700) {
                if (int Error = platform::SetPathMode(Staged, (Mode & 0777) | 0700); Error != 0) {
                    ReportIOError(Staged, Error);
                    FComplete = false;
                    return;
                }
            }
            FEntries.push_back({'d', Relative});
            StageFolder(Relative + "/");
        } else if (Existing == EntryKind::Folder) {
            ReportIOErrorText(Dest, "Is a folder");
            FComplete = false;
        } else if (Kind == EntryKind::File) {
            InstallStep();
            if (PrepareFile(Staged, FileMode(Relative, Mode, Existing, ExistingMode))) {
                FEntries.push_back({'f', Relative});
                FFilesToSync.push_back(Staged);
            }
        } else if (Kind == EntryKind::Link) {
            StageLink(Staged, Dest, Relative);
        } else {
            Refuse("%1 is not a file, folder or link and is not installed.", {Relative});
        }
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
        ReportIOError(Path, Error);
        FComplete = false;
        FSyncFailed = true;
        return false;
    }

    void StageLink(const std::string& Staged, const std::string& Dest, const std::string& Relative) {
        std::string Target;
        if (int Error = platform::ReadLink(Staged, Target); Error != 0) {
            ReportIOError(Staged, Error);
            FComplete = false;
            return;
        }
        std::filesystem::path Resolved =
            Target.starts_with('/') ? std::filesystem::path(Target) : std::filesystem::path(FolderOf(Dest)) / Target;
        Resolved = Resolved.lexically_normal();
        std::filesystem::path Inside = Resolved.lexically_relative(FAppReal);
        std::filesystem::path InStaging = Resolved.lexically_relative(FStagingReal);
        // A link into the staging folder would point into nothing once the install is done.
        if (Inside.empty() || *Inside.begin() == ".." || (!InStaging.empty() && *InStaging.begin() != "..")) {
            Refuse("The link %1 points to %2 outside the application folder and is not installed.", {Relative, Target});
            return;
        }
        InstallStep();
        FEntries.push_back({'l', Relative});
    }

    void Refuse(const std::string& Text, const TArrayOfString& Params) {
        ReportWarningParams(Text, Params);
        FComplete = false;
    }

    std::string FApp;
    std::string FFiles;
    const TManifest& FManifest;
    std::filesystem::path FAppReal;
    std::filesystem::path FStagingReal;
    std::vector<TEntry> FEntries;
    std::vector<std::string> FFilesToSync;
    bool FComplete = true;
    bool FSyncFailed = false;
};

// Puts the staged entries in place: the program goes to its backup name while its new file is
// still staged, folders are made, files and links are renamed over their targets. Each step looks
// at what is there first, so a run that was interrupted is completed by running it again. The
// folders that changed are synced once at the end: until then the list of entries stays, and a
// rename that a power cut undid is made again by the next run.
bool CommitInstall(const std::string& AppFolder, const std::string& Files, const TManifest& Manifest) {
    const bool PackageHasProgram = std::any_of(Manifest.Entries.begin(), Manifest.Entries.end(), [&](const TEntry& E) {
        return E.Kind != 'd' && E.Relative == Manifest.Program;
    });
    const std::string Program = AppFolder + Manifest.Program;
    std::set<std::string> Changed = {AppFolder};
    if (!Manifest.Program.empty() && Exists(Program) && (!PackageHasProgram || Exists(Files + Manifest.Program))) {
        InstallStep();
        if (!MoveFileWithRetry(Program, AppFolder + Manifest.Backup)) return false;
    }
    for (const TEntry& E : Manifest.Entries) {
        const std::string Staged = Files + E.Relative;
        const std::string Dest = AppFolder + E.Relative;
        if (E.Kind == 'd') {
            const EntryKind Existing = KindOf(Dest);
            if (Existing == EntryKind::Folder) continue;
            if (Existing != EntryKind::Missing) {
                ReportIOErrorText(Dest, "Not a folder");
                return false;
            }
            unsigned Mode = 0755;
            KindOf(Staged, &Mode);
            InstallStep();
            if (int Error = platform::MakeFolder(Dest, Mode & 0777); Error != 0 && Error != EEXIST) {
                ReportIOError(Dest, Error);
                return false;
            }
            Changed.insert(FolderOf(Dest));
            continue;
        }
        if (!Exists(Staged)) continue; // put in place before an interruption
        InstallStep();
        for (;;) {
            const int Error = platform::RenamePath(Staged, Dest);
            if (Error == 0) break;
            if (!AskAfter(Error, Staged + "\n" + Dest)) return false;
        }
        Changed.insert(FolderOf(Dest));
    }
    for (const std::string& Folder : Changed) {
        if (int Error = platform::SyncFolder(Folder); Error != 0) {
            ReportIOError(Folder, Error);
            return false;
        }
    }
    return true;
}

// The list of entries goes first: without it a left-over staging folder is only removed.
void RemoveStaging(const std::string& Staging) {
    InstallStep();
    if (Exists(Staging + "manifest")) DeleteFileLogged(Staging + "manifest");
    DeleteDirectoryTree(Staging, true);
}

bool WriteManifest(const std::string& Staging, const TManifest& Manifest) {
    InstallStep();
    TFile File;
    File.SetCharset(fcAnsi);
    if (!File.Open(Staging + "manifest", fmRewrite)) return false;
    const bool Written = File.WriteNoConversion(ManifestText(Manifest));
    const bool Closed = Written ? File.Close() : File.Close(false, true);
    return Written && Closed;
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
                   std::string_view("dfl").find(Fields[0][0]) != std::string_view::npos && !Fields[1].empty() &&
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

std::string FolderOf(const std::string& Path) {
    std::string::size_type Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

TUpdateLock::~TUpdateLock() {
    if (FHandle < 0) return;
    // Removed while still held: a run waiting on this file finds its name gone and makes a new one.
    platform::RemoveFileName(FFileName);
    platform::CloseFileHandle(FHandle);
}

bool TUpdateLock::Acquire(const TFileName& ExeFileName) {
    const std::string LockFileName = AppDataProgramDir + "~Update_" + PathKey(ExeFileName) + ".lock";
    if (!CreateDirectoryTree(AppDataProgramDir)) return false;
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
    if (Error == EWOULDBLOCK)
        ReportWarningParams("%1 is being updated by another run and is skipped.", {ExeFileName});
    else
        ReportIOError(LockFileName, Error);
    return false;
}

TWorkFolder::~TWorkFolder() {
    if (!FPath.empty()) DeleteDirectoryTree(FPath, true);
    platform::CloseLockFile(FLock);
}

bool TWorkFolder::Create(const std::string& InternalName) {
    std::string Template = AppTempDir + InternalName + ".XXXXXX";
    if (!CreateDirectoryTree(AppTempDir)) return false;
    bool Made = false;
    int Error = 0;
    {
        const TWorkFoldersGuard Guard;
        Error = platform::MakeUniqueFolder(Template);
        Made = Error == 0;
        if (Made) Error = platform::OpenFolderLock(Template, false, FLock);
    }
    if (Error != 0) {
        ReportIOError(Template, Error);
        if (Made) platform::RemoveFolder(Template);
        return false;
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

TFileName InstallStagingFolder(const TFileName& ExeFileName) {
    return FolderOf(ExeFileName) + "~" + FileNameOnly(ExeFileName) + ".install/";
}

bool FinishInterruptedInstall(const TFileName& ExeFileName, TRecovery* Outcome) {
    TRecovery Ignored;
    TRecovery& What = Outcome ? *Outcome : Ignored;
    What = TRecovery::Nothing;
    const std::string Staging = InstallStagingFolder(ExeFileName);
    if (!Exists(Staging)) return true;
    What = TRecovery::Failed;
    if (!Exists(Staging + "manifest")) {
        MainLogAdd("Removing the unfinished install " + Staging, mlWarning);
        if (!DeleteDirectoryTree(Staging, true)) return false;
        What = TRecovery::Undone;
        return true;
    }
    // The names as bytes, whatever their encoding.
    std::vector<U1> Bytes;
    TManifest Manifest;
    if (!ReadFileBytes(Staging + "manifest", Bytes) ||
        !ParseManifest(std::string(Bytes.begin(), Bytes.end()), Manifest)) {
        ReportErrorParams("The interrupted install in %1 can not be completed.", {Staging});
        return false;
    }
    MainLogAdd("Completing the interrupted install " + Staging, mlWarning);
    if (!CommitInstall(FolderOf(ExeFileName), Staging + "files/", Manifest)) return false;
    RemoveStaging(Staging);
    What = TRecovery::Completed;
    return true;
}

bool RecoverInterruptedInstall(const TFileName& ExeFileName, TRecovery* Outcome) {
    if (Outcome) *Outcome = TRecovery::Nothing;
    if (!Exists(InstallStagingFolder(ExeFileName))) return true;
    TUpdateLock Lock;
    if (!Lock.Acquire(ExeFileName)) {
        if (Outcome) *Outcome = TRecovery::Failed;
        return false;
    }
    return FinishInterruptedInstall(ExeFileName, Outcome);
}

namespace {

// A package whose entries all sit in one top folder that holds the program (the common way of
// packing a folder) is unwrapped: the top folder's content becomes the package.
bool UnwrapTopFolder(const std::string& Staging, const std::string& Program) {
    const std::string Files = Staging + "files/";
    std::vector<platform::FolderEntry> List;
    if (platform::ListFolder(Files, List, false) != 0 || List.size() != 1 || List[0].Kind != EntryKind::Folder)
        return true;
    const std::string Top = List[0].Name;
    if (KindOf(Files + Top + "/" + Program) != EntryKind::File) return true;
    const std::string Wrapper = Staging + "wrapper";
    InstallStep();
    if (int Error = platform::MovePath(Staging + "files", Wrapper); Error != 0) {
        ReportIOError(Files, Error);
        return false;
    }
    if (int Error = platform::MovePath(Wrapper + "/" + Top, Staging + "files"); Error != 0) {
        ReportIOError(Wrapper + "/" + Top, Error);
        return false;
    }
    platform::RemoveFolder(Wrapper);
    MainLogAdd("The package's top folder " + Top + " is unwrapped", mlInformation);
    return true;
}

} // namespace

bool InstallPackage(const TPackage& Package, const TFileName& ExeFileName, const TFileName& BackupFileName) {
    const std::string AppFolder = FolderOf(ExeFileName);
    const std::string Staging = InstallStagingFolder(ExeFileName);
    const std::string Files = Staging + "files/";
    TManifest Manifest{FileNameOnly(ExeFileName), FileNameOnly(BackupFileName), {}};
    if (!StorableName(Manifest.Program) || !StorableName(Manifest.Backup) || !PlainName(Manifest.Program) ||
        !PlainName(Manifest.Backup)) {
        ReportErrorParams("%1 has a name that can not be installed.", {ExeFileName});
        return false;
    }
    const bool AppFolderExisted = Exists(AppFolder);
    if (!Exists(ExeFileName))
        ReportWarningParams(AppFolderExisted ? "%1 has no program %2 yet; the update installs it into %3."
                                             : "%1 has no program %2 yet; the update creates the folder %3.",
                            {Package.Application, ExeFileName, AppFolder});
    if (!CreateDirectoryTree(AppFolder)) return false;
    InstallStep();
    if (int Error = platform::MakeFolder(Staging, 0700); Error != 0) {
        ReportIOError(Staging, Error);
        return false;
    }
    const auto GiveUp = [&] {
        DeleteDirectoryTree(Staging, true);
        if (!AppFolderExisted) platform::RemoveFolder(AppFolder);
        MainLogAdd("Nothing of the package was installed in " + AppFolder, mlWarning);
        return false;
    };
    if (int Error = platform::MakeFolder(Files, 0700); Error != 0) {
        ReportIOError(Files, Error);
        return GiveUp();
    }
    InstallStep();
    if (!Package.Unpack(Files) || InstallStopRequested()) return GiveUp();
    InjectTestFault();
    if (!UnwrapTopFolder(Staging, Manifest.Program)) return GiveUp();
    // Nothing is moved unless the package brings the program itself.
    if (KindOf(Files + Manifest.Program) != EntryKind::File) {
        ReportErrorParams("The package %1 of %2 holds no program %3 (also not in a single top folder); nothing "
                          "was installed.",
                          {Package.Source, Package.Application, Manifest.Program});
        return GiveUp();
    }
    bool Staged = TStager(AppFolder, Staging, Manifest).Run(Manifest.Entries);
    if (Staged) Staged = WriteManifest(Staging, Manifest) && platform::SyncFolder(Staging) == 0;
    // A stop asked for while staging undoes the install; once the list is written it is completed.
    if (!Staged || InstallStopRequested()) return GiveUp();
    // From here on the install is completed, by this run or, after an interruption, by the next.
    if (!CommitInstall(AppFolder, Files, Manifest)) return false;
    RemoveStaging(Staging);
    return true;
}
