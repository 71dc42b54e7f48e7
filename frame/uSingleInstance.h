#pragma once

// One running instance per program file and display. A second start hands its whole
// command line to the running instance and ends; the running one brings its
// main window forward (unless minimized) and reads the handed-over command line
// against the registered parameters, as if it had been given at its own start.
// Copies of the program in other folders, and the program on another display,
// run on their own; a path through a symbolic link names the same program file.
// A start waits (10 s at most) for an instance that is ending and then runs on
// its own.

#include <string>

// True for the first instance (the caller goes on). False when another
// instance runs: the command line has been handed to it (or could not be, which
// is reported) and the caller ends the program with exit code 1. A guard that
// cannot be set up is reported and the program goes on as the first instance.
bool InitSingleInstance();
// The program is ending: a new start is no longer handed over to it but waits
// for its end and then runs on its own. The lock stays until FreeSingleInstance.
void StopInstanceHandOvers();
// Stops listening and releases the lock (the program's end).
void FreeSingleInstance();

// What the first instance does with a handed-over command line; runs on the
// main thread (the listener queues it there).
void HandleInstanceMessage(const std::string& CommandLine);
