#pragma once

// Renovo's applications tables, its options and versions, and the update engine that finds,
// downloads, unpacks and installs newer packages. The record and its list, the tables' watch and
// the status file are units of their own below this one and come with this header.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uProjectInfo.h"
#include "base/uTypes.h"
#include "evaluator/uProjectVersion.h"
#include "platform/os/Cancel.h"
#include "renovo/uApplication.h"
#include "renovo/uProgramLocation.h"
#include "renovo/uStatusFile.h"
#include "renovo/uTableWatch.h"

// Section "Options": the archiver, stored in the short form, and the base
// address of the maker's download folders.
inline constexpr const char* DefaultUnpackerFileName = "Unpackers/7z";
std::string DefaultWebAddress();
TFileName& UnpackerFileName();
std::string& WebAddress();
// Seconds the archiver may take for one package before it is killed ("UnpackerTimeLimit").
inline constexpr S4 DefaultUnpackerTimeLimit = 600;
S4& UnpackerTimeLimit();
// "MaxPackageMiB": the largest package accepted, in MiB (a package is also
// refused when it would leave less than PackageKeepFreeBytes free in the work folder).
inline constexpr S4 DefaultMaxPackageMiB = 256;
S4& MaxPackageMiB();
// The Save of RWCoreOptions and of the window's settings procedure.
inline constexpr bool ReadOptions = false;
inline constexpr bool SaveOptions = true;
void RWCoreOptions(bool Save);

// Appends the rows of an applications table (CSV: Id, Name, ExeFileName,
// Created, Web) and watches the file. When rows of this file are in the list
// already (a reload after an outside change), they are replaced: rows matched
// by Id keep their status fields, rows no longer in the file go. Warns of a row
// broken by a line break inside quotes (skipped), of an Id that another row has
// already (naming both), and of a program path in shell syntax that is never expanded.
void ReadApplications(const TFileName& FileName);
// ReadLastStatus, WriteLastStatus and the paced writes: renovo/uStatusFile.h.

std::string GetExeProjectInfo(const TMyApplication& Application, TProjectInfoName ProjectInfoName);
void ComputeStatus(TMyApplication& Application);
std::string SelectLongerText(const std::string& A, const std::string& B);
// LocalVersion from the program's version block, else "version.txt" beside
// it; InternalName from the version block, else the file name; then the status.
void ReloadLocalVersion(TMyApplication& Application);
// The same for the program at Location (the row's program path, located for the step); gives the
// version block read, for the step's later questions.
TProjectInfo ReloadLocalVersion(TMyApplication& Application, const TProgramLocation& Location);

// The update engine.

// A web address that counts as none in an application's version block (a
// former download host); a deployment setting.
inline constexpr const char* FormerDownloadAddress = "http://download.tolvane.invalid/";

// The base address, ending in "/".
std::string GetApplicationURL(const TMyApplication& Application);
// The same with the program's version block read already (Info null: read now).
std::string GetApplicationURL(const TMyApplication& Application, const TProjectInfo* Info);
// May show a warning naming the application and the address (a failed fetch,
// or a text that is no version number); a table reload that waited for it runs
// before the return, so a caller finds its row again by key afterwards.
void ReloadRemoteVersion(TMyApplication& Application);
// The same without the warning: a failed fetch leaves its reason and address in
// Failure (empty when the version was read) for the caller to report.
void ReloadRemoteVersion(TMyApplication& Application, std::string* Failure);
// A fetch of a published version, which touches no row: made on the main thread, fetched on
// another, applied on the main thread again.
struct TRemoteFetch {
    std::string BaseAddress;
    bool Fetched = false;
    std::string Text;
    std::string Error;
};
// False when the row has no address to ask ("N/A" or none).
bool PrepareRemoteFetch(const TMyApplication& Application, TRemoteFetch& Fetch);
void FetchRemote(TRemoteFetch& Fetch, const platform::CancelToken& Token);
// As ReloadRemoteVersion after the fetch (with or without Failure).
void ApplyRemoteFetch(TMyApplication& Application, const TRemoteFetch& Fetch, std::string* Failure);
// Rows' servers asked at the same time: a silent one holds the run for its own limit, not for the
// sum of all. At most this many transfers at once.
inline constexpr std::size_t RemoteFetchesAtOnce = 32;
// Called on the calling thread as each row's result has been applied, with the row's failure
// (empty when its version was read, or when it was told in a message).
using TRemoteArrival = std::function<void(U8 Key, const std::string& Failure)>;
// How the failed rows of a reload are told: each at once in a warning of its own, handed to the
// caller, or (Gathered) all in one warning once every row is in, in the rows' order, so that a
// command over many rows asks for one answer; a lone row keeps its own warning.
enum class TRemoteFailures { Warn, ToCaller, Gathered };
// The published versions of the rows (not Disabled ones) with these keys, fetched together, at
// most RemoteFetchesAtOnce at a time; each result is applied on the calling thread as it arrives,
// then Arrived is called; Settled once every row is in, before the gathered failures are told.
// Stopped, or the program ends: the rows not yet answered stay as they were (their status too),
// and nobody is told of the program's end.
void ReloadRemoteVersionsTogether(const std::vector<U8>& Keys, const TRemoteArrival& Arrived = {},
                                  TRemoteFailures Failures = TRemoteFailures::Gathered,
                                  const std::function<void()>& Settled = {});
// The one warning for the rows whose published versions could not be read, each given as
// "name: reason (address)": one line of its text each, in the rows' order; nothing when there are none.
void ReportRemoteFailures(const TArrayOfString& Failures);
void ReloadVersions(TMyApplication& Application);
// The archiver's arguments for the package ("7z": x -bd -y; "wzunzip": -d -o, with or without
// ".exe", letters in any case); empty for any other archiver.
TArrayOfString UnpackerArguments(const TFileName& Unpacker, const TFileName& ArchiveFileName);
// What a message about an archiver UnpackerArguments does not know tells the user.
inline constexpr const char* UnsupportedUnpackerAdvice = "Please select 7-zip (7z) or Winzip (wzunzip).";
// Runs the archiver in Folder within UnpackerTimeLimit; its exit code, or -1 (also when the limit
// passed, a stop was asked for (the archiver's process group is then ended), or the archiver is not
// supported, which is reported). Output receives the archiver's last lines. A run ended by the limit
// is reported here unless TimedOut is given, which then tells it to the caller.
int UnpackArchive(const TFileName& ArchiveFileName, const TFileName& Folder, std::string* Output = nullptr,
                  bool* TimedOut = nullptr);
// The old program's name while the new one is installed: the same folder, "~",
// the name without extension, "_", the old version and the extension.
TFileName ProgramBackupFileName(const TFileName& ExeFileName, const TProjectVersion& OldVersion);
// Installs the package of one application; errors are shown, never raised. False when it failed
// (nothing installed, or an interrupted install is left for the next run to complete), and
// whenever it said an error, also one of a step that went on after it. Nothing is
// downloaded for a program path that holds a variable that is not expanded, for an archiver that
// is not supported, or (unless forced) for a program whose "version.txt" holds no whole version.
// A package that was installed before and left the version below the published one is not
// downloaded again while that version is published and the program is the one it left (an error
// says so); Forced installs it all the same.
enum class TUpdateKind { IfOlder, Forced };
bool UpdateApplication(TMyApplication& Application, TUpdateKind Kind = TUpdateKind::IfOlder);
// Completes or undoes the interrupted install of every row, whatever its mode, saying so for each;
// removes what ended runs left. Every run does this before anything else. False when one remains.
bool RecoverInterruptedInstalls();
// Every application in mode Auto whose published version is newer: the published versions are
// asked together (as ReloadRemoteVersionsTogether, their failures in one warning), then the
// updates follow one at a time in the rows' order. False when a published version could not be
// read, an update failed, the run was stopped before every row was done, or an error was said
// during the run: the automatic run's exit code is this result.
bool UpdateAutoApplications();

// The progress window of a run; until it exists these do nothing.
struct TProgressHooks {
    std::function<void(int Max)> SetStatusMax;
    std::function<void(int Progress)> SetStatusProgress;
    std::function<bool()> StopRequested;
};
void SetProgressHooks(TProgressHooks Hooks);
// The package download under way, for the progress window: Bytes of Length received (Length -1 when
// the server declared none), called on the calling thread while the window's wait serves it; Bytes
// -1 once the download has ended.
void SetPackageProgressHook(std::function<void(S8 Bytes, S8 Length)> Hook);
