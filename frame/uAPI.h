#pragma once

// Small services the frame and the programs share: the busy cursor, opening a
// file, folder or web address for the user on a thread of its own, the folder
// and file pickers, whole-file transfer into and out of memory streams, the
// display names of shortcut keys, the layout of a row of dialog buttons and the
// file-type table. The shell folders and shortcut files have units of their own
// (frame/ShellFolders.h, frame/Shortcuts.h).

#include "base/uTypes.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

class TControl;

// The app-start cursor (AppStart) or the hourglass over every window.
void SetBusyCursor(bool AppStart);
// With Sound, first the end-of-work sound; then the default cursor.
void ResetCursor(bool Sound);

// Logs the request, then opens FileName (environment variables between percent
// signs expanded) on a thread of its own and returns at once. A program file is
// started with Params split into arguments; any other file, folder or web
// address goes to the desktop's opener. After a failure the thread asks on the
// main thread whether to retry.
// An empty FileName opens nothing and asks nothing.
void ShellOpen(const std::string& FileName, const std::string& Params = {});
// Starts a program for the user, as ShellOpen does (its own thread, the retry
// question after a failure), but an executable file of any kind (a binary, a
// script) is run itself in its own folder; only a file that is not executable
// goes to the desktop's opener.
void ShellRun(const std::string& FileName, const std::string& Params = {});
// Requests of ShellOpen and ShellRun whose thread has not ended yet.
int ShellOpenRunning();

// The folder picker, starting at the nearest existing folder of Folder (which
// is preselected when not empty). On confirmation Folder is the chosen folder
// with a trailing "/".
bool SelectFolderDialog(std::string& Folder, const std::string& Caption);
// The open (Save false) or save dialog for a stored path; an empty Filter is the
// all-files filter. An open dialog accepts only an existing file, a save dialog
// asks before it replaces one.
bool SelectFileDialog(std::string& FileName, const std::string& Title, const std::string& Filter, bool Save);

// A memory stream: the bytes and the position of the next read or write.
struct TMemoryStream {
    std::vector<U1> Bytes;
    std::size_t Position = 0;
};
// The whole file written into the stream at its position, then the stream is
// rewound to 0; the result is that of the read.
bool ReadStreamFromFile(const TFileName& FileName, TMemoryStream& Stream);
// The whole content of the stream (from its start) written to the file.
bool WriteStreamToFile(const TFileName& FileName, const TMemoryStream& Stream);

// Shortcut values: the key code in the low byte and these modifier bits.
inline constexpr U2 scShift = 0x2000;
inline constexpr U2 scCtrl = 0x4000;
inline constexpr U2 scAlt = 0x8000;
// "Shift+Ctrl+Alt+F5"; an unnamed key gives "SC: " and the whole value.
std::string VirtualKeyToText(U2 ShortCut);

// A right-aligned row of 76 x 24 buttons, 8 pixels apart and 8 from the right
// and bottom edges of a client area of Width x Height; hidden buttons take no
// place.
void PlaceButtons(std::span<TControl* const> Buttons, int Width, int Height);

// The file-type table.
struct TFileType {
    std::string Extension;
    std::string Description;
};
std::vector<TFileType>& FileTypes();
void FreeFileTypes();
