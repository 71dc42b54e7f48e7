#include "platform/os/ProcessSpawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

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

namespace {
void (*TerminationHandler)() = nullptr;
void OnTermination(int) {
    if (TerminationHandler) TerminationHandler();
}
} // namespace

void CatchTerminationSignals(void (*handler)()) {
    TerminationHandler = handler;
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(signal, &action, nullptr);
}

std::string ErrorText(int code) {
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

std::string SignalName(int Signal) {
    const char* Name = sigabbrev_np(Signal);
    return Name != nullptr ? Name : "";
}

ChildProcess::~ChildProcess() {
    if (Pid_ > 0) {
        Kill();
        Wait();
    }
    if (Output_ >= 0) close(Output_);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : Pid_(other.Pid_), Group_(other.Group_), Reaper_(other.Reaper_), Output_(other.Output_) {
    other.Pid_ = -1;
    other.Output_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (Pid_ > 0) {
            Kill();
            Wait();
        }
        if (Output_ >= 0) close(Output_);
        Pid_ = other.Pid_;
        Group_ = other.Group_;
        Reaper_ = other.Reaper_;
        Output_ = other.Output_;
        other.Pid_ = -1;
        other.Output_ = -1;
    }
    return *this;
}

void ChildProcess::Kill() {
    if (Pid_ <= 0) return;
    // A reaper ends its whole tree, also what left the group, and then itself.
    if (Reaper_) {
        kill(Pid_, SIGTERM);
        return;
    }
    if (Group_) kill(-Pid_, SIGKILL);
    kill(Pid_, SIGKILL);
}

namespace {

// A reaped child's end as waitpid gave it.
ProcessExit ExitOf(int status) {
    ProcessExit result;
    result.Ok = true;
    if (WIFSIGNALED(status)) {
        result.Signaled = true;
        result.Signal = WTERMSIG(status);
    } else {
        result.ExitCode = WEXITSTATUS(status);
    }
    return result;
}

// The program as execve wants it: a name without "/" is looked up in PATH here, before the fork,
// because the child may only make async-signal-safe calls.
std::string ResolveProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::string::size_type start = 0; start <= folders.size();) {
        std::string::size_type end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Writes the errno of a failed step to the error pipe and ends the child.
[[noreturn]] void ChildFailed(int errorPipe) {
    int error = errno;
    ssize_t ignored = write(errorPipe, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// What the child of a guarded start needs, all prepared before the vfork.
struct ChildSetup {
    const char* Program;
    char* const* Argv;
    const char* CurrentDir; // nullptr: the parent's
    bool OwnGroup;
    bool DieWithParent;
    int Output; // the write end of the output pipe, or -1
    int Status; // the write end of the error pipe
    pid_t Parent;
};

// Whether the process of a pidfd has ended.
bool Ended(int pidfd) {
    pollfd entry{pidfd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

// The child between vfork and exec. It runs in a frame of its own below the parent's, shares the
// parent's memory, and so only makes system calls and writes its own locals. Its signal
// handlers are its own.
[[noreturn]] __attribute__((noinline)) void RunChild(const ChildSetup& setup) {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.OwnGroup && setpgid(0, 0) != 0) ChildFailed(setup.Status);
    if (setup.DieWithParent) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ChildFailed(setup.Status);
        // The parent may have gone before the request was made.
        if (getppid() != setup.Parent) _exit(127);
    }
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) ChildFailed(setup.Status);
    const int out = setup.Output >= 0 ? setup.Output : null;
    if (dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) ChildFailed(setup.Status);
    if (setup.CurrentDir && chdir(setup.CurrentDir) != 0) ChildFailed(setup.Status);
    // Everything above 2 goes, except the error pipe, which closes with the exec.
    for (int fd = 3; fd < setup.Status; ++fd) close(fd);
    syscall(SYS_close_range, setup.Status + 1, ~0U, 0);
    execve(setup.Program, setup.Argv, environ);
    ChildFailed(setup.Status);
}

// The reaper's children as the kernel lists them (/proc/<pid>/task/<pid>/children: the reaper has
// one thread), each given to Each; false when the list can not be read. Only system calls: the
// reaper was forked from a process that may have threads.
template <class TEach> bool ForEachChild(TEach Each) {
    char path[64] = "/proc/";
    char digits[16];
    int n = 0;
    for (pid_t self = getpid(); self > 0; self /= 10) digits[n++] = static_cast<char>('0' + self % 10);
    int at = 6;
    const auto put = [&](const char* text) {
        while (*text) path[at++] = *text++;
    };
    const auto putNumber = [&] {
        for (int i = n - 1; i >= 0; --i) path[at++] = digits[i];
    };
    putNumber();
    put("/task/");
    putNumber();
    put("/children");
    path[at] = '\0';
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[512];
    pid_t pid = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                pid = pid * 10 + (buffer[i] - '0');
            } else if (pid > 0) {
                Each(pid);
                pid = 0;
            }
        }
    }
    if (pid > 0) Each(pid);
    close(fd);
    return true;
}

// Ends every descendant of the reaper and reaps it. The reaper is a child subreaper: a process
// whose parent ends becomes its child, wherever it went (a helper that called setsid has left the
// group, not the tree). So its children are killed, those of theirs that come to it next, and so
// on, until it has no child left. Only its own children are signalled, whose pids no other
// process can take before they are reaped. The child's end, when it is reaped here, goes to
// ChildStatus.
void EndDescendants(pid_t child, int& childStatus, bool& childReaped) {
    for (;;) {
        const bool listed = ForEachChild([](pid_t pid) { kill(pid, SIGKILL); });
        if (!listed) {
            // Without the list (no /proc): the group at least, which the reaper leaves for it when
            // it can (else it goes with it), and the child.
            const pid_t group = getpgid(0);
            if (setpgid(0, getpgid(getppid())) == 0)
                kill(-group, SIGKILL);
            else
                kill(0, SIGKILL);
            if (!childReaped) {
                while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {}
                childReaped = true;
            }
            return;
        }
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) return; // no child left: no descendant either
        if (ended == child) {
            childStatus = status;
            childReaped = true;
        }
    }
}

// The first process of the child's namespaces, between the reaper and the child (which so keeps
// the signals of an ordinary process: the first one of a namespace ignores those it has no
// handler for). Its copy of the mounts is made to take what is mounted outside later (an automount,
// a volume) but to give nothing back, so that the /proc of the new PID namespace mounted on it
// reaches no other process: the child's /proc/self is its own pid, and /proc shows its namespace
// only. Where that can not be done it ends without a word on
// Ready, and the reaper starts the child without namespaces. It dies with the reaper, and the
// namespace with it; it reaps what the child's tree leaves to it, and when the child ends it tells
// the reaper how on Report, ends the rest and ends itself. Only system calls, as in the reaper.
[[noreturn]] void RunNamespaceInit(ChildSetup child, int reaperFd, int ready, int report) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) _exit(127);
    // Seen from here a parent outside the namespace is 0: the reaper's pidfd tells whether it went
    // before the request was made.
    if (reaperFd >= 0) {
        if (Ended(reaperFd)) _exit(127);
        close(reaperFd);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        _exit(127);
    const char up = 1;
    if (write(ready, &up, 1) != 1) _exit(127);
    close(ready);
    child.Parent = getpid();
    const pid_t pid = vfork();
    if (pid == 0) RunChild(child);
    if (pid < 0) ChildFailed(child.Status);
    close(child.Status);
    if (child.Output >= 0) close(child.Output);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0 && errno == EINTR) continue;
        if (ended < 0) _exit(0);
        if (ended == pid) {
            while (write(report, &status, sizeof status) < 0 && errno == EINTR) {}
            // Everything in the namespace but this process.
            kill(-1, SIGKILL);
        }
    }
}

// Starts the child under the first process of a PID namespace and a mount namespace of its own,
// so that when that process ends, however it ends (its parent-death signal when the reaper is
// killed with Renovo, as a kill by the program's name does), the kernel ends everything still in
// the namespace: what no process of ours is left to end. Its pid, and in Report the pipe on which
// it tells the child's end; -1 where the namespaces can not be had whole, with nothing of them
// left. They are made only where this process may make them without a user namespace (as root):
// an ordinary user could have them only inside one, where the child is not what it is outside (a
// set-user-ID helper gains nothing, as its owner is not mapped there, and other users' files and
// the user's other groups show as the overflow user's), so its child runs without.
pid_t StartInOwnNamespaces(const ChildSetup& child, int& report) {
    int ends[2];
    int ready[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    if (pipe2(ready, O_CLOEXEC) != 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    const int self = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    // A fork into new namespaces, which stay the init's: this process keeps its own (the
    // argument order is x86-64's: flags, stack, parent tid, child tid, tls).
    const pid_t pid = static_cast<pid_t>(
        syscall(SYS_clone, CLONE_NEWPID | CLONE_NEWNS | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
    if (pid == 0) {
        close(ends[0]);
        close(ready[0]);
        RunNamespaceInit(child, self, ready[1], ends[1]);
    }
    close(ends[1]);
    close(ready[1]);
    if (self >= 0) close(self);
    char up = 0;
    ssize_t got;
    do got = read(ready[0], &up, 1);
    while (got < 0 && errno == EINTR);
    close(ready[0]);
    if (pid > 0 && got == 1) {
        report = ends[0];
        return pid;
    }
    close(ends[0]);
    if (pid > 0)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    return -1;
}

// The reaper between this process and a child that leads a group and dies with its starter: the
// child's group is the reaper's, and the reaper is a child subreaper, so every descendant of the
// child comes to it when its own parent ends. Told by the kernel when the thread that started it
// ends (also by SIGKILL, when no code of ours runs), or asked by SIGTERM (ChildProcess::Kill), it
// ends every descendant of the child, a helper that left the group or the session included, and
// then itself by SIGKILL. When the child ends, what it left is ended and the reaper ends as the
// child did. The reaper was forked from a process that may have threads, so it only makes system
// calls; its signals stay blocked and are taken by sigtimedwait.
[[noreturn]] void RunReaper(ChildSetup setup) {
    constexpr int parentGone = SIGUSR1; // only the kernel's death notice means anything by it here
    constexpr int endAll = SIGTERM;     // the starter's request: the child and everything it started
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) ChildFailed(setup.Status);
    // Nothing of this process stays open in the reaper: not its locks, not the pipes others read.
    if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) ChildFailed(setup.Status);
    const int low = std::min(setup.Status, setup.Output < 0 ? setup.Status : setup.Output);
    const int high = std::max(setup.Status, setup.Output);
    for (int fd = 3; fd < low; ++fd) close(fd);
    for (int fd = low + 1; fd < high; ++fd) close(fd);
    syscall(SYS_close_range, static_cast<unsigned>(high) + 1, ~0U, 0);
    if (setpgid(0, 0) != 0) ChildFailed(setup.Status);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) ChildFailed(setup.Status);
    if (prctl(PR_SET_PDEATHSIG, parentGone) != 0) ChildFailed(setup.Status);
    if (getppid() != setup.Parent) kill(0, SIGKILL);
    // The child needs no core of the reaper, and the reaper none of a child that dumps one.
    prctl(PR_SET_DUMPABLE, 0);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &standard, nullptr);
    ChildSetup child = setup;
    child.OwnGroup = false; // it stays in the reaper's group
    child.Parent = getpid();
    // Where the child's end is told when a namespace's first process stands between: -1 without.
    int reported = -1;
    pid_t pid = StartInOwnNamespaces(child, reported);
    if (pid < 0) {
        pid = vfork();
        if (pid == 0) RunChild(child);
    }
    if (pid < 0) ChildFailed(setup.Status);
    // The parent reads the error pipe to its end, which comes once the child has started its
    // program (or failed, and said so there) and the other copies are closed: this one here.
    close(setup.Status);
    if (setup.Output >= 0) close(setup.Output);
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGCHLD);
    sigaddset(&wanted, parentGone);
    sigaddset(&wanted, endAll);
    const timespec second{1, 0};
    int status = 0;
    bool reaped = false;
    for (bool childEnded = false; !childEnded;) {
        siginfo_t info{};
        const int got = sigtimedwait(&wanted, &info, &second);
        // The parent's end, told or seen, or its request: everything goes, the reaper last.
        if (got == parentGone || got == endAll || getppid() != setup.Parent) {
            EndDescendants(pid, status, reaped);
            kill(getpid(), SIGKILL);
        }
        // Descendants that came to the reaper and ended are reaped; the child is seen but not
        // reaped yet, so its pid stays its own while the rest is ended.
        for (;;) {
            siginfo_t ended{};
            if (waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0) break;
            if (ended.si_pid == pid) {
                childEnded = true;
                break;
            }
            while (waitpid(ended.si_pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }
    // What the child left, in its group or out of it, ends with it.
    EndDescendants(pid, status, reaped);
    if (!reaped) _exit(127);
    // The child's own end, told by the namespace's first process; else that process's.
    int childStatus = 0;
    if (reported >= 0 && read(reported, &childStatus, sizeof childStatus) == static_cast<ssize_t>(sizeof childStatus))
        status = childStatus;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        struct sigaction deadly {};
        deadly.sa_handler = SIG_DFL;
        sigaction(signal, &deadly, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        kill(getpid(), signal);
        _exit(128 + signal);
    }
    _exit(WEXITSTATUS(status));
}

} // namespace

int ChildProcess::Start(const std::vector<std::string>& arguments, const std::string& currentDir,
                        const SpawnOptions& options) {
    if (!options.OwnGroup && !options.DieWithParent && !options.CaptureOutput) return Start(arguments, currentDir);
    if (Pid_ > 0) return EBUSY;
    if (arguments.empty() || arguments[0].empty()) return ENOENT;
    const std::string program = ResolveProgram(arguments[0]);
    if (program.empty()) return ENOENT;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int output[2] = {-1, -1};
    int status[2] = {-1, -1};
    if (options.CaptureOutput && pipe2(output, O_CLOEXEC) != 0) return errno;
    if (pipe2(status, O_CLOEXEC) != 0) {
        int error = errno;
        if (output[0] >= 0) close(output[0]), close(output[1]);
        return error;
    }
    const pid_t parent = getpid();
    sigset_t all, old;
    sigfillset(&all);
    // No handler of ours may run in the child between the fork and the exec.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    // vfork: a fork would copy the whole address space's page tables, which costs
    // milliseconds in a large process.
    const ChildSetup setup{program.c_str(),
                           argv.data(),
                           currentDir.empty() ? nullptr : currentDir.c_str(),
                           options.OwnGroup,
                           options.DieWithParent,
                           output[1],
                           status[1],
                           parent};
    // A child that leads a group and dies with its starter gets a reaper that holds the group (a
    // fork: it outlives the start).
    const volatile bool reaper = options.OwnGroup && options.DieWithParent;
    const pid_t pid = reaper ? fork() : vfork();
    if (pid == 0) {
        if (reaper) RunReaper(setup);
        RunChild(setup);
    }
    const int forkError = pid < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(status[1]);
    if (output[1] >= 0) close(output[1]);
    if (forkError != 0) {
        close(status[0]);
        if (output[0] >= 0) close(output[0]);
        return forkError;
    }
    // Either side may get there first; a reaper makes its group itself, and may leave it again
    // before this line runs.
    if (options.OwnGroup && !reaper) setpgid(pid, pid);
    int childError = 0;
    ssize_t got;
    do got = read(status[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    close(status[0]);
    Pid_ = pid;
    Group_ = options.OwnGroup;
    Reaper_ = reaper;
    Output_ = output[0];
    if (got == static_cast<ssize_t>(sizeof childError)) {
        Wait();
        if (Output_ >= 0) close(Output_);
        Output_ = -1;
        return childError;
    }
    return 0;
}

int ChildProcess::Start(const std::vector<std::string>& arguments, const std::string& currentDir) {
    if (Pid_ > 0) return EBUSY;
    if (arguments.empty() || arguments[0].empty()) return ENOENT;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    if (actions.Error() != 0) return actions.Error();
    int rc = 0;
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
    rc = posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
    if (rc != 0) return rc;
    Pid_ = pid;
    return 0;
}

ProcessExit ChildProcess::WaitLimited(int timeoutMs, std::string* output, std::size_t outputLimit,
                                      const std::function<bool()>& stop) {
    ProcessExit result;
    if (Pid_ <= 0) {
        result.Error = ECHILD;
        return result;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    struct PidFd {
        int fd;
        ~PidFd() {
            if (fd >= 0) close(fd);
        }
    } pidfdHolder{static_cast<int>(syscall(SYS_pidfd_open, Pid_, 0))};
    const int pidfd = pidfdHolder.fd;
    for (;;) {
        int status = 0;
        pid_t rc = waitpid(Pid_, &status, WNOHANG);
        if (rc < 0 && errno != EINTR) {
            result.Error = errno;
            Pid_ = -1;
            return result;
        }
        if (rc == Pid_) {
            Pid_ = -1;
            // What the child wrote before it ended; a descendant that keeps the pipe open is not waited for.
            if (Output_ >= 0) {
                fcntl(Output_, F_SETFL, fcntl(Output_, F_GETFL) | O_NONBLOCK);
                ssize_t n;
                while ((n = read(Output_, buffer, sizeof buffer)) > 0)
                    if (output) output->append(buffer, static_cast<std::size_t>(n));
                close(Output_);
                Output_ = -1;
            }
            if (output && output->size() > outputLimit) output->erase(0, output->size() - outputLimit);
            return ExitOf(status);
        }
        const bool late = timeoutMs > 0 && Clock::now() >= deadline;
        const bool stopped = !late && stop && stop();
        if (late || stopped) {
            Kill();
            result = Wait();
            result.TimedOut = late;
            result.Stopped = stopped;
            return result;
        }
        int waitMs = 100;
        if (timeoutMs > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = static_cast<int>(std::max<long long>(1, std::min<long long>(waitMs, left)));
        }
        // Woken by the output or by the child's end (its pidfd), whichever comes first.
        pollfd entries[2];
        nfds_t count = 0;
        if (Output_ >= 0) entries[count++] = {Output_, POLLIN, 0};
        if (pidfd >= 0) entries[count++] = {pidfd, POLLIN, 0};
        if (count == 0 && waitMs > 5) waitMs = 5; // no pidfd: look again soon
        if (poll(entries, count, waitMs) > 0 && Output_ >= 0 && (entries[0].revents & (POLLIN | POLLHUP))) {
            ssize_t n = read(Output_, buffer, sizeof buffer);
            if (n > 0 && output) {
                output->append(buffer, static_cast<std::size_t>(n));
                if (output->size() > 2 * outputLimit) output->erase(0, output->size() - outputLimit);
            } else if (n == 0) {
                close(Output_);
                Output_ = -1;
            }
        }
    }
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
        Pid_ = -1;
        return result;
    }
    Pid_ = -1;
    return ExitOf(status);
}

} // namespace platform
