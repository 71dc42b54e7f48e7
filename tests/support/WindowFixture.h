#pragma once

// The window tests open the display themselves and fail without one.

#include "platform/ui/Application.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace test {

// Runs the message loop until the condition holds or Limit has passed; whether it held.
inline bool PumpUntil(const std::function<bool()>& Condition,
                      std::chrono::milliseconds Limit = std::chrono::seconds(30)) {
    return WaitUntil(
        [&] {
            Application().ProcessMessages();
            return Condition();
        },
        Limit);
}

} // namespace test

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Application().Initialize()) << "the window tests need a display (run them under xvfb-run)";
        Application().OnException = [this](TObject*, const std::exception& e) { Errors.push_back(e.what()); };
    }
    void TearDown() override { Application().OnException = nullptr; }

    std::vector<std::string> Errors;
};

// A window test that reads back what the screen shows, or holds what another test's window could
// take away (a selection), runs on an X server of its own: on a shared display a window another
// test maps meanwhile lies over this test's windows, and the screen shows that one. Every test case
// is a process of its own, so the server lives as long as the test.
template <class Fixture> class OnOwnDisplay : public Fixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(FServer.Running()) << "this test starts its own Xvfb; it could not be started";
        Fixture::SetUp();
    }

private:
    TPrivateXServer FServer;
};
