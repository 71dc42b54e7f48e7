/*
 * Builds a modal window from a table of typed options and carries values between the caller's
 * Params and the controls. Values go out through ShowValue, which turns a TParam into text, a
 * check mark or a list index, and come back through ReadControlValue, which parses the control and
 * reports a difference. Most reads go into a scratch copy, to refresh marks, hints and the Apply
 * button; ApplyChanges alone reads into Params itself. The table must be set before
 * CreateControls, which makes one row per option, and each control's Tag holds the option index
 * that the shared handlers use. DoOnChange is off while the window fills its own controls, so that
 * this does not recompute the Apply state row by row.
 */
#include "frame/ufOptions.h"

#include "base/uDIniFile.h"
#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDMemo.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "frame/uAPI.h"
#include "frame/uGColor.h"
#include "frame/uGetInt.h"
#include "frame/uGetStr.h"
#include "frame/uGetTime.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <climits>

namespace {

// Pixel grid of the option rows; CreateControls places the controls on it and also sizes the
// window from it.
constexpr int RowHeight = 32;
constexpr int ColumnWidth = 318;
constexpr int SmallButton = 20;

// Without a loaded dictionary the text passes through unchanged.
std::string Translated(const std::string& Text) {
    return Dictionary() ? TranslateText(Text) : Text;
}

// One string shared by all windows, handed out by reference so that FormCreate can replace it and
// DefaultHintPrefix sees the new text.
std::string& HintPrefix() {
    static std::string Prefix = "Default: ";
    return Prefix;
}

// Splits at tabs and keeps empty items in the middle, but a tab at the end adds none: "a", tab,
// tab, "b" gives "a", "" and "b", while "a", tab gives just "a". Empty text gives an empty list.
std::vector<std::string> SplitItems(const std::string& Text) {
    std::vector<std::string> Items;
    std::size_t Start = 0;
    while (Start <= Text.size()) {
        const std::size_t Tab = Text.find('\t', Start);
        if (Tab == std::string::npos) {
            if (Start < Text.size()) Items.push_back(Text.substr(Start));
            break;
        }
        Items.push_back(Text.substr(Start, Tab - Start));
        Start = Tab + 1;
    }
    return Items;
}

// Styles with a "..." button beside the control. CreateControls also narrows the control for
// these, so the answer affects the layout as well as the button.
bool HasEditButton(TVisualStyle Style) {
    switch (Style) {
    case vsSpin:
    case vsFloat:
    case vsString:
    case vsFilename:
    case vsDirectory:
    case vsStrings:
    case vsTime:
    case vsColor: return true;
    default: return false;
    }
}

std::string NumberText(S8 Value) {
    return Int64ToText(Value, ofLocale);
}

std::string TimeText(S8 Ms) {
    return DurationToText(Ms, 1, 3, false, ofLocale);
}

std::string OptionCaption(const TOption& Option) {
    return Translated(CamelCaseToWords(Option.Name));
}

// The position is provisional: PlaceControls moves OK, Cancel and Apply once the size of the
// window is known.
TDButton* MakeButton(TfOptions& Form, const std::string& Name, const std::string& Caption) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Form);
    Button->SetCaption(Caption);
    Button->SetBounds(0, 0, 76, 24);
    return Button;
}

// The 20-pixel buttons get a smaller font, so that "<<" and "..." fit them.
void SmallFont(TDButton& Button) {
    TFont Font = Button.Font();
    Font.SetHeight(-9);
    Button.SetFont(Font);
}

// A lowered panel 2 pixels high serves as a dividing line. Its width of 100 is replaced in
// PlaceControls.
TPanel* MakeBevel(TfOptions& Form, const char* Name, int Left, int Top) {
    auto* Bevel = Form.Make<TPanel>();
    Bevel->SetName(Name);
    Bevel->SetParent(&Form);
    Bevel->SetBevelOuter(bvLowered);
    Bevel->SetBounds(Left, Top, 100, 2);
    return Bevel;
}

} // namespace

const std::string& DefaultHintPrefix() {
    return HintPrefix();
}

// The functions are filled in once, at the first call. The reference is to the shared set, so a
// replacement holds for every later call.
TOptionDialogs& OptionDialogs() {
    static TOptionDialogs Dialogs = [] {
        TOptionDialogs D;
        // No length limit, not as a password.
        D.GetStr = [](const std::string& Caption, std::string& Value, const std::string& Default) {
            return GetStr(Caption, Value, Default, 0, false);
        };
        // Durations are never negative: the limits and the value start at 0.
        D.GetTime = [](const std::string& Caption, S4& Value, S4 Min, S4 Def, S4 Max) {
            auto Unsigned = [](S4 V) { return static_cast<U4>(std::max(0, V)); };
            U4 Time = Unsigned(Value);
            if (!GetTime(Caption, Time, Unsigned(Min), Unsigned(Def), Unsigned(Max))) return false;
            // Capped before the cast, because an unsigned time above INT32_MAX would turn negative
            // in the signed value. When the window is refused, Value is left as it was.
            Value = static_cast<S4>(std::min<U4>(Time, INT32_MAX));
            return true;
        };
        D.GetColor = [](const std::string& Caption, TColor& Value, TColor Default) {
            return GetColor(Caption, Value, Default);
        };
        return D;
    }();
    return Dialogs;
}

// Starts with one column per 16 options and rounds the rows up, then adds columns while the rows
// do not fit. 20 options start as 2 columns of 10 rows; with 10 rows available and 3 columns
// allowed, they become 3 columns of 7.
TOptionsLayout OptionsLayout(int Count, int MaxColumns, int RowsAvailable) {
    TOptionsLayout L;
    if (Count <= 0) return {1, 0};
    L.Columns = Count / 16 + 1;
    auto RowsFor = [Count](int Columns) { return (Count + Columns - 1) / Columns; };
    L.Rows = RowsFor(L.Columns);
    // The comparison is >=, so a layout that would use exactly the available rows is widened too.
    // At MaxColumns the loop stops even if the rows are still too many.
    while (L.Rows >= RowsAvailable && L.Columns < MaxColumns) {
        ++L.Columns;
        L.Rows = RowsFor(L.Columns);
    }
    return L;
}

// Makes just the fixed controls. The option rows have to wait for CreateControls, since the table
// is assigned after construction.
TfOptions::TfOptions(TComponent* owner) : TDForm(owner) {
    SetName("fOptions");
    SetCaption("Options");
    SetBorderStyle(bsToolWindow);
    SetPosition(poMainFormCenter);
    SetColor(clBtnFace);
    SetClientSize(345, 304);

    LabelTemplate = Make<TLabel>();
    LabelTemplate->SetName("LabelTemplate");
    LabelTemplate->SetParent(this);
    LabelTemplate->SetCaption("&Template");
    LabelTemplate->SetLeft(8);
    LabelTemplate->SetTop(12);
    LabelTemplate->OnClick = [this](TObject* Sender) { LabelTemplateClick(Sender); };

    ComboBoxTemplate = Make<TComboBox>();
    ComboBoxTemplate->SetName("ComboBoxTemplate");
    ComboBoxTemplate->SetParent(this);
    ComboBoxTemplate->SetStyle(csDropDownList);
    ComboBoxTemplate->SetBounds(64, 8, 273, 21);
    ComboBoxTemplate->OnChange = [this](TObject* Sender) { ComboBoxTemplateChange(Sender); };

    Bevel1 = MakeBevel(*this, "Bevel1", 8, 34);
    Bevel2 = MakeBevel(*this, "Bevel2", 7, 264);

    ButtonOk = MakeButton(*this, "ButtonOk", "&OK");
    ButtonOk->SetDefault(true);
    ButtonOk->ModalResult = mrOk;
    ButtonOk->OnClick = [this](TObject* Sender) { ButtonOkClick(Sender); };
    ButtonCancel = MakeButton(*this, "ButtonCancel", "&Cancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->ModalResult = mrCancel;
    ButtonApply = MakeButton(*this, "ButtonApply", "&Apply");
    ButtonApply->OnClick = [this](TObject* Sender) { ButtonApplyClick(Sender); };
    DButton1 = MakeButton(*this, "DButton1", "&Add");
    DButton2 = MakeButton(*this, "DButton2", "&Delete");
    for (TDButton* B : {DButton1, DButton2}) {
        B->SetVisible(false);
        B->SetEnabled(false);
    }

    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
}

// The child controls go while the members of this class still exist; their handlers capture this,
// and the base destructor would run after those members are gone.
TfOptions::~TfOptions() {
    DestroyComponents();
}

void TfOptions::FormCreate(TObject*) {
    // The space is added after the translation, so it is not part of the text that is looked up.
    HintPrefix() = Translated("Default:") + " ";
    SetBackground(baGradient);
}

// Shows the stored values again with reporting off, then computes the Apply state once for all
// rows. With reporting on, each changed control could trigger its own pass over the whole table.
void TfOptions::FormShow(TObject*) {
    DoOnChange = false;
    ShowValues(Params);
    DoOnChange = true;
    UpdateApply();
}

void TfOptions::FormDestroy(TObject*) {
    // The registration holds a pointer to this window, so it must be withdrawn before the window
    // goes. FRegistered limits this to a window that CreateControls did register.
    if (FRegistered && MainIni()) MainIni()->UnregisterRW(TRWOptions::Of<&TfOptions::RWPosition>(this));
    FRegistered = false;
}

void TfOptions::RWPosition(bool Save) {
    if (MainIni()) MainIni()->RWFormPos(this, Save);
}

void TfOptions::LabelTemplateClick(TObject*) {
    ComboBoxTemplate->SetFocus();
}

void TfOptions::FillTemplates() {
    // The order is fixed: ComboBoxTemplateChange takes item 0 as the stored values, item 1 as the
    // defaults and items from 2 on as Templates.
    std::vector<std::string> Items{Translated("Previous"), Translated("Default")};
    for (const TOptionTemplate& T : Templates) Items.push_back(T.Name);
    ComboBoxTemplate->SetItems(Items);
    ComboBoxTemplate->SetItemIndex(0);
}

// Like the three lookups below, gives nullptr for an index outside the rows, which includes every
// index before CreateControls has run.
TControl* TfOptions::OptionControl(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FRowControls.size())) return nullptr;
    return FRowControls[static_cast<std::size_t>(Index)].Control;
}

TLabel* TfOptions::OptionLabel(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FRowControls.size())) return nullptr;
    return FRowControls[static_cast<std::size_t>(Index)].Label;
}

TDButton* TfOptions::EditButton(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FRowControls.size())) return nullptr;
    return FRowControls[static_cast<std::size_t>(Index)].Edit;
}

TDButton* TfOptions::DefaultButton(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FRowControls.size())) return nullptr;
    return FRowControls[static_cast<std::size_t>(Index)].Default;
}

// Lays out and fills the rows, then sizes the window around them. Options, Params and Templates
// must already be set, and Params may be shorter than Options: the rows beyond it are made but get
// no value.
void TfOptions::CreateControls() {
    FillTemplates();
    const int N = static_cast<int>(Options.size());
    const int Top = Bevel1->Top() + Bevel1->Height();
    const TRect Work = MonitorWorkArea();
    // Whole columns and rows that fit the work area, less the margins, the part above the rows and
    // the button bar. With a work area of 1920 by 1040, Top at 36 and buttons 24 high, this gives
    // 1912 / 318 = 6 columns and 956 / 32 = 29 rows.
    const int MaxColumns = (Work.Right - Work.Left - 8) / ColumnWidth;
    const int RowsAvailable = (Work.Bottom - Work.Top - ButtonOk->Height() - Top - 24) / RowHeight;
    const TOptionsLayout Layout = OptionsLayout(N, MaxColumns, RowsAvailable);
    FColumns = Layout.Columns;
    FRows = Layout.Rows;

    FRowControls.assign(static_cast<std::size_t>(N), {});
    for (int I = 0; I < N; ++I) {
        const TOption& Option = Options[static_cast<std::size_t>(I)];
        TRow& Row = FRowControls[static_cast<std::size_t>(I)];
        // Fills column by column. With 10 rows, option 13 is in column 1, row 3, so X is 8 + 318 =
        // 326 and Y is Top + 96.
        const int X = 8 + (I / std::max(1, FRows)) * ColumnWidth;
        const int Y = Top + (I % std::max(1, FRows)) * RowHeight;
        const std::string Caption = OptionCaption(Option);
        int Left = X;
        // A button carries the caption itself, so it gets no label and starts at the left edge of
        // its column.
        if (Option.Typ != vsButton) {
            Row.Label = Make<TLabel>();
            Row.Label->SetParent(this);
            Row.Label->SetCaption(Caption);
            Row.Label->SetLeft(X);
            Row.Label->SetTop(Y + (RowHeight - Row.Label->Height()) / 2);
            Row.Label->Tag = I;
            // The row's control does not exist yet at this point, so the handler keeps the index
            // and looks the control up when clicked.
            Row.Label->OnClick = [this, I](TObject*) {
                if (auto* C = dynamic_cast<TWinControl*>(OptionControl(I))) C->SetFocus();
            };
            Left = X + Row.Label->Width() + 8;
        }
        const bool Dots = HasEditButton(Option.Typ);
        // With a "..." button the control ends at X + 246, the button takes X + 254 to X + 274,
        // and "<<" takes X + 282 to X + 302. Without one the control reaches X + 274, so the "<<"
        // buttons stay aligned in a column.
        const int Right = X + 274 - (Dots ? SmallButton + 8 : 0);
        // A long caption may leave little or no room, and the width must not become zero or
        // negative.
        const int Width = std::max(16, Right - Left);
        int Height = 21;
        std::string Hint;
        switch (Option.Typ) {
        case vsCheck: {
            auto* Box = Make<TCheckBox>();
            Box->SetCaption(" ");
            Height = 17;
            Row.Control = Box;
            Hint = HintPrefix() + std::string(FalseTrueTexts[Option.Default != 0]);
            break;
        }
        case vsCombo: {
            auto* Combo = Make<TComboBox>();
            Combo->SetStyle(csDropDownList);
            Combo->DropDownCount = 16;
            // For this style DefaultStr holds the tab-separated list of items, not a default
            // value.
            const std::vector<std::string> Items = SplitItems(Option.DefaultStr);
            Combo->SetItems(Items);
            Row.Control = Combo;
            // Stored values count from Minimum, list items from 0: a default of 5 with Minimum 3
            // is item 2. A default outside the list gives no hint.
            const int Item = Option.Default - Option.Minimum;
            if (Item >= 0 && Item < static_cast<int>(Items.size()))
                Hint = HintPrefix() + Items[static_cast<std::size_t>(Item)];
            break;
        }
        case vsButton: {
            auto* Button = Make<TDButton>();
            Button->SetCaption(Caption);
            Height = 25;
            Row.Control = Button;
            Button->OnClick = [this](TObject* Sender) { OptionButtonClick(Sender); };
            break;
        }
        case vsStrings: {
            auto* Memo = Make<TDMemo>();
            Memo->SetWordWrap(false);
            Height = 32;
            Row.Control = Memo;
            Hint = HintPrefix() + Option.DefaultStr;
            break;
        }
        case vsString:
        case vsFilename:
        case vsDirectory:
            Row.Control = Make<TDEdit>();
            Hint = HintPrefix() + Option.DefaultStr;
            break;
        case vsSpin:
        case vsFloat:
        case vsTime:
        case vsColor: Row.Control = Make<TDEdit>(); break;
        default: throw EOptionError("Invalid option type.");
        }
        TControl* Control = Row.Control;
        Control->SetName(MakeIdentifier(Option.Name));
        // The change, edit and default handlers are shared by all rows and find their option
        // through this Tag.
        Control->Tag = I;
        Control->SetParent(this);
        Control->SetBounds(Left, Y + (RowHeight - Height) / 2, Width, Height);
        Control->SetShowHint(true);
        if (!Hint.empty()) Control->SetHint(Hint);
        if (Dots) {
            Row.Edit = Make<TDButton>();
            Row.Edit->SetName("Edit" + std::to_string(I));
            Row.Edit->SetParent(this);
            Row.Edit->SetCaption("...");
            Row.Edit->SetBounds(Right + 8, Y + 6, SmallButton, SmallButton);
            Row.Edit->Tag = I;
            SmallFont(*Row.Edit);
            Row.Edit->OnClick = [this](TObject* Sender) { EditButtonClick(Sender); };
        }
        if (Option.Typ != vsButton) {
            Row.Default = Make<TDButton>();
            Row.Default->SetName("Default" + std::to_string(I));
            Row.Default->SetParent(this);
            Row.Default->SetCaption("<<");
            Row.Default->SetBounds(X + 274 + 8, Y + 6, SmallButton, SmallButton);
            Row.Default->Tag = I;
            SmallFont(*Row.Default);
            Row.Default->OnClick = [this](TObject* Sender) { DefaultButtonClick(Sender); };
        }
    }

    // Values first, then the change events, so that showing them reports nothing.
    DoOnChange = false;
    for (int I = 0; I < N; ++I) {
        if (I < static_cast<int>(Params.size())) ShowValue(I, Params[static_cast<std::size_t>(I)]);
        // The value read is thrown away; the call is made for its effect on the control, which
        // gets its range hint and its invalid mark. A scratch copy keeps Params unchanged.
        TParam Scratch = I < static_cast<int>(Params.size()) ? Params[static_cast<std::size_t>(I)] : TParam{};
        ReadControl(I, Scratch);
        TRow& Row = FRowControls[static_cast<std::size_t>(I)];
        // Taken after ReadControl, since numbers, times and colours get their hint there. The
        // label and buttons receive a copy of the text and do not follow later changes of the
        // control's hint.
        const std::string& Hint = Row.Control->Hint();
        for (TControl* C :
             {static_cast<TControl*>(Row.Label), static_cast<TControl*>(Row.Edit), static_cast<TControl*>(Row.Default)})
            if (C) {
                C->SetShowHint(true);
                C->SetHint(Hint);
            }
        auto Change = [this](TObject* Sender) { ControlChange(Sender); };
        if (auto* Edit = dynamic_cast<TCustomEdit*>(Row.Control))
            Edit->OnChange = Change;
        else if (auto* Box = dynamic_cast<TCheckBox*>(Row.Control))
            Box->OnClick = Change;
        else if (auto* Combo = dynamic_cast<TComboBox*>(Row.Control))
            Combo->OnChange = Change;
    }
    DoOnChange = true;

    const int ButtonsWidth = ButtonOk->Width() + ButtonCancel->Width() + ButtonApply->Width() + 32;
    // At least wide enough for the three buttons, even with a single narrow column. The height
    // adds the same 24 pixels that were subtracted when the available rows were counted.
    SetClientSize(std::max(8 + FColumns * ColumnWidth, ButtonsWidth),
                  FRows * RowHeight + ButtonOk->Height() + Top + 24);
    if (MainIni()) {
        MainIni()->RegisterRW(TRWOptions::Of<&TfOptions::RWPosition>(this));
        FRegistered = true;
    }
    PlaceControls();
}

void TfOptions::PlaceControls() {
    const int W = ClientWidth(), H = ClientHeight();
    for (TDButton* B : {ButtonOk, ButtonCancel, ButtonApply}) B->SetTop(H - 8 - B->Height());
    Bevel2->SetTop(ButtonOk->Top() - 8 - Bevel2->Height());
    ComboBoxTemplate->SetWidth(std::max(16, W - 8 - ComboBoxTemplate->Left()));
    TControl* const Row[] = {ButtonOk, ButtonCancel, ButtonApply};
    PlaceButtons(Row, W, H);
    // Set again because PlaceButtons has been given the buttons and the line must sit 8 pixels
    // above where ButtonOk ends up.
    Bevel2->SetTop(ButtonOk->Top() - 8 - Bevel2->Height());
    // The left margin is repeated on the right: with W at 345 and Left at 8 the width is 329.
    for (TPanel* Bevel : {Bevel1, Bevel2}) Bevel->SetWidth(std::max(1, W - 2 * Bevel->Left()));
}

// Changes the control and never Params, so a shown value takes effect through Apply or OK. An
// index outside the table is ignored, and an option button has no value to show.
void TfOptions::ShowValue(int Index, const TParam& Param) {
    if (Index < 0 || Index >= static_cast<int>(Options.size())) return;
    const TOption& Option = Options[static_cast<std::size_t>(Index)];
    TControl* Control = OptionControl(Index);
    if (!Control) return;
    switch (Option.Typ) {
    case vsCheck:
        if (auto* Box = dynamic_cast<TCheckBox*>(Control)) Box->SetChecked(Param.Num != 0);
        break;
    case vsSpin: Control->SetText(NumberText(Param.Num)); break;
    case vsFloat: Control->SetText(ExtendedToText(Param.Float, ofLocale)); break;
    case vsCombo:
        if (auto* Combo = dynamic_cast<TComboBox*>(Control)) {
            // The reverse of the step in ReadControlValue: value 5 with Minimum 3 selects item 2.
            Combo->SetItemIndex(Param.Num - Option.Minimum);
            // The layer reports only the user's choice; a value shown here counts as a change too.
            if (DoOnChange) ControlChange(Combo);
        }
        break;
    case vsString:
    case vsFilename:
    case vsDirectory:
    case vsStrings: Control->SetText(Param.Str); break;
    case vsTime: Control->SetText(TimeText(Param.Num)); break;
    case vsColor: Control->SetText(ColorToString(Param.Num)); break;
    default: break;
    }
}

void TfOptions::ShowValues(std::span<const TParam> Values) {
    // A shorter list is allowed: three values for a table of five options change the first three
    // rows and leave the others as they are.
    const std::size_t N = std::min(Values.size(), Options.size());
    for (std::size_t I = 0; I < N; ++I) ShowValue(static_cast<int>(I), Values[I]);
}

// Compares the control with Param and writes Param if they differ, so the caller's choice of Param
// decides whether this is a check or a real change. It also updates the invalid mark and hint for
// the styles that have them. Input that cannot be evaluated leaves Param alone and returns false.
bool TfOptions::ReadControlValue(TControl* Control, const TOption& Option, TParam& Param) {
    if (!Control) return false;
    switch (Option.Typ) {
    case vsCheck: {
        auto* Box = dynamic_cast<TCheckBox*>(Control);
        // Compared as true or false, so a stored 1 with a checked box is no change and stays 1. A
        // box that is newly checked stores -1.
        if (!Box || Box->Checked() == (Param.Num != 0)) return false;
        Param.Num = Box->Checked() ? -1 : 0;
        return true;
    }
    case vsCombo: {
        auto* Combo = dynamic_cast<TComboBox*>(Control);
        if (!Combo) return false;
        const int Value = Combo->ItemIndex() + Option.Minimum;
        if (Value == Param.Num) return false;
        Param.Num = Value;
        return true;
    }
    case vsString:
    case vsFilename:
    case vsDirectory:
    case vsStrings: {
        const std::string Text = Control->Text();
        // A missing file or folder marks the control but does not stop the text from being stored.
        if (Option.Typ == vsFilename)
            MarkInvalidInput(*Control, !ExpandedFileExists(Text));
        else if (Option.Typ == vsDirectory)
            MarkInvalidInput(*Control, !ExpandedDirectoryExists(Text));
        if (Text == Param.Str) return false;
        Param.Str = Text;
        return true;
    }
    case vsColor: {
        const std::string Text = Control->Text();
        const std::optional<TColor> Color = StringToColor(Text);
        if (!Color) {
            MarkInvalidInput(*Control, true);
            Control->SetHint(Translated("Invalid color value.") + " " + Text);
            return false;
        }
        MarkInvalidInput(*Control, false);
        // Puts the default back in place of an error hint left by earlier input.
        Control->SetHint(HintPrefix() + ColorToString(Option.Default));
        if (*Color == Param.Num) return false;
        Param.Num = *Color;
        return true;
    }
    case vsSpin:
    case vsFloat:
    case vsTime: {
        const std::string Text = Control->Text();
        // Collects what the parser reports about the expression. Messages mark the control further
        // down but do not hold back the value: a parsed value that differs has by then been
        // written to Param.
        TParserMessages Messages;
        bool Changed = false;
        std::string Range;
        try {
            if (Option.Typ == vsSpin) {
                const S4 Value =
                    ParseInteger(Text, ifDisplay, Option.Minimum, Option.Default, Option.Maximum, 1, &Messages);
                Range = NumberText(Option.Default) + " [" + NumberText(Option.Minimum) + ".." +
                        NumberText(Option.Maximum) + "]";
                Changed = Value != Param.Num;
                if (Changed) Param.Num = Value;
            } else if (Option.Typ == vsFloat) {
                const double Value = static_cast<double>(
                    ParseExtended(Text, ifDisplay, Option.Minimum, Option.Default, Option.Maximum, &Messages));
                Range = NumberText(Option.Default) + " [" + NumberText(Option.Minimum) + ".." +
                        NumberText(Option.Maximum) + "]";
                Changed = Value != Param.Float;
                if (Changed) Param.Float = Value;
            } else {
                // Times are parsed unsigned, so negative limits are raised to 0 first. Minimum -5,
                // Default -1 and Maximum 1000 become 0, 0 and 1000.
                const U4 Min = static_cast<U4>(std::max(0, Option.Minimum));
                const U4 Max = static_cast<U4>(std::max(Option.Minimum, Option.Maximum) < 0 ? 0 : Option.Maximum);
                // The upper limit is never passed below Min, because std::clamp requires ordered
                // bounds.
                const U4 Def = std::clamp(static_cast<U4>(std::max(0, Option.Default)), Min, std::max(Min, Max));
                const U4 Value = ParseMsTime(Text, Min, Def, std::max(Min, Max), ifDisplay, &Messages);
                Range = TimeText(Def) + " [" + TimeText(Min) + ".." + TimeText(std::max(Min, Max)) + "]";
                // A stored whole number: values above its range stay at its top.
                const S4 Stored = static_cast<S4>(std::min<U4>(Value, INT32_MAX));
                Changed = Stored != Param.Num;
                if (Changed) Param.Num = Stored;
            }
        } catch (const std::exception& E) {
            // An evaluation that fails (division by zero, overflow) keeps the value.
            MarkInvalidInput(*Control, true);
            Control->SetHint(E.what());
            return false;
        }
        MarkInvalidInput(*Control, !Messages.IsEmpty());
        // The hint shows either the default with its range, such as "5 [0..10]" after the prefix,
        // or the parser's messages.
        Control->SetHint(Messages.IsEmpty() ? HintPrefix() + Range : Messages.ToString());
        return Changed;
    }
    default: return false;
    }
}

bool TfOptions::ReadControl(int Index, TParam& Param) {
    if (Index < 0 || Index >= static_cast<int>(Options.size())) return false;
    TControl* Control = OptionControl(Index);
    if (!Control) return false;
    return ReadControlValue(Control, Options[static_cast<std::size_t>(Index)], Param);
}

// Goes through all rows without stopping at the first change, because each pass also shows or
// hides that row's "<<" button and refreshes its marks. Reading into a copy leaves Params
// unchanged.
bool TfOptions::AnyChanged() {
    bool Result = false;
    const int N = static_cast<int>(std::min(Options.size(), Params.size()));
    for (int I = 0; I < N; ++I) {
        const TOption& Option = Options[static_cast<std::size_t>(I)];
        if (Option.Typ == vsButton) continue;
        TParam Copy = Params[static_cast<std::size_t>(I)];
        if (ReadControl(I, Copy)) Result = true;
        // Judged on the value now in the control; for input that cannot be evaluated, the copy
        // still holds the stored value.
        if (TDButton* Default = DefaultButton(I)) Default->SetVisible(!IsDefaultParam(Option, Copy));
    }
    return Result;
}

void TfOptions::UpdateApply() {
    ButtonApply->SetEnabled(AnyChanged());
}

// Writes the rows in table order and reports each one right after it is stored. A handler called
// for option 2 therefore sees the new value of 2 but still the old one of a changed option 3.
void TfOptions::ApplyChanges() {
    const int N = static_cast<int>(std::min(Options.size(), Params.size()));
    for (int I = 0; I < N; ++I) {
        if (Options[static_cast<std::size_t>(I)].Typ == vsButton) continue;
        // ReadControl comes first in the condition so that the value is stored even when no
        // handler is set.
        if (ReadControl(I, Params[static_cast<std::size_t>(I)]) && OptionChanged) OptionChanged(I);
    }
}

void TfOptions::ButtonOkClick(TObject*) {
    // The enabled state of Apply stands for "something differs". Closing the window is left to the
    // button's ModalResult.
    if (ButtonApply->Enabled()) ApplyChanges();
}

void TfOptions::ButtonApplyClick(TObject*) {
    ApplyChanges();
    // The controls are now compared with the values just stored, which normally turns Apply off
    // again.
    UpdateApply();
}

// Runs for each edit of a control. The changed row is read even while DoOnChange is off, so its
// mark and hint stay current; the pass over all rows waits for the flag.
void TfOptions::ControlChange(TObject* Sender) {
    auto* Component = dynamic_cast<TComponent*>(Sender);
    if (!Component) return;
    const int I = Component->Tag;
    if (I < 0 || I >= static_cast<int>(Params.size())) return;
    TParam Scratch = Params[static_cast<std::size_t>(I)];
    ReadControl(I, Scratch);
    if (DoOnChange) UpdateApply();
}

// Opens the value window for the row and puts an accepted result into the control. Params stays as
// it is until Apply or OK.
void TfOptions::EditButtonClick(TObject* Sender) {
    auto* Component = dynamic_cast<TComponent*>(Sender);
    if (!Component) return;
    const int I = Component->Tag;
    if (I < 0 || I >= static_cast<int>(std::min(Options.size(), Params.size()))) return;
    const TOption& Option = Options[static_cast<std::size_t>(I)];
    if (Option.Typ == vsFloat) {
        // A decimal number has no value window: its expression is edited as text.
        TControl* Control = OptionControl(I);
        std::string Text = Control->Text();
        // The text now in the control serves both as the starting value and as the default
        // offered.
        if (OptionDialogs().GetStr && OptionDialogs().GetStr(OptionCaption(Option), Text, Control->Text()))
            Control->SetText(Text);
        return;
    }
    TParam Copy = Params[static_cast<std::size_t>(I)];
    // Starts the window from what is typed now. If that cannot be evaluated, Copy keeps the stored
    // value and the window starts from there.
    ReadControl(I, Copy);
    if (EditOptionValue(Option, Copy)) ShowValue(I, Copy);
}

// Puts the default into the control without storing it. Apply is updated explicitly, so the result
// does not depend on whether the control reports a value set by code.
void TfOptions::DefaultButtonClick(TObject* Sender) {
    auto* Component = dynamic_cast<TComponent*>(Sender);
    if (!Component) return;
    const int I = Component->Tag;
    if (I < 0 || I >= static_cast<int>(Options.size())) return;
    TParam Scratch;
    DefaultParam(Options[static_cast<std::size_t>(I)], Scratch);
    ShowValue(I, Scratch);
    UpdateApply();
}

// An option button has no value to compare, so its click is reported at once, without waiting for
// Apply.
void TfOptions::OptionButtonClick(TObject* Sender) {
    auto* Component = dynamic_cast<TComponent*>(Sender);
    if (Component && OptionChanged) OptionChanged(Component->Tag);
}

void TfOptions::ComboBoxTemplateChange(TObject*) {
    const int Item = ComboBoxTemplate->ItemIndex();
    if (Item == 0) {
        // Params as it stands now: after an Apply these are the applied values, not those the
        // window opened with.
        ShowValues(Params);
    } else if (Item == 1) {
        TParams Defaults(Options.size());
        DefaultParams(Options, static_cast<int>(Options.size()), Defaults);
        ShowValues(Defaults);
    } else if (Item >= 2 && Item - 2 < static_cast<int>(Templates.size())) {
        // Templates start at item 2, so item 3 is Templates[1].
        ShowValues(Templates[static_cast<std::size_t>(Item - 2)].Params);
    }
    UpdateApply();
}

// Options, Params and Templates are views of the caller's data, which must outlive the call.
// Cancel does not take back what Apply has already written, so Params may have changed even when
// the result is false.
bool ShowOptionsDialog(const std::string& Caption, std::span<const TOption> Options,
                       std::span<const TOptionTemplate> Templates, TOptionChanged OptionChanged,
                       std::span<TParam> Params) {
    // The window lives for this call only, so it is made without owner and freed here.
    TComponentPtr<TfOptions> Window = MakeForm<TfOptions>();
    Window->SetCaption(Caption);
    Window->Options = Options;
    Window->Params = Params;
    Window->Templates = Templates;
    Window->OptionChanged = std::move(OptionChanged);
    Window->CreateControls();
    // Comes after CreateControls so that the option rows exist when the form is translated.
    if (Dictionary()) Dictionary()->TranslateForm(Window.get());
    const bool Ok = Window->ShowModal() == mrOk;
    Window->Close();
    return Ok;
}

// Edits Param directly, so EditButtonClick passes a copy. Decimal numbers return false here
// because that handler edits them as text.
bool EditOptionValue(const TOption& Option, TParam& Param) {
    const std::string Caption = OptionCaption(Option);
    const TOptionDialogs& Dialogs = OptionDialogs();
    switch (Option.Typ) {
    // Needs no window: the value is flipped, 0 to -1 and any other value to 0.
    case vsCheck: Param.Num = Param.Num != 0 ? 0 : -1; return true;
    case vsButton: return true;
    case vsFloat: return false;
    case vsString:
    case vsStrings: return Dialogs.GetStr && Dialogs.GetStr(Caption, Param.Str, Option.DefaultStr);
    case vsFilename: return SelectFileDialog(Param.Str, Caption, {}, false);
    case vsDirectory: return SelectFolderDialog(Param.Str, Caption);
    case vsTime:
        return Dialogs.GetTime && Dialogs.GetTime(Caption, Param.Num, Option.Minimum, Option.Default, Option.Maximum);
    case vsColor: {
        // The window works on a copy, so a refused choice leaves Param.Num unchanged.
        TColor Color = Param.Num;
        if (!Dialogs.GetColor || !Dialogs.GetColor(Caption, Color, Option.Default)) return false;
        Param.Num = Color;
        return true;
    }
    case vsSpin:
    // A list option is edited here as its stored number between Minimum and Maximum, not as a list
    // index from 0.
    case vsCombo: return GetNumber(Caption, Param.Num, Option.Minimum, Option.Default, Option.Maximum);
    default: throw EOptionError("Invalid option type.");
    }
}
