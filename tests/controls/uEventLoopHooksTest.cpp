#include "controls/uEventLoopHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/uRepeatingCall.h"
#include "base/uWaitService.h"
#include "platform/ui/Application.h"
#include "tests/support/WatchFixture.h"
#include "tests/support/WindowFixture.h"

namespace {

using namespace std::chrono_literals;

class EventLoopHooksTest : public WatchTest {
protected:
    void SetUp() override {
        WatchTest::SetUp();
        InstallEventLoopHooks();
    }
    void TearDown() override {
        SetRepeatingCallStarter({});
        SetWaitService({});
        WatchTest::TearDown();
    }
};

TEST_F(EventLoopHooksTest, TheApplicationsActivationRunsTheCheck) {
    int Reloads = 0;
    Touch(A, 1);
    AddWatchedFile(A, [&](const TFileName&) { ++Reloads; });
    Touch(A, 1);
    Answers = {Yes};
    Application().Deactivate();
    Application().Activate();
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Reloads, 1);
    Application().Deactivate();
}

TEST_F(EventLoopHooksTest, InstallingAgainChecksOncePerActivation) {
    InstallEventLoopHooks();
    Touch(A, 1);
    AddWatchedFile(A, nullptr);
    Touch(A, 1);
    // Each question finds the file changed again: a second check of the same activation would ask too.
    OnQuestion = [&] { Touch(A, 1); };
    Answers = {No, No};
    Application().Deactivate();
    Application().Activate();
    EXPECT_EQ(Questions.size(), 1u);
    // Losing the activation checks nothing.
    Touch(A, 1);
    Application().Deactivate();
    EXPECT_EQ(Questions.size(), 1u);
}

TEST_F(EventLoopHooksTest, RepeatingCallsRunOnTheEventLoopUntilTheirHandleGoes) {
    ASSERT_TRUE(Application().Initialize()) << "this test needs a display (run it under xvfb-run)";
    int Calls = 0;
    std::unique_ptr<TRepeatingCall> Call = StartRepeatingCall(10, [&] { ++Calls; });
    ASSERT_TRUE(Call);
    EXPECT_EQ(Calls, 0); // never at once
    ASSERT_TRUE(test::PumpUntil([&] { return Calls >= 3; }));
    Call.reset();
    const int Before = Calls;
    test::PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(Calls, Before);
}

// Every wait of the base library and of the programs (a lock, a transfer, the archiver) takes the
// one service: the main thread goes on serving the window, any other thread only waits.
TEST_F(EventLoopHooksTest, WaitsOnTheMainThreadServeTheWindow) {
    EXPECT_TRUE(WaitServed().serve);
    EXPECT_TRUE(WaitServed().wake);
    bool ServedElsewhere = true;
    std::thread([&] { ServedElsewhere = static_cast<bool>(WaitServed().serve); }).join();
    EXPECT_FALSE(ServedElsewhere);
}

} // namespace
