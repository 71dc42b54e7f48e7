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

#include <cstdlib>

namespace {

[[maybe_unused]] ::testing::Environment* const Screen =
    ::testing::AddGlobalTestEnvironment(new TManagedDisplay("800x600x24"));

// Shown, taken on by the window manager, and placed for good.
void Settle(TForm& Form) {
    ASSERT_TRUE(LoopUntil([&] { return Form.OnScreen() && Form.FrameExtents() != TRect{}; }));
    TRect Last = Form.BoundsRect();
    int Same = 0;
    LoopUntil([&] {
        const TRect Now = Form.BoundsRect();
        Same = Now == Last ? Same + 1 : 0;
        Last = Now;
        return Same >= 40;
    });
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
    const TRect Area = ScreenWorkArea(0), E = About->FrameExtents();
    EXPECT_GE(About->Left() - E.Left, Area.Left);
    EXPECT_GE(About->Top() - E.Top, Area.Top);
    EXPECT_LE(About->Left() + About->Width() + E.Right, Area.Right);
    EXPECT_LE(About->Top() + About->Height() + E.Bottom, Area.Bottom);
    const TClientWindow M = ClientWindowOf(*Main), A = ClientWindowOf(*About);
    EXPECT_NEAR(A.Left + A.Width / 2, M.Left + M.Width / 2, 2);
    EXPECT_NEAR(A.Top + A.Height / 2, M.Top + M.Height / 2, 2);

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
