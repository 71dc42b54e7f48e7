/*
 * Drives CheckTimeLag from a fake clock: the fixture installs a tick source that returns Tick, so
 * advancing that field is the passing of time. Warnings go to a log in a temporary file, which Log
 * flushes and reads back. LagStep and the growth of LagTime are compared with the expected counts,
 * and the growth of the log tells whether a lag was reported.
 */
#include "base/TimeLag.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/uFiles.h"
#include "base/uLog.h"

namespace {

namespace fs = std::filesystem;

class TimeLagTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogName = (fs::temp_directory_path() / ("timelag-" + std::to_string(::getpid()) + ".log")).string();
        SetMainLog(std::make_unique<TLog>(LogName, mlWarning, true));
        SetTickSource([this] { return Tick; });
    }
    void TearDown() override {
        SetMainLog(nullptr);
        SetTickSource({});
        fs::remove(LogName);
    }
    std::string Log() {
        MainLog()->Flush();
        return ReadFileText(LogName);
    }

    U4 Tick = 1000;
    std::string LogName;
};

TEST_F(TimeLagTest, LongStepsAreLoggedAndCountAsExpected) {
    // A step that reaches twice the expected time is logged and counted as expected: with 100
    // expected, 200 counts as 100 and 199 as 199. With 0 expected, 5000 counts whole.
    const struct {
        U4 Elapsed, Expected, Counted;
        bool Logged;
    } Cases[] = {{250, 100, 100, true}, {199, 100, 199, false}, {200, 100, 100, true}, {5000, 0, 5000, false}};
    for (const auto& C : Cases) {
        const U4 Before = LagTime();
        const auto LogBefore = Log().size();
        Tick += C.Elapsed;
        CheckTimeLag(C.Expected);
        EXPECT_EQ(LagStep(), C.Counted) << C.Elapsed;
        EXPECT_EQ(LagTime() - Before, C.Counted) << C.Elapsed;
        EXPECT_EQ(Log().size() > LogBefore, C.Logged) << C.Elapsed;
    }
    EXPECT_NE(Log().find("\tW\tTime Lag 0:00:00.250\r\n"), std::string::npos) << Log();
}

TEST_F(TimeLagTest, TicksWrapAround) {
    EXPECT_EQ(TickDifference(5, 0xFFFFFFFBu), 10u);
    EXPECT_EQ(TickDifference64(7, 2), 5u);
    Tick = 0xFFFFFFF0u;
    // Installing the source again restarts the measure at the new Tick, or the jump from 1000
    // would count as a lag.
    SetTickSource([this] { return Tick; });
    Tick += 0x20; // wraps
    CheckTimeLag(100);
    EXPECT_EQ(LagStep(), 0x20u);
}

} // namespace
