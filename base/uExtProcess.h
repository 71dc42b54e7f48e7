#pragma once

// Starting another program and waiting for its end. The program gets an
// argument vector (never a shell command line), the given current folder and
// its standard streams on /dev/null; the calling thread blocks until it ends.

#include <string>

#include "base/uTypes.h"
#include "platform/ProcessSpawn.h"

// The child's exit code; -1 when it was not started (or the wait failed), and
// 128 + the signal number when a signal ended it. Arguments[0] is the program,
// looked up in PATH when it holds no "/". ShowWindow is kept for callers: a
// child never gets a window of ours (0 = hidden). Failures are reported
// through ReportIOError with the command line in place of a file name.
int RunProcessAndWait(const TArrayOfString& Arguments, const TFileName& CurrentDir, int ShowWindow = 0);

// Blocks until the process ends.
platform::ProcessExit WaitForHandle(platform::ChildProcess& Process);

// The argument vector as one line for the log and for messages: arguments with
// blanks, quotes or nothing in them are written in double quotes.
std::string ArgumentsToText(const TArrayOfString& Arguments);
