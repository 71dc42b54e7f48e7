/*
 * Reads what X11 publishes about windows into TClientWindow records. ClientWindows takes the
 * window manager's list from the root window, or walks the root's children when that list comes
 * back empty; ClientWindowOf handles the window of one shown form. Both pass windows to Describe,
 * which asks for properties through LongProperty and StringProperty; these answer empty when a
 * property is absent, so the fields keep their defaults. Both public functions synchronise with
 * the server first and then hold a TErrorTrap while they read.
 */
#include "platform/ui/ClientWindows.h"

#include "platform/ui/Form.h"

#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace {

// False makes the server create a name it does not know yet, so the result is a usable atom even
// where no program has set such a property.
Atom AtomOf(const char* name) {
    return XInternAtom(fl_display, name, False);
}

// The items of a property of 32-bit format (as longs) or the bytes of one of 8.
std::vector<unsigned long> LongProperty(Window window, Atom property, Atom type) {
    std::vector<unsigned long> result;
    Atom actual;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The read stops after 4096 units of 32 bits. A larger icon is cut there, which is still
    // enough to tell that there is one.
    if (XGetWindowProperty(fl_display, window, property, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            result.assign(items, items + count);
        }
        XFree(data);
    }
    return result;
}

// A property of another type or format gives an empty string, which lets Describe fall back from
// _NET_WM_NAME to WM_NAME.
std::string StringProperty(Window window, Atom property, Atom type) {
    std::string result;
    Atom actual;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, window, property, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (format == 8) result.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return result;
}

TClientWindow Describe(Window window) {
    TClientWindow result;
    result.Id = window;
    result.Title = StringProperty(window, AtomOf("_NET_WM_NAME"), AtomOf("UTF8_STRING"));
    if (result.Title.empty()) result.Title = StringProperty(window, XA_WM_NAME, XA_STRING);
    XClassHint hint{};
    if (XGetClassHint(fl_display, window, &hint)) {
        if (hint.res_name) result.InstanceName = hint.res_name;
        if (hint.res_class) result.ClassName = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(fl_display, window, &attributes)) {
        Window child = 0;
        // The position in the attributes is relative to the parent, which may be the window
        // manager's frame, so the client corner (0, 0) is translated to the root instead.
        XTranslateCoordinates(fl_display, window, attributes.root, 0, 0, &result.Left, &result.Top, &child);
        result.Width = attributes.width;
        result.Height = attributes.height;
    }
    Window parent = 0;
    if (XGetTransientForHint(fl_display, window, &parent)) result.TransientFor = parent;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(fl_display, window, &hints, &supplied)) {
        if (hints.flags & PMinSize) {
            result.MinWidth = hints.min_width;
            result.MinHeight = hints.min_height;
        }
        if (hints.flags & PMaxSize) {
            result.MaxWidth = hints.max_width;
            result.MaxHeight = hints.max_height;
        }
    }
    for (unsigned long state : LongProperty(window, AtomOf("_NET_WM_STATE"), XA_ATOM))
        if (state == AtomOf("_NET_WM_STATE_ABOVE")) result.StaysOnTop = true;
    const Atom motif = AtomOf("_MOTIF_WM_HINTS");
    // Item 2 counts only when item 0 has bit 2 set. Then 1 or 64 in item 2 keeps the button, while
    // 10 (8 + 2) takes it away; with fewer than three items the default of true stays.
    if (const std::vector<unsigned long> mwm = LongProperty(window, motif, motif); mwm.size() >= 3 && (mwm[0] & 2)) {
        // Without the "all" bit the decorations are named one by one.
        result.MaximizeButton = (mwm[2] & 1) || (mwm[2] & 64);
    }
    if (const std::vector<unsigned long> actions = LongProperty(window, AtomOf("_NET_WM_ALLOWED_ACTIONS"), XA_ATOM);
        !actions.empty()) {
        const Atom horizontal = AtomOf("_NET_WM_ACTION_MAXIMIZE_HORZ"),
                   vertical = AtomOf("_NET_WM_ACTION_MAXIMIZE_VERT");
        result.MaximizeAllowed = std::any_of(actions.begin(), actions.end(),
                                             [&](unsigned long a) { return a == horizontal || a == vertical; });
    }
    result.HasIcon = !LongProperty(window, AtomOf("_NET_WM_ICON"), XA_CARDINAL).empty();
    result.ManagedClassName = StringProperty(window, AtomOf("_OB_APP_CLASS"), AtomOf("UTF8_STRING"));
    return result;
}

// A window may go while it is read (another program's, or a splash closing):
// errors meanwhile are taken, not fatal.
class TErrorTrap {
public:
    TErrorTrap() : FOld(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
    ~TErrorTrap() {
        // Xlib sends requests without waiting for their errors. XSync brings in those still
        // outstanding while this handler is in place; restored earlier, the old handler would get
        // them.
        XSync(fl_display, False);
        XSetErrorHandler(FOld);
    }
    TErrorTrap(const TErrorTrap&) = delete;
    TErrorTrap& operator=(const TErrorTrap&) = delete;

private:
    XErrorHandler FOld;
};

} // namespace

std::vector<TClientWindow> ClientWindows() {
    std::vector<TClientWindow> result;
    if (!fl_display) return result;
    // Errors of requests made before this call are delivered here, to the handler they belong to.
    // Once the trap is set they would be swallowed with those of the reading.
    XSync(fl_display, False);
    const TErrorTrap Trap;
    const Window root = RootWindow(fl_display, fl_screen);
    const std::vector<unsigned long> managed = LongProperty(root, AtomOf("_NET_CLIENT_LIST"), XA_WINDOW);
    if (!managed.empty()) {
        for (unsigned long window : managed) result.push_back(Describe(window));
        return result;
    }
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(fl_display, root, &rootReturn, &parentReturn, &children, &count)) return result;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // Windows with override_redirect, such as menus and tooltips, bypass the window manager,
        // so they are left out along with those that are not on view.
        if (XGetWindowAttributes(fl_display, children[i], &attributes) && attributes.map_state == IsViewable &&
            !attributes.override_redirect)
            result.push_back(Describe(children[i]));
    }
    if (children) XFree(children);
    return result;
}

TClientWindow ClientWindowOf(const TForm& form) {
    auto* window = static_cast<Fl_Window*>(form.Widget());
    if (!fl_display || !window->shown()) return {};
    XSync(fl_display, False);
    const TErrorTrap Trap;
    return Describe(fl_xid(window));
}
