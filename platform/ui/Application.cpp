#include "platform/ui/Application.h"
#include "platform/ui/InputGuard.h"

#include "platform/os/Cancel.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"
#include "platform/ui/LostDisplay.h"
#include "platform/ui/ToolkitPreferences.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/XKBlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

struct MainThreadQueue {
    std::mutex Lock;
    std::deque<std::function<void()>> Calls;
    std::thread::id MainThread = std::this_thread::get_id();
};

MainThreadQueue& Queue() {
    static MainThreadQueue queue;
    return queue;
}

Fl_Window* FocusedWindow = nullptr;
// Seconds the loop waits for events between rounds of pending idle work; the
// idle handler sleeps its own share (the idle timer up to 40 ms).
constexpr double IdleWorkWait = 0.001;
unsigned WheelSerial = 0;

// SIGTERM (logout, kill), SIGHUP, SIGINT and SIGQUIT (the terminal's keys) end the program as a
// close of its window: the handler sets the program's end (every wait looks at it) and wakes the
// loop through a pipe, which then ends normally. Any number of them, in any order (a session
// manager sends SIGTERM and SIGHUP at once), is one end.
int EndPipe[2] = {-1, -1};
std::atomic<bool> EndRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnEndSignal(int) {
    EndRequested.store(true);
    platform::ProgramEnd().CancelFromSignal();
    const int saved = errno;
    if (EndPipe[1] >= 0 && ::write(EndPipe[1], "e", 1) < 0) {
        // Nothing to do in a signal handler; the flag is set.
    }
    errno = saved;
}

void EndSignalArrived(int fd, void*) {
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {}
    Application().EndSession();
}

void InstallEndSignals() {
    if (EndPipe[0] >= 0 || ::pipe2(EndPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    Fl::add_fd(EndPipe[0], FL_READ, EndSignalArrived);
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(signal, &action, nullptr);
}

// The X connection is gone (the server ended or the session closed): the
// program ends as a close of its window instead of exiting from inside Xlib.
// From here on nothing calls Xlib on the connection (it is not even closed).
int OnDisplayError(Display*) {
    return 0;
}

void OnDisplayLost(Display* display, void*) {
    Application().DisplayLost();
    // The call that found the loss returns through Xlib, which expects its lock held again.
    lost_display::RetakeLock(display);
}

void CheckDeactivation(void*) {
    if (!FocusedWindow) Application().Deactivate();
}

// A close of the main window that came while a menu or a modal window held the input: the toolkit
// drops it, so it is kept here and carried out once they are gone.
bool ClosePending = false;

bool InputHeld() {
    return Fl::grab() != nullptr || Fl::modal() != nullptr;
}

// Every focus change of a top-level window passes here before FLTK sees it.
int DispatchEvent(int event, Fl_Window* window) {
    if (event == FL_MOUSEWHEEL) ++WheelSerial;
    if (event == FL_CLOSE && window && InputHeld() && window != Fl::modal()) {
        const TForm* main = Application().MainForm();
        if (main && window == main->Widget()) ClosePending = true;
    }
    if (event == FL_FOCUS && window) {
        FocusedWindow = window;
        Application().Activate();
    } else if (event == FL_UNFOCUS && window == FocusedWindow) {
        // Moving between two of our windows loses the focus only for a moment.
        FocusedWindow = nullptr;
        Fl::remove_timeout(CheckDeactivation);
        Fl::add_timeout(0.1, CheckDeactivation);
    }
    return Fl::handle_(event, window);
}

} // namespace

namespace fltk_bridge {

Fl_Window* FocusedTopWindow() {
    return FocusedWindow;
}

void ForgetFocusedWindow(Fl_Window* window) {
    // A window that goes takes its focus along; a later window made at the
    // same address must not count as focused.
    if (!window || window != FocusedWindow) return;
    FocusedWindow = nullptr;
    Fl::remove_timeout(CheckDeactivation);
    Fl::add_timeout(0.1, CheckDeactivation);
}

unsigned WheelEventSerial() {
    return WheelSerial;
}

void HandleCurrentException() {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            Application().HandleException(nullptr, e);
        } catch (...) {
            Application().HandleException(nullptr, std::runtime_error("Unknown exception"));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", Application().Title().c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unknown exception\n", Application().Title().c_str());
    }
}

} // namespace fltk_bridge

TApplication::TApplication() : TComponent(nullptr), FTitle(program_invocation_short_name) {
    // Before any widget can ask the toolkit for its options.
    platform::KeepToolkitPreferencesInMemory();
    std::string className = FTitle;
    if (!className.empty()) className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    SetWindowClass(FTitle, className);
}

void TApplication::SetWindowClass(std::string instanceName, std::string className) {
    FWindowInstance = std::move(instanceName);
    FWindowClass = std::move(className);
    // The toolkit names its own windows (its message boxes) by one word and the
    // same with a capital: the instance name where that gives the class, else
    // the class name, which is what desktops match.
    std::string capitalised = FWindowInstance;
    if (!capitalised.empty())
        capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    Fl_Window::default_xclass(capitalised == FWindowClass ? FWindowInstance.c_str() : FWindowClass.c_str());
}

TApplication::~TApplication() = default;

TApplication& Application() {
    static TApplication application;
    return application;
}

bool TApplication::Initialize(bool SayWhyNot) {
    if (FDisplayOpen) return true;
    Queue().MainThread = std::this_thread::get_id();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        if (!SayWhyNot) return false;
        const char* name = XDisplayName(nullptr);
        std::fprintf(stderr, "%s: cannot open the display \"%s\"; this program needs a window system.\n",
                     FTitle.c_str(), name ? name : "");
        return false;
    }
    fl_open_display(display);
    FDisplayOpen = true;
    const char* resources = XResourceManagerString(display);
    platform::SetDisplayScale(platform::ScaleForDpi(platform::XftDpiOf(resources ? resources : "")));
    XSetIOErrorHandler(OnDisplayError);
    XSetIOErrorExitHandler(display, OnDisplayLost, nullptr);
    InstallEndSignals();
    // Enables Fl::awake from other threads; the loop releases the lock while it waits.
    Fl::lock();
    Fl::event_dispatch(DispatchEvent);
    platform::InstallInputGuards();
    Fl::background(212, 208, 200);
    Fl::background2(255, 255, 255);
    Fl::foreground(0, 0, 0);
    const TFont font;
    Fl_Tooltip::font(fltk_bridge::FlFontOf(font));
    Fl_Tooltip::size(fltk_bridge::FlSizeOf(font));
    Fl_Tooltip::color(fltk_bridge::ToFlColor(clInfoBk));
    Fl_Tooltip::textcolor(fltk_bridge::ToFlColor(clInfoText));
    fl_message_font(fltk_bridge::FlFontOf(font), fltk_bridge::FlSizeOf(font));
    Fl::scrollbar_size(platform::UnitsToPixels(Fl::scrollbar_size()));
    return true;
}

std::string TApplication::DisplayName() const {
    if (!FDisplayOpen || !fl_display) return {};
    const char* name = DisplayString(fl_display);
    return name ? name : "";
}

void TApplication::Run() {
    if (FMainForm && !FTerminated) FMainForm->Show();
    auto running = [this] { return !FTerminated && (!FMainForm || FMainForm->Visible()); };
    while (running()) LoopRound(running, false);
    // The closed window leaves the screen now, whatever the end does before it returns.
    if (FDisplayOpen) Fl::flush();
}

void TApplication::HandleMessage(const std::function<bool()>& waiting) {
    LoopRound(waiting, static_cast<bool>(waiting));
}

void TApplication::LoopRound(const std::function<bool()>& waiting, bool bounded) {
    if (FEndPending) {
        FEndPending = false;
        EndSession();
        return;
    }
    if (ClosePending && FMainForm && FMainForm->Visible() && !InputHeld()) {
        ClosePending = false;
        fltk_bridge::SafeCall([this] { FMainForm->Close(); });
        if (FDisplayOpen) Fl::flush();
        return;
    }
    if (FDisplayOpen && Fl::ready()) {
        Fl::check();
        RunQueuedMainThreadCalls();
        // What the events just handled damaged is drawn in this round (unless they lost the display).
        if (FDisplayOpen) Fl::flush();
        return;
    }
    RunQueuedMainThreadCalls();
    bool done = true;
    // The handler may replace or clear OnIdle while it runs.
    if (TIdleEvent idle = OnIdle) fltk_bridge::SafeCall([&] { idle(this, done); });
    if (FTerminated || (waiting && !waiting())) {
        if (FDisplayOpen) Fl::flush();
        return;
    }
    if (done)
        WaitForMessage(bounded);
    else if (FDisplayOpen)
        // Idle work is pending (animations, the idle timer): the windows it
        // damaged are drawn now, and events that came meanwhile are handled
        // after a short wait at most, so both go on with the mouse still.
        Fl::wait(IdleWorkWait);
}

void TApplication::WaitForMessage(bool bounded) {
    if (FDisplayOpen) {
        Fl::wait(bounded ? 0.1 : 1e20);
    } else {
        // Nothing but main-thread calls can arrive without a display.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TApplication::ProcessMessages() {
    if (FDisplayOpen) Fl::check();
    RunQueuedMainThreadCalls();
}

namespace {

// Paint requests and the window changes they follow; no input, no client messages.
Bool IsPaintEvent(Display*, XEvent* event, XPointer) {
    switch (event->type) {
    case Expose:
    case GraphicsExpose:
    case NoExpose:
    case MapNotify:
    case ReparentNotify:
    case ConfigureNotify: return True;
    default: return False;
    }
}

void HandlePaintEvents() {
    // The round trip brings the server's pending exposes into the queue.
    XSync(fl_display, False);
    if (!Application().DisplayOpen()) return;
    XEvent event;
    while (XCheckIfEvent(fl_display, &event, IsPaintEvent, nullptr)) fl_handle(event);
}

} // namespace

void TApplication::ProcessPaintMessages(TForm* shown) {
    if (!FDisplayOpen) return;
    HandlePaintEvents();
    // The toolkit draws no window before its first expose, which the server
    // sends once the window is viewable (through the window manager, later).
    Fl_Window* window = shown ? shown->Widget()->as_window() : nullptr;
    if (FDisplayOpen && window && window->shown()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (FDisplayOpen) {
            XWindowAttributes attributes{};
            const bool viewable =
                XGetWindowAttributes(fl_display, fl_xid(window), &attributes) && attributes.map_state == IsViewable;
            if (viewable || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            HandlePaintEvents();
        }
        if (FDisplayOpen) HandlePaintEvents();
    }
    if (FDisplayOpen) Fl::flush();
}

void TApplication::Terminate() {
    FTerminated = true;
    platform::ProgramEnd().Cancel();
    if (FDisplayOpen) Fl::awake();
}

void TApplication::AllowModalWindowsAfterClose() {
    if (!FEndingSession && !FEndPending && !FDisplayLost && FDisplayOpen && !EndRequested) FTerminated = false;
}

void TApplication::EndSession() {
    // Set first, so that a modal loop that runs meanwhile ends as cancelled
    // instead of waiting for an answer nobody gives, and every wait is cut.
    FTerminated = true;
    platform::ProgramEnd().Cancel();
    if (FMainForm && !FEndingSession) {
        FEndingSession = true;
        fltk_bridge::SafeCall([this] { FMainForm->Close(); });
    }
    if (FDisplayOpen) Fl::awake();
}

void TApplication::DisplayLost() {
    FDisplayLost = true;
    // Nothing is shown or waited for on the dead connection any more; the
    // loop ends the session in its next round, outside Xlib. The waits under
    // way are cut now, and none begins.
    FDisplayOpen = false;
    FEndPending = true;
    // The toolkit's windows are forgotten now, before anything hides or destroys one.
    lost_display::ForgetWindows();
    platform::ProgramEnd().Cancel();
}

void TApplication::Finalize() {
    DestroyComponents();
    FMainForm = nullptr;
}

int TApplication::AddActivationHandler(std::function<void(bool)> handler) {
    FActivationHandlers.emplace_back(FNextHandle, std::move(handler));
    return FNextHandle++;
}

void TApplication::RemoveActivationHandler(int handle) {
    std::erase_if(FActivationHandlers, [handle](const auto& entry) { return entry.first == handle; });
}

int TApplication::AddMessageHandler(std::function<void()> handler) {
    FMessageHandlers.emplace_back(FNextHandle, std::move(handler));
    return FNextHandle++;
}

void TApplication::RemoveMessageHandler(int handle) {
    std::erase_if(FMessageHandlers, [handle](const auto& entry) { return entry.first == handle; });
}

void TApplication::MessageWindowShowing() {
    // A handler may remove itself or others while this runs.
    const auto handlers = FMessageHandlers;
    for (const auto& entry : handlers) fltk_bridge::SafeCall([&] { entry.second(); });
}

void TApplication::Activate() {
    if (FActive) return;
    FActive = true;
    FireActivation(true);
}

void TApplication::Deactivate() {
    if (!FActive) return;
    FActive = false;
    FireActivation(false);
}

void TApplication::FireActivation(bool active) {
    const TNotifyEvent& event = active ? OnActivate : OnDeactivate;
    if (event) fltk_bridge::SafeCall([&] { event(this); });
    // A handler may remove itself or others while this runs.
    const auto handlers = FActivationHandlers;
    for (const auto& entry : handlers) fltk_bridge::SafeCall([&] { entry.second(active); });
}

void TApplication::HandleException(TObject* sender, const std::exception& e) {
    if (OnException)
        OnException(sender, e);
    else
        ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    ShowErrorBox(ErrorBoxText(e.what()));
}

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

void TApplication::ShowErrorBox(const std::string& message) {
    if (!FDisplayOpen) {
        std::fprintf(stderr, "%s: %s\n", FTitle.c_str(), message.c_str());
        return;
    }
    // A box of our own rather than the toolkit's alert, whose loop nothing ends:
    // an end signal or the loss of the display closes it as any modal window.
    using platform::UnitsToPixels;
    const int margin = UnitsToPixels(12), buttonWidth = UnitsToPixels(80), buttonHeight = UnitsToPixels(25),
              maxTextWidth = UnitsToPixels(480);
    fl_font(fl_message_font_, fl_message_size_);
    int textWidth = 0, textHeight = 0;
    fl_measure(message.c_str(), textWidth, textHeight, 0);
    if (textWidth > maxTextWidth) {
        textWidth = maxTextWidth;
        textHeight = 0;
        fl_measure(message.c_str(), textWidth, textHeight, 0);
    }
    textWidth = std::max(textWidth, UnitsToPixels(200));
    const int width = textWidth + 2 * margin;
    const int height = textHeight + 3 * margin + buttonHeight;
    Fl_Window box(width, height);
    box.copy_label(FTitle.c_str());
    // A label aligned left or right is drawn 3 pixels in from each side of its box (when the box is wider than
    // 11), so the box is that much wider than the measure: otherwise it wraps at a narrower width than measured
    // and its last line runs into the button.
    constexpr int labelInset = 3;
    Fl_Box text(margin - labelInset, margin, textWidth + 2 * labelInset, textHeight);
    text.copy_label(message.c_str());
    text.labelfont(fl_message_font_);
    text.labelsize(fl_message_size_);
    text.align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    Fl_Return_Button ok((width - buttonWidth) / 2, height - margin - buttonHeight, buttonWidth, buttonHeight, "OK");
    ok.callback([](Fl_Widget* widget, void*) { widget->window()->hide(); });
    box.end();
    box.set_modal();
    box.hotspot(&ok);
    MessageWindowShowing();
    box.show();
    while (box.shown() && !FTerminated && !FEndPending && FDisplayOpen) Fl::wait(0.25);
    if (FDisplayOpen) {
        box.hide();
        Fl::flush();
    }
}

void QueueMainThreadCall(std::function<void()> call) {
    MainThreadQueue& queue = Queue();
    {
        std::lock_guard lock(queue.Lock);
        queue.Calls.push_back(std::move(call));
    }
    if (Application().DisplayOpen()) Fl::awake();
}

void RunQueuedMainThreadCalls() {
    MainThreadQueue& queue = Queue();
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(queue.Lock);
            if (queue.Calls.empty()) return;
            call = std::move(queue.Calls.front());
            queue.Calls.pop_front();
        }
        fltk_bridge::SafeCall(call);
    }
}

void RunOnMainThread(const std::function<void()>& call) {
    // Without a display no loop may ever run the queue, and nothing shown needs the main thread,
    // so the call runs where it is. Not once the display is gone: the loop, a wait and the end
    // go on running the queue, and what the call touches belongs to the main thread.
    const bool noLoop = !Application().DisplayOpen() && !Application().DisplayWasLost();
    if (std::this_thread::get_id() == Queue().MainThread || noLoop) {
        call();
        return;
    }
    std::promise<void> finished;
    std::future<void> result = finished.get_future();
    QueueMainThreadCall([&call, &finished] {
        try {
            call();
            finished.set_value();
        } catch (...) {
            finished.set_exception(std::current_exception());
        }
    });
    result.get();
}

platform::WaitOptions ServingMessages(const std::function<bool()>& stop) {
    platform::WaitOptions options;
    options.stop = stop;
    if (std::this_thread::get_id() == Queue().MainThread)
        options.serve = [](const std::function<bool()>& waiting) {
            Application().HandleMessage(waiting);
            // Without a display the loop runs only the main-thread calls.
            if (!Application().DisplayOpen()) RunQueuedMainThreadCalls();
        };
    options.wake = [] {
        if (Application().DisplayOpen()) Fl::awake();
    };
    return options;
}

bool KeyboardScrollLock() {
    if (!Application().DisplayOpen() || !fl_display) return false;
    Bool on = False;
    int index = 0;
    if (!XkbGetNamedIndicator(fl_display, XInternAtom(fl_display, "Scroll Lock", False), &index, &on, nullptr, nullptr))
        return false;
    return on;
}
