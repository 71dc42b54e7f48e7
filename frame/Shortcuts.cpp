#include "frame/Shortcuts.h"

#include "base/uFiles.h"
#include "platform/FileSystem.h"

namespace {

std::string BaseNameWithoutExt(const std::string& FileName) {
    const std::size_t Slash = FileName.find_last_of('/');
    std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    const std::size_t Dot = Name.find_last_of('.');
    if (Dot != std::string::npos && Dot > 0) Name.erase(Dot);
    return Name;
}

std::string FolderOf(const std::string& Path) {
    const std::size_t Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

} // namespace

std::string DesktopExecArgument(std::string_view Argument) {
    constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string Result;
    const bool Quote = Argument.empty() || Argument.find_first_of(Reserved) != std::string_view::npos;
    if (Quote) Result += '"';
    for (char C : Argument) {
        if (Quote && (C == '"' || C == '`' || C == '$' || C == '\\')) Result += '\\';
        // A single "%" would start a field code.
        if (C == '%') Result += '%';
        Result += C;
    }
    if (Quote) Result += '"';
    return Result;
}

std::string DesktopStringValue(std::string_view Value) {
    std::string Result;
    for (std::size_t I = 0; I < Value.size(); ++I) {
        const char C = Value[I];
        switch (C) {
        case '\\': Result += "\\\\"; break;
        case '\n': Result += "\\n"; break;
        case '\t': Result += "\\t"; break;
        case '\r': Result += "\\r"; break;
        case ' ': Result += I == 0 ? "\\s" : " "; break;
        default: Result += C;
        }
    }
    return Result;
}

std::string ShellLinkText(const std::string& Name, const std::string& Path, const std::string& Arguments,
                          const std::string& WorkingDirectory, const std::string& Description,
                          const std::string& IconFileName) {
    std::string Exec = DesktopExecArgument(Path);
    for (const std::string& Argument : SplitCommandLine(Arguments, -1)) Exec += " " + DesktopExecArgument(Argument);
    std::string Text = "[Desktop Entry]\nType=Application\nName=" + DesktopStringValue(Name) + "\n";
    if (!Description.empty()) Text += "Comment=" + DesktopStringValue(Description) + "\n";
    Text += "Exec=" + DesktopStringValue(Exec) + "\n";
    if (!WorkingDirectory.empty()) Text += "Path=" + DesktopStringValue(WorkingDirectory) + "\n";
    if (!IconFileName.empty()) Text += "Icon=" + DesktopStringValue(IconFileName) + "\n";
    Text += "Terminal=false\n";
    return Text;
}

bool CreateShellLink(const std::string& LinkFileName, const std::string& Path, const std::string& Arguments,
                     const std::string& WorkingDirectory, U2 /*HotKey*/, const std::string& Description,
                     const std::string& IconFileName, int /*IconIndex*/) {
    const std::string Folder = FolderOf(LinkFileName);
    if (!Folder.empty() && !CreateDirectoryIfMissing(Folder)) return false;
    const std::string Text =
        ShellLinkText(BaseNameWithoutExt(LinkFileName), Path, Arguments, WorkingDirectory, Description, IconFileName);
    if (!WriteFileBytes(LinkFileName, Text.data(), Text.size())) return false;
    // Desktops start only the entries on the desktop that may be executed.
    platform::PathStatus Status;
    if (platform::GetPathStatus(LinkFileName, Status, true) == 0)
        platform::SetPathMode(LinkFileName, Status.Mode | 0100);
    return true;
}
