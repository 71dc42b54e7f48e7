/*
 * Builds desktop entries, writes them as shortcut files and works out which command and icon stand
 * for the running program. CreateShellLink makes the folder, has ShellLinkText fill a
 * platform::TDesktopEntry, writes the text and sets the mode, stopping at the first step that
 * fails. InstallPrefix recognises an installed program by its folder layout;
 * ProgramCommandFileName and ProgramEntryIcon build on it and fall back to the program file and to
 * a picture in GraphDir. The functions read ExeFileName, WorkDir and GraphDir at each call, so
 * these must be set before.
 */
#include "frame/Shortcuts.h"

#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uProjectInfo.h"
#include "base/uStrings.h"
#include "frame/ShellFolders.h"
#include "platform/os/DesktopEntry.h"
#include "platform/os/FileSystem.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

bool SameFile(const std::string& A, const std::string& B) {
    std::error_code Error;
    // Compares the files themselves, not the spelling of their paths, so a symbolic link equals
    // its target. A path that does not exist sets Error and gives false instead of an exception.
    return !A.empty() && !B.empty() && fs::equivalent(A, B, Error);
}

// The running program's file name, which the install also gives its command and its icon.
std::string CommandName() {
    return fs::path(ExeFileName).filename().string();
}

std::string BaseNameWithoutExt(const std::string& FileName) {
    const std::size_t Slash = FileName.find_last_of('/');
    std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    const std::size_t Dot = Name.find_last_of('.');
    // Only the last extension goes, and a dot at the very start is kept: "/a/My.App.desktop" gives
    // "My.App", ".desktop" stays as it is.
    if (Dot != std::string::npos && Dot > 0) Name.erase(Dot);
    return Name;
}

} // namespace

std::string DesktopExecArgument(std::string_view Argument) {
    return platform::QuoteExecArgument(Argument);
}

std::string DesktopStringValue(std::string_view Value) {
    return platform::DesktopStringValue(Value);
}

std::string ShellLinkText(const std::string& Name, const std::string& Path, const std::string& Arguments,
                          const std::string& WorkingDirectory, const std::string& Description,
                          const std::string& IconFileName, const std::string& WindowClass,
                          const std::string& Categories) {
    platform::TDesktopEntry Entry;
    Entry.Name = Name;
    Entry.Comment = Description;
    Entry.Program = Path;
    // Arguments is split into single arguments, while Path above goes in whole, so a blank in the
    // program's path does not break it up.
    Entry.Arguments = SplitCommandLine(Arguments, -1);
    Entry.WorkingFolder = WorkingDirectory;
    Entry.Icon = IconFileName;
    Entry.StartupWMClass = WindowClass;
    Entry.Categories = Categories;
    return platform::DesktopEntryText(Entry);
}

std::string& ProgramCategories() {
    static std::string Categories = "Utility;";
    return Categories;
}

std::string InstallPrefix() {
    const std::string Command = CommandName();
    if (Command.empty() || WorkDir.empty()) return {};
    // WorkDir must end in "/", as parent_path then only drops that slash: "/usr/lib/app/" gives
    // "/usr/lib/app". With the command "app" both checks below hold and the prefix becomes
    // "/usr/".
    const fs::path Folder = fs::path(WorkDir).parent_path(); // <prefix>/lib/<command>
    if (Folder.filename() != Command || Folder.parent_path().filename() != "lib") return {};
    const fs::path Prefix = Folder.parent_path().parent_path();
    return Prefix.empty() ? std::string() : EnsureTrailingBackslashF(Prefix.string());
}

bool IsDesktopDataFolder(const std::string& Folder) {
    for (const std::string& Data : DesktopDataFolders())
        if (SameFile(Folder, Data)) return true;
    return false;
}

std::string ProgramCommandFileName() {
    const std::string Prefix = InstallPrefix();
    if (Prefix.empty()) return ExeFileName;
    const std::string Command = Prefix + "bin/" + CommandName();
    // A command that is missing or leads to another program is not used, so a link starts the
    // program that is running now.
    return SameFile(Command, ExeFileName) ? Command : ExeFileName;
}

std::string ProgramEntryIcon() {
    const std::string Prefix = InstallPrefix();
    // A bare icon name is of use only where the desktop looks it up, so the prefix's share folder
    // must be one of its data folders; otherwise the full path of a picture is returned.
    if (!Prefix.empty() && IsDesktopDataFolder(Prefix + "share/")) {
        std::error_code Error;
        const fs::path Theme = Prefix + "share/icons/hicolor";
        // One size folder with the icon is enough. A theme folder that cannot be opened sets Error
        // and skips the loop; later the increment sets Error anew before the condition tests it,
        // so an icon missing in one size does not end the search.
        for (fs::directory_iterator Size(Theme, Error), End; !Error && Size != End; Size.increment(Error))
            for (const char* Ext : {".png", ".svg"})
                if (fs::is_regular_file(Size->path() / "apps" / (CommandName() + Ext), Error)) return CommandName();
    }
    return ProgramIconFileName();
}

std::string ProgramIconFileName() {
    const std::string Name = GetProjectInfo(piInternalName);
    if (Name.empty() || GraphDir.empty()) return {};
    // The order is the preference: a ".png" wins over the other two.
    for (const char* Ext : {".png", ".svg", ".xpm"})
        if (ExpandedFileExists(GraphDir + Name + Ext)) return GraphDir + Name + Ext;
    return {};
}

bool CreateShellLink(const std::string& LinkFileName, const std::string& Path, const std::string& Arguments,
                     const std::string& WorkingDirectory, U2 /*HotKey*/, const std::string& Description,
                     const std::string& IconFileName, int /*IconIndex*/) {
    const std::string Folder = platform::FolderOf(LinkFileName);
    if (!Folder.empty() && !CreateDirectoryIfMissing(Folder)) return false;
    // Both spellings count as the running program, since an installed one may be linked by its
    // command. Other programs get neither window class nor categories, as those known here are
    // this program's own.
    const bool OwnProgram = Path == ExeFileName || Path == ProgramCommandFileName();
    const std::string Text = ShellLinkText(
        BaseNameWithoutExt(LinkFileName), Path, Arguments, WorkingDirectory, Description, IconFileName,
        OwnProgram ? GetProjectInfo(piInternalName) : std::string(), OwnProgram ? ProgramCategories() : std::string());
    if (!WriteFileBytes(LinkFileName, Text.data(), Text.size())) return false;
    // The mode desktop entries have, whatever the process's umask or an older file had.
    if (const int Error = platform::SetPathMode(LinkFileName, 0644); Error != 0) {
        ReportIOError(LinkFileName, Error);
        return false;
    }
    return true;
}
