// The injecting implementation of the fault points: one registry of faults, filled by tests in the
// same process or, for a child program, from its environment:
//   RENOVO_TEST_KILL_AT_STEP=n ends the process with SIGKILL at the n-th change an install makes
//     (as a crash or a power cut would);
//   RENOVO_TEST_INSTALL_FAULT="op:errno:skip:partial[:path part]" fails a file call (op Open, Read,
//     List, Sync or Write) of the check of each unpacked package, as a full disk or a refused file
//     or folder does;
//   RENOVO_TEST_RENAME_FAULT="[Link:]errno:skip:times[:path part]" fails renames of the first
//     install or recovery of the process, as a mount point or a refused entry does where the checks
//     before the commit can not see it; with "Link:" it fails the hard links that keep an old entry
//     under a second name instead, as a file system without them or the kernel's protection of
//     other users' files does, and the install renames those entries aside;
//   RENOVO_TEST_FAULT_FOLDER names the folder below which the path parts of the two faults above
//     are matched (TFault::Below);
//   RENOVO_TEST_LOCK_WAIT_MS, WEBUPDATE_TEST_VERSION_SECONDS and WEBUPDATE_TEST_LOW_SPEED_SECONDS
//     shorten the wait for another update and the limits of a download;
//   RENOVO_TEST_SAVE_INTERVAL_MS shortens the interval of the files' periodic save;
//   RENOVO_TEST_RECORD names the file that the program's records for a test are appended to.
#include "platform/os/FaultPoints.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

#include "platform/os/ProcessInfo.h"

namespace platform {

namespace {

struct TArmedFault : TFault {
    std::string BelowResolved;
};

struct TRegistry {
    std::mutex Mutex;
    std::vector<TArmedFault> Faults;
    std::array<int, FaultOpCount> Calls{};
    // Negative until set: then the environment tells.
    int KillAt = -1;
    int StopAt = 0;
    int Changes = 0;
    bool RenameFaultArmed = false;
    // The path whose calls are counted (CountCallsNaming), and their count.
    std::string Named;
    int NamedCalls = 0;
};

TRegistry& Registry() {
    static TRegistry State;
    return State;
}

// The names stay whole in the program's file (where the test that scans the shipped programs for
// them finds them in this build).
enum TVariable : std::size_t {
    KillAtStepVariable,
    InstallFaultVariable,
    RenameFaultVariable,
    FaultFolderVariable,
    LockWaitVariable,
    VersionSecondsVariable,
    LowSpeedSecondsVariable,
    SaveIntervalVariable,
    RecordVariable,
};
constexpr std::string_view VariableNames[] = {
    "RENOVO_TEST_KILL_AT_STEP",         "RENOVO_TEST_INSTALL_FAULT",    "RENOVO_TEST_RENAME_FAULT",
    "RENOVO_TEST_FAULT_FOLDER",         "RENOVO_TEST_LOCK_WAIT_MS",     "WEBUPDATE_TEST_VERSION_SECONDS",
    "WEBUPDATE_TEST_LOW_SPEED_SECONDS", "RENOVO_TEST_SAVE_INTERVAL_MS", "RENOVO_TEST_RECORD"};

std::optional<std::string> Variable(TVariable Name) {
    const char* Value = std::getenv(VariableNames[Name].data());
    return Value ? std::optional<std::string>(Value) : std::nullopt;
}

// Whether Path lies below Folder (given with or without its final "/"), and the part below it
// from its "/" on.
std::optional<std::string_view> PartBelow(std::string_view Path, std::string_view Folder) {
    while (Folder.size() > 1 && Folder.ends_with('/')) Folder.remove_suffix(1);
    if (Folder.empty() || Path.size() <= Folder.size() || !Path.starts_with(Folder)) return std::nullopt;
    const std::string_view Rest = Path.substr(Folder.size());
    if (Folder != "/" && Rest.front() != '/') return std::nullopt;
    return Rest;
}

bool PathMatches(const TArmedFault& Fault, std::string_view Path) {
    if (Path.empty()) return false;
    if (Fault.Below.empty())
        return Path == Fault.PathPart ||
               (Path.ends_with(Fault.PathPart) && Path[Path.size() - Fault.PathPart.size() - 1] == '/');
    std::optional<std::string_view> Rest = PartBelow(Path, Fault.Below);
    // The folder by another name that leads to it (a link in the temporary folder's path).
    if (!Rest && !Fault.BelowResolved.empty()) Rest = PartBelow(Path, Fault.BelowResolved);
    return Rest && Rest->find(Fault.PathPart) != std::string_view::npos;
}

long EnvironmentNumber(TVariable Name) {
    const std::optional<std::string> Value = Variable(Name);
    return Value ? std::atol(Value->c_str()) : 0;
}

std::vector<std::string> Fields(const std::string& Text) {
    std::vector<std::string> Parts;
    std::string::size_type Start = 0;
    for (;;) {
        const std::string::size_type End = Text.find(':', Start);
        Parts.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
        if (End == std::string::npos) return Parts;
        Start = End + 1;
    }
}

void ArmInstallFault() {
    const std::optional<std::string> Value = Variable(InstallFaultVariable);
    if (!Value) return;
    const std::vector<std::string> Parts = Fields(*Value);
    if (Parts.size() < 4) return;
    TFault Fault;
    Fault.Op = Parts[0] == "Open"   ? TFaultOp::Open
               : Parts[0] == "Read" ? TFaultOp::Read
               : Parts[0] == "Sync" ? TFaultOp::Sync
               : Parts[0] == "List" ? TFaultOp::List
                                    : TFaultOp::Write;
    Fault.Error = std::atoi(Parts[1].c_str());
    Fault.Skip = std::atoi(Parts[2].c_str());
    Fault.PartialBytes = static_cast<std::size_t>(std::atoi(Parts[3].c_str()));
    if (Parts.size() > 4) Fault.PathPart = Parts[4];
    Fault.Below = Variable(FaultFolderVariable).value_or("");
    InjectFault(Fault);
}

void ArmRenameFault() {
    {
        TRegistry& State = Registry();
        std::lock_guard Lock(State.Mutex);
        if (State.RenameFaultArmed) return;
        State.RenameFaultArmed = true;
    }
    const std::optional<std::string> Value = Variable(RenameFaultVariable);
    if (!Value) return;
    std::vector<std::string> Parts = Fields(*Value);
    TFault Fault;
    Fault.Op = TFaultOp::Rename;
    if (!Parts.empty() && Parts[0] == "Link") {
        Fault.Op = TFaultOp::Link;
        Parts.erase(Parts.begin());
    }
    if (Parts.size() < 3) return;
    Fault.Error = std::atoi(Parts[0].c_str());
    Fault.Skip = std::atoi(Parts[1].c_str());
    Fault.Times = std::atoi(Parts[2].c_str());
    if (Parts.size() > 3) Fault.PathPart = Parts[3];
    Fault.Below = Variable(FaultFolderVariable).value_or("");
    if (Fault.Times != 0) InjectFault(Fault);
}

void PassInstallChange() {
    TRegistry& State = Registry();
    bool Kill = false, Stop = false;
    {
        std::lock_guard Lock(State.Mutex);
        if (State.KillAt < 0) State.KillAt = static_cast<int>(EnvironmentNumber(KillAtStepVariable));
        Kill = ++State.Changes == State.KillAt;
        Stop = State.Changes == State.StopAt;
    }
    if (Kill) KillThisProcess();
    // Held there until the test sends SIGCONT.
    if (Stop) std::raise(SIGSTOP);
}

} // namespace

TInjectedFault CheckFault(TFaultOp Op, std::string_view Path, std::string_view Other) {
    TRegistry& State = Registry();
    std::lock_guard Lock(State.Mutex);
    ++State.Calls[static_cast<std::size_t>(Op)];
    if (!State.Named.empty() && (Path == State.Named || Other == State.Named)) ++State.NamedCalls;
    for (TArmedFault& Fault : State.Faults) {
        if (Fault.Op != Op || Fault.Times == 0) continue;
        if (!Fault.PathPart.empty() && !PathMatches(Fault, Path) && !PathMatches(Fault, Other)) continue;
        if (Fault.Skip > 0) {
            --Fault.Skip;
            continue;
        }
        if (Fault.Times > 0) --Fault.Times;
        return {Fault.Error, Fault.PartialBytes};
    }
    return {};
}

void FaultPoint(TFaultPoint Point) {
    switch (Point) {
    case TFaultPoint::InstallChange: PassInstallChange(); return;
    case TFaultPoint::PackageUnpacked:
        ArmInstallFault();
        ArmRenameFault();
        return;
    case TFaultPoint::RecoveryStart: ArmRenameFault(); return;
    }
}

long FaultLimit(TFaultLimit Limit, long Default) {
    const TVariable Name = Limit == TFaultLimit::UpdateLockWaitMs     ? LockWaitVariable
                           : Limit == TFaultLimit::VersionTextSeconds ? VersionSecondsVariable
                           : Limit == TFaultLimit::LowSpeedSeconds    ? LowSpeedSecondsVariable
                                                                      : SaveIntervalVariable;
    const long Value = EnvironmentNumber(Name);
    return Value > 0 ? Value : Default;
}

void RecordForTest(std::string_view Line) {
    const std::optional<std::string> Path = Variable(RecordVariable);
    if (!Path || Path->empty()) return;
    // Written past the layer, whose calls the faults count; one write a line, so lines of
    // several threads never mix.
    const int File = ::open(Path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (File < 0) return;
    std::string Text(Line);
    Text += '\n';
    [[maybe_unused]] const ssize_t Written = ::write(File, Text.data(), Text.size());
    ::close(File);
}

void InjectFault(const TFault& Fault) {
    TArmedFault Armed{Fault, {}};
    if (!Fault.Below.empty()) {
        std::error_code Error;
        const std::filesystem::path Resolved = std::filesystem::weakly_canonical(Fault.Below, Error);
        if (!Error && Resolved != Fault.Below) Armed.BelowResolved = Resolved.string();
    }
    TRegistry& State = Registry();
    std::lock_guard Lock(State.Mutex);
    State.Faults.push_back(std::move(Armed));
}

void ClearFaults() {
    TRegistry& State = Registry();
    std::lock_guard Lock(State.Mutex);
    State.Faults.clear();
    State.Calls.fill(0);
    State.Named.clear();
    State.NamedCalls = 0;
    State.KillAt = 0;
    State.StopAt = 0;
    State.Changes = 0;
}

int FaultCalls(TFaultOp Op) {
    TRegistry& State = Registry();
    std::lock_guard Lock(State.Mutex);
    return State.Calls[static_cast<std::size_t>(Op)];
}

void CountCallsNaming(std::string Path) {
    TRegistry& State = Registry();
    std::lock_guard Lock(State.Mutex);
    State.Named = std::move(Path);
    State.NamedCalls = 0;
}

int CallsNaming() {
    TRegistry& State = Registry();
    std::lock_guard Lock(State.Mutex);
    return State.NamedCalls;
}

std::span<const std::string_view> FaultVariables() {
    return VariableNames;
}

void KillAtInstallChange(int Step) {
    TRegistry& State = Registry();
    std::lock_guard Lock(State.Mutex);
    State.KillAt = Step;
    State.Changes = 0;
}

void StopAtInstallChange(int Step) {
    TRegistry& State = Registry();
    std::lock_guard Lock(State.Mutex);
    State.StopAt = Step;
    State.Changes = 0;
}

} // namespace platform
