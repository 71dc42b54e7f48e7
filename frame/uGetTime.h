#pragma once

// The duration window: milliseconds typed as a time text ("1:30", "2:00:00.5")
// or set with a track bar and arrows for each of hours, minutes, seconds and
// milliseconds, and with the four limit buttons. Without a callback the window
// is modal and hands the value back on OK; with one it stays on top, modeless,
// and reports every change at once (Cancel then restores the starting value).

#include "base/uTypes.h"
#include "controls/uDForm.h"
#include "platform/ui/StdControls.h"

#include <memory>
#include <string>

class TDButton;
class TDEdit;
class TDMemo;
class TParserMessages;
class TUpDown;
enum TUpDownDirection : U1;

// Reports a value (milliseconds) of the modeless window.
using TOnApplyTime = void (*)(S8 Value);

class TfGetTime : public TDForm {
public:
    explicit TfGetTime(TComponent* owner);
    ~TfGetTime() override;

    TDEdit* EditInput;
    TDMemo* EditError;
    TDButton* ButtonMin;
    TDButton* ButtonCur;
    TDButton* ButtonDef;
    TDButton* ButtonMax;
    TLabel* Label1;
    TTrackBar* TrackBarH;
    TLabel* LabelH;
    TUpDown* SpinButtonH;
    TLabel* Label2;
    TTrackBar* TrackBarM;
    TLabel* LabelM;
    TUpDown* SpinButtonM;
    TLabel* Label3;
    TTrackBar* TrackBarS;
    TLabel* LabelS;
    TUpDown* SpinButtonS;
    TLabel* Label4;
    TTrackBar* TrackBarD;
    TLabel* LabelD;
    TUpDown* SpinButtonD;
    TDButton* ButtonOk;
    TDButton* ButtonCancel;
    TDButton* ButtonApply;

    void FormCreate(TObject* Sender);
    void EditInputChange(TObject* Sender);
    void TrackBarHMSDChange(TObject* Sender);
    // The step is the control's Tag.
    void SpinButtonHMSDChangingEx(TObject* Sender, bool& AllowChange, S2 NewValue, TUpDownDirection Direction);
    void ButtonMinClick(TObject* Sender);
    void ButtonCurClick(TObject* Sender);
    void ButtonDefClick(TObject* Sender);
    void ButtonMaxClick(TObject* Sender);
    void ButtonOkClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);

    // The limits, the value at opening, the default and the value now.
    S8 MinValue() const { return TMinVal; }
    S8 CurValue() const { return TCurVal; }
    S8 DefValue() const { return TDefVal; }
    S8 MaxValue() const { return TMaxVal; }
    S8 NowValue() const { return NowVal; }
    // Whether the hours bar shows its ticks, which the layer's track bar does not draw.
    bool HourTicks() const { return FHourTicks; }

private:
    friend bool GetTime(const std::string& Caption, S8& Value, S8 Min, S8 Def, S8 Max, TOnApplyTime OnApply);

    void Open(const std::string& Caption, S8 Value, S8 Min, S8 Def, S8 Max, TOnApplyTime OnApply);
    void UpdateButtons();
    void UpdateEdit();
    void UpdateTrackBars();
    void ApplyValue();
    void SetNow(S8 Value);

    std::unique_ptr<TParserMessages> Messages;
    S8 TMinVal = 0, TCurVal = 0, TDefVal = 0, TMaxVal = 0;
    S8 NowVal = 0;
    TOnApplyTime OnApply = nullptr;
    bool FHourTicks = false;
};

// Shows the shared window for Value (milliseconds). Without OnApply: True and
// the new value on OK, else False with Value unchanged. With OnApply: True at
// once, Value unchanged; the values go to OnApply only.
bool GetTime(const std::string& Caption, S8& Value, S8 Min, S8 Def, S8 Max, TOnApplyTime OnApply = nullptr);
// The 32-bit form: the value and limits unsigned, widened; the value written back.
bool GetTime(const std::string& Caption, U4& Value, U4 Min, U4 Def, U4 Max, TOnApplyTime OnApply = nullptr);

// The shared window; nullptr before the first GetTime and after its owner freed it.
TfGetTime* GetTimeWindow();
