// Another process holds the options file's lock: the window's save of its settings waits for it
// with the window painted, and an end signal ends the program within 2 s, its settings still
// saved and the log saying that they were saved without the lock.

#include "tests/renovo/RenovoRun.h"

#include "base/uDIniFile.h"
#include "platform/os/ProcessSpawn.h"
#include "platform/ui/InputSimulation.h"

namespace renovo_test {
namespace {

using namespace std::chrono_literals;

class OptionsLockWait : public RenovoWindowTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        PrepareWindowRun({{1, "Manual"}});
        Publish("app");
        SetTable("1,app," + AppDir + "app,," + Server->Url("/app/") + "\r\n");
        StartDisplay();
    }

    std::string IniName() const { return ProgramDir + "Renovo.ini"; }
    std::string LockName() const { return IniName() + ".lock"; }
    std::string Log() { return ReadAll(ProgramDir + "Log/Renovo.log"); }
    // The program waits for the lock while it has the lock file open.
    bool WindowHasLockFileOpen() { return HoldsOpen(Window.Pid(), LockName()); }

    void ExpectEndWithin2sSaved(bool LayoutResized) {
        const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
        ASSERT_FALSE(Exit.TimedOut) << "the program did not end within 2 s";
        EXPECT_FALSE(Exit.Signaled) << "signal " << Exit.Signal;
        EXPECT_EQ(Exit.ExitCode, 0) << Errors();
        TDIniFile Ini(IniName());
        if (LayoutResized)
            EXPECT_EQ(Ini.ReadString("fMain", "Width", "(missing)"), std::to_string(ResizedWidth)) << Errors();
        else
            EXPECT_NE(Ini.ReadString("fMain", "Width", "(missing)"), "(missing)") << Errors();
        EXPECT_NE(Ini.ReadString("Statistics", "RunCount", "(missing)"), "(missing)") << "the settings are saved";
        EXPECT_NE(Log().find("without its lock"), std::string::npos) << Log();
    }
};

// The periodic save (a minute after the start; here after 12 s, longer than the save's 10 s wait for
// the lock, so one save never begins inside another) waits for the lock: the window is painted
// after a resize meanwhile, and SIGTERM ends the program within 2 s.
TEST_F(OptionsLockWait, ThePeriodicSaveWaitsWithTheWindowServed) {
    HoldLock(LockName());
    StartWindow({"RENOVO_TEST_SAVE_INTERVAL_MS=12000"});
    ASSERT_TRUE(WaitUntil([&] { return WindowHasLockFileOpen(); }, 60s)) << "the periodic save did not begin";
    ExpectRepaintAfterResize();
    ASSERT_TRUE(WindowHasLockFileOpen()) << "the save stopped waiting before the test could look";
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ExpectEndWithin2sSaved(true);
}

// The end's own save waits a short while for the lock, then saves without it.
TEST_F(OptionsLockWait, SigtermEndsWithin2sWhileAnotherProcessHoldsTheLock) {
    StartWindow();
    HoldLock(LockName());
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ExpectEndWithin2sSaved(false);
}

} // namespace
} // namespace renovo_test
