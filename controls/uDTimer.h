#pragma once

// The library's timer component for animations and periodic refreshes. It
// runs from the application's idle processing instead of system timers: the
// shared TDIdleTimer steps every timer whenever the message queue is empty,
// fires the due ones (up to 20 ms early), keeps frame-rate and load figures
// and sleeps half the time to the nearest due timer (at most 40 ms, none
// below 2 ms). Times are counts of the time counter (ReadTimeCounter, f =
// TimeCounterFrequency ticks per second).

#include "base/uTypes.h"
#include "platform/ui/Component.h"

#include <functional>
#include <memory>
#include <vector>

// esInterval: Interval is a period in milliseconds; esFrequency: events per
// second; esCPU: the percentage of time the timer's event may take.
enum TEventStep : U1 { esInterval, esFrequency, esCPU };

using TDTimerEvent = std::function<void(TObject* Sender)>;

// The time source and the sleep of the idle rounds; tests replace them.
struct TIdleTimerClock {
    std::function<S8()> Now;
    std::function<S8()> Frequency;
    std::function<void(int Milliseconds)> Sleep;
};
TIdleTimerClock& IdleTimerClock();

class TDTimer : public TComponent {
public:
    explicit TDTimer(TComponent* owner);
    ~TDTimer() override;

    // A timer set up by its form starts here when enabled (one made in code
    // and never started is stepped all the same and fires at once).
    void Loaded();

    // Runs only while the application is active.
    bool ActiveOnly() const { return FActiveOnly; }
    void SetActiveOnly(bool value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    U4 Interval() const { return FInterval; }
    // Stored as at least 1.
    void SetInterval(U4 value);
    TEventStep EventStep() const { return FEventStep; }
    void SetEventStep(TEventStep value);
    // Events per second over the last second, in thousandths.
    S4 FrameRate() const { return FFrameRate; }
    bool Suspended() const { return FSuspended; }
    bool Started() const { return FInitialized; }
    // The period in counter ticks.
    S8 Period() const { return FInterval12; }

    TDTimerEvent OnTimer;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    // Clears the statistics and the schedule.
    void Reset();

    // Statistics.
    U4 TimerCount = 0;
    S8 Clock = 0;
    // Ticks between the last two events.
    S8 ElapsedTime = 0;
    // Periods covered by the last event (at least 1) and periods skipped in the last full second.
    U4 LagCount = 0;
    U4 LagCount2 = 0;
    // When the last event returned, the pause before it and its duration.
    S8 TimLeave = 0;
    S8 TimSleep = 0;
    S8 TimWork = 0;
    // Per mille of time spent in the last event, and over the last full second.
    S8 CPUUsage = 0;
    S8 TimWork2 = 0;
    S8 TimSleep2 = 0;
    S8 CPUUsage2 = 0;

protected:
    virtual void FireActivate();
    virtual void FireDeactivate();
    // Calls OnTimer; an exception is logged and the timer keeps running.
    virtual void FireTimer();

private:
    friend class TDIdleTimer;
    void StartTimer();
    void StopTimer();
    void SuspendTimer();
    void ResumeTimer();
    void UpdateInterval();
    void ActivationChanged(bool active);
    // One idle round's step; now is shared by the round's steps.
    void TimerStep(S8& now, S8& nextWait);

    bool FActiveOnly = false;
    bool FEnabled = true;
    bool FSuspended = false;
    S4 FFrameRate = 0;
    bool FInitialized = false;
    TEventStep FEventStep = esInterval;
    U4 FInterval = 1000;
    S8 FInterval12 = 1;
    S4 FNowFrameRate = 0;
    S8 FOldTime = 0;
    S8 FOldTime2 = 0;
    S8 FLastLeaveTime = 0;
    U4 TotalLags = 0;
    int FActivationHandle = 0;
    // The timer's event is running (a modal window in it runs idle rounds).
    bool FFiring = false;
    // Expires when the timer is destroyed (an event may free its timer).
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The one idle handler of all timers; it exists while a timer exists.
class TDIdleTimer : public TComponent {
public:
    TDIdleTimer();
    ~TDIdleTimer() override;

    // The timers in creation order.
    std::vector<TDTimer*> Timers;

    // The application's idle handler.
    void IdleStep(TObject* Sender, bool& Done);

    // The ticks to the nearest due timer found by the last round.
    S8 NextWait() const { return FNextWait; }
    // Per mille of the last round and of the last second spent stepping timers.
    S8 RoundUsage() const { return FRoundUsage; }
    S8 SecondUsage() const { return FSecondUsage; }

private:
    friend class TDTimer;
    S8 FRoundEnd = 0;
    S8 FNextWait = 0;
    S8 FRoundUsage = 0;
    S8 FSecondUsage = 0;
    S8 FSecondInside = 0;
    S8 FSecondOutside = 0;
    // Rounds in progress: a modal window opened by an event runs rounds of its own.
    int FStepping = 0;
    bool FFreeAfterStep = false;
};

// The shared idle timer, nullptr while no timer exists.
TDIdleTimer* IdleTimer();
