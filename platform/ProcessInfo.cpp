/*
 * Answers questions about the running process and its user from /proc, the environment and the
 * password database. Paths of unknown length are read into a buffer that doubles until they fit;
 * failure comes back as an empty string or nullopt, not as an exception of its own.
 */
#include "platform/ProcessInfo.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::string ReadLink(const char* Path) {
    std::string Buffer(256, '\0');
    for (;;) {
        ssize_t Got = readlink(Path, Buffer.data(), Buffer.size());
        if (Got < 0) return {};
        // readlink does not report truncation, so a completely filled buffer counts as too small:
        // a path of 256 bytes is read again with 512.
        if (static_cast<size_t>(Got) < Buffer.size()) {
            Buffer.resize(static_cast<size_t>(Got));
            return Buffer;
        }
        if (Buffer.size() > (1u << 20)) return {};
        Buffer.resize(Buffer.size() * 2);
    }
}

} // namespace

std::string ProcessFileName() {
    std::string Name = ReadLink("/proc/self/exe");
    // The kernel marks a program file that was replaced or removed while running.
    constexpr std::string_view Deleted = " (deleted)";
    if (Name.size() > Deleted.size() && Name.ends_with(Deleted)) {
        struct stat Status;
        // If a file with this full name exists, the suffix is part of its real name and stays.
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
        // ERANGE alone means the buffer was too small; another error would not go away with a
        // larger one.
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

// A variable that is set but empty gives an empty string, which differs from nullopt for one that
// is not set.
std::optional<std::string> EnvironmentVariable(const std::string& Name) {
    const char* Value = std::getenv(Name.c_str());
    if (Value == nullptr) return std::nullopt;
    return std::string(Value);
}

unsigned UserId() {
    return static_cast<unsigned>(getuid());
}

std::string HomeFolder() {
    // An empty or relative HOME is passed over in favour of the password entry.
    if (const char* Home = std::getenv("HOME"); Home != nullptr && Home[0] == '/') return Home;
    long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, and 16384 bytes are used then. The strings of Entry
    // lie in this buffer, so it must live until the folder is copied into the result.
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

} // namespace platform
