// The About and Status windows of a program under a window manager on a small
// screen: above their own main window only, centred on it, inside the screen,
// closed by Escape.

#include "frame/uAbout.h"

#include "controls/uDForm.h"
#include "frame/ufStatus.h"
#include "platform/Application.h"
#include "platform/ClientWindows.h"
#include "platform/InputSimulation.h"
#include "platform/Screen.h"
#include "platform/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

[[maybe_unused]] ::testing::Environment* const Screen =
    ::testing::AddGlobalTestEnvironment(new TManagedDisplay("800x600x24"));

// Runs the loop until the condition holds; the bound is generous, as a loaded
// machine makes the window manager slow.
bool WaitUntil(const std::function<bool()>& Done) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done() && std::chrono::steady_clock::now() < Deadline) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Done();
}

// Shown and taken on by the window manager.
void Settle(TForm& Form) {
    ASSERT_TRUE(WaitUntil([&] { return Form.OnScreen() && Form.FrameExtents() != TRect{}; }));
}

class OwnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
        Main = Application().CreateForm<TDForm>();
        Main->SetBounds(100, 40, 600, 500);
        Main->Show();
        Settle(*Main);
    }
    void TearDown() override { Application().Finalize(); }

    // Above the main window only, not above every program.
    void ExpectOwnPopup(TForm& Form) {
        const TClientWindow W = ClientWindowOf(Form);
        EXPECT_EQ(W.TransientFor, ClientWindowOf(*Main).Id);
        EXPECT_FALSE(W.StaysOnTop);
    }

    TDForm* Main = nullptr;
};

TEST_F(OwnWindows, AboutOpensOverItsMainWindowInsideTheScreenAndEscapeClosesIt) {
    ShowAbout(Main, false);
    TfAbout* About = AboutWindow();
    ASSERT_NE(About, nullptr);
    Settle(*About);
    ExpectOwnPopup(*About);
    // Where the window manager puts the two in the end: centred, the frame inside the screen.
    auto Placed = [&] {
        const TRect Area = ScreenWorkArea(0), E = About->FrameExtents();
        const TClientWindow M = ClientWindowOf(*Main), A = ClientWindowOf(*About);
        return A.Left - E.Left >= Area.Left && A.Top - E.Top >= Area.Top && A.Left + A.Width + E.Right <= Area.Right &&
               A.Top + A.Height + E.Bottom <= Area.Bottom &&
               std::abs(A.Left + A.Width / 2 - (M.Left + M.Width / 2)) <= 2 &&
               std::abs(A.Top + A.Height / 2 - (M.Top + M.Height / 2)) <= 2;
    };
    EXPECT_TRUE(WaitUntil(Placed));

    SimulateKeyPress(*About, VK_ESCAPE, 0);
    EXPECT_FALSE(About->Visible());
    EXPECT_TRUE(Main->Visible());
}

TEST_F(OwnWindows, StatusWindowStaysAboveItsMainWindowAndEscapeClosesIt) {
    ShowStatusWindow();
    TfStatus* Status = StatusWindow();
    ASSERT_NE(Status, nullptr);
    Settle(*Status);
    ExpectOwnPopup(*Status);
    SimulateKeyPress(*Status, VK_ESCAPE, 0);
    EXPECT_FALSE(Status->Visible());
    EXPECT_FALSE(StopRequested()) << "Escape closes as the close box does, it does not stop the run";
    EXPECT_TRUE(Main->Visible());
}

} // namespace
