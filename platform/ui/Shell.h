#pragma once

// The desktop's services for the shell routines: opening a file or web address
// for the user, the busy cursor over every window, and the file and folder
// pickers. Nothing here goes through a shell command line.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program that opens files and addresses: "xdg-open" unless changed (tests
// point it at a script of their own).
void SetShellOpener(std::string program);
std::string ShellOpener();

// An executable ELF file the user may run: such a file is started itself, never
// handed to the opener.
bool IsProgramFile(const std::string& path);

// Opens Target and blocks until the opener has ended: a program file is started
// with Arguments and waited for; anything else goes to the opener as its one
// argument (Arguments are then not used). Returns 0 or an errno value; the
// opener's own failure codes become ENOENT (missing file) or an I/O error.
int ShellOpenAndWait(const std::string& target, const std::vector<std::string>& arguments);
// The opener's exit code as an errno value (0 stays 0).
int OpenerExitToError(int exitCode);
// True for a result of ShellOpenAndWait that means no program could open the target (the
// opener found none, or the one it chose failed): a message names the target, not the code.
bool NoProgramCouldOpen(int error);

enum class ScreenCursor { Default, HourGlass, AppStart };
// Every shown window gets the cursor; without a display only the state is kept.
void SetScreenCursor(ScreenCursor cursor);
ScreenCursor CurrentScreenCursor();

enum class ChooserKind { OpenFile, SaveFile, Folder };

struct ChooserRequest {
    ChooserKind Kind = ChooserKind::OpenFile;
    std::string Title;
    // "Description|patterns|Description|patterns", patterns separated by ";".
    std::string Filter;
    // The folder shown first and the proposed file name in it.
    std::string Directory;
    std::string FileName;
    bool ConfirmOverwrite = false;
};

// Runs the chooser; true and the full chosen path when the user confirmed.
bool RunChooser(const ChooserRequest& request, std::string& chosen);
// Tests answer in place of the user; an empty hook restores the real chooser.
using ChooserHook = std::function<bool(const ChooserRequest& request, std::string& chosen)>;
void SetChooserHook(ChooserHook hook);

// The chooser's filter text: "Text files (*.txt;*.log)|*.txt;*.log" becomes
// "Text files\t*.{txt,log}" (the chooser shows the patterns itself), entries
// separated by "\n".
std::string ChooserFilter(std::string_view filter);

} // namespace platform
