#pragma once

// Starting the program when the user logs on, through the desktop's autostart
// entry named after the program's internal name. The entry starts ExeFileName
// with the given parameters; no routine reports anything, every failure gives
// false.

#include <string>

// Operation 0 tests whether the entry exists, 1 writes it (empty Params become
// "-Minimized"), 2 deletes it (false when there was none).
bool RunAtStartupAction(int Operation, const std::string& Params);

bool IsRunAtStartup();
bool RegisterRunAtStartup(const std::string& Params = {});
bool UnregisterRunAtStartup();
