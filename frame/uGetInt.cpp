/*
 * Keeps one whole number, NowVal, in step across a text field, a track bar, arrows and limit
 * buttons. GetNumber obtains the shared form, Open loads the limits and starting value, and
 * ShowInputWindow runs it; a modal run returns the value through the reference, a modeless one
 * through OnApply. Each input path stores NowVal, refreshes the other controls and ends in
 * ApplyValue. OnChange is detached while code writes to a control, or one update would set off the
 * next.
 */
#include "frame/uGetInt.h"

#include "base/uDictionary.h"
#include "base/uStrings.h"
#include "controls/uDButton.h"
#include "controls/uDMemo.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "frame/InputWindow.h"
#include "frame/uAPI.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <climits>

namespace {

TSharedInputWindow<TfGetInt>& TheWindow() {
    static TSharedInputWindow<TfGetInt> Window;
    return Window;
}

// The track bar works in int, so a 64-bit value beyond that is shown at the nearest end:
// 5000000000 gives 2147483647. NowVal itself keeps the full value.
int ToTrack(S8 Value) {
    return static_cast<int>(std::clamp<S8>(Value, INT_MIN, INT_MAX));
}

TDButton* MakeButton(TfGetInt& Form, TWinControl& Parent, const char* Name, const char* Caption, int Left, int Top,
                     int Width, int Height) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Parent);
    Button->SetCaption(Caption);
    Button->SetBounds(Left, Top, Width, Height);
    return Button;
}

TLabel* MakeLabel(TfGetInt& Form, TWinControl& Parent, const char* Name, int Left, int Top) {
    auto* Label = Form.Make<TLabel>();
    Label->SetName(Name);
    Label->SetParent(&Parent);
    Label->SetLeft(Left);
    Label->SetTop(Top);
    return Label;
}

} // namespace

TUpDown::TUpDown(TComponent* owner) : TPanel(owner) {
    SetBevelOuter(bvNone);
    FUp = Make<TDButton>();
    FUp->SetName("ButtonUp");
    FUp->SetParent(this);
    FUp->SetCaption("Up");
    FUp->OnClick = [this](TObject*) { Step(updUp); };
    FDown = Make<TDButton>();
    FDown->SetName("ButtonDown");
    FDown->SetParent(this);
    FDown->SetCaption("Down");
    FDown->OnClick = [this](TObject*) { Step(updDown); };
    SetBounds(0, 0, 17, 21);
}

// Next is an int, so a step up from 32767 gives 32768 without wrapping and is clamped back to Max.
// The handler is asked even when the clamped value equals Position.
void TUpDown::Step(TUpDownDirection Direction) {
    const int Next = Direction == updUp ? Position + 1 : Position - 1;
    const S2 NewValue = static_cast<S2>(std::clamp<int>(Next, Min, Max));
    bool Allow = true;
    if (OnChangingEx) OnChangingEx(this, Allow, NewValue, Direction);
    if (Allow) Position = NewValue;
}

void TUpDown::SetBounds(int left, int top, int width, int height) {
    TPanel::SetBounds(left, top, width, height);
    const int Half = height / 2;
    FUp->SetBounds(0, 0, width, Half);
    FDown->SetBounds(0, Half, width, height - Half);
}

TfGetInt::TfGetInt(TComponent* owner) : TDForm(owner) {
    SetName("fGetInt");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientSize(335, 193);
    TFont Font;
    Font.Name = "MS Sans Serif";
    Font.SetSize(8);
    SetFont(Font);

    EditInput = Make<TLabeledEdit>();
    EditInput->SetName("EditInput");
    EditInput->SetParent(this);
    EditInput->SetBounds(8, 24, 161, 21);
    EditInput->EditLabel().SetCaption("&Value");
    EditInput->SetMaxLength(15);
    EditInput->SetText("0");

    UpDown = Make<TUpDown>();
    UpDown->SetName("UpDown");
    UpDown->SetParent(this);
    UpDown->SetBounds(169, 24, 17, 21);

    ButtonMin = MakeButton(*this, *this, "ButtonMin", "&Min", 195, 24, 30, 21);
    ButtonCur = MakeButton(*this, *this, "ButtonCur", "C&ur", 229, 24, 30, 21);
    ButtonDef = MakeButton(*this, *this, "ButtonDef", "&Def", 263, 24, 30, 21);
    ButtonMax = MakeButton(*this, *this, "ButtonMax", "M&ax", 297, 24, 30, 21);

    LabelNow = MakeLabel(*this, *this, "LabelNow", 8, 50);

    EditError = Make<TDMemo>();
    EditError->SetName("EditError");
    EditError->SetParent(this);
    EditError->SetBounds(8, 66, 319, 40);
    EditError->SetReadOnly(true);

    Bevel1 = Make<TPanel>();
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetBevelOuter(bvLowered);
    Bevel1->SetBounds(8, 110, 319, 32);
    TrackBar = Make<TTrackBar>();
    TrackBar->SetName("TrackBar");
    TrackBar->SetParent(Bevel1);
    TrackBar->SetBounds(4, 4, 311, 24);

    LabelMin = MakeLabel(*this, *this, "LabelMin", 8, 144);
    LabelMax = MakeLabel(*this, *this, "LabelMax", 8, 144);
    LabelMax->SetAlignment(taRightJustify);
    // Right-aligned: the label keeps its right edge at the bevel's as its text changes.
    LabelMax->AfterAutoSize = [this] { LabelMax->SetLeft(Bevel1->Left() + Bevel1->Width() - LabelMax->Width()); };

    // The bottom buttons get only their size here; FormCreate hands them to PlaceButtons for their
    // position. ModalResult ends a modal run, while the two click handlers act only in a modeless
    // one.
    ButtonOk = MakeButton(*this, *this, "ButtonOk", "&OK", 0, 0, 76, 24);
    ButtonOk->SetDefault(true);
    ButtonOk->ModalResult = mrOk;
    ButtonCancel = MakeButton(*this, *this, "ButtonCancel", "&Cancel", 0, 0, 76, 24);
    ButtonCancel->SetCancel(true);
    ButtonCancel->ModalResult = mrCancel;
    ButtonApply = MakeButton(*this, *this, "ButtonApply", "&Apply", 0, 0, 76, 24);
    ButtonApply->SetVisible(false);

    // Attached after the starting text is set, so that SetText("0") above cannot run
    // EditInputChange while Messages is still null.
    EditInput->OnChange = [this](TObject* Sender) { EditInputChange(Sender); };
    UpDown->OnChangingEx = [this](TObject* Sender, bool& Allow, S2 NewValue, TUpDownDirection Direction) {
        UpDownChangingEx(Sender, Allow, NewValue, Direction);
    };
    ButtonMin->OnClick = [this](TObject* Sender) { ButtonMinClick(Sender); };
    ButtonCur->OnClick = [this](TObject* Sender) { ButtonCurClick(Sender); };
    ButtonDef->OnClick = [this](TObject* Sender) { ButtonDefClick(Sender); };
    ButtonMax->OnClick = [this](TObject* Sender) { ButtonMaxClick(Sender); };
    TrackBar->OnChange = [this](TObject* Sender) { TrackBarChange(Sender); };
    ButtonOk->OnClick = [this](TObject* Sender) { ButtonOkClick(Sender); };
    ButtonCancel->OnClick = [this](TObject* Sender) { ButtonCancelClick(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };

    Messages = std::make_unique<TParserMessages>();
    if (Dictionary()) Dictionary()->TranslateForm(this);
}

TfGetInt::~TfGetInt() {
    // Forget comes first so that TheWindow no longer hands out this form. The controls then go
    // while the form's members still exist, since their handlers capture this.
    TheWindow().Forget(this);
    DestroyComponents();
}

void TfGetInt::FormCreate(TObject*) {
    SetBackground(baGradient);
    TControl* const Row[] = {ButtonOk, ButtonCancel, ButtonApply};
    PlaceButtons(Row, ClientWidth(), ClientHeight());
}

// A limit button is enabled only while it would change the value: with NowVal and TMinVal both 1,
// ButtonMin is grey.
void TfGetInt::UpdateButtons() {
    ButtonMin->SetEnabled(NowVal != TMinVal);
    ButtonCur->SetEnabled(NowVal != TCurVal);
    ButtonDef->SetEnabled(NowVal != TDefVal);
    ButtonMax->SetEnabled(NowVal != TMaxVal);
    LabelNow->SetCaption(std::to_string(NowVal));
    LabelNow->Invalidate();
}

void TfGetInt::UpdateEdit() {
    TDetached Detached(EditInput->OnChange);
    EditInput->SetText(std::to_string(NowVal));
    EditInput->SelectAll();
    EditInput->Invalidate();
}

void TfGetInt::UpdateTrackBar() {
    TDetached Detached(TrackBar->OnChange);
    TrackBar->SetPosition(ToTrack(NowVal));
    TrackBar->Invalidate();
}

void TfGetInt::ApplyValue() {
    if (OnApply) OnApply(NowVal);
}

// The value is stored as given, without clamping; StepUp and StepDown test the limits before they
// call. NowVal is set first because the updates below read it.
void TfGetInt::SetNow(S8 Value) {
    NowVal = Value;
    UpdateTrackBar();
    UpdateEdit();
    UpdateButtons();
    ApplyValue();
}

void TfGetInt::EditInputChange(TObject*) {
    {
        TDetached Detached(EditInput->OnChange);
        std::vector<std::string> Lines;
        try {
            // If the parse throws, the assignment does not happen: NowVal keeps its last value,
            // and that is what is reported below.
            NowVal = ParseInt64(EditInput->Text(), ifDisplay, TMinVal, NowVal, TMaxVal, 1, Messages.get());
            Messages->ToStrings(Lines);
        } catch (const std::exception& E) {
            // An evaluation error ("1/0") is a message about the text, as a parse problem is.
            Messages->ToStrings(Lines);
            Lines.emplace_back(E.what());
        }
        EditError->SetLines(Lines);
        Messages->Clear();
    }
    UpdateButtons();
    UpdateTrackBar();
    ApplyValue();
}

// The position is the value itself, without scaling, so dragging yields only values within int.
// The bar is not written back, unlike in SetNow.
void TfGetInt::TrackBarChange(TObject*) {
    NowVal = TrackBar->Position();
    UpdateButtons();
    UpdateEdit();
    ApplyValue();
}

void TfGetInt::ButtonMinClick(TObject*) {
    SetNow(TMinVal);
}
void TfGetInt::ButtonCurClick(TObject*) {
    SetNow(TCurVal);
}
void TfGetInt::ButtonDefClick(TObject*) {
    SetNow(TDefVal);
}
void TfGetInt::ButtonMaxClick(TObject*) {
    SetNow(TMaxVal);
}

// Testing before adding keeps NowVal + 1 from overflowing when TMaxVal is the largest S8; StepDown
// does the same at the lower end.
void TfGetInt::StepUp() {
    if (NowVal < TMaxVal) SetNow(NowVal + 1);
}

void TfGetInt::StepDown() {
    if (NowVal > TMinVal) SetNow(NowVal - 1);
}

// The arrows' 16-bit Position and NowVal are separate counts. Only Direction is used here, so
// stepping works past the 16-bit range, for example from 40000 to 40001.
void TfGetInt::UpDownChangingEx(TObject*, bool& AllowChange, S2, TUpDownDirection Direction) {
    AllowChange = true;
    if (Direction == updUp)
        StepUp();
    else
        StepDown();
}

void TfGetInt::SpinButton1DownClick(TObject*) {
    StepDown();
}
void TfGetInt::SpinButton1UpClick(TObject*) {
    StepUp();
}

void TfGetInt::ButtonOkClick(TObject*) {
    if (OnApply) Close();
}

// In a modeless window the callback has already received later values, so the starting one is sent
// again to undo them, unless NowVal equals it. A modal cancel needs nothing here, since GetNumber
// leaves Value alone.
void TfGetInt::ButtonCancelClick(TObject*) {
    if (!OnApply) return;
    if (NowVal != TCurVal) OnApply(TCurVal);
    Close();
}

void TfGetInt::Open(const std::string& Caption, S8 Value, S8 Min, S8 Def, S8 Max, TOnApplyInt Apply) {
    ButtonApply->SetEnabled(Apply != nullptr);
    OnApply = Apply;
    TMinVal = Min;
    TCurVal = Value;
    TDefVal = Def;
    // A Max below Min is raised to it, since std::clamp needs ordered bounds: Min 10 and Max 5
    // leave only 10. The starting value is then pulled into the range, and Cancel goes back to
    // this clamped value.
    TMaxVal = std::max(Max, Min);
    TCurVal = std::clamp(TCurVal, TMinVal, TMaxVal);
    NowVal = TCurVal;
    SetCaption(TranslateText(StripAccelerator(Caption)));
    LabelMin->SetCaption(std::to_string(TMinVal));
    LabelMax->SetCaption(std::to_string(TMaxVal));
    LabelNow->SetCaption(std::to_string(NowVal));
    {
        // Detached because a new range may move the position, and TrackBarChange would then
        // overwrite NowVal.
        TDetached Detached(TrackBar->OnChange);
        // The difference as unsigned: it cannot overflow, Max being at least Min.
        const U8 Span = std::min<U8>(static_cast<U8>(TMaxVal) - static_cast<U8>(TMinVal), 0x3FFFFFFF);
        // Rounding up cuts the range into at most 20 steps unless Span was capped: 1 to 100 gives
        // Span 99 and a tick every 5. The cap keeps the result within int.
        TrackBar->Frequency = static_cast<int>((Span + 19) / 20);
        FTrackPageSize = TrackBar->Frequency;
        TrackBar->SetRange(ToTrack(TMinVal), ToTrack(TMaxVal));
        FTrackSelStart = FTrackSelEnd = ToTrack(TCurVal);
    }
    UpdateTrackBar();
    UpdateButtons();
    UpdateEdit();
    // Runs the opening text through the parser as if typed. This replaces the messages left in
    // EditError by the previous opening and, in a modeless window, reports the starting value at
    // once.
    EditInputChange(EditInput);
}

bool GetNumber(const std::string& Caption, S8& Value, S8 Min, S8 Def, S8 Max, TOnApplyInt OnApply) {
    TfGetInt& Form = TheWindow().Obtain();
    Form.Open(Caption, Value, Min, Def, Max, OnApply);
    const int Result = ShowInputWindow(Form, OnApply != nullptr, Form.EditInput);
    if (OnApply) return true;
    if (Result != mrOk) return false;
    Value = Form.NowVal;
    return true;
}

bool GetNumber(const std::string& Caption, S4& Value, S4 Min, S4 Def, S4 Max, TOnApplyInt OnApply) {
    S8 Wide = Value;
    const bool Result = GetNumber(Caption, Wide, Min, Def, Max, OnApply);
    // Result need not be tested, as Wide still holds the old Value unless a modal run ended with
    // OK. The casts keep the low 32 bits, so -1 stays -1.
    Value = static_cast<S4>(static_cast<U4>(static_cast<U8>(Wide)));
    return Result;
}

TfGetInt* GetNumberWindow() {
    return TheWindow().Get();
}

// The question is modal, as no callback is passed, and Quality changes only on OK. A quality
// outside the limits opens clamped: 150 is shown as 100.
void InstallJpegQualityQuestion() {
    SetJpegQualityQuestion([](int& Quality) {
        S4 Value = Quality;
        if (!GetNumber("JPEG Quality", Value, 1, 90, 100)) return false;
        Quality = Value;
        return true;
    });
}
