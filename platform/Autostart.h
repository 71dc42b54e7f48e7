#pragma once

// Starting a program when the user logs on: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop) whose Exec line starts the
// program with its arguments, quoted as the Desktop Entry rules require.

#include <string>
#include <vector>

namespace platform {

// $XDG_CONFIG_HOME (a complete path) else ~/.config, then "autostart/"; empty
// when no home folder is known.
std::string AutostartFolder();
std::string AutostartEntryPath(const std::string& Name);

// One argument of an Exec line: written as it is when it holds no reserved
// character, else in double quotes with ", `, $ and \ escaped; "%" is always
// doubled, so no argument can become a field code.
std::string QuoteExecArgument(const std::string& Argument);
// The Exec value as stored in the file: the program always in double quotes,
// then each argument, separated by blanks, with the file format's escapes
// (backslash, newline, tab, carriage return) applied to the whole.
std::string ExecLine(const std::string& Program, const std::vector<std::string>& Arguments);

bool AutostartEntryExists(const std::string& Name);
// Writes the entry through a temporary file renamed over it (the folder is
// made when missing); false on any failure.
bool WriteAutostartEntry(const std::string& Name, const std::string& Program,
                         const std::vector<std::string>& Arguments);
// False when there is no entry or it cannot be removed.
bool RemoveAutostartEntry(const std::string& Name);

} // namespace platform
