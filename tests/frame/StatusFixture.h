#pragma once

// The Status window of a test, on a clock the test sets (Tick, in milliseconds), and a command
// for its pool that counts its runs.

#include "frame/ufStatus.h"

#include "base/uThreadPool.h"
#include "tests/support/WindowFixture.h"

#include <atomic>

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

class CountCommand : public TCommand {
public:
    explicit CountCommand(std::atomic<int>& Count) : FCount(Count) {}
    void Execute() override { ++FCount; }

private:
    std::atomic<int>& FCount;
};
