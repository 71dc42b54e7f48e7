/*
 * Tells where the screens lie, which one holds a point and how thick the window manager's frame
 * is, taking pixels from the toolkit or X and handing out units. Without an open display the
 * screen count is 0, which makes the rectangles empty and the point search return -1. The frame
 * query talks to the window manager through a hidden window and keeps the outcome for the life of
 * the process.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"
#include "platform/ui/DisplayScale.h"

#include <FL/Fl.H>
#include <FL/x.H>
// Xlib's macro of the same name would take the place of ours.
#undef ScreenCount

#include <chrono>
#include <optional>
#include <thread>

namespace {

TRect FromXYWH(int x, int y, int w, int h) {
    return {x, y, x + w, y + h};
}

Atom AtomOf(const char* name) {
    return XInternAtom(fl_display, name, False);
}

// Four CARDINALs of a property, or nothing.
std::optional<TRect> ReadExtents(Window window) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<TRect> result;
    if (XGetWindowProperty(fl_display, window, AtomOf("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (count == 4 && format == 32) {
            // Format 32 properties come as longs.
            const auto* v = reinterpret_cast<const long*>(data);
            // The property holds left, right, top, bottom, but TRect takes left, top, right,
            // bottom: 4, 4, 30, 4 becomes {4, 30, 4, 4}.
            result = TRect{int(v[0]), int(v[2]), int(v[1]), int(v[3])};
        }
        XFree(data);
    }
    return result;
}

} // namespace

int ScreenCount() {
    return Application().DisplayOpen() ? Fl::screen_count() : 0;
}

TRect ScreenBounds(int index) {
    if (index < 0 || index >= ScreenCount()) return {};
    int x, y, w, h;
    Fl::screen_xywh(x, y, w, h, index);
    return platform::RectToUnits(FromXYWH(x, y, w, h));
}

TRect ScreenWorkArea(int index) {
    if (index < 0 || index >= ScreenCount()) return {};
    int x, y, w, h;
    Fl::screen_work_area(x, y, w, h, index);
    return platform::RectToUnits(FromXYWH(x, y, w, h));
}

std::vector<TRect> WorkAreas() {
    std::vector<TRect> areas;
    for (int i = 0; i < ScreenCount(); ++i) areas.push_back(ScreenWorkArea(i));
    return areas;
}

int ScreenAt(TPoint point) {
    for (int i = 0; i < ScreenCount(); ++i) {
        const TRect r = ScreenBounds(i);
        // Right and Bottom lie outside, so with screens from 0 to 1920 and 1920 to 3840, x = 1920
        // belongs to the second alone.
        if (point.X >= r.Left && point.X < r.Right && point.Y >= r.Top && point.Y < r.Bottom) return i;
    }
    return -1;
}

bool WindowManagerRunning() {
    if (!Application().DisplayOpen() || !fl_display) return false;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool running = false;
    if (XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), AtomOf("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data) {
        running = count == 1;
        XFree(data);
    }
    return running;
}

TRect DefaultFrameExtents() {
    static std::optional<TRect> known;
    if (known) return *known;
    // This result is not kept, so a window manager that starts later is still asked.
    if (!WindowManagerRunning()) return {};
    // A window that is never mapped, whose frame the window manager is asked for.
    Display* display = fl_display;
    const Window probe = XCreateSimpleWindow(display, RootWindow(display, fl_screen), 0, 0, 100, 100, 0, 0, 0);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = AtomOf("_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    // A message sent to the root window with these masks reaches the window manager, which listens
    // there for such requests.
    XSendEvent(display, RootWindow(display, fl_screen), False, SubstructureNotifyMask | SubstructureRedirectMask,
               &request);
    std::optional<TRect> extents;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // The answer comes as a property set on the probe, so it is polled for every 2 ms or so. The
    // caller is blocked meanwhile, for about 300 ms when nothing answers.
    while (!(extents = ReadExtents(probe)) && std::chrono::steady_clock::now() < deadline) {
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XDestroyWindow(display, probe);
    XFlush(display);
    // A window manager that does not answer is asked no more.
    known = platform::RectToUnits(extents.value_or(TRect{}));
    return *known;
}
