/*
 * Drives timers through the one idle timer they share, with a clock the test sets, so that due
 * times, lags, sleeps and statistics come out as exact numbers. A test creates timers, starts
 * their schedule with Loaded and then plays idle rounds through Round, which sets the time and
 * calls IdleStep. The clock, the shared idle timer and the application's active state are global,
 * so TearDown puts back what a test changed. The last two tests run on the real message loop
 * instead.
 */
#include "controls/uDTimer.h"

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// A clock of milliseconds that moves only when the test says so; sleeps are recorded.
class DTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The functions give the time, the ticks per second (1000, so a tick is a millisecond) and
        // the sleep. Two of them capture this, so TearDown has to take them out before the fixture
        // goes.
        IdleTimerClock() = {[this] { return Time; }, [] { return S8(1000); }, [this](int ms) { Sleeps.push_back(ms); }};
    }
    void TearDown() override {
        IdleTimerClock() = {};
        // The active-only test expects the application to be inactive when it starts.
        if (Application().Active()) Application().Deactivate();
    }
    // One idle round at the given time; returns Done.
    bool Round(S8 time) {
        Time = time;
        bool done = false;
        IdleTimer()->IdleStep(nullptr, done);
        return done;
    }
    S8 Time = 1000;
    std::vector<int> Sleeps;
};

TEST_F(DTimerTest, PeriodFollowsTheEventStep) {
    TDTimer timer(nullptr);
    EXPECT_EQ(timer.Period(), 1000);
    timer.SetEventStep(esFrequency);
    timer.SetInterval(3);
    EXPECT_EQ(timer.Period(), 333);
    timer.SetInterval(0);
    EXPECT_EQ(timer.Interval(), 1u);
    EXPECT_EQ(timer.Period(), 1000);
    timer.SetInterval(4000);
    EXPECT_EQ(timer.Period(), 1) << "a period below one tick becomes one";
    timer.SetEventStep(esInterval);
    EXPECT_EQ(timer.Period(), 4000);
}

TEST_F(DTimerTest, FiresUpTo20MsEarlyAndKeepsThePhase) {
    TDTimer timer(nullptr);
    std::vector<S8> fired;
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        fired.push_back(Time);
    };
    timer.SetInterval(100);
    timer.Loaded();
    // Loaded starts the schedule at 1000, so the first event is due at 1100. At 1079 that is 21 ms
    // away, one too many; at 1080 it is 20 and the timer fires.
    EXPECT_FALSE(Round(1079));
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(IdleTimer()->NextWait(), 21);
    Round(1080);
    EXPECT_EQ(fired, (std::vector<S8>{1080}));
    EXPECT_EQ(timer.LagCount, 1u);
    // Next is due at 1200, whatever the early firing did.
    EXPECT_EQ(IdleTimer()->NextWait(), 120);
    // Busy for three periods: one event covers them and the schedule stays on whole periods.
    Round(1430);
    // The periods that ended at 1200, 1300 and 1400 make three, and the next one ends at 1500, 70
    // ms after 1430.
    EXPECT_EQ(timer.LagCount, 3u);
    EXPECT_EQ(IdleTimer()->NextWait(), 70);
    Round(1480);
    EXPECT_EQ(fired, (std::vector<S8>{1080, 1430, 1480}));
    EXPECT_EQ(timer.TimerCount, 3u);
    EXPECT_EQ(timer.ElapsedTime, 50);
}

TEST_F(DTimerTest, IdleRoundSleepsHalfTheWaitBetween2And40Ms) {
    TDTimer timer(nullptr);
    timer.SetInterval(1000);
    timer.Loaded();
    struct Case {
        S8 Time;
        std::vector<int> Sleeps;
    };
    // Due at 2000: the rounds see 1000, 40 and 21 ms left.
    for (const Case& c : {Case{1000, {40}}, Case{1960, {20}}, Case{1979, {10}}}) {
        // Half of 1000 is cut to 40, half of 40 is 20, and half of 21 is rounded down to 10.
        Sleeps.clear();
        EXPECT_FALSE(Round(c.Time)) << c.Time;
        EXPECT_EQ(Sleeps, c.Sleeps) << c.Time;
    }
    // An event that ends 3 ms before the next is due: no sleep at all.
    timer.OnTimer = [this](TObject*) { Time = 2997; };
    Sleeps.clear();
    EXPECT_FALSE(Round(1990));
    EXPECT_EQ(IdleTimer()->NextWait(), 3);
    // Half of 3 ms is 1, below the shortest sleep of 2.
    EXPECT_TRUE(Sleeps.empty());
    timer.SetEnabled(false);
    Sleeps.clear();
    EXPECT_TRUE(Round(2500)) << "without a running timer the application waits for messages";
    EXPECT_TRUE(Sleeps.empty());
}

TEST_F(DTimerTest, TimerNeverStartedFiresAtOnce) {
    TDTimer timer(nullptr);
    int events = 0;
    timer.OnTimer = [&](TObject*) { ++events; };
    timer.SetInterval(100);
    // Without Loaded the schedule counts from 0: 5000 holds 50 periods of 100, one event covers
    // them, and the next is due at 5100.
    Round(5000);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(timer.LagCount, 50u);
    Round(5050);
    EXPECT_EQ(events, 1);
    Round(5100);
    EXPECT_EQ(events, 2);
}

TEST_F(DTimerTest, FrameRateAndLoadOverOneSecond) {
    TDTimer timer(nullptr);
    timer.SetInterval(100);
    timer.Loaded();
    // Each event takes 25 ms of the clock.
    timer.OnTimer = [&](TObject*) { Time += 25; };
    // Round puts the clock back on the 100 ms grid, so the time spent in an event does not shift
    // the next one. The usage is in thousandths: 25 of 100 ms give 250.
    for (S8 t = 1100; t <= 2100; t += 100) Round(t);
    EXPECT_EQ(timer.TimerCount, 11u);
    EXPECT_EQ(timer.CPUUsage, 250);
    EXPECT_EQ(timer.CPUUsage2, 250);
    // Ten events in the first 1000 ms (the second starts with the first event's count).
    EXPECT_EQ(timer.FrameRate(), 10000);
}

TEST_F(DTimerTest, ActiveOnlyTimerPausesWhileTheApplicationIsInactive) {
    TDTimer timer(nullptr);
    std::vector<std::string> log;
    timer.OnActivate = [&](TObject*) { log.push_back("activate"); };
    timer.OnDeactivate = [&](TObject*) { log.push_back("deactivate"); };
    timer.OnTimer = [&](TObject*) { log.push_back("timer"); };
    timer.SetInterval(100);
    timer.SetActiveOnly(true);
    timer.Loaded();
    EXPECT_TRUE(timer.Suspended());
    // A suspended timer does not count as running, so the round reports Done.
    EXPECT_TRUE(Round(2000));
    Time = 2000;
    Application().Activate();
    EXPECT_FALSE(timer.Suspended());
    Round(2100);
    Application().Deactivate();
    Round(2300);
    EXPECT_EQ(log, (std::vector<std::string>{"activate", "timer", "deactivate"}));
}

TEST_F(DTimerTest, ReenablingRestartsTheScheduleAndTheStatistics) {
    TDTimer timer(nullptr);
    timer.SetInterval(100);
    timer.Loaded();
    Round(1100);
    EXPECT_EQ(timer.TimerCount, 1u);
    timer.SetEnabled(false);
    Round(1500);
    Time = 1520;
    // The schedule starts anew at 1520. One kept from before the pause would already fire at 1599.
    timer.SetEnabled(true);
    EXPECT_EQ(timer.TimerCount, 0u);
    Round(1599);
    EXPECT_EQ(timer.TimerCount, 0u);
    Round(1600);
    EXPECT_EQ(timer.TimerCount, 1u) << "due at 1620, within 20 ms";
}

TEST_F(DTimerTest, FailingEventIsLoggedAndTheTimerGoesOn) {
    TDTimer timer(nullptr);
    int calls = 0;
    timer.OnTimer = [&](TObject*) {
        ++calls;
        throw std::runtime_error("broken frame");
    };
    timer.SetInterval(100);
    timer.Loaded();
    EXPECT_NO_THROW(Round(1100));
    EXPECT_NO_THROW(Round(1200));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(timer.TimerCount, 2u);
}

TEST_F(DTimerTest, TimersMayGoInTheirOwnEvent) {
    auto* first = new TDTimer(nullptr);
    auto* second = new TDTimer(nullptr);
    first->SetInterval(10);
    second->SetInterval(10);
    first->Loaded();
    second->Loaded();
    first->OnTimer = [&](TObject*) {
        // Both timers are due in this round, so after the handler returns the round must touch
        // neither of them. The running handler belongs to first, so that one is deleted last.
        delete second;
        delete first;
    };
    bool done = false;
    Time = 1100;
    IdleTimer()->IdleStep(nullptr, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(IdleTimer(), nullptr);
    EXPECT_FALSE(Application().OnIdle);
}

TEST_F(DTimerTest, RoundsInsideAnEventSkipThatTimer) {
    TDTimer outer(nullptr), inner(nullptr);
    outer.SetInterval(100);
    inner.SetInterval(100);
    outer.Loaded();
    inner.Loaded();
    std::vector<std::string> log;
    // As a modal window opened by the event would, the event runs rounds of its own.
    outer.OnTimer = [&](TObject*) {
        log.push_back("outer");
        // This nested round passes over outer, which is still in its event, and fires inner. Back
        // in the first round the clock stands at 1300 and inner is next due at 1400, so it does
        // not fire twice.
        Round(1300);
        log.push_back("outer done");
    };
    inner.OnTimer = [&](TObject*) { log.push_back("inner"); };
    Round(1100);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner", "outer done"}));
    EXPECT_EQ(outer.TimerCount, 1u);
    EXPECT_EQ(inner.TimerCount, 1u);
}

TEST_F(DTimerTest, SharedIdleTimerLivesWithTheTimers) {
    EXPECT_EQ(IdleTimer(), nullptr);
    {
        TDTimer a(nullptr), b(nullptr);
        ASSERT_NE(IdleTimer(), nullptr);
        EXPECT_EQ(IdleTimer()->Timers, (std::vector<TDTimer*>{&a, &b}));
        EXPECT_TRUE(Application().OnIdle);
    }
    EXPECT_EQ(IdleTimer(), nullptr);
    EXPECT_FALSE(Application().OnIdle);
}

// The real clock and the application's loop: while a timer runs the rounds go
// on without waiting for messages, in the main loop and in a modal window's.
using DTimerLoop = WindowTest;

TEST_F(DTimerLoop, LoopKeepsRunningWhileATimerRuns) {
    TDTimer timer(nullptr);
    timer.SetInterval(5);
    timer.Loaded();
    int events = 0;
    timer.OnTimer = [&](TObject*) { ++events; };
    // The limit on rounds turns a timer that does not fire into a failure instead of an endless
    // loop.
    for (int round = 0; round < 100000 && events < 3; ++round) Application().HandleMessage();
    EXPECT_GE(events, 3);
}

TEST_F(DTimerLoop, TimerRunsInAModalWindow) {
    auto form = MakeForm<TForm>();
    TDTimer timer(nullptr);
    timer.SetInterval(20);
    timer.Loaded();
    int events = 0;
    timer.OnTimer = [&](TObject*) {
        // Setting ModalResult ends the modal loop, so ShowModal returns only if the timer fires
        // while the window is open.
        if (++events == 2) form->ModalResult = mrOk;
    };
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(events, 2);
}

} // namespace
