#pragma once

// One way to cut every wait short: a token that a stop or the program's end sets once, that
// every wait takes (a transfer, a child process, a lock, a long file operation), and the wait
// that runs work on a thread of its own while the calling thread goes on serving.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// Set once, read from any thread. A token with a parent counts as set when its parent is. What
// a wait registers as its cut runs once when the token (or an ancestor) is set: at once when it
// is set already.
class CancelToken {
public:
    explicit CancelToken(CancelToken* parent = nullptr) : Parent_(parent) {}
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    // Sets the token and runs the cuts registered with it and with its children.
    void Cancel() noexcept;
    // Only sets the flag (what a signal handler may do); the cuts run with the next Cancel, and
    // every wait looks at the flag at least ten times a second.
    void CancelFromSignal() noexcept { Flag_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const noexcept;
    // A new run: the token's own flag is cleared (a parent's stays).
    void Reset() noexcept { Flag_.store(false); }

    // A cut while it lives; the destructor waits for a cut that runs meanwhile.
    class Cut {
    public:
        Cut(const CancelToken& token, std::function<void()> cut);
        ~Cut();
        Cut(const Cut&) = delete;
        Cut& operator=(const Cut&) = delete;

    private:
        struct Entry;
        std::shared_ptr<Entry> Entry_;
        std::vector<std::pair<CancelToken*, int>> Registered_;
    };

private:
    void RunCuts() noexcept;
    CancelToken* Parent_;
    std::atomic<bool> Flag_{false};
    // Cuts run under the lock, so a registration that goes waits for its cut to end.
    mutable std::mutex Lock_;
    mutable std::map<int, std::function<void()>> Cuts_;
    mutable int Next_ = 1;
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
};

// The program ends (a close, an end signal, the display lost): set once, never cleared while the
// program runs (a new start of the frame in the same process clears it).
CancelToken& ProgramEnd();

// One round of a waiting thread's service (the window's events, main-thread calls): it returns
// once waiting() says no, or after a tenth of a second at the latest.
using WaitService = std::function<void(const std::function<bool()>& waiting)>;

struct WaitOptions {
    // Asked about ten times a second on the calling thread; yes cuts the wait.
    std::function<bool()> stop;
    // Called on the calling thread again and again while it waits.
    std::function<void()> meanwhile;
    // The calling thread's service; without one it only sleeps between rounds.
    WaitService serve;
    // Called on the worker once work has ended, to wake a service that waits for events.
    std::function<void()> wake;
};

// Runs work on a thread of its own with a token of the wait (a child of parent) and returns once
// it ended; an exception that leaves work is raised here. The wait's token is set when parent is,
// when stop says yes, and before any exception of stop, meanwhile or serve leaves the wait, which
// still waits for work to end first: no thread outlives the call. work must end soon once its
// token is set. When parent is set already, work does not run and the result is false; otherwise
// true.
bool RunWaiting(const std::function<void(const CancelToken& token)>& work, CancelToken& parent,
                const WaitOptions& options = {});

} // namespace platform
