#pragma once

// The window tests open the display themselves and fail without one.

#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Application().Initialize()) << "the window tests need a display (run them under xvfb-run)";
        Application().OnException = [this](TObject*, const std::exception& e) { Errors.push_back(e.what()); };
    }
    void TearDown() override { Application().OnException = nullptr; }

    std::vector<std::string> Errors;
};
