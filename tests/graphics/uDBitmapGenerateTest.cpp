/*
 * Fills bitmaps through the generator, draw style, texture and bar calls, then checks the result
 * by single pixels, by colour counts or by comparing whole pixel lists. Rectangles take inclusive
 * corners, so 10 to 19 covers ten columns, and the expected counts rest on that. Pixels read back
 * hold red in the high colour byte and blue in the low one; the mask 0xFFFFFF drops the byte above
 * them. Many tests reuse one bitmap, so a later count depends on what the earlier calls left
 * there, and the order of steps matters.
 */
#include "tests/support/BitmapFixture.h"

#include "base/uMath.h"
#include "graphics/uDBitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const std::array<TColor, 4> BlackWhite = {clBlack, clWhite, clBlack, clWhite};

TEST(DBitmapGenerate, ClippedToTheCutWindowAndLaidOutOnTheClippedPart) {
    TDBitmap b;
    b.SetSize(10, 2, clRed);
    b.GenerateRGBEx(20, 0, 30, 1, gfNone, {clBlue}, ef16, 0);
    b.GenerateRGBEx(0, 5, 9, 9, gfNone, {clBlue}, ef16, 0);
    // Both calls lie wholly outside the 10 x 2 bitmap, one by column and one by row, so all 20
    // pixels stay red.
    EXPECT_EQ(b.BmpColorIn(clRed), 20);
    // The fade runs over the part inside the bitmap: black at column 0, white at 9.
    b.GenerateRGBEx(-10, 0, 9, 1, gfFadeHorz, BlackWhite, ef16, 0);
    EXPECT_EQ(Px(b, 0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(b, 9, 1) & 0xFFFFFF, 0xFFFFFFu);
    // The fade has removed all red, so the count sees just this window: 4 columns x 2 rows = 8.
    b.SetRect(2, 0, 5, 1);
    b.GenerateRGB(gfNone, {clRed}, ef16);
    EXPECT_EQ(b.BmpColorIn(clRed), 8);
}

TEST(DBitmapGenerate, FadesAreExactWithinOneStep) {
    SetRandomSeed(7);
    TDBitmap b;
    b.SetSize(256, 3, clNone);
    b.GenerateRGB(gfFadeHorz, BlackWhite, ef16);
    // With 256 columns for 256 levels, the column number is the expected grey: column 100 may hold
    // 99 to 101.
    for (int x = 0; x < 256; ++x)
        for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(int((Px(b, x, 1) >> (8 * i)) & 0xFF) - x), 1) << x;
    // A one-pixel-wide fade 2x: the column fade is C0 (Wm counts as 1).
    b.SetSize(1, 3, clNone);
    // White from the column fade averages with black from the row fade: (255 + 0) / 2 = 127, or
    // 0x7F.
    b.GenerateRGB(gfFade2x, {clWhite, clBlack, clBlack, clBlack}, ef16);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(Px(b, 0, y) & 0xFFFFFF, 0x7F7F7Fu);
}

TEST(DBitmapGenerate, PatternsOverMillionsOfColumnsKeepTheirValues) {
    // Positions times colour bytes or 256 pass 32 bits beyond 8.4 million columns.
    const int wide = 10'000'000;
    struct Case {
        TGenFunc Func;
        std::array<TColor, 4> Colors;
        U4 First, Last;
    };
    // Column 9,999,999 times 256 is about 2.56 billion, above the signed limit of 2,147,483,647.
    // The double fade ends at half white because its single row adds black. For the line wave,
    // 9,999,999 mod 64 = 63, the last step of the falling side, hence a low byte of 7.
    for (const Case& c : {Case{gfFadeHorz, BlackWhite, 0x000000, 0xFFFFFF},
                          Case{gfFade2x, {clBlack, clWhite, clBlack, clWhite}, 0x000000, 0x7F7F7F},
                          Case{gfLineVert, BlackWhite, 0xFF0000, 0x000007}}) {
        SCOPED_TRACE(int(c.Func));
        TDBitmap b;
        b.SetSize(wide, 1, clNone);
        // Stops the test if the width was not taken, since the last column is read below.
        ASSERT_EQ(b.Width(), wide);
        b.GenerateRGB(c.Func, c.Colors, ef16);
        EXPECT_EQ(Px(b, 0, 0) & 0xFFFFFF, c.First);
        EXPECT_EQ(Px(b, wide - 1, 0) & 0xFFFFFF, c.Last);
        if (c.Func == gfFadeHorz) {
            EXPECT_LE(std::abs(int(Px(b, wide / 2, 0) & 0xFF) - 128), 1) << "halfway grey";
        }
    }
}

TEST(DBitmapGenerate, PatternValues) {
    TDBitmap b;
    b.SetSize(4, 4, clNone);
    b.GenerateRGB(gfNone, {clRed, clBlue, clGreen, clWhite}, ef16);
    EXPECT_EQ(b.BmpColorIn(clRed), 16);
    // The spectrum starts at blue (byte 0 of the pixel) and turns the hue circle once.
    b.SetSize(1536, 1, clNone);
    // The 1536 columns are six stretches of 256, so a third of the circle is 512 columns. The
    // black and white passed in do not show in the result.
    b.GenerateRGB(gfSpecHorz, BlackWhite, ef16);
    EXPECT_EQ(Px(b, 0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Px(b, 512, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Px(b, 1024, 0) & 0xFFFFFF, 0xFF0000u);
    // A negative offset wraps like the positive one a period later.
    TDBitmap a, c;
    a.SetSize(10, 6, clNone);
    c.SetSize(10, 6, clNone);
    // The offsets -3 and 57 differ by 60, which must be a whole number of periods for this area.
    a.GenerateRGBEx(0, 0, 9, 5, gfTriaHorz, BlackWhite, ef16, -3);
    c.GenerateRGBEx(0, 0, 9, 5, gfTriaHorz, BlackWhite, ef16, 57);
    EXPECT_EQ(Pixels(a), Pixels(c));
    // Line waves: the triangle table has a period of 64 pixels.
    b.SetSize(64, 1, clNone);
    b.GenerateRGB(gfLineVert, BlackWhite, ef16);
    EXPECT_EQ(Px(b, 16, 0) & 0xFF, 128u);
    EXPECT_EQ((Px(b, 32, 0) & 0xFF), 255u);
    EXPECT_EQ(Px(b, 0, 0) & 0xFF, 0u);
}

TEST(DBitmapGenerate, TransparentPixelsSurviveAndInterruptStops) {
    TDBitmap b;
    b.SetSize(4, 4, clBlack);
    b.Bar(1, 1, 2, 2, clFuchsia, ef16);
    b.Transparent = true;
    b.TransparentColor = clFuchsia;
    // The patterns run over each other without a reset, so the four fuchsia pixels must survive
    // all five.
    for (TGenFunc f : {gfSpecHorz, gfRandom, gfFade2xx, gfCLineVert, gfRandomLines})
        b.GenerateRGB(f, {clWhite, clRed, clGreen, clBlue}, ef16);
    // Random patterns may make more of that colour; the four kept ones stay.
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x) EXPECT_EQ(Px(b, x, y), 0xFF00FFu);
    TDBitmap c;
    c.SetSize(4, 4, clBlack);
    // A callback returning true stops the work before any pixel is written.
    c.GenerateRGB(gfNone, {clWhite}, ef16, [](int) { return true; });
    EXPECT_EQ(c.BmpColorIn(clBlack), 16);
}

TEST(DBitmapGenerate, DrawStyleBorderAndStyles) {
    TDBitmap b;
    b.SetSize(100, 50, clBlack);
    TDrawStyle ds;
    ds.Style = gsNone;
    ds.Colors = {clRed, clBlue};
    ds.BorderSize = 20;
    b.DrawStyle(ds);
    // min(100, 50) x 20 / 200 = 5 lines.
    EXPECT_EQ(Px(b, 50, 4) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(b, 50, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(b, 95, 25) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(b, 94, 25) & 0xFFFFFF, 0u);
    ds.BorderSize = 0;
    ds.Style = gsSolid;
    ds.Colors = {clLime, clBlue};
    b.DrawStyle(ds, 10, 10, 19, 19);
    EXPECT_EQ(b.BmpColorIn(clLime), 100);
    ds.Style = gsCross;
    b.Bar(clBlack, ef16);
    b.DrawStyle(ds, TRect{0, 0, 39, 39});
    EXPECT_GT(b.BmpColorIn(clBlue), 0);
    EXPECT_GT(b.BmpColorIn(clLime), 0);
    EXPECT_EQ(Px(b, 60, 45) & 0xFFFFFF, 0u);
}

TEST(DBitmapGenerate, TexturizeMirrorsAndBlendsEdges) {
    TDBitmap b;
    FillPixels(b, 1, 1, {0x123456});
    b.Texturize();
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x123456, 0x123456, 0x123456, 0x123456}));
    // Each row becomes 1 2 2 1 and the single row is doubled, giving 4 x 2.
    FillPixels(b, 2, 1, {1, 2});
    b.Texturize();
    EXPECT_EQ(Pixels(b), (std::vector<U4>{1, 2, 2, 1, 1, 2, 2, 1}));
    // The bottom row gets 15/16 of the top row.
    b.SetSize(20, 20, clBlack);
    b.Bar(0, 0, 19, 0, clWhite, ef16);
    b.Texturize(20);
    // 255 x 15 / 16 = 239, or 0xEF.
    EXPECT_EQ(Px(b, 10, 19) & 0xFF, 0xEFu);
    EXPECT_EQ(Px(b, 10, 10) & 0xFF, 0u);
}

TEST(DBitmapGenerate, AntiBarFillsAllAround) {
    TDBitmap b;
    b.SetSize(5, 5, clBlack);
    // The corners come in reverse order and still bound the 3 x 3 hole: 25 - 9 = 16 white pixels.
    b.AntiBar(3, 3, 1, 1, clWhite, ef16);
    EXPECT_EQ(b.BmpColorIn(clWhite), 16);
    EXPECT_EQ(Px(b, 2, 2), 0u);
}

TEST(DBitmapGenerate, FormBitmapFadesAroundTheColour) {
    TDBitmap b;
    b.SetSize(32, 32, clNone);
    b.FormBitmap(clBtnFace);
    // Lighter at the top left, darker at the bottom right.
    const U4 tl = Px(b, 0, 0) & 0xFF, br = Px(b, 31, 31) & 0xFF;
    // No flat fill can pass both strict comparisons.
    EXPECT_GT(tl, 0xC0u);
    EXPECT_LT(br, 0xC0u);
}

} // namespace
