/*
 * Hands each request to one process-wide starter, which is empty until set.
 */
#include "base/uRepeatingCall.h"

#include <utility>

namespace {

TRepeatingCallStarter& Starter() {
    // Built on first use, so even another file's static initializer can set it.
    static TRepeatingCallStarter Value;
    return Value;
}

} // namespace

void SetRepeatingCallStarter(TRepeatingCallStarter Value) {
    Starter() = std::move(Value);
}

std::unique_ptr<TRepeatingCall> StartRepeatingCall(U4 IntervalMs, std::function<void()> Call) {
    if (!Starter()) return nullptr;
    return Starter()(IntervalMs, std::move(Call));
}
