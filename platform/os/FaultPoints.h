#pragma once

// The one seam through which tests make the layer's file operations fail and stop the program's
// own work at chosen points (a full disk, a refused rename, a crash in the middle of an install),
// and read what it did at others.
//
// Two implementations, of which a program links one: FaultPointsOff.cpp, in the shipped programs,
// injects nothing and reads nothing; FaultPoints.cpp, in the test programs, the fuzz targets and
// the test build of Renovo, keeps one registry that tests fill in-process or through the
// environment of a child.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Every operation of the layer that a fault can be injected into: the file-handle calls, the
// file-system calls, then the large memory blocks.
enum class TFaultOp : std::uint8_t {
    Open,
    Read,
    Write,
    Seek,
    Size,
    Truncate,
    Sync,
    Touch,
    Close,
    Lock,
    ReplaceFile, // ReplaceFileByRename
    RemoveName,  // RemoveFileName
    MakeFolder,
    List,
    Copy,
    CopyLink,
    Move,
    RemoveFile,
    RemoveFolder,
    SetTimes,
    Rename,
    Link,
    SetMode,     // SetPathMode, SetFileHandleMode
    Status,      // GetPathStatus
    ReadSection, // ReadElfSection
    Allocate,    // AllocateBlock: no memory (the fault's error is not used)
};
inline constexpr std::size_t FaultOpCount = static_cast<std::size_t>(TFaultOp::Allocate) + 1;

// The failure a call is to report instead of doing its work; a failing write first moves
// PartialBytes bytes (a disk that fills up in the middle of a block).
struct TInjectedFault {
    int Error = 0;
    std::size_t PartialBytes = 0;
    explicit operator bool() const { return Error != 0; }
};

// Asked by the layer at the start of each operation. Path (and Other, the second path of a copy,
// move, rename or link) is what the call concerns; empty for calls on an open handle.
TInjectedFault CheckFault(TFaultOp Op, std::string_view Path = {}, std::string_view Other = {});

// Points in the program's own work where a test may step in.
enum class TFaultPoint : std::uint8_t {
    InstallChange,   // before each change an install makes: the process may end here, as in a crash
    PackageUnpacked, // a package is unpacked: faults for its check and its commit may be armed
    RecoveryStart,   // an interrupted install is about to be finished: faults for its renames
};
void FaultPoint(TFaultPoint Point);

// Waits and time limits that a test may shorten.
enum class TFaultLimit : std::uint8_t { UpdateLockWaitMs, VersionTextSeconds, LowSpeedSeconds, SaveIntervalMs };
// The test's value when it set one above 0, else Default.
long FaultLimit(TFaultLimit Limit, long Default);

// What the program's own work did at a point, for a test to read afterwards: Line is appended to
// the file that the environment of the test build names (nothing is written without one).
void RecordForTest(std::string_view Line);

// For tests only: defined by FaultPoints.cpp alone, so a shipped program that called them would
// not link.
//
// A fault lets Skip matching calls pass, then fails the next Times calls (negative: every later
// call) with Error. PathPart limits it to calls whose path (either path of a two-path call) it
// matches, and a call on an open handle then never matches: with Below (a folder) set, a path below
// that folder whose part below it ("/" and the rest) holds PathPart ("/b" matches Below/b1);
// without, a path that ends in PathPart as whole names ("stuck", "sub/b"). The folders above the
// test's own (such as the temporary folder's path) thus never decide.
struct TFault {
    TFaultOp Op = TFaultOp::Write;
    int Error = 5; // EIO
    int Skip = 0;
    int Times = 1;
    std::size_t PartialBytes = 0;
    std::string PathPart;
    std::string Below = {};
};
void InjectFault(const TFault& Fault);
// Removes every fault, resets the call counts and the install's step count, and ends a kill.
void ClearFaults();
// Calls of an operation since the last ClearFaults (injected failures included).
int FaultCalls(TFaultOp Op);
// Counts from now on the calls of any operation whose path (either path of a two-path call) is Path
// as written; ClearFaults ends the count.
void CountCallsNaming(std::string Path);
// The calls counted since CountCallsNaming.
int CallsNaming();
// The process ends with SIGKILL at the Step-th InstallChange point from now on (0: never).
void KillAtInstallChange(int Step);
// The environment variables through which a child's faults and limits are set, every one of them.
std::span<const std::string_view> FaultVariables();

} // namespace platform
