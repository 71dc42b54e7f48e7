#include "base/uLockWait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/uWaitService.h"

namespace {

using Clock = std::chrono::steady_clock;

// The end's share of waiting is spent once: every wait at the end (a save cut by the end, then the
// end's own save) ends by the time the first one that saw the end set.
std::atomic<Clock::rep> EndDeadline{0};

Clock::time_point EndUntil(long EndLimitMs) {
    Clock::rep Expected = 0;
    const Clock::rep Mine = (Clock::now() + std::chrono::milliseconds(EndLimitMs)).time_since_epoch().count();
    EndDeadline.compare_exchange_strong(Expected, Mine);
    return Clock::time_point(Clock::duration(EndDeadline.load()));
}

} // namespace

int RetryLock(const std::function<int()>& TryLock, const std::function<Clock::time_point()>& Until,
              const platform::CancelToken& Token, int IntervalMs) {
    for (;;) {
        if (const int Result = TryLock(); Result != EWOULDBLOCK) return Result;
        const Clock::time_point Deadline = Until();
        if (Token.Cancelled() || Clock::now() >= Deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(IntervalMs));
    }
}

TLockWaitResult LockFileWaiting(const std::string& Path, platform::TFileHandle& Handle, TLockWaitLimits Limits,
                                int* Error) {
    // A wait before the end belongs to a run whose end has not come (a new start of the frame).
    if (!platform::ProgramEnd().Cancelled()) EndDeadline.store(0);
    int Result = platform::OpenLockFile(Path, Handle);
    if (Result == EWOULDBLOCK) {
        const auto Start = Clock::now();
        bool Ended = false;
        // Not a child of the program's end: the end shortens this wait instead of skipping it.
        platform::CancelToken Own;
        const platform::WaitOptions Options = WaitServed();
        platform::RunWaiting(
            [&](const platform::CancelToken& Token) {
                auto Until = Start + std::chrono::milliseconds(Limits.LimitMs);
                const auto UntilOrEnd = [&] {
                    if (!Ended && platform::ProgramEnd().Cancelled()) {
                        Ended = true;
                        Until = std::min(Until, EndUntil(Limits.EndLimitMs));
                    }
                    return Until;
                };
                Result = RetryLock([&] { return platform::TryLockFile(Handle); }, UntilOrEnd, Token, 5);
            },
            Own, Options);
        if (Result == EWOULDBLOCK) {
            platform::CloseLockFile(Handle);
            Handle = platform::InvalidFileHandle;
            return Ended ? TLockWaitResult::CutByEnd : TLockWaitResult::TimedOut;
        }
    }
    if (Result == 0) return TLockWaitResult::Locked;
    platform::CloseLockFile(Handle);
    Handle = platform::InvalidFileHandle;
    if (Error) *Error = Result;
    return TLockWaitResult::Failed;
}
