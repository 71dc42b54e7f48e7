/*
 * Draws a bevel as pairs of one-pixel lines, one in the shadow and one in the highlight colour,
 * which together look engraved. The widget holds no state of its own: on each draw it looks up its
 * TBevel and reads the shape from there.
 */
#include "platform/MenuBar.h"

#include "platform/FltkBridge.h"

#include <FL/Fl_Box.H>
#include <FL/fl_draw.H>

using namespace fltk_bridge;

namespace {

class BevelWidget : public Fl_Box {
public:
    BevelWidget() : Fl_Box(0, 0, 50, 50) { box(FL_NO_BOX); }

    void draw() override {
        auto* bevel = dynamic_cast<TBevel*>(ControlOf(this));
        if (!bevel) return;
        const Fl_Color shadow = ToFlColor(clBtnShadow), light = ToFlColor(clBtnHighlight);
        // Right and bottom are the last pixels inside the widget, hence the -1: x 10 and width 50
        // give 59.
        const int l = x(), t = y(), r = x() + w() - 1, b = y() + h() - 1;
        auto line = [](Fl_Color c, int x1, int y1, int x2, int y2) {
            fl_color(c);
            fl_line(x1, y1, x2, y2);
        };
        switch (bevel->Shape()) {
        case bsBox:
        case bsFrame:
            // Shadow lines stop one pixel short and light lines start one pixel late, so the two
            // colours do not overlap at the corners.
            line(shadow, l, t, r - 1, t);
            line(shadow, l, t, l, b - 1);
            line(light, l + 1, b, r, b);
            line(light, r, t + 1, r, b);
            break;
        case bsTopLine:
            line(shadow, l, t, r, t);
            line(light, l, t + 1, r, t + 1);
            break;
        case bsBottomLine:
            line(shadow, l, b - 1, r, b - 1);
            line(light, l, b, r, b);
            break;
        case bsLeftLine:
            line(shadow, l, t, l, b);
            line(light, l + 1, t, l + 1, b);
            break;
        case bsRightLine:
            line(shadow, r - 1, t, r - 1, b);
            line(light, r, t, r, b);
            break;
        case bsSpacer: break;
        }
    }
};

} // namespace

TBevel::TBevel(TComponent* owner) : TControl(owner, NewWidget<BevelWidget>()) {
    UpdateAppearance();
}

void TBevel::SetShape(TBevelShape value) {
    if (value == FShape) return;
    FShape = value;
    Invalidate();
    // The widget has no box and paints no background, so the parent must redraw to wipe the old
    // lines.
    if (Widget()->parent()) Widget()->parent()->redraw();
}
