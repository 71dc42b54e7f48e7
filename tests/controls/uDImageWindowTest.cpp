/*
 * Drives an image control in a live form with simulated mouse and key input, then checks its
 * scroll offset, zoom, press action and the pixels read back from the window. The fixture puts a
 * 600 x 400 picture into a 217 x 167 control, where the scroll bars leave 200 x 150 visible, so
 * the largest offset at zoom 1 is (400, 250). Each test calls Paint first, which shows the form
 * and pumps messages until a paint is counted. Scroll offsets can be checked right after the
 * input, but painting, auto-repeat and the menu driver's timer advance only while messages are
 * processed.
 */
#include "controls/uDImage.h"

#include "platform/ui/CustomControl.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MenuWindowProbe.h"
#include "platform/ui/Timer.h"
#include "tests/support/WindowFixture.h"

#include <chrono>
#include <string>
#include <thread>

namespace {

// A picture in which every pixel differs: red the column, green the row, blue their sum.
void Gradient(TDBitmap& b, int w, int h) {
    b.SetSize(w, h, clNone);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.GetPixelAddr(x, y)->C = U4(x & 0xFF) << 16 | U4(y & 0xFF) << 8 | U4((x + y) & 0xFF);
}

class ImageWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Form = MakeForm<TForm>();
        Form->SetBounds(100, 100, 260, 200);
        Image = Form->Make<TDImage>();
        Image->SetParent(Form.get());
        Image->SetBounds(10, 10, 217, 167);
        Gradient(Picture, 600, 400);
        Image->SetEnableZoom(true);
        Image->SetHandScroll(true);
        // The right and bottom edges are inclusive: 599 and 399 are the last column and row of the
        // picture.
        Image->SetUserArea(Rect(0, 0, 599, 399));
        Image->SetUserBitmap(&Picture);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, which would end Picture before Form. Resetting
        // the form here ends it while the picture still exists.
        Form.reset();
        WindowTest::TearDown();
    }
    // Runs the loop for a while, or until the image painted again.
    void Run(int ms, bool untilPaint = false) {
        // The count is read before Show, so a paint made during Show already satisfies untilPaint.
        const int before = Image->PaintCount();
        if (!Form->Visible()) Form->Show();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Application().ProcessMessages();
            if (untilPaint && Image->PaintCount() > before) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Waits up to five seconds for a paint that comes after the call, so the change to be checked
    // must still have its repaint pending. The assertion leaves only this method, which is why
    // tests wrap the call in ASSERT_NO_FATAL_FAILURE.
    void Paint() {
        const int before = Image->PaintCount();
        Run(5000, true);
        ASSERT_GT(Image->PaintCount(), before) << "no paint came";
    }
    // The picture pixel shown at a point of the image, read back from the window.
    U4 Shown(int x, int y) {
        const auto pixels = Form->ReadPixels(10 + x, 10 + y, 1, 1);
        // The fallback has a non-zero top byte, so a failed read can't match PicturePx, which
        // keeps 24 bits.
        return pixels.empty() ? 0xDEADBEEF : pixels[0];
    }
    U4 PicturePx(int x, int y) const { return Picture.GetPixelAddr(x, y)->C & 0xFFFFFF; }

    TComponentPtr<TForm> Form;
    TDImage* Image = nullptr;
    TDBitmap Picture;
};

} // namespace

TEST_F(ImageWindow, DraggingThePictureScrollsIt) {
    ASSERT_NO_FATAL_FAILURE(Paint());
    EXPECT_EQ(Shown(50, 40), PicturePx(50, 40));
    EXPECT_EQ(Shown(199, 149), PicturePx(199, 149));

    // The pointer travels from (100, 80) to (40, 40), and the picture follows it, so the offset
    // grows by (60, 40). Image point (50, 40) then shows picture pixel (110, 80).
    SimulateMouseDown(*Image, mbLeft, 100, 80);
    SimulateMouseMove(*Image, 70, 60, ssLeft);
    SimulateMouseMove(*Image, 40, 40, ssLeft);
    EXPECT_EQ(Image->PressAction(), mwScroll);
    SimulateMouseUp(*Image, mbLeft, 40, 40);
    EXPECT_EQ(Image->GetImageOffset(), Point(60, 40));
    EXPECT_EQ(Image->PressAction(), mwNone);
    ASSERT_NO_FATAL_FAILURE(Paint());
    EXPECT_EQ(Shown(50, 40), PicturePx(110, 80));
    EXPECT_EQ(Shown(0, 0), PicturePx(60, 40));

    // Dragged past the end, the picture stops at its edge.
    SimulateMouseDown(*Image, mbLeft, 190, 140);
    SimulateMouseMove(*Image, 2, 2, ssLeft);
    SimulateMouseMove(*Image, -800, -800, ssLeft); // outside: the control keeps the mouse
    SimulateMouseUp(*Image, mbLeft, -800, -800);
    // The travel of 990 and 940 pixels is cut to 600 - 200 and 400 - 150.
    EXPECT_EQ(Image->GetImageOffset(), Point(400, 250));
    ASSERT_NO_FATAL_FAILURE(Paint());
    EXPECT_EQ(Shown(199, 149), PicturePx(599, 399));
}

TEST_F(ImageWindow, WheelAndKeysScroll) {
    ASSERT_NO_FATAL_FAILURE(Paint());
    EXPECT_TRUE(SimulateMouseWheel(*Image, -1, 50, 50));
    EXPECT_EQ(Image->GetImageOffset(), Point(0, 72));
    SimulateMouseWheel(*Image, 1, 50, 50, ssCtrl);
    SimulateMouseWheel(*Image, 1, 50, 50, ssCtrl);
    // The factor is the fourth root of two, so two notches multiply the zoom by about 1.4142.
    EXPECT_DOUBLE_EQ(Image->Zoom(), 1.189207115002721066 * 1.189207115002721066);
    // The wheel has changed both zoom and offset. The key distances below count from zoom 1 and
    // offset (0, 0): a page is the visible height of 150, an arrow step 24.
    Image->SetZoom(1);
    Image->ScrollTo(0, 0);
    EXPECT_TRUE(SimulateKeyPress(*Image, VK_NEXT, 0));
    EXPECT_EQ(Image->GetImageOffset(), Point(0, 150));
    EXPECT_TRUE(SimulateKeyPress(*Image, VK_RIGHT, 0));
    EXPECT_EQ(Image->GetImageOffset(), Point(24, 150));
}

TEST_F(ImageWindow, ArrowPressRepeatsUntilTheRelease) {
    ASSERT_NO_FATAL_FAILURE(Paint());
    // The right arrow of the horizontal bar.
    SimulateMouseDown(*Image, mbLeft, 192, 160);
    EXPECT_EQ(Image->PressAction(), mwScrollHU);
    EXPECT_EQ(Image->GetImageOffset().X, 24) << "one step at once";
    Run(150);
    EXPECT_EQ(Image->GetImageOffset().X, 24) << "the repeat waits 400 ms";
    Run(400);
    const int Held = Image->GetImageOffset().X;
    // Run guarantees a least duration, not an exact one, so only a lower bound of three steps and
    // a multiple of 24 can be expected.
    EXPECT_GE(Held, 72);
    EXPECT_EQ(Held % 24, 0);
    SimulateMouseUp(*Image, mbLeft, 192, 160);
    EXPECT_EQ(Image->PressAction(), mwNone);
    Run(200);
    EXPECT_EQ(Image->GetImageOffset().X, Held) << "the release stops it";

    // A track press pages until the slider reaches the pointer, then stops while still held.
    Image->ScrollTo(0, 0);
    ASSERT_NO_FATAL_FAILURE(Paint());
    SimulateMouseDown(*Image, mbLeft, 175, 160);
    EXPECT_EQ(Image->PressAction(), mwScrollHU2);
    EXPECT_EQ(Image->GetImageOffset().X, 200);
    // Pages are 200 wide, so the slider goes from 0 to 200 to 400, the end of the range. The count
    // limits the wait to about two seconds if paging never stops.
    for (int i = 0; i < 100 && Image->PressAction() != mwNone; ++i) Run(20);
    EXPECT_EQ(Image->PressAction(), mwNone);
    EXPECT_EQ(Image->GetImageOffset().X, 400);
    SimulateMouseUp(*Image, mbLeft, 175, 160);
}

TEST_F(ImageWindow, RightClickShowsTheZoomPopup) {
    Image->CreateZoom(nullptr);
    ASSERT_NO_FATAL_FAILURE(Paint());
    bool Opened = false;
    std::string Selected;
    TTimer* Driver = Form->Make<TTimer>();
    Driver->SetInterval(100);
    // The mouse release below doesn't return while the popup is open, so the timer must be set up
    // beforehand to work the menu from inside. It disables itself first so that it acts once, and
    // it reads the caption before Return closes the menu.
    Driver->OnTimer = [&](TObject*) {
        Driver->SetEnabled(false);
        Opened = MenuWindowOpen();
        MenuWindowKey(VK_DOWN);
        if (TMenuItem* Item = MenuWindowSelected()) Selected = Item->Caption;
        MenuWindowKey(VK_RETURN);
    };
    SimulateMouseDown(*Image, mbRight, 60, 60);
    SimulateMouseUp(*Image, mbRight, 60, 60); // the popup runs until the driver chose
    EXPECT_TRUE(Opened);
    EXPECT_EQ(Selected, "Zoom In");
    EXPECT_EQ(Image->Zoom(), 2);
    EXPECT_FALSE(MenuWindowOpen());
}
