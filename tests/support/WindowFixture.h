#pragma once

// The window tests open the display themselves and fail without one.

#include "platform/ui/Application.h"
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
