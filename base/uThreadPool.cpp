/*
 * Starts worker threads on demand and lets them take commands from the front of a shared queue.
 * AddCommand and SetMaxThreads call WakeOrAddWorkers under FLock; it wakes idle workers or starts
 * WorkerLoop in free slots of FThreads. A worker holds the lock except while it executes and
 * destroys a command. The counters change under the lock too, and are atomic so the getters can
 * read them without it.
 */
#include "base/uThreadPool.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <stdexcept>

#include "base/uMsg.h"
#include "base/uSorts.h"
#include "platform/os/ProcessInfo.h"
#include "platform/os/SystemInfo.h"

int LogicalProcessorCount() {
    return platform::AvailableProcessorCount();
}

TThreadPool::TThreadPool() : FMaxThreads(LogicalProcessorCount()), FRandom(std::random_device{}()) {}

TThreadPool::~TThreadPool() {
    std::deque<std::unique_ptr<TCommand>> Dropped;
    std::vector<std::thread> Threads;
    {
        std::lock_guard Lock(FLock);
        FStopping = true;
        Dropped.swap(FQueue);
        for (auto& Slot : FThreads)
            if (Slot.Thread.joinable()) Threads.push_back(std::move(Slot.Thread));
    }
    FWake.notify_all();
    for (auto& T : Threads) T.join();
}

void TThreadPool::AddCommand(std::unique_ptr<TCommand> Command) {
    if (!Command) return;
    std::unique_lock Lock(FLock);
    if (FStopping) return;
    FQueue.push_back(std::move(Command));
    WakeOrAddWorkers(Lock);
}

void TThreadPool::SetMaxThreads(int Value) {
    // Without a worker no command would ever run; Pause is the way to hold them.
    Value = std::max(1, Value);
    std::unique_lock Lock(FLock);
    if (Value == FMaxThreads.load()) return;
    FMaxThreads = Value;
    // Surplus workers see the lower limit when they wake.
    FWake.notify_all();
    WakeOrAddWorkers(Lock);
}

// The caller must hold FLock. With 3 commands queued, 2 workers busy and a limit of 4, Target is
// min(5, 4) = 4, so two more threads start.
void TThreadPool::WakeOrAddWorkers(std::unique_lock<std::mutex>&) {
    if (FWorking < FRunThreads) FWake.notify_all();
    const int Queued = static_cast<int>(FQueue.size());
    if (FRunThreads - FWorking >= Queued) return;
    const int Target = std::clamp(Queued + FWorking.load(), 1, std::max(1, FMaxThreads.load()));
    // Growing may move the slots, which is harmless because workers reach theirs by Id under the
    // lock.
    if (static_cast<int>(FThreads.size()) < Target) FThreads.resize(Target);
    for (int Id = 0; Id < Target && FRunThreads < Target; ++Id) {
        TSlot& Slot = FThreads[Id];
        if (Slot.Running) continue;
        // A worker that left this slot has released the lock for good.
        if (Slot.Thread.joinable()) Slot.Thread.join();
        Slot.Running = true;
        ++FRunThreads;
        Slot.Thread = std::thread(&TThreadPool::WorkerLoop, this, Id);
    }
}

void TThreadPool::WorkerLoop(int Id) {
    platform::LowerThreadPriority();
    std::unique_lock Lock(FLock);
    for (;;) {
        // Stopping and the limit are tested before the pause, so a paused worker can still end.
        // Lowering the limit from 4 to 2 ends the workers with Ids 2 and 3.
        FWake.wait(Lock, [&] { return FStopping || Id >= FMaxThreads || (!FPaused && !FQueue.empty()); });
        if (FStopping || Id >= FMaxThreads) break;
        std::unique_ptr<TCommand> Command = std::move(FQueue.front());
        FQueue.pop_front();
        ++FWorking;
        Lock.unlock();
        // An exception leaving a thread function would terminate the process.
        try {
            Command->Execute();
        } catch (const std::exception& E) {
            LogException(E, "TThreadPool");
        } catch (...) {
            LogException(std::runtime_error("Unknown exception in a command"), "TThreadPool");
        }
        // Destroyed before the lock is taken again, so the command's destructor may call the pool.
        Command.reset();
        Lock.lock();
        --FWorking;
    }
    FThreads[Id].Running = false;
    --FRunThreads;
}

void TThreadPool::Clear() {
    // Declared before the lock, so the commands are destroyed after it is released.
    std::deque<std::unique_ptr<TCommand>> Dropped;
    std::lock_guard Lock(FLock);
    Dropped.swap(FQueue);
}

void TThreadPool::Pause() {
    std::lock_guard Lock(FLock);
    FPaused = true;
}

void TThreadPool::Resume() {
    {
        std::lock_guard Lock(FLock);
        FPaused = false;
    }
    FWake.notify_all();
}

int TThreadPool::QueuedCommands() const {
    std::lock_guard Lock(FLock);
    return static_cast<int>(FQueue.size());
}

bool TThreadPool::Paused() const {
    std::lock_guard Lock(FLock);
    return FPaused;
}

void TThreadPool::RandomizeCommands() {
    std::lock_guard Lock(FLock);
    const size_t N = FQueue.size();
    // For an empty queue, N - 1 below would wrap.
    if (N < 2) return;
    std::uniform_int_distribution<size_t> Pick(0, N - 1);
    for (size_t I = 0; I < N; ++I) std::swap(FQueue[I], FQueue[Pick(FRandom)]);
}

bool TThreadPool::SortCommands(TArrayOfSG& Keys) {
    std::lock_guard Lock(FLock);
    const size_t N = Keys.size();
    if (N > FQueue.size()) return false;
    if (N < 2) return true;
    // Workers take from the front, so the keys belong to the tail. With 5 commands and keys {30,
    // 10}, First is 3 and the last two change places.
    const size_t First = FQueue.size() - N;
    std::vector<TIndex> Index(N);
    std::iota(Index.begin(), Index.end(), 0);
    SortIndexByIntegers(false, false, Index.data(), static_cast<S4>(N), Keys.data());
    std::vector<std::unique_ptr<TCommand>> Sorted(N);
    for (size_t I = 0; I < N; ++I) Sorted[I] = std::move(FQueue[First + Index[I]]);
    for (size_t I = 0; I < N; ++I) FQueue[First + I] = std::move(Sorted[I]);
    return true;
}
