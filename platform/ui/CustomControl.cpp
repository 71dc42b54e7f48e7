/*
 * Binds a self-drawing control to an FLTK widget. The nested widget turns FLTK's draw, resize and
 * input events into calls of the control's Do... entries, which keep the small shared state
 * (pressed button, mouse inside, paint count) and run the virtual methods inside SafeCall. Those
 * virtual methods by default only fire the matching On... event, so a descendant that overrides
 * one without calling the base silences the event. Mouse positions are converted from pixels to
 * units on the way in, while painting receives the widget's unconverted origin.
 */
#include "platform/ui/CustomControl.h"

#include "platform/ui/Application.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

using namespace fltk_bridge;

namespace fltk_bridge {
// Counts the wheel events dispatched (Application.cpp): FLTK offers an unused
// turn to the widgets under the mouse a second time.
unsigned WheelEventSerial();
} // namespace fltk_bridge

namespace {

// Returns false and leaves button unset for other buttons, so callers must test the result before
// using it.
bool ButtonOf(int flButton, TMouseButton& button) {
    switch (flButton) {
    case FL_LEFT_MOUSE: button = mbLeft; return true;
    case FL_MIDDLE_MOUSE: button = mbMiddle; return true;
    case FL_RIGHT_MOUSE: button = mbRight; return true;
    default: return false;
    }
}

bool NavigationKey(std::uint16_t key) {
    return key == VK_TAB || key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

} // namespace

class TCustomControl::TWidget : public Fl_Widget {
public:
    TWidget() : Fl_Widget(0, 0, 100, 100) {
        box(FL_NO_BOX);
        // Matches FTabStop's initial false; SetTabStop keeps the two in step.
        visible_focus(0);
    }

    TCustomControl* Control() const { return static_cast<TCustomControl*>(ControlOf(const_cast<TWidget*>(this))); }

    void draw() override {
        TCustomControl* control = Control();
        if (!control || w() <= 0 || h() <= 0) return;
        // FLTK draws in window coordinates, so the clip keeps Paint off neighbouring widgets. The
        // push needs its pop on every path, or later widgets would be clipped too.
        fl_push_clip(x(), y(), w(), h());
        control->DoPaint(TDeviceContext{x(), y()});
        fl_pop_clip();
    }

    void resize(int left, int top, int width, int height) override {
        // Compared before the base call overwrites w() and h(). A pure move changes neither, so it
        // causes no DoResize.
        const bool sized = width != w() || height != h();
        Fl_Widget::resize(left, top, width, height);
        if (sized)
            if (TCustomControl* control = Control()) control->DoResize();
    }

    int handle(int event) override {
        TCustomControl* control = Control();
        if (!control) return Fl_Widget::handle(event);
        // Event positions are relative to the window; subtracting x() and y() makes them relative
        // to the widget before scaling.
        const int ex = platform::PixelsToUnits(Fl::event_x() - x());
        const int ey = platform::PixelsToUnits(Fl::event_y() - y());
        switch (event) {
        case FL_KEYBOARD: {
            const std::uint16_t key = EventKeyCode();
            // The order matters: a key consumed by DoKeyDown never produces a DoKeyPress. A letter
            // that neither one takes returns 0, so FLTK can still try it as a shortcut.
            if (control->DoKeyDown(key, EventShiftState())) return 1;
            if (Fl::event_length() > 0 && control->DoKeyPress(std::string(Fl::event_text(), Fl::event_length())))
                return 1;
            // Unused keys go on as shortcuts (menus) or move the focus.
            return NavigationKey(key) || key == VK_ESCAPE ? (control->WantSpecialKey(key) ? 1 : 0) : 0;
        }
        case FL_KEYUP: control->DoKeyUp(EventKeyCode(), EventShiftState()); return 1;
        case FL_FOCUS: control->DoEnter(); return 1;
        case FL_UNFOCUS: control->DoExit(); return 1;
        case FL_ENTER:
            // The window system reports the position with the entering, as a move.
            control->DoMouseEnter();
            control->ApplyCursor();
            if (Moved()) control->DoMouseMove(EventShiftState(), ex, ey);
            return 1;
        case FL_LEAVE:
            // Forgetting the position makes the next entry count as a move, even at the same
            // point.
            FHasLast = false;
            control->DoMouseLeave();
            // The cursor belongs to the whole window, so it would otherwise stay over the
            // neighbouring widgets.
            if (Fl_Window* win = window()) win->cursor(FL_CURSOR_DEFAULT);
            return 1;
        case FL_MOVE:
        case FL_DRAG:
            if (event == FL_MOVE) control->ApplyCursor();
            // The toolkit repeats the position after a release; only real moves count.
            if (!Moved()) return 1;
            control->DoMouseMove(EventShiftState(), ex, ey);
            return 1;
        case FL_PUSH: {
            TMouseButton button;
            if (!ButtonOf(Fl::event_button(), button)) return 0;
            // Done before DoMouseDown, so the focus change is reported ahead of the press.
            if (control->TabStop() && Fl::focus() != this) take_focus();
            // Called only to record the position, so that a repeated event at this point is not
            // taken for a move.
            Moved();
            TShiftState shift = EventShiftState();
            // FLTK counts 0 clicks for a single press and 1 for a double one, so a quick third
            // press (2) is also reported as double.
            if (button == mbLeft && Fl::event_clicks() > 0) {
                shift |= ssDouble;
                control->DoDblClick();
            }
            control->DoMouseDown(button, shift, ex, ey);
            return 1;
        }
        case FL_RELEASE: {
            TMouseButton button;
            if (!ButtonOf(Fl::event_button(), button)) return 0;
            Moved();
            control->DoMouseUp(button, EventShiftState(), ex, ey);
            return 1;
        }
        case FL_MOUSEWHEEL: {
            const int dy = Fl::event_dy();
            // Horizontal turns have dy 0 and are left to others. The serial test refuses the
            // second offer of the same turn, so handlers run once per turn.
            if (dy == 0 || FWheelSerial == WheelEventSerial()) return 0;
            FWheelSerial = WheelEventSerial();
            // FLTK's dy is positive towards the user, hence the sign change: dy 1 gives -120, dy
            // -2 gives 240.
            return control->DoMouseWheelEvent(EventShiftState(), -120 * dy, {ex, ey}) ? 1 : 0;
        }
        default: return Fl_Widget::handle(event);
        }
    }

private:
    // True when the mouse is somewhere else than at the last event.
    bool Moved() {
        // Screen coordinates: a widget shifted under a resting mouse does not report a move.
        const TPoint now{Fl::event_x_root(), Fl::event_y_root()};
        const bool moved = !FHasLast || now != FLast;
        FLast = now;
        FHasLast = true;
        return moved;
    }
    TPoint FLast;
    bool FHasLast = false;
    unsigned FWheelSerial = ~0u;
};

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner, NewWidget<TWidget>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::SetTabStop(bool value) {
    FTabStop = value;
    // FLTK's take_focus and Tab navigation skip a widget without this flag.
    Widget()->visible_focus(value ? 1 : 0);
}

void TCustomControl::RepaintWindow() {
    Widget()->redraw();
}

void TCustomControl::Update() {
    // Fl::flush draws every damaged window, not just this control. visible_r also requires all
    // parents to be visible.
    if (Widget()->damage() && Widget()->visible_r() && Application().DisplayOpen()) Fl::flush();
}

void TCustomControl::DoPaint(const TDeviceContext& dc) {
    // Counted before Paint runs, so a paint that throws is included.
    ++FPaintCount;
    SafeCall([&] { Paint(dc); });
}

void TCustomControl::DoResize() {
    SafeCall([this] { Resize(); });
}

void TCustomControl::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) FLeftPressed = true;
    SafeCall([&] { MouseDown(button, shift, x, y); });
}

void TCustomControl::DoMouseMove(TShiftState shift, int x, int y) {
    SafeCall([&] { MouseMove(shift, x, y); });
}

void TCustomControl::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // A click is a press and a release of the left button, both on the control.
    const bool click = button == mbLeft && FLeftPressed && x >= 0 && y >= 0 && x < Width() && y < Height();
    // Cleared after click is computed but before Click runs, so a handler already sees the press
    // as ended. Click comes before MouseUp. With a width of 100, a release at x 99 clicks and one
    // at x 100 does not.
    if (button == mbLeft) FLeftPressed = false;
    if (click) Click();
    SafeCall([&] { MouseUp(button, shift, x, y); });
}

bool TCustomControl::DoMouseWheelEvent(TShiftState shift, int wheelDelta, TPoint mousePos) {
    // Stays false if the handler throws, so the turn then counts as unused.
    bool handled = false;
    SafeCall([&] { handled = DoMouseWheel(shift, wheelDelta, mousePos); });
    return handled;
}

void TCustomControl::DoMouseEnter() {
    // Set ahead of the call, so handlers already read the new MouseInClient.
    FMouseInClient = true;
    SafeCall([this] { MouseEnter(); });
}

void TCustomControl::DoMouseLeave() {
    FMouseInClient = false;
    SafeCall([this] { MouseLeave(); });
}

void TCustomControl::DoDblClick() {
    SafeCall([this] { DblClick(); });
}

void TCustomControl::Paint(const TDeviceContext&) {}

void TCustomControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TCustomControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TCustomControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

bool TCustomControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (handled) return true;
    // Reached only when OnMouseWheel left the turn unhandled; -120 picks the down event, 120 the
    // up event.
    const TMouseWheelUpDownEvent& event = wheelDelta < 0 ? OnMouseWheelDown : OnMouseWheelUp;
    if (event) event(this, shift, mousePos, handled);
    return handled;
}

void TCustomControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TCustomControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

void TCustomControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TCustomControl::Resize() {
    if (OnResize) OnResize(this);
}

bool TCustomControl::WantSpecialKey(std::uint16_t) {
    return false;
}

void FillDeviceRect(const TDeviceContext& dc, const TRect& rect, TColor color) {
    // Empty or inverted rectangles draw nothing. With origin (10, 20), the rectangle from (5, 5)
    // to (15, 25) is filled at (15, 25), 10 wide and 20 high.
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    fl_rectf(dc.OriginX + rect.Left, dc.OriginY + rect.Top, rect.Width(), rect.Height(), ToFlColor(color));
}
