#include "frame/uMsgDlg.h"

#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "controls/uDTimer.h"
#include "frame/ufStatus.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// Where a window lands depends on the window manager: these windows open on a
// display of their own under openbox, with folders of their own.
[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

TPoint CentreOf(const TForm& F) {
    return {F.Left() + F.Width() / 2, F.Top() + F.Height() / 2};
}

// The centre of the window with its frame, as the user sees it.
TPoint OuterCentreOf(const TForm& F) {
    const TRect E = F.FrameExtents();
    return {F.Left() - E.Left + (F.Width() + E.Left + E.Right) / 2,
            F.Top() - E.Top + (F.Height() + E.Top + E.Bottom) / 2};
}

struct TPlacementCase {
    const char* Name;
    bool OwnerOnScreen;
};

class DialogPlacement : public ::testing::TestWithParam<TPlacementCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(WindowManagerRunning());
        Owner = Application().CreateForm<TDForm>();
        Owner->SetBounds(340, 300, 600, 400);
        Owner->Show();
        // Mapped, and back where it was asked to be after the window manager framed it.
        ASSERT_TRUE(LoopUntil([&] { return Owner->OnScreen() && Owner->Left() == 340 && Owner->Top() == 300; }));
        if (!GetParam().OwnerOnScreen) {
            Owner->SetWindowState(wsMinimized);
            ASSERT_TRUE(LoopUntil([&] { return !Owner->OnScreen(); }));
        }
        ASSERT_TRUE(InstallMessageDialog());
    }
    void TearDown() override {
        UninstallMessageDialog();
        FreeMessageList();
        FreeStatusWindow();
        Application().Finalize();
    }

    // Where the window should be: over the owner, else in the screen's middle.
    void ExpectCentred(const TForm& W) {
        const TRect Area = ScreenWorkArea(0);
        if (GetParam().OwnerOnScreen) {
            const TPoint C = CentreOf(W), O = CentreOf(*Owner);
            EXPECT_NEAR(C.X, O.X, 2);
            EXPECT_NEAR(C.Y, O.Y, 2);
        } else {
            // Placed before it is mapped, with the frame of a normal window:
            // a fixed-size window's frame may be a few pixels thinner below.
            const TPoint C = OuterCentreOf(W);
            EXPECT_NEAR(C.X, Area.Left + Area.Width() / 2, 2);
            EXPECT_NEAR(C.Y, Area.Top + Area.Height() / 2, 4);
        }
        const TRect E = W.FrameExtents();
        EXPECT_GE(W.Left() - E.Left, Area.Left);
        EXPECT_LE(W.Left() + W.Width() + E.Right, Area.Right);
    }

    TDForm* Owner = nullptr;
};

TEST_P(DialogPlacement, MessageWindowIsCentredAtItsFinalSize) {
    // A wide text makes the window much wider than its design.
    const std::string Text = "A long message " + std::string(80, 'x') + " that the window must widen for.";
    bool Checked = false;
    TDTimer Poll(nullptr);
    Poll.SetInterval(20);
    int Tries = 0;
    Poll.OnTimer = [&](TObject*) {
        TfMsgDlg* W = MsgDlg();
        // Placed once the window manager has mapped it.
        if ((!W || !W->OnScreen() || W->FrameExtents() == TRect{}) && ++Tries < 250) return;
        Poll.SetEnabled(false);
        ASSERT_TRUE(W && W->OnScreen()) << "the message window did not open";
        EXPECT_GT(W->Width(), 650);
        ExpectCentred(*W);
        Checked = true;
        W->FButtons[0]->Click();
    };
    AddMessage(Text, {}, false, mlWarning, {"OK"}, 0);
    EXPECT_TRUE(Checked);
}

TEST_P(DialogPlacement, ProgressWindowIsCentred) {
    ShowStatusWindow();
    TfStatus* W = StatusWindow();
    ASSERT_TRUE(W);
    ASSERT_TRUE(LoopUntil([&] { return W->OnScreen() && W->FrameExtents() != TRect{}; }));
    ExpectCentred(*W);
    CloseStatusWindow();
}

INSTANTIATE_TEST_SUITE_P(Owner, DialogPlacement,
                         ::testing::Values(TPlacementCase{"Shown", true}, TPlacementCase{"Minimized", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
