#pragma once

// An install as one transaction: the package's entries are staged beside the application and
// checked there, a list of them is written, then they are renamed into place, each old entry kept
// aside, so that a failure, a crash or a power cut at any step leaves the application wholly old
// or wholly new (completed or undone by the next run).

#include <string>
#include <vector>

#include "base/uTypes.h"
#include "platform/os/Cancel.h"
#include "platform/os/FileSystem.h"
#include "renovo/uInstallStep.h"
#include "renovo/uManifest.h"

// The folder beside the (expanded) program where its install is staged.
TFileName InstallStagingFolder(const TFileName& ExeFileName);

// Where an install stages: its staging folder beside the program, and one more at the top of each
// mount inside the application's folder that it writes into, so that every rename of an entry on a
// mount stays on it. The mounts with a staging folder are listed in the main one ("mounts") before
// each is made, so that whatever an interrupted install left is found.
struct TStaging {
    std::string App;                 // the application's folder
    std::string Main;                // beside the program
    std::string Program;             // its name
    std::vector<std::string> Mounts; // folders of the application, relative to it

    std::string OnMount(const std::string& Mount) const { return App + Mount + "/~" + Program + ".install/"; }
    // The staging folder on the mount that holds the entry's folder.
    std::string For(const std::string& Relative) const;
    std::string MountsList() const { return Main + "mounts"; }
};
// The staging folders of the (expanded) program, no mount's yet.
TStaging StagingOf(const TFileName& ExeFileName);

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

// Checks the unpacked tree in the main staging folder's "files/", gives its files the modes they
// need, moves what goes onto a mount to the staging folder on that mount (added to Staging's
// mounts), waits until all of it is on disk (one sync of each file system it wrote to: the main
// staging folder's through Disk, opened there before the package was written) and lists what it
// staged into Manifest's entries. Nothing of the application is changed; every entry that could
// not be put in place later is refused now, the first refusal refusing the package. False when
// refused, or cut by Cancel.
bool StagePackage(const TPackage& Package, TStaging& Staging, TManifest& Manifest, const platform::FileSystemSync& Disk,
                  const platform::CancelToken& Cancel);

// Removes the staging folders of an install this run gave up before its list of entries, never
// across a mount. A mount in one is named with its application, and stays with the folders that
// lead to it.
bool RemoveStagingFolders(const std::string& Application, const TStaging& Staging);

// Writes and syncs the list of entries.
platform::Result<void> WriteManifest(const std::string& Staging, const TManifest& Manifest);

// Who finishes an install that has its list of entries: the run that staged it, or a later run
// that found it interrupted.
enum class TFinisher { Install, Recovery };
enum class TCommitOutcome { Committed, Undone, Stuck };
struct TCommitResult {
    TCommitOutcome Outcome;
    platform::Result<void> Commit; // why the commit did not complete
};

// Once its list of entries is written an install is completed; one that can not be is undone, so
// the application is wholly new or wholly old; one that can be neither is said to be stuck (once),
// and its staging folder stays for the next run.
TCommitResult CommitOrUndo(const std::string& Application, const TStaging& Staging, const TManifest& Manifest,
                           TFinisher By);
