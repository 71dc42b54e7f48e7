/*
 * Asks FLTK for the screen geometry anew on each call and turns origin and size into edges; an
 * index is good only while the set of screens stays the same.
 */
#include "platform/Screen.h"

#include "platform/Application.h"

#include <FL/Fl.H>

namespace {

TRect FromXYWH(int x, int y, int w, int h) {
    return {x, y, x + w, y + h};
}

} // namespace

int ScreenCount() {
    // A count of 0 without a display makes each index invalid, so the geometry calls are not
    // reached.
    return Application().DisplayOpen() ? Fl::screen_count() : 0;
}

TRect ScreenBounds(int index) {
    if (index < 0 || index >= ScreenCount()) return {};
    int x, y, w, h;
    Fl::screen_xywh(x, y, w, h, index);
    return FromXYWH(x, y, w, h);
}

TRect ScreenWorkArea(int index) {
    if (index < 0 || index >= ScreenCount()) return {};
    int x, y, w, h;
    Fl::screen_work_area(x, y, w, h, index);
    return FromXYWH(x, y, w, h);
}

std::vector<TRect> WorkAreas() {
    std::vector<TRect> areas;
    for (int i = 0; i < ScreenCount(); ++i) areas.push_back(ScreenWorkArea(i));
    return areas;
}

int ScreenAt(TPoint point) {
    for (int i = 0; i < ScreenCount(); ++i) {
        const TRect r = ScreenBounds(i);
        // With screens 0 to 1920 and 1920 to 3840, X 1920 is on the second.
        if (point.X >= r.Left && point.X < r.Right && point.Y >= r.Top && point.Y < r.Bottom) return i;
    }
    return -1;
}
