#pragma once

// TfStatus: the small stay-on-top progress window of long runs. A run on the
// main thread sets the maximum and the progress and reads StopRequested after
// each item; a run through a thread pool hands the pool over, which Stop,
// Pause and Resume then control.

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
    friend void SetStatusProgress(int Value);
    void ShowTimes();
    TThreadPool* FThreadPool = nullptr;
    TMenuItem* FMenuItem = nullptr;
    TTimer* FClock = nullptr;
    // The clock was started (progress 0) and is not paused.
    bool FTicking = false;
    bool FPaused = false;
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
// Set by Stop without a pool, cleared by ShowStatusWindow.
bool StopRequested();

// The window, nullptr before the first ShowStatusWindow.
TfStatus* StatusWindow();
// Frees the window (at the end of the program; the next show makes a new one).
void FreeStatusWindow();

// Milliseconds of the tick count the window measures with; tests replace it.
std::function<S8()>& StatusTickCount();
