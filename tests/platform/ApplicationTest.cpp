/*
 * Drives the application object through its message loop: start without a display, activation,
 * calls from other threads, idle work, timers, screens and the clipboard. Tests either pump the
 * loop by hand, through ProcessUntil or HandleMessage, or enter Run and let a handler end it with
 * Terminate or by closing the main form. Many waits have a time or round limit so that a failure
 * does not hang the run. The application object is shared, so tests that set OnIdle set it back to
 * null before the variables its handler captures go away.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Timer.h"
#include "tests/support/ScrollLockGuard.h"
#include "tests/support/WindowFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs the main thread's queue until done() or a deadline.
template <class F> bool ProcessUntil(F done) {
    // The condition is tested before the clock, so work finished just in time still counts. A
    // false result lets the caller's check fail instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Application().ProcessMessages();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ApplicationWithoutDisplay, SaysSoAndFails) {
    ASSERT_EQ(unsetenv("DISPLAY"), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Application().Initialize());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("cannot open the display"), std::string::npos) << said;
    EXPECT_FALSE(Application().DisplayOpen());

    // The error box and other threads' calls cannot wait for a loop that never runs.
    testing::internal::CaptureStderr();
    Application().ShowException(std::runtime_error("Disk full"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Disk full."), std::string::npos);
    bool ran = false;
    // The main thread is blocked in join here, so the call has to run on the worker itself. The
    // join also orders the write to the plain bool before the read below.
    std::thread worker([&ran] { RunOnMainThread([&ran] { ran = true; }); });
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ScreenCount(), 0);
    EXPECT_EQ(ClipboardText(), "");
    // Windows can be built but not shown.
    auto form = MakeForm<TForm>();
    auto* label = form->Make<TLabel>();
    label->SetParent(form.get());
    label->SetCaption("Text");
    EXPECT_GT(label->Width(), 0);
    form->SetCaption("Main");
    EXPECT_THROW(form->Show(), std::runtime_error);
    EXPECT_FALSE(form->Visible());
}

// A closing full stop or exclamation mark is kept, a question mark still gets a stop after it, and
// an empty message stays empty instead of becoming a lone stop.
TEST(ErrorBoxText, AddsAFullStop) {
    const std::pair<const char*, const char*> cases[] = {
        {"Floating point division by zero", "Floating point division by zero."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"Why?", "Why?."},
        {"", ""}};
    for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown);
}

using ApplicationTest = WindowTest;

TEST_F(ApplicationTest, ActivationFiresOnChangesOnly) {
    std::vector<std::string> log;
    Application().OnActivate = [&log](TObject*) { log.push_back("activate"); };
    Application().OnDeactivate = [&log](TObject*) { log.push_back("deactivate"); };
    const int handle =
        Application().AddActivationHandler([&log](bool active) { log.push_back(active ? "on" : "off"); });
    Application().Activate();
    Application().Activate();
    EXPECT_TRUE(Application().Active());
    Application().Deactivate();
    Application().Deactivate();
    // After the removal the last activation logs only the event. While both were set, the event
    // came before the handler, as the order in the log shows.
    Application().RemoveActivationHandler(handle);
    Application().Activate();
    EXPECT_EQ(log, (std::vector<std::string>{"activate", "on", "deactivate", "off", "activate"}));
    Application().OnActivate = nullptr;
    Application().OnDeactivate = nullptr;
}

TEST_F(ApplicationTest, FocusOnOurWindowsActivates) {
    std::vector<bool> changes;
    Application().AddActivationHandler([&changes](bool active) { changes.push_back(active); });
    auto first = MakeForm<TForm>();
    auto second = MakeForm<TForm>();
    first->Show();
    second->Show();
    SimulateWindowFocus(first.get());
    EXPECT_TRUE(Application().Active());
    // Moving between our windows is no deactivation.
    SimulateWindowFocus(second.get());
    // The loop runs for 300 ms so that a deactivation reported late would have time to arrive and
    // be seen.
    const auto settle = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < settle) Application().ProcessMessages();
    EXPECT_TRUE(Application().Active());
    // With no window given, the focus leaves the program. Deactivation may arrive later, so the
    // loop is pumped until it shows.
    SimulateWindowFocus(nullptr);
    EXPECT_TRUE(ProcessUntil([] { return !Application().Active(); }));
    SimulateWindowFocus(first.get());
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

TEST_F(ApplicationTest, CallsFromOtherThreadsRunOnTheMainThreadInOrder) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<int> queued = 0;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            // i is copied because the call may run after the loop has moved on. order needs no
            // lock, as only the main thread touches it.
            QueueMainThreadCall([&order, i, mainThread] {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                order.push_back(i);
            });
            ++queued;
        }
    });
    EXPECT_TRUE(ProcessUntil([&] { return order.size() == 50; }));
    worker.join();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(ApplicationTest, RunOnMainThreadWaitsAndPassesExceptionsBack) {
    std::atomic<bool> finished = false;
    int value = 0;
    std::string caught;
    std::thread worker([&] {
        RunOnMainThread([&value] { value = 42; });
        try {
            RunOnMainThread([] { throw std::runtime_error("refused"); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        finished = true;
    });
    // The loop must be pumped before the join: joining first would leave each thread waiting for
    // the other.
    EXPECT_TRUE(ProcessUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(caught, "refused");
    // The exception went back to the thread that made the call and was not also reported as an
    // application error.
    EXPECT_TRUE(Errors.empty());
    // On the main thread the call runs at once.
    RunOnMainThread([&value] { value = 7; });
    EXPECT_EQ(value, 7);
}

TEST_F(ApplicationTest, RunCallsTheIdleHandlerAndEndsWithTheMainForm) {
    TForm* form = Application().CreateForm<TForm>();
    EXPECT_EQ(Application().MainForm(), form);
    // The first form created becomes the main form. A second one is owned by the application too
    // but does not take its place.
    EXPECT_EQ(Application().CreateForm<TForm>()->Owner(), &Application());
    EXPECT_EQ(Application().MainForm(), form);
    bool destroyed = false;
    form->OnDestroy = [&destroyed](TObject*) { destroyed = true; };
    int idle = 0;
    Application().OnIdle = [&](TObject*, bool& done) {
        EXPECT_TRUE(form->Visible());
        ++idle;
        // Not done: called again without waiting for a message.
        done = false;
        // The loop catches this, passes it to the error list and goes on: three more rounds
        // follow, and the fifth closes the main form, which ends Run.
        if (idle == 2) throw std::runtime_error("idle trouble");
        if (idle == 5) form->Close();
    };
    Application().Run();
    Application().OnIdle = nullptr;
    EXPECT_EQ(idle, 5);
    EXPECT_TRUE(Application().Terminated());
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(Errors, (std::vector<std::string>{"idle trouble"}));
    // Finalize destroys the main form, so form must not be used after it; the flag set by
    // OnDestroy is the evidence.
    Application().Finalize();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Application().MainForm(), nullptr);
}

TEST_F(ApplicationTest, TimerFiresWhileEnabled) {
    TTimer timer(nullptr);
    TTimer end(nullptr);
    TTimer safety(nullptr);
    // Three timers share the loop: the one under test, one that ends it 200 ms after the third
    // tick, and a ten second limit. The second starts disabled so that its time counts from that
    // tick. A timer that failed to stop would have room for about ten more 20 ms ticks, and fired
    // would pass 3.
    end.SetEnabled(false);
    end.SetInterval(200);
    end.OnTimer = [](TObject*) { Application().Terminate(); };
    safety.SetInterval(10000);
    bool timedOut = false;
    safety.OnTimer = [&timedOut](TObject*) {
        timedOut = true;
        Application().Terminate();
    };
    timer.SetInterval(20);
    int fired = 0;
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        // Stopped after the third event; the loop runs on a while to show it stays stopped.
        if (++fired == 3) {
            timer.SetEnabled(false);
            end.SetEnabled(true);
        }
    };
    Application().Run();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer.Enabled());
}

// The toolkit shortens a timeout added in a late callback by the lateness;
// after an event that held the loop past its period, the ticks still come a
// whole period apart.
TEST_F(ApplicationTest, TimerHeldUpOnceKeepsWholePeriodsAfter) {
    TTimer timer(nullptr);
    TTimer safety(nullptr);
    safety.SetInterval(10000);
    bool timedOut = false;
    safety.OnTimer = [&timedOut](TObject*) {
        timedOut = true;
        Application().Terminate();
    };
    std::vector<std::chrono::steady_clock::time_point> ticks;
    timer.SetInterval(100);
    timer.OnTimer = [&ticks](TObject*) {
        ticks.push_back(std::chrono::steady_clock::now());
        // Sleeping 150 ms in a 100 ms period makes the second tick at least 50 ms late. If the
        // next timeout were shortened by that, the third tick would follow after about 50 ms and
        // fail the 95 ms check below.
        if (ticks.size() == 1) std::this_thread::sleep_for(150ms);
        if (ticks.size() == 4) Application().Terminate();
    };
    Application().Run();
    EXPECT_FALSE(timedOut);
    ASSERT_EQ(ticks.size(), 4u);
    // A period counts from the start of the event before; load only adds.
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i] - ticks[i - 1], 95ms) << "tick " << i + 1 << " came early";
}

TEST_F(ApplicationTest, ExceptionsInTimerEventsGoToTheBox) {
    TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.OnTimer = [](TObject*) {
        // Terminate comes first because nothing after the throw runs; otherwise the timer would go
        // on ticking and Run would not return.
        Application().Terminate();
        throw std::runtime_error("tick failed");
    };
    Application().Run();
    EXPECT_EQ(Errors, (std::vector<std::string>{"tick failed"}));
}

TEST_F(ApplicationTest, ScreensHaveWorkAreas) {
    ASSERT_GE(ScreenCount(), 1);
    const std::vector<TRect> areas = WorkAreas();
    ASSERT_EQ(static_cast<int>(areas.size()), ScreenCount());
    const TRect bounds = ScreenBounds(0);
    EXPECT_GT(bounds.Width(), 0);
    EXPECT_GT(areas[0].Width(), 0);
    EXPECT_GE(areas[0].Left, bounds.Left);
    EXPECT_LE(areas[0].Right, bounds.Right);
    EXPECT_EQ(ScreenAt({bounds.Left, bounds.Top}), 0);
    // Right and Bottom lie just outside the screen, so the last pixel is one less. A point on no
    // screen gives -1, and an index past the end gives an empty rectangle.
    EXPECT_EQ(ScreenAt({bounds.Right - 1, bounds.Bottom - 1}), 0);
    EXPECT_EQ(ScreenAt({-100000, -100000}), -1);
    EXPECT_EQ(ScreenWorkArea(ScreenCount()), TRect{});
}

TEST_F(ApplicationTest, ClipboardText) {
    SetClipboardText("Grüße\nzwei Zeilen");
    EXPECT_EQ(ClipboardText(), "Grüße\nzwei Zeilen");
    // Setting an empty text must replace the earlier one, not be ignored.
    SetClipboardText("");
    EXPECT_EQ(ClipboardText(), "");
}

} // namespace

namespace {

TEST_F(ApplicationTest, LoopRoundsSeeAConditionChangedByAnotherThread) {
    std::atomic<bool> done = false;
    // The thread sends no message: only a bounded wait lets the loop look again.
    std::thread worker([&] {
        std::this_thread::sleep_for(50ms);
        done = true;
    });
    int rounds = 0;
    while (!done && rounds < 1000) {
        Application().HandleMessage([&] { return !done; });
        ++rounds;
    }
    worker.join();
    EXPECT_TRUE(done);
}

TEST_F(ApplicationTest, IdleHandlerThatIsNotDoneIsCalledAgainWithoutAWait) {
    int calls = 0;
    // Calls one to four leave done false, and the loop below stops after the fourth, so it does
    // not depend on a round that reported done.
    Application().OnIdle = [&](TObject*, bool& done) { done = ++calls >= 5; };
    // Nothing else happens: a wait for a message after a round that is not done would hang.
    for (int round = 0; round < 100 && calls < 4; ++round) Application().HandleMessage();
    Application().OnIdle = nullptr;
    EXPECT_GE(calls, 4);
}

// Adds no behaviour; painting and PaintCount come from the base class.
class PaintedControl : public TCustomControl {
public:
    explicit PaintedControl(TComponent* owner) : TCustomControl(owner) {}
};

TEST_F(ApplicationTest, WindowsDamagedByPendingIdleWorkAreDrawnWithoutInput) {
    TComponentPtr<TForm> form = MakeForm<TForm>();
    form->SetBounds(60, 60, 120, 80);
    PaintedControl* control = form->Make<PaintedControl>();
    control->SetParent(form.get());
    control->SetBounds(0, 0, 100, 60);
    form->Show();
    // The first paint must be over before counting starts, or it would pass for one caused by the
    // idle handler.
    ASSERT_TRUE(ProcessUntil([&] { return control->PaintCount() > 0; }));
    const int before = control->PaintCount();
    // An animation: every idle round damages the control and is not done.
    Application().OnIdle = [&](TObject*, bool& done) {
        control->Invalidate();
        // Idle work does not run out here, so painting that waited for it to finish would not
        // happen and the count would stay at its old value.
        done = false;
        std::this_thread::sleep_for(2ms);
    };
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (control->PaintCount() < before + 5 && std::chrono::steady_clock::now() < deadline)
        Application().HandleMessage();
    Application().OnIdle = nullptr;
    EXPECT_GE(control->PaintCount(), before + 5);
}

TEST_F(ApplicationTest, ScrollLockFollowsTheKeyboardLight) {
    TScrollLockGuard Light;
    // The light is switched both ways, so a reading stuck at one value fails one of the two
    // checks.
    SimulateScrollLock(true);
    EXPECT_TRUE(KeyboardScrollLock());
    SimulateScrollLock(false);
    EXPECT_FALSE(KeyboardScrollLock());
}

} // namespace
