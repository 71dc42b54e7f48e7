// Renovo's entry: the automatic update run ("AutoUpdate" anywhere on the
// command line) or the window.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uParams.h"
#include "base/uWatch.h"
#include "controls/uWindowStart.h"
#include "frame/uCommon.h"
#include "frame/uSingleInstance.h"
#include "platform/Application.h"
#include "platform/ProcessSpawn.h"
#include "renovo/uCore.h"
#include "renovo/uInstall.h"
#include "renovo/uMain.h"

namespace {

bool AutoUpdate = false;

void SetAutoUpdate(const std::string&) {
    AutoUpdate = true;
}

void ReadTables() {
    DefaultApplicationsFileName() = WorkDir + "Defaults/" + "Applications.csv";
    UserApplicationsFileName() = AppDataProgramDir + "Applications.csv";
    LastStatusFileName() = AppDataProgramDir + "LastStatus.csv";
    ReadApplications(DefaultApplicationsFileName());
    if (ExpandedFileExists(UserApplicationsFileName()))
        ReadApplications(UserApplicationsFileName());
    else
        CopyFileWithRetry(WorkDir + "Defaults/" + "User.csv", UserApplicationsFileName(), true);
    if (ExpandedFileExists(LastStatusFileName())) ReadLastStatus(LastStatusFileName());
}

// The windowed run: the tables, the main window and the message loop.
int RunWindow(const std::string& CommandLine) {
    // The window start shared with every window program: "Minimized", "Exit" and
    // the messages of other threads work through it.
    if (!InitializeWindowApplication()) return 1;
    Application().SetTitle("Renovo");
    int ExitCode = 0;
    CommonCommandLine() = CommandLine;
    CommonCreate(false);
    try {
        RegisterParam("AutoUpdate", "Automatically update all applications and terminates.", SetAutoUpdate);
        ReadTables();
        // The frame reads the command line, adds the common menu and translates the window.
        CommonForm(Application().CreateForm<TfMain>());
        Application().Run();
    } catch (const std::exception& E) {
        ReportError(E.what());
        ExitCode = 1;
    }
    // Ending: a new start waits for this end instead of handing over to it.
    StopInstanceHandOvers();
    // The window goes before the frame that keeps its settings.
    Application().Finalize();
    RemoveWatchedFile(DefaultApplicationsFileName());
    RemoveWatchedFile(UserApplicationsFileName());
    RemoveWatchedFile(LastStatusFileName());
    if (MainIni() && !MainIni()->Save()) ExitCode = 1;
    CommonFree();
    return ExitCode;
}

} // namespace

int main(int argc, char** argv) {
    InitializeFolders();
    // The program's own path stands first, as on the command line the system
    // shows, so a program folder holding the word also starts the automatic run.
    std::vector<const char*> Arguments(argv, argv + argc);
    if (Arguments.empty()) Arguments.push_back("");
    Arguments[0] = ExeFileName.c_str();
    const std::string CommandLine = JoinCommandLine(static_cast<int>(Arguments.size()), Arguments.data());
    AutoUpdate = CommandLine.find("AutoUpdate") != std::string::npos;
    if (!AutoUpdate) return RunWindow(CommandLine);

    int ExitCode = 0;
    CommonCreate(AutoUpdate);
    // Without its folder the run can keep neither its table nor its status (reported above).
    if (!ExpandedDirectoryExists(AppDataProgramDir)) ExitCode = 1;
    try {
        RegisterParam("AutoUpdate", "Automatically update all applications and terminates.", SetAutoUpdate);
        ReadTables();
        ReadCommandLine(CommandLine);
        RWCoreOptions(false);
        // Logout or "kill": the install under way is finished or undone, and the run ends as usual.
        platform::CatchTerminationSignals(RequestInstallStop);
        // 1 tells the caller that an application could not be checked or updated.
        if (!UpdateAutoApplications()) ExitCode = 1;
    } catch (const std::exception& E) {
        ReportError(E.what());
        ExitCode = 1;
    }
    RemoveWatchedFile(DefaultApplicationsFileName());
    RemoveWatchedFile(UserApplicationsFileName());
    RemoveWatchedFile(LastStatusFileName());
    if (MainIni() && !MainIni()->Save()) ExitCode = 1;
    CommonFree();
    return ExitCode;
}
