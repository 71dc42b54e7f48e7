/*
 * Runs procedures in threads of their own and keeps each thread in a list until it is joined. A
 * thread marks its entry Finished as its last step; Start and Count join and drop the marked ones,
 * while JoinAll waits for the rest. FLock guards the list and the flags.
 */
#include "base/uNewThread.h"

#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/uMsg.h"

namespace {

struct TNewThread {
    std::thread Thread;
    bool Finished = false;
};

class TNewThreads {
public:
    ~TNewThreads() { JoinAll(); }

    void Start(TExecuteProcedure Procedure) {
        // Held until Entry->Thread is assigned. The new thread needs the same lock to set
        // Finished, so nobody can join a half-made entry.
        std::lock_guard Lock(FLock);
        ReapFinished();
        FThreads.emplace_back();
        // List elements keep their address when others are added or erased and when JoinAll swaps
        // the list, so the thread may hold this pointer.
        TNewThread* Entry = &FThreads.back();
        Entry->Thread = std::thread([this, Entry, Procedure = std::move(Procedure)] {
            try {
                Procedure();
            } catch (const std::exception& E) {
                LogException(E, "TNewThread");
            } catch (...) {
                LogException(std::runtime_error("Unknown exception in a thread"), "TNewThread");
            }
            std::lock_guard Lock(FLock);
            Entry->Finished = true;
        });
    }

    // Threads may start others while we wait, so this repeats until none is left.
    void JoinAll() {
        for (;;) {
            std::list<TNewThread> Threads;
            {
                std::lock_guard Lock(FLock);
                if (FThreads.empty()) return;
                Threads.swap(FThreads);
            }
            // Joined without the lock, which each ending thread still needs to set Finished.
            for (auto& T : Threads)
                if (T.Thread.joinable()) T.Thread.join();
        }
    }

    int Count() {
        std::lock_guard Lock(FLock);
        ReapFinished();
        return static_cast<int>(FThreads.size());
    }

private:
    // A finished thread only has to leave its function; joining it is quick.
    void ReapFinished() {
        for (auto It = FThreads.begin(); It != FThreads.end();) {
            if (It->Finished) {
                It->Thread.join();
                It = FThreads.erase(It);
            } else {
                ++It;
            }
        }
    }

    std::mutex FLock;
    std::list<TNewThread> FThreads;
};

TNewThreads& Threads() {
    static TNewThreads Value;
    return Value;
}

} // namespace

void RunInNewThread(TExecuteProcedure Procedure) {
    if (Procedure) Threads().Start(std::move(Procedure));
}

void FinishNewThreads() {
    Threads().JoinAll();
}

int RunningNewThreads() {
    return Threads().Count();
}
