/*
 * Drives the user interface and looks at what it shows, by several routes. The Simulate calls for
 * keys and mouse fill the toolkit's global event fields and run its handlers directly, so their
 * effect is there on return. The Queue calls and MovePointer go through the X server, and show
 * only once the program's event loop has handled what comes back. Calls that take a display name
 * open a connection of their own for their length, and many find their window by its title. The
 * selection owner at the end keeps its connection and answers paste requests from a thread of its
 * own. Positions within the program's own controls are units turned into pixels here; those in
 * windows found by title are pixels already.
 */
#include "platform/ui/InputSimulation.h"

#include <FL/Fl.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"
#include "platform/ui/Form.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <poll.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// The toolkit's key symbols have the values of the X ones, so the result serves both Fl::e_keysym
// in SimulateKeyPress and the keycode lookup in SendKey. Letters become lower case, since the
// symbol names the key and not the character: 'A' gives 'a' whether shift is held or not.
int KeySymOf(std::uint16_t key) {
    if (key >= 'A' && key <= 'Z') return key - 'A' + 'a';
    if ((key >= '0' && key <= '9') || key == ' ') return key;
    // FL_F is the value just before F1, hence the 1: VK_F1 + 4 gives FL_F + 5, which is F5.
    if (key >= VK_F1 && key < VK_F1 + 24) return FL_F + 1 + (key - VK_F1);
    switch (key) {
    case VK_BACK: return FL_BackSpace;
    case VK_TAB: return FL_Tab;
    case VK_RETURN: return FL_Enter;
    case VK_ESCAPE: return FL_Escape;
    case VK_PRIOR: return FL_Page_Up;
    case VK_NEXT: return FL_Page_Down;
    case VK_END: return FL_End;
    case VK_HOME: return FL_Home;
    case VK_LEFT: return FL_Left;
    case VK_UP: return FL_Up;
    case VK_RIGHT: return FL_Right;
    case VK_DOWN: return FL_Down;
    case VK_INSERT: return FL_Insert;
    case VK_DELETE: return FL_Delete;
    case VK_APPS: return FL_Menu;
    // Punctuation keys have codes of their own. SimulateTyping turns '-' into 189, and here it
    // becomes '-' again.
    case 186: return ';';
    case 187: return '=';
    case 188: return ',';
    case 189: return '-';
    case 190: return '.';
    case 191: return '/';
    // A code with no case here passes through unchanged, as '*' does when SimulateTyping sends it.
    default: return key;
    }
}

// Modifiers and held buttons share one word in the toolkit's event state, so a drag with shift
// held sets both FL_SHIFT and FL_BUTTON1.
int StateOf(TShiftState shift) {
    int state = 0;
    if (shift & ssShift) state |= FL_SHIFT;
    if (shift & ssAlt) state |= FL_ALT;
    if (shift & ssCtrl) state |= FL_CTRL;
    if (shift & ssLeft) state |= FL_BUTTON1;
    if (shift & ssMiddle) state |= FL_BUTTON2;
    if (shift & ssRight) state |= FL_BUTTON3;
    return state;
}

} // namespace

// Offers the key in turn to the text line inside the control, to the control and to the window's
// shortcuts, and stops at the first that uses it. All of it runs before the return, with no X
// event involved; false means that nobody took the key or that the control has no widget.
bool SimulateKeyPress(TWinControl& control, std::uint16_t key, TShiftState shift, const std::string& text) {
    Fl_Widget* widget = control.Widget();
    if (!widget) return false;
    // A control whose text line is a part of it (a combo box) has the key in that
    // line, as the toolkit's focus gives it there, and itself only when the line leaves it.
    Fl_Widget* target = widget;
    // Only direct children are looked at, and the first fitting one is taken. A child for which
    // ControlOf finds a control is a control in its own right and not a part of this one. A window
    // is left out altogether: the key is meant for the window itself.
    if (Fl_Group* group = widget->as_group(); group && !widget->as_window())
        for (int i = 0; i < group->children(); ++i)
            if (Fl_Widget* part = group->child(i); !fltk_bridge::ControlOf(part) && dynamic_cast<Fl_Input_*>(part)) {
                target = part;
                break;
            }
    // The focus moves before the key's fields are filled in, so a widget that handles the loss of
    // focus does not find this key in them.
    Fl::focus(target);
    // The toolkit wants a writable, terminated text. The terminator is not counted in e_length:
    // "a" makes a buffer of two bytes and a length of 1.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    Fl::e_keysym = KeySymOf(key);
    Fl::e_state = StateOf(shift);
    Fl::e_text = buffer.data();
    Fl::e_length = static_cast<int>(text.size());
    Fl::e_number = FL_KEYBOARD;
    bool used = target->handle(FL_KEYBOARD) != 0;
    // The comparison keeps a control without a text line from getting the same key twice.
    if (!used && target != widget) used = widget->handle(FL_KEYBOARD) != 0;
    // As the toolkit does, a key the focus did not use is a shortcut of its window.
    if (Fl_Window* window = widget->as_window() ? widget->as_window() : widget->top_window(); !used && window) {
        // Handlers may read the event's number from the toolkit instead of their argument, so both
        // have to change.
        Fl::e_number = FL_SHORTCUT;
        used = window->handle(FL_SHORTCUT) != 0;
    }
    // The buffer dies with this call while e_text stays readable, so the pointer is moved to a
    // text that outlives it. Clearing the state keeps a later reader from seeing modifiers still
    // held.
    static char empty[] = "";
    Fl::e_text = empty;
    Fl::e_length = 0;
    Fl::e_state = 0;
    return used;
}

// Sends one key press per char, each with the key's code, the shift state and the char as its
// text: 'a' goes as key 'A' without shift, 'A' as the same key with it. Whether a press was used
// is not reported.
void SimulateTyping(TWinControl& control, const std::string& text) {
    for (const char c : text) {
        // The character functions of the C library are defined only for values an unsigned char
        // can hold, and a plain char may be negative.
        const unsigned char u = static_cast<unsigned char>(c);
        std::uint16_t key = std::isalpha(u) ? static_cast<std::uint16_t>(std::toupper(u)) : u;
        // These characters take the codes that KeySymOf turns back into their keys. '+' shares 187
        // with '=', and is told apart by its shift and its text.
        if (c == '-')
            key = 189;
        else if (c == '.')
            key = 190;
        else if (c == ',')
            key = 188;
        else if (c == '/')
            key = 191;
        else if (c == '=' || c == '+')
            key = 187;
        // Shift is reported for capitals and for these four signs. It does not pick the character,
        // which travels as the text.
        const TShiftState shift = std::isupper(u) || c == '+' || c == '*' || c == '(' || c == ')' ? ssShift : 0;
        SimulateKeyPress(control, key, shift, std::string(1, c));
    }
}

namespace {

// Whatever is neither left nor middle counts as right, here and in ShiftOfButton, so the button
// and its held bit agree.
int FlButtonOf(TMouseButton button) {
    return button == mbLeft ? FL_LEFT_MOUSE : button == mbMiddle ? FL_MIDDLE_MOUSE : FL_RIGHT_MOUSE;
}

TShiftState ShiftOfButton(TMouseButton button) {
    return button == mbLeft ? ssLeft : button == mbMiddle ? ssMiddle : ssRight;
}

// Takes x and y in units from the control's own corner and gives the toolkit pixels from the
// window's corner. For a child at x() 20 where 5 units make 10 pixels, x = 5 gives e_x 30; in a
// window at 100 on the screen e_x_root is then 130. Returns what the handler returned, or 0 for a
// control without a widget.
int SendMouse(TWinControl& control, int event, int x, int y, int state, int button, int clicks, int dy) {
    Fl_Widget* widget = control.Widget();
    if (!widget) return 0;
    // The nearest enclosing window is the one a child's x() and y() count from. A control that is
    // itself a window starts at 0, as its x() and y() tell where it lies outside.
    Fl_Window* window = widget->as_window() ? widget->as_window() : widget->window();
    const int wx = (widget->as_window() ? 0 : widget->x()) + platform::UnitsToPixels(x);
    const int wy = (widget->as_window() ? 0 : widget->y()) + platform::UnitsToPixels(y);
    Fl::e_x = wx;
    Fl::e_y = wy;
    Fl::e_x_root = (window ? window->x() : 0) + wx;
    Fl::e_y_root = (window ? window->y() : 0) + wy;
    Fl::e_state = state;
    // The toolkit works out the button of an event from its key symbol: FL_Button + 1 is the left
    // one. Moves and wheel turns pass 0 for no button.
    Fl::e_keysym = FL_Button + button;
    // The toolkit counts the clicks that came before this one, so a single press has 0 and a
    // double click 1.
    Fl::e_clicks = clicks;
    Fl::e_is_click = clicks > 0;
    Fl::e_dx = 0;
    Fl::e_dy = dy;
    // Going through Fl::handle lets the toolkit do its own routing by grab, modal window and
    // widget under the mouse. Only a widget outside any window is called directly.
    const int used = window ? Fl::handle(event, window) : widget->handle(event);
    // These fields are global and would otherwise tell the next reader of a button still held, a
    // double click or a wheel turn.
    Fl::e_state = 0;
    Fl::e_clicks = 0;
    Fl::e_dy = 0;
    return used;
}

} // namespace

void SimulateMouseMove(TWinControl& control, int x, int y, TShiftState shift) {
    SendMouse(control, FL_MOVE, x, y, StateOf(shift), 0, 0, 0);
}

void SimulateMouseDown(TWinControl& control, TMouseButton button, int x, int y, TShiftState shift, bool doubleClick) {
    // The move goes first so that the toolkit has found the widget under the pointer before the
    // press, as it would with a real mouse.
    SimulateMouseMove(control, x, y, shift);
    // The window system reports the pressed button as held.
    SendMouse(control, FL_PUSH, x, y, StateOf(shift | ShiftOfButton(button)), FlButtonOf(button), doubleClick ? 1 : 0,
              0);
}

// Needs SimulateMouseDown before it: the toolkit sends a release to the widget that took the
// press. The button's bit is taken out of the state even when the caller passes it, while other
// held buttons stay in.
void SimulateMouseUp(TWinControl& control, TMouseButton button, int x, int y, TShiftState shift) {
    SendMouse(control, FL_RELEASE, x, y, StateOf(shift & ~ShiftOfButton(button)), FlButtonOf(button), 0, 0);
}

// The toolkit counts turns towards the user as positive, so the sign is reversed: one notch up
// arrives as e_dy -1.
bool SimulateMouseWheel(TWinControl& control, int notches, int x, int y, TShiftState shift) {
    SimulateMouseMove(control, x, y, shift);
    return SendMouse(control, FL_MOUSEWHEEL, x, y, StateOf(shift), 0, 0, -notches) != 0;
}

// Takes the focus from the window that got it in the last call, then gives it to this form's
// window; null only takes it away. The window is remembered between calls, so pass null before the
// form that has the focus is destroyed.
void SimulateWindowFocus(TForm* form) {
    static Fl_Window* focused = nullptr;
    if (focused) Fl::handle(FL_UNFOCUS, focused);
    focused = form ? form->Widget()->as_window() : nullptr;
    if (focused) Fl::handle(FL_FOCUS, focused);
}

void SimulateWindowBounds(TForm& form, int x, int y, int width, int height) {
    // What the toolkit does with a ConfigureNotify of the window.
    if (Fl_Window* window = form.Widget()->as_window()) window->resize(x, y, width, height);
}

namespace {

// A press and release of the button at (x, y) of the window, as the window system queues them.
void SendClick(Display* display, Window window, int x, int y, int rootX, int rootY, TMouseButton button,
               Time time = CurrentTime) {
    // X reports the state as it was just before an event. The press therefore shows no button
    // held, and the release shows its own button still down.
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        XButtonEvent& b = event.xbutton;
        b.type = type;
        b.display = display;
        b.window = window;
        b.root = DefaultRootWindow(display);
        b.time = time;
        b.x = x;
        b.y = y;
        b.x_root = rootX;
        b.y_root = rootY;
        b.button = button == mbRight ? Button3 : button == mbMiddle ? Button2 : Button1;
        b.state = type != ButtonRelease ? 0
                  : button == mbRight   ? Button3Mask
                  : button == mbMiddle  ? Button2Mask
                                        : Button1Mask;
        b.same_screen = True;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    // After the sync the server has taken both events. Events for a window of this same connection
    // then wait in its queue until the event loop runs.
    XSync(display, False);
}

// A press and release of the key for the window, the pointer at (x, y); false for a key the
// keyboard does not have.
bool SendKey(Display* display, Window window, std::uint16_t key, TShiftState shift, int x, int y, int rootX, int rootY,
             Time time = CurrentTime) {
    // The keyboard map may have no key for the symbol, and then the answer is 0, which is no valid
    // keycode.
    const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(KeySymOf(key)));
    if (code == 0) return false;
    // Modifiers are told only in the state, with no events for the modifier keys themselves. 'A'
    // with ssShift goes as the keycode of 'a' with ShiftMask, and the receiver makes the capital
    // from the two.
    unsigned state = 0;
    if (shift & ssShift) state |= ShiftMask;
    if (shift & ssCtrl) state |= ControlMask;
    if (shift & ssAlt) state |= Mod1Mask;
    for (const int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        XKeyEvent& k = event.xkey;
        k.type = type;
        k.display = display;
        k.window = window;
        k.root = DefaultRootWindow(display);
        k.time = time;
        k.x = x;
        k.y = y;
        k.x_root = rootX;
        k.y_root = rootY;
        k.state = state;
        k.keycode = code;
        k.same_screen = True;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XSync(display, False);
    return true;
}

// The server's time now, as the events of a real keyboard and mouse carry it: a property change
// on a window of the connection comes back stamped with it.
Time ServerTimeOf(Display* display) {
    // The window is never mapped and serves this one call. Its interest in property changes has to
    // be selected before the change is made, or no event would come.
    const Window clock = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, clock, PropertyChangeMask);
    // Appending nothing leaves the property's content alone but still counts as a change, which is
    // all that is needed.
    XChangeProperty(display, clock, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(display, False);
    XEvent event;
    // The sync has brought the event into the queue, so this check need not wait. If it is not
    // there, the caller gets CurrentTime, which stands for no time.
    const Time time =
        XCheckTypedWindowEvent(display, clock, PropertyNotify, &event) ? event.xproperty.time : CurrentTime;
    XDestroyWindow(display, clock);
    return time;
}

// A key event tells where the pointer is, as the window system's own do.
void SendKeyWherePointerIs(Display* display, Window window, std::uint16_t key, TShiftState shift) {
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned buttons = 0;
    // The positions stay 0 within the window when the pointer is on another screen.
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &buttons);
    SendKey(display, window, key, shift, x, y, rootX, rootY);
}

// The pixels of an area of a drawable (0x00RRGGBB, rows top down); empty when the window system
// refuses the read.
std::vector<std::uint32_t> ReadDrawablePixels(Display* display, Drawable drawable, int left, int top, int width,
                                              int height) {
    std::vector<std::uint32_t> result;
    // The server refuses an area that is not wholly readable, for instance one reaching off the
    // screen. That is why ReadOtherWindowPixels and ReadScreenPixels check their area first.
    XImage* image = XGetImage(display, drawable, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image) return result;
    result.reserve(std::size_t(width) * std::size_t(height));
    // Pixel (x, y) ends up at index y * width + x. The mask drops whatever a 32-bit pixel carries
    // above its colour: 0xFF336699 becomes 0x00336699.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) result.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return result;
}

// Gives the control's own window or the top-level one around it, and null unless it is shown on an
// open display. Callers rely on this, as fl_xid has an id only for a shown window.
Fl_Window* ShownWindowOf(TControl& control) {
    Fl_Widget* widget = control.Widget();
    Fl_Window* window = widget ? (widget->as_window() ? widget->as_window() : widget->top_window()) : nullptr;
    return fl_display && window && window->shown() ? window : nullptr;
}

} // namespace

// The click goes out without a time. If DiscardPendingInput has set its fence, Guard in
// InputGuard.cpp therefore judges it by when it is handled, and holds it back during the first
// InputSettleMs.
void QueueWindowClick(TControl& control, int x, int y, TMouseButton button) {
    Fl_Window* window = ShownWindowOf(control);
    if (!window) return;
    Fl_Widget* widget = control.Widget();
    // Child widgets lie in their window's coordinates.
    const int px = platform::UnitsToPixels(x), py = platform::UnitsToPixels(y);
    const int wx = widget == window ? px : widget->x() + px;
    const int wy = widget == window ? py : widget->y() + py;
    SendClick(fl_display, fl_xid(window), wx, wy, window->x() + wx, window->y() + wy, button);
}

// Sent without a time, like QueueWindowClick, and so subject to the same fence. A key the keyboard
// lacks is dropped silently.
void QueueWindowKey(TControl& control, std::uint16_t key, TShiftState shift) {
    Fl_Window* window = ShownWindowOf(control);
    if (window) SendKeyWherePointerIs(fl_display, fl_xid(window), key, shift);
}

// Window ids hold for the whole server and not just for one connection, so this one may belong to
// another client. No toolkit window is looked up for it; 0 means none.
void QueueClientWindowKey(std::uint64_t window, std::uint16_t key, TShiftState shift) {
    if (fl_display && window != 0) SendKeyWherePointerIs(fl_display, static_cast<Window>(window), key, shift);
}

void MovePointer(TControl& control, int x, int y) {
    Fl_Window* window = ShownWindowOf(control);
    if (!window) return;
    Fl_Widget* widget = control.Widget();
    const int px = platform::UnitsToPixels(x), py = platform::UnitsToPixels(y);
    const int wx = widget == window ? px : widget->x() + px;
    const int wy = widget == window ? py : widget->y() + py;
    // With None as the source the pointer moves from wherever it is. The real pointer is moved, so
    // the server itself makes the motion and crossing events, with its own times.
    XWarpPointer(fl_display, None, fl_xid(window), 0, 0, 0, 0, wx, wy);
    XSync(fl_display, False);
}

void SimulateScrollLock(bool on) {
    if (!fl_display) return;
    // Changes the state of an indicator the keyboard already has by this name; the second False
    // says that a missing one is not to be created.
    XkbSetNamedIndicator(fl_display, XInternAtom(fl_display, "Scroll Lock", False), True, on ? True : False, False,
                         nullptr);
    XSync(fl_display, False);
}

// Reads the window's content even where other windows cover it, for which the window needs storage
// of its own on the server. The result is empty for a form that is not shown.
std::vector<std::uint32_t> ReadShownPixels(TForm& form) {
    std::vector<std::uint32_t> result;
    Fl_Window* window = form.Widget()->as_window();
    if (!fl_display || !window || !window->shown() || !window->visible()) return result;
    const Window xid = fl_xid(window);
    // The redirection stays in force after the call, so each window id is remembered and asked for
    // once.
    static std::set<Window> redirected;
    if (redirected.insert(xid).second) {
        int event = 0, error = 0;
        if (!XCompositeQueryExtension(fl_display, &event, &error)) return result;
        // Automatic leaves it to the server to go on painting the window on the screen, so its
        // look does not change.
        XCompositeRedirectWindow(fl_display, xid, CompositeRedirectAutomatic);
    }
    XSync(fl_display, False);
    return ReadDrawablePixels(fl_display, xid, 0, 0, window->w(), window->h());
}

std::string ShownTooltipText() {
    if (!fl_display) return {};
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        if (!window->tooltip_window() || !window->shown() || !window->visible()) continue;
        // The server is asked as well, because the toolkit may count a window as shown before it
        // is mapped. IsViewable means that the window and all those around it are mapped.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(fl_display, fl_xid(window), &attributes) || attributes.map_state != IsViewable)
            continue;
        return window->label() ? window->label() : "";
    }
    return {};
}

namespace {

// Stands in for Xlib's default handler, which would end the program on something like a window
// that has just been destroyed. Xlib ignores the returned value.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

// A connection of its own to the display, closed when it goes. A window that
// goes while it is looked at is no error.
class TOtherDisplay {
public:
    // The error handler belongs to the whole process, so errors on other connections are ignored
    // too while such an object lives. It is set even if the display does not open; callers must
    // check Get() for null.
    explicit TOtherDisplay(const std::string& name)
        : FDisplay(XOpenDisplay(name.c_str())), FOldHandler(XSetErrorHandler(IgnoreError)) {}
    ~TOtherDisplay() {
        if (FDisplay) {
            // Errors come back later than the requests that caused them. The sync collects them
            // while they are still ignored, before the old handler returns.
            XSync(FDisplay, False);
            XCloseDisplay(FDisplay);
        }
        XSetErrorHandler(FOldHandler);
    }
    // A copy would close the same connection twice and restore the handler twice.
    TOtherDisplay(const TOtherDisplay&) = delete;
    TOtherDisplay& operator=(const TOtherDisplay&) = delete;
    Display* Get() const { return FDisplay; }

private:
    Display* FDisplay;
    XErrorHandler FOldHandler;
};

// The children of a window, bottom to top as the window system stacks them.
std::vector<Window> ChildrenOf(Display* display, Window parent) {
    std::vector<Window> result;
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A window that has gone in the meantime gives an empty list, the same as one without
    // children.
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return result;
    result.assign(children, children + count);
    if (children) XFree(children);
    return result;
}

// The windows titled title among the root's children and their children (a
// window manager's frames hold the program's windows).
std::vector<Window> WindowsTitled(Display* display, const std::string& title) {
    std::vector<Window> found;
    // The lambda is handed to itself as self, since it has no name to call itself by. Depth 0
    // looks at the root's children and depth 2 at the third level below the root, where the search
    // ends.
    auto visit = [&](Window parent, int depth, auto& self) -> void {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name) {
                // The title must match exactly. A window is noted before those inside it, so
                // callers that use front() get an outer window ahead of an inner one with the same
                // title.
                if (title == name) found.push_back(children[i]);
                XFree(name);
            }
            if (depth < 2) self(children[i], depth + 1, self);
        }
        if (children) XFree(children);
    };
    visit(DefaultRootWindow(display), 0, visit);
    return found;
}

} // namespace

// Asks for a close as a window manager does, and leaves it to the program to act on it. True means
// that the request was sent to at least one window, not that one closed.
bool RequestWindowClose(const std::string& display, const std::string& title) {
    TOtherDisplay other(display);
    if (!other.Get()) return false;
    Display* d = other.Get();
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    bool sent = false;
    for (Window window : WindowsTitled(d, title)) {
        Atom* offered = nullptr;
        int count = 0;
        bool takesClose = false;
        if (XGetWMProtocols(d, window, &offered, &count)) {
            // Windows that do not offer to take the request are passed over, such as a frame that
            // merely bears the same title.
            for (int i = 0; i < count; ++i) takesClose = takesClose || offered[i] == deleteWindow;
            XFree(offered);
        }
        if (!takesClose) continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        // Format 32 makes the message five longs, of which the first names the protocol and the
        // second is the time.
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        // The send stands before the "or", so that it also happens for later windows once one has
        // succeeded.
        sent = XSendEvent(d, window, False, NoEventMask, &event) != 0 || sent;
    }
    XSync(d, False);
    return sent;
}

// Gives the width and height, without borders, of each viewable window found. An empty result may
// also mean that the display could not be opened.
std::vector<std::pair<int, int>> ViewableWindows(const std::string& display, const std::string& title) {
    std::vector<std::pair<int, int>> sizes;
    TOtherDisplay other(display);
    if (!other.Get()) return sizes;
    for (Window window : WindowsTitled(other.Get(), title)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(other.Get(), window, &attributes) && attributes.map_state == IsViewable)
            sizes.emplace_back(attributes.width, attributes.height);
    }
    return sizes;
}

bool ResizeOtherWindow(const std::string& display, const std::string& title, int width, int height) {
    TOtherDisplay other(display);
    if (!other.Get()) return false;
    const std::vector<Window> windows = WindowsTitled(other.Get(), title);
    if (windows.empty()) return false;
    // This is a request: a window manager may step in and grant another size, so true does not
    // promise the new one.
    XResizeWindow(other.Get(), windows.front(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(other.Get(), False);
    return true;
}

std::vector<std::uint32_t> ReadOtherWindowPixels(const std::string& display, const std::string& title,
                                                 const TRect& area) {
    std::vector<std::uint32_t> result;
    TOtherDisplay other(display);
    if (!other.Get() || area.Width() <= 0 || area.Height() <= 0) return result;
    const std::vector<Window> windows = WindowsTitled(other.Get(), title);
    if (windows.empty()) return result;
    XWindowAttributes attributes{};
    // Right and Bottom lie just past the area. In a window 100 pixels wide, Left 60 with Right 100
    // is read, and Right 101 gives an empty result.
    if (!XGetWindowAttributes(other.Get(), windows.front(), &attributes) || attributes.map_state != IsViewable ||
        area.Left < 0 || area.Top < 0 || area.Right > attributes.width || area.Bottom > attributes.height)
        return result;
    return ReadDrawablePixels(other.Get(), windows.front(), area.Left, area.Top, area.Width(), area.Height());
}

bool SendOtherWindowKey(const std::string& display, const std::string& title, std::uint16_t key, TShiftState shift) {
    TOtherDisplay other(display);
    if (!other.Get()) return false;
    const std::vector<Window> windows = WindowsTitled(other.Get(), title);
    // The server's own time goes with the key, so a receiver using InputGuard.cpp compares it with
    // its fence by that time and not by arrival. The time is fetched only once a window is found.
    return !windows.empty() && SendKey(other.Get(), windows.front(), key, shift, 0, 0, 0, 0, ServerTimeOf(other.Get()));
}

bool SendOtherWindowClick(const std::string& display, const std::string& title, int x, int y, TMouseButton button) {
    TOtherDisplay other(display);
    Display* d = other.Get();
    if (!d) return false;
    const std::vector<Window> windows = WindowsTitled(d, title);
    if (windows.empty()) return false;
    Window child = 0;
    int rootX = 0, rootY = 0;
    // The event carries the position from the root's corner too, and only the server knows where
    // another program's window lies.
    XTranslateCoordinates(d, windows.front(), DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    SendClick(d, windows.front(), x, y, rootX, rootY, button, ServerTimeOf(d));
    return true;
}

bool MoveOtherWindowPointer(const std::string& display, const std::string& title, int x, int y) {
    TOtherDisplay other(display);
    if (!other.Get()) return false;
    const std::vector<Window> windows = WindowsTitled(other.Get(), title);
    if (windows.empty()) return false;
    XWarpPointer(other.Get(), None, windows.front(), 0, 0, 0, 0, x, y);
    XSync(other.Get(), False);
    return true;
}

std::vector<TUnmanagedWindow> ViewableUnmanagedWindows(const std::string& display) {
    std::vector<TUnmanagedWindow> result;
    TOtherDisplay other(display);
    Display* d = other.Get();
    if (!d) return result;
    for (const Window child : ChildrenOf(d, DefaultRootWindow(d))) {
        XWindowAttributes attributes{};
        // Windows marked override_redirect are those a window manager leaves alone, as menus and
        // tooltips usually are. Just the root's direct children are looked at, so their positions
        // already count from the root.
        if (!XGetWindowAttributes(d, child, &attributes) || attributes.map_state != IsViewable ||
            !attributes.override_redirect)
            continue;
        TUnmanagedWindow window;
        window.Bounds = {attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height};
        // A window without a name stays in the list with its title as it was made.
        char* name = nullptr;
        if (XFetchName(d, child, &name) && name) {
            window.Title = name;
            XFree(name);
        }
        result.push_back(std::move(window));
    }
    return result;
}

// Lists the viewable top-level windows from bottom to top, in the order ChildrenOf gives, so the
// last one lies above the others.
std::vector<TStackedWindow> ViewableStackedWindows(const std::string& display) {
    std::vector<TStackedWindow> result;
    TOtherDisplay other(display);
    Display* d = other.Get();
    if (!d) return result;
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    // The window the window manager took on carries its state; without one, a top-level window is its own.
    auto client = [&](Window window, int depth, auto& self) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // A read of length 0 brings no content, only the property's type; None as the type means
        // that the window has no such property.
        if (XGetWindowProperty(d, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &remaining,
                               &data) == Success) {
            if (data) XFree(data);
            if (type != None) return window;
        }
        // The search goes two levels below the top-level window and gives 0 when none there
        // carries the state. The first window found wins.
        if (depth >= 2) return 0;
        for (const Window child : ChildrenOf(d, window))
            if (const Window found = self(child, depth + 1, self)) return found;
        return 0;
    };
    for (const Window child : ChildrenOf(d, DefaultRootWindow(d))) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, child, &attributes) || attributes.map_state != IsViewable) continue;
        const int border = attributes.border_width;
        TStackedWindow window;
        // The size X reports leaves out the border, which lies on both sides: 200 wide with a
        // border of 1 covers 202.
        window.Bounds = {attributes.x, attributes.y, attributes.x + attributes.width + 2 * border,
                         attributes.y + attributes.height + 2 * border};
        const Window held = client(child, 0, client);
        window.Client = held ? held : child;
        result.push_back(window);
    }
    return result;
}

std::pair<int, int> OtherScreenSize(const std::string& display) {
    TOtherDisplay other(display);
    if (!other.Get()) return {0, 0};
    return {DisplayWidth(other.Get(), DefaultScreen(other.Get())),
            DisplayHeight(other.Get(), DefaultScreen(other.Get()))};
}

std::string FocusedWindowTitle(const std::string& display) {
    TOtherDisplay other(display);
    Display* d = other.Get();
    if (!d) return {};
    Window focus = 0;
    int revert = 0;
    // The focus can also be none at all or PointerRoot, where it follows the pointer. Neither is a
    // window with a name, so the walk does not start and the title is empty.
    XGetInputFocus(d, &focus, &revert);
    // The focus may be on a window inside the named one.
    for (int depth = 0; focus != 0 && focus != PointerRoot && depth < 8; ++depth) {
        char* name = nullptr;
        if (XFetchName(d, focus, &name) && name) {
            std::string title = name;
            XFree(name);
            return title;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, focus, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        // The window just below the root has had its name looked at already, and the root itself
        // is no program's window.
        if (parent == root) break;
        focus = parent;
    }
    return {};
}

std::vector<TRect> ShownPopupWindows() {
    std::vector<TRect> result;
    if (!fl_display) return result;
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window)) {
        // Popups are those the toolkit maps past the window manager. Tooltips are such windows
        // too, and are left to ShownTooltipText.
        if (!window->override() || window->tooltip_window() || !window->shown()) continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(fl_display, fl_xid(window), &attributes) || attributes.map_state != IsViewable)
            continue;
        int left = 0, top = 0;
        Window child = 0;
        // The server is asked where the window's corner lies on the root, as the position in the
        // attributes counts from the parent.
        XTranslateCoordinates(fl_display, fl_xid(window), RootWindow(fl_display, fl_screen), 0, 0, &left, &top, &child);
        result.push_back({left, top, left + attributes.width, top + attributes.height});
    }
    return result;
}

std::vector<std::uint32_t> ReadScreenPixels(const TRect& area) {
    std::vector<std::uint32_t> result;
    if (!fl_display || area.Width() <= 0 || area.Height() <= 0) return result;
    // The window system reads only what lies on the screen.
    if (area.Left < 0 || area.Top < 0 || area.Right > DisplayWidth(fl_display, fl_screen) ||
        area.Bottom > DisplayHeight(fl_display, fl_screen))
        return result;
    XSync(fl_display, False);
    // The root's image takes in the windows lying on it, so this gives what the screen shows,
    // popups and other programs' windows included.
    return ReadDrawablePixels(fl_display, RootWindow(fl_display, fl_screen), area.Left, area.Top, area.Width(),
                              area.Height());
}

// All that the serving thread works with. Text, Piece and Owns are set before the thread starts
// and do not change after that; Connection and Transfers are then used by the thread alone until
// it is joined. Only the atomics are shared while it runs, which is why no lock is needed.
struct TSelectionOwner::TState {
    Display* Connection = nullptr;
    Window Owner = 0;
    bool Owns = false;
    std::string Text;
    // The most bytes one property write carries, never less than 1.
    std::size_t Piece = 0;
    std::atomic<bool> Stop{false};
    std::atomic<int> Pieces{0};
    std::atomic<int> Done{0};
    // One transfer in pieces, known by its window and property, so several can run side by side.
    // Offset is the next byte of Text to send.
    struct TTransfer {
        Window Requestor;
        Atom Property;
        Atom Type;
        std::size_t Offset;
    };
    std::vector<TTransfer> Transfers;
    std::thread Server;

    Atom Named(const char* name) const { return XInternAtom(Connection, name, False); }

    // A transfer counts as done once the server has taken its last request, so that whatever a
    // test sends the requestor after seeing the count reaches it after the text.
    void Finished() {
        XSync(Connection, False);
        ++Done;
    }

    // Repeats the request's window, selection, target and time, by which the requestor knows its
    // answer. A property of None tells it that it was refused.
    void Answer(const XSelectionRequestEvent& request, Atom property) {
        XEvent notify{};
        notify.xselection.type = SelectionNotify;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = property;
        notify.xselection.time = request.time;
        XSendEvent(Connection, request.requestor, False, NoEventMask, &notify);
        XFlush(Connection);
    }

    void Request(const XSelectionRequestEvent& request) {
        // Older clients may name no property, and by convention the target's name then serves as
        // one.
        const Atom property = request.property == None ? request.target : request.property;
        const Atom utf8 = Named("UTF8_STRING"), targets = Named("TARGETS");
        const auto* bytes = reinterpret_cast<const unsigned char*>(Text.data());
        // The requestor asks which forms of the text it can have. Such an answer does not count as
        // a transfer.
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8, XA_STRING, Named("TEXT")};
            XChangeProperty(Connection, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 4);
            Answer(request, property);
            return;
        }
        if (request.target != utf8 && request.target != XA_STRING && request.target != Named("TEXT")) {
            Answer(request, None);
            return;
        }
        // Someone asking for TEXT leaves the choice of encoding to the owner and is told
        // UTF8_STRING. The bytes are the same whichever type is named.
        const Atom type = request.target == XA_STRING ? XA_STRING : utf8;
        // A text of exactly Piece bytes still goes in one: with Piece 10, 10 bytes are sent whole
        // and 11 in pieces.
        if (Text.size() <= Piece) {
            XChangeProperty(Connection, request.requestor, property, type, 8, PropModeReplace, bytes,
                            static_cast<int>(Text.size()));
            Answer(request, property);
            Finished();
            return;
        }
        // The requestor's deletes of the property ask for each next piece.
        XSelectInput(Connection, request.requestor, PropertyChangeMask);
        // Xlib reads data of format 32 as longs, whatever their width, so the size must be one. It
        // tells the requestor how much to expect.
        const long size = static_cast<long>(Text.size());
        XChangeProperty(Connection, request.requestor, property, Named("INCR"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        Transfers.push_back({request.requestor, property, type, 0});
        Answer(request, property);
    }

    // Sends the next piece each time the requestor deletes the property. With 25 bytes and Piece
    // 10 the first three deletes bring 10, 10 and 5 bytes, and Offset reaches 25. The fourth finds
    // nothing left and writes an empty piece, which tells the requestor that the text is complete;
    // Pieces has then grown by 3 and Done by 1.
    void PropertyDeleted(const XPropertyEvent& event) {
        for (auto it = Transfers.begin(); it != Transfers.end(); ++it) {
            // Changes on the owner's own window arrive here too, and match no transfer.
            if (it->Requestor != event.window || it->Property != event.atom) continue;
            const std::size_t count = std::min(Piece, Text.size() - it->Offset);
            XChangeProperty(Connection, it->Requestor, it->Property, it->Type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(Text.data()) + it->Offset, static_cast<int>(count));
            XFlush(Connection);
            it->Offset += count;
            if (count > 0) {
                ++Pieces;
            } else {
                // Erasing makes the iterator invalid, so nothing may touch it between here and the
                // return.
                Transfers.erase(it);
                Finished();
            }
            return;
        }
    }

    void Serve() {
        const int fd = ConnectionNumber(Connection);
        while (!Stop) {
            // The queue is emptied before the wait, because Xlib may already have read events from
            // the socket, and poll would not wake for those.
            while (XPending(Connection)) {
                XEvent event;
                XNextEvent(Connection, &event);
                if (event.type == SelectionRequest) Request(event.xselectionrequest);
                // The pieces written here come back as changes as well, with PropertyNewValue.
                // Taking them for deletes would send the next piece before the last one was read.
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    PropertyDeleted(event.xproperty);
            }
            // The wait ends after 20 milliseconds at the latest, so that Stop is noticed even when
            // nothing arrives.
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 20);
        }
    }
};

TSelectionOwner::TSelectionOwner(const std::string& display, std::string text, std::size_t pieceBytes)
    : F(std::make_unique<TState>()) {
    F->Text = std::move(text);
    // With 0 the first piece would be empty, and the requestor would take it for the end of the
    // text.
    F->Piece = std::max<std::size_t>(pieceBytes, 1);
    F->Connection = XOpenDisplay(display.c_str());
    if (!F->Connection) return;
    Display* d = F->Connection;
    // A selection belongs to a window, so one is made for it; it need not be mapped.
    F->Owner = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(d, F->Owner, PropertyChangeMask);
    // The owner's claim carries the server's time, as the conventions ask.
    XChangeProperty(d, F->Owner, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(d, False);
    XEvent stamped;
    const Time time =
        XCheckTypedWindowEvent(d, F->Owner, PropertyNotify, &stamped) ? stamped.xproperty.time : CurrentTime;
    const Atom clipboard = F->Named("CLIPBOARD");
    XSetSelectionOwner(d, clipboard, F->Owner, time);
    // The server ignores a claim whose time is older than the selection's last change, so the
    // owner is asked for and not assumed.
    F->Owns = XGetSelectionOwner(d, clipboard) == F->Owner;
    XFlush(d);
    // Started last, as the thread takes over the connection from here on. It holds a bare pointer
    // to the state, which must stay until the thread is joined.
    F->Server = std::thread([state = F.get()] { state->Serve(); });
}

TSelectionOwner::~TSelectionOwner() {
    // The order matters: the thread uses the connection until it is joined, so the closing comes
    // last. Without a display no thread was started and there is nothing to join. Closing destroys
    // the owner's window, which also ends its hold on the clipboard.
    F->Stop = true;
    if (F->Server.joinable()) F->Server.join();
    if (F->Connection) XCloseDisplay(F->Connection);
}

// Tells how the claim went at construction; a later claim by another program does not change it.
bool TSelectionOwner::Owning() const {
    return F->Owns;
}

// Counts pieces with content over all transfers. A text sent in one goes uncounted here, and so
// does the empty piece at the end.
int TSelectionOwner::PiecesSent() const {
    return F->Pieces;
}

// Counts texts sent in full, whether whole or in pieces; refusals and lists of targets are left
// out.
int TSelectionOwner::TransfersDone() const {
    return F->Done;
}
