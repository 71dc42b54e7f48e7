#pragma once

// Starting a program when the user logs on: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop) written by the one desktop entry
// writer.

#include "platform/os/DesktopEntry.h"

#include <string>
#include <vector>

namespace platform {

// $XDG_CONFIG_HOME (a complete path) else ~/.config, then "autostart/"; empty
// when no home folder is known.
std::string AutostartFolder();
// Empty for a name that is empty or would leave the folder.
std::string AutostartEntryPath(const std::string& Name);

bool AutostartEntryExists(const std::string& Name);
// Writes the entry file Name through a temporary file renamed over it (the
// folder is made when missing); false on any failure.
[[nodiscard]] bool WriteAutostartEntry(const std::string& Name, const TDesktopEntry& Entry);
// An entry that shows Name and starts Program with the arguments.
[[nodiscard]] bool WriteAutostartEntry(const std::string& Name, const std::string& Program,
                                       const std::vector<std::string>& Arguments);
// False when there is no entry or it cannot be removed.
[[nodiscard]] bool RemoveAutostartEntry(const std::string& Name);

} // namespace platform
