#pragma once

// A call that the event loop repeats at an interval, until its handle is destroyed. The event loop
// belongs to the toolkit, which this library does not link: the controls install the starter at
// start (InstallEventLoopHooks). Without one (tools, fuzz targets: no loop runs) nothing repeats.

#include <functional>
#include <memory>

#include "base/uTypes.h"

class TRepeatingCall {
public:
    virtual ~TRepeatingCall() = default;
};

using TRepeatingCallStarter = std::function<std::unique_ptr<TRepeatingCall>(U4 IntervalMs, std::function<void()> Call)>;
// An empty starter removes the present one; calls started before keep running.
void SetRepeatingCallStarter(TRepeatingCallStarter Starter);

// Null when no starter is installed.
std::unique_ptr<TRepeatingCall> StartRepeatingCall(U4 IntervalMs, std::function<void()> Call);
