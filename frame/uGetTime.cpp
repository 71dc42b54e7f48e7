/*
 * Edits a duration held as one signed 64-bit count of milliseconds in a single shared dialog. The
 * text field, the track bars, the arrows and the limit buttons all write that one value, and each
 * writer then refreshes the other controls from it. Change handlers are detached during a refresh,
 * so a control set by code does not feed back into the value. GetTime obtains the window, Open
 * must load limits and bar ranges before it is shown, and the result is read from the value
 * afterwards or goes out through the callback.
 */
#include "frame/uGetTime.h"

#include "base/uDictionary.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDMemo.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "frame/InputWindow.h"
#include "frame/uAPI.h"
#include "frame/uGetInt.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace {

constexpr S8 MsPerHour = 3600000;
constexpr S8 MsPerMinute = 60000;
constexpr S8 MsPerSecond = 1000;

// The holder is built on first use, and the destructor, GetTime and GetTimeWindow all reach the
// same one.
TSharedInputWindow<TfGetTime>& TheWindow() {
    static TSharedInputWindow<TfGetTime> Window;
    return Window;
}

// Saturates instead of narrowing: 2147483648 hours become 2147483647, where a plain cast would
// wrap to a negative position.
int ToTrack(S8 Value) {
    return static_cast<int>(std::clamp<S8>(Value, INT_MIN, INT_MAX));
}

// The typed text is read in 32-bit milliseconds: limits beyond that range are
// saturated, not cut to their low bits (which could put the maximum below the
// minimum).
U4 ToTypedLimit(S8 Value) {
    // For example -5 gives 0 and 5000000000 gives 4294967295, while a plain cast would make the
    // latter 705032704.
    return static_cast<U4>(std::clamp<S8>(Value, 0, UINT32_MAX));
}

TDButton* MakeButton(TfGetTime& Form, const char* Name, const char* Caption, int Left, int Top, int Width, int Height) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Form);
    Button->SetCaption(Caption);
    Button->SetBounds(Left, Top, Width, Height);
    return Button;
}

TLabel* MakeLabel(TfGetTime& Form, const char* Name, const char* Caption, int Left, int Top) {
    auto* Label = Form.Make<TLabel>();
    Label->SetName(Name);
    Label->SetParent(&Form);
    Label->SetCaption(Caption);
    Label->SetLeft(Left);
    Label->SetTop(Top);
    return Label;
}

// One row of the hours, minutes, seconds and milliseconds: the letter, the
// bar, the value right-aligned at ValueRight and the arrows.
struct TRow {
    TLabel* Letter;
    TTrackBar* Bar;
    TLabel* Value;
    TUpDown* Spin;
};

// Index must be 0 to 3, since it picks the name suffix as well as the place: 2 gives Top 96 + 72 =
// 168 and the names Label3, TrackBarS, LabelS and SpinButtonS. Step is in milliseconds.
TRow MakeRow(TfGetTime& Form, int Index, const char* Letter, int Step) {
    const std::string N = std::to_string(Index + 1);
    const char* Names[] = {"H", "M", "S", "D"};
    const std::string Part = Names[Index];
    const int Top = 96 + Index * 36;
    TRow Row{};
    Row.Letter = MakeLabel(Form, ("Label" + N).c_str(), Letter, 8, Top + 5);
    Row.Bar = Form.Make<TTrackBar>();
    Row.Bar->SetName("TrackBar" + Part);
    Row.Bar->SetParent(&Form);
    Row.Bar->SetBounds(24, Top, 248, 26);
    Row.Value = MakeLabel(Form, ("Label" + Part).c_str(), "0", 280, Top + 5);
    Row.Value->SetAlignment(taRightJustify);
    constexpr int ValueRight = 322;
    TLabel* Value = Row.Value;
    // Keeps the right edge at 322 while the number changes width: 14 pixels wide gives Left 308.
    // The lambda copies the pointer because Row no longer exists when it runs.
    Value->AfterAutoSize = [Value] { Value->SetLeft(ValueRight - Value->Width()); };
    Value->AdjustBounds();
    Row.Spin = Form.Make<TUpDown>();
    Row.Spin->SetName("SpinButton" + Part);
    Row.Spin->SetParent(&Form);
    Row.Spin->SetBounds(330, Top + 2, 17, 22);
    Row.Spin->Tag = Step;
    return Row;
}

} // namespace

TfGetTime::TfGetTime(TComponent* owner) : TDForm(owner) {
    SetName("fGetTime");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientSize(362, 283);

    EditInput = Make<TDEdit>();
    EditInput->SetName("EditInput");
    EditInput->SetParent(this);
    EditInput->SetBounds(8, 8, 161, 21);
    EditInput->SetMaxLength(15);

    ButtonMin = MakeButton(*this, "ButtonMin", "&Min", 177, 7, 40, 23);
    ButtonCur = MakeButton(*this, "ButtonCur", "&Cur", 221, 7, 40, 23);
    ButtonDef = MakeButton(*this, "ButtonDef", "&Def", 265, 7, 40, 23);
    ButtonMax = MakeButton(*this, "ButtonMax", "&Max", 309, 7, 40, 23);

    EditError = Make<TDMemo>();
    EditError->SetName("EditError");
    EditError->SetParent(this);
    EditError->SetBounds(8, 38, 346, 50);
    EditError->SetReadOnly(true);

    const TRow H = MakeRow(*this, 0, "H", 3600000);
    const TRow M = MakeRow(*this, 1, "M", 60000);
    const TRow S = MakeRow(*this, 2, "S", 1000);
    // These arrows step by 100 although the bar beside them moves by single milliseconds; the
    // other rows step by one of their own unit.
    const TRow D = MakeRow(*this, 3, "D", 100);
    Label1 = H.Letter, TrackBarH = H.Bar, LabelH = H.Value, SpinButtonH = H.Spin;
    Label2 = M.Letter, TrackBarM = M.Bar, LabelM = M.Value, SpinButtonM = M.Spin;
    Label3 = S.Letter, TrackBarS = S.Bar, LabelS = S.Value, SpinButtonS = S.Spin;
    Label4 = D.Letter, TrackBarD = D.Bar, LabelD = D.Value, SpinButtonD = D.Spin;
    TrackBarD->Frequency = 10;

    ButtonOk = MakeButton(*this, "ButtonOk", "&OK", 0, 0, 76, 24);
    ButtonOk->SetDefault(true);
    ButtonOk->ModalResult = mrOk;
    ButtonCancel = MakeButton(*this, "ButtonCancel", "&Cancel", 0, 0, 76, 24);
    ButtonCancel->SetCancel(true);
    ButtonCancel->ModalResult = mrCancel;
    ButtonApply = MakeButton(*this, "ButtonApply", "&Apply", 0, 0, 76, 24);
    ButtonApply->SetVisible(false);

    // Handlers are attached once every control exists, because each one also writes to controls
    // other than its sender.
    EditInput->OnChange = [this](TObject* Sender) { EditInputChange(Sender); };
    for (TTrackBar* Bar : {TrackBarH, TrackBarM, TrackBarS, TrackBarD})
        Bar->OnChange = [this](TObject* Sender) { TrackBarHMSDChange(Sender); };
    for (TUpDown* Spin : {SpinButtonH, SpinButtonM, SpinButtonS, SpinButtonD})
        Spin->OnChangingEx = [this](TObject* Sender, bool& Allow, S2 NewValue, TUpDownDirection Direction) {
            SpinButtonHMSDChangingEx(Sender, Allow, NewValue, Direction);
        };
    ButtonMin->OnClick = [this](TObject* Sender) { ButtonMinClick(Sender); };
    ButtonCur->OnClick = [this](TObject* Sender) { ButtonCurClick(Sender); };
    ButtonDef->OnClick = [this](TObject* Sender) { ButtonDefClick(Sender); };
    ButtonMax->OnClick = [this](TObject* Sender) { ButtonMaxClick(Sender); };
    ButtonOk->OnClick = [this](TObject* Sender) { ButtonOkClick(Sender); };
    ButtonCancel->OnClick = [this](TObject* Sender) { ButtonCancelClick(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };

    // EditInputChange uses this object without a check, so it must exist before the first change
    // of the text.
    Messages = std::make_unique<TParserMessages>();
}

// Forget comes first, so that the shared holder no longer refers to this window while its parts
// go. The components are destroyed in the body, where the members their handlers use are still
// alive.
TfGetTime::~TfGetTime() {
    TheWindow().Forget(this);
    DestroyComponents();
}

// The bottom buttons were made at 0, 0 and get their place here from the client size. Without a
// dictionary the captions stay as the constructor set them.
void TfGetTime::FormCreate(TObject*) {
    SetBackground(baGradient);
    TControl* const Row[] = {ButtonOk, ButtonCancel, ButtonApply};
    PlaceButtons(Row, ClientWidth(), ClientHeight());
    if (Dictionary()) Dictionary()->TranslateForm(this);
}

// A limit button is off when pressing it would change nothing, so opening at the default value
// turns off both Cur and Def.
void TfGetTime::UpdateButtons() {
    ButtonMin->SetEnabled(NowVal != TMinVal);
    ButtonCur->SetEnabled(NowVal != TCurVal);
    ButtonDef->SetEnabled(NowVal != TDefVal);
    ButtonMax->SetEnabled(NowVal != TMaxVal);
    const TSplitTime T = SplitMilliseconds(NowVal);
    LabelH->SetCaption(std::to_string(T.Hours));
    LabelM->SetCaption(std::to_string(T.Minutes));
    LabelS->SetCaption(std::to_string(T.Seconds));
    LabelD->SetCaption(std::to_string(T.Milliseconds));
}

// With OnChange attached, SetText would have the new text parsed straight back into NowVal. The
// format follows the maximum rather than the value, so it stays the same while the limits do.
void TfGetTime::UpdateEdit() {
    TDetached Detached(EditInput->OnChange);
    EditInput->SetText(DurationToText(NowVal, TMaxVal < MsPerHour ? 2 : 1, -3, false, ofLocale));
    EditInput->SelectAll();
    EditInput->Invalidate();
}

// All four handlers are detached before the first position is set, since TrackBarHMSDChange sums
// all the bars. Going from 0:59:59 to 1:00:00 would otherwise report 1:59:59 on the way.
void TfGetTime::UpdateTrackBars() {
    const TSplitTime T = SplitMilliseconds(NowVal);
    TDetached DetachedH(TrackBarH->OnChange);
    TDetached DetachedM(TrackBarM->OnChange);
    TDetached DetachedS(TrackBarS->OnChange);
    TDetached DetachedD(TrackBarD->OnChange);
    TrackBarH->SetPosition(ToTrack(T.Hours));
    TrackBarM->SetPosition(T.Minutes);
    TrackBarS->SetPosition(T.Seconds);
    TrackBarD->SetPosition(T.Milliseconds);
}

// Without a callback nothing is sent, and GetTime fetches NowVal after the modal run.
void TfGetTime::ApplyValue() {
    if (OnApply) OnApply(NowVal);
}

// Used by the buttons and arrows. Value is stored as given, so the arrows bound theirs before the
// call.
void TfGetTime::SetNow(S8 Value) {
    NowVal = Value;
    UpdateTrackBars();
    UpdateEdit();
    UpdateButtons();
    ApplyValue();
}

// Refreshes everything but the text field, because rewriting that would select the text under the
// typing user. If parsing throws, NowVal keeps its former value, and the refresh and the callback
// still run with it.
void TfGetTime::EditInputChange(TObject*) {
    {
        TDetached Detached(EditInput->OnChange);
        TArrayOfString Lines;
        try {
            const U4 Typed = ParseMsTime(EditInput->Text(), ToTypedLimit(TMinVal), ToTypedLimit(TDefVal),
                                         ToTypedLimit(TMaxVal), ifDisplay, Messages.get());
            // The typed value is at most 4294967295, so this clamp brings in limits beyond 32
            // bits: with a minimum of 5000000000 every readable text gives that minimum.
            NowVal = std::clamp<S8>(Typed, TMinVal, TMaxVal);
            Messages->ToStrings(Lines);
        } catch (const std::exception& E) {
            Messages->ToStrings(Lines);
            Lines.emplace_back(E.what());
        }
        EditError->SetLines(Lines);
        // The collector outlives this call, so messages left in it would show up again at the next
        // keystroke.
        Messages->Clear();
    }
    UpdateButtons();
    UpdateTrackBars();
    ApplyValue();
}

void TfGetTime::TrackBarHMSDChange(TObject*) {
    // The bars together can exceed the maximum: with a limit of 1:30:00, bars at 1 hour 45 minutes
    // give 6300000, which is cut to 5400000.
    const S8 Sum = S8(TrackBarH->Position()) * MsPerHour + S8(TrackBarM->Position()) * MsPerMinute +
                   S8(TrackBarS->Position()) * MsPerSecond + TrackBarD->Position();
    NowVal = std::clamp(Sum, TMinVal, TMaxVal);
    UpdateEdit();
    UpdateButtons();
    ApplyValue();
}

// The step is applied to the whole value, so it carries: seconds up at 0:00:59 gives 0:01:00.
// Overflow is tested before the comparison, because a wrapped Next would pass for one within the
// limits. From 3599950 with step 100 and maximum 3600000 the result is 3600000.
void TfGetTime::SpinButtonHMSDChangingEx(TObject* Sender, bool& AllowChange, S2, TUpDownDirection Direction) {
    AllowChange = true;
    const auto* Spin = dynamic_cast<const TComponent*>(Sender);
    const S8 Step = Spin ? Spin->Tag : 0;
    S8 Next = 0;
    if (Direction == updUp)
        SetNow(__builtin_add_overflow(NowVal, Step, &Next) || Next > TMaxVal ? TMaxVal : Next);
    else
        SetNow(__builtin_sub_overflow(NowVal, Step, &Next) || Next < TMinVal ? TMinVal : Next);
}

void TfGetTime::ButtonMinClick(TObject*) {
    SetNow(TMinVal);
}
void TfGetTime::ButtonCurClick(TObject*) {
    SetNow(TCurVal);
}
void TfGetTime::ButtonDefClick(TObject*) {
    SetNow(TDefVal);
}
void TfGetTime::ButtonMaxClick(TObject*) {
    SetNow(TMaxVal);
}

// With a callback the values have already gone out, so only closing is left. In the modal case the
// button's ModalResult ends the window.
void TfGetTime::ButtonOkClick(TObject*) {
    if (OnApply) Close();
}

// Acts only with a callback. The starting value is sent only if the present one differs from it,
// so an untouched window makes no call here.
void TfGetTime::ButtonCancelClick(TObject*) {
    if (!OnApply) return;
    if (NowVal != TCurVal) OnApply(TCurVal);
    Close();
}

// The maximum is raised to the minimum before the clamp, as std::clamp needs an ordered pair: Min
// 10 with Max 5 makes both 10. Ranges are set before positions.
void TfGetTime::Open(const std::string& Caption, S8 Value, S8 Min, S8 Def, S8 Max, TOnApplyTime Apply) {
    ButtonApply->SetEnabled(Apply != nullptr);
    OnApply = Apply;
    TMinVal = Min;
    TDefVal = Def;
    TMaxVal = std::max(Max, Min);
    TCurVal = std::clamp(Value, TMinVal, TMaxVal);
    NowVal = TCurVal;
    SetCaption(TranslateText(StripAccelerator(Caption)));
    {
        TDetached Detached(TrackBarH->OnChange);
        TrackBarH->SetRange(ToTrack(TMinVal / MsPerHour), ToTrack(TMaxVal / MsPerHour));
        // Subtracted in 64 bits, since the ends of the bar can lie at the limits of int.
        FHourTicks = S8(TrackBarH->Max()) - TrackBarH->Min() <= 112;
    }
    {
        TDetached Detached(TrackBarM->OnChange);
        // Below an hour the bar can carry the real limits: 90000 to 1500000 gives 1 to 25. From an
        // hour on the allowed minutes depend on the hours, so the bar is left full and the sum is
        // clamped instead.
        if (TMaxVal < MsPerHour)
            TrackBarM->SetRange(ToTrack(TMinVal / MsPerMinute), ToTrack(TMaxVal / MsPerMinute));
        else
            TrackBarM->SetRange(0, 59);
    }
    {
        TDetached Detached(TrackBarS->OnChange);
        if (TMaxVal < MsPerMinute)
            TrackBarS->SetRange(ToTrack(TMinVal / MsPerSecond), ToTrack(TMaxVal / MsPerSecond));
        else
            TrackBarS->SetRange(0, 59);
    }
    {
        TDetached Detached(TrackBarD->OnChange);
        if (TMaxVal < MsPerSecond)
            TrackBarD->SetRange(ToTrack(TMinVal), ToTrack(TMaxVal));
        else
            TrackBarD->SetRange(0, 1000);
    }
    // Messages of an earlier call say nothing about this value.
    EditError->Clear();
    // Shows the starting value without ApplyValue, so opening reports nothing to the callback.
    UpdateTrackBars();
    UpdateButtons();
    UpdateEdit();
}

bool GetTime(const std::string& Caption, S8& Value, S8 Min, S8 Def, S8 Max, TOnApplyTime OnApply) {
    TfGetTime& Form = TheWindow().Obtain();
    Form.Open(Caption, Value, Min, Def, Max, OnApply);
    const int Result = ShowInputWindow(Form, OnApply != nullptr, Form.EditInput);
    if (OnApply) return true;
    if (Result != mrOk) return false;
    Value = Form.NowVal;
    return true;
}

// Wide still holds the old value after a cancel, so writing it back changes nothing. The limits
// fit 32 bits, and so does a value between them.
bool GetTime(const std::string& Caption, U4& Value, U4 Min, U4 Def, U4 Max, TOnApplyTime OnApply) {
    S8 Wide = Value;
    const bool Result = GetTime(Caption, Wide, Min, Def, Max, OnApply);
    Value = static_cast<U4>(static_cast<U8>(Wide));
    return Result;
}

TfGetTime* GetTimeWindow() {
    return TheWindow().Get();
}
