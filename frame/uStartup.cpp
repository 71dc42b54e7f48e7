#include "frame/uStartup.h"

#include "base/uFiles.h"
#include "base/uProjectInfo.h"
#include "platform/Autostart.h"

bool RunAtStartupAction(int Operation, const std::string& Params) {
    const std::string Name = GetProjectInfo(piInternalName);
    if (Name.empty() || platform::AutostartEntryPath(Name).empty()) return false;
    switch (Operation) {
    case 0: return platform::AutostartEntryExists(Name);
    case 1: {
        // The parameters are handed over one by one, each quoted on its own, so
        // that no text of them can change what the desktop starts.
        TArrayOfString Arguments = SplitCommandLine(Params.empty() ? std::string("-Minimized") : Params, -1);
        return platform::WriteAutostartEntry(Name, ExeFileName, Arguments);
    }
    case 2: return platform::RemoveAutostartEntry(Name);
    default: return false;
    }
}

bool IsRunAtStartup() {
    return RunAtStartupAction(0, {});
}

bool RegisterRunAtStartup(const std::string& Params) {
    return RunAtStartupAction(1, Params);
}

bool UnregisterRunAtStartup() {
    return RunAtStartupAction(2, {});
}
