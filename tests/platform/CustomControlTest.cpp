/*
 * Drives custom controls with simulated mouse and keyboard input and compares the calls they
 * receive, in order, with expected lines of text. The fixture puts two Recorder controls side by
 * side on one form, so that tests can see input move between them or stay with the one that was
 * pressed. Tests that need focus, pixels or screen positions first show the form and wait for a
 * paint; the others work on a form that is not shown.
 */
#include "platform/ui/CustomControl.h"

#include "platform/os/Shell.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/ShellWindows.h"
#include "tests/support/WindowFixture.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every input entry as one line.
class Recorder : public TCustomControl {
public:
    // The click event goes into the same log as the overridden methods, which makes its place
    // among them visible.
    explicit Recorder(TComponent* owner) : TCustomControl(owner) {
        OnClick = [this](TObject*) { Log.push_back("click"); };
    }
    std::vector<std::string> Log;

protected:
    // Logged before the base method runs, so a press is recorded even if an OnMouseDown handler
    // throws. Buttons and shift states appear as numbers: the left button is 0, and the state adds
    // up bits such as 1 for ssShift and 8 for ssLeft.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
        Log.push_back("down " + std::to_string(button) + " " + std::to_string(shift) + " " + std::to_string(x) + "," +
                      std::to_string(y));
        TCustomControl::MouseDown(button, shift, x, y);
    }
    void MouseMove(TShiftState shift, int x, int y) override {
        // The base method is not called, here or in MouseUp, so the log is the only trace of these
        // two.
        Log.push_back("move " + std::to_string(shift) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override {
        Log.push_back("up " + std::to_string(button) + " " + std::to_string(shift) + " " + std::to_string(x) + "," +
                      std::to_string(y));
    }
    void MouseEnter() override { Log.push_back("enter"); }
    void MouseLeave() override { Log.push_back("leave"); }
    void DblClick() override { Log.push_back("double"); }
    // Fills the control in its own coordinates, where its top left corner is (0, 0).
    void Paint(const TDeviceContext& dc) override { FillDeviceRect(dc, {0, 0, Width(), Height()}, clRed); }
};

class CustomControlTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Form = MakeForm<TForm>();
        Form->SetBounds(100, 100, 200, 120);
        Control = Form->Make<Recorder>();
        Control->SetParent(Form.get());
        // Covers x 20 to 99 and y 10 to 69 of the form; the other control begins at x 120, leaving
        // a gap between them.
        Control->SetBounds(20, 10, 80, 60);
        Other = Form->Make<Recorder>();
        Other->SetParent(Form.get());
        Other->SetBounds(120, 10, 60, 60);
    }
    void TearDown() override {
        // The form owns both controls, so Control and Other must not be used after this. It goes
        // before the base fixture is torn down.
        Form.reset();
        WindowTest::TearDown();
    }
    // Runs the message loop until the control has painted once, for at most five seconds. A failed
    // assertion here leaves only this helper, not the test that called it.
    void ShowAndPaint() {
        Form->Show();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Control->PaintCount() == 0 && std::chrono::steady_clock::now() < end) {
            Application().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GT(Control->PaintCount(), 0) << "the form did not paint";
    }
    TComponentPtr<TForm> Form;
    Recorder* Control = nullptr;
    Recorder* Other = nullptr;
};

TEST_F(CustomControlTest, PressMoveAndReleaseInClientCoordinatesWithCapture) {
    SimulateMouseMove(*Control, 5, 5);
    SimulateMouseDown(*Control, mbLeft, 10, 20, ssShift);
    // Held outside the control, the mouse still belongs to it.
    SimulateMouseMove(*Control, 150, 80, ssLeft);
    // Releasing ends the capture, and only then does the control learn that the mouse is outside:
    // "leave" comes last.
    SimulateMouseUp(*Control, mbLeft, 150, 80);
    // The press at a new place first produces a move there. Its state 9 is ssShift (1) plus ssLeft
    // (8), and on release the left bit is already gone.
    const std::vector<std::string> expected{
        "enter", "move 0 5,5", "move 1 10,20", "down 0 9 10,20", "move 8 150,80", "up 0 0 150,80", "leave",
    };
    EXPECT_EQ(Control->Log, expected);
    // The streamed text is evaluated only on failure, so front() is not called on an empty log.
    EXPECT_TRUE(Other->Log.empty()) << Other->Log.front();
}

TEST_F(CustomControlTest, ClickNeedsPressAndReleaseOfTheLeftButtonOnTheControl) {
    struct Case {
        TMouseButton Button;
        int ReleaseX;
        bool Click;
    };
    // The control is 80 wide, so a release at x = 90 is outside and gives no click; nor does the
    // right button.
    for (const Case& c : {Case{mbLeft, 10, true}, Case{mbLeft, 90, false}, Case{mbRight, 10, false}}) {
        Control->Log.clear();
        SimulateMouseDown(*Control, c.Button, 10, 10);
        SimulateMouseUp(*Control, c.Button, c.ReleaseX, 10);
        const bool clicked = std::find(Control->Log.begin(), Control->Log.end(), "click") != Control->Log.end();
        EXPECT_EQ(clicked, c.Click) << c.Button << " " << c.ReleaseX;
    }
}

TEST_F(CustomControlTest, DoubleClickComesBeforeTheSecondPress) {
    SimulateMouseDown(*Control, mbLeft, 3, 4);
    SimulateMouseUp(*Control, mbLeft, 3, 4);
    Control->Log.clear();
    // The last argument marks this press as the second of a double click.
    SimulateMouseDown(*Control, mbLeft, 3, 4, 0, true);
    ASSERT_GE(Control->Log.size(), 2u);
    EXPECT_EQ(Control->Log[0], "double");
    EXPECT_EQ(Control->Log[1], "down 0 " + std::to_string(ssLeft | ssDouble) + " 3,4");
}

TEST_F(CustomControlTest, EnterAndLeaveFollowTheMouse) {
    SimulateMouseMove(*Control, 5, 5);
    EXPECT_TRUE(Control->MouseInClient());
    SimulateMouseMove(*Other, 5, 5);
    EXPECT_FALSE(Control->MouseInClient());
    // Moving onto the other control is enough to make the first one leave; no move outside is
    // sent.
    EXPECT_EQ(Control->Log, (std::vector<std::string>{"enter", "move 0 5,5", "leave"}));
    EXPECT_EQ(Other->Log, (std::vector<std::string>{"enter", "move 0 5,5"}));
}

TEST_F(CustomControlTest, WheelGivesDeltaAndFallsBackToUpAndDownEvents) {
    std::vector<std::string> log;
    Control->OnMouseWheel = [&](TObject*, TShiftState shift, int delta, TPoint pos, bool& handled) {
        log.push_back("wheel " + std::to_string(delta) + " " + std::to_string(shift) + " " + std::to_string(pos.X) +
                      "," + std::to_string(pos.Y));
        // Only a turn with Ctrl held counts as handled here; the others go on to the up or down
        // event.
        handled = shift & ssCtrl;
    };
    Control->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool& handled) {
        log.push_back("down");
        handled = true;
    };
    EXPECT_TRUE(SimulateMouseWheel(*Control, -1, 7, 8));
    EXPECT_TRUE(SimulateMouseWheel(*Control, 2, 7, 8, ssCtrl));
    // Up is not handled by anyone: the turn goes on to the form.
    EXPECT_FALSE(SimulateMouseWheel(*Control, 1, 7, 8));
    // One notch is 120, and negative means down. The first turn falls back to "down", the second
    // is handled by the wheel event because of Ctrl (4), and the last finds no handler for up.
    const std::vector<std::string> expected{"wheel -120 0 7,8", "down", "wheel 240 4 7,8", "wheel 120 0 7,8"};
    EXPECT_EQ(log, expected);
}

TEST_F(CustomControlTest, HandlerExceptionsGoToTheErrorBoxAndInputGoesOn) {
    Control->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { throw std::runtime_error("broken"); };
    SimulateMouseDown(*Control, mbLeft, 1, 1);
    SimulateMouseUp(*Control, mbLeft, 1, 1);
    EXPECT_EQ(Errors, (std::vector<std::string>{"broken"}));
    // The release still arrives after the failed press, so an exception in a handler ends neither
    // the input nor the test.
    EXPECT_EQ(Control->Log.back(), "up 0 0 1,1");
}

TEST_F(CustomControlTest, TabStopControlTakesTheFocusOnPressAndGetsKeys) {
    std::vector<std::string> log;
    // A press gives the focus only to a control that is a tab stop, so this comes before it.
    Control->SetTabStop(true);
    Control->OnEnter = [&](TObject*) { log.push_back("enter"); };
    Control->OnExit = [&](TObject*) { log.push_back("exit"); };
    Control->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
        log.push_back("key " + std::to_string(key));
    };
    Control->OnKeyPress = [&](TObject*, std::string& key) { log.push_back("press " + key); };
    ShowAndPaint();
    SimulateMouseDown(*Control, mbLeft, 1, 1);
    SimulateMouseUp(*Control, mbLeft, 1, 1);
    EXPECT_TRUE(Control->Focused());
    Other->SetTabStop(true);
    Other->SetFocus();
    // Compared before the focus returns to Control below, which would add another "enter".
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "exit"}));
    // A plain control never takes the focus from a press.
    Other->SetTabStop(false);
    Control->SetFocus();
    SimulateMouseDown(*Other, mbLeft, 1, 1);
    SimulateMouseUp(*Other, mbLeft, 1, 1);
    EXPECT_TRUE(Control->Focused());
}

TEST_F(CustomControlTest, KeysGoToKeyDownThenKeyPressAndArrowsOnlyWhenWanted) {
    class Keyed : public Recorder {
    public:
        using Recorder::Recorder;
        bool Arrows = false;

    protected:
        // The four arrow keys have consecutive codes from VK_LEFT to VK_DOWN. Answering true keeps
        // the key for the control instead of letting it move the focus.
        bool WantSpecialKey(std::uint16_t key) override { return Arrows && key >= VK_LEFT && key <= VK_DOWN; }
    };
    auto* keyed = Form->Make<Keyed>();
    keyed->SetParent(Form.get());
    keyed->SetTabStop(true);
    std::vector<std::string> log;
    keyed->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
        log.push_back("down " + std::to_string(key));
        // The key is passed by reference, and setting it to zero marks it as consumed, so no key
        // press follows.
        if (key == 'X') key = 0;
    };
    keyed->OnKeyPress = [&](TObject*, std::string& key) { log.push_back("press " + key); };
    SimulateKeyPress(*keyed, 'A', 0, "a");
    // A key that KeyDown consumed types nothing.
    EXPECT_TRUE(SimulateKeyPress(*keyed, 'X', 0, "x"));
    // The codes are those of the capital letters: 65 for A and 88 for X, which has no "press"
    // line.
    EXPECT_EQ(log, (std::vector<std::string>{"down 65", "press a", "down 88"}));
    EXPECT_FALSE(SimulateKeyPress(*keyed, VK_DOWN, 0)) << "moves the focus on";
    keyed->Arrows = true;
    EXPECT_TRUE(SimulateKeyPress(*keyed, VK_DOWN, 0));
}

TEST_F(CustomControlTest, PaintCoversTheControlOnly) {
    Form->SetColor(clWhite);
    ShowAndPaint();
    const auto pixels = Form->ReadPixels(0, 0, 200, 120);
    // Stops the test before the lookups below could read past the end.
    ASSERT_EQ(pixels.size(), 200u * 120u);
    // Rows run from the top, 200 pixels each: (20, 10) is at index 10 * 200 + 20 = 2020.
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * 200 + x]; };
    EXPECT_EQ(at(20, 10), 0xFF0000u);
    // The last pixel inside, since 20 + 80 - 1 = 99 and 10 + 60 - 1 = 69.
    EXPECT_EQ(at(99, 69), 0xFF0000u);
    EXPECT_EQ(at(19, 10), 0xFFFFFFu);
    EXPECT_EQ(at(100, 69), 0xFFFFFFu);
    EXPECT_EQ(at(20, 70), 0xFFFFFFu);
}

TEST_F(CustomControlTest, ScreenCoordinatesOfTheClientArea) {
    ShowAndPaint();
    const TPoint origin = Control->ClientToScreen({0, 0});
    const TPoint form = Form->ClientToScreen({0, 0});
    // Taking the difference removes the form's own place on the screen, which the test does not
    // control.
    EXPECT_EQ(origin.X - form.X, 20);
    EXPECT_EQ(origin.Y - form.Y, 10);
    EXPECT_EQ(Control->ScreenToClient({origin.X + 3, origin.Y + 4}), (TPoint{3, 4}));
}

TEST_F(CustomControlTest, BusyCursorStaysWhileTheMouseMovesOverAControl) {
    ShowAndPaint();
    Control->SetCursor(crHandPoint);
    EXPECT_TRUE(Control->ApplyCursor());
    platform::SetScreenCursor(platform::ScreenCursor::HourGlass);
    EXPECT_FALSE(Control->ApplyCursor());
    // Moving over the control must not bring its hand cursor back while the hourglass is set.
    SimulateMouseMove(*Control, 5, 5);
    EXPECT_FALSE(Other->ApplyCursor());
    // The screen cursor belongs to no single control, so it is set back here; the control's own
    // cursor was kept and applies again.
    platform::SetScreenCursor(platform::ScreenCursor::Default);
    EXPECT_TRUE(Control->ApplyCursor());
}

} // namespace
