/*
 * Checks that procedures run on threads of their own, that FinishNewThreads waits for them, and
 * that the running count then drops to zero. The lambdas capture locals by reference, so each test
 * must wait before it returns.
 */
#include "base/uNewThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

TEST(NewThread, RunsTheProcedureOnAnotherThreadAndFinishJoinsIt) {
    const auto Main = std::this_thread::get_id();
    std::atomic<bool> OtherThread{false};
    std::promise<void> Release;
    // The procedure blocks on this future, so the count of 1 below can't race with its end.
    auto Released = Release.get_future().share();
    RunInNewThread([&, Released] {
        Released.wait();
        OtherThread = std::this_thread::get_id() != Main;
    });
    EXPECT_EQ(RunningNewThreads(), 1); // returned at once, still waiting
    Release.set_value();
    FinishNewThreads();
    EXPECT_TRUE(OtherThread);
    EXPECT_EQ(RunningNewThreads(), 0);
}

TEST(NewThread, ExceptionsAreLoggedAndFinishedThreadsAreReaped) {
    std::atomic<int> Ran{0};
    RunInNewThread([] { throw std::runtime_error("check failed"); });
    // An int isn't a std::exception, so a handler for that type alone would let it end the
    // process.
    RunInNewThread([] { throw 1; });
    for (int I = 0; I < 50; ++I) RunInNewThread([&] { ++Ran; });
    RunInNewThread(nullptr); // nothing to run
    FinishNewThreads();
    EXPECT_EQ(Ran, 50);
    EXPECT_EQ(RunningNewThreads(), 0);
}

TEST(NewThread, AThreadMayStartAnother) {
    std::atomic<int> Ran{0};
    RunInNewThread([&] {
        ++Ran;
        RunInNewThread([&] { ++Ran; });
    });
    // The inner thread may start after the first wait; wait until both ran.
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Ran < 2 && std::chrono::steady_clock::now() < End) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FinishNewThreads();
    EXPECT_EQ(Ran, 2);
    EXPECT_EQ(RunningNewThreads(), 0);
}

} // namespace
