#pragma once
// Waiting for what another thread, a child process or the window system does: the condition is
// asked again until it holds or the time is up. The bounds are generous, as a loaded machine is
// slow; a condition that holds ends the wait at once.

#include <chrono>
#include <functional>
#include <thread>

namespace test {

// Whether the condition held within Limit; Pause passes between two asks.
inline bool WaitUntil(const std::function<bool()>& Condition,
                      std::chrono::milliseconds Limit = std::chrono::seconds(30),
                      std::chrono::milliseconds Pause = std::chrono::milliseconds(5)) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > Deadline) return false;
        std::this_thread::sleep_for(Pause);
    }
    return true;
}

} // namespace test
