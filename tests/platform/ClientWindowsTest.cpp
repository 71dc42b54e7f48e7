// What the window manager learns of the program's windows: their class, the
// window a dialog stays above, the size hints of a fixed window, a dialog's
// place over the main window, and Escape.

#include "platform/ui/ClientWindows.h"

#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/StdControls.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

bool Managed(const TForm& Form) {
    for (const TClientWindow& W : ClientWindows())
        if (W.Id == ClientWindowOf(Form).Id && W.Id != 0) return true;
    return false;
}

void ShowManaged(TForm& Form) {
    Form.Show();
    ASSERT_TRUE(test::PumpUntil([&] { return Form.OnScreen() && Managed(Form) && Form.FrameExtents() != TRect{}; }))
        << "on screen " << Form.OnScreen() << ", managed " << Managed(Form) << ", framed "
        << (Form.FrameExtents() != TRect{}) << ", windows " << ClientWindows().size() << ", manager "
        << WindowManagerRunning();
}

class ClientWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox"; }
};

TEST_F(ClientWindowsTest, EveryWindowNamesTheProgramsClass) {
    Application().SetWindowClass("bmi", "BMI");
    auto Main = MakeForm<TForm>();
    auto Dialog = MakeForm<TForm>();
    Dialog->SetBorderStyle(bsDialog);
    ShowManaged(*Main);
    ShowManaged(*Dialog);
    for (const TForm* F : {Main.get(), Dialog.get()}) {
        const TClientWindow W = ClientWindowOf(*F);
        EXPECT_EQ(W.InstanceName, "bmi");
        EXPECT_EQ(W.ClassName, "BMI");
        // The class reached the window manager before it took the window on.
        EXPECT_EQ(W.ManagedClassName, "BMI");
    }
}

TEST_F(ClientWindowsTest, APopupStaysAboveItsParentOnly) {
    auto Main = MakeForm<TForm>();
    auto Popup = MakeForm<TForm>();
    ShowManaged(*Main);
    Popup->SetPopupParent(Main.get());
    ShowManaged(*Popup);
    const TClientWindow W = ClientWindowOf(*Popup);
    EXPECT_EQ(W.TransientFor, ClientWindowOf(*Main).Id);
    EXPECT_FALSE(W.StaysOnTop);
    // A parent given to a shown window reaches it too; none takes it back.
    Popup->SetPopupParent(nullptr);
    EXPECT_EQ(ClientWindowOf(*Popup).TransientFor, 0u);
    Popup->SetPopupParent(Main.get());
    EXPECT_EQ(ClientWindowOf(*Popup).TransientFor, ClientWindowOf(*Main).Id);
    // A parent that goes leaves no dangling link.
    Main.reset();
    EXPECT_EQ(Popup->PopupParent(), nullptr);
}

TEST_F(ClientWindowsTest, FixedSizeWindowsAskForOneSizeOnly) {
    for (TFormBorderStyle Border : {bsSingle, bsDialog, bsToolWindow}) {
        auto F = MakeForm<TForm>();
        F->SetBorderStyle(Border);
        F->SetClientSize(286, 58);
        ShowManaged(*F);
        const TClientWindow W = ClientWindowOf(*F);
        EXPECT_EQ(W.MinWidth, 286) << Border;
        EXPECT_EQ(W.MinHeight, 58) << Border;
        EXPECT_EQ(W.MaxWidth, 286) << Border;
        EXPECT_EQ(W.MaxHeight, 58) << Border;
        EXPECT_FALSE(W.MaximizeButton) << Border;
        // Also after the program places and sizes it again.
        F->SetBounds(40, 50, F->ClientWidth(), F->ClientHeight());
        EXPECT_FALSE(ClientWindowOf(*F).MaximizeButton) << Border;
        F->SetClientSize(300, 60);
        EXPECT_FALSE(ClientWindowOf(*F).MaximizeButton) << Border;
        EXPECT_EQ(ClientWindowOf(*F).MaxWidth, 300) << Border;
    }
    auto Sizeable = MakeForm<TForm>();
    Sizeable->SetConstraints({100, 80});
    ShowManaged(*Sizeable);
    EXPECT_NE(ClientWindowOf(*Sizeable).MaxWidth, 100);
    EXPECT_TRUE(ClientWindowOf(*Sizeable).MaximizeButton);
}

TEST_F(ClientWindowsTest, EscapeClicksTheCancelButtonOrClosesWhereAsked) {
    auto F = MakeForm<TForm>();
    F->SetClientSize(200, 100);
    auto* Ok = F->Make<TButton>();
    Ok->SetParent(F.get());
    // One button that is both the default and the cancel button takes Enter and Escape.
    Ok->SetDefault(true);
    Ok->SetCancel(true);
    int Clicks = 0;
    Ok->OnClick = [&](TObject*) { ++Clicks; };
    ShowManaged(*F);
    SimulateKeyPress(*F, VK_ESCAPE, 0);
    EXPECT_EQ(Clicks, 1);
    Ok->SetVisible(false);
    SimulateKeyPress(*F, VK_ESCAPE, 0);
    EXPECT_EQ(Clicks, 1);
    EXPECT_TRUE(F->Visible()) << "a window without a cancel button stays unless it asks otherwise";
    F->SetEscapeCloses(true);
    SimulateKeyPress(*F, VK_ESCAPE, 0);
    EXPECT_FALSE(F->Visible());
}

TEST_F(ClientWindowsTest, ADialogOpensCentredOnTheMainWindow) {
    // The main window off the screen's centre, so that centring on the screen would show.
    TForm* Main = Application().CreateForm<TForm>();
    Main->SetBounds(60, 80, 640, 480);
    ShowManaged(*Main);
    auto Dialog = MakeForm<TForm>();
    Dialog->SetBorderStyle(bsDialog);
    Dialog->SetPosition(poMainFormCenter);
    Dialog->SetClientSize(300, 200);
    ShowManaged(*Dialog);
    // Where the window manager puts the two in the end.
    auto Centred = [&] {
        const TClientWindow M = ClientWindowOf(*Main), D = ClientWindowOf(*Dialog);
        return std::abs(D.Left + D.Width / 2 - (M.Left + M.Width / 2)) <= 2 &&
               std::abs(D.Top + D.Height / 2 - (M.Top + M.Height / 2)) <= 2;
    };
    EXPECT_TRUE(test::PumpUntil(Centred));
    Dialog.reset();
    Application().Finalize();
}

} // namespace
