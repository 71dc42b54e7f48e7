/*
 * Drives the timers from the application's idle event through one shared TDIdleTimer. The first
 * timer creates that object and the last one to go removes it, or leaves the removal to IdleStep
 * while a round is running. Each round steps the listed timers, gathers the shortest wait in
 * FNextWait, updates the load figures and then sleeps or lets the application wait for messages. A
 * timer's schedule lives in FOldTime and FInterval12, in counter ticks; StartTimer resets it and
 * TimerStep moves it on by whole periods.
 */
#include "controls/uDTimer.h"

#include "base/uMath.h"
#include "base/uMsg.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>

namespace {

std::unique_ptr<TDIdleTimer>& IdleTimerHolder() {
    // The application object must outlive the idle timer, which unhooks itself from it.
    Application();
    static std::unique_ptr<TDIdleTimer> holder;
    return holder;
}

S8 Now() {
    auto& clock = IdleTimerClock();
    return clock.Now ? clock.Now() : ReadTimeCounter();
}

S8 Frequency() {
    auto& clock = IdleTimerClock();
    const S8 f = clock.Frequency ? clock.Frequency() : TimeCounterFrequency();
    return f > 0 ? f : 1000;
}

void Sleep(int milliseconds) {
    auto& clock = IdleTimerClock();
    if (clock.Sleep)
        clock.Sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Per mille of part in whole, 0 for an empty whole.
S8 PerMille(S8 part, S8 whole) {
    return whole > 0 ? DivideRounded64(1000 * part, whole) : 0;
}

} // namespace

TIdleTimerClock& IdleTimerClock() {
    static TIdleTimerClock clock;
    return clock;
}

TDIdleTimer* IdleTimer() {
    return IdleTimerHolder().get();
}

TDIdleTimer::TDIdleTimer() : TComponent(nullptr), FRoundEnd(Now()) {
    Application().OnIdle = [this](TObject* sender, bool& done) { IdleStep(sender, done); };
}

TDIdleTimer::~TDIdleTimer() {
    Application().OnIdle = nullptr;
}

void TDIdleTimer::IdleStep(TObject*, bool& Done) {
    // The maximum stands for "no timer is waiting". It survives the round when each timer is
    // disabled, suspended or already firing, and the application then waits for messages.
    FNextWait = std::numeric_limits<S8>::max();
    const S8 t1 = Now();
    const S8 outside = t1 - FRoundEnd;
    S8 now = t1;
    ++FStepping;
    // A timer's event may create or destroy timers: step a copy, skip the gone.
    const std::vector<TDTimer*> timers = Timers;
    for (TDTimer* timer : timers)
        if (std::find(Timers.begin(), Timers.end(), timer) != Timers.end()) timer->TimerStep(now, FNextWait);
    --FStepping;
    const S8 t2 = Now();
    FRoundEnd = t2;
    const S8 inside = t2 - t1;
    FRoundUsage = PerMille(inside, inside + outside);
    FSecondInside += inside;
    FSecondOutside += outside;
    if (FSecondInside + FSecondOutside >= Frequency()) {
        FSecondUsage = PerMille(FSecondInside, FSecondInside + FSecondOutside);
        FSecondInside = FSecondOutside = 0;
    }
    // Copied because the reset below destroys this object; after it no member may be touched.
    const S8 nextWait = FNextWait;
    if (FFreeAfterStep && FStepping == 0) {
        // The last timer went during the round: this object goes now, and the
        // application waits for messages again.
        IdleTimerHolder().reset();
        Done = true;
        return;
    }
    if (nextWait == std::numeric_limits<S8>::max()) {
        Done = true;
        return;
    }
    Done = false;
    const S8 f = Frequency();
    // Half the time to the nearest due timer; anything beyond 80 ms sleeps the cap.
    const S8 ms = nextWait > f ? 40 : nextWait * 500 / f;
    if (ms >= 2) Sleep(static_cast<int>(std::min<S8>(ms, 40)));
}

TDTimer::TDTimer(TComponent* owner) : TComponent(owner) {
    auto& holder = IdleTimerHolder();
    if (!holder) holder = std::make_unique<TDIdleTimer>();
    // A timer created in the same round that lost the last one keeps the idle timer alive.
    holder->FFreeAfterStep = false;
    holder->Timers.push_back(this);
    FActivationHandle = Application().AddActivationHandler([this](bool active) { ActivationChanged(active); });
    UpdateInterval();
    TimLeave = Now();
}

TDTimer::~TDTimer() {
    *FAlive = false;
    Application().RemoveActivationHandler(FActivationHandle);
    auto& holder = IdleTimerHolder();
    if (holder) std::erase(holder->Timers, this);
    StopTimer();
    if (holder && holder->Timers.empty()) {
        if (holder->FStepping > 0)
            holder->FFreeAfterStep = true;
        else
            holder.reset();
    }
}

void TDTimer::Loaded() {
    if (FEnabled) StartTimer();
}

void TDTimer::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    if (value)
        StartTimer();
    else
        StopTimer();
}

void TDTimer::SetInterval(U4 value) {
    if (value == FInterval) return;
    FInterval = std::max<U4>(value, 1);
    UpdateInterval();
}

void TDTimer::SetEventStep(TEventStep value) {
    if (value == FEventStep) return;
    FEventStep = value;
    UpdateInterval();
}

void TDTimer::SetActiveOnly(bool value) {
    if (value == FActiveOnly) return;
    FActiveOnly = value;
    // Turning the option off needs no resume, since TimerStep looks at FSuspended together with
    // FActiveOnly.
    if (value && FInitialized && !Application().Active()) SuspendTimer();
}

// At 1,000,000 ticks a second an Interval of 50 gives 50,000 ticks as milliseconds and 20,000 as
// events per second. For esCPU the value is provisional: TimerStep works it out from the last
// event's duration. The result is at least 1 because TimerStep divides by it.
void TDTimer::UpdateInterval() {
    const S8 f = Frequency();
    switch (FEventStep) {
    case esInterval: FInterval12 = DivideRounded64(S8(FInterval) * f, 1000); break;
    case esFrequency: FInterval12 = DivideRounded64(f, S8(FInterval)); break;
    case esCPU: FInterval12 = FInterval; break;
    }
    if (FInterval12 <= 0) FInterval12 = 1;
}

void TDTimer::Reset() {
    FFrameRate = 0;
    FNowFrameRate = 0;
    FOldTime = 0;
    FOldTime2 = 0;
    FLastLeaveTime = Now();
    TotalLags = 0;
    TimerCount = 0;
    Clock = 0;
    ElapsedTime = 0;
    LagCount = 0;
    LagCount2 = 0;
    TimLeave = 0;
    TimSleep = 0;
    TimWork = 0;
    CPUUsage = 0;
    TimWork2 = 0;
    TimSleep2 = 0;
    CPUUsage2 = 0;
}

void TDTimer::FireActivate() {
    if (OnActivate) OnActivate(this);
}

void TDTimer::FireDeactivate() {
    if (OnDeactivate) OnDeactivate(this);
}

void TDTimer::FireTimer() {
    if (!OnTimer) return;
    // The handler may destroy the timer, so it runs from a copy.
    const TDTimerEvent handler = OnTimer;
    try {
        handler(this);
    } catch (const std::exception& e) {
        LogException(e, "TDTimer");
    } catch (...) {
        LogException(std::runtime_error("Unknown exception"), "TDTimer");
    }
}

// Reset must come before ResumeTimer, as it zeroes the FOldTime that ResumeTimer sets to the
// present.
void TDTimer::StartTimer() {
    StopTimer();
    Reset();
    // A timer for the active application only that starts while it is
    // inactive waits for the activation.
    if (FActiveOnly && !Application().Active())
        SuspendTimer();
    else
        ResumeTimer();
    FInitialized = true;
}

void TDTimer::StopTimer() {
    if (FInitialized) SuspendTimer();
    FInitialized = false;
}

void TDTimer::SuspendTimer() {
    FSuspended = true;
}

void TDTimer::ResumeTimer() {
    FOldTime = Now();
    FOldTime2 = FOldTime;
    FSuspended = false;
}

// The event may destroy the timer, so its members are touched again only while FAlive lives.
// Resuming restarts the schedule from now, so the inactive time does not count as lag.
void TDTimer::ActivationChanged(bool active) {
    std::weak_ptr<bool> alive = FAlive;
    if (active) {
        FireActivate();
        if (alive.expired()) return;
        if (FInitialized && FActiveOnly) ResumeTimer();
    } else {
        FireDeactivate();
        if (alive.expired()) return;
        if (FInitialized && FActiveOnly) SuspendTimer();
    }
}

void TDTimer::TimerStep(S8& now, S8& nextWait) {
    // FFiring keeps a round that runs inside the timer's own event from firing it again.
    if (!FEnabled || (FSuspended && FActiveOnly) || FFiring) return;
    const S8 f = Frequency();
    now = Now();
    TimSleep = now - TimLeave;
    ElapsedTime = now - FOldTime;
    if (FEventStep == esCPU) {
        if (FInterval == 0) FInterval = 1;
        // An event that took 2 ms with 10 percent allowed gets a period of 100 * 2 / 10 = 20 ms.
        FInterval12 = std::max<S8>(DivideRounded64(100 * TimWork, S8(FInterval)), 1);
    }
    // f * 40 / 2000 is 20 ms in ticks, so a 1000 ms timer may fire at 980 ms. The schedule then
    // lies ahead of now and ElapsedTime turns negative; the first test keeps periods below 20 ms
    // from firing in every round.
    if (ElapsedTime > 0 && ElapsedTime + DivideRounded64(f * 40, 2000) >= FInterval12) {
        ++FNowFrameRate;
        if (now - FOldTime2 >= f) {
            FFrameRate = static_cast<S4>(DivideRounded64(S8(FNowFrameRate) * f * 1000, now - FOldTime2));
            FNowFrameRate = 0;
            FOldTime2 = now;
        }
        // Whole periods keep the schedule's phase; the count saturates for a
        // timer that was never started (its schedule begins at 0).
        const S8 lags = std::max<S8>(ElapsedTime / FInterval12, 1);
        LagCount = static_cast<U4>(std::min<S8>(lags, std::numeric_limits<U4>::max()));
        if (LagCount > 1) TotalLags = static_cast<U4>(std::min<U8>(U8(TotalLags) + LagCount - 1, 0xFFFFFFFFu));
        // After 3.4 periods lags is 3: the event runs once, TotalLags grows by 2 and the next
        // event is due at the fourth period.
        FOldTime += lags * FInterval12;
        Clock += ElapsedTime + lags * FInterval12;
        // FLastLeaveTime holds when the latest event began. ElapsedTime becomes the distance
        // between two such starts, and TimWork is measured from it below.
        ElapsedTime = now - FLastLeaveTime;
        FLastLeaveTime = now;
        std::weak_ptr<bool> alive = FAlive;
        FFiring = true;
        FireTimer();
        const S8 after = Now();
        now = after;
        if (alive.expired()) return;
        FFiring = false;
        TimLeave = after;
        TimWork = after - FLastLeaveTime;
        if (TimWork + TimSleep > 0) CPUUsage = PerMille(TimWork, TimWork + TimSleep);
        TimWork2 += TimWork;
        TimSleep2 += TimSleep;
        if (TimWork2 + TimSleep2 >= f) {
            CPUUsage2 = PerMille(TimWork2, TimWork2 + TimSleep2);
            LagCount2 = TotalLags;
            TotalLags = 0;
            TimWork2 = 0;
            TimSleep2 = 0;
        }
        ++TimerCount;
    }
    // Zero or less when the timer is overdue again, which makes IdleStep skip the sleep.
    const S8 remaining = FOldTime + FInterval12 - now;
    if (remaining < nextWait) nextWait = remaining;
}
