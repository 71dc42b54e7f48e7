#pragma once

// Monotonic clock and the processor's time-stamp counter.

#include <cstdint>

namespace platform {

// Nanoseconds of CLOCK_MONOTONIC; 0 when the clock cannot be read.
std::uint64_t MonotonicNanoseconds();
// Counts per second of MonotonicNanoseconds, 0 when the clock is unavailable.
std::int64_t MonotonicFrequency();
// Milliseconds since an unspecified start, from the monotonic clock.
std::uint64_t TickCountMilliseconds();
// The time-stamp counter (clock cycles); 0 on a processor without one.
std::uint64_t ReadTimeStampCounter();

} // namespace platform
