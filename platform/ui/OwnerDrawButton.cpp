/*
 * Turns the toolkit's events for a push button into calls of virtual handlers and lets the
 * button's picture show only inside a region. The region is one column span for each widget row,
 * computed from the widget's size when it is set, so it does not follow a later resize by itself.
 * CopyToWindow cuts the picture to the spans, while DoPaint uses the corner size found with them
 * to have the parent paint beneath the corners before DrawItem runs. An empty span list means that
 * there is no region.
 */
#include "platform/ui/OwnerDrawButton.h"

#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

using namespace fltk_bridge;

namespace {

// Set while a button lets its parent paint under its corners, so that the
// buttons drawn in that pass do not start one of their own.
bool PaintingUnderCorners = false;

// Finds its button through ControlOf for each event. While that gives none, events get the plain
// Fl_Button treatment and nothing is painted.
class OwnerDrawWidget : public Fl_Button {
public:
    OwnerDrawWidget() : Fl_Button(0, 0, 75, 25) {}

    int handle(int event) override {
        auto* button = dynamic_cast<TOwnerDrawButton*>(ControlOf(this));
        if (!button) return Fl_Button::handle(event);
        switch (event) {
        case FL_ENTER:
            BridgedHandle<Fl_Button>(this, event);
            button->DoMouseEnter();
            return 1;
        case FL_LEAVE:
            BridgedHandle<Fl_Button>(this, event);
            button->DoMouseLeave();
            return 1;
        case FL_ACTIVATE:
        case FL_DEACTIVATE: {
            const int result = Fl_Button::handle(event);
            button->DoEnabledChanged();
            return result;
        }
        case FL_FOCUS:
        case FL_UNFOCUS: {
            const int result = BridgedHandle<Fl_Button>(this, event);
            // Losing the focus is reported whatever the toolkit answers, but gaining it only if
            // the button accepted it, since after a refusal it does not have the focus.
            if (event == FL_UNFOCUS || result) button->DoFocusChanged(event == FL_FOCUS);
            return result;
        }
        default: return BridgedHandle<Fl_Button>(this, event);
        }
    }

    void resize(int x, int y, int w, int h) override {
        // Compared before the base call, which overwrites the old size. A mere move is not
        // reported as a resize.
        const bool sized = w != this->w() || h != this->h();
        Fl_Button::resize(x, y, w, h);
        if (!sized) return;
        if (auto* button = dynamic_cast<TOwnerDrawButton*>(ControlOf(this))) button->DoResized();
    }

    void draw() override {
        auto* button = dynamic_cast<TOwnerDrawButton*>(ControlOf(this));
        // A parent painting under a button's corners draws its children too, among them the button
        // that asked for it. Skipping the draw here keeps that pass from recursing.
        if (!button || PaintingUnderCorners) return;
        button->DoPaint(TDeviceContext{x(), y()});
    }
};

} // namespace

TOwnerDrawButton::TOwnerDrawButton(TComponent* owner) : TButton(owner, NewWidget<OwnerDrawWidget>()) {
    // The face covers the widget; nothing of the toolkit's look shows.
    Widget()->box(FL_NO_BOX);
}

TOwnerDrawButton::~TOwnerDrawButton() = default;

bool TOwnerDrawButton::TabStop() const {
    return Widget()->visible_focus() != 0;
}

void TOwnerDrawButton::SetTabStop(bool value) {
    Widget()->visible_focus(value ? 1 : 0);
}

void TOwnerDrawButton::ClearRegion() {
    // With no spans CopyToWindow copies the whole picture, and a corner of 0 keeps DoPaint from
    // calling the parent.
    FSpans.clear();
    FCorner = 0;
    Invalidate();
}

void TOwnerDrawButton::SetRectRegion(int width, int height) {
    BuildSpans(width, height, 0, false);
}

void TOwnerDrawButton::SetRoundRegion(int width, int height, int ellipse) {
    BuildSpans(width, height, ellipse, true);
}

// Tests each row at its middle against the corner circles. For a 20 x 10 widget and region with
// ellipse 8, r is 4; row 0 has cy 0.5 and dy 3.5, so dx is about 1.94 and the span is {2, 18}. Row
// 1 gives {1, 19}, and rows 2 to 7 are full.
void TOwnerDrawButton::BuildSpans(int width, int height, int ellipse, bool rounded) {
    const int w = Width(), h = Height();
    FSpans.assign(static_cast<std::size_t>(std::max(h, 0)), {0, 0});
    FCorner = 0;
    const double r = rounded ? std::max(ellipse, 0) / 2.0 : 0.0;
    for (int y = 0; y < h; ++y) {
        // Rows below the region keep the span {0, 0} and do not count towards the corner size.
        if (y >= height) break;
        const double cy = y + 0.5;
        double dy = 0;
        if (cy < r)
            dy = r - cy;
        else if (cy > height - r)
            dy = cy - (height - r);
        int left = 0, right = width;
        if (dy > 0) {
            const double dx = std::sqrt(std::max(0.0, r * r - dy * dy));
            left = static_cast<int>(std::ceil(r - dx - 0.5));
            right = static_cast<int>(std::floor(width - r + dx - 0.5)) + 1;
        }
        // Keeps 0 <= left <= right <= w, so a region wider than the widget ends at the widget's
        // edge.
        left = std::clamp(left, 0, w);
        right = std::clamp(right, left, w);
        FSpans[static_cast<std::size_t>(y)] = {left, right};
        FCorner = std::max({FCorner, left, w - right});
    }
    // The widest cut can be smaller than the radius, 2 against 4 in the example above; the corner
    // squares are made to span the whole arc.
    if (FCorner > 0) FCorner = std::max(FCorner, static_cast<int>(std::ceil(r)));
    Invalidate();
}

bool TOwnerDrawButton::Pressed() const {
    return static_cast<const Fl_Button*>(Widget())->value() != 0;
}

TPoint TOwnerDrawButton::ScreenOrigin() const {
    Fl_Widget* widget = Widget();
    Fl_Window* window = widget->as_window() ? widget->as_window() : widget->window();
    int x = widget->x(), y = widget->y();
    // A child's position is relative to its window, so the window's screen position is added. A
    // widget that is itself a window already has its own.
    if (window && window != widget) {
        x += window->x_root();
        y += window->y_root();
    }
    return platform::PointToUnits({x, y});
}

void TOwnerDrawButton::DoMouseEnter() {
    FMouseOver = true;
    SafeCall([this] { MouseEnter(); });
}

void TOwnerDrawButton::DoMouseLeave() {
    FMouseOver = false;
    SafeCall([this] { MouseLeave(); });
}

void TOwnerDrawButton::DoEnabledChanged() {
    SafeCall([this] { EnabledChanged(); });
}

void TOwnerDrawButton::DoFocusChanged(bool focused) {
    SafeCall([this, focused] { FocusChanged(focused); });
}

void TOwnerDrawButton::DoResized() {
    SafeCall([this] { Resized(); });
}

void TOwnerDrawButton::DoPaint(const TDeviceContext& dc) {
    Fl_Widget* widget = Widget();
    Fl_Group* parent = widget->parent();
    // Outside a rounded shape the parent shows: it paints its own part first,
    // unless it is being painted whole anyway.
    if (FCorner > 0 && parent && !PaintingUnderCorners && !(parent->damage() & ~FL_DAMAGE_CHILD)) {
        PaintingUnderCorners = true;
        // Damage is set to all so that the parent draws its background and not just changed
        // children; the clip limits this to one corner at a time. The saved bits go back
        // afterwards, because the parent may still be in the middle of its own update.
        const uchar saved = parent->damage();
        const int c = platform::UnitsToPixels(FCorner), x = dc.OriginX, y = dc.OriginY, w = widget->w(),
                  h = widget->h();
        const int boxes[4][2] = {{x, y}, {x + w - c, y}, {x, y + h - c}, {x + w - c, y + h - c}};
        for (const auto& box : boxes) {
            fl_push_clip(box[0], box[1], c, c);
            parent->clear_damage(FL_DAMAGE_ALL);
            // Through the base class, where draw() is public.
            static_cast<Fl_Widget*>(parent)->draw();
            fl_pop_clip();
        }
        parent->clear_damage(saved);
        PaintingUnderCorners = false;
    }
    TOwnerDrawState state;
    state.Selected = Pressed();
    state.Focus = Fl::focus() == widget;
    // active_r also asks the parents, so a button in a disabled group counts as disabled.
    state.Disabled = !widget->active_r();
    SafeCall([&] { DrawItem(dc, state); });
}

void TOwnerDrawButton::CopyToWindow(const TDeviceContext& dc, const void* topRow, std::ptrdiff_t stride, int width,
                                    int height) const {
    if (FSpans.empty()) {
        DrawPixels(dc, 0, 0, topRow, stride, width, height, false);
        return;
    }
    const auto* base = static_cast<const unsigned char*>(topRow);
    int y = 0;
    // Rows beyond the picture or the span list are not drawn. The 20 x 10 example goes out in five
    // blocks: rows 0, 1, 2 to 7, 8 and 9.
    const int rows = std::min(height, static_cast<int>(FSpans.size()));
    while (y < rows) {
        // Rows with the same span go in one block.
        const auto span = FSpans[static_cast<std::size_t>(y)];
        int end = y + 1;
        while (end < rows && FSpans[static_cast<std::size_t>(end)] == span) ++end;
        const int left = span.first, right = std::min(span.second, width);
        if (right > left)
            DrawPixels(dc, left, y, base + y * stride + 4 * std::ptrdiff_t(left), stride, right - left, end - y, false);
        y = end;
    }
}
