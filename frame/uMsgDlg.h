#pragma once

// The one window through which every message reaches the user, and the list
// of every message posted since the start. The message routines hand their
// postings to AddMessage once InstallMessageDialog has made it their message
// window; a program without a display installs nothing and its messages go to
// standard error.

#include "base/uMsg.h"
#include "base/uTypes.h"
#include "controls/uDForm.h"
#include "controls/uDWinControl.h"

#include <functional>
#include <string>
#include <vector>

class TBevel;
class TDButton;
class TDEdit;
class TDLabel;
class TDTimer;
class TLabel;

enum TIgnoreAll : U1 { iaNone, iaSame, iaAll };

// One posted message.
struct TIgnore {
    TMessageLevel MsgType = mlNone;
    // Posted as a retry question; part of what makes a message a repeat.
    bool Retry = false;
    // The "Use Answer for All" choice made when it was answered.
    TIgnoreAll Ignore = iaNone;
    U1 Reserved = 0;
    // As posted, with its "%1".."%n".
    std::string Text;
    TArrayOfString Param;
    // From this byte on the text is shown as posted: lines that are not the
    // system's own text (neither translated nor read for "%k"); npos for none.
    std::size_t LiteralFrom = std::string::npos;
    // Index into Buttons of the answer; -1 while unanswered.
    int Res = -1;
    TArrayOfString Buttons;
    TDateTime DateTime = 0;
    // Seconds until the window closes by itself; 0 is no countdown.
    U2 TimeLeft = 0;
};

// The messages of the run, oldest first; only ever appended to.
std::vector<TIgnore>& MessageList();
// Set by answers given with "Use Answer for All"; never set back during the run.
TIgnoreAll& GlobalIgnore();
void FreeMessageList();

// The rules behind AddMessage and the answer buttons.
// The newest record answered for all with the same text, level and retry flag
// (parameters are not compared), or -1.
int FindRepeat(const std::vector<TIgnore>& List, const std::string& Text, bool Retry, TMessageLevel Level);
// The oldest unanswered record from index From on, or -1.
int FirstUnanswered(const std::vector<TIgnore>& List, int From = 0);
// Records answer Res for R with the toggle's state: pressed gives iaSame, or
// iaAll with Shift held, to R and to Global; not pressed clears R's choice
// and keeps Global. The countdown of R ends.
void RecordAnswer(TIgnore& R, int Res, bool AllPressed, bool ShiftDown, TIgnoreAll& Global);

// The shown text of a message: translated (a system error text stays as it
// is), every "%k" replaced by parameter k in single quotes; a "%" without a
// valid parameter number shows as "%". The part from LiteralFrom on follows
// as it stands. ParamStart holds, per parameter, the
// byte position of its last insertion (without the quote), or -1.
struct TMemoText {
    std::string Text;
    std::vector<int> ParamStart;
    std::vector<int> ParamLength;
};
TMemoText MemoText(const TIgnore& R);
// The highlight colour of parameter Index (0-based).
TColor ParamColor(int Index);

// Posts a message and, unless it is suppressed, a repeat answered for all, or
// the window is already open, shows it modally. The index of the chosen
// caption, or -1 when none was chosen.
int AddMessage(const std::string& Text, const TArrayOfString& Params, bool Retry, TMessageLevel Level,
               const TArrayOfString& Buttons, U2 TimeLeft, std::size_t LiteralFrom = std::string::npos);
// The captions of the set in TDlgButton order, 15 seconds; dbCancel when no button was chosen.
TDlgButton ShowMessageDlg(const std::string& Text, const TArrayOfString& Params, TMessageLevel Level,
                          TDlgButtons Buttons);
TDlgButton ShowMessageDlgNoParams(const std::string& Text, TMessageLevel Level, TDlgButtons Buttons);
// The window on the newest message, or "No message found." for an empty list.
void ShowMessageList();
// Creates the window when there is none and shows the messages, the newest
// first. The showing is that of the messages from index FirstOfShowing on
// (the posting that opens it and those posted while it is open): answering
// walks only through them, and older unanswered ones wait in the list.
void ShowMessageDialog(int FirstOfShowing);

// Makes AddMessage the message routines' window when the display is open; a
// run without a display keeps the default (standard error, no answer). True
// when installed. UninstallMessageDialog restores the default.
bool InstallMessageDialog();
void UninstallMessageDialog();

// The modal run of the window in AddMessage, replaceable for tests: it shows
// the list (newest message first) and returns when the window has closed.
// A seam: the modal run waits for a person; the list's and the answers' rules are tested without it.
using TMessageDialogRun = std::function<void()>;
void SetMessageDialogRun(TMessageDialogRun Run);
// True while a posting's window (or its replacement) runs.
bool MessageDialogOpen();

// The window's background under all controls: it shows the form's gradient
// and takes the mouse moves and clicks that land on the window itself.
class TMsgPane : public TCustomControl {
public:
    explicit TMsgPane(TComponent* Owner) : TCustomControl(Owner) {}

protected:
    void Paint(const TDeviceContext& DC) override;
};

// The level icon, drawn in place of the system's stock icons.
class TMsgIcon : public TDWinControl {
public:
    explicit TMsgIcon(TComponent* Owner) : TDWinControl(Owner) {}
    TMessageLevel Level() const { return FLevel; }
    void SetLevel(TMessageLevel Value) {
        if (Value == FLevel) return;
        FLevel = Value;
        Invalidate();
    }

protected:
    void FillBitmap() override;

private:
    TMessageLevel FLevel = mlNone;
};

// The read-only message text with its parameters bold and coloured, wrapped
// at word boundaries within the control's width (a word wider than that at
// a character); a text taller than the control scrolls by wheel, arrow keys
// or clicks on the bar.
class TMsgMemo : public TDWinControl {
public:
    explicit TMsgMemo(TComponent* Owner);

    void SetContent(TMemoText Content);
    const TMemoText& Content() const { return FContent; }
    std::string Text() const override { return FContent.Text; }
    bool ScrollBar() const { return FScrollBar; }
    void SetScrollBar(bool Value);
    int TopLine() const { return FTopLine; }
    // Clamped to the lines that exist.
    void ScrollBy(int Lines);

    // The shown lines as start and end byte of the text (the blanks at a
    // wrap belong to no line), for the width and scroll bar as they are now.
    const std::vector<std::pair<int, int>>& Lines();
    int LineHeight() const;
    int VisibleLines() const;
    // The width the text may take, and the width that line Index takes.
    int TextAreaWidth() const;
    int LineWidth(int Index);

protected:
    void FillBitmap() override;
    // Arrows and page keys scroll, Ctrl+C copies the whole text.
    void KeyDown(U2& Key, TShiftState Shift) override;
    bool WantSpecialKey(U2 Key) override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    static constexpr int BarWidth = 16;
    static constexpr int MarginLeft = 3;
    // Draws (or only measures) the text from Pos to End at X; the X after it.
    int DrawRun(TCanvas& C, int Pos, int End, int X, int Y, bool Draw) const;
    void Wrap();

    TMemoText FContent;
    // Start and end byte of every line.
    std::vector<std::pair<int, int>> FLines;
    // The text area width FLines were wrapped for; -1 when they are stale.
    int FWrapWidth = -1;
    bool FScrollBar = false;
    int FTopLine = 0;
};

class TfMsgDlg : public TDForm {
public:
    explicit TfMsgDlg(TComponent* owner);
    ~TfMsgDlg() override;

    TMsgPane* Pane;
    TBevel* Bevel1;
    TDLabel* LabelMessage;
    TDButton* ButtonLeft;
    TDButton* ButtonRight;
    TDEdit* EditIndex;
    TLabel* LabelX;
    TDEdit* PanelCount;
    TDButton* ButtonExit;
    TDButton* ButtonAll;
    TMsgIcon* Image;
    TDLabel* LabelTimeLeft;
    TDLabel* PanelTimeLeft;
    TDLabel* LabelCreated;
    TDLabel* PanelCreated;
    TMsgMemo* MemoMsg;
    TDTimer* Timer1;

    int ActItem = 0;
    // The first message of this showing; older ones are only paged to.
    int FirstOfShowing = 0;
    bool ShiftDown = false;
    // The answer buttons, reused between messages.
    std::vector<TDButton*> FButtons;
    // Milliseconds of the tick count.
    S8 NowTick = 0;
    S8 CountdownStart = 0;
    // The showing ended by its countdown.
    bool ClosedByItself = false;

    void ShowMessages();
    // Lays the window out for ActItem; a shown window keeps its centre.
    void ShowActItem();
    void FillMemo();
    void UpdateTimeLeft();
    void NextUnanswered();
    void ButtonClick(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void FormMouseMove();
    void FormClick();
    void LabelTimeLeftClick();
    void ButtonLeftClick(TObject* Sender);
    void EditIndexChange();
    void ButtonExitClick();
    void FormKeyDown(U2 Key);
    void FormKeyUp(U2 Key);

private:
    void Wire(TWinControl& Control);
    TDButton* AnswerButton(std::size_t Index);
    // Greys the index field with the problems as its hint, or shows it plain when there are none.
    void MarkIndex(const std::string& Problems);
    bool FAttachingIndex = false;
};

// The window while it exists, else nullptr.
TfMsgDlg* MsgDlg();
// The tick count of the countdown in milliseconds (the timers' clock).
S8 MsgDlgTickCount();
