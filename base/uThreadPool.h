#pragma once

// A pool of worker threads that execute queued commands, one step below
// normal priority and at most MaxThreads at a time (default: the logical
// processors this process may run on).
//
// The queue and the worker table are guarded by one lock. Pause is a gate that
// workers pass between commands (Linux cannot suspend a thread safely), so a
// command being executed always runs to its end. Destroying the pool empties
// the queue, wakes every worker and waits for the running commands.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "base/uTypes.h"

class TCommand {
public:
    virtual ~TCommand() = default;
    virtual void Execute() = 0;
};

using TArrayOfSG = std::vector<S4>;

// The logical processors this process may run on (at least 1).
int LogicalProcessorCount();

class TThreadPool {
public:
    TThreadPool();
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // The pool owns the command from now on.
    void AddCommand(std::unique_ptr<TCommand> Command);

    int MaxThreads() const { return FMaxThreads.load(); }
    // Lowering it lets the surplus workers end after their current command; at least 1.
    void SetMaxThreads(int Value);

    // Both drop the waiting commands; commands being executed go on.
    void Clear();
    void Stop() { Clear(); }
    // Workers stop taking commands until Resume.
    void Pause();
    void Resume();

    // Exchanges each queued command with one at a uniformly random position.
    void RandomizeCommands();
    // Keys holds one key for each of the last Keys.size() queued commands;
    // those are put in ascending key order (not stable) and Keys ends sorted.
    // False, and nothing changes, when more keys than commands are given.
    bool SortCommands(TArrayOfSG& Keys);

    int RunThreads() const { return FRunThreads.load(); }
    int Working() const { return FWorking.load(); }
    int QueuedCommands() const;
    bool Paused() const;

private:
    struct TSlot {
        std::thread Thread;
        bool Running = false;
    };
    void WakeOrAddWorkers(std::unique_lock<std::mutex>& Lock);
    void WorkerLoop(int Id);

    std::atomic<int> FMaxThreads;
    std::atomic<int> FRunThreads{0};
    std::atomic<int> FWorking{0};
    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::vector<TSlot> FThreads;
    std::deque<std::unique_ptr<TCommand>> FQueue;
    bool FPaused = false;
    bool FStopping = false;
    std::minstd_rand FRandom;
};
