#include "renovo/uInstall.h"

#include <cerrno>

#include "base/uLog.h"
#include "base/uMsg.h"
#include "platform/os/FaultPoints.h"
#include "platform/os/FileSystem.h"
#include "renovo/uRunWait.h"

namespace {

using platform::EntryKind;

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

// A package whose entries all sit in one top folder that holds the program (the common way of
// packing a folder) is unwrapped: the top folder's content becomes the package.
bool UnwrapTopFolder(const TPackage& Package, const std::string& Staging, const std::string& Program) {
    const std::string Files = Staging + "files/";
    const platform::Result<std::vector<platform::FolderEntry>> List = platform::ListFolder(Files, LinkItself);
    if (!List || List->size() != 1 || List->front().Kind != EntryKind::Folder) return true;
    const std::string Top = List->front().Name;
    const auto Refuse = [&](int Error, const std::string& Path) {
        ReportError(PackageRefusal(Package, "its top folder could not be unwrapped (" +
                                                SystemErrorText(platform::Error{Error, Path}) + ")"));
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
    std::string Folder = platform::FolderOf(ExeFileName);
    while (Folder.size() > 1) {
        const platform::Result<platform::PathStatus> Status = Look(Folder);
        if (!Status) {
            ReportError(PackageRefusal(Package, SystemErrorText(platform::Error{Status.ErrorCode(), Folder})));
            return false;
        }
        if (Status->Kind != EntryKind::Missing) break;
        Folder = platform::FolderOf(Folder.substr(0, Folder.size() - 1));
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
    const std::string AppFolder = platform::FolderOf(ExeFileName);
    TStaging Places = StagingOf(ExeFileName);
    const std::string& Staging = Places.Main;
    const std::string Files = Staging + "files/";
    TManifest Manifest;
    Manifest.Program = platform::FileNameOnly(ExeFileName);
    Manifest.Backup = platform::FileNameOnly(BackupFileName);
    if (!PlainEntryName(Manifest.Program) || !PlainEntryName(Manifest.Backup)) {
        ReportError(PackageRefusal(
            Package, ReplaceParams("the program %1 has a name that can not be installed", {ExeFileName})));
        return false;
    }
    Manifest.Backup = FreeBackupName(AppFolder, Manifest.Program, Manifest.Backup);
    const platform::Result<platform::PathStatus> AppFolderStatus = Look(AppFolder);
    const platform::Result<platform::PathStatus> ProgramThere = Look(ExeFileName);
    for (const platform::Result<platform::PathStatus>* Status : {&AppFolderStatus, &ProgramThere})
        if (!*Status) {
            ReportError(PackageRefusal(Package, SystemErrorText(Status->Failure())));
            return false;
        }
    // A folder that the update's lock made for it is one that the update makes.
    const bool AppFolderExisted = AppFolderStatus->Kind != EntryKind::Missing && !FolderMadeForLock(AppFolder);
    if (ProgramThere->Kind == EntryKind::Missing)
        ReportWarningParams(AppFolderExisted ? "%1 has no program %2 yet; the update installs it into %3."
                                             : "%1 has no program %2 yet; the update creates the folder %3.",
                            {Package.Application, ExeFileName, AppFolder});
    BeforeChange();
    platform::Result<void> Made = MakeFolders(AppFolder, 0777);
    if (Made) Made = platform::ResultOf(platform::MakeFolder(Staging, 0700), Staging);
    if (!Made) {
        ReportError(PackageRefusal(Package, SystemErrorText(Made.Failure())));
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
        RemoveStagingFolders(Package.Application, Places);
        RemoveMadeFolder();
        MainLogAdd("Nothing of the package was installed in " + AppFolder, mlWarning);
        return false;
    };
    if (int Error = platform::MakeFolder(Files, 0700); Error != 0) {
        ReportError(PackageRefusal(Package, SystemErrorText(platform::Error{Error, Files})));
        return GiveUp();
    }
    // Opened before the package is written there, so that its sync also tells of a file whose
    // writeback failed when another process saw that first.
    platform::FileSystemSync Disk;
    if (const platform::Result<void> Opened = Disk.Open(Files); !Opened) {
        ReportError(PackageRefusal(Package, SystemErrorText(Opened.Failure())));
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
        ReportError(PackageRefusal(Package, SystemErrorText(Unpacked.Failure())));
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
    // Many files take long to check and write to disk: the window goes on meanwhile, and a stop or
    // the program's end cuts the staging, which leaves the application as it was.
    bool Staged = false;
    RunWait(
        [&](const platform::CancelToken& Cancel) { Staged = StagePackage(Package, Places, Manifest, Disk, Cancel); });
    if (Staged) {
        if (const platform::Result<void> Written = WriteManifest(Staging, Manifest); !Written) {
            ReportError(PackageRefusal(Package, SystemErrorText(Written.Failure())));
            Staged = false;
        }
    }
    // A stop asked for while staging undoes the install; once the list is written it is completed.
    if (!Staged || InstallStopRequested()) return GiveUp();
    // From here on the install is completed or undone, by this run or, after an interruption, by
    // the next.
    const TCommitResult Result = CommitOrUndo(Package.Application, Places, Manifest, TFinisher::Install);
    if (Result.Outcome != TCommitOutcome::Undone) return Result.Outcome == TCommitOutcome::Committed;
    RemoveMadeFolder();
    ReportError(ReplaceParams("The package %1 of %2 could not be installed and was undone, the application is as "
                              "it was: ",
                              {Package.Source, Package.Application}) +
                SystemErrorText(Result.Commit.Failure()) + ".");
    return false;
}
