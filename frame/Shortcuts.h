#pragma once

// Shortcut files: freedesktop desktop entries that start a program, written
// into the menu's applications folder or onto the desktop.

#include "base/uTypes.h"

#include <string>
#include <string_view>

// The extension a shortcut file needs to be seen by the desktop.
inline constexpr std::string_view ShellLinkExt = ".desktop";

// The desktop entry of a shortcut named Name (its file name without extension).
// Path and the arguments of Arguments (split as a command line) are quoted as
// the Exec key requires; empty values leave their keys out. WindowClass is the
// class of the started program's windows (StartupWMClass).
std::string ShellLinkText(const std::string& Name, const std::string& Path, const std::string& Arguments,
                          const std::string& WorkingDirectory, const std::string& Description,
                          const std::string& IconFileName, const std::string& WindowClass = {});

// Writes the shortcut file LinkFileName, after creating its folder when it is
// missing (one level); nothing is written when the folder cannot be made. A
// desktop entry has no hot key and no icon index: both are not kept. A link to
// the running program names its window class. True when the file was written.
bool CreateShellLink(const std::string& LinkFileName, const std::string& Path, const std::string& Arguments,
                     const std::string& WorkingDirectory, U2 HotKey, const std::string& Description,
                     const std::string& IconFileName, int IconIndex);

// The picture that the program's desktop entries show: the first of the
// internal name with ".png", ".svg" or ".xpm" in the "Graphics" folder; empty
// when there is none.
std::string ProgramIconFileName();

// One argument of an Exec key: in double quotes, with backslash escapes, when
// it holds a reserved character or nothing; "%" doubled.
std::string DesktopExecArgument(std::string_view Argument);
// A string value of a desktop entry with its escapes (\\, \n, \t, \r; \s for a
// leading blank).
std::string DesktopStringValue(std::string_view Value);
