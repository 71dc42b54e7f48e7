#pragma once

// The number window: a whole number between a minimum and a maximum, typed as
// an expression, dragged on a track bar, stepped with the arrows or set by the
// four limit buttons. Without a callback the window is modal and hands the
// value back on OK; with one it stays on top, modeless, and reports every
// change at once (Cancel then restores the starting value through it).

#include "base/uTypes.h"
#include "controls/uDForm.h"
#include "platform/ui/StdControls.h"

#include <functional>
#include <memory>
#include <string>

class TDButton;
class TDMemo;
class TParserMessages;

// Reports a value of the modeless window.
using TOnApplyInt = void (*)(S8 Value);

enum TUpDownDirection : U1 { updNone, updUp, updDown };
using TUDChangingEventEx =
    std::function<void(TObject* Sender, bool& AllowChange, S2 NewValue, TUpDownDirection Direction)>;

// Two arrow buttons, one above the other, that step a position within
// Min..Max (-32768..32767), asking OnChangingEx first.
class TUpDown : public TPanel {
public:
    explicit TUpDown(TComponent* owner);

    S2 Position = 0;
    S2 Min = -32768;
    S2 Max = 32767;
    TUDChangingEventEx OnChangingEx;

    TDButton& ButtonUp() const { return *FUp; }
    TDButton& ButtonDown() const { return *FDown; }
    // What a click on one of the arrows does.
    void Step(TUpDownDirection Direction);
    void SetBounds(int left, int top, int width, int height) override;

private:
    TDButton* FUp;
    TDButton* FDown;
};

class TfGetInt : public TDForm {
public:
    explicit TfGetInt(TComponent* owner);
    ~TfGetInt() override;

    TLabeledEdit* EditInput;
    TUpDown* UpDown;
    TDButton* ButtonMin;
    TDButton* ButtonCur;
    TDButton* ButtonDef;
    TDButton* ButtonMax;
    TLabel* LabelNow;
    TDMemo* EditError;
    TPanel* Bevel1;
    TTrackBar* TrackBar;
    TLabel* LabelMin;
    TLabel* LabelMax;
    TDButton* ButtonOk;
    TDButton* ButtonCancel;
    TDButton* ButtonApply;

    void FormCreate(TObject* Sender);
    void EditInputChange(TObject* Sender);
    void TrackBarChange(TObject* Sender);
    void ButtonMinClick(TObject* Sender);
    void ButtonCurClick(TObject* Sender);
    void ButtonDefClick(TObject* Sender);
    void ButtonMaxClick(TObject* Sender);
    void UpDownChangingEx(TObject* Sender, bool& AllowChange, S2 NewValue, TUpDownDirection Direction);
    void SpinButton1DownClick(TObject* Sender);
    void SpinButton1UpClick(TObject* Sender);
    void ButtonOkClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);

    // The limits, the value at opening, the default and the value now.
    S8 MinValue() const { return TMinVal; }
    S8 CurValue() const { return TCurVal; }
    S8 DefValue() const { return TDefVal; }
    S8 MaxValue() const { return TMaxVal; }
    S8 NowValue() const { return NowVal; }
    // The track bar's page size and selection, which the layer's track bar
    // does not show.
    int TrackPageSize() const { return FTrackPageSize; }
    int TrackSelStart() const { return FTrackSelStart; }
    int TrackSelEnd() const { return FTrackSelEnd; }

private:
    friend bool GetNumber(const std::string& Caption, S8& Value, S8 Min, S8 Def, S8 Max, TOnApplyInt OnApply);

    void Open(const std::string& Caption, S8 Value, S8 Min, S8 Def, S8 Max, TOnApplyInt OnApply);
    void UpdateButtons();
    void UpdateEdit();
    void UpdateTrackBar();
    void ApplyValue();
    void SetNow(S8 Value);
    void StepDown();
    void StepUp();

    std::unique_ptr<TParserMessages> Messages;
    S8 TMinVal = 0, TCurVal = 0, TDefVal = 0, TMaxVal = 0;
    S8 NowVal = 0;
    TOnApplyInt OnApply = nullptr;
    int FTrackPageSize = 1;
    int FTrackSelStart = 0;
    int FTrackSelEnd = 0;
};

// Shows the shared window for Value. Without OnApply: True and the new value
// on OK, else False with Value unchanged. With OnApply: True at once, Value
// unchanged; the values go to OnApply only.
bool GetNumber(const std::string& Caption, S8& Value, S8 Min, S8 Def, S8 Max, TOnApplyInt OnApply = nullptr);
// The 32-bit form: the value and limits widened, the value written back.
bool GetNumber(const std::string& Caption, S4& Value, S4 Min, S4 Def, S4 Max, TOnApplyInt OnApply = nullptr);

// The shared window; nullptr before the first GetNumber and after its owner
// freed it.
TfGetInt* GetNumberWindow();

// Makes saving a JPEG with a positive quality ask for it in this window
// ("JPEG Quality", 1 to 100, default 90); Cancel saves nothing.
void InstallJpegQualityQuestion();
