/*
 * Checks three ways in which something outside the forms reaches the window application: a call
 * from another thread, a command line and the keyboard's scroll lock. Each test first starts the
 * application and stops at once if that fails, as it does without a display. The tests share one
 * Application(), so the one that terminates it also finalises it and unregisters the parameters.
 */
#include "controls/uWindowStart.h"

#include "base/uMsg.h"
#include "base/uParams.h"
#include "controls/uDView.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/ScrollLockGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(WindowStart, OtherThreadsReachTheMainThroughTheLoop) {
    ASSERT_TRUE(InitializeWindowApplication()) << "the window tests need a display (run them under xvfb-run)";
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> done = false;
    std::thread::id ranOn;
    std::thread worker([&] {
        CallOnMainThread([&ranOn] { ranOn = std::this_thread::get_id(); });
        done = true;
    });
    // The worker's call runs while this thread processes messages, so the loop has to come before
    // the join. It ends when the worker sets done, or after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) Application().ProcessMessages();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(ranOn, mainThread);
}

TEST(WindowStart, MinimizedAndExitReachTheMainFormAndTheApplication) {
    ASSERT_TRUE(InitializeWindowApplication()) << "the window tests need a display (run them under xvfb-run)";
    RegisterDefaultParams();
    ReadCommandLine("prog -Minimized"); // no main form yet: nothing happens
    // The first form created becomes the main form, which gives the same command line something to
    // act on the second time.
    TForm* Form = Application().CreateForm<TForm>();
    ASSERT_EQ(Application().MainForm(), Form);
    ReadCommandLine("prog -Minimized");
    EXPECT_EQ(Form->WindowState(), wsMinimized);
    EXPECT_FALSE(Application().Terminated());
    // Exit comes last because it leaves the application terminated, and the check above needs it
    // still running.
    ReadCommandLine("prog /Exit");
    EXPECT_TRUE(Application().Terminated());
    Application().Finalize();
    UnregisterAllParams();
}

TEST(WindowStart, GridKeysFollowTheKeyboardsScrollLock) {
    ASSERT_TRUE(InitializeWindowApplication()) << "the window tests need a display (run them under xvfb-run)";
    TGridModel Model;
    Model.SetViewport({.Width = 400, .Height = 300, .NowMaxHeight = 300});
    Model.AddColumn("Name", 60);
    Model.SetRowCount(3);
    Model.DataChanged();
    Model.SetActualRow(0);
    U2 Down = VK_DOWN;
    // Created before the scroll lock is first touched, so it spans both simulated states until the
    // test ends.
    TScrollLockGuard Light;
    SimulateScrollLock(true);
    EXPECT_FALSE(Model.GridKeyDown(Down, 0)) << "the view scrolls instead";
    EXPECT_EQ(Model.ActualRow(), 0);
    SimulateScrollLock(false);
    // The key is set again so that the second press starts from VK_DOWN whatever the first call
    // did to the variable. This time the active row moves from 0 to 1.
    Down = VK_DOWN;
    Model.GridKeyDown(Down, 0);
    EXPECT_EQ(Model.ActualRow(), 1);
}

} // namespace
