#pragma once

// Desktop entries (the freedesktop .desktop files that start a program): the
// one writer of the menu, desktop and autostart entries, with the quoting of
// the Exec key and the escapes of string values that the Desktop Entry rules
// require.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TDesktopEntry {
    std::string Name;
    std::string Comment;
    // Started with the arguments, each one on its own: no text of them can
    // change what is started.
    std::string Program;
    std::vector<std::string> Arguments;
    // The folder the program starts in (Path).
    std::string WorkingFolder;
    // A picture file (a complete path) or the name of an installed icon.
    std::string Icon;
    // The class of the program's windows, by which the desktop matches them to
    // the entry.
    std::string StartupWMClass;
    // The menu's categories, each followed by ";".
    std::string Categories;
};

// One argument of an Exec line: written as it is when it holds no reserved
// character, else in double quotes with ", `, $ and \ escaped; "%" is always
// doubled, so no argument can become a field code.
std::string QuoteExecArgument(std::string_view Argument);
// The Exec value as stored in the file: the program always in double quotes,
// then each argument, separated by blanks, with the string escapes applied to
// the whole.
std::string ExecLine(const std::string& Program, const std::vector<std::string>& Arguments);
// A string value with its escapes (\\, \n, \t, \r; \s for a leading blank).
std::string DesktopStringValue(std::string_view Value);

// The entry's text; empty values leave their keys out.
std::string DesktopEntryText(const TDesktopEntry& Entry);

// Writes the entry through a temporary file in the same folder renamed over
// FileName, with the permission bits Mode; false on any failure, which leaves
// an old file as it was.
[[nodiscard]] bool WriteDesktopEntry(const std::string& FileName, const TDesktopEntry& Entry, unsigned Mode = 0644);

} // namespace platform
