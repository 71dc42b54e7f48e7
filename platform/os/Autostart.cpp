/*
 * Keeps one desktop entry file per name in the user's autostart folder. Paths are worked out from
 * the environment on each call, and an empty path means failure, which the functions that test,
 * write or remove an entry turn into false.
 */
#include "platform/os/Autostart.h"

#include "platform/os/ProcessInfo.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool MakeFolders(const std::string& Folder) {
    // Makes each leading part in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the
    // root slash.
    for (std::size_t I = 1; I <= Folder.size(); ++I) {
        if (I != Folder.size() && Folder[I] != '/') continue;
        std::string Part = Folder.substr(0, I);
        // EEXIST is also reported for a plain file, so the stat at the end decides whether a
        // folder is there.
        if (mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat St {};
    return stat(Folder.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

} // namespace

std::string AutostartFolder() {
    std::optional<std::string> Config = EnvironmentVariable("XDG_CONFIG_HOME");
    std::string Base;
    // A relative value is ignored in favour of the home folder.
    if (Config && !Config->empty() && (*Config)[0] == '/') {
        Base = *Config;
    } else {
        std::string Home = HomeFolder();
        if (Home.empty()) return {};
        Base = Home + (Home.back() == '/' ? "" : "/") + ".config";
    }
    if (Base.back() != '/') Base += '/';
    return Base + "autostart/";
}

std::string AutostartEntryPath(const std::string& Name) {
    std::string Folder = AutostartFolder();
    if (Folder.empty() || Name.empty() || Name.find('/') != std::string::npos) return {};
    return Folder + Name + ".desktop";
}

bool AutostartEntryExists(const std::string& Name) {
    std::string Path = AutostartEntryPath(Name);
    struct stat St {};
    // With lstat a link whose target is gone still counts as an entry, so it can be removed.
    return !Path.empty() && lstat(Path.c_str(), &St) == 0;
}

bool WriteAutostartEntry(const std::string& Name, const TDesktopEntry& Entry) {
    const std::string Path = AutostartEntryPath(Name);
    if (Path.empty() || !MakeFolders(AutostartFolder())) return false;
    return WriteDesktopEntry(Path, Entry, 0644);
}

bool WriteAutostartEntry(const std::string& Name, const std::string& Program,
                         const std::vector<std::string>& Arguments) {
    TDesktopEntry Entry;
    Entry.Name = Name;
    Entry.Program = Program;
    Entry.Arguments = Arguments;
    return WriteAutostartEntry(Name, Entry);
}

bool RemoveAutostartEntry(const std::string& Name) {
    std::string Path = AutostartEntryPath(Name);
    return AutostartEntryExists(Name) && unlink(Path.c_str()) == 0;
}

} // namespace platform
