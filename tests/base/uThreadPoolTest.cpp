/*
 * Runs small counting commands through the thread pool and checks how many workers start, what
 * waits in the queue and when commands are freed. Gates hold commands inside Execute, so that the
 * pool's numbers stand still while they are read. Since workers act in their own time, most
 * results are polled with a time limit instead of being read once. Counters, gates and order lists
 * that commands refer to have to live until those commands are done.
 */
#include "base/uThreadPool.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Up to ten seconds for a condition, asked every millisecond; false when it never held.
bool WaitFor(const std::function<bool()>& Condition) {
    return test::WaitUntil(Condition, 10s, 1ms);
}

// Workers write these while the test thread reads them, hence the atomics. The commands keep a
// reference, and even a command that never runs writes to Freed when it is destroyed.
struct Counters {
    std::atomic<int> Executed{0};
    std::atomic<int> Freed{0};
};

class TTestCommand : public TCommand {
public:
    TTestCommand(Counters& C, std::function<void()> Work) : FCounters(C), FWork(std::move(Work)) {}
    ~TTestCommand() override { ++FCounters.Freed; }
    void Execute() override {
        // Work that throws skips the count below, so Executed holds only commands that ended
        // normally. Freed rises later still, in the destructor, so Executed reaching its number
        // does not mean the last command is freed.
        if (FWork) FWork();
        ++FCounters.Executed;
    }

private:
    Counters& FCounters;
    std::function<void()> FWork;
};

// A gate that commands wait on until the test opens it.
class Gate {
public:
    void Wait() { FFuture.wait(); }
    // A gate opens once and stays open: a second set_value would throw. Later waits return at
    // once, so a test that needs to hold commands again takes a new gate.
    void Open() { FPromise.set_value(); }

private:
    std::promise<void> FPromise;
    // Members are initialized in the order of their declaration, so the promise has to stand above
    // the future taken from it. The future is shared because several workers wait on it.
    std::shared_future<void> FFuture = FPromise.get_future().share();
};

TEST(ThreadPool, StartsNoMoreWorkersThanCommandsOrMaxThreads) {
    // Ten commands with four threads allowed give 4 workers and 6 waiting commands; two commands
    // start only 2 workers and leave none waiting.
    const struct { int Commands, Expected; } Cases[] = {{10, 4}, {2, 2}};
    for (const auto& C : Cases) {
        Counters Count;
        Gate G;
        {
            // The pool ends with this block, before Freed is compared: only its destructor makes
            // sure that the last command is gone too.
            TThreadPool Pool;
            Pool.SetMaxThreads(4);
            for (int I = 0; I < C.Commands; ++I)
                Pool.AddCommand(std::make_unique<TTestCommand>(Count, [&] { G.Wait(); }));
            // Once this many workers are held at the gate, the two numbers below can no longer
            // change.
            EXPECT_TRUE(WaitFor([&] { return Pool.Working() == C.Expected; })) << C.Commands;
            EXPECT_EQ(Pool.RunThreads(), C.Expected);
            EXPECT_EQ(Pool.QueuedCommands(), C.Commands - C.Expected);
            G.Open();
            EXPECT_TRUE(WaitFor([&] { return Count.Executed == C.Commands; }));
        }
        EXPECT_EQ(Count.Freed, C.Commands);
    }
}

TEST(ThreadPool, LoweringMaxThreadsEndsTheSurplusWorkersAfterTheirCommand) {
    Counters Count;
    Gate G;
    TThreadPool Pool;
    Pool.SetMaxThreads(4);
    for (int I = 0; I < 8; ++I) Pool.AddCommand(std::make_unique<TTestCommand>(Count, [&] { G.Wait(); }));
    ASSERT_TRUE(WaitFor([&] { return Pool.Working() == 4; }));
    Pool.SetMaxThreads(1);
    EXPECT_EQ(Pool.RunThreads(), 4); // all still inside their command
    G.Open();
    EXPECT_TRUE(WaitFor([&] { return Count.Executed == 8; }));
    // This needs its own wait, since a surplus worker leaves only some time after its last command
    // was counted.
    EXPECT_TRUE(WaitFor([&] { return Pool.RunThreads() == 1; }));
    // Raising it again adds workers for new commands.
    Pool.SetMaxThreads(3);
    Gate G2;
    for (int I = 0; I < 3; ++I) Pool.AddCommand(std::make_unique<TTestCommand>(Count, [&] { G2.Wait(); }));
    EXPECT_TRUE(WaitFor([&] { return Pool.Working() == 3; }));
    G2.Open();
    EXPECT_TRUE(WaitFor([&] { return Count.Executed == 11; }));
}

TEST(ThreadPool, ClearDropsWaitingCommandsAndLetsRunningOnesFinish) {
    Counters Count;
    Gate G;
    TThreadPool Pool;
    Pool.SetMaxThreads(2);
    for (int I = 0; I < 6; ++I) Pool.AddCommand(std::make_unique<TTestCommand>(Count, [&] { G.Wait(); }));
    ASSERT_TRUE(WaitFor([&] { return Pool.Working() == 2; }));
    Pool.Clear();
    EXPECT_EQ(Pool.QueuedCommands(), 0);
    // Four of the six were waiting. They are counted without a wait because Clear frees them
    // before it returns.
    EXPECT_EQ(Count.Freed, 4);
    G.Open();
    // Waiting for Freed instead of Executed covers the whole life of both running commands, so the
    // count below is final.
    EXPECT_TRUE(WaitFor([&] { return Count.Freed == 6; }));
    EXPECT_EQ(Count.Executed, 2);
}

TEST(ThreadPool, PauseHoldsCommandsUntilResume) {
    Counters Count;
    TThreadPool Pool;
    Pool.Pause();
    for (int I = 0; I < 5; ++I) Pool.AddCommand(std::make_unique<TTestCommand>(Count, nullptr));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Count.Executed, 0);
    EXPECT_TRUE(Pool.Paused());
    Pool.Resume();
    EXPECT_TRUE(WaitFor([&] { return Count.Executed == 5; }));
}

TEST(ThreadPool, SortCommandsOrdersOnlyTheLastCommands) {
    Counters Count;
    std::mutex OrderLock;
    std::vector<int> Order;
    TThreadPool Pool;
    Pool.SetMaxThreads(1);
    // Pausing first keeps all five commands in the queue, and the single worker then runs them in
    // queue order.
    Pool.Pause();
    for (int I = 0; I < 5; ++I)
        Pool.AddCommand(std::make_unique<TTestCommand>(Count, [&, I] {
            std::lock_guard Lock(OrderLock);
            Order.push_back(I);
        }));
    // More keys than waiting commands are refused.
    TArrayOfSG TooMany(6, 0);
    EXPECT_FALSE(Pool.SortCommands(TooMany));
    // The three keys belong to the last three commands: 30 to command 2, 10 to 3 and 20 to 4.
    // Sorted by key they run as 3, 4, 2, behind the untouched 0 and 1. The keys are sorted along
    // with them.
    TArrayOfSG Keys{30, 10, 20};
    EXPECT_TRUE(Pool.SortCommands(Keys));
    EXPECT_EQ(Keys, (TArrayOfSG{10, 20, 30}));
    Pool.Resume();
    ASSERT_TRUE(WaitFor([&] { return Count.Executed == 5; }));
    EXPECT_EQ(Order, (std::vector<int>{0, 1, 3, 4, 2}));
}

TEST(ThreadPool, RandomizeCommandsKeepsEveryCommand) {
    Counters Count;
    std::mutex OrderLock;
    std::vector<int> Order;
    TThreadPool Pool;
    Pool.SetMaxThreads(1);
    Pool.Pause();
    for (int I = 0; I < 50; ++I)
        Pool.AddCommand(std::make_unique<TTestCommand>(Count, [&, I] {
            std::lock_guard Lock(OrderLock);
            Order.push_back(I);
        }));
    Pool.RandomizeCommands();
    Pool.Resume();
    ASSERT_TRUE(WaitFor([&] { return Count.Executed == 50; }));
    // The shuffled order cannot be foretold, but once sorted the list must hold each number from 0
    // to 49 exactly once.
    std::sort(Order.begin(), Order.end());
    for (int I = 0; I < 50; ++I) EXPECT_EQ(Order[I], I);
}

TEST(ThreadPool, ACommandsExceptionIsCaughtAndTheNextCommandRuns) {
    Counters Count;
    TThreadPool Pool;
    Pool.SetMaxThreads(1);
    Pool.AddCommand(std::make_unique<TTestCommand>(Count, [] { throw std::runtime_error("command failed"); }));
    // An int is no std::exception, so a handler for that type alone would let it end the program.
    Pool.AddCommand(std::make_unique<TTestCommand>(Count, [] { throw 42; }));
    Pool.AddCommand(std::make_unique<TTestCommand>(Count, nullptr));
    EXPECT_TRUE(WaitFor([&] { return Count.Executed == 1 && Count.Freed == 3; }));
}

TEST(ThreadPool, DestroyingWaitsForRunningCommandsAndFreesTheRest) {
    Counters Count;
    std::atomic<bool> Started{false};
    {
        TThreadPool Pool;
        Pool.SetMaxThreads(2);
        for (int I = 0; I < 20; ++I)
            Pool.AddCommand(std::make_unique<TTestCommand>(Count, [&] {
                Started = true;
                std::this_thread::sleep_for(5ms);
            }));
        // Without this wait the pool could be destroyed before any command had started, and the
        // test would not meet a running one.
        ASSERT_TRUE(WaitFor([&] { return Started.load(); }));
    }
    EXPECT_EQ(Count.Freed, 20);
    EXPECT_GE(Count.Executed, 1);
}

TEST(ThreadPool, NoCommandIsLostWhileWorkersGoIdle) {
    Counters Count;
    TThreadPool Pool;
    Pool.SetMaxThreads(2);
    for (int I = 0; I < 2000; ++I) {
        Pool.AddCommand(std::make_unique<TTestCommand>(Count, nullptr));
        // Yielding now and then lets the workers empty the queue and go idle just as the next
        // command arrives. A wake-up missed at that moment would leave the count below 2000.
        if (I % 3 == 0) std::this_thread::yield();
    }
    EXPECT_TRUE(WaitFor([&] { return Count.Executed == 2000; }));
}

} // namespace
