/*
 * Wraps FLTK widgets as controls that keep their own state in display-independent units and push
 * it to the widget. Setters store a value, then call UpdateBounds or UpdateAppearance, which
 * rewrite the widget from the fields, so a control without a widget still keeps its state.
 * TWinControl adds child controls, whose list runs parallel to the FLTK group, and passes fonts,
 * positions and dialog characters down to them. The bridge functions translate colours, fonts,
 * keys and mouse events between the two sides, finding the control through the widget's user_data.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"
#include "platform/ui/ShellWindows.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace fltk_bridge {

// System colours are resolved first, as their low byte is a table index and not red. For example
// 0xFF00000D becomes 0x6A240A, which is red 0x0A, green 0x24 and blue 0x6A, since red sits in the
// lowest byte.
Fl_Color ToFlColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return fl_rgb_color(static_cast<uchar>(rgb & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                        static_cast<uchar>((rgb >> 16) & 0xFF));
}

// Gives each pair of style and family one FLTK font number, registered on first use and reused
// after that. Size and colour are not part of the key, because FLTK sets them separately. The
// leading character is FLTK's own mark for bold, italic, both or plain.
Fl_Font FlFontOf(const TFont& font) {
    // FLTK keeps the name pointers, so the names live as long as the process.
    static std::deque<std::string> names;
    static std::map<std::string, Fl_Font> fonts;
    static Fl_Font next = FL_FREE_FONT;
    const bool bold = font.Style & fsBold, italic = font.Style & fsItalic;
    const char style = bold && italic ? 'P' : bold ? 'B' : italic ? 'I' : ' ';
    std::string name = style + FontFamilyFor(font.Name, font.Pitch);
    if (auto found = fonts.find(name); found != fonts.end()) return found->second;
    // A deque does not move its strings when it grows, so the pointer given to FLTK stays valid;
    // in a vector, short strings would move with their characters.
    names.push_back(name);
    Fl::set_font(next, names.back().c_str());
    fonts.emplace(std::move(name), next);
    return next++;
}

// The text size before display scaling. A height of -11 gives 11, a cell height of 16 gives 13
// (13.12 rounded), and 0 gives 11, the size of TFont's default height.
int FlUnitSizeOf(const TFont& font) {
    const int height = font.Height();
    if (height < 0) return -height;
    // A positive height is the cell, which holds about a fifth of leading.
    if (height > 0) return std::max(1, static_cast<int>(std::lround(height * 0.82)));
    return 11;
}

int FlSizeOf(const TFont& font) {
    return platform::UnitsToPixels(FlUnitSizeOf(font));
}

// Translates the current FLTK key to a Windows virtual key code, or 0 when there is none. Letters
// become capitals, digits and the space keep their character codes, and ranges are shifted by
// their first member: F5 becomes VK_F1 + 4. Keypad signs have codes of their own, so "-" gives 189
// in the main block and VK_SUBTRACT on the keypad.
std::uint16_t EventKeyCode() {
    const int key = Fl::event_key();
    if (key >= 'a' && key <= 'z') return static_cast<std::uint16_t>(key - 'a' + 'A');
    if ((key >= '0' && key <= '9') || key == ' ') return static_cast<std::uint16_t>(key);
    if (key >= FL_F + 1 && key <= FL_F + 24) return static_cast<std::uint16_t>(VK_F1 + key - FL_F - 1);
    if (key >= FL_KP + '0' && key <= FL_KP + '9') return static_cast<std::uint16_t>(VK_NUMPAD0 + key - FL_KP - '0');
    switch (key) {
    case FL_BackSpace: return VK_BACK;
    case FL_Tab: return VK_TAB;
    case FL_Enter:
    case FL_KP_Enter: return VK_RETURN;
    case FL_Pause: return VK_PAUSE;
    case FL_Escape: return VK_ESCAPE;
    case FL_Page_Up: return VK_PRIOR;
    case FL_Page_Down: return VK_NEXT;
    case FL_End: return VK_END;
    case FL_Home: return VK_HOME;
    case FL_Left: return VK_LEFT;
    case FL_Up: return VK_UP;
    case FL_Right: return VK_RIGHT;
    case FL_Down: return VK_DOWN;
    case FL_Insert: return VK_INSERT;
    case FL_Delete: return VK_DELETE;
    case FL_Menu: return VK_APPS;
    case FL_Shift_L:
    case FL_Shift_R: return VK_SHIFT;
    case FL_Control_L:
    case FL_Control_R: return VK_CONTROL;
    case FL_Alt_L:
    case FL_Alt_R: return VK_MENU;
    case FL_KP + '*': return VK_MULTIPLY;
    case FL_KP + '+': return VK_ADD;
    case FL_KP + '-': return VK_SUBTRACT;
    case FL_KP + '.': return VK_DECIMAL;
    case FL_KP + '/': return VK_DIVIDE;
    case ';': return 186;
    case '=': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case '`': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '\'': return 222;
    default: return 0;
    }
}

TShiftState EventShiftState() {
    const int state = Fl::event_state();
    TShiftState shift = 0;
    if (state & FL_SHIFT) shift |= ssShift;
    if (state & FL_ALT) shift |= ssAlt;
    if (state & FL_CTRL) shift |= ssCtrl;
    if (state & FL_BUTTON1) shift |= ssLeft;
    if (state & FL_BUTTON2) shift |= ssMiddle;
    if (state & FL_BUTTON3) shift |= ssRight;
    return shift;
}

// The cast holds only for widgets whose user_data is a TControl pointer, as the TControl
// constructor stores it, or null. Code that puts something else there must not let the widget
// reach this function.
TControl* ControlOf(Fl_Widget* widget) {
    return widget ? static_cast<TControl*>(widget->user_data()) : nullptr;
}

namespace {

// The toolkit starts a tooltip only when the pointer enters a widget; a hint
// that changes while the pointer rests on the widget starts or ends it here.
void RestartTooltip(Fl_Widget* widget) {
    if (Fl::belowmouse() != widget || !widget->visible_r()) return;
    if (const char* tip = widget->tooltip())
        Fl_Tooltip::enter_area(widget, 0, 0, widget->w(), widget->h(), tip);
    else if (Fl_Tooltip::current() == widget)
        Fl_Tooltip::exit(widget);
}

} // namespace

void NotifyMouseMove(Fl_Widget* widget, int event) {
    if (event != FL_ENTER && event != FL_MOVE && event != FL_DRAG) return;
    // A window sees the moves over all its controls; only the control under the mouse reports.
    if (!widget || widget->as_window()) return;
    TControl* control = ControlOf(widget);
    if (!control || !control->OnMouseMove) return;
    const TShiftState shift = EventShiftState();
    // FLTK reports the position within the window, so the widget's own corner is taken off in
    // pixels before the distance is converted to units.
    const int x = platform::PixelsToUnits(Fl::event_x() - widget->x());
    const int y = platform::PixelsToUnits(Fl::event_y() - widget->y());
    SafeCall([&] { control->OnMouseMove(control, shift, x, y); });
}

void ApplyTooltip(Fl_Widget* widget, const TControl& control) {
    // Copied, because copy_tooltip below replaces the text that the widget's pointer refers to.
    const std::string before = widget->tooltip() ? widget->tooltip() : "";
    std::string text;
    if (control.ShowHint()) {
        const std::string& hint = control.Hint();
        // Drops the carriage return of each CR LF pair, so "a\r\nb" becomes "a\nb"; a carriage
        // return that stands alone is kept.
        for (std::size_t i = 0; i < hint.size(); ++i)
            if (!(hint[i] == '\r' && i + 1 < hint.size() && hint[i + 1] == '\n')) text += hint[i];
        text = FittedTooltip(text, widget);
    }
    // UpdateAppearance comes here for changes of colour or font as well. Without this test each of
    // them would restart a tooltip that is on show.
    if (text == before) return;
    widget->copy_tooltip(text.empty() ? nullptr : text.c_str());
    RestartTooltip(widget);
}

} // namespace fltk_bridge

using namespace fltk_bridge;

TControl::TControl(TComponent* owner, std::unique_ptr<Fl_Widget> widget)
    : TComponent(owner), FWidget(std::move(widget)) {
    if (FWidget) {
        // ControlOf depends on this link. The widget's own label is cleared because FText supplies
        // the label from now on.
        FWidget->user_data(this);
        FWidget->label(nullptr);
        // The size the widget was built with becomes the control's starting bounds, converted from
        // pixels to units.
        const TRect r = platform::RectToUnits(
            {FWidget->x(), FWidget->y(), FWidget->x() + FWidget->w(), FWidget->y() + FWidget->h()});
        FLeft = r.Left;
        FTop = r.Top;
        FWidth = r.Width();
        FHeight = r.Height();
    }
}

TControl::~TControl() {
    // Takes the widget out of its FLTK group while it still exists; FWidget is destroyed only
    // after this body.
    SetParent(nullptr);
}

// Moves the control between parents, keeping the parent's FControls and its FLTK group in step.
// The old parent is left completely before the new one is joined, and FParent is set before
// UpdateBounds, which needs the new parent's origin. A null parent just detaches the control.
void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    if (FParent) {
        std::erase(FParent->FControls, this);
        if (Fl_Group* group = FParent->Group(); group && FWidget) group->remove(FWidget.get());
    }
    FParent = parent;
    if (!FParent) return;
    FParent->FControls.push_back(this);
    if (Fl_Group* group = FParent->Group(); group && FWidget) group->add(FWidget.get());
    if (FParentFont) FFont = FParent->Font();
    UpdateBounds();
    UpdateAppearance();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    FLeft = left;
    FTop = top;
    // Negative sizes become 0.
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    UpdateBounds();
}

void TControl::UpdateBounds() {
    if (!FWidget) return;
    // The widget's place in pixels; the client origin is a widget position already.
    const TPoint origin = FParent ? FParent->ClientOrigin() : TPoint{};
    const TRect r = platform::RectToPixels({FLeft, FTop, FLeft + FWidth, FTop + FHeight});
    // FLTK places widgets within the window and not within their group, so the parent's origin is
    // added. If a left of 10 units is 20 pixels, a parent at pixel 100 puts the widget at 120.
    FWidget->resize(origin.X + r.Left, origin.Y + r.Top, r.Width(), r.Height());
    Invalidate();
}

void TControl::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    if (!FWidget) return;
    if (value)
        FWidget->show();
    else
        FWidget->hide();
}

void TControl::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    if (!FWidget) return;
    if (value)
        FWidget->activate();
    else
        FWidget->deactivate();
}

void TControl::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    UpdateAppearance();
}

void TControl::SetFont(const TFont& value) {
    // Setting a font ends the inheritance even when the font equals the present one, so this comes
    // before the comparison.
    FParentFont = false;
    if (value == FFont) return;
    FFont = value;
    UpdateAppearance();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* child : self->FControls) child->ParentFontChanged(FFont);
}

// Turning inheritance on takes the parent's font at once; turning it off leaves the present font
// in place.
void TControl::SetParentFont(bool value) {
    FParentFont = value;
    if (value && FParent) ParentFontChanged(FParent->Font());
}

// Carries a font down the tree. A control with a font of its own stops it, and so shields
// everything below it too.
void TControl::ParentFontChanged(const TFont& font) {
    if (!FParentFont) return;
    FFont = font;
    UpdateAppearance();
    if (auto* self = dynamic_cast<TWinControl*>(this))
        for (TControl* child : self->FControls) child->ParentFontChanged(FFont);
}

void TControl::SetHint(const std::string& value) {
    FHint = value;
    UpdateAppearance();
}

void TControl::SetShowHint(bool value) {
    FShowHint = value;
    UpdateAppearance();
}

void TControl::SetText(const std::string& value) {
    if (value == FText) return;
    FText = value;
    UpdateAppearance();
}

// Writes colour, font, label and tooltip from the fields to the widget, whichever of them changed.
// Label and tooltip are copied, so the widget does not depend on the control's strings.
void TControl::UpdateAppearance() {
    if (!FWidget) return;
    FWidget->color(ToFlColor(FColor));
    FWidget->labelfont(FlFontOf(FFont));
    FWidget->labelsize(FlSizeOf(FFont));
    FWidget->labelcolor(ToFlColor(FFont.Color));
    FWidget->copy_label(FText.empty() ? nullptr : FText.c_str());
    ApplyTooltip(FWidget.get(), *this);
    Invalidate();
}

void TControl::Click() {
    if (OnClick) SafeCall([this] { OnClick(this); });
}

void TControl::Invalidate() {
    if (FWidget) FWidget->redraw();
}

namespace {

// Several cursors share one FLTK shape: crNo shows the plain arrow, and dragging, sizing in all
// directions and the closed hand show the move cursor. Unlisted values give the default.
Fl_Cursor FlCursorOf(TCursor cursor) {
    switch (cursor) {
    case crArrow: return FL_CURSOR_ARROW;
    case crCross: return FL_CURSOR_CROSS;
    case crIBeam: return FL_CURSOR_INSERT;
    case crSizeNESW: return FL_CURSOR_NESW;
    case crSizeNS: return FL_CURSOR_NS;
    case crSizeNWSE: return FL_CURSOR_NWSE;
    case crSizeWE: return FL_CURSOR_WE;
    case crHourGlass: return FL_CURSOR_WAIT;
    case crNo: return FL_CURSOR_ARROW;
    case crHandPoint:
    case crHandOpen: return FL_CURSOR_HAND;
    case crDrag:
    case crSizeAll:
    case crHandClosed: return FL_CURSOR_MOVE;
    default: return FL_CURSOR_DEFAULT;
    }
}

} // namespace

void TControl::SetCursor(TCursor value) {
    if (value == FCursor) return;
    FCursor = value;
    // Applied at once only under the pointer, since the FLTK cursor belongs to the whole window
    // and would otherwise show over another control.
    if (FWidget && Fl::belowmouse() == FWidget.get()) ApplyCursor();
}

// Returns true only if the cursor was really set; a missing widget, a busy screen cursor or a
// window not yet shown gives false.
bool TControl::ApplyCursor() const {
    if (!FWidget) return false;
    // The busy cursor stays until it is taken back; the next move then shows ours.
    if (platform::CurrentScreenCursor() != platform::ScreenCursor::Default) return false;
    Fl_Window* window = FWidget->as_window() ? FWidget->as_window() : FWidget->window();
    if (!window || !window->shown()) return false;
    window->cursor(FlCursorOf(FCursor));
    return true;
}

// Without a widget the position is added up in units through the parents. With one, FLTK gives the
// offset within the top window, to which that window's screen position is added: 40 in a window at
// 300 makes 340 pixels, converted to units in one go.
TPoint TControl::ClientToScreen(TPoint point) const {
    if (!FWidget) {
        const TPoint origin = FParent ? FParent->ClientToScreen({}) : TPoint{};
        return {origin.X + FLeft + point.X, origin.Y + FTop + point.Y};
    }
    int dx = 0, dy = 0;
    Fl_Window* top = FWidget->top_window_offset(dx, dy);
    if (top) dx += top->x(), dy += top->y();
    const TPoint origin = platform::PointToUnits({dx, dy});
    return {origin.X + point.X, origin.Y + point.Y};
}

TPoint TControl::ScreenToClient(TPoint point) const {
    const TPoint origin = ClientToScreen({});
    return {point.X - origin.X, point.Y - origin.Y};
}

// Asks fontconfig which family stands for "sans-serif" and changes only font.Name, and that only
// on success. Both substitutions have to come before FcFontMatch, which expects a completed
// pattern.
bool GetSystemMessageFont(TFont& font) {
    if (!FcInit()) return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern) return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* family = nullptr;
    const bool found = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family && *family;
    // The family string belongs to match, so it is copied before match is destroyed.
    if (found) font.Name = reinterpret_cast<const char*>(family);
    FcPatternDestroy(match);
    return found;
}

TWinControl::TWinControl(TComponent* owner, std::unique_ptr<Fl_Widget> widget) : TControl(owner, std::move(widget)) {}

TWinControl::~TWinControl() {
    // Owned children go first; children of other owners are only let go, so
    // the group's destructor never deletes a widget that a control still holds.
    DestroyComponents();
    while (!FControls.empty()) FControls.back()->SetParent(nullptr);
}

// Null for a control that is no container or has no widget; SetParent then keeps the child in
// FControls without adding it to an FLTK group.
Fl_Group* TWinControl::Group() const {
    return FContainer && Widget() ? Widget()->as_group() : nullptr;
}

bool TWinControl::Focused() const {
    return Widget() && Fl::focus() == Widget();
}

void TWinControl::SetFocus() {
    if (Widget()) Widget()->take_focus();
}

TPoint TWinControl::ClientOrigin() const {
    if (!Widget()) return {};
    return {Widget()->x(), Widget()->y()};
}

void TWinControl::UpdateBounds() {
    TControl::UpdateBounds();
    // Child widgets hold positions within the window, so they must be placed again when the parent
    // moves. This also overrides any resizing that the FLTK group applied to them.
    for (TControl* child : FControls) child->UpdateBounds();
}

// A key without a code of its own (a sign such as "(" where a layout has it
// unshifted) arrives as 0; the handler cannot have consumed that.
bool TWinControl::DoKeyDown(std::uint16_t key, TShiftState shift) {
    bool consumed = false;
    SafeCall([&] {
        const bool coded = key != 0;
        KeyDown(key, shift);
        // A handler consumes a key by setting it to 0 through the reference: 13 turned into 0
        // counts as consumed, 13 left alone does not, and a key that arrived as 0 never does.
        consumed = coded && key == 0;
    });
    return consumed;
}

bool TWinControl::DoKeyUp(std::uint16_t key, TShiftState shift) {
    bool consumed = false;
    SafeCall([&] {
        const bool coded = key != 0;
        KeyUp(key, shift);
        consumed = coded && key == 0;
    });
    return consumed;
}

void TWinControl::DoEnter() {
    if (OnEnter) SafeCall([this] { OnEnter(this); });
}

void TWinControl::DoExit() {
    if (OnExit) SafeCall([this] { OnExit(this); });
}

void TWinControl::KeyDown(std::uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(std::uint16_t& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

// Offers the character to the visible children in list order until one takes it. A hidden
// container is passed over together with all it holds.
bool TWinControl::DialogChar(const std::string& key) {
    // A copy: a control that takes the key may change the list.
    const std::vector<TControl*> controls = FControls;
    for (TControl* control : controls)
        if (control->Visible() && control->DialogChar(key)) return true;
    return false;
}

// An empty string afterwards means that the handler swallowed the key, so empty input is turned
// away first. The handler works on a copy, and only whether it was emptied is reported back.
bool TWinControl::DoKeyPress(const std::string& text) {
    if (text.empty()) return false;
    bool swallowed = false;
    SafeCall([&] {
        std::string key = text;
        KeyPress(key);
        swallowed = key.empty();
    });
    return swallowed;
}

void TWinControl::KeyPress(std::string& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}
