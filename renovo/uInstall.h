#pragma once

// Installing a package as one step: one update of an application at a time across processes, a
// download folder private to the process, and an install that is staged beside the application
// and renamed into place only when every entry is staged, so the application is never left mixed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/uTypes.h"
#include "platform/os/FileSystem.h"

// The file name of a path; its folder is platform::FolderOf.
std::string FileNameOnly(const std::string& Path);
using platform::FolderOf;

// How long an update waits for another process that updates the same program.
inline constexpr int UpdateLockWaitMs = 60000;

// The lock of an application's updates, for every run on the machine whatever its configuration
// or user: an exclusive lock on the application's folder itself (flock, which ends with the
// process, so no lock is ever left stale), held while the application is updated or an install it
// was left with is finished. A folder that is missing is made for the lock (under the lock of the
// nearest folder that exists) and removed again at the release when nothing was put in it; a user
// who may not make it holds the nearest folder's lock instead, and can install nothing anyway.
class TUpdateLock {
public:
    TUpdateLock() = default;
    ~TUpdateLock();
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

    // ExeFileName is expanded. Waits up to UpdateLockWaitMs while another run holds the lock
    // (the window served meanwhile); false, with a warning naming Application, when it stays held,
    // or an error naming Application and the package's Address (when known) when the folder
    // cannot be locked; false without a message when a stop or the program's end cut the wait.
    bool Acquire(const TFileName& ExeFileName, const std::string& Application = {}, const std::string& Address = {});
    // The same with the package's address made only for a message.
    bool Acquire(const TFileName& ExeFileName, const std::string& Application,
                 const std::function<std::string()>& Address);

    enum class TTry { Taken, HeldByAnother, Failed };
    // Takes the lock of an application whose folder exists only when no run holds it; Failed is
    // said as Acquire says it.
    TTry TryAcquire(const TFileName& ExeFileName, const std::string& Application = {});

private:
    enum class TWaiting { Wait, NoWait };
    TTry Take(const TFileName& ExeFileName, TWaiting Waiting, int& Error, std::string& Where);
    void Release();
    // Folders made for the lock, removed with it when they are still empty.
    void KeepMadeFolders(std::vector<std::string> Made);

    int FHandle = -1;
    std::vector<std::string> FMadeFolders; // deepest first
};

// The download folder of one update: a new folder of this process under AppTempDir, locked for its
// whole life and removed with everything in it when the object goes. Folders of runs that ended
// without removing theirs (no lock held on them) are removed when a new one is made.
class TWorkFolder {
public:
    TWorkFolder() = default;
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    // False when the folder cannot be made, reported naming Application and the package's Address.
    bool Create(const std::string& InternalName, const std::string& Application = {}, const std::string& Address = {});
    // Ends with "/".
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    int FLock = -1;
};

// Removes what ended runs left: their work folders, and the update lock files that older versions
// made in the user's folder and no one holds.
void RemoveLeftoversOfEndedRuns();

// The folder beside the (expanded) program where its install is staged.
TFileName InstallStagingFolder(const TFileName& ExeFileName);

// The list of entries an install writes into its staging folder before it changes the application,
// so that an interrupted install can be completed or undone: its format's version, the program's
// and its backup's names, then every staged entry relative to the application's folder.
enum class TEntryKind : char {
    Folder = 'd',    // a folder that exists
    NewFolder = 'n', // a folder the install makes, also in place of a file
    File = 'f',
    Link = 'l',
};
// The letter of a kind in the list, and the kind of a letter (none for one no build wrote).
char KindLetter(TEntryKind Kind);
std::optional<TEntryKind> KindOfLetter(char Letter);

// The version of the list that this build writes. A list without a version line was written by an
// older build in the same format.
inline constexpr int ManifestVersion = 1;

struct TManifestEntry {
    TEntryKind Kind;
    std::string Relative;
    bool operator==(const TManifestEntry&) const = default;
};
struct TManifest {
    int Version = ManifestVersion;
    std::string Program; // names in the application folder
    std::string Backup;
    std::vector<TManifestEntry> Entries;
    bool operator==(const TManifest&) const = default;
};
// The one rule of the list's entry names, for its writer and its reader alike: a path relative to
// the application's folder whose parts are names ("notes..txt", "..data" and "..." are names;
// only the parts "." and ".." themselves, empty parts and a leading "/" are refused), without the
// tab and line ends that separate the list's fields.
bool StorableEntryName(const std::string& Relative);
std::string ManifestText(const TManifest& Manifest);
enum class TManifestRead {
    Whole,
    Damaged,      // no whole list: torn by a crash, or not ours
    OtherVersion, // a whole list of a version this build does not know
};
// Entry names of a whole list never leave the application folder.
TManifestRead ParseManifest(const std::string& Text, TManifest& Manifest);

enum class TRecovery { Nothing, Completed, Undone, Failed };
// Completes (when its list of entries was written) or removes what an interrupted install left
// beside the program; the caller holds the lock. A completion that fails is undone. False when
// leftovers remain: that is said once, naming Application, what blocks the install and what to
// fix; later attempts that fail too say nothing more until one succeeds. A list of a version this
// build does not know is left as it is, and so is everything it names.
bool FinishInterruptedInstall(const TFileName& ExeFileName, TRecovery* Outcome = nullptr,
                              const std::string& Application = {});
// The same for a run that has not taken the lock: takes it only when leftovers are there, and
// leaves them to the run that holds it (whose install is filling them).
bool RecoverInterruptedInstall(const TFileName& ExeFileName, TRecovery* Outcome = nullptr,
                               const std::string& Application = {});

// Asked for by a termination signal: the program's end (platform::ProgramEnd) is set, the install
// in progress finishes its renames or is undone, and nothing new is begun. Safe to call from a
// signal handler.
void RequestInstallStop();
// The run is stopped or the program ends (renovo/uRunWait.h).
bool InstallStopRequested();

// A package to install. Unpack writes the package's entries into the (empty) folder it is given and
// returns false, after reporting why, when it could not.
struct TPackage {
    std::string Application; // the row's name, for messages
    std::string Source;      // where the package came from (its address), for messages
    std::function<bool(const std::string& Folder)> Unpack;
};

// Whether this user may install into the folder of the (expanded) program: the nearest folder of
// it that exists must take new entries. Otherwise false, said in one line as a refusal of the
// package; an update asks before it downloads.
bool CanInstallInto(const TPackage& Package, const TFileName& ExeFileName);

// Installs a package into the folder of the (expanded) program. The package is unpacked straight
// into a staging folder beside the application, checked and synced there; every destination must
// take a rename from it (on its file system, writable by this user). Only then are the staged
// entries renamed into place, each old entry kept aside meanwhile (also a file where a folder
// comes, or a folder where a file or link comes; a link is never replaced by a folder): the program under
// BackupFileName (or, when that backup exists, which is never replaced, under the first free name
// "~app_1.2.3.4-2"), the rest in the staging folder. A package that does not hold the program as
// a non-empty file (also under a single top folder, which is unwrapped) is refused whole, and so
// is one that would move aside a folder holding a mount or replace a file that is one. Every
// failure is said in one line naming the application and the package's address; a rename that
// fails undoes the renames made, so the application is wholly old or wholly new. The staging runs
// beside the window; a stop or the program's end cuts it, and nothing of the package is installed.
bool InstallPackage(const TPackage& Package, const TFileName& ExeFileName, const TFileName& BackupFileName);
