#include "renovo/uInstall.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>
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
// "op:errno:skip:partial[:path part]" injects a file fault (op Open, Read or Write) when staging
// begins, so a full disk or a refused file can be shown on the real program;
// RENOVO_TEST_LOCK_WAIT_MS shortens the wait for another run.
int EnvironmentNumber(const char* Name) {
    std::optional<std::string> Value = platform::EnvironmentVariable(Name);
    return Value ? std::atoi(Value->c_str()) : 0;
}

void InstallStep() {
    static const int KillAt = EnvironmentNumber("RENOVO_TEST_KILL_AT_STEP");
    static int Steps = 0;
    if (KillAt > 0 && ++Steps == KillAt) std::raise(SIGKILL);
}

void InjectTestFault() {
    std::optional<std::string> Value = platform::EnvironmentVariable("RENOVO_TEST_INSTALL_FAULT");
    if (!Value) return;
    TArrayOfString Parts = Split(*Value, ':');
    if (Parts.size() < 4) return;
    platform::TFileFault Fault;
    Fault.Op = Parts[0] == "Open"   ? platform::TFileOp::Open
               : Parts[0] == "Read" ? platform::TFileOp::Read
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

struct TEntry {
    char Kind; // 'd' folder, 'f' file, 'l' link
    std::string Relative;
};

struct TManifest {
    std::string Program; // names in the application folder
    std::string Backup;
    std::vector<TEntry> Entries;
};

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
        if (Fields[0] == "p" && Fields.size() == 3) {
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

bool AskAfter(int Error, const std::string& Text) {
    return AskErrorQuestion(SystemErrorText(Error) + "\n" + Text);
}

// Copies one file into the staging folder; 0 or the errno of the failure (the copy is then gone).
int CopyFile(const std::string& Source, const std::string& Dest, unsigned Mode) {
    using namespace platform;
    TFileHandle In = InvalidFileHandle, Out = InvalidFileHandle;
    int Error = OpenFileHandle(Source, TFileAccess::Read, TFileCreation::OpenExisting, true, In);
    if (Error != 0) return Error;
    Error = OpenFileHandle(Dest, TFileAccess::Write, TFileCreation::CreateNew, true, Out);
    if (Error != 0) {
        CloseFileHandle(In);
        return Error;
    }
    std::vector<char> Buffer(1 << 20);
    while (Error == 0) {
        std::size_t Read = 0, Written = 0;
        Error = ReadFileHandle(In, Buffer.data(), Buffer.size(), Read);
        if (Error != 0 || Read == 0) break;
        Error = WriteFileHandle(Out, Buffer.data(), Read, Written);
        if (Error == 0 && Written != Read) Error = EIO;
    }
    if (Error == 0) Error = SetFileHandleMode(Out, Mode & 0777);
    // Synced before the list of entries is written, so a power cut after it finds whole files.
    if (Error == 0) Error = SyncFileHandle(Out);
    CloseFileHandle(In);
    if (int CloseError = CloseFileHandle(Out); Error == 0) Error = CloseError;
    if (Error != 0) RemoveFileName(Dest);
    return Error;
}

// Copies the unpacked tree into the staging folder and lists what it staged. Nothing of the
// application is changed here; every entry that could not be put in place later is refused now.
class TStager {
public:
    TStager(std::string Source, std::string AppFolder, std::string Files)
        : FSource(std::move(Source)), FApp(std::move(AppFolder)), FFiles(std::move(Files)),
          FAppReal(std::filesystem::path(FApp).lexically_normal()) {}

    bool Run(std::vector<TEntry>& Entries) {
        StageFolder("");
        Entries = std::move(FEntries);
        return FComplete;
    }

private:
    void StageFolder(const std::string& Relative) {
        std::vector<platform::FolderEntry> List;
        if (int Error = platform::ListFolder(FSource + Relative, List, false); Error != 0) {
            ReportIOError(FSource + Relative, Error);
            FComplete = false;
            return;
        }
        std::vector<std::string> Names;
        for (const platform::FolderEntry& E : List) Names.push_back(E.Name);
        std::sort(Names.begin(), Names.end());
        for (const std::string& Name : Names) {
            // After a failed copy (a full disk, a refused file) nothing more is copied.
            if (FCopyFailed) return;
            StageEntry(Relative + Name);
        }
    }

    void StageEntry(const std::string& Relative) {
        const std::string Source = FSource + Relative;
        const std::string Staged = FFiles + Relative;
        const std::string Dest = FApp + Relative;
        unsigned Mode = 0;
        const EntryKind Kind = KindOf(Source, &Mode);
        const EntryKind Existing = KindOf(Dest);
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
            if (int Error = platform::MakeFolder(Staged, (Mode & 0777) | 0700); Error != 0) {
                ReportIOError(Staged, Error);
                FComplete = FCopyFailed = false;
                return;
            }
            FEntries.push_back({'d', Relative});
            StageFolder(Relative + "/");
        } else if (Existing == EntryKind::Folder) {
            ReportIOErrorText(Dest, "Is a folder");
            FComplete = false;
        } else if (Kind == EntryKind::File) {
            MainLogAdd("Copy file \"" + Source + "\" to \"" + Staged + "\"", mlDebug);
            InstallStep();
            for (;;) {
                const int Error = CopyFile(Source, Staged, Mode);
                if (Error == 0) break;
                if (!AskAfter(Error, "During copying file \n" + Source + "\nto\n" + Staged)) {
                    FComplete = false;
                    FCopyFailed = true;
                    return;
                }
            }
            FEntries.push_back({'f', Relative});
        } else if (Kind == EntryKind::Link) {
            StageLink(Source, Staged, Dest, Relative);
        } else {
            Refuse("%1 is not a file, folder or link and is not installed.", {Relative});
        }
    }

    void StageLink(const std::string& Source, const std::string& Staged, const std::string& Dest,
                   const std::string& Relative) {
        std::string Target(4096, '\0');
        ssize_t N = readlink(Source.c_str(), Target.data(), Target.size());
        if (N < 0 || N >= static_cast<ssize_t>(Target.size())) {
            ReportIOError(Source, N < 0 ? errno : ENAMETOOLONG);
            FComplete = false;
            return;
        }
        Target.resize(static_cast<std::size_t>(N));
        std::filesystem::path Resolved =
            Target.starts_with('/') ? std::filesystem::path(Target) : std::filesystem::path(FolderOf(Dest)) / Target;
        std::filesystem::path Inside = Resolved.lexically_normal().lexically_relative(FAppReal);
        if (Inside.empty() || *Inside.begin() == "..") {
            Refuse("The link %1 points to %2 outside the application folder and is not installed.", {Relative, Target});
            return;
        }
        InstallStep();
        for (;;) {
            const int Error = platform::CopyLink(Source, Staged);
            if (Error == 0) break;
            if (!AskAfter(Error, "During copying file \n" + Source + "\nto\n" + Staged)) {
                FComplete = false;
                FCopyFailed = true;
                return;
            }
        }
        FEntries.push_back({'l', Relative});
    }

    void Refuse(const std::string& Text, const TArrayOfString& Params) {
        ReportWarningParams(Text, Params);
        FComplete = false;
    }

    std::string FSource;
    std::string FApp;
    std::string FFiles;
    std::filesystem::path FAppReal;
    std::vector<TEntry> FEntries;
    bool FComplete = true;
    bool FCopyFailed = false;
};

// Puts the staged entries in place: the program goes to its backup name while its new file is
// still staged, folders are made, files and links are renamed over their targets. Each step looks
// at what is there first, so a run that was interrupted is completed by running it again.
bool CommitInstall(const std::string& AppFolder, const std::string& Files, const TManifest& Manifest) {
    const bool PackageHasProgram = std::any_of(Manifest.Entries.begin(), Manifest.Entries.end(), [&](const TEntry& E) {
        return E.Kind != 'd' && E.Relative == Manifest.Program;
    });
    const std::string Program = AppFolder + Manifest.Program;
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
            continue;
        }
        if (!Exists(Staged)) continue; // put in place before an interruption
        InstallStep();
        for (;;) {
            const int Error = platform::ReplaceFileByRename(Staged, Dest);
            if (Error == 0) break;
            if (!AskAfter(Error, Staged + "\n" + Dest)) return false;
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

} // namespace

std::string FileNameOnly(const std::string& Path) {
    std::string::size_type Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string FolderOf(const std::string& Path) {
    std::string::size_type Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

TUpdateLock::~TUpdateLock() {
    if (FHandle >= 0) platform::CloseFileHandle(FHandle);
}

bool TUpdateLock::Acquire(const TFileName& ExeFileName) {
    const std::string LockFileName = AppDataProgramDir + "~Update_" + PathKey(ExeFileName) + ".lock";
    if (!CreateDirectoryTree(AppDataProgramDir)) return false;
    int Error = platform::OpenLockFile(LockFileName, FHandle);
    static const int WaitMs = EnvironmentNumber("RENOVO_TEST_LOCK_WAIT_MS") > 0
                                  ? EnvironmentNumber("RENOVO_TEST_LOCK_WAIT_MS")
                                  : UpdateLockWaitMs;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (Error == EWOULDBLOCK && std::chrono::steady_clock::now() < Until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Error = platform::TryLockFile(FHandle);
    }
    if (Error == 0) return true;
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
}

bool TWorkFolder::Create(const std::string& InternalName) {
    std::string Template = AppTempDir + InternalName + ".XXXXXX";
    if (!CreateDirectoryTree(AppTempDir)) return false;
    if (mkdtemp(Template.data()) == nullptr) {
        ReportIOError(Template, errno);
        return false;
    }
    FPath = Template + "/";
    return true;
}

TFileName InstallStagingFolder(const TFileName& ExeFileName) {
    return FolderOf(ExeFileName) + "~" + FileNameOnly(ExeFileName) + ".install/";
}

bool FinishInterruptedInstall(const TFileName& ExeFileName) {
    const std::string Staging = InstallStagingFolder(ExeFileName);
    if (!Exists(Staging)) return true;
    if (!Exists(Staging + "manifest")) {
        MainLogAdd("Removing the unfinished install " + Staging, mlWarning);
        return DeleteDirectoryTree(Staging, true);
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
    return true;
}

bool RecoverInterruptedInstall(const TFileName& ExeFileName) {
    if (!Exists(InstallStagingFolder(ExeFileName))) return true;
    TUpdateLock Lock;
    return Lock.Acquire(ExeFileName) && FinishInterruptedInstall(ExeFileName);
}

bool InstallPackage(const std::string& WorkFolder, const TFileName& ExeFileName, const TFileName& BackupFileName) {
    const std::string AppFolder = FolderOf(ExeFileName);
    const std::string Staging = InstallStagingFolder(ExeFileName);
    const std::string Files = Staging + "files/";
    TManifest Manifest{FileNameOnly(ExeFileName), FileNameOnly(BackupFileName), {}};
    if (!StorableName(Manifest.Program) || !StorableName(Manifest.Backup)) {
        ReportErrorParams("%1 has a name that can not be installed.", {ExeFileName});
        return false;
    }
    const bool AppFolderExisted = Exists(AppFolder);
    if (!CreateDirectoryTree(AppFolder)) return false;
    InstallStep();
    for (const std::string& Folder : {Staging, Files}) {
        if (int Error = platform::MakeFolder(Folder, 0700); Error != 0) {
            ReportIOError(Folder, Error);
            if (Folder == Files) DeleteDirectoryTree(Staging, true);
            return false;
        }
    }
    InjectTestFault();
    bool Staged = TStager(WorkFolder, AppFolder, Files).Run(Manifest.Entries);
    if (Staged) Staged = WriteManifest(Staging, Manifest);
    if (!Staged) {
        DeleteDirectoryTree(Staging, true);
        if (!AppFolderExisted) platform::RemoveFolder(AppFolder);
        MainLogAdd("Nothing of the package was installed in " + AppFolder, mlWarning);
        return false;
    }
    // From here on the install is completed, by this run or, after an interruption, by the next.
    if (!CommitInstall(AppFolder, Files, Manifest)) return false;
    RemoveStaging(Staging);
    return true;
}
