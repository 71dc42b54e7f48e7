#include "platform/ui/StdControls.h"

#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputGuard.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextBound.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string_view>

using namespace fltk_bridge;

namespace {

Fl_Input_* InputOf(const TCustomEdit& edit) {
    return static_cast<Fl_Input_*>(edit.Widget());
}

template <class T> void Forward(Fl_Widget* widget, void (T::*member)()) {
    if (auto* control = dynamic_cast<T*>(ControlOf(widget))) (control->*member)();
}

// A refusal is told after the event's handling is over; refusals made before
// its message shows (keys typed on) make one message.
void Refuse(std::string message) {
    static bool pending = false;
    if (pending) return;
    pending = true;
    QueueMainThreadCall([message = std::move(message)] {
        pending = false;
        Application().HandleException(nullptr, std::length_error(message));
    });
}

bool SingleLine(const Fl_Input_& input) {
    const int type = input.input_type() & FL_INPUT_TYPE;
    return type == FL_NORMAL_INPUT || type == FL_SECRET_INPUT;
}

// A single line never takes line breaks, so a value can never carry one into
// what stores it: the blanks and breaks at the end of a pasted text go (as the
// toolkit drops them), and each break between its lines (CR, LF or CR LF)
// becomes one blank, so the lines' words stay apart.
std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && platform::IsTrailingBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::size_t OneLineSize(std::string_view text) {
    std::size_t pairs = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++pairs;
    return text.size() - pairs;
}

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            line += ' ';
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    return line;
}

// Every paste into a field: taken whole, as the field takes it, or refused with
// a message when it would take the text above what the field takes (a change
// that does not lengthen the text is never refused), and the field keeps its
// text. A text that came in pieces is judged as the whole that was sent. False
// where the toolkit's own handling stays (a read-only field beeps).
bool TakePaste(Fl_Input_& input, std::size_t limit) {
    const int type = input.input_type() & FL_INPUT_TYPE;
    if (input.readonly() || (!SingleLine(input) && type != FL_MULTILINE_INPUT)) return false;
    const std::string_view pasted(Fl::event_text() ? Fl::event_text() : "",
                                  static_cast<std::size_t>(std::max(Fl::event_length(), 0)));
    const platform::PastedText sent = platform::Pasted(pasted.size());
    const std::string_view taken = SingleLine(input) ? WithoutTrailingBlanks(pasted) : pasted;
    const std::size_t size = SingleLine(input) ? OneLineSize(taken) : taken.size();
    // What was not kept of it takes the whole above the bound of every field, and so above any
    // selection it could replace.
    const bool tooLong = SingleLine(input) ? sent.TextCut : sent.Cut;
    if (size == 0 && !tooLong) return true;
    const auto before = static_cast<std::size_t>(input.size());
    const std::size_t kept = before - static_cast<std::size_t>(std::abs(input.position() - input.mark()));
    if (tooLong || (kept + size > limit && kept + size > before)) {
        Refuse(platform::PasteTooLongText(sent.Bytes, kept, limit));
        return true;
    }
    if (SingleLine(input) && taken.find_first_of("\r\n") != std::string_view::npos) {
        const std::string line = OneLine(taken);
        input.replace(input.position(), input.mark(), line.data(), static_cast<int>(line.size()));
    } else {
        input.replace(input.position(), input.mark(), taken.data(), static_cast<int>(taken.size()));
    }
    return true;
}

// A key's change of the text (what it types, an undo) stays when the text keeps
// within what the field takes, or does not grow; otherwise the field gets its
// text back and a message says why. The change event comes after that, so no
// handler ever sees a text the field refused.
template <class Handle> int BoundedKey(Fl_Input_& input, std::size_t limit, Handle handle) {
    if (input.readonly()) return handle();
    const std::string before(input.value(), static_cast<std::size_t>(input.size()));
    const int position = input.position(), mark = input.mark();
    const Fl_When when = input.when();
    input.when(static_cast<uchar>(when & ~FL_WHEN_CHANGED));
    input.clear_changed();
    Fl_Widget_Tracker alive(&input);
    const int result = handle();
    if (!alive.exists()) return result;
    input.when(static_cast<uchar>(when));
    if (!input.changed()) return result;
    input.clear_changed();
    const auto size = static_cast<std::size_t>(input.size());
    if (size > limit && size > before.size()) {
        input.value(before.data(), static_cast<int>(before.size()));
        input.position(position, mark);
        Refuse(platform::FieldFullText(limit));
        return 1;
    }
    if (when & FL_WHEN_CHANGED) input.do_callback();
    return result;
}

// A text the program gives a field is refused whole above the bound, never cut.
void RequireWithinBound(const std::string& value) {
    if (value.size() > platform::MaxTextBytes) throw std::length_error(platform::TextTooLongText(value.size()));
}

// What the user may make of the text of an edit's widget: its MaxLength within the bound of every field.
std::size_t InputLimit(Fl_Widget* widget) {
    auto* edit = dynamic_cast<TCustomEdit*>(ControlOf(widget));
    return edit ? edit->InputLimit() : platform::MaxTextBytes;
}

// An edit's widget: Ctrl+A (with any further modifiers) goes to the control
// only, so selecting all stays the library edit's own addition.
template <class Base> class EditWidget : public Base {
public:
    using Base::Base;
    int handle(int event) override {
        if (event == FL_KEYBOARD && Fl::event_key() == 'a' && Fl::event_state(FL_CTRL)) {
            if (auto* control = dynamic_cast<TWinControl*>(ControlOf(this)))
                control->DoKeyDown(EventKeyCode(), EventShiftState());
            return 1;
        }
        if (event == FL_PASTE && TakePaste(*this, InputLimit(this))) return 1;
        if (event == FL_KEYBOARD)
            return BridgedHandle<Base>(this, event, [this] {
                return BoundedKey(*this, InputLimit(this), [this] { return this->Base::handle(FL_KEYBOARD); });
            });
        return BridgedHandle<Base>(this, event);
    }
};

class ComboWidget;

// The list that a combo box drops: under its line and as wide as the box, the
// current item selected. The arrows move the selection, Enter or a click
// picks, Escape or a press elsewhere closes it without a change. While it is
// open it holds the keys and the pointer (a grab), as a menu does.
class ComboList : public Fl_Menu_Window {
public:
    explicit ComboList(ComboWidget& combo) : Fl_Menu_Window(0, 0, 10, 10), FCombo(combo) {
        end();
        border(0);
        set_override();
    }

    // Shows the items under the screen rectangle of the box (left, top, width, height).
    void Open(const std::vector<std::string>& items, int selected, int rows, const TFont& font, const TRect& box);
    // Closes without a choice.
    void Close();
    int Selected() const { return FSelected; }

    void draw() override;
    int handle(int event) override;

private:
    int VisibleRows() const { return std::min(FRows, static_cast<int>(FItems.size())); }
    int RowAt(int yRoot) const;
    void Select(int index);
    void Pick();
    bool Key(std::uint16_t key, TShiftState shift, const char* text);

    ComboWidget& FCombo;
    std::vector<std::string> FItems;
    int FSelected = -1;
    int FTop = 0;
    int FRows = 8;
    int FRowHeight = 16;
    Fl_Font FFont = FL_HELVETICA;
    int FSize = 12;
};

// A combo box's widget: its edit line and the button that drops its items, as
// the toolkit's input choice has them, but with a line of ours, which pastes as
// every single-line entry does, and a list of ours. Keys reach the control
// through the group.
class ComboWidget : public Bridged<Fl_Group> {
public:
    ComboWidget(int x, int y, int width, int height) : Bridged<Fl_Group>(x, y, width, height) {
        box(FL_DOWN_BOX);
        FLine = new Line(0, 0, 1, 1);
        FLine->box(FL_FLAT_BOX);
        FLine->when(FL_WHEN_CHANGED);
        // The bound of every field is ours, told when it refuses (the toolkit's cuts without a word).
        FLine->maximum_size(INT_MAX);
        FLine->callback([](Fl_Widget* line, void*) { line->parent()->do_callback(); });
        FButton = new Button(0, 0, 1, 1);
        FButton->box(FL_FLAT_BOX);
        FButton->clear_visible_focus();
        end();
        Place();
    }
    ~ComboWidget() override {
        if (FList) FList->Close();
    }
    Fl_Input* Input() const { return FLine; }
    void resize(int x, int y, int width, int height) override {
        Fl_Group::resize(x, y, width, height);
        Place();
    }
    int handle(int event) override {
        if (event == FL_HIDE && DroppedDown()) FList->Close();
        return Bridged<Fl_Group>::handle(event);
    }

    bool DroppedDown() const { return FList && FList->shown() && FList->visible(); }
    ComboList* List() const { return FList.get(); }
    void DropDown();
    // The item the list picked takes the line's place; the same text again is no change.
    void Picked(int index);
    // The list has closed: the keys go to the line again.
    void ListClosed() {
        if (window() && window()->shown()) FLine->take_focus();
        FButton->redraw();
    }

private:
    // The keys that drop the list from the line: Alt+Down, Alt+Up, F4 and Down.
    static bool DropKey(std::uint16_t key, TShiftState shift) {
        const TShiftState modifiers = shift & (ssShift | ssAlt | ssCtrl);
        if (key == VK_F4) return modifiers == 0;
        if (key == VK_DOWN) return modifiers == 0 || modifiers == ssAlt;
        return key == VK_UP && modifiers == ssAlt;
    }
    class Line : public Fl_Input {
    public:
        using Fl_Input::Fl_Input;
        int handle(int event) override {
            if (event == FL_PASTE && TakePaste(*this, platform::MaxTextBytes)) return 1;
            if (event == FL_KEYBOARD && DropKey(EventKeyCode(), EventShiftState())) {
                auto* combo = static_cast<ComboWidget*>(parent());
                // The control's OnKeyDown sees the key first, as it sees every key.
                if (auto* control = dynamic_cast<TWinControl*>(ControlOf(combo)))
                    if (control->DoKeyDown(EventKeyCode(), EventShiftState())) return 1;
                combo->DropDown();
                return 1;
            }
            if (event == FL_KEYBOARD)
                return BoundedKey(*this, platform::MaxTextBytes, [this] { return Fl_Input::handle(FL_KEYBOARD); });
            return Fl_Input::handle(event);
        }
    };
    class Button : public Fl_Box {
    public:
        using Fl_Box::Fl_Box;
        void draw() override {
            const bool down = static_cast<ComboWidget*>(parent())->DroppedDown();
            draw_box(down ? FL_DOWN_BOX : FL_UP_BOX, color());
            fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
            const int cx = x() + w() / 2 + (down ? 1 : 0), cy = y() + h() / 2 + (down ? 1 : 0);
            const int dx = platform::UnitsToPixels(5), dy = platform::UnitsToPixels(3);
            fl_polygon(cx - dx, cy - dy, cx + dx, cy - dy, cx, cy + dy);
        }
        int handle(int event) override {
            if (event != FL_PUSH || Fl::event_button() != FL_LEFT_MOUSE) return Fl_Box::handle(event);
            static_cast<ComboWidget*>(parent())->DropDown();
            return 1;
        }
    };
    static constexpr int ButtonWidth = 20;
    void Place() {
        const int left = x() + Fl::box_dx(box()), top = y() + Fl::box_dy(box()), height = h() - Fl::box_dh(box());
        const int buttonWidth = platform::UnitsToPixels(ButtonWidth);
        const int lineWidth = std::max(w() - Fl::box_dw(box()) - buttonWidth, 1);
        FLine->resize(left, top, lineWidth, height);
        FButton->resize(left + lineWidth, top, buttonWidth, height);
    }
    Line* FLine;
    Button* FButton;
    std::unique_ptr<ComboList> FList;
};

void ComboWidget::DropDown() {
    auto* combo = dynamic_cast<TComboBox*>(ControlOf(this));
    Fl_Window* form = window();
    if (!combo || !form || !form->shown() || !active_r() || DroppedDown() || combo->Items().empty()) return;
    if (!FList) FList = NewWidget<ComboList>(*this);
    const TRect box{form->x_root() + x(), form->y_root() + y(), form->x_root() + x() + w(), form->y_root() + y() + h()};
    FList->Open(combo->Items(), combo->ItemIndex(), std::max(combo->DropDownCount, 1), combo->Font(), box);
    FButton->redraw();
}

void ComboWidget::Picked(int index) {
    auto* combo = dynamic_cast<TComboBox*>(ControlOf(this));
    if (!combo || index < 0 || index >= static_cast<int>(combo->Items().size())) return;
    const std::string& text = combo->Items()[static_cast<std::size_t>(index)];
    if (text.size() > platform::MaxTextBytes) {
        Refuse(platform::TextTooLongText(text.size()));
        return;
    }
    if (text != FLine->value()) {
        FLine->value(text.data(), static_cast<int>(text.size()));
        do_callback();
    }
    // As on the desktop, the picked text is selected.
    FLine->position(FLine->size(), 0);
}

void ComboList::Open(const std::vector<std::string>& items, int selected, int rows, const TFont& font,
                     const TRect& box) {
    FItems = items;
    FRows = rows;
    FFont = FlFontOf(font);
    FSize = FlSizeOf(font);
    fl_font(FFont, FSize);
    FRowHeight = fl_height() + 2;
    FSelected = selected >= 0 && selected < static_cast<int>(FItems.size()) ? selected : -1;
    FTop = 0;
    if (FSelected >= VisibleRows()) FTop = FSelected - VisibleRows() + 1;
    const int width = box.Width(), height = VisibleRows() * FRowHeight + 2;
    // Under the box when it fits on its screen, else above it.
    int top = box.Bottom;
    // (ScreenCount is also a macro of the window system's headers.)
    if ((ScreenCount)() > 0) {
        // The list lives in pixels, the screens in units.
        const TRect area =
            platform::RectToPixels(ScreenWorkArea(std::max(ScreenAt(platform::PointToUnits({box.Left, box.Top})), 0)));
        if (top + height > area.Bottom && box.Top - height >= area.Top) top = box.Top - height;
    }
    resize(box.Left, top, width, height);
    show();
    Fl::grab(this);
}

void ComboList::Close() {
    if (Fl::grab() == this) Fl::grab(nullptr);
    if (!shown()) return;
    hide();
    FCombo.ListClosed();
}

int ComboList::RowAt(int yRoot) const {
    const int row = (yRoot - y() - 1) / FRowHeight;
    if (yRoot < y() + 1 || row >= VisibleRows()) return -1;
    return FTop + row;
}

void ComboList::Select(int index) {
    if (FItems.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(FItems.size()) - 1);
    if (index < FTop) FTop = index;
    if (index >= FTop + VisibleRows()) FTop = index - VisibleRows() + 1;
    if (index != FSelected) {
        FSelected = index;
        redraw();
    }
}

void ComboList::Pick() {
    const int picked = FSelected;
    ComboWidget& combo = FCombo;
    Close();
    combo.Picked(picked);
}

void ComboList::draw() {
    fl_color(ToFlColor(clWindow));
    fl_rectf(0, 0, w(), h());
    const int count = static_cast<int>(FItems.size());
    const bool scrolls = count > VisibleRows();
    const int textRight = w() - 1 - (scrolls ? 8 : 0);
    fl_font(FFont, FSize);
    for (int row = 0; row < VisibleRows() && FTop + row < count; ++row) {
        const int index = FTop + row, top = 1 + row * FRowHeight;
        const bool selected = index == FSelected;
        if (selected) {
            fl_color(ToFlColor(clHighlight));
            fl_rectf(1, top, textRight - 1, FRowHeight);
        }
        fl_color(ToFlColor(selected ? clHighlightText : clWindowText));
        fl_draw(FItems[static_cast<std::size_t>(index)].c_str(), 4, top, textRight - 6, FRowHeight,
                FL_ALIGN_LEFT | FL_ALIGN_CLIP, nullptr, 0);
    }
    if (scrolls) {
        // Where the shown rows lie among all: a thumb on a track.
        const int trackTop = 1, trackHeight = h() - 2;
        fl_color(ToFlColor(clBtnFace));
        fl_rectf(textRight, trackTop, 8, trackHeight);
        const int thumbTop = trackTop + trackHeight * FTop / count;
        const int thumbHeight = std::max(trackHeight * VisibleRows() / count, 6);
        fl_color(ToFlColor(clBtnShadow));
        fl_rectf(textRight + 1, thumbTop, 6, std::min(thumbHeight, trackTop + trackHeight - thumbTop));
    }
    fl_color(ToFlColor(clWindowFrame));
    fl_rect(0, 0, w(), h());
}

bool ComboList::Key(std::uint16_t key, TShiftState shift, const char* text) {
    const int count = static_cast<int>(FItems.size());
    const int page = std::max(VisibleRows() - 1, 1);
    const TShiftState modifiers = shift & (ssShift | ssAlt | ssCtrl);
    switch (key) {
    case VK_DOWN:
    case VK_UP:
        if (modifiers == ssAlt) {
            Pick();
            return true;
        }
        Select(FSelected < 0 ? 0 : FSelected + (key == VK_DOWN ? 1 : -1));
        return true;
    case VK_NEXT: Select(FSelected < 0 ? page : FSelected + page); return true;
    case VK_PRIOR: Select(FSelected < 0 ? 0 : FSelected - page); return true;
    case VK_HOME: Select(0); return true;
    case VK_END: Select(count - 1); return true;
    case VK_RETURN:
    case VK_TAB:
    case VK_F4: Pick(); return true;
    case VK_ESCAPE: Close(); return true;
    default: break;
    }
    // A typed character selects the next item that begins with it.
    if (text && text[0] && !(text[0] & 0x80) && !(modifiers & (ssCtrl | ssAlt)) && count > 0) {
        const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
        for (int n = 1; n <= count; ++n) {
            const int index = (std::max(FSelected, -1) + n + count) % count;
            const std::string& item = FItems[static_cast<std::size_t>(index)];
            if (!item.empty() && lower(item[0]) == lower(text[0])) {
                Select(index);
                break;
            }
        }
    }
    return true;
}

int ComboList::handle(int event) {
    const int xr = Fl::event_x_root(), yr = Fl::event_y_root();
    const bool inside = xr >= x() && xr < x() + w() && yr >= y() && yr < y() + h();
    switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT: {
        bool used = false;
        SafeCall([&] { used = Key(EventKeyCode(), EventShiftState(), Fl::event_text()); });
        return used ? 1 : 0;
    }
    case FL_MOVE:
    case FL_DRAG:
        if (inside && RowAt(yr) >= 0) Select(RowAt(yr));
        return 1;
    case FL_PUSH:
        // A press elsewhere, on the drop button too, closes the list.
        if (!inside) Close();
        return 1;
    case FL_RELEASE:
        if (inside && RowAt(yr) >= 0) {
            Select(RowAt(yr));
            SafeCall([this] { Pick(); });
        }
        return 1;
    case FL_MOUSEWHEEL: {
        const int maxTop = std::max(static_cast<int>(FItems.size()) - VisibleRows(), 0);
        FTop = std::clamp(FTop + Fl::event_dy(), 0, maxTop);
        redraw();
        return 1;
    }
    case FL_ENTER:
    case FL_LEAVE:
    case FL_FOCUS:
    case FL_UNFOCUS: return 1;
    default: return Fl_Menu_Window::handle(event);
    }
}

ComboWidget* ComboOf(const TComboBox& combo) {
    return static_cast<ComboWidget*>(combo.Widget());
}

// A label draws its text flush with its bounds (a plain box keeps a margin
// of three pixels at the aligned side).
class LabelWidget : public Bridged<Fl_Box> {
public:
    using Bridged<Fl_Box>::Bridged;
    void draw() override { draw_label(x(), y(), w(), h(), align()); }
};

} // namespace

TLabel::TLabel(TComponent* owner) : TControl(owner, NewWidget<LabelWidget>(0, 0, 65, 13)) {
    Widget()->box(FL_NO_BOX);
    Widget()->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    UpdateAppearance();
}

void TLabel::SetText(const std::string& value) {
    if (value == FText) return;
    FText = value;
    UpdateAppearance();
}

void TLabel::SetAutoSize(bool value) {
    FAutoSize = value;
    if (value) AdjustBounds();
}

void TLabel::SetAlignment(TAlignment value) {
    FAlignment = value;
    UpdateAppearance();
}

TSize LabelTextExtent(const TFont& font, const std::string& caption) {
    const std::string shown = StripHotkey(caption);
    int width = 0, height = 0;
    if (fl_display) {
        // Measured as drawn, then as many units as cover it.
        fl_font(FlFontOf(font), FlSizeOf(font));
        fl_measure(shown.empty() ? " " : shown.c_str(), width, height, 0);
        if (shown.empty()) width = 0;
        return {platform::PixelsToUnitsCovering(width), platform::PixelsToUnitsCovering(height)};
    }
    // Without a display only an estimate is possible.
    height = FlUnitSizeOf(font) + 2;
    width = static_cast<int>(shown.size()) * FlUnitSizeOf(font) / 2;
    return {width, height};
}

void TLabel::AdjustBounds() {
    const TSize size = LabelTextExtent(Font(), FText);
    SetBounds(Left(), Top(), size.cx, size.cy);
    if (AfterAutoSize) AfterAutoSize();
}

void TLabel::UpdateAppearance() {
    Fl_Widget* widget = Widget();
    const std::string shown = StripHotkey(FText);
    widget->copy_label(shown.c_str());
    widget->labelfont(FlFontOf(Font()));
    widget->labelsize(FlSizeOf(Font()));
    widget->labelcolor(ToFlColor(Font().Color));
    Fl_Align horizontal = FAlignment == taCenter         ? FL_ALIGN_CENTER
                          : FAlignment == taRightJustify ? FL_ALIGN_RIGHT
                                                         : FL_ALIGN_LEFT;
    widget->align(horizontal | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    ApplyTooltip(widget, *this);
    if (FAutoSize) AdjustBounds();
    // A label without a box of its own is redrawn through its parent.
    if (widget->parent()) widget->parent()->redraw();
}

TCustomEdit::TCustomEdit(TComponent* owner, std::unique_ptr<Fl_Widget> widget) : TWinControl(owner, std::move(widget)) {
    Fl_Input_* input = InputOf(*this);
    input->box(FL_DOWN_BOX);
    input->when(FL_WHEN_CHANGED);
    // The bound of every field is ours, told when it refuses (the toolkit's cuts without a word).
    input->maximum_size(INT_MAX);
    input->callback([](Fl_Widget* w, void*) { Forward<TCustomEdit>(w, &TCustomEdit::DoChange); });
    SetColor(clWindow);
    UpdateAppearance();
}

std::string TCustomEdit::Text() const {
    const Fl_Input_* input = InputOf(*this);
    return std::string(input->value(), static_cast<std::size_t>(input->size()));
}

void TCustomEdit::SetText(const std::string& value) {
    if (value == Text()) return;
    RequireWithinBound(value);
    Fl_Input_* input = InputOf(*this);
    input->value(value.data(), static_cast<int>(value.size()));
    // A text set by the program shows from its start, the caret before it.
    input->position(0, 0);
    DoChange();
}

void TCustomEdit::DoChange() {
    SafeCall([this] { Change(); });
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

void TCustomEdit::SelectAll() {
    InputOf(*this)->position(InputOf(*this)->size(), 0);
}

int TCustomEdit::SelStart() const {
    const Fl_Input_* input = InputOf(*this);
    return std::min(input->position(), input->mark());
}

int TCustomEdit::SelLength() const {
    const Fl_Input_* input = InputOf(*this);
    return std::abs(input->position() - input->mark());
}

std::string TCustomEdit::SelText() const {
    return Text().substr(static_cast<std::size_t>(SelStart()), static_cast<std::size_t>(SelLength()));
}

void TCustomEdit::SetSelStart(int value) {
    const int position = std::clamp(value, 0, InputOf(*this)->size());
    InputOf(*this)->position(position, position);
}

void TCustomEdit::SetSelLength(int value) {
    const int start = SelStart();
    const int end = std::clamp(start + std::max(value, 0), 0, InputOf(*this)->size());
    InputOf(*this)->position(end, start);
}

bool TCustomEdit::ReadOnly() const {
    return InputOf(*this)->readonly() != 0;
}
void TCustomEdit::SetReadOnly(bool value) {
    InputOf(*this)->readonly(value ? 1 : 0);
}
void TCustomEdit::SetMaxLength(int value) {
    FMaxLength = std::max(value, 0);
}
std::size_t TCustomEdit::InputLimit() const {
    return FMaxLength > 0 ? std::min(static_cast<std::size_t>(FMaxLength), platform::MaxTextBytes)
                          : platform::MaxTextBytes;
}

void TCustomEdit::UpdateAppearance() {
    Fl_Input_* input = InputOf(*this);
    input->color(ToFlColor(Color()));
    input->selection_color(ToFlColor(clHighlight));
    input->textfont(FlFontOf(Font()));
    input->textsize(FlSizeOf(Font()));
    input->textcolor(ToFlColor(Font().Color));
    input->cursor_color(ToFlColor(Font().Color));
    ApplyTooltip(input, *this);
    Invalidate();
}

TEdit::TEdit(TComponent* owner) : TCustomEdit(owner, NewWidget<EditWidget<Fl_Input>>(0, 0, 121, 21)) {}

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner, NewWidget<EditWidget<Fl_Multiline_Input>>(0, 0, 185, 89)) {
    InputOf(*this)->wrap(1);
}

std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> lines;
    const std::string text = Text();
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (start == text.size()) break;
    }
    return lines;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    SetText(text);
}

void TMemo::SetWordWrap(bool value) {
    FWordWrap = value;
    InputOf(*this)->wrap(value ? 1 : 0);
    Invalidate();
}

TLabeledEdit::TLabeledEdit(TComponent* owner) : TEdit(owner), FEditLabel(std::make_unique<TLabel>(this)) {
    FEditLabel->SetName("SubLabel");
    FEditLabel->AfterAutoSize = [this] { PlaceLabel(); };
    PlaceLabel();
}

TLabeledEdit::~TLabeledEdit() {
    FEditLabel.reset();
}

void TLabeledEdit::SetLabelPosition(TLabelPosition value) {
    FLabelPosition = value;
    PlaceLabel();
}

void TLabeledEdit::SetLabelSpacing(int value) {
    FLabelSpacing = value;
    PlaceLabel();
}

void TLabeledEdit::SetParent(TWinControl* parent) {
    TEdit::SetParent(parent);
    FEditLabel->SetParent(parent);
    PlaceLabel();
}

void TLabeledEdit::SetVisible(bool value) {
    TEdit::SetVisible(value);
    FEditLabel->SetVisible(value);
}

void TLabeledEdit::UpdateBounds() {
    TEdit::UpdateBounds();
    PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
    if (!FEditLabel) return;
    TLabel& label = *FEditLabel;
    switch (FLabelPosition) {
    case lpAbove: label.SetBounds(Left(), Top() - label.Height() - FLabelSpacing, label.Width(), label.Height()); break;
    case lpBelow: label.SetBounds(Left(), Top() + Height() + FLabelSpacing, label.Width(), label.Height()); break;
    case lpLeft:
        label.SetBounds(Left() - label.Width() - FLabelSpacing, Top() + (Height() - label.Height()) / 2, label.Width(),
                        label.Height());
        break;
    case lpRight:
        label.SetBounds(Left() + Width() + FLabelSpacing, Top() + (Height() - label.Height()) / 2, label.Width(),
                        label.Height());
        break;
    }
}

TButton::TButton(TComponent* owner) : TButton(owner, NewWidget<Bridged<Fl_Button>>(0, 0, 75, 25)) {}

TButton::TButton(TComponent* owner, std::unique_ptr<Fl_Widget> widget) : TWinControl(owner, std::move(widget)) {
    Widget()->box(FL_UP_BOX);
    Widget()->callback([](Fl_Widget* w, void*) { Forward<TButton>(w, &TButton::Click); });
    UpdateAppearance();
}

void TButton::SetDefault(bool value) {
    FDefault = value;
    UpdateShortcut();
}

void TButton::SetCancel(bool value) {
    FCancel = value;
    UpdateShortcut();
}

void TButton::UpdateShortcut() {
    static_cast<Fl_Button*>(Widget())->shortcut(FDefault ? FL_Enter : FCancel ? FL_Escape : 0);
}

void TButton::Click() {
    TControl::Click();
    if (ModalResult == 0) return;
    for (TWinControl* parent = Parent(); parent; parent = parent->Parent())
        if (auto* form = dynamic_cast<TForm*>(parent)) {
            form->ModalResult = ModalResult;
            break;
        }
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, NewWidget<Bridged<Fl_Check_Button>>(0, 0, 97, 17)) {
    Widget()->callback([](Fl_Widget* w, void*) { Forward<TCheckBox>(w, &TCheckBox::DoToggle); });
    Widget()->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    UpdateAppearance();
}

void TCheckBox::SetChecked(bool value) {
    if (value == FChecked) return;
    FChecked = value;
    static_cast<Fl_Check_Button*>(Widget())->value(value ? 1 : 0);
    Click();
}

void TCheckBox::DoToggle() {
    FChecked = static_cast<Fl_Check_Button*>(Widget())->value() != 0;
    Click();
}

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner, NewWidget<ComboWidget>(0, 0, 145, 21)) {
    Widget()->when(FL_WHEN_CHANGED);
    Widget()->callback([](Fl_Widget* w, void*) { Forward<TComboBox>(w, &TComboBox::DoChange); });
    SetColor(clWindow);
    UpdateAppearance();
}

std::string TComboBox::Text() const {
    const Fl_Input* line = ComboOf(*this)->Input();
    return std::string(line->value(), static_cast<std::size_t>(line->size()));
}

void TComboBox::SetText(const std::string& value) {
    RequireWithinBound(value);
    ComboOf(*this)->Input()->value(value.data(), static_cast<int>(value.size()));
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
    FItems = items;
    RebuildMenu();
}

void TComboBox::AddItem(const std::string& item) {
    FItems.push_back(item);
    RebuildMenu();
}

int TComboBox::ItemIndex() const {
    const std::string text = Text();
    auto found = std::find(FItems.begin(), FItems.end(), text);
    return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

void TComboBox::SetItemIndex(int value) {
    if (value >= 0 && value < static_cast<int>(FItems.size()))
        SetText(FItems[static_cast<std::size_t>(value)]);
    else
        SetText({});
}

void TComboBox::SetStyle(TComboBoxStyle value) {
    FStyle = value;
    ComboOf(*this)->Input()->readonly(value == csDropDownList ? 1 : 0);
}

void TComboBox::DoChange() {
    if (OnChange) SafeCall([this] { OnChange(this); });
}

void TComboBox::RebuildMenu() {
    // An open list shows the items it opened with; it closes on a change.
    if (ComboOf(*this)->DroppedDown()) ComboOf(*this)->List()->Close();
}

bool TComboBox::DroppedDown() const {
    return ComboOf(*this)->DroppedDown();
}

void TComboBox::SetDroppedDown(bool value) {
    if (value)
        ComboOf(*this)->DropDown();
    else if (ComboOf(*this)->DroppedDown())
        ComboOf(*this)->List()->Close();
}

int TComboBox::DroppedItemIndex() const {
    return DroppedDown() ? ComboOf(*this)->List()->Selected() : -1;
}

TRect TComboBox::DroppedBounds() const {
    if (!DroppedDown()) return {};
    const ComboList* list = ComboOf(*this)->List();
    return platform::RectToUnits({list->x(), list->y(), list->x() + list->w(), list->y() + list->h()});
}

void TComboBox::UpdateAppearance() {
    ComboWidget* combo = ComboOf(*this);
    Fl_Input* line = combo->Input();
    line->color(ToFlColor(Color()));
    line->textfont(FlFontOf(Font()));
    line->textsize(FlSizeOf(Font()));
    line->textcolor(ToFlColor(Font().Color));
    ApplyTooltip(combo, *this);
    Invalidate();
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner, NewWidget<Bridged<Fl_Group>>(0, 0, 185, 41)) {
    SetContainer();
    Group()->resizable(nullptr);
    Widget()->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
    UpdateAppearance();
}

void TPanel::SetBevelOuter(TPanelBevel value) {
    FBevelOuter = value;
    UpdateAppearance();
}

void TPanel::UpdateAppearance() {
    Widget()->box(FBevelOuter == bvRaised ? FL_THIN_UP_BOX : FBevelOuter == bvLowered ? FL_THIN_DOWN_BOX : FL_FLAT_BOX);
    TWinControl::UpdateAppearance();
}

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner, NewWidget<Bridged<Fl_Slider>>(0, 0, 150, 45)) {
    auto* slider = static_cast<Fl_Slider*>(Widget());
    slider->type(FL_HOR_NICE_SLIDER);
    slider->step(1);
    slider->callback([](Fl_Widget* w, void*) { Forward<TTrackBar>(w, &TTrackBar::DoMove); });
    UpdateSlider();
    UpdateAppearance();
}

void TTrackBar::SetRange(int min, int max) {
    FMin = min;
    FMax = std::max(min, max);
    UpdateSlider();
    SetPosition(FPosition);
}

void TTrackBar::SetPosition(int value) {
    value = std::clamp(value, FMin, FMax);
    if (value == FPosition) return;
    FPosition = value;
    UpdateSlider();
    if (OnChange) SafeCall([this] { OnChange(this); });
}

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
    FOrientation = value;
    static_cast<Fl_Slider*>(Widget())->type(value == trVertical ? FL_VERT_NICE_SLIDER : FL_HOR_NICE_SLIDER);
    Invalidate();
}

void TTrackBar::DoMove() {
    SetPosition(static_cast<int>(static_cast<Fl_Slider*>(Widget())->value()));
}

void TTrackBar::UpdateSlider() {
    auto* slider = static_cast<Fl_Slider*>(Widget());
    slider->bounds(FMin, FMax);
    slider->value(FPosition);
}
