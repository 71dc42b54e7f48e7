/*
 * Starts one child through posix_spawnp and owns it until it is reaped, with Pid_ above zero as
 * the sign that a child is held. Start builds the arguments, the file actions and the attributes,
 * and stores the pid only when the spawn succeeded. Wait collects the exit and clears the pid,
 * after which Start can be used again. Destruction and move assignment kill and reap a child still
 * held, since dropping the pid alone would leave a zombie.
 */
#include "platform/ProcessSpawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Keeps the result of init because only an initialised object may be destroyed; Start checks
// Error() before it adds actions.
class SpawnActions {
public:
    SpawnActions() { Error_ = posix_spawn_file_actions_init(&Actions_); }
    ~SpawnActions() {
        if (Error_ == 0) posix_spawn_file_actions_destroy(&Actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    int Error() const { return Error_; }
    posix_spawn_file_actions_t* Get() { return &Actions_; }

private:
    posix_spawn_file_actions_t Actions_{};
    int Error_ = 0;
};

class SpawnAttributes {
public:
    SpawnAttributes() { Error_ = posix_spawnattr_init(&Attributes_); }
    ~SpawnAttributes() {
        if (Error_ == 0) posix_spawnattr_destroy(&Attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    int Error() const { return Error_; }
    posix_spawnattr_t* Get() { return &Attributes_; }

private:
    posix_spawnattr_t Attributes_{};
    int Error_ = 0;
};

} // namespace

std::string ErrorText(int code) {
    char buffer[256];
    // This is the GNU strerror_r: it returns the text, which need not lie in buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

ChildProcess::~ChildProcess() {
    if (Pid_ > 0) {
        kill(Pid_, SIGKILL);
        Wait();
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : Pid_(other.Pid_) {
    other.Pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    // Without this test a move onto itself would kill the object's own child.
    if (this != &other) {
        if (Pid_ > 0) {
            kill(Pid_, SIGKILL);
            Wait();
        }
        Pid_ = other.Pid_;
        other.Pid_ = -1;
    }
    return *this;
}

int ChildProcess::Start(const std::vector<std::string>& arguments, const std::string& currentDir) {
    if (Pid_ > 0) return EBUSY;
    if (arguments.empty() || arguments[0].empty()) return ENOENT;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers lead into the caller's strings, so those must stay unchanged until the spawn
    // returns.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    if (actions.Error() != 0) return actions.Error();
    int rc = 0;
    // The child carries out the actions in the order they are added; the first one that fails to
    // be added ends the loop and becomes the result.
    for (int fd = 0; fd <= 2 && rc == 0; ++fd)
        rc = posix_spawn_file_actions_addopen(actions.Get(), fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3);
    if (rc == 0 && !currentDir.empty()) rc = posix_spawn_file_actions_addchdir_np(actions.Get(), currentDir.c_str());
    if (rc != 0) return rc;

    SpawnAttributes attributes;
    if (attributes.Error() != 0) return attributes.Error();
    // The child starts with default signal handling and an empty mask, whatever the parent set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(attributes.Get(), &none);
    posix_spawnattr_setsigdefault(attributes.Get(), &all);
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // The error comes back as the return value, not in errno.
    rc = posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (rc != 0) return rc;
    Pid_ = pid;
    return 0;
}

ProcessExit ChildProcess::Wait() {
    ProcessExit result;
    if (Pid_ <= 0) {
        result.Error = ECHILD;
        return result;
    }
    int status = 0;
    pid_t rc;
    do {
        rc = waitpid(Pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        result.Error = errno;
        // The pid is dropped on failure too, so the destructor never signals a number that may by
        // then belong to another process.
        Pid_ = -1;
        return result;
    }
    Pid_ = -1;
    result.Ok = true;
    if (WIFSIGNALED(status)) {
        result.Signaled = true;
        result.Signal = WTERMSIG(status);
    } else {
        result.ExitCode = WEXITSTATUS(status);
    }
    return result;
}

} // namespace platform
