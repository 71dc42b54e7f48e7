/*
 * Puts the library's labels, edits, combo box, buttons, panel and track bar on FLTK widgets. A
 * control passes its widget to its base class, and the widget callbacks set here find the control
 * again through ControlOf and call one of its methods. Edit and combo texts live in the widget and
 * are read from there, whereas the check state, the track position and the combo items are fields
 * that must be kept in step with it. Setting a widget's value from code runs no callback, so a
 * setter that should notify does so itself.
 */
#include "platform/StdControls.h"

#include <string>

#include "platform/FltkBridge.h"
#include "platform/Form.h"
#include "platform/Menu.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstring>

using namespace fltk_bridge;

namespace {

// The cast is unchecked: whoever passes a widget to the TCustomEdit constructor must pass one
// derived from Fl_Input_.
Fl_Input_* InputOf(const TCustomEdit& edit) {
    return static_cast<Fl_Input_*>(edit.Widget());
}

// Bridges a plain FLTK callback to a method. When the widget has no control of type T the cast
// gives null and the event is dropped.
template <class T> void Forward(Fl_Widget* widget, void (T::*member)()) {
    if (auto* control = dynamic_cast<T*>(ControlOf(widget))) (control->*member)();
}

// Menu item texts are paths with shortcut marks; an item's own text is kept literal.
std::string MenuLiteral(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A slash would open a submenu, a backslash starts an escape and an underscore at the
        // front asks for a divider, so each gets a backslash; an ampersand would mark a shortcut
        // and is doubled. "A/B & C" becomes "A\/B && C", and "_x" becomes "\_x", while "x_y" stays
        // as it is.
        if (c == '/' || c == '\\' || (c == '_' && i == 0)) result += '\\';
        if (c == '&') result += '&';
        result += c;
    }
    return result;
}

// The paste of every single-line entry: a single line never takes line breaks,
// so pasted text loses them and a value can never carry one into what stores it.
// True when it took the paste; a paste without breaks is left to the toolkit.
bool PasteAsOneLine(Fl_Input_& input) {
    const int type = input.input_type() & FL_INPUT_TYPE;
    // Other input types, multiline among them, and read-only inputs are left to the toolkit's own
    // paste handling.
    if ((type != FL_NORMAL_INPUT && type != FL_SECRET_INPUT) || input.readonly()) return false;
    std::string text(Fl::event_text(), static_cast<std::size_t>(Fl::event_length()));
    if (text.find_first_of("\r\n") == std::string::npos) return false;
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    // Position and mark bound the selection in either order, so the paste replaces it, or inserts
    // at the caret when both are equal. "a\r\nb" goes in as "ab".
    input.replace(input.position(), input.mark(), text.c_str(), static_cast<int>(text.size()));
    return true;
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
        // With a multiline Base the type test in PasteAsOneLine fails, so a memo keeps pasted line
        // breaks.
        if (event == FL_PASTE && PasteAsOneLine(*this)) return 1;
        return BridgedHandle<Base>(this, event);
    }
};

// A combo box's widget: its edit line and the button that drops its items, as
// the toolkit's input choice has them, but with a line of ours, which pastes as
// every single-line entry does. Keys reach the control through the group.
class ComboWidget : public Bridged<Fl_Group> {
public:
    ComboWidget(int x, int y, int width, int height) : Bridged<Fl_Group>(x, y, width, height) {
        box(FL_DOWN_BOX);
        // The group's constructor has made it the current group, so widgets created from here to
        // end() become its children and are deleted with it. Their size of 1 by 1 is provisional
        // until Place runs.
        FLine = new Line(0, 0, 1, 1);
        FLine->box(FL_FLAT_BOX);
        FLine->when(FL_WHEN_CHANGED);
        // Typing raises the callback of the whole group, which is the one TComboBox sets; a picked
        // item takes the same way through Picked.
        FLine->callback([](Fl_Widget* line, void*) { line->parent()->do_callback(); });
        FButton = new Button(0, 0, 1, 1);
        FButton->box(FL_FLAT_BOX);
        FButton->callback([](Fl_Widget* button, void*) { static_cast<ComboWidget*>(button->parent())->Picked(); });
        end();
        Place();
    }
    Fl_Input* Input() const { return FLine; }
    Fl_Menu_Button* DropButton() const { return FButton; }
    void resize(int x, int y, int width, int height) override {
        // The base class moves and scales the children in proportion, which would stretch the
        // button; Place must come after it to restore the fixed button width.
        Fl_Group::resize(x, y, width, height);
        Place();
    }

private:
    class Line : public Fl_Input {
    public:
        using Fl_Input::Fl_Input;
        int handle(int event) override {
            if (event == FL_PASTE && PasteAsOneLine(*this)) return 1;
            return Fl_Input::handle(event);
        }
    };
    class Button : public Fl_Menu_Button {
    public:
        using Fl_Menu_Button::Fl_Menu_Button;
        void draw() override {
            draw_box(FL_UP_BOX, color());
            fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
            const int cx = x() + w() / 2, cy = y() + h() / 2;
            fl_polygon(cx - 5, cy - 3, cx + 5, cy - 3, cx, cy + 3);
            if (Fl::focus() == this) draw_focus();
        }
    };
    static constexpr int ButtonWidth = 20;
    void Place() {
        const int left = x() + Fl::box_dx(box()), top = y() + Fl::box_dy(box()), height = h() - Fl::box_dh(box());
        // At width 145 with a border of 2 pixels on each side the line gets 145 - 4 - 20 = 121
        // pixels. A combo too narrow for its button still gives the line a width of 1.
        const int lineWidth = std::max(w() - Fl::box_dw(box()) - ButtonWidth, 1);
        FLine->resize(left, top, lineWidth, height);
        FButton->resize(left + lineWidth, top, ButtonWidth, height);
    }
    // A picked item takes the line's place; the same text again is no change.
    void Picked() {
        const Fl_Menu_Item* item = FButton->mvalue();
        if (!item || item->submenu() || !FButton->text()) return;
        if (std::strcmp(FLine->value(), FButton->text()) == 0) return;
        // Setting the value raises no callback on the line, so the group's callback is called by
        // hand below.
        FLine->value(FButton->text());
        do_callback();
    }
    Line* FLine;
    Button* FButton;
};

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
    // An unchanged text returns before UpdateAppearance, so it causes no new measuring and no
    // AfterAutoSize call.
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

// Sizes the label to its text without the hotkey marks, keeping the top left corner. It runs on
// each UpdateAppearance while FAutoSize is set.
void TLabel::AdjustBounds() {
    const std::string shown = StripHotkey(FText);
    int width = 0, height = 0;
    if (fl_display) {
        fl_font(FlFontOf(Font()), FlSizeOf(Font()));
        // An empty text is measured as a blank to get the height of a line, and its width is then
        // set to 0, so an empty label keeps its height.
        fl_measure(shown.empty() ? " " : shown.c_str(), width, height, 0);
        if (shown.empty()) width = 0;
    } else {
        // Without a display only an estimate is possible.
        height = FlSizeOf(Font()) + 2;
        width = static_cast<int>(shown.size()) * FlSizeOf(Font()) / 2;
    }
    SetBounds(Left(), Top(), width, height);
    // Called after SetBounds because the listener reads the new size, as TLabeledEdit::PlaceLabel
    // does.
    if (AfterAutoSize) AfterAutoSize();
}

void TLabel::UpdateAppearance() {
    Fl_Widget* widget = Widget();
    const std::string shown = StripHotkey(FText);
    // The widget needs its own copy: label() would keep a pointer into a string that ends with
    // this method.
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
    // The callback comes with each change of the text, not just when the edit loses the focus.
    input->when(FL_WHEN_CHANGED);
    input->callback([](Fl_Widget* w, void*) { Forward<TCustomEdit>(w, &TCustomEdit::DoChange); });
    SetColor(clWindow);
    UpdateAppearance();
}

std::string TCustomEdit::Text() const {
    const Fl_Input_* input = InputOf(*this);
    // The length is passed along so that a text holding a zero byte is not cut short there;
    // SetText does the same.
    return std::string(input->value(), static_cast<std::size_t>(input->size()));
}

void TCustomEdit::SetText(const std::string& value) {
    // An equal text returns early: the caret and selection stay where they are and OnChange is not
    // raised.
    if (value == Text()) return;
    Fl_Input_* input = InputOf(*this);
    input->value(value.data(), static_cast<int>(value.size()));
    // A text set by the program shows from its start, the caret before it.
    input->position(0, 0);
    DoChange();
}

// Reached from the widget's callback and from SetText, so a change by the user and one by the
// program both raise OnChange.
void TCustomEdit::DoChange() {
    SafeCall([this] { Change(); });
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

void TCustomEdit::SelectAll() {
    // The caret goes to the end and the mark to the start.
    InputOf(*this)->position(InputOf(*this)->size(), 0);
}

// The caret may stand on either side of the mark. A selection dragged from 5 back to 2 has start 2
// and length 3. Both numbers count bytes of the UTF-8 text, not characters, which is why SelText
// can pass them to substr.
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
    // Caret and mark get the same place, so an existing selection is lost; set the start first and
    // the length after it.
    InputOf(*this)->position(position, position);
}

void TCustomEdit::SetSelLength(int value) {
    const int start = SelStart();
    // A negative length counts as 0 and a long one ends with the text: from start 3 in a text of 8
    // bytes, a length of 10 selects up to 8.
    const int end = std::clamp(start + std::max(value, 0), 0, InputOf(*this)->size());
    InputOf(*this)->position(end, start);
}

bool TCustomEdit::ReadOnly() const {
    return InputOf(*this)->readonly() != 0;
}
void TCustomEdit::SetReadOnly(bool value) {
    InputOf(*this)->readonly(value ? 1 : 0);
}
int TCustomEdit::MaxLength() const {
    // The largest int stands for no limit in the widget and is reported as 0; SetMaxLength maps 0
    // and negative values back to it.
    return InputOf(*this)->maximum_size() == 0x7FFFFFFF ? 0 : InputOf(*this)->maximum_size();
}
void TCustomEdit::SetMaxLength(int value) {
    InputOf(*this)->maximum_size(value > 0 ? value : 0x7FFFFFFF);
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

// Splits at line breaks, where a break at the very end closes the last line and opens no further
// one: "a\n\nb\n" gives "a", "" and "b". An empty text gives no lines.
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
        // Breaks go between lines only, so "a" and "b" become "a\nb" with none at the end.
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
    // A new text or font can change the label's size. Above or to the left of the edit its
    // position depends on that size, so it must be placed again.
    FEditLabel->AfterAutoSize = [this] { PlaceLabel(); };
    PlaceLabel();
}

TLabeledEdit::~TLabeledEdit() {
    // The label is destroyed here, while the edit is still a complete TLabeledEdit, because the
    // edit is its owner and its callback calls PlaceLabel.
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

// The label is a sibling of the edit in the same parent, not its child. It therefore does not
// follow by itself, and parent, visibility and bounds are each passed on by an override.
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
    // The pointer is null until the label has been made and again once the destructor has reset
    // it.
    if (!FEditLabel) return;
    TLabel& label = *FEditLabel;
    switch (FLabelPosition) {
    // With the edit at Top 40, a label height of 13 and a spacing of 3, the label's top is 40 - 13
    // - 3 = 24.
    case lpAbove: label.SetBounds(Left(), Top() - label.Height() - FLabelSpacing, label.Width(), label.Height()); break;
    case lpBelow: label.SetBounds(Left(), Top() + Height() + FLabelSpacing, label.Width(), label.Height()); break;
    case lpLeft:
        // Beside the edit the label is centred on its height: 21 against 13 puts it (21 - 13) / 2
        // = 4 pixels below the edit's top.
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
    // The widget holds one shortcut, so a button that is both default and cancel answers to Enter
    // and not to Escape.
    static_cast<Fl_Button*>(Widget())->shortcut(FDefault ? FL_Enter : FCancel ? FL_Escape : 0);
}

void TButton::Click() {
    // The base click comes first, so a ModalResult changed during it is the one passed on. Zero
    // means the form is left alone; otherwise the nearest enclosing form gets the value and forms
    // further out do not.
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
    // The field and the widget are both set before Click, so a handler sees the new state. A call
    // with the present state raises no click.
    FChecked = value;
    static_cast<Fl_Check_Button*>(Widget())->value(value ? 1 : 0);
    Click();
}

void TCheckBox::DoToggle() {
    // The toolkit has already flipped the widget by now, so the field just takes its value over.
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

// Unlike TCustomEdit::SetText this raises no OnChange: the line's value is set without a callback
// and none is called here.
void TComboBox::SetText(const std::string& value) {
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

// The index is looked up from the text and not stored, so a typed text that equals an item counts
// as that item. Among equal items the first wins: with "a", "b", "a", SetItemIndex(2) is read back
// as 0.
int TComboBox::ItemIndex() const {
    const std::string text = Text();
    auto found = std::find(FItems.begin(), FItems.end(), text);
    return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

void TComboBox::SetItemIndex(int value) {
    // An index outside the list, such as -1, clears the text.
    if (value >= 0 && value < static_cast<int>(FItems.size()))
        SetText(FItems[static_cast<std::size_t>(value)]);
    else
        SetText({});
}

void TComboBox::SetStyle(TComboBoxStyle value) {
    FStyle = value;
    // Read-only stops typing alone; a picked item still gets in, as Picked sets the value from
    // code.
    ComboOf(*this)->Input()->readonly(value == csDropDownList ? 1 : 0);
}

void TComboBox::DoChange() {
    if (OnChange) SafeCall([this] { OnChange(this); });
}

void TComboBox::RebuildMenu() {
    Fl_Menu_Button* button = ComboOf(*this)->DropButton();
    // Entries are added behind those already there, so the old ones must go before the menu is
    // built from FItems again.
    button->clear();
    for (const std::string& item : FItems) button->add(MenuLiteral(item).c_str());
}

void TComboBox::UpdateAppearance() {
    ComboWidget* combo = ComboOf(*this);
    Fl_Input* line = combo->Input();
    line->color(ToFlColor(Color()));
    line->textfont(FlFontOf(Font()));
    line->textsize(FlSizeOf(Font()));
    line->textcolor(ToFlColor(Font().Color));
    combo->DropButton()->textfont(FlFontOf(Font()));
    combo->DropButton()->textsize(FlSizeOf(Font()));
    ApplyTooltip(combo, *this);
    Invalidate();
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner, NewWidget<Bridged<Fl_Group>>(0, 0, 185, 41)) {
    SetContainer();
    // Without a resizable child FLTK does not scale the children when the panel changes its size.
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
    // A maximum below the minimum is raised to it, which keeps the bounds valid for the clamp in
    // SetPosition.
    FMax = std::max(min, max);
    // Needed even though SetPosition updates the slider too: that method returns early when the
    // position still fits, and the new bounds would not arrive. A position of 8 with a new range
    // of 0 to 5 becomes 5 and raises OnChange.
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

// SetPosition writes the value back to the slider, which raises no callback, so this does not call
// itself again. The slider's step of 1 keeps its values whole for the cast.
void TTrackBar::DoMove() {
    SetPosition(static_cast<int>(static_cast<Fl_Slider*>(Widget())->value()));
}

void TTrackBar::UpdateSlider() {
    auto* slider = static_cast<Fl_Slider*>(Widget());
    slider->bounds(FMin, FMax);
    slider->value(FPosition);
}
