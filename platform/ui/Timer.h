#pragma once

// A system timer component: OnTimer every Interval milliseconds while Enabled
// (and Interval > 0), run by the message loop on the main thread.

#include "platform/ui/Component.h"

#include <chrono>

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    unsigned Interval() const { return FInterval; }
    // Restarts the period.
    void SetInterval(unsigned value);

    TNotifyEvent OnTimer;
    // The layer's entry when a period ends.
    void DoTimer();
    // The toolkit's timeout: DoTimer, unless it comes before the period ends.
    void DoTimeout();

private:
    void Restart();
    bool FEnabled = true;
    unsigned FInterval = 1000;
    // The end of the present period.
    std::chrono::steady_clock::time_point FDue;
};
