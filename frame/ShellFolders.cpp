/*
 * Resolves special folder names to paths from the XDG environment variables and the user-dirs.dirs
 * file, with fixed defaults in the home folder or the system folders. ReadShellFolder picks the
 * source by name: base folders come from BaseFolder and FirstOfList, the user's own folders from
 * UserDirsFolder, which reads the file anew on each call. Nothing is cached here, so a changed
 * variable or file shows in the next call. Paths that do not start with "/" count as not set, and
 * a result that is not empty ends in "/", so callers append to it directly.
 */
#include "frame/ShellFolders.h"

#include "base/uStrings.h"
#include "platform/os/ProcessInfo.h"

#include <fstream>
#include <utility>

namespace {

std::string Env(std::string_view Name) {
    return platform::EnvironmentVariable(std::string(Name)).value_or(std::string());
}

std::string HomeFolder() {
    return EnsureTrailingBackslashF(platform::HomeFolder());
}

// A base folder variable counts only with a complete path.
std::string BaseFolder(std::string_view Variable, std::string_view Default) {
    const std::string Value = Env(Variable);
    if (!Value.empty() && Value.front() == '/') return EnsureTrailingBackslashF(Value);
    // Default is relative to the home folder and must bring its own trailing "/": with the
    // variable unset and the home folder "/home/u/", ".config/" gives "/home/u/.config/".
    return HomeFolder() + std::string(Default);
}

// The first complete folder of a list variable such as XDG_DATA_DIRS.
std::string FirstOfList(std::string_view Variable, std::string_view Default) {
    const std::string Value = Env(Variable);
    std::size_t Start = 0;
    while (Start <= Value.size()) {
        // Without a further colon, find gives npos, which min turns into the end of the text;
        // Start then passes the size and the loop ends. For "rel:/opt/share" the part "rel" is
        // skipped, Start becomes 4 and "/opt/share/" is returned.
        const std::size_t Colon = std::min(Value.find(':', Start), Value.size());
        const std::string One = Value.substr(Start, Colon - Start);
        if (!One.empty() && One.front() == '/') return EnsureTrailingBackslashF(One);
        Start = Colon + 1;
    }
    return std::string(Default);
}

std::string ConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", ".config/");
}

std::string DataHome() {
    return BaseFolder("XDG_DATA_HOME", ".local/share/");
}

// A quoted user-dirs value: "$HOME/Desktop" or "/path", backslashes escaping
// the next character.
std::string UserDirsValue(std::string_view Text) {
    if (Text.size() < 2 || Text.front() != '"') return {};
    std::string Value;
    bool Closed = false;
    for (std::size_t I = 1; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == '\\' && I + 1 < Text.size()) {
            Value += Text[++I];
        } else if (C == '"') {
            Closed = true;
            break;
        } else {
            Value += C;
        }
    }
    // A value without its closing quote counts as not set; text after the closing quote is
    // ignored.
    if (!Closed) return {};
    if (Value == "$HOME") return HomeFolder();
    // HomeFolder ends in "/" already, so all six characters of "$HOME/" are dropped: "$HOME/Music"
    // adds just "Music".
    if (Value.starts_with("$HOME/")) return HomeFolder() + Value.substr(6);
    return !Value.empty() && Value.front() == '/' ? Value : std::string();
}

} // namespace

std::string UserDirsFolder(std::string_view Key) {
    std::ifstream In(ConfigHome() + "user-dirs.dirs");
    const std::string Wanted = "XDG_" + std::string(Key) + "_DIR";
    std::string Found;
    for (std::string Line; std::getline(In, Line);) {
        TrimWhite(Line);
        if (Line.empty() || Line.front() == '#') continue;
        const std::size_t Equal = Line.find('=');
        // The whole text before "=" must match, so a longer or shorter key is not taken for this
        // one.
        if (Equal == std::string::npos || Line.compare(0, Equal, Wanted) != 0) continue;
        // The last line of a key counts, as a shell reading the file would have it.
        Found = UserDirsValue(std::string_view(Line).substr(Equal + 1));
    }
    // Empty stays empty, because ReadShellFolder tests for it to choose its own default. A file
    // that cannot be opened ends here too, as the loop then reads no line.
    return Found.empty() ? Found : EnsureTrailingBackslashF(Found);
}

std::string ReadShellFolder(const std::string& Name, bool AllUsers) {
    if (AllUsers) {
        if (Name == "Common Start Menu" || Name == "Common Programs")
            return FirstOfList("XDG_DATA_DIRS", "/usr/local/share/") + "applications/";
        if (Name == "Common Startup") return FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg/") + "autostart/";
        if (Name == "Common AppData") return FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg/");
        if (Name == "Common Desktop") return ReadShellFolder("Desktop", false);
        // An unknown shared name ends here and is not looked up among the user's folders.
        return {};
    }
    if (Name == "Desktop") {
        const std::string Desktop = UserDirsFolder("DESKTOP");
        return Desktop.empty() ? HomeFolder() + "Desktop/" : Desktop;
    }
    if (Name == "Start Menu" || Name == "Programs") return DataHome() + "applications/";
    if (Name == "Startup") return ConfigHome() + "autostart/";
    if (Name == "AppData") return ConfigHome();
    if (Name == "Local AppData") return DataHome();
    static const std::pair<std::string_view, std::string_view> UserDirs[] = {{"Personal", "DOCUMENTS"},
                                                                             {"My Music", "MUSIC"},
                                                                             {"My Pictures", "PICTURES"},
                                                                             {"My Video", "VIDEOS"},
                                                                             {"Templates", "TEMPLATES"}};
    for (const auto& [Shell, Key] : UserDirs)
        if (Name == Shell) {
            // A folder the file does not name is the home folder, as the user-dirs tools have it.
            const std::string Folder = UserDirsFolder(Key);
            return Folder.empty() ? HomeFolder() : Folder;
        }
    return {};
}

std::vector<std::string> DesktopDataFolders() {
    std::vector<std::string> Folders{DataHome()};
    const std::string List = Env("XDG_DATA_DIRS");
    std::size_t Start = 0;
    while (Start <= List.size()) {
        const std::size_t Colon = std::min(List.find(':', Start), List.size());
        const std::string One = List.substr(Start, Colon - Start);
        if (!One.empty() && One.front() == '/') Folders.push_back(EnsureTrailingBackslashF(One));
        Start = Colon + 1;
    }
    // Only the user's folder is in the list, so the variable gave no complete path and the default
    // folders stand in. One usable entry is enough to leave them out.
    if (Folders.size() == 1) Folders.insert(Folders.end(), {"/usr/local/share/", "/usr/share/"});
    return Folders;
}
