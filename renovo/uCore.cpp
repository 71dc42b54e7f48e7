#include "renovo/uCore.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/uCSVFile.h"
#include "base/uCustomUser.h"
#include "base/uDIniFile.h"
#include "base/uExtProcess.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "evaluator/uInputFormat.h"
#include "frame/uWebUpdate.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HttpClient.h"
#include "platform/os/ProcessSpawn.h"
#include "renovo/uInstall.h"
#include "renovo/uRunWait.h"
#include "renovo/uUnraisedInstalls.h"

namespace {

// The applications table has eight columns, of which the first five are used; a row that ends
// early reads its missing fields as empty.
constexpr int ApplicationsColumnCount = 8;
constexpr const char* OptionsSection = "Options";
// platform::Follow for the status calls: what a link leads to, or the entry itself.
constexpr platform::Follow FollowLinks = platform::Follow::Links;
constexpr platform::Follow OwnEntry = platform::Follow::NoLinks;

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
// Stop pressed, or the program ends.
bool StopRequested() {
    return RunStopped();
}

// Shows a package's transfer in the progress window while it lives; its end when it goes.
std::function<void(S8 Bytes, S8 Length)>& PackageProgressHook() {
    static std::function<void(S8, S8)> Hook;
    return Hook;
}

class TPackageProgress {
public:
    TPackageProgress() = default;
    ~TPackageProgress() {
        if (FShown && PackageProgressHook()) PackageProgressHook()(-1, -1);
    }
    TPackageProgress(const TPackageProgress&) = delete;
    TPackageProgress& operator=(const TPackageProgress&) = delete;
    platform::HttpProgress* Received() { return &FReceived; }
    void Show() {
        if (!PackageProgressHook()) return;
        FShown = true;
        PackageProgressHook()(FReceived.Bytes, FReceived.Length);
    }

private:
    platform::HttpProgress FReceived;
    bool FShown = false;
};

// A transfer or the archiver, the status writes that wait going on meanwhile and Meanwhile (when
// given) with them on this thread; false when the run was cut before it began.
bool WaitFor(const std::function<void(const platform::CancelToken& Token)>& Work,
             const std::function<void()>& Meanwhile = {}) {
    if (!Meanwhile) return RunWait(Work, WriteWaitingStatus);
    return RunWait(Work, [&] {
        WriteWaitingStatus();
        Meanwhile();
    });
}

std::string FileExtOf(const std::string& FileName) {
    std::string Name = platform::FileNameOnly(FileName);
    std::string::size_type Dot = Name.rfind('.');
    return Dot == std::string::npos || Dot == 0 ? std::string() : Name.substr(Dot);
}

bool IsRegularFile(const std::string& Path) {
    const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(Path, FollowLinks);
    return Status && Status->Kind == platform::EntryKind::File;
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
    Row.Stored = Old.Stored;
}

// How messages name a row.
std::string RowName(const TMyApplication& Application) {
    return Application.Name.empty() ? Application.ExeFileName : Application.Name;
}

// The status file is keyed by Id: a later row with the Id of an earlier one gets no mode or
// status. Each such pair with a row of FileName is named once (rows added by hand, which all
// have Id 0 until stored, are not).
void WarnOfSharedIds(const TFileName& FileName) {
    const std::vector<TMyApplication>& List = Applications();
    std::unordered_map<S4, std::size_t> FirstOf;
    for (std::size_t I = 0; I < List.size(); ++I) {
        const TMyApplication& Later = List[I];
        if (Later.TableFileName.empty()) continue;
        auto [Found, New] = FirstOf.try_emplace(Later.Id, I);
        if (New) continue;
        const TMyApplication& Earlier = List[Found->second];
        if (Later.TableFileName != FileName && Earlier.TableFileName != FileName) continue;
        ReportWarningParams(
            "Id %1 of %2 (%3) is already the Id of %4 (%5): only the first has a mode and a "
            "status, so %2 is never updated automatically. Give each row an Id of its own.",
            {std::to_string(Later.Id), RowName(Later), Later.TableFileName, RowName(Earlier), Earlier.TableFileName});
    }
}

// What keeps a stored program path from naming the program: a variable written as for a shell
// ("$HOME/...", "${HOME}/...", "~user/..."), which the path rules leave as written, or a %NAME% that
// is not set. Such a path would name a folder under the program's own. The text has %1 for the
// row, %2 for the path and %3 for the piece (in Piece); empty for a usable path ("~/" is the home
// folder).
std::string UnexpandedPathProblem(const std::string& Path, std::string& Piece) {
    // The system ends a path at a NUL: the rest would be dropped unseen, and what is left names
    // another file (a row "…/Foo\0/../../outside" names Foo itself).
    if (Path.find('\0') != std::string::npos) {
        Piece = "\\0";
        return "%1: the program %2 holds a NUL character, at which the system would end the path; nothing is "
               "installed. Remove it from the table.";
    }
    const auto NameChar = [](char C) {
        return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_';
    };
    for (std::size_t At = Path.find('$'); At != std::string::npos; At = Path.find('$', At + 1)) {
        const char Next = At + 1 < Path.size() ? Path[At + 1] : '\0';
        if (Next != '{' && (!NameChar(Next) || (Next >= '0' && Next <= '9'))) continue;
        std::size_t End = At + 2;
        if (Next == '{') {
            End = Path.find('}', At);
            End = End == std::string::npos ? Path.size() : End + 1;
        } else {
            while (End < Path.size() && NameChar(Path[End])) ++End;
        }
        Piece = Path.substr(At, End - At);
        return "%1: the program %2 holds the shell variable %3, which is not expanded here; nothing is installed. "
               "Write the full path or %HOME% (any variable as %NAME%).";
    }
    if (Path.starts_with('~') && Path != "~" && !Path.starts_with("~/")) {
        Piece = Path.substr(0, Path.find('/'));
        return "%1: the program %2 begins with %3, which is not expanded here (only ~/ is); nothing is installed. "
               "Write the full path or %HOME%.";
    }
    // What ExpandVariables leaves between two percent signs named no variable that is set.
    const std::string Expanded = ExpandVariables(Path);
    for (std::size_t Open = Expanded.find('%'); Open != std::string::npos;) {
        const std::size_t Close = Expanded.find('%', Open + 1);
        if (Close == std::string::npos) break;
        const std::string Name = Expanded.substr(Open + 1, Close - Open - 1);
        if (!Name.empty() &&
            std::all_of(Name.begin(), Name.end(), [&](char C) { return NameChar(C) || C == '(' || C == ')'; })) {
            Piece = "%" + Name + "%";
            return "%1: the program %2 holds %3, which names no variable that is set; nothing is installed.";
        }
        Open = Close;
    }
    return {};
}

// Says UnexpandedPathProblem's error for the row; false when its path is usable.
bool ReportUnexpandedPath(const TMyApplication& Application) {
    std::string Piece;
    const std::string Problem = UnexpandedPathProblem(Application.ExeFileName, Piece);
    if (Problem.empty()) return false;
    ReportErrorParams(Problem, {RowName(Application), Application.ExeFileName, Piece});
    return true;
}

// The start of a version text for a message: its first line, trimmed, at most 40 characters.
std::string VersionTextStart(const std::string& Text) {
    const std::string Trimmed = TrimWhiteF(Text);
    std::string Start = TrimWhiteF(Trimmed.substr(0, Trimmed.find_first_of("\r\n")));
    if (Start.size() > 40) Start = Start.substr(0, 40) + "...";
    return Start;
}

// The version a program's version block gives: the longer of product and file version, the
// product version when both are equally long.
TProjectVersion VersionBlockVersion(const TProjectInfo& Info) {
    return TextToProjectVersion(
        SelectLongerText(Info.GetProjectInfo(piProductVersion), Info.GetProjectInfo(piFileVersion)));
}

// Reads the version file whole. A missing file gives the empty version and no problem; a file that
// holds no whole version gives the empty version and a message with %1 for the row and %2 for the
// file.
TProjectVersion ReadVersionFile(const TFileName& VersionFile, std::string& Problem, TArrayOfString& Params) {
    Problem.clear();
    Params.clear();
    TProjectVersion Version{};
    if (!IsRegularFile(VersionFile)) return Version;
    std::string Text, Reason;
    const char* Advice = ", so its installed version is unknown and it is not updated. Correct or remove that "
                         "file (Force Update in the window installs all the same).";
    if (!TryReadFileText(VersionFile, Text))
        Problem = std::string("%1: %2 beside the program can not be read") + Advice;
    else if (!ReadWholeProjectVersion(Text, Version, Reason)) {
        Version = {};
        const std::string Start = VersionTextStart(Text);
        if (Start.empty()) {
            Problem = std::string("%1: %2 beside the program is empty, not a version number") + Advice;
        } else {
            Problem = std::string("%1: %2 beside the program holds no version number but %3 (%4)") + Advice;
            Params = {Start, Reason};
        }
    }
    return Version;
}

// Says why the row's installed version is unknown when its program (Info, its version block) has
// no version block and the version file beside it holds no whole version; false when there is no
// such problem.
bool ReportLocalVersionProblem(const TMyApplication& Application, const TProgramLocation& Location,
                               const TProjectInfo& Info) {
    if (!IsEmptyVersion(VersionBlockVersion(Info))) return false;
    const TFileName VersionFile = Location.VersionFile();
    std::string Problem;
    TArrayOfString Params;
    ReadVersionFile(VersionFile, Problem, Params);
    if (Problem.empty()) return false;
    Params.insert(Params.begin(), {RowName(Application), VersionFile});
    ReportErrorParams(Problem, Params);
    return true;
}

// Where the installed program's version comes from, as kept in the record of an install that did
// not raise it, and what the messages say of it: the version file is the one the version was read
// from (beside the file a link leads to).
std::string VersionSource(const TProgramLocation& Location, const TProjectInfo& Info, bool VersionFileReplaced) {
    if (!IsEmptyVersion(VersionBlockVersion(Info))) return "program";
    if (!ExpandedFileExists(Location.VersionFile())) return "none";
    return VersionFileReplaced ? "version.txt" : "no version.txt";
}

// The identity of a file (0 when it is missing), to tell whether an install replaced it.
std::pair<std::uint64_t, std::int64_t> FileIdentity(const TFileName& FileName) {
    const platform::Result<platform::PathStatus> Status = platform::GetPathStatus(FileName, OwnEntry);
    if (!Status) return {0, 0};
    return {Status->Inode, Status->ChangeNs};
}

} // namespace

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

S4& UnpackerTimeLimit() {
    static S4 Seconds = DefaultUnpackerTimeLimit;
    return Seconds;
}

S4& MaxPackageMiB() {
    static S4 Limit = DefaultMaxPackageMiB;
    return Limit;
}

void RWCoreOptions(bool Save) {
    if (!Save) {
        UnpackerFileName() = DefaultUnpackerFileName;
        WebAddress() = DefaultWebAddress();
        UnpackerTimeLimit() = DefaultUnpackerTimeLimit;
        MaxPackageMiB() = DefaultMaxPackageMiB;
    }
    TDIniFile* Ini = MainIni().get();
    if (!Ini) return;
    Ini->RWFileName(OptionsSection, "UnpackerFileName", UnpackerFileName(), Save);
    Ini->RWString(OptionsSection, "WebAddress", WebAddress(), Save);
    // A hung archiver must not hold the run: no value turns the limit off.
    Ini->RWNum(OptionsSection, "UnpackerTimeLimit", UnpackerTimeLimit(), Save);
    if (UnpackerTimeLimit() < 1) UnpackerTimeLimit() = DefaultUnpackerTimeLimit;
    Ini->RWNum(OptionsSection, "MaxPackageMiB", MaxPackageMiB(), Save);
    if (MaxPackageMiB() <= 0) MaxPackageMiB() = DefaultMaxPackageMiB;
}

void ReadApplications(const TFileName& FileName) {
    WatchTable(FileName, ReadApplications);
    TCSVFile Csv(ApplicationsColumnCount);
    if (!Csv.Open(FileName)) return;
    std::vector<TMyApplication> Rows;
    const TDateTime Now = LocalNow();
    while (!Csv.Eof()) {
        TArrayOfString Fields = Csv.ReadLine();
        if (Fields.empty() || Fields[0].empty()) continue;
        // Quotes never span lines: a line break inside them splits the row into pieces that
        // name nothing real (an empty program path would name the program folder).
        if (Csv.QuoteLeftOpen()) {
            ReportWarningParams("Row %1 of %2 has a quote that its line does not close (a line break inside "
                                "quotes?) and is skipped.",
                                {std::to_string(Csv.LineIndex()), FileName});
            continue;
        }
        TMyApplication Row;
        Row.Id = ReadApplicationId(Fields[0]);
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
        WarnOfSharedIds(FileName);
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
    WarnOfSharedIds(FileName);
    // A row new to the list starts as at the program's start: its mode and
    // versions from the status file, then its installed version.
    if (NewKeys.empty()) return;
    ApplyLastStatus(NewKeys);
    for (U8 Key : NewKeys)
        if (TMyApplication* A = FindApplicationByKey(Key)) ReloadLocalVersion(*A);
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
    ReloadLocalVersion(Application, LocateProgram(Application.ExeFileName));
}

TProjectInfo ReloadLocalVersion(TMyApplication& Application, const TProgramLocation& Location) {
    TProjectInfo Info(Location.Expanded);
    Application.LocalVersion = VersionBlockVersion(Info);
    if (IsEmptyVersion(Application.LocalVersion)) {
        // Read whole, as the published one: a text that is no version gives none, and an update
        // of the row says why (ReportLocalVersionProblem).
        std::string Problem;
        TArrayOfString Params;
        Application.LocalVersion = ReadVersionFile(Location.VersionFile(), Problem, Params);
    }
    Application.InternalName = Info.GetProjectInfo(piInternalName);
    if (Application.InternalName.empty())
        Application.InternalName = RemoveFileExt(platform::FileNameOnly(Application.ExeFileName));
    ComputeStatus(Application);
    return Info;
}

namespace {

// A base address given without its final "/" would run into the file name ("…/M3version.txt").
std::string WithFinalSlash(std::string Address) {
    if (!Address.empty() && Address != "N/A" && !Address.ends_with('/')) Address += '/';
    return Address;
}

} // namespace

std::string GetApplicationURL(const TMyApplication& Application) {
    return GetApplicationURL(Application, nullptr);
}

std::string GetApplicationURL(const TMyApplication& Application, const TProjectInfo* Info) {
    if (!Application.Web.empty()) return WithFinalSlash(Application.Web);
    std::string Web = Info ? Info->GetProjectInfo(piWeb) : GetExeProjectInfo(Application, piWeb);
    if (!Web.empty() && Web != FormerDownloadAddress) return WithFinalSlash(Web);
    std::string Base = WebAddress();
    if (Base.ends_with('/')) Base.pop_back();
    return Base + "/software/" + platform::EncodePathSegment(Application.InternalName) + "/";
}

namespace {

// Every fetch and download goes through the temporary folder: without it nothing can be had, and
// the reason is that folder's, not the fetch's. Said (or left in Failure) for the row; false when
// the folder is there.
bool TempFolderMissing(TMyApplication& Application, const std::string& BaseAddress, std::string* Failure) {
    if (AppTempDirProblem.empty()) return false;
    const std::string Address = BaseAddress + "version.txt";
    Application.RemoteVersion = {};
    const std::string Text = "%1: the temporary folder %2 can not be made: " + AppTempDirProblem +
                             " (in TMPDIR %3), so %4 is not fetched and nothing is installed.";
    const TArrayOfString Params{RowName(Application), AppTempDir, TempDir, Address};
    if (Failure)
        *Failure = ReplaceParams("the temporary folder %1 can not be made: ", {AppTempDir}) + AppTempDirProblem + " (" +
                   Address + ")";
    else
        ReportErrorParams(Text, Params);
    ComputeStatus(Application);
    return true;
}

} // namespace

void ReloadRemoteVersion(TMyApplication& Application) {
    ReloadRemoteVersion(Application, nullptr);
}

void ReloadRemoteVersion(TMyApplication& Application, std::string* Failure) {
    // The warning of a failed fetch may be answered while the row is written to.
    const TReloadHold Hold;
    if (Failure) Failure->clear();
    const TApplicationStatus Before = Application.Status;
    Application.Status = asUnknown;
    std::string BaseAddress = GetApplicationURL(Application);
    if (BaseAddress.empty() || BaseAddress == "N/A") return;
    if (TempFolderMissing(Application, BaseAddress, Failure)) return;
    TRemoteFetch Fetch{BaseAddress, false, {}, {}};
    // Stopped, or the program ends: the row stays as it was.
    if (!WaitFor([&](const platform::CancelToken& Token) { FetchRemote(Fetch, Token); }) || StopRequested()) {
        Application.Status = Before;
        return;
    }
    ApplyRemoteFetch(Application, Fetch, Failure);
}

void FetchRemote(TRemoteFetch& Fetch, const platform::CancelToken& Token) {
    Fetch.Fetched = FetchRemoteVersion(Fetch.BaseAddress, Fetch.Text, Fetch.Error, &Token);
}

bool PrepareRemoteFetch(const TMyApplication& Application, TRemoteFetch& Fetch) {
    Fetch = {GetApplicationURL(Application), false, {}, {}};
    return !Fetch.BaseAddress.empty() && Fetch.BaseAddress != "N/A";
}

void ApplyRemoteFetch(TMyApplication& Application, const TRemoteFetch& Fetch, std::string* Failure) {
    const TReloadHold Hold;
    if (Failure) Failure->clear();
    const std::string Address = Fetch.BaseAddress + "version.txt";
    const std::string& Text = Fetch.Text;
    const std::string& Error = Fetch.Error;
    if (!Fetch.Fetched) {
        Application.RemoteVersion = {};
        if (Failure)
            *Failure = Error + " (" + Address + ")";
        else
            ReportWarningParams("%1: %2, can not receive project version from %3!",
                                {RowName(Application), Error, Address});
    } else {
        // Read as a whole: a lenient reading would take "1.5.0.99999999999" for 1.5.0.0.
        std::string Problem;
        ReadWholeProjectVersion(Text, Application.RemoteVersion, Problem);
        if (!Problem.empty()) {
            // One line: the start of the text, without its line breaks.
            const std::string Start = VersionTextStart(Text);
            const bool Empty = Start.empty();
            if (Failure)
                *Failure = (Empty ? std::string("empty, not a version number")
                                  : "no version number but " + Start + " (" + Problem + ")") +
                           " (" + Address + ")";
            else if (Empty)
                ReportWarningParams("%1: %2 is empty, not a version number.", {RowName(Application), Address});
            else
                ReportWarningParams("%1: %2 holds no version number but %3 (%4).",
                                    {RowName(Application), Address, Start, Problem});
        }
    }
    ComputeStatus(Application);
    WriteLastStatusSoon();
}

void ReloadRemoteVersionsTogether(const std::vector<U8>& Keys, const TRemoteArrival& Arrived, TRemoteFailures Failures,
                                  const std::function<void()>& Settled) {
    const TReloadHold Hold;
    struct TJob {
        U8 Key;
        TApplicationStatus Before;
        TRemoteFetch Fetch;
    };
    std::vector<TJob> Jobs;
    for (U8 Key : Keys) {
        TMyApplication* A = FindApplicationByKey(Key);
        if (!A || A->UpdateMode == umDisabled) continue;
        TJob Job{Key, A->Status, {}};
        A->Status = asUnknown;
        if (PrepareRemoteFetch(*A, Job.Fetch)) Jobs.push_back(std::move(Job));
    }
    if (Jobs.empty()) {
        if (Settled) Settled();
        return;
    }
    // A lone row is told of as a reload of that row alone.
    if (Failures == TRemoteFailures::Gathered && Jobs.size() == 1) Failures = TRemoteFailures::Warn;
    // The failures of a gathered reload by the row's place among the jobs (the rows' order).
    std::vector<std::string> Failed(Jobs.size());
    const auto Tell = [&] {
        if (Settled) Settled();
        // Nobody waits for the message of a program that ends; a Stop still tells what had come in.
        if (Failures != TRemoteFailures::Gathered || platform::ProgramEnd().Cancelled()) return;
        TArrayOfString InOrder;
        for (std::string& Failure : Failed)
            if (!Failure.empty()) InOrder.push_back(std::move(Failure));
        ReportRemoteFailures(InOrder);
    };
    // Row I's answer, which Read gives: a gathered failure waits for Tell, any other is told now.
    const auto Answer = [&](std::size_t I, TMyApplication& A, const auto& Read) {
        std::string Failure;
        Read(Failures == TRemoteFailures::Warn ? nullptr : &Failure);
        if (Failures == TRemoteFailures::Gathered) {
            if (!Failure.empty()) Failed[I] = RowName(A) + ": " + Failure;
            Failure.clear();
        }
        if (Arrived) Arrived(Jobs[I].Key, Failure);
    };
    if (!AppTempDirProblem.empty()) {
        for (std::size_t I = 0; I < Jobs.size(); ++I) {
            TMyApplication* A = FindApplicationByKey(Jobs[I].Key);
            if (!A) continue;
            Answer(I, *A, [&](std::string* Failure) { TempFolderMissing(*A, Jobs[I].Fetch.BaseAddress, Failure); });
        }
        Tell();
        return;
    }
    std::mutex Lock;
    std::vector<std::size_t> Arrivals;
    std::vector<bool> Applied(Jobs.size(), false);
    const auto ApplyArrived = [&] {
        // A fetch that a stop or the end cut short is no answer.
        if (StopRequested()) return;
        std::vector<std::size_t> Now;
        {
            std::lock_guard Guard(Lock);
            Now.swap(Arrivals);
        }
        for (std::size_t I : Now) {
            Applied[I] = true;
            TMyApplication* A = FindApplicationByKey(Jobs[I].Key);
            if (!A) continue;
            Answer(I, *A, [&](std::string* Failure) { ApplyRemoteFetch(*A, Jobs[I].Fetch, Failure); });
        }
        WriteWaitingStatus();
    };
    const bool Ran = RunWait(
        [&](const platform::CancelToken& Token) {
            std::atomic<std::size_t> Next{0};
            const auto Fetcher = [&] {
                for (std::size_t I; (I = Next++) < Jobs.size() && !Token.Cancelled();) {
                    try {
                        FetchRemote(Jobs[I].Fetch, Token);
                    } catch (const std::exception& E) {
                        Jobs[I].Fetch.Fetched = false;
                        Jobs[I].Fetch.Error = E.what();
                    }
                    // Cut short: no answer, and the row stays as it was.
                    if (Token.Cancelled()) break;
                    std::lock_guard Guard(Lock);
                    Arrivals.push_back(I);
                }
            };
            std::vector<std::thread> Threads;
            try {
                for (std::size_t T = 1; T < std::min(Jobs.size(), RemoteFetchesAtOnce); ++T)
                    Threads.emplace_back(Fetcher);
            } catch (...) {
                // Fewer threads than asked for: the ones there take the rest.
            }
            Fetcher();
            for (std::thread& T : Threads) T.join();
        },
        ApplyArrived);
    // What arrived after the last round, unless the run was stopped: then the rows not yet
    // answered stay as they were.
    if (Ran && !StopRequested()) ApplyArrived();
    for (std::size_t I = 0; I < Jobs.size(); ++I)
        if (!Applied[I])
            if (TMyApplication* A = FindApplicationByKey(Jobs[I].Key)) A->Status = Jobs[I].Before;
    Tell();
}

void ReportRemoteFailures(const TArrayOfString& Failures) {
    if (Failures.empty()) return;
    // The rows are lines of the text, not a parameter: a list is no name to quote and highlight,
    // and on one line (standard error, the log) its lines read as separated items. They are
    // shown as they are: an address's "%20" and a server's answer stay untouched.
    ReportWarningLines("Can not receive the published version of:", Failures);
}

void ReloadVersions(TMyApplication& Application) {
    ReloadLocalVersion(Application);
    ReloadRemoteVersion(Application);
    // One row: its result is written now.
    FlushLastStatus();
}

TArrayOfString UnpackerArguments(const TFileName& Unpacker, const TFileName& ArchiveFileName) {
    const std::string Name = platform::FileNameOnly(Unpacker);
    if (EqualsNoCase(Name, "7z") || EqualsNoCase(Name, "7z.exe")) return {Unpacker, "x", "-bd", "-y", ArchiveFileName};
    if (EqualsNoCase(Name, "wzunzip") || EqualsNoCase(Name, "wzunzip.exe"))
        return {Unpacker, "-d", "-o", ArchiveFileName};
    return {};
}

int UnpackArchive(const TFileName& ArchiveFileName, const TFileName& Folder, std::string* Output, bool* TimedOut) {
    if (TimedOut) *TimedOut = false;
    const TFileName Unpacker = ExpandPath(UnpackerFileName());
    TArrayOfString Arguments = UnpackerArguments(Unpacker, ArchiveFileName);
    if (Arguments.empty()) {
        ReportErrorParams(std::string("Unsupported file unpacker %1. ") + UnsupportedUnpackerAdvice, {Unpacker});
        return -1;
    }
    TProcessRun Run;
    const int Limit = UnpackerTimeLimit();
    // Stopped, or the program ends: no archiver starts, and one under way is ended with its group.
    if (!WaitFor([&](const platform::CancelToken& Token) {
            Run = RunProcessLimited(Arguments, Folder, Limit, 8192, [&] { return Token.Cancelled(); });
        }))
        return -1;
    if (Output) *Output = Run.Output;
    if (Run.TimedOut) {
        if (TimedOut)
            *TimedOut = true;
        else
            ReportErrorParams("The archiver %1 did not finish within %2 seconds (UnpackerTimeLimit) and was ended.",
                              {Arguments[0], std::to_string(UnpackerTimeLimit())});
        return -1;
    }
    return Run.Stopped ? -1 : Run.ExitCode;
}

namespace {

// The last lines of an archiver's output, for a message: at most Lines lines, without blank ones.
// Lines that name Hidden (the downloaded file, which is gone and not what failed) are left out.
TArrayOfString LastLines(const std::string& Output, std::size_t Lines, const std::string& Hidden) {
    TArrayOfString Kept;
    std::string::size_type End = Output.size();
    while (End > 0 && Kept.size() < Lines) {
        std::string::size_type Start = Output.find_last_of("\r\n", End - 1);
        const std::string Line = Output.substr(Start == std::string::npos ? 0 : Start + 1,
                                               End - (Start == std::string::npos ? 0 : Start + 1));
        const bool Listing = Line == "--" || Line.starts_with("Type = ") || Line.starts_with("Physical Size = ") ||
                             (!Hidden.empty() && Line.find(Hidden) != std::string::npos);
        if (!Listing && Line.find_first_not_of(" \t") != std::string::npos) Kept.insert(Kept.begin(), Line);
        if (Start == std::string::npos) break;
        End = Start;
    }
    return Kept;
}

// The program's end (a termination signal, a close) cut the update before anything was changed: said in
// one line, as the run ends with 1 and the user may not know why.
void SayEndedBeforeInstall(const TMyApplication& Application, const std::string& Address) {
    if (!platform::ProgramEnd().Cancelled()) return;
    ReportWarningParams("%1: the run was ended before %2 was installed; the application "
                        "is as it was.",
                        {RowName(Application), Address});
}

// The package's address, from the row's internal name as it stands (and Info, its program's
// version block, when read already).
std::string PackageAddress(const TMyApplication& Application, const TProjectInfo* Info = nullptr) {
    return GetApplicationURL(Application, Info) + platform::EncodePathSegment(Application.InternalName + ".zip");
}

} // namespace

TFileName ProgramBackupFileName(const TFileName& ExeFileName, const TProjectVersion& OldVersion) {
    return platform::FolderOf(ExeFileName) + "~" + RemoveFileExt(platform::FileNameOnly(ExeFileName)) + "_" +
           RemoveInvalidFileNameChars(ProjectVersionToText(OldVersion)) + FileExtOf(ExeFileName);
}

namespace {

bool UpdateSteps(TMyApplication& Application, TUpdateKind Kind) {
    // Once the run is stopped or the program ends, no update begins.
    if (StopRequested()) return false;
    const bool Force = Kind == TUpdateKind::Forced;
    // The questions and errors below keep the list as it is.
    const TReloadHold Hold;
    try {
        // Such a path names a folder under Renovo's own, never the program.
        if (ReportUnexpandedPath(Application)) return false;
        // A link is followed: the program is updated where it lives, and the link stays. A link
        // whose file an interrupted install moved aside is followed to its place, and the install
        // is finished there.
        const TProgramLocation Location = LocateProgram(Application.ExeFileName);
        const std::string& Expanded = Location.Expanded;
        const std::string& ExeFileName = Location.Program;
        // What can not be looked at is not taken for a program that is missing.
        if (Location.StatusError != 0)
            throw std::runtime_error(
                ReplaceParams("%1: the program %2 can not be looked at (", {RowName(Application), Expanded}) +
                SystemErrorText(Location.StatusError) + "); nothing is installed.");
        // A folder is no program: moving it aside would take the whole folder.
        if (Location.ProgramKind == platform::EntryKind::Folder)
            throw std::runtime_error(
                ReplaceParams("%1: %2 is a folder, not a program.", {RowName(Application), ExeFileName}));

        // One update of a program at a time, across processes; held until the status is written.
        TUpdateLock Lock;
        if (!Lock.Acquire(ExeFileName, RowName(Application), [&] { return PackageAddress(Application); }) ||
            !FinishInterruptedInstall(ExeFileName, nullptr, RowName(Application)))
            return false;
        // Another run may have installed it meanwhile; the backup is named after what is there now.
        const TProjectVersion Seen = Application.LocalVersion;
        TProjectInfo Info = ReloadLocalVersion(Application, Location);
        if (CompareProjectVersions(Seen, Application.LocalVersion) != 0 &&
            CompareProjectVersions(Application.LocalVersion, Application.RemoteVersion) != -1) {
            MainLogAdd(ExeFileName + " was updated by another run", mlInformation);
            WriteLastStatus(LastStatusFileName());
            return true;
        }

        // A version that could not be read is no version to update from; the user may force it.
        if (!Force && ReportLocalVersionProblem(Application, Location, Info)) return false;

        const std::string& Name = Application.InternalName;
        // The internal name becomes a folder and a file name under the temporary folder.
        if (Name.empty() || Name == "." || Name == ".." || Name.find('/') != std::string::npos)
            throw std::runtime_error(ReplaceParams("Invalid internal name %1.", {Name}));
        const std::string Package = Name + ".zip";
        const std::string PackageURL = PackageAddress(Application, &Info);
        const std::string Published = ProjectVersionToText(Application.RemoteVersion);
        // The install finished above may have put back the file that a link leads to.
        if (const std::string Problem = Location.LinkProblem.empty() ? std::string() : ProgramLinkProblem(Expanded);
            !Problem.empty())
            throw std::runtime_error(ReplaceParams("%1: the program %2 ", {RowName(Application), Expanded}) + Problem +
                                     ReplaceParams("; the package %1 is not installed.", {PackageURL}));
        // The same package again would only be installed again (and its program taken for the old one).
        if (!Force)
            for (const TUnraisedInstall& R : ReadUnraisedInstalls(UnraisedInstallsFileName()))
                if (R.Program == ExeFileName && R.Address == PackageURL && R.Published == Published &&
                    R.Installed == ProjectVersionToText(Application.LocalVersion)) {
                    ReportErrorParams("%1: %2 was installed before and left version %3, which is published as %4. " +
                                          VersionSourceText(R.Source) +
                                          "; it is not downloaded again while %4 is published.",
                                      {RowName(Application), PackageURL, R.Installed, Published});
                    return false;
                }
        // A folder the install can not write in is refused before the download.
        if (!CanInstallInto({Application.Name, PackageURL, {}}, ExeFileName)) return false;
        // An archiver that can not unpack it is known before the package is fetched.
        if (const TFileName Unpacker = ExpandPath(UnpackerFileName()); UnpackerArguments(Unpacker, {}).empty()) {
            ReportErrorParams(std::string("%1: the file unpacker %2 is not supported (UnpackerFileName), so %3 is "
                                          "not downloaded. ") +
                                  UnsupportedUnpackerAdvice,
                              {RowName(Application), Unpacker, PackageURL});
            return false;
        }
        // A folder of this process's own, so a second run never shares the package or its files.
        TWorkFolder Work;
        if (!Work.Create(Name, RowName(Application), PackageURL)) return false;
        const std::string ArchiveFileName = BackupFileName(Work.Path() + Package);
        TPackageProgress Progress;
        try {
            const std::int64_t MaxBytes = static_cast<std::int64_t>(MaxPackageMiB()) << 20;
            if (!WaitFor(
                    [&](const platform::CancelToken& Token) {
                        DownloadPackage(PackageURL, ArchiveFileName, MaxBytes, &Token, Progress.Received());
                    },
                    [&] { Progress.Show(); })) {
                SayEndedBeforeInstall(Application, PackageURL);
                return false;
            }
            // The last bytes may have come after the wait's last round.
            Progress.Show();
        } catch (const std::exception& E) {
            // Stopped, or the program ends: nothing was installed, and nobody waits for a message.
            if (StopRequested()) {
                SayEndedBeforeInstall(Application, PackageURL);
                return false;
            }
            ReportErrorParams("%1: %2, can not download %3!", {RowName(Application), TrimWhiteF(E.what()), PackageURL});
            return false;
        }
        Application.Size = GetFileSizeByName(ArchiveFileName);
        if (StopRequested()) {
            SayEndedBeforeInstall(Application, PackageURL);
            return false;
        }

        TPackage Unpacked;
        Unpacked.Application = Application.Name;
        Unpacked.Source = PackageURL;
        Unpacked.Unpack = [&](const std::string& Folder) {
            std::string Output;
            bool TimedOut = false;
            const int ExitCode = UnpackArchive(ArchiveFileName, Folder, &Output, &TimedOut);
            // Gone before the staged files are synced: the wait for the disk then never writes
            // the package too (unwritten, its data is only dropped).
            DeleteFileLogged(ArchiveFileName);
            if (!Output.empty()) MainLogAdd("Archiver output:\n" + Output, mlInformation);
            // 1 is a warning of the archiver; whether the program came out is checked after it.
            if (!TimedOut && static_cast<unsigned>(ExitCode) <= 1) return true;
            // Ended by a stop: the install gives up, and that is no failure of the package.
            if (!TimedOut && StopRequested()) return false;
            // The folder unpacked into is the one a full disk or a refused file concerns. The
            // archiver's lines stay lines of the message (a window shows them so; standard error
            // joins them). One message says it all, also the time limit that ended the archiver.
            TArrayOfString Params{PackageURL, Application.Name, Folder};
            std::string Text = "Can not unpack archive %1 of %2 into %3";
            if (TimedOut) {
                Params.push_back(ExpandPath(UnpackerFileName()));
                Params.push_back(std::to_string(UnpackerTimeLimit()));
                Text += ": the archiver %4 did not finish within %5 seconds (UnpackerTimeLimit) and was ended";
            }
            const std::size_t Given = Params.size();
            // A marker is one digit: at most nine parameters.
            for (std::string& Line : LastLines(Output, 9 - Given, ArchiveFileName)) {
                Params.push_back(std::move(Line));
                Text += (Params.size() == Given + 1 ? (TimedOut ? "; its last output:\n%" : ":\n%") : "\n%") +
                        std::to_string(Params.size());
            }
            ReportErrorParams(Text + (Params.size() == Given ? "." : ""), Params);
            return false;
        };
        const auto VersionFileBefore = FileIdentity(Location.VersionFile());
        const bool Installed =
            InstallPackage(Unpacked, ExeFileName, ProgramBackupFileName(ExeFileName, Application.LocalVersion));
        if (Installed) Application.Updated = LocalNow();
        Info = ReloadLocalVersion(Application, Location);
        if (Installed) WriteLastStatus(LastStatusFileName());
        if (!Installed) {
            SayEndedBeforeInstall(Application, PackageURL);
            return false;
        }
        // A package that brought an older program (or none that tells its version) did not update it.
        const std::string Left = ProjectVersionToText(Application.LocalVersion);
        if (CompareProjectVersions(Application.LocalVersion, Application.RemoteVersion) == -1) {
            const std::string Source =
                VersionSource(Location, Info, FileIdentity(Location.VersionFile()) != VersionFileBefore);
            ReportErrorParams("%1 is still at version %2 after installing %3, which is published as %4. " +
                                  VersionSourceText(Source) + "; it is not downloaded again while %4 is published.",
                              {Application.Name, Left, PackageURL, Published});
            const TUnraisedInstall Record{ExeFileName, Published, Left, PackageURL, Source};
            if (!ChangeUnraisedInstall(ExeFileName, &Record)) NoteStatusRecordFailed();
            return false;
        }
        if (!ChangeUnraisedInstall(ExeFileName, nullptr)) NoteStatusRecordFailed();
        return true;
    } catch (const std::exception& E) {
        ReportError(E.what());
        return false;
    }
}

} // namespace

bool UpdateApplication(TMyApplication& Application, TUpdateKind Kind) {
    // An error said by a step that went on (a clean-up) fails the update as well: what the run
    // reports and what it said agree.
    const std::size_t ErrorsBefore = ErrorMessagesPosted();
    const bool Updated = UpdateSteps(Application, Kind);
    return Updated && ErrorMessagesPosted() == ErrorsBefore;
}

namespace {

// The program locations of the rows with a usable path, by key, for the steps of a run over the
// rows: a path that names a folder under Renovo's own is no application's (its run says so).
std::unordered_map<U8, TProgramLocation> LocateRowPrograms() {
    std::unordered_map<U8, TProgramLocation> Locations;
    for (TMyApplication& A : Applications()) {
        std::string Piece;
        if (UnexpandedPathProblem(A.ExeFileName, Piece).empty())
            Locations.emplace(ApplicationKey(A), LocateProgram(A.ExeFileName));
    }
    return Locations;
}

bool RecoverInterruptedInstalls(const std::unordered_map<U8, TProgramLocation>& Locations) {
    RemoveLeftoversOfEndedRuns();
    bool Recovered = true;
    const std::vector<TMyApplication> Rows = Applications();
    for (const TMyApplication& A : Rows) {
        const auto Location = Locations.find(A.Key);
        if (Location == Locations.end()) continue;
        const std::string& ExeFileName = Location->second.Program;
        if (ExeFileName.empty() || platform::FolderOf(ExeFileName).empty()) continue;
        TRecovery What = TRecovery::Nothing;
        // A failure is said by the recovery itself, once.
        if (!RecoverInterruptedInstall(ExeFileName, &What, RowName(A))) Recovered = false;
        if (What == TRecovery::Completed)
            ReportWarningParams("The interrupted install of %1 in %2 was completed.",
                                {A.Name, platform::FolderOf(ExeFileName)});
        else if (What == TRecovery::Undone)
            ReportWarningParams("The interrupted install of %1 in %2 was undone; the application is as it was.",
                                {A.Name, platform::FolderOf(ExeFileName)});
    }
    return Recovered;
}

} // namespace

bool RecoverInterruptedInstalls() {
    return RecoverInterruptedInstalls(LocateRowPrograms());
}

bool UpdateAutoApplications() {
    // The rows of the run are those in the list now; a table reloaded meanwhile
    // takes effect when the run ends.
    const TReloadHold Hold;
    const std::size_t ErrorsBefore = ErrorMessagesPosted();
    // Each row's program is looked for once: the recovery and the version read share it.
    const std::unordered_map<U8, TProgramLocation> Locations = LocateRowPrograms();
    bool AllCurrent = RecoverInterruptedInstalls(Locations);
    std::vector<U8> Keys;
    for (TMyApplication& A : Applications()) Keys.push_back(ApplicationKey(A));
    SetStatusMax(static_cast<int>(Keys.size()));
    SetStatusProgress(0);
    // A row is done when its version needs no update or its update has ended; rows of other modes
    // at once.
    int Done = 0;
    std::vector<U8> Checked;
    for (U8 Key : Keys) {
        TMyApplication* Application = FindApplicationByKey(Key);
        if (!Application || Application->UpdateMode != umAuto) {
            ++Done;
            continue;
        }
        if (ReportUnexpandedPath(*Application)) {
            AllCurrent = false;
            ++Done;
            continue;
        }
        // What an interrupted run left is completed or removed before the version is read.
        const TProgramLocation& Location = Locations.at(Key);
        if (!RecoverInterruptedInstall(Location.Program, nullptr, RowName(*Application))) AllCurrent = false;
        if ((Application = FindApplicationByKey(Key))) {
            ReloadLocalVersion(*Application, Location);
            Checked.push_back(Key);
        }
    }
    SetStatusProgress(Done);
    // The servers are asked together: a silent one holds the run for one time limit, not each.
    std::unordered_set<U8> Counted, Answered;
    const auto CountDone = [&](U8 Key) {
        if (Counted.insert(Key).second) SetStatusProgress(++Done);
    };
    ReloadRemoteVersionsTogether(Checked, [&](U8 Key, const std::string&) {
        Answered.insert(Key);
        const TMyApplication* A = FindApplicationByKey(Key);
        if (!A || A->Status != asLocalOlder) CountDone(Key);
    });
    for (U8 Key : Checked) {
        TMyApplication* Application = FindApplicationByKey(Key);
        if (!Application) continue;
        TRemoteFetch Fetch;
        if (!Answered.contains(Key) && PrepareRemoteFetch(*Application, Fetch)) {
            // Stopped before its server answered: the row was not checked, and what it shows is old.
            AllCurrent = false;
            continue;
        }
        if (Application->Status == asError) {
            AllCurrent = false;
        } else if (CompareProjectVersions(Application->LocalVersion, Application->RemoteVersion) == -1) {
            if (StopRequested()) {
                // Rows not reached were not updated.
                AllCurrent = false;
                break;
            }
            AllCurrent = UpdateApplication(*Application) && AllCurrent;
        }
        CountDone(Key);
    }
    FlushLastStatus();
    return AllCurrent && ErrorMessagesPosted() == ErrorsBefore;
}

void SetProgressHooks(TProgressHooks Hooks) {
    SetRunStopTest(Hooks.StopRequested);
    ProgressHooks() = std::move(Hooks);
}

void SetPackageProgressHook(std::function<void(S8 Bytes, S8 Length)> Hook) {
    PackageProgressHook() = std::move(Hook);
}
