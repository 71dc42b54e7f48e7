// The About and Status windows of a program under a window manager on a small
// screen: above their own main window only, centred on it, inside the screen,
// closed by Escape.

#include "frame/uAbout.h"

#include "base/uDIniFile.h"
#include "base/uMsg.h"
#include "controls/uDForm.h"
#include "controls/uDTimer.h"
#include "frame/uCommon.h"
#include "frame/uGetStr.h"
#include "frame/uMsgDlg.h"
#include "frame/ufOptions.h"
#include "frame/ufStatus.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClientWindows.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Screen.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

[[maybe_unused]] ::testing::Environment* const Screen =
    ::testing::AddGlobalTestEnvironment(new TManagedDisplay("800x600x24"));

// Shown and taken on by the window manager.
void Settle(TForm& Form) {
    ASSERT_TRUE(test::PumpUntil([&] { return Form.OnScreen() && Form.FrameExtents() != TRect{}; }));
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
    EXPECT_TRUE(test::PumpUntil(Placed));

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
    EXPECT_TRUE(StopRequested()) << "Escape closes as the close box does, and stops the run as Stop does";
    EXPECT_TRUE(Main->Visible());
}

// Every dialog opens centred on the main window, its frame inside the work area, also when it
// opens again after the main window moved, and with an options file that keeps the dialogs' sizes.
TEST_F(OwnWindows, DialogsOpenCentredOnTheMainWindowWhereverItMoved) {
    TTempFolder Folder;
    MainIni() = std::make_unique<TDIniFile>(Folder / "Placement.ini");
    ASSERT_TRUE(InstallMessageDialog());
    TParams Values = GlobalOptionValues();

    // Each opener shows its dialog and returns when it is closed; Close closes the shown one.
    struct TDialog {
        const char* Name;
        std::function<void()> Open;
        std::function<TForm*()> Shown;
    };
    auto Visible = [](auto* Form) -> TForm* { return Form && Form->Visible() ? Form : nullptr; };
    auto Find = []<class T>(T*) -> TForm* {
        for (TForm* F : ScreenForms())
            if (dynamic_cast<T*>(F) && F->Visible()) return F;
        return nullptr;
    };
    const std::vector<TDialog> Dialogs = {
        {"About", [&] { ShowAbout(Main, true); }, [&] { return Visible(AboutWindow()); }},
        {"Global Options", [&] { ShowOptionsDialog("Global Options", GlobalOptions(), {}, {}, Values); },
         [&] { return Find(static_cast<TfOptions*>(nullptr)); }},
        {"Custom Web Address",
         [] {
             std::string Text = "http://example.invalid/";
             GetStr("Custom Web Address", Text, "");
         },
         [&] { return Visible(GetStrWindow()); }},
        {"message", [] { AddMessage("Placed where the main window is.", {}, false, mlWarning, {"OK"}, 0); },
         [&] { return Visible(MsgDlg()); }},
    };
    const struct { TRect Main; } Places[] = {{{100, 40, 700, 540}}, {{21, 50, 521, 450}}, {{260, 160, 760, 560}}};

    EXPECT_TRUE(ClientWindowOf(*Main).MaximizeButton) << "the main window may be maximised";
    for (const auto& Place : Places) {
        Main->SetBounds(Place.Main.Left, Place.Main.Top, Place.Main.Width(), Place.Main.Height());
        ASSERT_TRUE(test::PumpUntil([&] {
            const TClientWindow M = ClientWindowOf(*Main);
            return M.Left == Place.Main.Left && M.Top == Place.Main.Top;
        }));
        for (const TDialog& D : Dialogs) {
            SCOPED_TRACE(std::string(D.Name) + " with the main window at " + std::to_string(Place.Main.Left) + "," +
                         std::to_string(Place.Main.Top));
            bool Checked = false;
            int Tries = 0;
            TDTimer Poll(nullptr);
            Poll.SetInterval(20);
            Poll.OnTimer = [&](TObject*) {
                TForm* W = D.Shown();
                if ((!W || !W->OnScreen() || W->FrameExtents() == TRect{}) && ++Tries < 1000) return;
                Poll.SetEnabled(false);
                Checked = true;
                ASSERT_TRUE(W && W->OnScreen()) << "the dialog did not open";
                // Where the window manager has it: centred on the main window unless that would put
                // its frame outside the work area.
                const TRect Area = ScreenWorkArea(0), E = W->FrameExtents();
                const TClientWindow M = ClientWindowOf(*Main), A = ClientWindowOf(*W);
                const int Left =
                    std::clamp(M.Left + (M.Width - A.Width) / 2, Area.Left + E.Left, Area.Right - E.Right - A.Width);
                const int Top =
                    std::clamp(M.Top + (M.Height - A.Height) / 2, Area.Top + E.Top, Area.Bottom - E.Bottom - A.Height);
                EXPECT_NEAR(A.Left, Left, 2);
                EXPECT_NEAR(A.Top, Top, 2);
                EXPECT_FALSE(A.MaximizeButton) << "a dialog is never maximised";
                W->Close();
            };
            D.Open();
            EXPECT_TRUE(Checked);
        }
    }
    FreeMessageList();
    UninstallMessageDialog();
    MainIni().reset();
}

} // namespace
