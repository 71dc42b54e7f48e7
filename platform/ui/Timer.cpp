#include "platform/ui/Timer.h"

#include "platform/ui/FltkBridge.h"

#include <FL/Fl.H>

namespace {

void TimerCallback(void* data) {
    static_cast<TTimer*>(data)->DoTimeout();
}

} // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    Restart();
}

TTimer::~TTimer() {
    Fl::remove_timeout(TimerCallback, this);
}

void TTimer::SetEnabled(bool value) {
    if (value == FEnabled) return;
    FEnabled = value;
    Restart();
}

void TTimer::SetInterval(unsigned value) {
    FInterval = value;
    Restart();
}

void TTimer::Restart() {
    Fl::remove_timeout(TimerCallback, this);
    FDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(FInterval);
    if (FEnabled && FInterval > 0) Fl::add_timeout(FInterval / 1000.0, TimerCallback, this);
}

void TTimer::DoTimer() {
    // The next period counts from now: a late timer fires once, not in a burst
    // that makes up for lost periods, as a system timer does.
    Restart();
    // The handler may destroy the timer, so it runs from a copy.
    if (TNotifyEvent handler = OnTimer) fltk_bridge::SafeCall([&handler, this] { handler(this); });
}

void TTimer::DoTimeout() {
    // A timeout added in a late callback is shortened by the toolkit by the
    // lateness and can fall due at once; such an early call waits for the rest.
    const auto now = std::chrono::steady_clock::now();
    if (now + std::chrono::milliseconds(1) < FDue) {
        Fl::remove_timeout(TimerCallback, this);
        Fl::add_timeout(std::chrono::duration<double>(FDue - now).count(), TimerCallback, this);
        return;
    }
    DoTimer();
}
