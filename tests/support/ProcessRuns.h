#pragma once
// A test's child processes: started from an argument vector, waited for, and whether one still runs.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace test {

// A killed process whose parent has not reaped it yet (an orphan waits for the system's first
// process, which may take its time) is a zombie: it runs no more.
inline bool ProcessRuns(pid_t Pid) {
    std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string Line;
    if (!std::getline(Stat, Line)) return false;
    // The state follows the command's closing parenthesis.
    const std::string::size_type Close = Line.rfind(')');
    return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] != 'Z' && Line[Close + 2] != 'X';
}

// Shell text for a script run as an archiver, whose $$ and $! may be numbers of a PID namespace of
// its own (HostPids gives the test's). MyPid sets the variable Name to the shell's own; InBackground
// starts Command (one word list, without quotes) in the background, and that process appends its
// own pid to File first.
inline std::string MyPid(const std::string& Name) {
    return Name + "=$$";
}
inline std::string InBackground(const std::string& Command, const std::string& File) {
    return "sh -c 'echo $$ >>\"$0\"; exec " + Command + "' \"" + File + "\" &";
}

// The pids that this process sees of the processes below Ancestor that their own PID namespace
// calls Pids (the same numbers where they run in this process's), in their order; 0 for one that
// is gone or not below Ancestor.
inline std::vector<pid_t> HostPids(pid_t Ancestor, const std::vector<pid_t>& Pids) {
    struct TSeen {
        pid_t Parent = 0;
        pid_t Inner = 0; // the last number of NSpid: the pid in the process's own namespace
    };
    std::map<pid_t, TSeen> Seen;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc", Error)) {
        const std::string Name = Entry.path().filename().string();
        if (Name.empty() || Name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream Status(Entry.path() / "status");
        TSeen Process;
        for (std::string Line; std::getline(Status, Line);) {
            std::istringstream Fields(Line);
            std::string Key;
            Fields >> Key;
            if (Key == "PPid:") Fields >> Process.Parent;
            if (Key == "NSpid:")
                for (pid_t Pid; Fields >> Pid;) Process.Inner = Pid;
        }
        if (Process.Inner > 0) Seen[std::stoi(Name)] = Process;
    }
    const auto Below = [&](pid_t Pid) {
        for (int Depth = 0; Depth < 64 && Pid > 1; ++Depth) {
            const auto At = Seen.find(Pid);
            if (At == Seen.end()) return false;
            Pid = At->second.Parent;
            if (Pid == Ancestor) return true;
        }
        return false;
    };
    std::vector<pid_t> Result;
    for (pid_t Wanted : Pids) {
        pid_t Found = 0;
        for (const auto& [Pid, Process] : Seen)
            if (Process.Inner == Wanted && Below(Pid)) Found = Pid;
        Result.push_back(Found);
    }
    return Result;
}
inline pid_t HostPid(pid_t Ancestor, pid_t Pid) {
    return HostPids(Ancestor, {Pid}).front();
}

// The file of the running test program, which a test starts again to play another process.
inline std::string OwnProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Program started with Arguments after its name, in this process's environment; 0 when it could
// not be started.
inline pid_t StartChild(const std::string& Program, const std::vector<std::string>& Arguments) {
    std::vector<std::string> Args{Program};
    Args.insert(Args.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& A : Args) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    if (posix_spawn(&Pid, Program.c_str(), nullptr, nullptr, Argv.data(), environ) != 0) return 0;
    return Pid;
}

// The child's exit code once it ends; -1 when it was killed or is no child of this process.
// WhileWaiting, when given, runs every few milliseconds meanwhile: a main thread that the child
// needs goes on serving it.
inline int WaitForChild(pid_t Pid, const std::function<void()>& WhileWaiting = {}) {
    if (Pid <= 0) return -1;
    int Status = 0;
    for (;;) {
        const pid_t Ended = waitpid(Pid, &Status, WhileWaiting ? WNOHANG : 0);
        if (Ended == Pid) break;
        if (Ended < 0 && errno == EINTR) continue;
        if (Ended != 0) return -1;
        WhileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Starts the child and waits for its exit code, -1 when it could not start or did not exit.
inline int RunChild(const std::string& Program, const std::vector<std::string>& Arguments,
                    const std::function<void()>& WhileWaiting = {}) {
    return WaitForChild(StartChild(Program, Arguments), WhileWaiting);
}

} // namespace test
