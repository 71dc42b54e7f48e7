#pragma once

// The Status window of a test, on a clock the test sets (Tick, in milliseconds).

#include "frame/ufStatus.h"
#include "tests/support/WindowFixture.h"

class StatusWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        StatusTickCount() = [this] { return Tick; };
    }
    void TearDown() override {
        FreeStatusWindow();
        StatusTickCount() = [] { return S8(0); };
        WindowTest::TearDown();
    }
    static TfStatus& Window() { return *::StatusWindow(); }

    S8 Tick = 1000;
};
