#include "base/uExtProcess.h"

#include <csignal>
#include <cstring>

#include "base/uLog.h"
#include "base/uMsg.h"

std::string ArgumentsToText(const TArrayOfString& Arguments) {
    std::string Text;
    for (const std::string& Argument : Arguments) {
        if (!Text.empty()) Text += ' ';
        if (Argument.empty() || Argument.find_first_of(" \t\"") != std::string::npos)
            Text += '"' + Argument + '"';
        else
            Text += Argument;
    }
    return Text;
}

platform::ProcessExit WaitForHandle(platform::ChildProcess& Process) {
    return Process.Wait();
}

int RunProcessAndWait(const TArrayOfString& Arguments, const TFileName& CurrentDir, int ShowWindow) {
    const std::string CommandLine = ArgumentsToText(Arguments);
    MainLogAdd("CreateProcess: " + CommandLine, mlDebug);
    platform::ChildProcess Process;
    int Error = Process.Start(Arguments, CurrentDir);
    if (Error != 0) {
        ReportIOError(CommandLine, Error);
        return -1;
    }
    platform::ProcessExit Exit = WaitForHandle(Process);
    if (!Exit.Ok) {
        ReportIOError(CommandLine, Exit.Error);
        return -1;
    }
    int ExitCode = Exit.ExitCode;
    if (Exit.Signaled) {
        const char* Name = sigabbrev_np(Exit.Signal);
        ReportIOErrorText(CommandLine, "Terminated by signal " + std::to_string(Exit.Signal) +
                                           (Name ? std::string(" (SIG") + Name + ")" : std::string()));
        ExitCode = 128 + Exit.Signal;
    }
    MainLogAdd("ExitCode: " + std::to_string(ExitCode), mlDebug);
    return ExitCode;
}
