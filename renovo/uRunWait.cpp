/*
 * Runs an update run's blocking work on another thread while the caller's is served, and ties
 * these waits to one cancel token. RunStopped turns the stop test's yes into a cancel of that
 * token, both before a wait begins and during it. The count of waits lets the window see that one
 * is going on.
 */
#include "renovo/uRunWait.h"

#include <chrono>
#include <thread>

#include "base/uWaitService.h"

namespace {

struct TRunWaits {
    std::function<bool()> StopTest;
    int UnderWay = 0;
};

TRunWaits& Waits() {
    static TRunWaits W;
    return W;
}

// Counts by scope, so the number also falls when a wait is left by an exception.
class TUnderWay {
public:
    TUnderWay() { ++Waits().UnderWay; }
    ~TUnderWay() { --Waits().UnderWay; }
    TUnderWay(const TUnderWay&) = delete;
    TUnderWay& operator=(const TUnderWay&) = delete;
};

} // namespace

platform::CancelToken& RunCancel() {
    static platform::CancelToken Token(&platform::ProgramEnd());
    return Token;
}

bool RunStopped() {
    // The test is not asked again once the token is set, so a stop lasts until the token is
    // cleared.
    if (!RunCancel().Cancelled() && Waits().StopTest && Waits().StopTest()) RunCancel().Cancel();
    return RunCancel().Cancelled();
}

void SetRunStopTest(std::function<bool()> StopTest) {
    Waits().StopTest = std::move(StopTest);
}

bool RunWait(const std::function<void(const platform::CancelToken&)>& Work, const std::function<void()>& Meanwhile) {
    if (RunStopped()) return false;
    platform::WaitOptions Options = WaitServed();
    Options.meanwhile = Meanwhile;
    // The stop test runs on this thread; Stop cuts the run's token, and so this wait.
    Options.stop = [] { return RunStopped(); };
    const TUnderWay Counted;
    return platform::RunWaiting(Work, RunCancel(), Options);
}

bool WaitUntilReady(const std::function<bool()>& Ready, int IntervalMs, long LimitMs) {
    bool IsReady = false;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
    RunWait([&](const platform::CancelToken& Token) {
        // Ready is asked before the limit is tested, so even a LimitMs of 0 gives it one try. A
        // cancel is noticed after at most one IntervalMs of sleep, plus the time Ready takes.
        for (;;) {
            if (Ready()) {
                IsReady = true;
                return;
            }
            if (Token.Cancelled() || std::chrono::steady_clock::now() >= Until) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(IntervalMs));
        }
    });
    // Still false when the run was already stopped and Ready was not asked.
    return IsReady;
}

int RunWaitsUnderWay() {
    return Waits().UnderWay;
}
