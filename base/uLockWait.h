#pragma once

// A wait for a file's lock that another process holds. It runs on a thread of its own while the
// calling thread is served (base/uWaitService.h), and the program's end cuts it short:
// from then on it waits EndLimitMs more at most, so that what is saved at the end can still take
// the lock when the other process lets it go soon.

#include <chrono>
#include <functional>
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

// The one loop of every wait for a lock: asks TryLock (0 once it holds the lock, EWOULDBLOCK while
// another process does, else the errno of a failure) every IntervalMs until it says other than
// EWOULDBLOCK, Until() passes or Token is set, and gives its last answer. It runs on the wait's own
// thread (platform::RunWaiting, or a run's wait), so the calling thread is served meanwhile.
int RetryLock(const std::function<int()>& TryLock, const std::function<std::chrono::steady_clock::time_point()>& Until,
              const platform::CancelToken& Token, int IntervalMs);
