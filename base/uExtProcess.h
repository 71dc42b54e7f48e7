#pragma once

// Starting another program and waiting for its end. The program gets an
// argument vector (never a shell command line), the given current folder and
// its standard streams on /dev/null; the calling thread blocks until it ends.

#include <cstddef>
#include <functional>
#include <string>

#include "base/uTypes.h"
#include "platform/os/ProcessSpawn.h"

// The child's exit code; -1 when it was not started (or the wait failed), and
// 128 + the signal number when a signal ended it. Arguments[0] is the program,
// looked up in PATH when it holds no "/". ShowWindow is kept for callers: a
// child never gets a window of ours (0 = hidden). Failures are reported
// through ReportIOError with the command line in place of a file name.
int RunProcessAndWait(const TArrayOfString& Arguments, const TFileName& CurrentDir, int ShowWindow = 0);

// A run of RunProcessLimited.
struct TProcessRun {
    int ExitCode = -1; // as RunProcessAndWait gives it
    bool TimedOut = false;
    bool Stopped = false;
    std::string Output; // the last bytes the child wrote to its standard output and error
};

// As RunProcessAndWait, for a child that must not outlive its purpose: it leads a process group of
// its own, dies with the thread that started it, and is killed with its group when TimeLimitSeconds
// pass (0: no limit) or Stop says yes. Its output is kept (the last OutputLimit bytes) instead of
// being thrown away. Start failures are reported; a child ended by the limit is left to the caller.
TProcessRun RunProcessLimited(const TArrayOfString& Arguments, const TFileName& CurrentDir, int TimeLimitSeconds,
                              std::size_t OutputLimit, const std::function<bool()>& Stop = {});

// Blocks until the process ends.
platform::ProcessExit WaitForHandle(platform::ChildProcess& Process);

// The argument vector as one line for the log and for messages: arguments with
// blanks, quotes or nothing in them are written in double quotes.
std::string ArgumentsToText(const TArrayOfString& Arguments);
