/*
 * Keeps one process-wide record of the last tick, the last counted step and the running total.
 * CheckTimeLag advances it and the getters read it; SetTickSource swaps the clock and takes
 * LastTick anew from it, so the next step does not mix two clocks.
 */
#include "base/TimeLag.h"

#include "base/uLog.h"
#include "base/uOutputFormat.h"
#include "platform/os/Clock.h"

namespace {

U4 SystemTick() {
    return static_cast<U4>(platform::TickCountMilliseconds());
}

struct TLagState {
    TTickSource Tick = SystemTick;
    U4 LastTick = SystemTick();
    U4 Step = 0;
    U4 Time = 0;
};

TLagState& State() {
    static TLagState Value;
    return Value;
}

} // namespace

void CheckTimeLag(U4 ExpectedMs) {
    TLagState& S = State();
    const U4 Now = S.Tick();
    U4 Step = TickDifference(Now, S.LastTick);
    S.LastTick = Now;
    // Doubled in 64 bits, as an ExpectedMs of 2^31 or more would wrap in U4. With ExpectedMs 100 a
    // step of 199 counts as it is; 200 is logged and counted as 100.
    if (ExpectedMs != 0 && static_cast<U8>(Step) >= 2 * static_cast<U8>(ExpectedMs)) {
        MainLogAdd("Time Lag " + DurationToText(Step, 4, 3, false, ofIO), mlWarning);
        Step = ExpectedMs;
    }
    S.Step = Step;
    S.Time += Step;
}

U4 LagStep() {
    return State().Step;
}

U4 LagTime() {
    return State().Time;
}

void SetTickSource(TTickSource Source) {
    TLagState& S = State();
    S.Tick = Source ? std::move(Source) : TTickSource(SystemTick);
    S.LastTick = S.Tick();
}
