#include "platform/os/Shell.h"

#include "platform/os/ProcessSpawn.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

struct OpenerState {
    std::mutex Lock;
    std::string Opener = "xdg-open";
};

OpenerState& State() {
    static OpenerState state;
    return state;
}

// A name beginning with "-" would be read as one of the program's options.
std::string NotAnOption(const std::string& name) {
    return !name.empty() && name.front() == '-' ? "./" + name : name;
}

} // namespace

void SetShellOpener(std::string program) {
    std::lock_guard lock(State().Lock);
    State().Opener = program.empty() ? std::string("xdg-open") : std::move(program);
}

std::string ShellOpener() {
    std::lock_guard lock(State().Lock);
    return State().Opener;
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

bool IsProgramFile(const std::string& path) {
    if (!IsExecutableFile(path)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char magic[4] = {};
    const ssize_t got = ::read(fd, magic, sizeof magic);
    ::close(fd);
    return got == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

int OpenerExitToError(int exitCode) {
    switch (exitCode) {
    case 0: return 0;
    case 1: return EINVAL;     // bad command line
    case 2: return ENOENT;     // the file does not exist
    case 3: return EOPNOTSUPP; // no tool to open it
    default: return EIO;       // the opening failed
    }
}

bool NoProgramCouldOpen(int error) {
    return error == EOPNOTSUPP || error == EIO;
}

namespace {

// Without a "/" the name would be looked up in PATH instead of here.
std::string HereIfBare(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

int Opened(const std::string& target) {
    ChildProcess child;
    if (const int rc = child.Start({ShellOpener(), NotAnOption(target)}, {}); rc != 0) return rc;
    const ProcessExit exit = child.Wait();
    if (!exit.Ok) return exit.Error;
    if (exit.Signaled) return EINTR;
    return OpenerExitToError(exit.ExitCode);
}

} // namespace

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    if (!IsExecutableFile(program)) return Opened(program);
    // Complete: the child resolves its own name after it went into its folder.
    std::error_code error;
    const std::string path = std::filesystem::absolute(program, error).string();
    if (error) return error.value();
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    ChildProcess child;
    const int rc = child.Start(argv, folder);
    // Executable by its mode but in no form the system runs: the desktop decides what opens it.
    if (rc == ENOEXEC) return Opened(program);
    if (rc != 0) return rc;
    child.Wait();
    return 0;
}

int ShellOpenAndWait(const std::string& target, const std::vector<std::string>& arguments) {
    ChildProcess child;
    if (IsProgramFile(target)) {
        std::vector<std::string> argv{HereIfBare(target)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (const int rc = child.Start(argv, {}); rc != 0) return rc;
        child.Wait();
        return 0;
    }
    return Opened(target);
}

} // namespace platform
