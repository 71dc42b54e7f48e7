#pragma once

// The application object: opens the display, owns the forms made through
// CreateForm (the first is the main form), runs the message loop with its
// idle handler until the main form closes, reports activation of the
// application as a whole, runs calls from other threads on the main thread
// and shows exceptions in the standard error box.

#include "platform/os/Cancel.h"
#include "platform/ui/Component.h"
#include "platform/ui/Form.h"

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <vector>

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Opens the display; without one says so on standard error (unless SayWhyNot is false) and
    // returns false.
    bool Initialize(bool SayWhyNot = true);
    bool DisplayOpen() const { return FDisplayOpen; }
    // The name of the open display as the connection took it (":1.0"); empty when none is open.
    std::string DisplayName() const;

    // The title of the error box and of messages; the program's name at first.
    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string value) { FTitle = std::move(value); }

    // The class every window of the program gives the window manager (WM_CLASS:
    // instance and class name), by which task bars group its windows and match
    // them to its desktop entries. At first the program's file name and the same
    // with a capital; set before the first window is shown.
    void SetWindowClass(std::string instanceName, std::string className);
    const std::string& WindowInstanceName() const { return FWindowInstance; }
    const std::string& WindowClassName() const { return FWindowClass; }

    template <class T, class... Args> T* CreateForm(Args&&... args) {
        T* form = Make<T>(std::forward<Args>(args)...);
        form->DoCreate();
        if (!FMainForm) FMainForm = form;
        return form;
    }
    TForm* MainForm() const { return FMainForm; }

    // Shows the main form and processes messages until it closes or Terminate.
    void Run();
    // One round of the loop: pending events and main-thread calls, or else
    // the idle handler, then a wait: for the next message when it is done,
    // else a millisecond at most; none when the application ends or waiting
    // says the caller's loop is over. Damaged windows are drawn every round.
    // With waiting given, the wait ends after a tenth of a second at the
    // latest, so that a condition changed by another thread is seen.
    void HandleMessage(const std::function<bool()>& waiting = {});
    // Handles what is pending (events, timers, main-thread calls) without waiting.
    void ProcessMessages();
    // Draws what the window system asks to be drawn and what the program
    // damaged, and handles nothing else: input, timers and main-thread calls
    // stay queued. For long runs that take no input but must stay painted.
    // With a form just shown, first waits (half a second at most) until the
    // window system has exposed its window, so that it can be drawn at all.
    void ProcessPaintMessages(TForm* shown = nullptr);
    // Also what SIGTERM and SIGHUP do once the display is open.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // The end of the session (SIGTERM, SIGHUP, the display lost): the main form
    // is closed as by its user (its close query and close events run), then the
    // loop ends, also where the form would not close.
    void EndSession();
    // The loop ended by the main form's close: modal windows (the end's own
    // messages) may run once more. Not after the session's end or the loss of
    // the display, where nobody would answer them.
    void AllowModalWindowsAfterClose();
    // The X connection broke: the loop ends the session, nothing more is drawn or shown.
    void DisplayLost();
    bool DisplayWasLost() const { return FDisplayLost; }
    // Destroys the forms made by CreateForm (OnDestroy first), last first.
    void Finalize();

    // Runs whenever the queue is empty; leaving Done false calls it again at
    // once instead of waiting for the next message.
    TIdleEvent OnIdle;

    // The application is active while one of its windows has the focus.
    bool Active() const { return FActive; }
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    // Further listeners (timers, file watch); the handle removes one again.
    int AddActivationHandler(std::function<void(bool Active)> handler);
    void RemoveActivationHandler(int handle);
    // Listeners told before a message window shows (the error box, a program's message dialog), so
    // that a window that stays on top can step aside for it; the handle removes one again.
    int AddMessageHandler(std::function<void()> handler);
    void RemoveMessageHandler(int handle);
    // What each message window calls as it shows.
    void MessageWindowShowing();
    // What the first focus on one of our windows (or the loss of the last) does;
    // direct calls for tests and for programs that know better.
    void Activate();
    void Deactivate();

    // OnException, when set, takes the place of the error box.
    TExceptionEvent OnException;
    void HandleException(TObject* sender, const std::exception& e);
    void ShowException(const std::exception& e);
    // The standard error box: the title and an OK button (standard error
    // when no display is open). It ends as any modal window does when the
    // application ends (an end signal, the display lost).
    void ShowErrorBox(const std::string& message);

private:
    void LoopRound(const std::function<bool()>& waiting, bool bounded);
    void WaitForMessage(bool bounded);
    void FireActivation(bool active);

    // Read by workers (main-thread calls, waits).
    std::atomic<bool> FDisplayOpen{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FDisplayLost{false};
    bool FEndPending = false;
    bool FEndingSession = false;
    bool FActive = false;
    std::string FTitle;
    std::string FWindowInstance;
    std::string FWindowClass;
    TForm* FMainForm = nullptr;
    std::vector<std::pair<int, std::function<void(bool)>>> FActivationHandlers;
    std::vector<std::pair<int, std::function<void()>>> FMessageHandlers;
    int FNextHandle = 1;
};

TApplication& Application();

// The error box's text of an exception message: a full stop is added unless
// the message ends in one or in a sign below it ("!", ",", ...).
std::string ErrorBoxText(const std::string& message);

// Queues a call for the main thread (any thread may call it); it runs in the
// message loop or in ProcessMessages.
void QueueMainThreadCall(std::function<void()> call);
// Runs a call on the main thread and waits for it to end; on the main thread,
// or where no display was ever open, it runs at once (once a display was lost,
// the main thread still runs it). An exception of the call is rethrown
// to the caller. Fits the base library's main-thread call hook.
void RunOnMainThread(const std::function<void()>& call);
// Runs the queued main-thread calls (main thread; the loop does it).
void RunQueuedMainThreadCalls();

// How a thread waits for work of platform::RunWaiting: on the main thread it goes on serving the
// windows (input, paints, timers, main-thread calls; only the calls once the display is gone);
// on another thread it only waits. stop is asked about ten times a second.
platform::WaitOptions ServingMessages(const std::function<bool()>& stop = {});

// Whether the keyboard's Scroll Lock light is on; false without a display.
bool KeyboardScrollLock();
