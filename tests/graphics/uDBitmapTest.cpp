/*
 * Checks how a bitmap stores its pixels and what its whole-picture helpers do with them: sizing,
 * clipping, colour conversion, transparency guessing and copying. Tests size a bitmap, often write
 * pixel words straight through GetPixelAddr, and read them back from the top row down, although
 * memory runs from the bottom row up. The cut window is state that sizing and the rectangle
 * setters change and that some operations obey and others ignore, so a test resets it before
 * working on the full picture again. A TColor has red in its lowest byte but a pixel word has it
 * in byte 2, which is why expected values look swapped.
 */
#include "tests/support/BitmapFixture.h"

#include "graphics/uDBitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEST(DBitmapStorage, LayoutIsBottomUpWithDataOnTheTopRow) {
    TDBitmap b;
    b.SetSize(3, 4, clBlack);
    EXPECT_EQ(b.ByteX(), 12);
    EXPECT_EQ(b.DataSize(), 48u);
    EXPECT_EQ(b.WidthToByte(), 12u);
    auto* data = reinterpret_cast<U1*>(b.Data());
    // The lowest address belongs to the bottom row, so GLData lies three rows of 12 bytes below
    // Data. Going down one row subtracts 12: pixel (2, 1) is at 2 * 4 - 12 = -4.
    EXPECT_EQ(reinterpret_cast<U1*>(b.GLData()), data - 3 * 12);
    EXPECT_EQ(reinterpret_cast<U1*>(b.GetPixelAddr(2, 1)), data - 4);
    EXPECT_EQ(ReadPixel(b.Data(), b.ByteX(), 2, 1), b.GetPixelAddr(2, 1)->C);
    EXPECT_EQ(b.CutWindow(), (TRect{0, 0, 2, 3}));
}

TEST(DBitmapStorage, SameSizeKeepsPixelsAndNewSizeFills) {
    TDBitmap b;
    b.SetSize(10, 10, clRed);
    EXPECT_EQ(Px(b, 9, 9), 0x00FF0000u);
    b.GetPixelAddr(4, 4)->C = 0x123456;
    b.SetRect(1, 1, 2, 2);
    // Asking for the current size changes neither pixels nor window, so the blue is not used. Code
    // that needs a cleared bitmap cannot rely on SetSize to fill it.
    b.SetSize(10, 10, clBlue);
    EXPECT_EQ(Px(b, 4, 4), 0x123456u);
    EXPECT_EQ(b.CutWindow(), (TRect{1, 1, 2, 2}));
    b.SetSize(2, 1, clBlue);
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x000000FF, 0x000000FF}));
    EXPECT_EQ(b.CutWindow(), (TRect{0, 0, 1, 0}));
}

TEST(DBitmapStorage, CreateFromAFile) {
    // The process id keeps test runs at the same time from sharing a file.
    std::string name = "/tmp/renovo-bitmap-" + std::to_string(getpid()) + ".ppm";
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const char header[] = "P6\n2 1\n255\n";
    const unsigned char pixels[] = {255, 0, 0, 0, 0, 255};
    // The string's closing zero is left out, since it would be read as the first pixel byte.
    std::fwrite(header, 1, sizeof header - 1, f);
    std::fwrite(pixels, 1, sizeof pixels, f);
    std::fclose(f);
    TDBitmap b(name);
    // Removed before the assertions, because a failing ASSERT leaves the test at once and would
    // leave the file behind.
    std::remove(name.c_str());
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), 1);
    EXPECT_EQ(Px(b, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(b, 1, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST(DBitmapStorage, EmptySizes) {
    TDBitmap b;
    EXPECT_TRUE(b.Empty());
    b.SetSize(-5, 3, clRed);
    // A side of 0 makes both 0: no loop over the other side runs.
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.GLData(), nullptr);
    // Window edges are inclusive, so an empty window needs its right and bottom below its left and
    // top.
    EXPECT_EQ(b.CutWindow(), (TRect{0, 0, -1, -1}));
    b.SetSize(1 << 29, 0, clRed);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    // With no pixel memory behind the bitmap, drawing and counting must still return normally.
    b.Bar(clRed, ef16);
    b.LineFast(0, 0, 5, 5, clRed, ef16);
    EXPECT_EQ(b.BmpColorIn(clRed), 0);
}

TEST(DBitmapStorage, FailedSetSizeLeavesAnEmptyBitmap) {
    TDBitmap b;
    b.SetSize(4, 4, clRed);
    // This asks for 4.9 billion pixels. The failure does not fall back to the old 4 x 4 picture:
    // the size drops to 0, and a later SetSize makes the bitmap usable again.
    b.SetSize(70000, 70000, clRed);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.Data(), nullptr);
    b.Bar(clRed, ef16);
    b.SetSize(2, 2, clLime);
    EXPECT_EQ(Px(b, 1, 1), 0x0000FF00u);
}

TEST(DBitmapStorage, SetRectClampsCutWindowStoresAsGiven) {
    TDBitmap b;
    b.SetSize(100, 50, clBlack);
    // Left and right are clamped to 0 and 99. The bottom, given as 2 above a top of 5, is raised
    // to 5, leaving one row.
    b.SetRect(-10, 5, 1000, 2);
    EXPECT_EQ(b.CutWindow(), (TRect{0, 5, 99, 5}));
    b.SetCutWindow({3, 4, 5, 6});
    EXPECT_EQ(b.GetFullRect(), (TRect{3, 4, 5, 6}));
    // Never past the pixels: drawing tests only the window.
    b.SetCutWindow({-3, 40, 500, 60});
    EXPECT_EQ(b.CutWindow(), (TRect{0, 40, 99, 49}));
    // Unlike SetRect, this keeps a reversed window as it is, and such a window lets nothing be
    // drawn.
    b.SetCutWindow({5, 5, 4, 4});
    EXPECT_EQ(b.CutWindow(), (TRect{5, 5, 4, 4}));
    b.Bar(clWhite, ef16);
    EXPECT_EQ(b.BmpColorIn(clWhite), 0);
    b.SetFullRect();
    EXPECT_EQ(b.CutWindow(), (TRect{0, 0, 99, 49}));
    EXPECT_TRUE(b.PixelOnBitmap(99, 49));
    EXPECT_FALSE(b.PixelOnBitmap(TPoint{100, 0}));
    EXPECT_FALSE(b.PixelOnBitmap(0, -1));
}

TEST(DBitmapStorage, ColorConversionsFollowThePixelOrder) {
    TDBitmap b;
    auto bytes = [](TRGBA c) { return std::vector<int>{c.R, c.G, c.B, c.A}; };
    // ColorToRGBStack puts red in the third byte, as the pixel words have it, and ColorToRGB in
    // the first. ChangeRB exchanges the two layouts.
    EXPECT_EQ(bytes(b.ColorToRGBStack(clRed)), (std::vector<int>{0, 0, 255, 0}));
    EXPECT_EQ(bytes(b.ColorToRGB(clRed)), (std::vector<int>{255, 0, 0, 0}));
    b.ChangeRB = true;
    EXPECT_EQ(bytes(b.ColorToRGBStack(clRed)), (std::vector<int>{255, 0, 0, 0}));
    EXPECT_EQ(bytes(b.ColorToRGB(clRed)), (std::vector<int>{0, 0, 255, 0}));
    b.ChangeRB = false;
    // System colours are resolved (button face of the classic table).
    EXPECT_EQ(b.ColorToRGBStack(clBtnFace).C, 0x00D4D0C8u);
}

TEST(DBitmapStorage, PixelFormatBits) {
    EXPECT_EQ(PixelFormatBits(pf1bit), 1);
    EXPECT_EQ(PixelFormatBits(pf4bit), 4);
    EXPECT_EQ(PixelFormatBits(pf8bit), 8);
    // Fifteen colour bits still occupy two whole bytes, so the storage size is reported.
    EXPECT_EQ(PixelFormatBits(pf15bit), 16);
    EXPECT_EQ(PixelFormatBits(pf16bit), 16);
    EXPECT_EQ(PixelFormatBits(pf24bit), 24);
    EXPECT_EQ(PixelFormatBits(pfDevice), 32);
    EXPECT_EQ(PixelFormatBits(pfCustom), 32);
}

TEST(DBitmapStorage, SwapRBAndNegTwiceRestoreAndKeepOtherRows) {
    TDBitmap b;
    FillPixels(b, 2, 3, {0xAA123456, 0x01020304, 0xFF000000, 0x00FFFFFF, 0x7F7F7F7F, 0x80808080});
    auto before = Pixels(b);
    b.SetRect(0, 1, 1, 1);
    // The pixels of row 1 have equal first and third bytes, so swapping cannot alter them. Row 0
    // would change if the window were ignored.
    b.SwapRB();
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0xAA123456, 0x01020304, 0xFF000000, 0x00FFFFFF, 0x7F7F7F7F, 0x80808080}));
    b.SetFullRect();
    b.SwapRB();
    EXPECT_EQ(Px(b, 0, 0), 0xAA563412u);
    b.SwapRB();
    EXPECT_EQ(Pixels(b), before);
    b.Neg();
    // Each colour byte becomes 255 minus itself, 0x12 turning into 0xED, while the fourth byte
    // 0xAA stays.
    EXPECT_EQ(Px(b, 0, 0), 0xAAEDCBA9u);
    EXPECT_EQ(Px(b, 0, 1), 0xFFFFFFFFu);
    b.Neg();
    EXPECT_EQ(Pixels(b), before);
}

TEST(DBitmapStorage, BmpColorInComparesColourBytesOfTheWholeBitmap) {
    TDBitmap b;
    FillPixels(b, 2, 2, {0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFE, 0x12FFFFFF});
    // A window of one pixel does not limit the count. Three pixels match because the fourth byte
    // is ignored; 0xFFFFFE differs in a colour byte.
    b.SetRect(0, 0, 0, 0);
    EXPECT_EQ(b.BmpColorIn(clWhite), 3);
}

// Pixels holds W * H words, row by row from the top. An Expected of clNone means that no colour
// should be picked.
struct GuessCase {
    int W, H;
    std::vector<U4> Pixels;
    TColor Expected;
};

class GuessTransparent : public ::testing::TestWithParam<GuessCase> {};

TEST_P(GuessTransparent, PicksTheSingleMostFrequentCornerColour) {
    const GuessCase& c = GetParam();
    TDBitmap b;
    b.SetSize(c.W, c.H, clNone);
    for (int i = 0; i < c.W * c.H; ++i) b.GetPixelAddr(i % c.W, i / c.W)->C = c.Pixels[i];
    EXPECT_EQ(b.GuessTransparentColor(), c.Expected);
    // Stores the guess as the transparent colour and turns transparency on only if there was one.
    b.TryTransparent();
    EXPECT_EQ(b.Transparent, c.Expected != clNone);
    EXPECT_EQ(b.TransparentColor, c.Expected);
}

// Two white corners against two black ones leave no single winner, hence clNone. In the last case
// the winning word 0x2 has its value in byte 0, which is byte 2 of a TColor, giving 0x020000.
INSTANTIATE_TEST_SUITE_P(Cases, GuessTransparent,
                         ::testing::Values(
                             // Three white corners and a black one.
                             GuessCase{2, 2, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000}, clWhite},
                             GuessCase{2, 2, {0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF}, clNone},
                             // The fourth byte is no part of the colour.
                             GuessCase{2, 2, {0x01FFFFFF, 0x02FFFFFF, 0x03FFFFFF, 0x000000}, clWhite},
                             // Red in pixel order (byte 2) comes back as the TColor red.
                             GuessCase{2, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}, clRed},
                             GuessCase{1, 5, {1, 1, 1, 1, 1}, clNone},
                             // 3 x 3: corners tie 2:2, the next samples decide.
                             GuessCase{3, 3, {0x1, 0x2, 0x2, 0x1, 0x9, 0x2, 0x2, 0x2, 0x1}, TColor(0x020000)}));

TEST(DBitmapStorage, DirtyImageIsTheBoxOfNonTransparentPixels) {
    TDBitmap b;
    b.SetSize(5, 4, clWhite);
    b.TransparentColor = clWhite;
    TRect r;
    // When each pixel has the transparent colour the box comes back inverted, so a caller can tell
    // by Left > Right. Transparent itself is not set here; the colour alone decides.
    b.GetDirtyImage(r);
    EXPECT_EQ(r, (TRect{5, 4, -1, -1}));
    b.GetPixelAddr(3, 1)->C = 0;
    b.GetPixelAddr(1, 2)->C = 0;
    b.GetDirtyImage(r);
    EXPECT_EQ(r, (TRect{1, 1, 3, 2}));
}

TEST(DBitmapStorage, GetBitmapCopiesTheRangeAndTransparency) {
    TDBitmap b;
    Numbered(b, 4, 3);
    b.TransparentColor = clAqua;
    // Both corners are inclusive, so 1 to 2 on each axis gives a 2 x 2 copy.
    auto part = b.GetBitmap({1, 1, 2, 2});
    ASSERT_EQ(part->Width(), 2);
    ASSERT_EQ(part->Height(), 2);
    EXPECT_EQ(part->TransparentColor, clAqua);
    EXPECT_EQ(Pixels(*part), (std::vector<U4>{Px(b, 1, 1), Px(b, 2, 1), Px(b, 1, 2), Px(b, 2, 2)}));
}

TEST(DBitmapStorage, SampleDrawsBorderAndDiagonals) {
    TDBitmap b;
    b.Sample(16, 12);
    EXPECT_EQ(Px(b, 0, 5), 0x00FFFFFFu);
    EXPECT_EQ(Px(b, 15, 5), 0x00000000u);
    EXPECT_EQ(Px(b, 8, 2) & 0xFFFFFF, 0x00FF0000u);
    EXPECT_GT(b.BmpColorIn(clRed), 0);
}

TEST(DBitmapStorage, GLSetSizeHalvesToFitAndSwaps) {
    TDBitmap b;
    b.SetSize(2048, 4, clRed);
    // Both sides are halved together, 2048 x 4 to 1024 x 2, and red moves from byte 2 to byte 0. A
    // 3 x 3 bitmap keeps its size but still has its bytes swapped.
    b.GLSetSize();
    EXPECT_EQ(b.Width(), 1024);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(Px(b, 5, 1) & 0xFFFFFF, 0x000000FFu);
    TDBitmap small;
    small.SetSize(3, 3, clRed);
    small.GLSetSize();
    EXPECT_EQ(small.Width(), 3);
    EXPECT_EQ(Px(small, 1, 1), 0x000000FFu);
}

} // namespace
