#pragma once

// TfStatus: the small stay-on-top progress window of long runs. A run on the
// main thread sets the maximum and the progress and reads StopRequested after
// each item; a run through a thread pool hands the pool over, which Stop,
// Pause and Resume then control. An item that transfers a file reports its
// bytes, and the gauge and the times then count the part of it that is done.
// Closing the window (Escape, its close box) stops the run as Stop does.

#include "base/uTypes.h"
#include "controls/uDForm.h"

#include <functional>

class TThreadPool;
class TMenuItem;
class TDGauge;
class TDButton;
class TLabeledEdit;
class TTimer;

class TfStatus : public TDForm {
public:
    explicit TfStatus(TComponent* owner);
    ~TfStatus() override;

    TDGauge* DGauge = nullptr;
    TLabeledEdit* EditElapsedTime = nullptr;
    TLabeledEdit* EditRemainTime = nullptr;
    TLabeledEdit* EditTotalTime = nullptr;
    TDButton* ButtonResume = nullptr;
    TDButton* ButtonPause = nullptr;
    TDButton* ButtonStop = nullptr;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void ButtonStopClick(TObject* Sender);
    void ButtonPauseClick(TObject* Sender);
    void ButtonResumeClick(TObject* Sender);
    void UpdateTimes();
    // The times as they stand now: between two progress calls the elapsed time goes on (not
    // while paused) and the remaining time follows it.
    void ClockTick();

    // The clock of the last run, in milliseconds of the tick count.
    S8 StartTime = 0;
    S8 ElapsedTime = 0;
    S8 RemainTime = 0;
    S8 PauseTime = 0;

private:
    friend void ShowStatusWindow(TThreadPool* ThreadPool, TMenuItem* MenuItem);
    friend void CloseStatusWindow();
    friend void SetStatusMax(int Value);
    friend void SetStatusProgress(int Value);
    friend void SetStatusBytes(S8 Bytes, S8 Length);
    void ShowTimes();
    // Stop's work, without the close.
    void StopRun();
    // A close that is no stop: the run's own, or Stop's after its work.
    void CloseForRun();
    // The gauge from the items and the transfer of the item under way.
    void ShowGauge();
    // ElapsedTime and RemainTime at the tick At; FRemainKnown says whether there was anything to reckon from.
    void Reckon(S8 At);
    // The transfer's part of its item in thousandths; -1 when its length is not known.
    S4 TransferThousandths() const;
    TThreadPool* FThreadPool = nullptr;
    TMenuItem* FMenuItem = nullptr;
    TTimer* FClock = nullptr;
    // The clock was started (progress 0) and is not paused.
    bool FTicking = false;
    bool FPaused = false;
    // The gauge's maximum and position as the caller set them: items, not bytes.
    int FItems = 1024;
    int FDone = 0;
    // The tick count when the item under way began (its progress call).
    S8 FItemStart = 0;
    // The transfer of the item under way, from its first report on; it stays after its end
    // when it was complete, until the item is done.
    struct TTransfer {
        bool Reported = false;
        bool Running = false;
        S8 Bytes = 0;
        S8 Length = -1;
        // The rate is measured from the first bytes on (FirstBytes at the tick Start), so the
        // wait for the server's answer does not count.
        bool Flowing = false;
        S8 FirstBytes = 0;
        S8 Start = 0;
    } FTransfer;
    bool FRemainKnown = false;
    // The window is being closed by its program (CloseStatusWindow) or by Stop, not by the user.
    bool FClosingForRun = false;
};

// The pool and the menu item are remembered by the call that creates the
// window; later calls keep them. The menu item's check mark follows the
// window's visibility.
void ShowStatusWindow(TThreadPool* ThreadPool = nullptr, TMenuItem* MenuItem = nullptr);
// Hides the window; the instance is kept.
void CloseStatusWindow();
// Both do nothing while there is no window.
void SetStatusMax(int Value);
void SetStatusProgress(int Value);
// The item under way transfers a file: Bytes of Length received so far (Length 0 or less when it
// is not known); Bytes below 0 when the transfer ended. With a length the gauge and the remaining
// time count the item's part done at the transfer's rate; without one the gauge shows the bytes
// received beside the items' percentage. The next progress call ends the item's part. Nothing
// while there is no window.
void SetStatusBytes(S8 Bytes, S8 Length);
// Set by Stop without a pool (and by a close of the window by the user), cleared by ShowStatusWindow.
bool StopRequested();

// The window, nullptr before the first ShowStatusWindow.
TfStatus* StatusWindow();
// Frees the window (at the end of the program; the next show makes a new one).
void FreeStatusWindow();

// Milliseconds of the tick count the window measures with; tests replace it.
std::function<S8()>& StatusTickCount();
