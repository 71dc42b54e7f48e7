#include "renovo/uCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "base/uCSVFile.h"
#include "base/uCustomUser.h"
#include "base/uDIniFile.h"
#include "base/uExtProcess.h"
#include "base/uFile.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "base/uWatch.h"
#include "evaluator/uInputFormat.h"
#include "frame/uWebUpdate.h"
#include "renovo/uInstall.h"

namespace {

constexpr int TableColumnCount = 8;
constexpr const char* OptionsSection = "Options";

TProgressHooks& ProgressHooks() {
    static TProgressHooks Hooks;
    return Hooks;
}

void SetStatusMax(int Max) {
    if (ProgressHooks().SetStatusMax) ProgressHooks().SetStatusMax(Max);
}
void SetStatusProgress(int Progress) {
    if (ProgressHooks().SetStatusProgress) ProgressHooks().SetStatusProgress(Progress);
}
bool StopRequested() {
    return ProgressHooks().StopRequested && ProgressHooks().StopRequested();
}

TProjectVersion ParseVersion(const std::string& Text) {
    TProjectVersion Version{};
    TextToProjectVersion(Text, nullptr, Version);
    return Version;
}

S4 ParseId(const std::string& Text) {
    return ParseIntByFormat(Text, ifIO);
}

std::string FileExtOf(const std::string& FileName) {
    std::string Name = FileNameOnly(FileName);
    std::string::size_type Dot = Name.rfind('.');
    return Dot == std::string::npos || Dot == 0 ? std::string() : Name.substr(Dot);
}

bool IsRegularFile(const std::string& Path) {
    struct stat Info {};
    return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

struct TReloadState {
    int Holds = 0;
    std::vector<std::pair<TFileName, void (*)(const TFileName&)>> Waiting;
    std::function<void(const TTableReload&)> Hook;
};

TReloadState& ReloadState() {
    static TReloadState State;
    return State;
}

void RunReload(const TFileName& FileName, void (*Reader)(const TFileName&)) {
    const TTableReload Reload = [&] { Reader(FileName); };
    if (ReloadState().Hook)
        ReloadState().Hook(Reload);
    else
        Reload();
}

// The watch list's reload routine of a table: at once, or when the holds are gone.
void ReloadTable(const TFileName& FileName, void (*Reader)(const TFileName&)) {
    TReloadState& State = ReloadState();
    if (State.Holds > 0) {
        const std::pair<TFileName, void (*)(const TFileName&)> Entry{FileName, Reader};
        if (std::find(State.Waiting.begin(), State.Waiting.end(), Entry) == State.Waiting.end())
            State.Waiting.push_back(Entry);
        return;
    }
    const TReloadHold Hold;
    RunReload(FileName, Reader);
}

void WatchApplications(const TFileName& FileName) {
    AddWatchedFile(FileName, [](const TFileName& F) { ReloadTable(F, ReadApplications); });
}

void WatchLastStatus(const TFileName& FileName) {
    AddWatchedFile(FileName, [](const TFileName& F) { ReloadTable(F, ReadLastStatus); });
}

// The status fields a row keeps when its table is read again.
void KeepStatus(TMyApplication& Row, const TMyApplication& Old) {
    Row.InternalName = Old.InternalName;
    Row.LocalVersion = Old.LocalVersion;
    Row.RemoteVersion = Old.RemoteVersion;
    Row.UpdateMode = Old.UpdateMode;
    Row.Status = Old.Status;
    Row.Size = Old.Size;
    Row.Updated = Old.Updated;
}

// One line of the status file into its row.
void ApplyStatusLine(TMyApplication& Application, const TArrayOfString& Fields) {
    Application.UpdateMode = static_cast<TUpdateMode>(FindNameIndex(Fields[1], UpdateModeNames()));
    Application.LocalVersion = ParseVersion(Fields[2]);
    Application.RemoteVersion = ParseVersion(Fields[3]);
    // A hand-edited size that is not a number keeps 0.
    S8 Size = 0;
    try {
        Size = ParseInt64(Fields[4], ifIO, 0, 0, std::numeric_limits<S8>::max());
    } catch (const std::exception&) {
        Size = 0;
    }
    Application.Size = Size;
    Application.Updated = Fields[5].empty() ? 0 : ParseDateTime(Fields[5], ifIO);
}

// The status file's lines for the rows with these keys, quietly (the file was
// read at the start and its unknown Ids were reported then). The writer gives
// one line per row, so the n-th line of an Id belongs to the n-th row of it.
void ApplyLastStatus(const std::vector<U8>& Keys) {
    const TFileName& FileName = LastStatusFileName();
    if (FileName.empty() || !IsRegularFile(ExpandPath(FileName))) return;
    std::unordered_map<S4, std::vector<TMyApplication*>> ById;
    for (TMyApplication& A : Applications()) ById[A.Id].push_back(&A);
    TCSVFile Csv(TableColumnCount);
    if (!Csv.Open(FileName)) return;
    std::unordered_map<S4, std::size_t> Seen;
    while (!Csv.Eof()) {
        TArrayOfString Fields = Csv.ReadLine();
        if (Fields.size() < 6 || Fields[0].empty()) continue;
        const S4 Id = ParseId(Fields[0]);
        auto Rows = ById.find(Id);
        if (Rows == ById.end()) continue;
        const std::size_t Index = Seen[Id]++;
        if (Index >= Rows->second.size()) continue;
        TMyApplication& Row = *Rows->second[Index];
        if (std::find(Keys.begin(), Keys.end(), Row.Key) != Keys.end()) ApplyStatusLine(Row, Fields);
    }
    Csv.Close();
}

} // namespace

const TArrayOfString& UpdateModeNames() {
    static const TArrayOfString Names = EnumNameTable(UpdateModeIdentifiers);
    return Names;
}

const TArrayOfString& ApplicationStatusNames() {
    static const TArrayOfString Names = EnumNameTable(ApplicationStatusIdentifiers);
    return Names;
}

std::vector<TMyApplication>& Applications() {
    static std::vector<TMyApplication> List;
    return List;
}

U8 ApplicationKey(TMyApplication& Application) {
    static U8 LastKey = 0;
    if (Application.Key == 0) Application.Key = ++LastKey;
    return Application.Key;
}

TMyApplication* FindApplicationByKey(U8 Key) {
    if (Key == 0) return nullptr;
    for (TMyApplication& A : Applications())
        if (A.Key == Key) return &A;
    return nullptr;
}

TReloadHold::TReloadHold() {
    ++ReloadState().Holds;
}

TReloadHold::~TReloadHold() {
    TReloadState& State = ReloadState();
    if (--State.Holds > 0) return;
    // Reloads that arrive meanwhile wait for this loop.
    while (!State.Waiting.empty()) {
        const auto [FileName, Reader] = State.Waiting.front();
        State.Waiting.erase(State.Waiting.begin());
        ++State.Holds;
        try {
            RunReload(FileName, Reader);
        } catch (const std::exception& E) {
            LogException(E);
        }
        --State.Holds;
    }
}

void SetTableReloadHook(std::function<void(const TTableReload& Reload)> Hook) {
    ReloadState().Hook = std::move(Hook);
}

TFileName& DefaultApplicationsFileName() {
    static TFileName Name;
    return Name;
}
TFileName& UserApplicationsFileName() {
    static TFileName Name;
    return Name;
}
TFileName& LastStatusFileName() {
    static TFileName Name;
    return Name;
}

std::string DefaultWebAddress() {
    // The maker's home page, without the final "/" that "/software/" brings.
    std::string Address(CustomUserWeb);
    while (Address.ends_with('/')) Address.pop_back();
    return Address;
}

TFileName& UnpackerFileName() {
    static TFileName Name = DefaultUnpackerFileName;
    return Name;
}

std::string& WebAddress() {
    static std::string Address = DefaultWebAddress();
    return Address;
}

void RWCoreOptions(bool Save) {
    if (!Save) {
        UnpackerFileName() = DefaultUnpackerFileName;
        WebAddress() = DefaultWebAddress();
    }
    TDIniFile* Ini = MainIni().get();
    if (!Ini) return;
    Ini->RWFileName(OptionsSection, "UnpackerFileName", UnpackerFileName(), Save);
    Ini->RWString(OptionsSection, "WebAddress", WebAddress(), Save);
}

void ReadApplications(const TFileName& FileName) {
    WatchApplications(FileName);
    TCSVFile Csv(TableColumnCount);
    if (!Csv.Open(FileName)) return;
    std::vector<TMyApplication> Rows;
    const TDateTime Now = LocalNow();
    while (!Csv.Eof()) {
        TArrayOfString Fields = Csv.ReadLine();
        if (Fields.size() < 5 || Fields[0].empty()) continue;
        TMyApplication Row;
        Row.Id = ParseId(Fields[0]);
        Row.Name = Fields[1];
        Row.ExeFileName = Fields[2];
        Row.Created = Fields[3].empty() ? Now : ParseDateTime(Fields[3], ifIO);
        Row.Web = Fields[4];
        Row.TableFileName = FileName;
        ApplicationKey(Row);
        Rows.push_back(std::move(Row));
    }
    Csv.Close();

    // Rows read from this file before (a reload after an outside change) give
    // way to the new ones, which keep the status of the old row with their Id.
    std::vector<TMyApplication>& List = Applications();
    auto FromThisFile = [&](const TMyApplication& A) { return A.TableFileName == FileName; };
    auto First = std::find_if(List.begin(), List.end(), FromThisFile);
    if (First == List.end()) {
        List.insert(List.end(), std::make_move_iterator(Rows.begin()), std::make_move_iterator(Rows.end()));
        return;
    }
    // Rows sharing an Id are matched in order, each old row to one new row
    // only: the second row of an Id keeps the second old row's status and key.
    std::unordered_map<S4, std::vector<const TMyApplication*>> OldRows;
    for (const TMyApplication& A : List)
        if (FromThisFile(A)) OldRows[A.Id].push_back(&A);
    std::unordered_map<S4, std::size_t> Used;
    std::vector<U8> NewKeys;
    for (TMyApplication& Row : Rows) {
        auto Old = OldRows.find(Row.Id);
        std::size_t& Next = Used[Row.Id];
        if (Old == OldRows.end() || Next >= Old->second.size()) {
            NewKeys.push_back(Row.Key);
            continue;
        }
        const TMyApplication& Match = *Old->second[Next++];
        KeepStatus(Row, Match);
        if (Match.Key != 0) Row.Key = Match.Key;
    }
    std::size_t Position = static_cast<std::size_t>(First - List.begin());
    List.erase(std::remove_if(List.begin(), List.end(), FromThisFile), List.end());
    List.insert(List.begin() + static_cast<std::ptrdiff_t>(Position), std::make_move_iterator(Rows.begin()),
                std::make_move_iterator(Rows.end()));
    // A row new to the list starts as at the program's start: its mode and
    // versions from the status file, then its installed version.
    if (NewKeys.empty()) return;
    ApplyLastStatus(NewKeys);
    for (U8 Key : NewKeys)
        if (TMyApplication* A = FindApplicationByKey(Key)) ReloadLocalVersion(*A);
}

void ReadLastStatus(const TFileName& FileName) {
    WatchLastStatus(FileName);
    TCSVFile Csv(TableColumnCount);
    if (!Csv.Open(FileName)) return;
    // The first row of each Id, as FindApplication finds it, without a search per line.
    std::unordered_map<S4, TMyApplication*> ById;
    for (TMyApplication& A : Applications()) ById.try_emplace(A.Id, &A);
    while (!Csv.Eof()) {
        TArrayOfString Fields = Csv.ReadLine();
        if (Fields.size() < 6 || Fields[0].empty()) continue;
        S4 Id = ParseId(Fields[0]);
        auto Found = ById.find(Id);
        TMyApplication* Application = Found == ById.end() ? nullptr : Found->second;
        if (!Application) {
            ReportWarningParams("Unknown application Id %1.", {std::to_string(Id)});
            continue;
        }
        Application->UpdateMode = static_cast<TUpdateMode>(FindNameIndex(Fields[1], UpdateModeNames()));
        Application->LocalVersion = ParseVersion(Fields[2]);
        Application->RemoteVersion = ParseVersion(Fields[3]);
        // A hand-edited size that is not a number keeps 0.
        S8 Size = 0;
        try {
            Size = ParseInt64(Fields[4], ifIO, 0, 0, std::numeric_limits<S8>::max());
        } catch (const std::exception&) {
            Size = 0;
        }
        Application->Size = Size;
        Application->Updated = Fields[5].empty() ? 0 : ParseDateTime(Fields[5], ifIO);
    }
    Csv.Close();
}

void WriteLastStatus(const TFileName& FileName) {
    RemoveWatchedFile(FileName);
    {
        TFile File;
        File.SetCharset(fcUTF8);
        if (File.Open(FileName, fmRewrite)) {
            std::string Text = "#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";
            const TArrayOfString& Modes = UpdateModeNames();
            for (const TMyApplication& A : Applications()) {
                std::size_t Mode = A.UpdateMode < Modes.size() ? A.UpdateMode : 0;
                const std::string Fields[] = {std::to_string(A.Id),
                                              Modes[Mode],
                                              ProjectVersionToText(A.LocalVersion),
                                              ProjectVersionToText(A.RemoteVersion),
                                              std::to_string(A.Size),
                                              A.Updated == 0 ? std::string() : DateTimeToText(A.Updated, 3, ofIO)};
                for (std::size_t I = 0; I < std::size(Fields); ++I) {
                    if (I > 0) Text += ',';
                    Text += '"';
                    Text += Fields[I];
                    Text += '"';
                }
                Text += "\r\n";
            }
            if (File.Write(Text)) File.Close();
        }
    }
    WatchLastStatus(FileName);
}

TMyApplication* FindApplication(S4 Id) {
    for (TMyApplication& A : Applications())
        if (A.Id == Id) return &A;
    return nullptr;
}

int FindNameIndex(const std::string& Text, const TArrayOfString& Names) {
    for (std::size_t I = 0; I < Names.size(); ++I)
        if (Names[I] == Text) return static_cast<int>(I);
    return 0;
}

std::string GetExeProjectInfo(const TMyApplication& Application, TProjectInfoName ProjectInfoName) {
    TProjectInfo Info(Application.ExeFileName);
    return Info.GetProjectInfo(ProjectInfoName);
}

void ComputeStatus(TMyApplication& Application) {
    if (IsEmptyVersion(Application.RemoteVersion)) {
        Application.Status = asError;
        return;
    }
    switch (CompareProjectVersions(Application.LocalVersion, Application.RemoteVersion)) {
    case -1: Application.Status = asLocalOlder; break;
    case 0: Application.Status = asUpdated; break;
    default: Application.Status = asLocalNewer; break;
    }
}

std::string SelectLongerText(const std::string& A, const std::string& B) {
    return B.size() > A.size() ? B : A;
}

void ReloadLocalVersion(TMyApplication& Application) {
    TProjectInfo Info(Application.ExeFileName);
    // The product version wins when both are equally long.
    Application.LocalVersion =
        ParseVersion(SelectLongerText(Info.GetProjectInfo(piProductVersion), Info.GetProjectInfo(piFileVersion)));
    if (IsEmptyVersion(Application.LocalVersion)) {
        // Expanded like the program path itself, so a relative path is read beside the program.
        TFileName VersionFile = ExpandPath(FolderOf(Application.ExeFileName) + "version.txt");
        if (IsRegularFile(VersionFile)) Application.LocalVersion = ParseVersion(ReadFileText(VersionFile));
    }
    Application.InternalName = Info.GetProjectInfo(piInternalName);
    if (Application.InternalName.empty())
        Application.InternalName = RemoveFileExt(FileNameOnly(Application.ExeFileName));
    ComputeStatus(Application);
}

std::string GetApplicationURL(const TMyApplication& Application) {
    if (!Application.Web.empty()) return Application.Web;
    std::string Web = GetExeProjectInfo(Application, piWeb);
    if (!Web.empty() && Web != FormerDownloadAddress) return Web;
    std::string Base = WebAddress();
    if (Base.ends_with('/')) Base.pop_back();
    return Base + "/software/" + Application.InternalName + "/";
}

void ReloadRemoteVersion(TMyApplication& Application) {
    ReloadRemoteVersion(Application, nullptr);
}

void ReloadRemoteVersion(TMyApplication& Application, std::string* Failure) {
    // The warning of a failed fetch may be answered while the row is written to.
    const TReloadHold Hold;
    if (Failure) Failure->clear();
    Application.Status = asUnknown;
    std::string BaseAddress = GetApplicationURL(Application);
    if (BaseAddress.empty() || BaseAddress == "N/A") return;
    std::string Text;
    if (Failure) {
        Text = GetRemoteVersion(BaseAddress, *Failure);
        if (!Failure->empty()) *Failure += " (" + BaseAddress + "version.txt)";
    } else {
        Text = GetRemoteVersion(BaseAddress);
    }
    Application.RemoteVersion = ParseVersion(Text);
    ComputeStatus(Application);
    WriteLastStatus(LastStatusFileName());
}

void ReloadVersions(TMyApplication& Application) {
    ReloadLocalVersion(Application);
    ReloadRemoteVersion(Application);
}

TArrayOfString UnpackerArguments(const TFileName& Unpacker, const TFileName& ArchiveFileName) {
    std::string Name = FileNameOnly(Unpacker);
    std::transform(Name.begin(), Name.end(), Name.begin(), [](unsigned char C) { return std::tolower(C); });
    if (Name == "7z" || Name == "7z.exe") return {Unpacker, "x", "-bd", "-y", ArchiveFileName};
    if (Name == "wzunzip" || Name == "wzunzip.exe") return {Unpacker, "-d", "-o", ArchiveFileName};
    ReportError("Unsupported file unpacker. Please select 7-zip (7z.exe) or Winzip (wzunzip.exe).");
    return {};
}

int UnpackArchive(const TFileName& ArchiveFileName, const TFileName& Folder) {
    TArrayOfString Arguments = UnpackerArguments(ExpandPath(UnpackerFileName()), ArchiveFileName);
    if (Arguments.empty()) return -1;
    return RunProcessAndWait(Arguments, Folder, 0);
}

TFileName ProgramBackupFileName(const TFileName& ExeFileName, const TProjectVersion& OldVersion) {
    return FolderOf(ExeFileName) + "~" + RemoveFileExt(FileNameOnly(ExeFileName)) + "_" +
           RemoveInvalidFileNameChars(ProjectVersionToText(OldVersion)) + FileExtOf(ExeFileName);
}

bool UpdateApplication(TMyApplication& Application) {
    // The questions and errors below keep the list as it is.
    const TReloadHold Hold;
    try {
        const std::string ExeFileName = ExpandPath(Application.ExeFileName);
        // A folder is no program: moving it aside would take the whole folder.
        struct stat Info {};
        if (lstat(ExeFileName.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode))
            throw std::runtime_error(ReplaceParams("%1 is a folder, not a program.", {ExeFileName}));

        // One update of a program at a time, across processes; held until the status is written.
        TUpdateLock Lock;
        if (!Lock.Acquire(ExeFileName) || !FinishInterruptedInstall(ExeFileName)) return false;
        // Another run may have installed it meanwhile; the backup is named after what is there now.
        const TProjectVersion Seen = Application.LocalVersion;
        ReloadLocalVersion(Application);
        if (CompareProjectVersions(Seen, Application.LocalVersion) != 0 &&
            CompareProjectVersions(Application.LocalVersion, Application.RemoteVersion) != -1) {
            MainLogAdd(ExeFileName + " was updated by another run", mlInformation);
            WriteLastStatus(LastStatusFileName());
            return true;
        }

        const std::string& Name = Application.InternalName;
        // The internal name becomes a folder and a file name under the temporary folder.
        if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos)
            throw std::runtime_error(ReplaceParams("Invalid internal name %1.", {Name}));
        const std::string Package = Name + ".zip";
        // A folder of this process's own, so a second run never shares the package or its files.
        TWorkFolder Work;
        if (!Work.Create(Name)) return false;
        const std::string ArchiveFileName = BackupFileName(Work.Path() + Package);
        DownloadFile(GetApplicationURL(Application) + Package, ArchiveFileName);
        Application.Size = GetFileSizeByName(ArchiveFileName);

        int ExitCode = UnpackArchive(ArchiveFileName, Work.Path());
        if (static_cast<unsigned>(ExitCode) > 1) {
            ReportErrorParams("Can not unpack archive %1.", {ArchiveFileName});
            DeleteFileLogged(ArchiveFileName);
            return false;
        }
        DeleteFileLogged(ArchiveFileName);

        const bool Installed =
            InstallPackage(Work.Path(), ExeFileName, ProgramBackupFileName(ExeFileName, Application.LocalVersion));
        if (Installed) Application.Updated = LocalNow();
        ReloadLocalVersion(Application);
        if (Installed) WriteLastStatus(LastStatusFileName());
        return Installed;
    } catch (const std::exception& E) {
        ReportError(E.what());
        return false;
    }
}

bool UpdateAutoApplications() {
    // The rows of the run are those in the list now; a table reloaded meanwhile
    // takes effect when the run ends.
    const TReloadHold Hold;
    bool AllCurrent = true;
    std::vector<U8> Keys;
    for (TMyApplication& A : Applications()) Keys.push_back(ApplicationKey(A));
    SetStatusMax(static_cast<int>(Keys.size()));
    SetStatusProgress(0);
    for (std::size_t I = 0; I < Keys.size(); ++I) {
        TMyApplication* Application = FindApplicationByKey(Keys[I]);
        if (Application && Application->UpdateMode == umAuto) {
            // What an interrupted run left is completed or removed before the version is read.
            if (!RecoverInterruptedInstall(ExpandPath(Application->ExeFileName))) AllCurrent = false;
            ReloadLocalVersion(*Application);
            ReloadRemoteVersion(*Application);
            Application = FindApplicationByKey(Keys[I]);
            if (Application && Application->Status == asError)
                AllCurrent = false;
            else if (Application && CompareProjectVersions(Application->LocalVersion, Application->RemoteVersion) == -1)
                AllCurrent = UpdateApplication(*Application) && AllCurrent;
        }
        SetStatusProgress(static_cast<int>(I + 1));
        if (StopRequested()) break;
    }
    return AllCurrent;
}

void SetProgressHooks(TProgressHooks Hooks) {
    ProgressHooks() = std::move(Hooks);
}
