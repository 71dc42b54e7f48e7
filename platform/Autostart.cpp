/*
 * Builds, checks for and deletes a desktop autostart entry for the current user. The entry's path
 * comes from the environment and the entry name, and an empty path means failure to every caller.
 * The command line is escaped twice, first as quoted arguments and then as a desktop file value.
 * Writing goes through a temporary file that is renamed into place, so a reader sees the old entry
 * or the whole new one.
 */
#include "platform/Autostart.h"

#include "platform/ProcessInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsReserved(char C) {
    static constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`";
    return Reserved.find(C) != std::string_view::npos;
}

std::string EscapeValue(std::string_view Text) {
    std::string Result;
    for (char C : Text) {
        switch (C) {
        case '\\': Result += "\\\\"; break;
        case '\n': Result += "\\n"; break;
        case '\t': Result += "\\t"; break;
        case '\r': Result += "\\r"; break;
        default: Result += C;
        }
    }
    return Result;
}

// Creates each missing parent in turn, cutting the path at every slash. EEXIST also comes back for
// a plain file, so the closing stat checks that the result is a folder; an empty path fails there
// too.
bool MakeFolders(const std::string& Folder) {
    for (std::size_t I = 1; I <= Folder.size(); ++I) {
        if (I != Folder.size() && Folder[I] != '/') continue;
        std::string Part = Folder.substr(0, I);
        if (mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat St {};
    return stat(Folder.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool WriteAll(int Fd, std::string_view Data) {
    while (!Data.empty()) {
        ssize_t N = write(Fd, Data.data(), Data.size());
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) return false;
        Data.remove_prefix(static_cast<std::size_t>(N));
    }
    return true;
}

} // namespace

std::string AutostartFolder() {
    std::optional<std::string> Config = EnvironmentVariable("XDG_CONFIG_HOME");
    std::string Base;
    // A relative or empty value is ignored in favour of .config under the home folder.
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

// A slash in the name is refused, as it would lead out of the autostart folder.
std::string AutostartEntryPath(const std::string& Name) {
    std::string Folder = AutostartFolder();
    if (Folder.empty() || Name.empty() || Name.find('/') != std::string::npos) return {};
    return Folder + Name + ".desktop";
}

// A percent sign is doubled because Exec reads it as a field code, but it does not force quotes:
// 50% gives 50%%. An empty argument becomes a pair of quotes, so it keeps its place.
std::string QuoteExecArgument(const std::string& Argument) {
    bool Quote = Argument.empty();
    for (char C : Argument)
        if (IsReserved(C)) Quote = true;
    std::string Result;
    if (Quote) Result += '"';
    for (char C : Argument) {
        if (C == '%') {
            Result += "%%";
            continue;
        }
        if (Quote && (C == '"' || C == '`' || C == '$' || C == '\\')) Result += '\\';
        Result += C;
    }
    if (Quote) Result += '"';
    return Result;
}

std::string ExecLine(const std::string& Program, const std::vector<std::string>& Arguments) {
    // The program is quoted even when plain, as a path with blanks often is.
    std::string Line = QuoteExecArgument(Program);
    if (Line.empty() || Line.front() != '"') Line = '"' + Line + '"';
    for (const std::string& A : Arguments) Line += ' ' + QuoteExecArgument(A);
    // Must come after the quoting: a$b is quoted as "a\$b", and here its backslash is doubled to
    // "a\\$b".
    return EscapeValue(Line);
}

bool AutostartEntryExists(const std::string& Name) {
    std::string Path = AutostartEntryPath(Name);
    struct stat St {};
    // lstat counts a dangling link as an entry, which unlink can then remove.
    return !Path.empty() && lstat(Path.c_str(), &St) == 0;
}

bool WriteAutostartEntry(const std::string& Name, const std::string& Program,
                         const std::vector<std::string>& Arguments) {
    std::string Path = AutostartEntryPath(Name);
    if (Path.empty() || !MakeFolders(AutostartFolder())) return false;
    std::string Text = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(Name) +
                       "\nExec=" + ExecLine(Program, Arguments) + "\nTerminal=false\n";
    // In the same folder, since rename cannot cross file systems.
    std::string Temp = Path + ".XXXXXX";
    int Fd = mkstemp(Temp.data());
    if (Fd < 0) return false;
    bool Ok = fchmod(Fd, 0600) == 0 && WriteAll(Fd, Text) && fsync(Fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    Ok = (close(Fd) == 0) && Ok;
    if (Ok && rename(Temp.c_str(), Path.c_str()) == 0) return true;
    unlink(Temp.c_str());
    return false;
}

bool RemoveAutostartEntry(const std::string& Name) {
    std::string Path = AutostartEntryPath(Name);
    return AutostartEntryExists(Name) && unlink(Path.c_str()) == 0;
}

} // namespace platform
