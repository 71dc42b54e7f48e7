/*
 * Moves settings between the options file and live windows, menu items and controls, in the
 * direction the Save flag gives: true writes what the object shows, false reads the file and
 * applies it. Window settings go under a section named after the form; the other methods take the
 * caller's section and derive the key from the object's name. A null object makes a call do
 * nothing. Edits and combo boxes also share a record of stored values that their field refused:
 * loading fills it and saving consults it, so a refused setting is not overwritten by what the
 * field happens to show.
 */
#include "controls/uFormSettings.h"

#include "base/uMsg.h"
#include "base/uStrings.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TextBound.h"

namespace {

// The names must stand in the order of the TWindowState values, since RWFormPos casts the number
// straight to that type.
const TEnumInfo WindowStateInfo{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};

bool Sizeable(const TForm& Form) {
    return Form.BorderStyle() == bsSizeable || Form.BorderStyle() == bsSizeToolWin;
}

// Only the window's centre is tested. A window of 800 by 600 at (1800, 100) has its centre at
// (2200, 400), so on a single screen 1920 wide it counts as off screen although its left edge
// shows.
bool OnAScreen(int Left, int Top, int Width, int Height) {
    return ScreenAt({Left + Width / 2, Top + Height / 2}) >= 0;
}

// Centres in the work area of screen 0. With an area of 1920 by 1040 from (0, 0), a window of 800
// by 600 goes to (560, 220).
TPoint CenteredPosition(int Width, int Height) {
    const TRect Area = ScreenCount() > 0 ? ScreenWorkArea(0) : TRect{};
    return {Area.Left + (Area.Width() - Width) / 2, Area.Top + (Area.Height() - Height) / 2};
}

} // namespace

// The steps depend on each other: the state comes first because a maximised window still stores
// it, the size comes before the place because centring needs the final size, and the form itself
// is changed last.
void TDIniFile::RWFormPos(TForm* Form, bool Save) {
    if (!Form) return;
    const std::string& Section = Form->Name();
    // A dialog centred on its main window keeps no place of its own, only its size.
    if (!Save && Form->Position() != poMainFormCenter) Form->SetPosition(poDesigned);
    const bool WithState = Sizeable(*Form);
    // A minimised window starts normal next time.
    U1 State = Form->WindowState() == wsMaximized ? wsMaximized : wsNormal;
    if (WithState) RWEnum(Section, WindowStateInfo, State, Save);
    // A maximised window keeps the normal placement stored before.
    if (Save && Form->WindowState() == wsMaximized) return;
    int Left = Form->Left(), Top = Form->Top(), Width = Form->Width(), Height = Form->Height();
    // Read after the position was set above, so on loading it is either poDesigned or
    // poMainFormCenter; the two default modes can only occur here when saving.
    const TPosition Mode = Form->Position();
    if (Mode != poDefault && Mode != poDefaultSizeOnly && Sizeable(*Form)) {
        int W = Width, H = Height;
        RWNum(Section, "Width", W, Save);
        RWNum(Section, "Height", H, Save);
        // A hand-edited size that no window can have keeps the current one.
        if (W > 0 && H > 0 && W <= 32767 && H <= 32767) Width = W, Height = H;
    }
    if (Mode == poDesigned || Mode == poDefaultSizeOnly) {
        if (Save) {
            RWNum(Section, "Left", Left, true);
            RWNum(Section, "Top", Top, true);
        } else {
            // Uses the size just read, not the one the form was designed with.
            const TPoint Center = CenteredPosition(Width, Height);
            int L = Center.X, T = Center.Y;
            // Both coordinates must be stored. One alone would be paired with a computed one and
            // put the window in a place it never had.
            const bool Stored = ValueExists(Section, "Left") && ValueExists(Section, "Top");
            RWNum(Section, "Left", L, false);
            RWNum(Section, "Top", T, false);
            const bool Keep = Stored && OnAScreen(L, T, Width, Height);
            Left = Keep ? L : Center.X;
            Top = Keep ? T : Center.Y;
        }
    }
    if (Save) return;
    // The bounds go in before the state, so that a window opened maximised has its normal
    // placement to return to.
    Form->SetBounds(Left, Top, Width, Height);
    if (WithState) Form->SetWindowState(static_cast<TWindowState>(State));
}

void TDIniFile::RWFormPosV(TForm* Form, bool Save) {
    if (!Form) return;
    // The placement is applied before the visibility, so a window shown by this call appears where
    // it belongs.
    RWFormPos(Form, Save);
    bool Visible = Form->Visible();
    // On loading the starting value is true, not the form's present state, which may simply be
    // hidden because the form was just made.
    if (!Save) Visible = true;
    RWBool(Form->Name(), "Visible", Visible, Save);
    if (!Save) Form->SetVisible(Visible);
}

void TDIniFile::RWBoolM(const std::string& Section, TMenuItem* MenuItem, bool Save) {
    if (!MenuItem) return;
    bool Value = MenuItem->Checked;
    RWBool(Section, StripTrailingNumber(MenuItem->Name()), Value, Save);
    if (!Save) MenuItem->Checked = Value;
}

// The menu item is the source in both directions: whatever the caller had in Value is overwritten
// by the check mark first. After loading, Value and the mark agree.
void TDIniFile::RWBoolM(const std::string& Section, TMenuItem* MenuItem, bool& Value, bool Save, bool) {
    if (!MenuItem) return;
    Value = MenuItem->Checked;
    RWBool(Section, StripTrailingNumber(MenuItem->Name()), Value, Save);
    if (!Save) MenuItem->Checked = Value;
}

namespace {

// The index stays 64 bits wide until it has passed the range check. Cast to int first, 4294967297
// would become 1 and check the second item. An index outside the submenu checks nothing.
void CheckSubItem(TMenuItem* MenuItem, S8 Index) {
    if (Index >= 0 && Index < MenuItem->Count()) MenuItem->Items(static_cast<int>(Index))->Checked = true;
}

} // namespace

// Saving writes Value as the caller holds it and does not look at the check marks. Loading with
// SubMenu set takes the value as a position, so 2 checks the third item below MenuItem.
template <class T>
void TDIniFile::RWNumMenu(const std::string& Section, TMenuItem* MenuItem, T& Value, bool Save, bool SubMenu) {
    if (!MenuItem) return;
    RWNum(Section, StripTrailingNumber(MenuItem->Name()), Value, Save);
    if (!Save && SubMenu) CheckSubItem(MenuItem, static_cast<S8>(Value));
}

// The template's body is visible in this unit only, so these overloads are what callers elsewhere
// link to, one for each integer width.
void TDIniFile::RWNumM(const std::string& Section, TMenuItem* MenuItem, S1& Value, bool Save, bool SubMenu) {
    RWNumMenu(Section, MenuItem, Value, Save, SubMenu);
}
void TDIniFile::RWNumM(const std::string& Section, TMenuItem* MenuItem, U1& Value, bool Save, bool SubMenu) {
    RWNumMenu(Section, MenuItem, Value, Save, SubMenu);
}
void TDIniFile::RWNumM(const std::string& Section, TMenuItem* MenuItem, S2& Value, bool Save, bool SubMenu) {
    RWNumMenu(Section, MenuItem, Value, Save, SubMenu);
}
void TDIniFile::RWNumM(const std::string& Section, TMenuItem* MenuItem, U2& Value, bool Save, bool SubMenu) {
    RWNumMenu(Section, MenuItem, Value, Save, SubMenu);
}
void TDIniFile::RWNumM(const std::string& Section, TMenuItem* MenuItem, S4& Value, bool Save, bool SubMenu) {
    RWNumMenu(Section, MenuItem, Value, Save, SubMenu);
}
void TDIniFile::RWNumM(const std::string& Section, TMenuItem* MenuItem, U4& Value, bool Save, bool SubMenu) {
    RWNumMenu(Section, MenuItem, Value, Save, SubMenu);
}
void TDIniFile::RWNumM(const std::string& Section, TMenuItem* MenuItem, S8& Value, bool Save, bool SubMenu) {
    RWNumMenu(Section, MenuItem, Value, Save, SubMenu);
}

// The stored value is also the position in the submenu, so the sub-items must stand in the same
// order as the names in TypeInfo.
void TDIniFile::RWEnumM(const std::string& Section, TMenuItem* MenuItem, const TEnumInfo& TypeInfo, U1& Value,
                        bool Save) {
    if (!MenuItem) return;
    RWEnum(Section, TypeInfo, Value, Save);
    if (!Save) CheckSubItem(MenuItem, Value);
}

void TDIniFile::RWMenuItem(const std::string& Section, TMenuItem* MenuItem, bool Save) {
    if (!MenuItem) return;
    MenuItem->Checked =
        RWBGF(Section, StripTrailingNumber(MenuItem->Name()), MenuItem->Checked, MenuItem->Checked, Save);
}

namespace {

// A text stored by hand beyond what a field holds is not cut: the field keeps its own, and the
// user is told which setting it was.
bool FitsItsField(const std::string& Section, const std::string& Key, const std::string& Text) {
    if (Text.size() <= platform::MaxTextBytes) return true;
    ReportWarningParams("The setting %1 in section %2 holds " + platform::GroupedBytes(Text.size()) +
                            " bytes; its field takes at most " + platform::GroupedBytes(platform::MaxTextBytes) +
                            " bytes and keeps its own text.",
                        {Key, Section});
    return false;
}

} // namespace

// Remembers what the field showed when its stored value was refused. A later read that is accepted
// drops the entry, so that saving writes normally again.
void TDIniFile::NoteFieldRead(const std::string& Section, const std::string& Key, const std::string& Kept,
                              bool Refused) {
    if (Refused)
        FRefusedByField[{Section, Key}] = Kept;
    else
        FRefusedByField.erase({Section, Key});
}

// True tells the caller not to write. Suppose the file holds index 7 for a list of five and the
// box stays at 2: saving at 2 leaves the 7 in the file. Saving at 3 drops the entry and writes 3,
// and from then on a return to 2 is written too.
bool TDIniFile::FieldKeepsStored(const std::string& Section, const std::string& Key, const std::string& Holds) {
    const auto Refused = FRefusedByField.find({Section, Key});
    if (Refused == FRefusedByField.end()) return false;
    if (Refused->second == Holds) return true;
    // The user changed the field: from now on it is the setting.
    FRefusedByField.erase(Refused);
    return false;
}

void TDIniFile::RWFieldText(const std::string& Section, const std::string& Key, TControl& Field, bool Save) {
    const std::string Text = Field.Text();
    if (Save) {
        if (!FieldKeepsStored(Section, Key, Text)) WriteString(Section, Key, Text);
        return;
    }
    // The field's own text is the default, so a missing key leaves the field as it is.
    const std::string Stored = ReadString(Section, Key, Text);
    const bool Fits = FitsItsField(Section, Key, Stored);
    if (Fits) Field.SetText(Stored);
    NoteFieldRead(Section, Key, Field.Text(), !Fits);
}

void TDIniFile::RWComboBox(const std::string& Section, TComboBox* ComboBox, bool Save) {
    if (!ComboBox) return;
    const std::string Key = StripControlPrefix(ComboBox->Name());
    // The handler is taken off while the box is filled, so loading does not look like a choice by
    // the user. It is put back at the end; a return added in between would lose it.
    TNotifyEvent OnChange = std::move(ComboBox->OnChange);
    ComboBox->OnChange = nullptr;
    if (ComboBox->Style() == csDropDownList) {
        const int Index = ComboBox->ItemIndex();
        if (Save) {
            if (!FieldKeepsStored(Section, Key, std::to_string(Index))) WriteNum(Section, Key, Index);
        } else {
            const int Stored = ReadNum(Section, Key, Index);
            // -1, no selection, is a valid stored value. The list must be filled before loading,
            // or every index from 0 up is refused.
            const bool Takes = Stored >= -1 && Stored < static_cast<int>(ComboBox->Items().size());
            if (Takes) ComboBox->SetItemIndex(Stored);
            NoteFieldRead(Section, Key, std::to_string(ComboBox->ItemIndex()), !Takes);
        }
    } else {
        RWFieldText(Section, Key, *ComboBox, Save);
    }
    ComboBox->OnChange = std::move(OnChange);
}

void TDIniFile::RWEdit(const std::string& Section, TCustomEdit* Edit, bool Save) {
    if (!Edit) return;
    const std::string Key = StripControlPrefix(Edit->Name());
    // Detached for the same reason as in RWComboBox, and put back after the text is set.
    TNotifyEvent OnChange = std::move(Edit->OnChange);
    Edit->OnChange = nullptr;
    RWFieldText(Section, Key, *Edit, Save);
    Edit->OnChange = std::move(OnChange);
}

void TDIniFile::RWCheckBox(const std::string& Section, TCheckBox* CheckBox, bool Save) {
    if (!CheckBox) return;
    const bool Checked =
        RWBGF(Section, StripControlPrefix(CheckBox->Name()), CheckBox->Checked(), CheckBox->Checked(), Save);
    // Saving leaves the control alone, so it cannot set off its click or change handling.
    if (!Save) CheckBox->SetChecked(Checked);
}
