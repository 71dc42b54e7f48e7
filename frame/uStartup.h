#pragma once

// Starting the program when the user logs on, through desktop autostart
// entries: one entry for each set of parameters, so that options which start
// the program in different ways each keep and remove only their own. The entry
// of the default parameters ("-Minimized") is named after the program's
// internal name ("Renovo"), any other after the internal name, "-" and the
// letters and digits of the parameters ("Renovo-AutoUpdate"). No routine
// reports anything; every failure gives false.

#include <string>

// The entry's name (its file name without ".desktop") for the parameters.
std::string RunAtStartupEntryName(const std::string& Params);

// Operation 0 tests whether the entry of Params exists, 1 writes it (empty
// Params are "-Minimized"), 2 deletes it (false when there was none).
bool RunAtStartupAction(int Operation, const std::string& Params);

bool IsRunAtStartup(const std::string& Params = {});
bool RegisterRunAtStartup(const std::string& Params = {});
bool UnregisterRunAtStartup(const std::string& Params = {});
