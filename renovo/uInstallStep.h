#pragma once

// What every step of an install shares: the package it installs, the outcome of a step, how it
// looks at an entry, and how a failure names the package.

#include <functional>
#include <string>

#include "base/uMsg.h"
#include "base/uTypes.h"
#include "platform/os/FileSystem.h"

// A package to install. Unpack writes the package's entries into the (empty) folder it is given and
// returns false, after reporting why, when it could not.
struct TPackage {
    std::string Application; // the row's name, for messages
    std::string Source;      // where the package came from (its address), for messages
    std::function<bool(const std::string& Folder)> Unpack;
};

// Asked for by a termination signal: the program's end (platform::ProgramEnd) is set, the install
// in progress finishes its renames or is undone, and nothing new is begun. Safe to call from a
// signal handler.
void RequestInstallStop();
// The run is stopped or the program ends (renovo/uRunWait.h).
bool InstallStopRequested();

// The layer's flags, named at the call. An install looks at a link itself, not at what it leads to.
inline constexpr platform::Follow LinkItself = platform::Follow::NoLinks;
inline constexpr bool WithTheFolder = true;

// What stands at Path itself (a link is not followed): Kind Missing when nothing is there. Any
// other failure (platform::MeansMissing) is the result's error: an install never takes what it can
// not see for absent.
platform::Result<platform::PathStatus> Look(const std::string& Path);

// Before each change an install makes, a test may end the process (as a crash or a power cut
// would) through the fault points.
void BeforeChange();

// How a failure names the package: its address and the application, so that a run over many
// applications says which one it concerns.
std::string PackageRefusal(const TPackage& Package, const std::string& Cause);
// The same said at once, with the cause's own parameters (counted from %1) kept as parameters.
void ReportPackageRefusal(const TPackage& Package, const std::string& Cause, const TArrayOfString& Params);

std::string ErrorAt(int Error, const std::string& Path);
std::string NotWritable(const std::string& Folder, int Error);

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

// What stands at a path for a step of a commit or an undo: a status that can not be read is the
// step's failure, and the entry then counts for nothing.
struct TLook {
    platform::EntryKind Kind = platform::EntryKind::Missing;
    unsigned Mode = 0;
    TStepResult Failure;
    bool Exists() const { return Kind != platform::EntryKind::Missing; }
};

TLook LookAt(const std::string& Path);

// Makes Folder with all its parents.
TStepResult MakeFolders(const std::string& Folder, unsigned Mode);
