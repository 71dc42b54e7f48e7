#pragma once

// A wait for a file's lock that another process holds. It runs on a thread of its own while the
// calling thread is served (base/uWaitService.h), and the program's end cuts it short:
// from then on it waits EndLimitMs more at most, so that what is saved at the end can still take
// the lock when the other process lets it go soon.

#include <string>

#include "platform/os/Cancel.h"
#include "platform/os/FileHandle.h"

struct TLockWaitLimits {
    long LimitMs;
    long EndLimitMs;
};

enum class TLockWaitResult { Locked, TimedOut, CutByEnd, Failed };

// Opens Path as a lock file and locks it, waiting within Limits while it is held; Handle is open
// only when the result is Locked. Error is the cause of Failed.
TLockWaitResult LockFileWaiting(const std::string& Path, platform::TFileHandle& Handle, TLockWaitLimits Limits,
                                int* Error = nullptr);
