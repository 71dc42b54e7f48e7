#pragma once

// The desktop's special folders by the names the library asks for: the
// freedesktop base folders and the user's folders of user-dirs.dirs in place
// of the shell's folder table.

#include <string>
#include <string_view>
#include <vector>

// The folder with a trailing "/"; empty for a name this system does not know.
// The user's folders: "Desktop", "Start Menu" and "Programs" (the menu's
// applications folder), "Startup", "AppData", "Local AppData", "Personal",
// "My Music", "My Pictures", "My Video" and "Templates". With AllUsers the
// shared folders: "Common Start Menu" and "Common Programs", "Common Startup",
// "Common AppData", and "Common Desktop", which is the user's own desktop (a
// shared desktop does not exist here).
std::string ReadShellFolder(const std::string& Name, bool AllUsers);

// A folder of user-dirs.dirs by its key without "XDG_" and "_DIR" ("DESKTOP"),
// with a trailing "/"; empty when the file does not name it.
std::string UserDirsFolder(std::string_view Key);

// The folders the desktop's menu and icon themes read, each with a trailing
// "/": the user's data folder, then those of XDG_DATA_DIRS (by default
// /usr/local/share/ and /usr/share/).
std::vector<std::string> DesktopDataFolders();
