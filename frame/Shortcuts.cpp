#include "frame/Shortcuts.h"

#include "base/uFiles.h"
#include "base/uProjectInfo.h"
#include "platform/os/DesktopEntry.h"
#include "platform/os/FileSystem.h"

namespace {

std::string BaseNameWithoutExt(const std::string& FileName) {
    const std::size_t Slash = FileName.find_last_of('/');
    std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    const std::size_t Dot = Name.find_last_of('.');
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
                          const std::string& IconFileName, const std::string& WindowClass) {
    platform::TDesktopEntry Entry;
    Entry.Name = Name;
    Entry.Comment = Description;
    Entry.Program = Path;
    Entry.Arguments = SplitCommandLine(Arguments, -1);
    Entry.WorkingFolder = WorkingDirectory;
    Entry.Icon = IconFileName;
    Entry.StartupWMClass = WindowClass;
    return platform::DesktopEntryText(Entry);
}

std::string ProgramIconFileName() {
    const std::string Name = GetProjectInfo(piInternalName);
    if (Name.empty() || GraphDir.empty()) return {};
    for (const char* Ext : {".png", ".svg", ".xpm"})
        if (ExpandedFileExists(GraphDir + Name + Ext)) return GraphDir + Name + Ext;
    return {};
}

bool CreateShellLink(const std::string& LinkFileName, const std::string& Path, const std::string& Arguments,
                     const std::string& WorkingDirectory, U2 /*HotKey*/, const std::string& Description,
                     const std::string& IconFileName, int /*IconIndex*/) {
    const std::string Folder = platform::FolderOf(LinkFileName);
    if (!Folder.empty() && !CreateDirectoryIfMissing(Folder)) return false;
    const std::string WindowClass = Path == ExeFileName ? GetProjectInfo(piInternalName) : std::string();
    const std::string Text = ShellLinkText(BaseNameWithoutExt(LinkFileName), Path, Arguments, WorkingDirectory,
                                           Description, IconFileName, WindowClass);
    if (!WriteFileBytes(LinkFileName, Text.data(), Text.size())) return false;
    // Desktops start only the entries on the desktop that may be executed.
    platform::PathStatus Status;
    if (platform::GetPathStatus(LinkFileName, Status, true) == 0)
        platform::SetPathMode(LinkFileName, Status.Mode | 0100);
    return true;
}
