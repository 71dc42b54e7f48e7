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
// class of the started program's windows (StartupWMClass); Categories the
// menu's categories, each followed by ";".
std::string ShellLinkText(const std::string& Name, const std::string& Path, const std::string& Arguments,
                          const std::string& WorkingDirectory, const std::string& Description,
                          const std::string& IconFileName, const std::string& WindowClass = {},
                          const std::string& Categories = {});

// Writes the shortcut file LinkFileName (mode 644), after creating its folder
// when it is missing (one level); nothing is written when the folder cannot be
// made. A desktop entry has no hot key and no icon index: both are not kept. A
// link to the running program (its file or its command) names its window class
// and the program's categories. True when the file was written.
bool CreateShellLink(const std::string& LinkFileName, const std::string& Path, const std::string& Arguments,
                     const std::string& WorkingDirectory, U2 HotKey, const std::string& Description,
                     const std::string& IconFileName, int IconIndex);

// The menu categories of the program's entries ("Utility;" unless the program
// sets its own, as its install's entry has them).
std::string& ProgramCategories();

// The prefix an install put the program under (<prefix>/lib/<command>/<command>,
// where <command> is the program's file name), with a trailing "/"; empty for a
// program that does not lie so.
std::string InstallPrefix();
// Whether the menu and the icon themes read Folder: one of the data folders.
bool IsDesktopDataFolder(const std::string& Folder);
// The command that starts the program: the install's <prefix>/bin/<command>
// when it leads to the running program, else the program file.
std::string ProgramCommandFileName();

// The picture that the program's desktop entries show: the first of the
// internal name with ".png", ".svg" or ".xpm" in the "Graphics" folder; empty
// when there is none.
std::string ProgramIconFileName();
// The Icon value of the program's desktop entries: the icon's theme name (the
// command) where the install put it into a theme that the desktop reads, else
// ProgramIconFileName.
std::string ProgramEntryIcon();

// One argument of an Exec key: in double quotes, with backslash escapes, when
// it holds a reserved character or nothing; "%" doubled.
std::string DesktopExecArgument(std::string_view Argument);
// A string value of a desktop entry with its escapes (\\, \n, \t, \r; \s for a
// leading blank).
std::string DesktopStringValue(std::string_view Value);
