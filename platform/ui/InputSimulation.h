#pragma once

// Input as the window system delivers it, and what it shows, for tests: the
// events go through the same widget handling as the user's keys do. A library
// of its own (platform_ui_testing), which only the tests link.

#include "platform/ui/Controls.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A key press on the control (which gets the focus; a control whose text line
// is a part of it, as a combo box's, gets it in that line): the key code, the
// shift state and the text the key produces ("" for none). A key the control
// does not use goes on to its window as a shortcut. True when some widget used it.
bool SimulateKeyPress(TWinControl& control, std::uint16_t key, TShiftState shift, const std::string& text = {});
// Types the text character by character (ASCII letters, digits and signs).
void SimulateTyping(TWinControl& control, const std::string& text);

// Mouse input: positions are client coordinates of the control; the events go
// through its window, so the widget under the mouse, capture, enter and leave
// follow as for the user's mouse. The shift state gives the keys and the
// buttons held.
void SimulateMouseMove(TWinControl& control, int x, int y, TShiftState shift = 0);
void SimulateMouseDown(TWinControl& control, TMouseButton button, int x, int y, TShiftState shift = 0,
                       bool doubleClick = false);
void SimulateMouseUp(TWinControl& control, TMouseButton button, int x, int y, TShiftState shift = 0);
// Notches are positive away from the user; true when some widget used the turn.
bool SimulateMouseWheel(TWinControl& control, int notches, int x, int y, TShiftState shift = 0);

class TForm;
// The window system's focus change: the form's window gets the focus, or
// (nullptr) the focused window loses it to another program.
void SimulateWindowFocus(TForm* form);
// New bounds of the form's window (screen pixels) as the window system reports
// them and the toolkit hands them on, whatever they hold.
void SimulateWindowBounds(TForm& form, int x, int y, int width, int height);

// A click (left unless told) at (x, y) of the control as the window system
// queues it: it reaches the control only when a loop handles the window's events.
void QueueWindowClick(TControl& control, int x, int y, TMouseButton button = mbLeft);

// A key press and release as the window system queues them for the control's
// window: they reach it (its focus, or a window that holds the keys, as an
// open menu does) only when a loop handles the window's events.
void QueueWindowKey(TControl& control, std::uint16_t key, TShiftState shift = 0);
// The same for another program's top-level window on this display, by its id
// (TClientWindow::Id).
void QueueClientWindowKey(std::uint64_t window, std::uint16_t key, TShiftState shift = 0);
// Moves the pointer to (x, y) of the control as the user's mouse does; the
// window system reports the enter and the move to whatever lies there.
void MovePointer(TControl& control, int x, int y);

// Switches the keyboard's Scroll Lock light as its key does (needs the display).
void SimulateScrollLock(bool on);

// What the window system shows, for tests.
// The pixels the form's window holds as last drawn (0x00RRGGBB, rows top
// down), read from the window itself and never drawn again, so they show
// whether the loop painted it. From the first call on the window keeps its
// picture in an off-screen copy of its own, so windows above it do not
// matter; that first call makes the window system expose it once more.
// Empty when the window is not shown.
std::vector<std::uint32_t> ReadShownPixels(TForm& form);
// The text of the tooltip window shown now, "" when none is shown.
std::string ShownTooltipText();

// Another program's windows on a display of their own (a test's X server):
// the title is the window's name as the window system has it.
// The window manager's close (its close button, alt+F4): every top-level
// window of that title that takes the close request gets it. True when one did.
bool RequestWindowClose(const std::string& display, const std::string& title);
// The top-level windows of that title that are on the screen now, as width x height.
std::vector<std::pair<int, int>> ViewableWindows(const std::string& display, const std::string& title);
// Asks for a new size of the first window of that title (the window manager, when one runs, carries
// it out). True when there was one.
bool ResizeOtherWindow(const std::string& display, const std::string& title, int width, int height);
// The pixels (0x00RRGGBB, rows top down) of the area of the first window of that title as the
// window system shows them now; empty when there is none or the area is not all on it.
std::vector<std::uint32_t> ReadOtherWindowPixels(const std::string& display, const std::string& title,
                                                 const TRect& area);
// A key press and release, or a click at (x, y), queued for the first window of that title as the
// window system delivers them, stamped with the server's time as a real keyboard's and mouse's
// events are. True when there was one.
bool SendOtherWindowKey(const std::string& display, const std::string& title, std::uint16_t key, TShiftState shift = 0);
bool SendOtherWindowClick(const std::string& display, const std::string& title, int x, int y,
                          TMouseButton button = mbLeft);
// Moves the pointer to (x, y) of the first window of that title as the user's mouse does. True when
// there was one.
bool MoveOtherWindowPointer(const std::string& display, const std::string& title, int x, int y);
// The windows on the screen now that no window manager frames (tooltips, menus, drop-down lists),
// of any program: their screen rectangles and their titles ("" for none).
struct TUnmanagedWindow {
    TRect Bounds;
    std::string Title;
};
std::vector<TUnmanagedWindow> ViewableUnmanagedWindows(const std::string& display);
// The top-level windows on the screen now, bottom to top as the window system stacks them: their
// screen rectangles (a window manager's frame where it frames one) and the program's window each
// is or holds (TClientWindow::Id), 0 where none is found.
struct TStackedWindow {
    TRect Bounds;
    std::uint64_t Client = 0;
};
std::vector<TStackedWindow> ViewableStackedWindows(const std::string& display);
// The screen's size on that display; 0 x 0 without one.
std::pair<int, int> OtherScreenSize(const std::string& display);
// A program that owns the clipboard on a display (a connection and a thread of
// its own) and offers Text as UTF-8 text: asked for it, it sends it in one
// piece up to PieceBytes, and a longer text in pieces of PieceBytes through the
// protocol for large selections (INCR), as large selections are sent.
class TSelectionOwner {
public:
    TSelectionOwner(const std::string& display, std::string text, std::size_t pieceBytes);
    ~TSelectionOwner();
    TSelectionOwner(const TSelectionOwner&) = delete;
    TSelectionOwner& operator=(const TSelectionOwner&) = delete;
    // It owns the clipboard (false when the display could not be opened).
    bool Owning() const;
    // The pieces it has sent of whole transfers, and the transfers of its text it finished (in
    // one piece or in pieces), each counted once the window system has all of it.
    int PiecesSent() const;
    int TransfersDone() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// The title of the window that has the input focus on that display; "" for none.
std::string FocusedWindowTitle(const std::string& display);

// The screen rectangles of the program's popup windows (menus, drop-down
// lists) that the window system shows now, in the order of the toolkit's list.
std::vector<TRect> ShownPopupWindows();
// The screen's pixels in the rectangle (0x00RRGGBB, rows top down) as the
// window system shows them now; empty without a display.
std::vector<std::uint32_t> ReadScreenPixels(const TRect& area);
