#pragma once

// Time between successive calls of a periodic activity on the millisecond tick
// count: a step much longer than expected is logged as a time lag and counts
// only as the expected interval in the running time.

#include <functional>

#include "base/uTypes.h"

// NewTick - OldTick modulo 2^32, right across the wrap of the counter.
constexpr U4 TickDifference(U4 NewTick, U4 OldTick) {
    return NewTick - OldTick;
}
constexpr U8 TickDifference64(U8 NewTick, U8 OldTick) {
    return NewTick - OldTick;
}

// One step: a step of at least twice ExpectedMs is logged ("Time Lag ...") and
// counted as ExpectedMs; ExpectedMs 0 never logs.
void CheckTimeLag(U4 ExpectedMs);

// The last step as counted, and the running total of counted steps (wraps at 2^32).
U4 LagStep();
U4 LagTime();

// The tick source (milliseconds); the default is the system's tick count. An
// empty function restores it. Setting a source restarts the measurement.
using TTickSource = std::function<U4()>;
void SetTickSource(TTickSource Source);
