// The program as a desktop sees it: its window's class as the window manager
// takes it on, its own icon, and one size only.

#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClientWindows.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

// Initialized before main, so the display is registered before the tests start. GoogleTest takes
// ownership of the object; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

TEST(BMIProgram, ItsWindowNamesTheProgramAndHasItsIcon) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    const std::string Program = RENOVO_BIN_DIR "/bmi";
    ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program;
    platform::ChildProcess Child;
    ASSERT_EQ(Child.Start({Program}, RENOVO_BIN_DIR), 0);
    TClientWindow Window;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Window.Id == 0 && std::chrono::steady_clock::now() < Deadline) {
        // The window can be listed before the window manager has taken it on, and then its managed
        // class is still empty. The whole record is copied at once, so all values checked below
        // come from the same look.
        for (const TClientWindow& W : ClientWindows())
            if (W.Title == "Body Mass Index" && !W.ManagedClassName.empty()) Window = W;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(Window.Id, 0u) << "the window did not open";
    EXPECT_EQ(Window.InstanceName, "bmi");
    EXPECT_EQ(Window.ClassName, "BMI");
    EXPECT_EQ(Window.ManagedClassName, "BMI");
    EXPECT_TRUE(Window.HasIcon) << "Graphics/BMI.png";
    // Equal smallest and largest sizes, both the current one, are what tells the window manager
    // that the window cannot be resized.
    EXPECT_EQ(Window.MinWidth, Window.Width);
    EXPECT_EQ(Window.MaxWidth, Window.Width);
    EXPECT_EQ(Window.MinHeight, Window.Height);
    EXPECT_EQ(Window.MaxHeight, Window.Height);
    kill(Child.Pid(), SIGTERM);
    // Waiting collects the ended child, which would otherwise stay behind as a zombie process.
    Child.Wait();
}

// The end signals close the window as its user would, at once and with the same exit code: a
// terminal's interrupt and quit keys as a logout's SIGTERM.
TEST(BMIProgram, EndSignalsEndItAtOnceWithOneExitCode) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    const std::string Program = RENOVO_BIN_DIR "/bmi";
    const struct {
        const char* Name;
        int Signal;
    } Cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"SIGQUIT", SIGQUIT}};
    // Each signal ends the program, so every case starts a new one.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        platform::ChildProcess Child;
        ASSERT_EQ(Child.Start({Program}, RENOVO_BIN_DIR), 0);
        bool Shown = false;
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Shown && std::chrono::steady_clock::now() < Deadline) {
            // Once seen, the window counts as shown even if later entries of the list do not
            // match.
            for (const TClientWindow& W : ClientWindows())
                Shown = Shown || (W.Title == "Body Mass Index" && !W.ManagedClassName.empty());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(Shown) << "the window did not open";
        // Its loop runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_EQ(kill(Child.Pid(), C.Signal), 0);
        const platform::ProcessExit Exit = Child.WaitLimited(2000, nullptr, 0);
        ASSERT_FALSE(Exit.TimedOut) << "it did not end within 2 s";
        // A signal left to its default action would kill the process, which then has no exit code
        // of its own. Not being signaled shows that the program handled it and ended by itself.
        EXPECT_FALSE(Exit.Signaled) << "signal " << Exit.Signal;
        EXPECT_EQ(Exit.ExitCode, EXIT_SUCCESS);
    }
}

} // namespace
