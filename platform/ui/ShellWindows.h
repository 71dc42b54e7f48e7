#pragma once

// The shell routines' services on the windows: the busy cursor over every
// window, and the file and folder pickers.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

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
// A seam: the real chooser is the desktop's own dialog, which no simulated input reaches.
using ChooserHook = std::function<bool(const ChooserRequest& request, std::string& chosen)>;
void SetChooserHook(ChooserHook hook);

// The chooser's filter text: "Text files (*.txt;*.log)|*.txt;*.log" becomes
// "Text files\t*.{txt,log}" (the chooser shows the patterns itself), entries
// separated by "\n".
std::string ChooserFilter(std::string_view filter);

} // namespace platform
