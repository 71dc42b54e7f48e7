/*
 * Carries a cancel down a chain of tokens and lets a caller wait for work that can be cut short. A
 * token is cancelled when its own flag or an ancestor's is set. A Cut registers its call with its
 * token and each ancestor, so Cancel on one of them runs it. RunWaiting runs the work on a thread
 * with a child token, watches for a stop meanwhile, then joins the thread and passes on an
 * exception from either side.
 */
#include "platform/os/Cancel.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>

namespace platform {

struct CancelToken::Cut::Entry {
    std::atomic<bool> Ran{false};
    std::function<void()> Call;
    void Run() noexcept {
        // One call is registered with several tokens; the exchange lets it run once, even when two
        // cancel together.
        if (Ran.exchange(true)) return;
        try {
            Call();
        } catch (...) {
            // A cut that fails leaves its wait to its own end; the token stays set.
        }
    }
};

CancelToken::~CancelToken() = default;

bool CancelToken::Cancelled() const noexcept {
    for (const CancelToken* token = this; token; token = token->Parent_)
        if (token->Flag_.load()) return true;
    return false;
}

void CancelToken::Cancel() noexcept {
    Flag_.store(true);
    RunCuts();
}

void CancelToken::RunCuts() noexcept {
    // Held while the cuts run, so ~Cut waits for a call in progress before its owner's data goes.
    std::lock_guard lock(Lock_);
    for (auto& [id, cut] : Cuts_) cut();
}

CancelToken::Cut::Cut(const CancelToken& token, std::function<void()> cut) : Entry_(std::make_shared<Entry>()) {
    Entry_->Call = std::move(cut);
    // Registered with every ancestor too: a parent's cancel runs the cuts of its children's waits.
    for (auto* t = const_cast<CancelToken*>(&token); t; t = t->Parent_) {
        std::lock_guard lock(t->Lock_);
        const int id = t->Next_++;
        t->Cuts_.emplace(id, [entry = Entry_] { entry->Run(); });
        Registered_.emplace_back(t, id);
    }
    // Checked after registering: a cancel that came earlier found no cut to run.
    if (token.Cancelled()) Entry_->Run();
}

CancelToken::Cut::~Cut() {
    for (auto& [token, id] : Registered_) {
        std::lock_guard lock(token->Lock_);
        token->Cuts_.erase(id);
    }
}

CancelToken& ProgramEnd() {
    static CancelToken token;
    return token;
}

bool RunWaiting(const std::function<void(const CancelToken&)>& work, CancelToken& parent, const WaitOptions& options) {
    // False means that the work was never started; work cancelled midway still ends in true.
    if (parent.Cancelled()) return false;
    CancelToken token(&parent);
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
    std::exception_ptr workError;
    std::thread worker([&] {
        try {
            work(token);
        } catch (...) {
            workError = std::current_exception();
        }
        {
            std::lock_guard guard(lock);
            finished = true;
        }
        ended.notify_all();
        if (options.wake) {
            try {
                options.wake();
            } catch (...) {
                // The waiting thread looks again within a tenth of a second.
            }
        }
    });
    const auto done = [&] {
        std::lock_guard guard(lock);
        return finished;
    };
    std::exception_ptr waitError;
    bool cut = false;
    try {
        for (;;) {
            // Also a flag set by a signal handler brings the cuts here.
            if (!cut && (token.Cancelled() || (options.stop && options.stop()))) {
                cut = true;
                token.Cancel();
            }
            if (done()) break;
            if (options.meanwhile) options.meanwhile();
            if (done()) break;
            if (options.serve) {
                options.serve([&] { return !done(); });
            } else {
                std::unique_lock guard(lock);
                ended.wait_for(guard, std::chrono::milliseconds(50), [&] { return finished; });
            }
        }
    } catch (...) {
        waitError = std::current_exception();
        // Without this cancel the join would wait for the work's natural end.
        token.Cancel();
    }
    // The thread uses this function's locals by reference, so it must end before any return or
    // throw.
    worker.join();
    if (waitError) std::rethrow_exception(waitError);
    if (workError) std::rethrow_exception(workError);
    return true;
}

} // namespace platform
