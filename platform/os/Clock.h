#pragma once

// Monotonic clock, wall clock with the local calendar, and the processor's time-stamp counter.

#include <cstdint>
#include <ctime>

namespace platform {

// Nanoseconds of CLOCK_MONOTONIC; 0 when the clock cannot be read.
std::uint64_t MonotonicNanoseconds();
// Counts per second of MonotonicNanoseconds, 0 when the clock is unavailable.
std::int64_t MonotonicFrequency();
// Milliseconds since an unspecified start, from the monotonic clock.
std::uint64_t TickCountMilliseconds();
// CLOCK_REALTIME since 1970-01-01 UTC; zeros when the clock cannot be read.
struct TWallTime {
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
};
TWallTime WallClockNow();
// The calendar time of Unix seconds in the process time zone; false when it cannot be given.
bool LocalCalendarTime(std::int64_t Seconds, std::tm& Local);
// The time-stamp counter (clock cycles); 0 on a processor without one.
std::uint64_t ReadTimeStampCounter();

} // namespace platform
