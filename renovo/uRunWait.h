#pragma once

// The waits of an update run: a transfer, the archiver, the update lock, the status file's lock
// and the staging of a package each run on a thread of their own while the calling thread goes
// on (the window is served), and each is cut by the run's cancel: the progress window's Stop, or
// the program's end (a close, an end signal, the display lost). Once it is set, no new wait
// begins.

#include <functional>

#include "platform/os/Cancel.h"

// Set by Stop (through the stop test) or by the program's end (platform::ProgramEnd, its
// parent); a new run clears what Stop set.
platform::CancelToken& RunCancel();
// Asks the stop test (the progress window's Stop); true when the run is to end.
bool RunStopped();

// The test of the progress window's Stop button. The calling thread is served as every wait's is
// (base/uWaitService.h).
void SetRunStopTest(std::function<bool()> StopTest);

// Runs Work, which touches no row and no window, on a thread of its own with the wait's token,
// which is set by RunCancel; Meanwhile is called on the calling thread again and again. False
// when the run was cut before (Work did not run).
bool RunWait(const std::function<void(const platform::CancelToken& Token)>& Work,
             const std::function<void()>& Meanwhile = {});
// Waits until Ready (asked on the wait's thread every IntervalMs) says yes, LimitMs pass or the
// run is cut; whether Ready said yes.
bool WaitUntilReady(const std::function<bool()>& Ready, int IntervalMs, long LimitMs);

// Waits under way on this thread: the window's commands wait for them to end.
int RunWaitsUnderWay();
