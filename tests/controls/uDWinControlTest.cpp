/*
 * Checks that a windowed control paints through a buffer that is refilled only when something made
 * it stale. A subclass counts the fills and draws a recognisable bar, so a test can compare that
 * count with pixels read back from the form. The fixture puts one lime control on a white form,
 * and the form stays hidden until the first wait for a paint shows it. Two tests at the end need
 * no event loop and check the control path and the message font.
 */
#include "controls/uDWinControl.h"

#include "platform/ui/Form.h"
#include "tests/support/WindowFixture.h"

#include <chrono>
#include <thread>

namespace {

// Draws a blue bar over the top half of whatever the base left in the buffer.
class Counting : public TDWinControl {
public:
    // Opens the protected fill to the tests, so a buffer can be filled without any paint.
    void Fill() { FillBitmap(); }
    using TDWinControl::TDWinControl;
    int Fills = 0;

protected:
    void FillBitmap() override {
        ++Fills;
        TDWinControl::FillBitmap();
        // With a width or height of zero there are no pixels to draw on, but the fill has already
        // been counted.
        if (FBitmap->Empty()) return;
        FBitmap->Canvas().Brush.Color = clBlue;
        FBitmap->Canvas().FillRect({0, 0, Width(), Height() / 2});
    }
};

class DWinControlTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Form = MakeForm<TForm>();
        Form->SetBounds(50, 50, 120, 80);
        Form->SetColor(clWhite);
        Control = Form->Make<Counting>();
        Control->SetParent(Form.get());
        Control->SetBounds(10, 10, 40, 20);
        Control->SetColor(clLime);
    }
    void TearDown() override {
        Form.reset();
        WindowTest::TearDown();
    }
    // Runs the loop until the control painted once more.
    void WaitForPaint() {
        // The count is taken before the form is shown, so the paint that showing causes ends the
        // wait.
        const int before = Control->PaintCount();
        if (!Form->Visible()) Form->Show();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Control->PaintCount() == before && std::chrono::steady_clock::now() < end) {
            Application().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_GT(Control->PaintCount(), before) << "no paint came";
    }
    std::uint32_t FormPixel(int x, int y) {
        const auto pixels = Form->ReadPixels(x, y, 1, 1);
        // The fallback matches none of the expected colours, so a failed read fails the
        // comparison.
        return pixels.empty() ? 0xDEADBEEF : pixels[0];
    }
    TComponentPtr<TForm> Form;
    Counting* Control = nullptr;
};

TEST_F(DWinControlTest, FirstPaintFillsAndShowsTheBuffer) {
    WaitForPaint();
    EXPECT_EQ(Control->Fills, 1);
    EXPECT_FALSE(Control->NeedFill());
    EXPECT_EQ(Control->Bitmap().Width(), 40);
    EXPECT_EQ(Control->Bitmap().Height(), 20);
    // The control covers x 10 to 49 and y 10 to 29: its first pixel lies in the blue bar, its last
    // in the lime half, and x 50 is already form.
    EXPECT_EQ(FormPixel(10, 10), 0x0000FFu);
    EXPECT_EQ(FormPixel(49, 29), 0x00FF00u);
    EXPECT_EQ(FormPixel(50, 29), 0xFFFFFFu);
}

TEST_F(DWinControlTest, RepaintWithoutChangeOnlyCopies) {
    WaitForPaint();
    Control->RepaintWindow();
    WaitForPaint();
    EXPECT_EQ(Control->Fills, 1);
    EXPECT_EQ(FormPixel(10, 10), 0x0000FFu);
}

TEST_F(DWinControlTest, ChangesBeforeOnePaintFillOnce) {
    WaitForPaint();
    Control->Invalidate();
    Control->SetColor(clRed);
    Control->Invalidate();
    EXPECT_TRUE(Control->NeedFill());
    WaitForPaint();
    EXPECT_EQ(Control->Fills, 2);
    // The same size keeps the old pixels: the colour shows only in a new buffer.
    EXPECT_EQ(FormPixel(49, 29), 0x00FF00u);
    // Width 44 moves the last column to 10 + 44 - 1 = 53, the one read below.
    Control->SetBounds(10, 10, 44, 20);
    WaitForPaint();
    EXPECT_EQ(Control->Fills, 3);
    EXPECT_EQ(Control->Bitmap().Width(), 44);
    EXPECT_EQ(FormPixel(53, 29), 0xFF0000u);
}

TEST_F(DWinControlTest, FocusChangesMarkTheBufferStale) {
    WaitForPaint();
    Control->DoEnter();
    EXPECT_TRUE(Control->IsFocused());
    EXPECT_TRUE(Control->NeedFill());
    // This paint clears the stale mark, so the check after DoExit proves that leaving sets it
    // again.
    WaitForPaint();
    Control->DoExit();
    EXPECT_FALSE(Control->IsFocused());
    EXPECT_TRUE(Control->NeedFill());
}

TEST_F(DWinControlTest, ZeroSizeGivesAnEmptyBuffer) {
    for (const TRect& bounds : {TRect{0, 0, 0, 20}, TRect{0, 0, 30, 0}}) {
        Control->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        Control->Fill();
        EXPECT_TRUE(Control->Bitmap().Empty());
        EXPECT_FALSE(Control->NeedFill());
    }
    // Counts the form's paints, so the wait does not depend on a control without area being
    // painted.
    int formPaints = 0;
    Form->OnPaint = [&](TObject*) { ++formPaints; };
    Form->Show();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (formPaints == 0 && std::chrono::steady_clock::now() < end) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GT(formPaints, 0);
    EXPECT_EQ(FormPixel(10, 10), 0xFFFFFFu);
}

TEST(DWinControl, ControlPathNamesTheParent) {
    auto form = MakeForm<TForm>();
    form->SetName("fMain");
    Counting* child = form->Make<Counting>();
    child->SetName("ImageView");
    EXPECT_EQ(ControlPath(*child), "ImageView");
    // Being made by the form is not enough for the path; only the parent adds the prefix.
    child->SetParent(form.get());
    EXPECT_EQ(ControlPath(*child), "fMain.ImageView");
}

TEST(DWinControl, MessageFontHasElevenPixelCharacters) {
    TFont font;
    font.SetHeight(20);
    font.Style = fsBold;
    SetMessageFont(font);
    EXPECT_EQ(font.Height(), -11);
    EXPECT_FALSE(font.Name.empty());
    EXPECT_EQ(font.Style, fsBold);
}

} // namespace
