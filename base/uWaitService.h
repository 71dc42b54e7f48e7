#pragma once

// How a thread that waits for work on a thread of its own (a lock another process holds, a
// transfer, the archiver) is served meanwhile. The window belongs to the toolkit, which this
// library does not link: the controls install the service at start (InstallEventLoopHooks).
// Without one (tools, fuzz targets, the window-free tests) the waiting thread only waits.

#include <functional>

#include "platform/os/Cancel.h"

// An empty service removes the present one.
void SetWaitService(std::function<platform::WaitOptions()> Service);

// The options of a wait that begins now: the service's, else none.
platform::WaitOptions WaitServed();
