/*
 * Checks a form that enters and leaves full screen with the mode hooks installed, and the window
 * that offers a choice of graphics driver. The hooks and the mode source are global to the unit.
 * The fixture therefore clears both before the base class tears down.
 */
#include "frame/uScreen.h"

#include "platform/ui/Application.h"
#include "tests/support/MessageScript.h"
#include "tests/support/WindowFixture.h"

namespace {

class ScreenWindowTest : public WindowTest {
protected:
    void TearDown() override {
        ScreenModeHooks() = {};
        // The source's lambdas refer to locals of the test body, which are gone by now.
        SetScreenModeSource({});
        ResetScreenModes();
        WindowTest::TearDown();
    }
};

TEST_F(ScreenWindowTest, FullScreenHooksSwitchAndRestore) {
    std::vector<TScreenMode> Changes;
    TScreenMode Current{1024, 768, 32, 60};
    SetScreenModeSource({[] {
                             return std::vector<TScreenMode>{{640, 480, 32, 60}, {1024, 768, 32, 60}};
                         },
                         [&] { return std::optional<TScreenMode>(Current); },
                         [&](const TScreenMode& M, bool) {
                             Changes.push_back(M);
                             Current = M;
                             return true;
                         }});
    InstallScreenModeHooks();
    TMessageScript Messages;
    TDForm Form(nullptr);
    Form.SetChangeMode(true);
    Form.SetFullScreen(true);
    // back() on an empty vector is undefined, so a failure here has to stop the test.
    ASSERT_FALSE(Changes.empty());
    EXPECT_EQ(Changes.back(), (TScreenMode{640, 480, 32, 60}));
    Form.SetFullScreen(false);
    EXPECT_EQ(Changes.back(), (TScreenMode{1024, 768, 32, 60}));
    EXPECT_TRUE(Messages.Posted.empty());
}

TEST_F(ScreenWindowTest, DriverChoiceWindow) {
    auto Window = MakeForm<TfScreen>();
    EXPECT_EQ(Window->Caption(), "Can not assign graphics driver, select driver manually");
    Window->ComboBoxDriver->AddItem("0: First");
    Window->ComboBoxDriver->AddItem("1: Second");
    Window->ComboBoxDriver->SetItemIndex(1);
    // ShowModal returns only when the window closes, so the click is queued beforehand and runs
    // inside it.
    QueueMainThreadCall([&] { Window->ButtonOk->Click(); });
    EXPECT_EQ(Window->ShowModal(), mrOk);
    EXPECT_EQ(Window->ComboBoxDriver->ItemIndex(), 1);
    EXPECT_EQ(Window->ButtonOk->Left() + Window->ButtonOk->Width(), 8 + 377);
}

} // namespace
