/*
 * Draws TDImage into its back buffer without a window and compares the pixels. A test sets zoom,
 * size or offset, calls Fill and then reads the buffer through At; setters alone are not expected
 * to have redrawn it. Expected colours come from small bitmaps filled by the same drawing
 * routines, so conversion and blending match without fixed numbers. The tests cover magnified and
 * reduced pictures, the grid, the scroll bars, the owner's fill handler and the frame rate.
 */
#include "controls/uDImage.h"

#include "base/uLog.h"
#include "graphics/uColor.h"
#include "tests/support/BitmapFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The fill without a window: the back buffer is drawn by calling it directly.
class TestImage : public TDImage {
public:
    using TDImage::TDImage;
    // Runs the whole fill at once, so a test decides when offsets, sliders and pixels are brought
    // up to date.
    void Fill() { FillBitmap(); }
    using TDImage::DH;
    using TDImage::DW;
    using TDImage::FNowMaxHeight;
    using TDImage::FNowMaxWidth;
    using TDImage::FOfsX;
    using TDImage::FOfsY;
    using TDImage::HitTest;
    using TDImage::MouseWhere;
    using TDImage::ScrollBarHHeight;
    using TDImage::SliderHX1;
    using TDImage::SliderHX2;
    using TDImage::SliderVY1;
    using TDImage::SliderVY2;
    using TDImage::SW;
};

// The pixel a colour gives when filled into a new bitmap.
U4 Rgb(TColor c) {
    // One pixel is enough. The top byte is masked off here, in Blend and in At, so the comparisons
    // concern the three colour bytes.
    TDBitmap b;
    b.SetSize(1, 1, c);
    return Px(b, 0, 0) & 0xFFFFFF;
}

// The pixel a line or a bar of colour c with effect e leaves on black.
U4 Blend(TColor c, TEffect e, bool line = false) {
    TDBitmap b;
    b.SetSize(1, 1, clBlack);
    // Lines and bars go through different routines, so a frame or grid line is compared with line
    // set and a filled area without. The result holds on a black ground, which is why the tests
    // for bars and grid use black pictures.
    if (line)
        b.LineFast(0, 0, 0, 0, c, e);
    else
        b.Bar(0, 0, 0, 0, c, e);
    return Px(b, 0, 0) & 0xFFFFFF;
}

// Owns a 40 x 30 image with zooming enabled. The pictures belong to the tests.
class ImagePaint : public ::testing::Test {
protected:
    void SetUp() override {
        Image.SetBounds(0, 0, 40, 30);
        Image.SetEnableZoom(true);
    }
    void Show(TDBitmap& picture) {
        // The user area includes its last column and row, hence the - 1: a 6 x 5 picture has the
        // area (0, 0)-(5, 4).
        Image.SetUserArea(Rect(0, 0, picture.Width() - 1, picture.Height() - 1));
        // The image works from this pointer and later hands it out through SmallerBitmap, so the
        // picture must live as long as fills are made from it.
        Image.SetUserBitmap(&picture);
        Image.Fill();
    }
    U4 At(int x, int y) const { return Px(Image.Bitmap(), x, y) & 0xFFFFFF; }

    TestImage Image{nullptr};
};

} // namespace

TEST_F(ImagePaint, PictureAtZoomOneAndTwo) {
    TDBitmap Picture;
    Numbered(Picture, 6, 5);
    Show(Picture);
    ASSERT_EQ(Image.Bitmap().Width(), 40);
    ASSERT_EQ(Image.Bitmap().Height(), 30);
    // At drops the top byte while Px of the picture keeps it, so the comparison relies on Numbered
    // leaving that byte zero.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(At(x, y), Px(Picture, x, y)) << x << ", " << y;
    // Column 6 and row 5 are the first ones outside the picture; the last check takes the far
    // corner of the buffer.
    EXPECT_EQ(At(6, 0), Rgb(clAppWorkSpace));
    EXPECT_EQ(At(0, 5), Rgb(clAppWorkSpace));
    EXPECT_EQ(At(39, 29), Rgb(clAppWorkSpace));

    Image.SetZoom(2);
    Image.Fill();
    // Each picture pixel becomes a 2 x 2 block: view (11, 9) shows picture (5, 4), and column 12
    // is background again.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(At(x, y), Px(Picture, x / 2, y / 2)) << x << ", " << y;
    EXPECT_EQ(At(12, 3), Rgb(clAppWorkSpace));
    EXPECT_EQ(Image.SmallerBitmap(), &Picture) << "no reduced copy when magnifying";
}

TEST_F(ImagePaint, ScrolledMagnifiedPictureStartsInsideAPixel) {
    TDBitmap Picture;
    Numbered(Picture, 40, 30);
    Image.SetZoom(4);
    Show(Picture);
    Image.ScrollTo(6, 5);
    Image.Fill();
    // Confirms that the offset was not limited. The content is 160 pixels wide and the view 40 -
    // 17 = 23, so offsets up to 137 are possible.
    ASSERT_EQ(Image.FOfsX, 6);
    // View x shows content x + 6, so picture column (x + 6) / 4.
    for (int y = 0; y < Image.FNowMaxHeight; ++y)
        for (int x = 0; x < Image.FNowMaxWidth; ++x)
            ASSERT_EQ(At(x, y), Px(Picture, (x + 6) / 4, (y + 5) / 4)) << x << ", " << y;
    EXPECT_EQ(Image.GetDisplayedArea().Left, 1);
}

TEST_F(ImagePaint, ReducedCopyIsMadeOncePerZoom) {
    TDBitmap Picture;
    Picture.SetSize(1000, 800, clNone);
    // Every 2 x 2 block holds one value, so halving the picture gives the same pixel whether it
    // samples or averages. Copy pixel (123, 45) must be exactly 123 | 45 << 12.
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; ++x) Picture.GetPixelAddr(x, y)->C = U4(x / 2) | U4(y / 2) << 12;
    Image.SetBounds(0, 0, 200, 150);
    Image.SetZoom(0.5);
    Show(Picture);
    // Kept to recognise the same copy after scrolling. It is not used once the zoom changes, since
    // the copy it points to may then be replaced.
    TDBitmap* Copy = Image.SmallerBitmap();
    ASSERT_NE(Copy, &Picture);
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Copy->Width(), 500);
    EXPECT_EQ(Copy->Height(), 400);
    EXPECT_EQ(Px(*Copy, 123, 45), U4(123) | U4(45) << 12);
    Image.ScrollTo(100, 60);
    Image.Fill();
    EXPECT_EQ(Image.SmallerBitmap(), Copy) << "scrolling blits from the same copy";
    // View (10, 10) at offset (100, 60) is pixel (110, 70) of the copy: offsets count reduced
    // pixels, not picture pixels.
    EXPECT_EQ(At(10, 10), U4(110) | U4(70) << 12);

    Image.SetZoom(0.25);
    Image.Fill();
    ASSERT_NE(Image.SmallerBitmap(), &Picture);
    EXPECT_EQ(Image.SmallerBitmap()->Width(), 250);
    EXPECT_EQ(Image.SmallerBitmap()->Height(), 200);
    Image.SetZoom(1);
    // At zoom 1 no reduction is needed, and the picture itself is used once more.
    Image.Fill();
    EXPECT_EQ(Image.SmallerBitmap(), &Picture);

    // A picture of size 0 draws nothing and does not fail.
    TDBitmap Empty;
    Image.SetZoom(0.5);
    Image.SetUserBitmap(&Empty);
    Image.Fill();
    // The buffer keeps the control's width even though the picture has none.
    EXPECT_EQ(Image.Bitmap().Width(), 200);
}

TEST_F(ImagePaint, GridFromZoomThree) {
    TDBitmap Picture;
    Picture.SetSize(20, 20, clBlack);
    Image.SetGrate(true);
    Image.SetGrateColor(clWhite);
    Image.SetZoom(2.99);
    Show(Picture);
    // Columns 0 and 3 are where lines would fall if a grid were drawn at 2.99, so black there
    // shows that none is.
    EXPECT_EQ(At(0, 1), 0u);
    EXPECT_EQ(At(3, 1), 0u);
    Image.SetZoom(3);
    Image.Fill();
    const U4 Line = Blend(clWhite, ef12, true);
    // Sampled in rows 1 and 2, between the horizontal lines at 0 and 3. At a crossing two lines
    // are blended over each other and the colour would differ.
    EXPECT_EQ(At(0, 1), Line);
    EXPECT_EQ(At(3, 1), Line);
    EXPECT_EQ(At(6, 2), Line);
    EXPECT_EQ(At(1, 1), 0u);
    EXPECT_EQ(At(1, 3), Line) << "horizontal lines too";
}

TEST_F(ImagePaint, ScrollBarsOverTheContent) {
    TDBitmap Picture;
    Picture.SetSize(400, 300, clBlack);
    Image.SetBounds(0, 0, 200, 100);
    Show(Picture);
    // Both bars are needed, and each takes 17 pixels from the other direction: 200 - 17 and 100 -
    // 17.
    ASSERT_EQ(Image.FNowMaxWidth, 183);
    ASSERT_EQ(Image.FNowMaxHeight, 83);
    const int hh = Image.ScrollBarHHeight;
    // The horizontal track right of the slider: dark top line, face, light bottom line.
    const int x = Image.SliderHX2 + 10;
    // The right arrow starts at 183 - 17 = 166. The sample must lie between slider and arrow; with
    // a slider of about 149 * 183 / 400 = 68 pixels it does.
    ASSERT_LT(x, 183 - 17);
    EXPECT_EQ(At(x, 100 - hh), Blend(DarkerColor(clScrollBar), ef12, true));
    EXPECT_EQ(At(x, 100 - hh + 5), Blend(clScrollBar, ef12));
    EXPECT_EQ(At(x, 99), Blend(LighterColor(clScrollBar), ef12, true));
    // The slider's frame: highlight top-left, dark shadow bottom-right.
    EXPECT_EQ(At(Image.SliderHX1, 100 - hh + 1), Blend(clBtnHighlight, ef14, true));
    EXPECT_EQ(At(Image.SliderHX2, 98), Blend(cl3DDkShadow, ef14, true));
    // The vertical bar's track below its slider.
    const int y = Image.SliderVY2 + 10;
    ASSERT_LT(y, 83 - 17);
    EXPECT_EQ(At(200 - 17, y), Blend(DarkerColor(clScrollBar), ef12, true));
    EXPECT_EQ(At(195, y), Blend(clScrollBar, ef12));
    // Arrows are drawn over the picture, the content above them is untouched.
    EXPECT_NE(At(8, 92), 0u);
    EXPECT_EQ(At(8, 50), 0u);
    EXPECT_EQ(Image.HitTest(8, 92), mwScrollHD);

    // The slider at the end of the track after scrolling to the end.
    Image.ScrollEnd();
    // ScrollEnd goes to the bottom; ten pages to the right are more than the content has and are
    // limited to the last offset. Both sliders then end directly before their arrows.
    Image.PageRightLeft(10);
    Image.Fill();
    EXPECT_EQ(Image.SliderHX2, 183 - 17 - 1);
    EXPECT_EQ(Image.SliderVY2, 83 - 17 - 1);
    EXPECT_EQ(Image.FOfsY, 300 - 83);
}

TEST_F(ImagePaint, FillHandlerExceptionIsLoggedAndBarsStillDrawn) {
    TTempFolder Folder;
    // The log has to exist before the fill that throws, as the message is written during Show.
    SetMainLog(std::make_unique<TLog>(Folder / "test.log", mlConfirmation, true));
    TDBitmap Picture;
    Picture.SetSize(400, 300, clBlack);
    Image.SetBounds(0, 0, 200, 100);
    Image.OnFill = [](TObject*) { throw std::runtime_error("Fill failed"); };
    Show(Picture);
    // The log is ended before its file is read, and the global is cleared for the tests that
    // follow.
    FreeMainLog();
    EXPECT_NE(At(Image.SliderHX2 + 10, 95), 0u) << "the bar is drawn";
    std::ifstream Log(Folder / "test.log", std::ios::binary);
    std::stringstream Text;
    Text << Log.rdbuf();
    EXPECT_NE(Text.str().find("Fill failed in class 'TDImage'"), std::string::npos) << Text.str();
}

TEST_F(ImagePaint, OwnerDrawsInTheFillAndTheDisplayModeRefits) {
    // No picture is set: the content is a 20 x 10 user area that the handler draws. The fit mode
    // still sets the zoom although zooming is disabled for the user.
    Image.SetEnableZoom(false);
    Image.SetUserArea(Rect(0, 0, 19, 9));
    int Fills = 0;
    Image.OnFill = [&](TObject* Sender) {
        ++Fills;
        EXPECT_EQ(Sender, &Image);
        Image.Bitmap().Bar(0, 0, 4, 4, clRed, ef16);
    };
    Image.SetDisplayMode(dmFitWidth);
    Image.Fill();
    EXPECT_EQ(Fills, 1);
    EXPECT_EQ(At(2, 2), Rgb(clRed));
    EXPECT_DOUBLE_EQ(Image.Zoom(), 2) << "40 pixels for 20 user units";
    Image.SetBounds(0, 0, 60, 30);
    Image.Fill();
    // 60 pixels for 20 units give 3, and 10 * 3 = 30 still fits the height, so no vertical bar
    // takes width away.
    EXPECT_DOUBLE_EQ(Image.Zoom(), 3);
}

TEST_F(ImagePaint, FrameRateAfterTheFirstSecond) {
    Image.SetBounds(0, 0, 120, 40);
    Image.SetDrawFPS(true);
    Image.Fill();
    // A copy of the pixels, since the same buffer is painted again below.
    const std::vector<U4> Before = Pixels(Image.Bitmap());
    EXPECT_EQ(Image.FPS(), 0u) << "the first second shows nothing";
    // Slightly more than a second, so that the measuring interval is certainly over when the next
    // fill comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    Image.Fill();
    Image.Fill();
    EXPECT_GT(Image.FPS(), 0u);
    EXPECT_NE(Pixels(Image.Bitmap()), Before) << "the rate is written";
}
