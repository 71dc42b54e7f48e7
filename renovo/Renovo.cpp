// Renovo's entry: the automatic update run ("AutoUpdate" anywhere on the
// command line) or the window.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uParams.h"
#include "base/uWatch.h"
#include "controls/uWindowStart.h"
#include "frame/Shortcuts.h"
#include "frame/uCommon.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ProcessInfo.h"
#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Application.h"
#include "renovo/uCore.h"
#include "renovo/uInstall.h"
#include "renovo/uMain.h"

namespace {

bool AutoUpdate = false;

void SetAutoUpdate(const std::string&) {
    AutoUpdate = true;
}

void RegisterAutoUpdateParam() {
    RegisterParam("AutoUpdate", "Automatically update all applications and terminates.", SetAutoUpdate);
}

constexpr const char* NoAutoApplicationText =
    "No application is in mode Auto, so none was checked or updated: in Renovo's window, right-click a row "
    "and choose Update Mode, Auto.";

// A refused parameter ends the automatic run before it changes anything.
constexpr int RefusedParameterExitCode = 2;

// CopyFileWithRetry's FailIfExists: the user's own table is never replaced.
constexpr bool KeepExistingFile = true;
// Application().Initialize's SayWhyNot: a start without a display may still answer "Help".
constexpr bool QuietWithoutDisplay = false;

enum class TRun { Window, Automatic };

// Help's text goes to Stream instead of a message window; Shown tells whether it was asked for.
void PrintHelpTo(std::FILE* Stream, bool& Shown) {
    SetParamHelpHook([Stream, &Shown](const std::string& Text) {
        std::fputs((Text + "\n").c_str(), Stream);
        std::fflush(Stream);
        Shown = true;
    });
}

// Without a display the window cannot open, but "Help" is still answered: the windowed run's
// parameters, in the order it registers them, on standard output.
int AnswerWithoutDisplay(const std::string& CommandLine) {
    RegisterLogParam();
    RegisterAutoUpdateParam();
    RegisterDefaultParams();
    bool HelpShown = false;
    PrintHelpTo(stdout, HelpShown);
    ReadCommandLine(CommandLine);
    SetParamHelpHook(nullptr);
    if (HelpShown) return 0;
    Application().Initialize(); // says why the window cannot open
    return 1;
}

// The user's copy of a file of the program is the user's own, with the mode of a file the user
// makes (a packaged install's files are read-only).
void MakeOwnFile(const TFileName& FileName) {
    if (const int Error = platform::SetPathMode(FileName, 0666 & ~platform::FileCreationMask()); Error != 0)
        ReportIOError(FileName, Error);
}

void ReadTables() {
    DefaultApplicationsFileName() = WorkDir + "Defaults/" + "Applications.csv";
    UserApplicationsFileName() = AppDataProgramDir + "Applications.csv";
    LastStatusFileName() = AppDataProgramDir + "LastStatus.csv";
    ReadApplications(DefaultApplicationsFileName());
    if (ExpandedFileExists(UserApplicationsFileName()))
        ReadApplications(UserApplicationsFileName());
    else if (CopyFileWithRetry(WorkDir + "Defaults/" + "User.csv", UserApplicationsFileName(), KeepExistingFile))
        MakeOwnFile(UserApplicationsFileName());
    if (ExpandedFileExists(LastStatusFileName())) ReadLastStatus(LastStatusFileName());
}

// The end of either run: the window (with its settings) before the status it showed is saved, the
// status before the tables leave the watch list, and the frame's settings last, after the
// program's own have been written into them. A status or settings file that could not be saved
// fails the run.
int EndRun(TRun Run, int ExitCode) {
    // Ending: a new start waits for this end instead of handing over to it.
    CommonLoopEnded();
    // A status write that failed while the window was open is tried once more, so that what is
    // lost is told at the end, on standard error too.
    if (Run == TRun::Window && !LastStatusSaved() && !LastStatusFileName().empty())
        WriteLastStatus(LastStatusFileName());
    if (!FlushLastStatus()) ExitCode = 1;
    RemoveWatchedFile(DefaultApplicationsFileName());
    RemoveWatchedFile(UserApplicationsFileName());
    RemoveWatchedFile(LastStatusFileName());
    if (!CommonFree()) ExitCode = 1;
    return ExitCode;
}

// The windowed run: the tables, the main window and the message loop.
int RunWindow(const std::string& CommandLine) {
    if (!Application().Initialize(QuietWithoutDisplay)) return AnswerWithoutDisplay(CommandLine);
    // The window start shared with every window program: "Minimized", "Exit" and
    // the messages of other threads work through it.
    if (!InitializeWindowApplication()) return 1;
    Application().SetTitle("Renovo");
    // The entries the window makes sit in the menu where the install's entry does.
    ProgramCategories() = RENOVO_MENU_CATEGORY ";";
    int ExitCode = 0;
    CommonCommandLine() = CommandLine;
    CommonCreate(WindowStart);
    try {
        RegisterAutoUpdateParam();
        ReadTables();
        // The frame reads the command line, adds the common menu and translates the window.
        CommonForm(Application().CreateForm<TfMain>());
        Application().Run();
    } catch (const std::exception& E) {
        ReportError(E.what());
        ExitCode = 1;
    }
    return EndRun(TRun::Window, ExitCode);
}

} // namespace

int main(int argc, char** argv) {
    // A temporary folder that can not be made is said by each update that needs it, naming the
    // application.
    ReportAppTempDirProblemAtStart = false;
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
    CommonCreate(MinimalStart);
    // Without its folder the run can keep neither its table nor its status (reported above).
    if (!ExpandedDirectoryExists(AppDataProgramDir)) ExitCode = 1;
    try {
        // Read first: a refused parameter or a request for help leaves the tables alone. There is
        // no window, so the list goes to standard error with the run's messages.
        RegisterAutoUpdateParam();
        RegisterHelpParam();
        bool HelpShown = false;
        PrintHelpTo(stderr, HelpShown);
        if (!ReadCommandLine(CommandLine)) {
            ExitCode = RefusedParameterExitCode;
        } else if (!HelpShown) {
            ReadTables();
            RWCoreOptions(ReadOptions);
            // Logout, "kill" or Ctrl+C: the install under way is finished or undone, and the run ends as
            // usual.
            platform::CatchTerminationSignals(RequestInstallStop);
            const bool AnyAuto = std::any_of(Applications().begin(), Applications().end(),
                                             [](const TMyApplication& A) { return A.UpdateMode == umAuto; });
            // 1 tells the caller that an application could not be checked or updated: also when
            // a step said an error and went on, such as a clean-up that failed after an install
            // (the run's result says so).
            if (!UpdateAutoApplications()) ExitCode = 1;
            // At logon this line is the only trace of a table nobody switched to Auto.
            if (!AnyAuto) ReportInformation(NoAutoApplicationText);
        }
        SetParamHelpHook(nullptr);
    } catch (const std::exception& E) {
        ReportError(E.what());
        ExitCode = 1;
    }
    return EndRun(TRun::Automatic, ExitCode);
}
