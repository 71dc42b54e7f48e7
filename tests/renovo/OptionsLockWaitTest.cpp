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

constexpr int ResizedWidth = 700, ResizedHeight = 560;

class OptionsLockWait : public RenovoTest {
protected:
    void SetUp() override {
        RenovoTest::SetUp();
        MakeRuntimeFolder();
        SetModes({{1, "Manual"}});
        const std::string AppDir = InstallOld("app");
        Publish("app");
        SetTable("1,app," + AppDir + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(IniName(), "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n"
                            "ShowSplashScreenWhenApplicationStarts=0\r\n" +
                                std::string(EarlierWindowStart));
        Display = std::make_unique<TPrivateXServer>();
        ASSERT_TRUE(Display->Running()) << "Xvfb is needed";
        fs::create_directories(Root / "wm/.config");
        ASSERT_EQ(Manager.Start({"env", "HOME=" + Root / "wm", "XDG_CONFIG_HOME=" + Root / "wm/.config",
                                 "DISPLAY=" + Display->Display(), "openbox", "--sm-disable"},
                                Root.Path()),
                  0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return RunProcessAndWait({"sh", "-c",
                                          "xprop -display \"$0\" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                                          "grep -q 'window id'",
                                          Screen()},
                                         "/", 0) == 0;
            },
            10s))
            << "openbox is needed";
    }

    void TearDown() override {
        for (platform::ChildProcess* P : {&Window, &Holder})
            if (P->Running()) {
                ::kill(P->Pid(), SIGKILL);
                P->Wait();
            }
        if (Manager.Running()) ::kill(Manager.Pid(), SIGTERM);
        Manager.Wait();
    }

    std::string IniName() const { return ProgramDir + "Renovo.ini"; }
    std::string LockName() const { return IniName() + ".lock"; }
    const std::string& Screen() const { return Display->Display(); }
    std::string ErrorsName() { return Root / "window-errors.txt"; }
    std::string Errors() { return ReadAll(ErrorsName()); }
    std::string Log() { return ReadAll(ProgramDir + "Log/Renovo.log"); }

    void StartWindow() {
        ASSERT_EQ(Window.Start(Command({}, {"DISPLAY=" + Screen(), "XDG_RUNTIME_DIR=" + Root / "run"}, ErrorsName()),
                               Root.Path()),
                  0);
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& [W, H] : ViewableWindows(Screen(), "Renovo"))
                if (H >= 250) return true;
            return false;
        })) << Errors()
            << (Window.Running() ? "" : "the program ended") << Log();
    }

    void HoldLock() {
        ASSERT_EQ(Holder.Start({"flock", "-x", LockName(), "sleep", "300"}, Root.Path()), 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return RunProcessAndWait({"flock", "-n", "-x", LockName(), "true"}, "/", 0) != 0;
            },
            10s));
    }

    // The program waits for the lock while it has the lock file open.
    bool WindowHasLockFileOpen() {
        std::error_code Error;
        for (const auto& Entry : fs::directory_iterator("/proc/" + std::to_string(Window.Pid()) + "/fd", Error)) {
            std::error_code LinkError;
            if (fs::read_symlink(Entry.path(), LinkError) == fs::path(LockName())) return true;
        }
        return false;
    }

    void ExpectRepaintAfterResize() {
        ASSERT_TRUE(ResizeOtherWindow(Screen(), "Renovo", ResizedWidth, ResizedHeight));
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const auto& [W, H] : ViewableWindows(Screen(), "Renovo"))
                    if (W == ResizedWidth && H == ResizedHeight) return true;
                return false;
            },
            5s))
            << "the window manager did not resize the window";
        const TRect Old{8, 240, 24, 256},
            Gained{ResizedWidth - 60, ResizedHeight - 90, ResizedWidth - 30, ResizedHeight - 60};
        const bool Painted = WaitUntil(
            [&] {
                const std::vector<std::uint32_t> Reference = ReadOtherWindowPixels(Screen(), "Renovo", Old),
                                                 Corner = ReadOtherWindowPixels(Screen(), "Renovo", Gained);
                if (Reference.empty() || Corner.empty()) return false;
                const std::uint32_t Grid = Reference.front();
                return std::all_of(Reference.begin(), Reference.end(), [&](std::uint32_t P) { return P == Grid; }) &&
                       std::all_of(Corner.begin(), Corner.end(), [&](std::uint32_t P) { return P == Grid; });
            },
            5s);
        EXPECT_TRUE(Painted) << "the window is not painted while it waits for the options file's lock";
    }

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

    std::unique_ptr<TPrivateXServer> Display;
    platform::ChildProcess Manager;
    platform::ChildProcess Window;
    platform::ChildProcess Holder;
};

// The periodic save (a minute after the start) waits for the lock: the window is painted after a
// resize meanwhile, and SIGTERM ends the program within 2 s.
TEST_F(OptionsLockWait, ThePeriodicSaveWaitsWithTheWindowServed) {
    HoldLock();
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return WindowHasLockFileOpen(); }, 120s)) << "the periodic save did not begin";
    ExpectRepaintAfterResize();
    ASSERT_TRUE(WindowHasLockFileOpen()) << "the save stopped waiting before the test could look";
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ExpectEndWithin2sSaved(true);
}

// The end's own save waits a short while for the lock, then saves without it.
TEST_F(OptionsLockWait, SigtermEndsWithin2sWhileAnotherProcessHoldsTheLock) {
    StartWindow();
    HoldLock();
    ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
    ExpectEndWithin2sSaved(false);
}

} // namespace
} // namespace renovo_test
