#pragma once

// Starting a child program with an argument vector (never through a shell) and
// waiting for it, in place of the Windows process calls. The child gets the
// given current folder, its standard streams on /dev/null, no other inherited
// descriptors and the parent's environment.

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct ProcessExit {
    bool Ok = false; // the wait succeeded
    int Error = 0;   // errno of a failed wait
    bool Signaled = false;
    int Signal = 0;   // the signal that ended the child
    int ExitCode = 0; // the child's exit status when it ended by itself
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
    int Start(const std::vector<std::string>& arguments, const std::string& currentDir);

    bool Running() const { return Pid_ > 0; }
    pid_t Pid() const { return Pid_; }
    // Blocks until the child ends.
    ProcessExit Wait();

private:
    pid_t Pid_ = -1;
};

// The text of an errno value.
std::string ErrorText(int code);

} // namespace platform
