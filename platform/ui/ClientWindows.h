#pragma once

// What the window manager is told about the top-level windows on the display,
// by this program or any other: for tests and for finding a program's window.

#include <cstdint>
#include <string>
#include <vector>

class TForm;

struct TClientWindow {
    std::uint64_t Id = 0;
    std::string Title;
    // WM_CLASS: the instance and the class name.
    std::string InstanceName;
    std::string ClassName;
    // The client area on the screen (without the window manager's frame).
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // The window it stays above (WM_TRANSIENT_FOR); 0 for none.
    std::uint64_t TransientFor = 0;
    // The size hints (WM_NORMAL_HINTS); 0 where none is given.
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
    // _NET_WM_STATE_ABOVE: above the windows of every program.
    bool StaysOnTop = false;
    // The window asks for a maximise button: it leaves the decorations to the
    // window manager or names the button among them (_MOTIF_WM_HINTS).
    bool MaximizeButton = true;
    // The window manager lets the user maximise it (_NET_WM_ALLOWED_ACTIONS);
    // true where it publishes no allowed actions.
    bool MaximizeAllowed = true;
    // A picture of its own for the task bar and the window's title (_NET_WM_ICON).
    bool HasIcon = false;
    // The class the window manager took on when it managed the window (the
    // one openbox publishes); empty when it publishes none.
    std::string ManagedClassName;
};

// The windows the window manager manages (_NET_CLIENT_LIST), in the order it
// lists them; without a window manager the mapped top-level windows.
std::vector<TClientWindow> ClientWindows();
// The form's shown window as above; Id 0 when it is not shown.
TClientWindow ClientWindowOf(const TForm& form);
