/*
 * Runs a child program, blocks until it ends and logs its command line and exit code. The process
 * gets the argument vector itself; the joined text serves the log and messages. RunProcessAndWait
 * gives back a plain exit code, while RunProcessLimited fills a record and adds a time limit, a
 * stop test and captured output.
 */
#include "base/uExtProcess.h"

#include "base/uLog.h"
#include "base/uMsg.h"

// Quotes inside an argument are not escaped, so the result is for reading and cannot be split back
// reliably.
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
        const std::string Name = platform::SignalName(Exit.Signal);
        ReportIOErrorText(CommandLine, "Terminated by signal " + std::to_string(Exit.Signal) +
                                           (Name.empty() ? std::string() : " (SIG" + Name + ")"));
        // Signal 9 gives 137, as shells report it.
        ExitCode = 128 + Exit.Signal;
    }
    MainLogAdd("ExitCode: " + std::to_string(ExitCode), mlDebug);
    return ExitCode;
}

TProcessRun RunProcessLimited(const TArrayOfString& Arguments, const TFileName& CurrentDir, int TimeLimitSeconds,
                              std::size_t OutputLimit, const std::function<bool()>& Stop) {
    const std::string CommandLine = ArgumentsToText(Arguments);
    MainLogAdd("CreateProcess: " + CommandLine, mlDebug);
    TProcessRun Run;
    platform::ChildProcess Process;
    platform::SpawnOptions Options;
    Options.OwnGroup = Options.DieWithParent = Options.CaptureOutput = true;
    if (int Error = Process.Start(Arguments, CurrentDir, Options); Error != 0) {
        ReportIOError(CommandLine, Error);
        return Run;
    }
    // Values outside 1 to 1999999 seconds mean no limit. The upper bound keeps the product, at
    // most 1999999000, within a 32-bit int.
    const int LimitMs = TimeLimitSeconds > 0 && TimeLimitSeconds < 2000000 ? TimeLimitSeconds * 1000 : 0;
    platform::ProcessExit Exit = Process.WaitLimited(LimitMs, &Run.Output, OutputLimit, Stop);
    // Taken over before the Ok test, so the caller learns of a timeout or stop even when ExitCode
    // stays -1.
    Run.TimedOut = Exit.TimedOut;
    Run.Stopped = Exit.Stopped;
    if (!Exit.Ok) {
        ReportIOError(CommandLine, Exit.Error);
        return Run;
    }
    Run.ExitCode = Exit.Signaled ? 128 + Exit.Signal : Exit.ExitCode;
    MainLogAdd("ExitCode: " + std::to_string(Run.ExitCode), mlDebug);
    return Run;
}
