/*
 * Asks the kernel, the C library and the user database about the running process, afresh on each
 * call since nothing is cached here, and reports failed lookups of text as empty or nullopt. A few
 * functions act on the process or the calling thread instead.
 */
#include "platform/os/ProcessInfo.h"

#include "platform/os/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace platform {

std::string ProcessFileName() {
    auto Link = ReadLink("/proc/self/exe");
    if (!Link) return {};
    std::string Name = *std::move(Link);
    // The kernel marks a program file that was replaced or removed while running.
    constexpr std::string_view Deleted = " (deleted)";
    if (Name.size() > Deleted.size() && Name.ends_with(Deleted)) {
        // A file whose real name ends in the mark still exists under it and keeps it; otherwise
        // "/opt/app (deleted)" becomes "/opt/app".
        struct stat Status;
        if (lstat(Name.c_str(), &Status) != 0) Name.resize(Name.size() - Deleted.size());
    }
    return Name;
}

std::string CurrentFolder() {
    std::string Buffer(256, '\0');
    for (;;) {
        if (getcwd(Buffer.data(), Buffer.size()) != nullptr) {
            Buffer.resize(std::char_traits<char>::length(Buffer.c_str()));
            return Buffer;
        }
        // ERANGE means the path did not fit, so the buffer doubles from 256 bytes; the last try is
        // at 2 MiB. Other errors end the search at once.
        if (errno != ERANGE || Buffer.size() > (1u << 20)) return {};
        Buffer.resize(Buffer.size() * 2);
    }
}

std::optional<std::vector<std::string>> EnvironmentEntries() {
    if (environ == nullptr) return std::nullopt;
    std::vector<std::string> Entries;
    for (char** Entry = environ; *Entry != nullptr; ++Entry) Entries.emplace_back(*Entry);
    return Entries;
}

std::optional<std::string> EnvironmentVariable(const std::string& Name) {
    const char* Value = std::getenv(Name.c_str());
    if (Value == nullptr) return std::nullopt;
    return std::string(Value);
}

unsigned UserId() {
    return static_cast<unsigned>(getuid());
}

std::string HomeFolder() {
    if (const char* Home = std::getenv("HOME"); Home != nullptr && Home[0] == '/') return Home;
    long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit, hence the fallback size. Entry's strings point into
    // Buffer, so pw_dir is copied into the result before Buffer goes.
    std::vector<char> Buffer(Size > 0 ? static_cast<size_t>(Size) : 16384);
    passwd Entry{};
    passwd* Found = nullptr;
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found != nullptr &&
        Found->pw_dir != nullptr && Found->pw_dir[0] == '/')
        return Found->pw_dir;
    return {};
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

unsigned FileCreationMask() {
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    return Mask;
}

void LowerThreadPriority() {
    // On Linux the nice value of a thread id is the thread's own.
    const int Tid = static_cast<int>(::gettid());
    // -1 is also a valid nice value, so only errno, cleared beforehand, shows that getpriority
    // failed.
    errno = 0;
    const int Nice = ::getpriority(PRIO_PROCESS, Tid);
    if (errno == 0) ::setpriority(PRIO_PROCESS, Tid, std::min(Nice + 1, 19));
}

void KillThisProcess() {
    std::raise(SIGKILL);
    std::abort(); // not reached: SIGKILL cannot be caught
}

} // namespace platform
