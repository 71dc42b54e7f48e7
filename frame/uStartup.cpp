#include "frame/uStartup.h"

#include "base/uFiles.h"
#include "base/uProjectInfo.h"
#include "base/uStrings.h"
#include "frame/Shortcuts.h"
#include "platform/os/Autostart.h"
#include "platform/os/Result.h"

#include <fstream>
#include <sstream>

namespace {

const std::string DefaultParams = "-Minimized";

std::string OrDefault(const std::string& Params) {
    return Params.empty() ? DefaultParams : Params;
}

// The Exec value of the entry file; a line break (which no value holds) when it
// has none.
std::string ExecValue(const std::string& Name) {
    const std::string Path = platform::AutostartEntryPath(Name);
    if (Path.empty()) return "\n";
    std::ifstream File(Path);
    std::string Line;
    while (std::getline(File, Line))
        if (Line.starts_with("Exec=")) return Line.substr(5);
    return "\n";
}

// Whether the entry Name starts a program with exactly these parameters.
bool EntryStarts(const std::string& Name, const TArrayOfString& Arguments) {
    const std::string Exec = ExecValue(Name);
    const std::string Tail = platform::ExecLine({}, Arguments).substr(2);
    return Exec.size() > Tail.size() && Exec.front() == '"' && Exec.ends_with(Tail) &&
           Exec[Exec.size() - Tail.size() - 1] == '"';
}

} // namespace

std::string RunAtStartupEntryName(const std::string& Params) {
    const std::string Name = GetProjectInfo(piInternalName);
    if (Name.empty()) return {};
    const std::string Own = OrDefault(Params);
    if (Own == DefaultParams) return Name;
    const std::string Suffix = MakeIdentifier(Own);
    return Suffix.empty() ? Name : Name + "-" + Suffix;
}

bool RunAtStartupAction(int Operation, const std::string& Params, const std::string& Caption) {
    const std::string Name = RunAtStartupEntryName(Params);
    if (Name.empty() || platform::AutostartEntryPath(Name).empty()) return false;
    // The parameters are handed over one by one, each quoted on its own, so
    // that no text of them can change what the desktop starts.
    const TArrayOfString Arguments = SplitCommandLine(OrDefault(Params), -1);
    // An older version kept every set of parameters in the default entry.
    const std::string Shared = RunAtStartupEntryName({});
    const bool SharedIsOwn = Shared != Name && platform::AutostartEntryExists(Shared) && EntryStarts(Shared, Arguments);
    switch (Operation) {
    case 0: return (platform::AutostartEntryExists(Name) && EntryStarts(Name, Arguments)) || SharedIsOwn;
    case 1: {
        platform::TDesktopEntry Entry;
        const std::string Product =
            GetProjectInfo(piProductName).empty() ? GetProjectInfo(piInternalName) : GetProjectInfo(piProductName);
        Entry.Name = Caption.empty() ? Product : ReplaceAllF(Caption, "%1", Product);
        const std::string Description = GetProjectInfo(piFileDescription);
        Entry.Comment = (Description.empty() ? Product : Description) + ", started with " + OrDefault(Params);
        Entry.Program = ProgramCommandFileName();
        Entry.Arguments = Arguments;
        Entry.Icon = ProgramEntryIcon();
        Entry.StartupWMClass = GetProjectInfo(piInternalName);
        if (!platform::WriteAutostartEntry(Name, Entry)) return false;
        if (SharedIsOwn)
            platform::IgnoreError(platform::RemoveAutostartEntry(Shared),
                                  "the older entry starts the same; unregistering removes it too");
        return true;
    }
    case 2: {
        // An entry that starts the program otherwise belongs to another option.
        const bool Removed = EntryStarts(Name, Arguments) && platform::RemoveAutostartEntry(Name);
        const bool SharedRemoved = SharedIsOwn && platform::RemoveAutostartEntry(Shared);
        return Removed || SharedRemoved;
    }
    default: return false;
    }
}

bool IsRunAtStartup(const std::string& Params) {
    return RunAtStartupAction(0, Params);
}

bool RegisterRunAtStartup(const std::string& Params, const std::string& Caption) {
    return RunAtStartupAction(1, Params, Caption);
}

bool UnregisterRunAtStartup(const std::string& Params) {
    return RunAtStartupAction(2, Params);
}
