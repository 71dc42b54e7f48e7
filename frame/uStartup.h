#pragma once

// Starting the program when the user logs on, through desktop autostart
// entries: one entry for each set of parameters, so that options which start
// the program in different ways each keep and remove only their own. The entry
// of the default parameters ("-Minimized") is named after the program's
// internal name ("Renovo"), any other after the internal name, "-" and the
// letters and digits of the parameters ("Renovo-AutoUpdate"). The desktop's
// list of logon programs shows each entry by its caption: the product name,
// or the caller's caption with %1 for it, so that two entries can be told
// apart. No
// routine reports anything; every failure gives false.

#include <string>

// The entry's name (its file name without ".desktop") for the parameters.
std::string RunAtStartupEntryName(const std::string& Params);

// Operation 0 tests whether the entry of Params exists, 1 writes it with
// Caption (empty Params are "-Minimized"), 2 deletes it (false when there was
// none).
bool RunAtStartupAction(int Operation, const std::string& Params, const std::string& Caption = {});

bool IsRunAtStartup(const std::string& Params = {});
bool RegisterRunAtStartup(const std::string& Params = {}, const std::string& Caption = {});
bool UnregisterRunAtStartup(const std::string& Params = {});
