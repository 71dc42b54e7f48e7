/*
 * Reads the system's monotonic and wall clocks, the local calendar and the processor's cycle
 * counter; TickCountMilliseconds is derived from MonotonicNanoseconds, so both count from the same
 * start.
 */
#include "platform/os/Clock.h"

#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform {

std::uint64_t MonotonicNanoseconds() {
    timespec Now{};
    if (clock_gettime(CLOCK_MONOTONIC, &Now) != 0) return 0;
    return static_cast<std::uint64_t>(Now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(Now.tv_nsec);
}

std::int64_t MonotonicFrequency() {
    timespec Resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &Resolution) != 0) return 0;
    // Readings are converted to nanoseconds whatever the clock's resolution, so the rate is fixed;
    // the call above only tells whether the clock is available.
    return 1000000000;
}

std::uint64_t TickCountMilliseconds() {
    return MonotonicNanoseconds() / 1000000u;
}

TWallTime WallClockNow() {
    timespec Now{};
    // Now starts zeroed, so a failed call leaves zeros to return.
    clock_gettime(CLOCK_REALTIME, &Now);
    return {Now.tv_sec, Now.tv_nsec};
}

bool LocalCalendarTime(std::int64_t Seconds, std::tm& Local) {
    const std::time_t T = static_cast<std::time_t>(Seconds);
    return localtime_r(&T, &Local) != nullptr;
}

std::uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

} // namespace platform
