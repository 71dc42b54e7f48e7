/*
 * Keeps one process-wide function, which SetWaitService replaces and WaitServed calls afresh for
 * the options of each wait.
 */
#include "base/uWaitService.h"

#include <utility>

namespace {

std::function<platform::WaitOptions()>& Service() {
    static std::function<platform::WaitOptions()> Value;
    return Value;
}

} // namespace

void SetWaitService(std::function<platform::WaitOptions()> Value) {
    Service() = std::move(Value);
}

platform::WaitOptions WaitServed() {
    return Service() ? Service()() : platform::WaitOptions{};
}
