#pragma once

// Starting a child program with an argument vector (never through a shell) and
// waiting for it, in place of the Windows process calls. The child gets the
// given current folder, its standard streams on /dev/null (or its output on a
// pipe), no other inherited descriptors and the parent's environment.

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct ProcessExit {
    bool Ok = false; // the wait succeeded
    int Error = 0;   // errno of a failed wait
    bool Signaled = false;
    int Signal = 0;        // the signal that ended the child
    int ExitCode = 0;      // the child's exit status when it ended by itself
    bool TimedOut = false; // the time limit passed: the child and its group were killed
    bool Stopped = false;  // the caller asked to stop: the child and its group were killed
};

// How a child is started beyond its arguments and folder.
struct SpawnOptions {
    // The child leads a process group of its own, so it and everything it starts can be ended at once.
    bool OwnGroup = false;
    // The child gets SIGKILL when the thread that started it ends (also when this process is killed).
    // With OwnGroup every descendant of it does: a small reaper process leads the group as the
    // child's parent and, a child subreaper, adopts whatever the child's tree leaves (a helper that
    // called setsid too); it ends all of it then, on a kill, and when the child ends. Where this
    // process may make them without a user namespace (as root), the child runs in a PID namespace
    // and a mount namespace of its own, with a /proc of its own, whose end ends everything in it:
    // also when the reaper is killed with this process. Pid is the reaper's, and its end is the
    // child's.
    bool DieWithParent = false;
    // Standard output and error go to a pipe that WaitLimited reads, in place of /dev/null.
    bool CaptureOutput = false;
};

// A started child; the destructor ends and reaps a child that was not waited for.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The program is arguments[0]; without a "/" it is looked up in PATH.
    // Returns 0 or the errno of the failure (also a missing program or folder).
    [[nodiscard]] int Start(const std::vector<std::string>& arguments, const std::string& currentDir);
    [[nodiscard]] int Start(const std::vector<std::string>& arguments, const std::string& currentDir,
                            const SpawnOptions& options);

    bool Running() const { return Pid_ > 0; }
    pid_t Pid() const { return Pid_; }
    // Blocks until the child ends.
    ProcessExit Wait();
    // Waits at most TimeoutMs (0: no limit), keeping the last OutputLimit bytes of a captured output
    // in Output. Stop is asked about ten times a second; when it says yes or the limit passes, the
    // child (with its group, when it has one) is killed and reaped.
    ProcessExit WaitLimited(int TimeoutMs, std::string* Output, std::size_t OutputLimit,
                            const std::function<bool()>& Stop = {});

private:
    void Kill();

    pid_t Pid_ = -1;
    bool Group_ = false;
    bool Reaper_ = false; // Pid_ is a reaper (OwnGroup with DieWithParent)
    int Output_ = -1;
};

// SIGTERM, SIGHUP, SIGINT and SIGQUIT call Handler (which may only do what a signal handler may,
// such as setting a flag) instead of ending the process, so a run can finish or undo what it is
// doing.
void CatchTerminationSignals(void (*Handler)());

// The text of an errno value.
std::string ErrorText(int code);
// The abbreviation of a signal without "SIG" ("KILL"); empty for an unknown number.
std::string SignalName(int Signal);

} // namespace platform
