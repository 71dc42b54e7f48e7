/*
 * Exercises copying between bitmaps and whole-picture colour operations on pictures of a few
 * pixels, comparing raw 32-bit values. Sources are filled through fixture helpers, an operation
 * runs on the destination, and the pixels are read back row by row from the top. Rectangles
 * include their right and bottom edges unless a test says otherwise. Pixels hold red in the third
 * byte, while TColor constants hold it in the lowest, so clRed appears as 0xFF0000. The cut
 * window, transparency settings and pixels carry over between steps of a test, so the order of its
 * calls matters.
 */
#include "tests/support/BitmapFixture.h"

#include "graphics/uDBitmap.h"

#include <gtest/gtest.h>

namespace {

// Each call alone must leave the black destination untouched; the single count at the end covers
// them all. Start column -2 is the nearest miss on the left, since a source two pixels wide then
// ends at column -1.
TEST(DBitmapBlit, NothingForNoEffectNoSourceOrOutsideEitherWindow) {
    TDBitmap d, s;
    d.SetSize(4, 4, clBlack);
    s.SetSize(2, 2, clWhite);
    d.Bmp(0, 0, &s, ef00);
    d.Bmp(0, 0, nullptr, ef16);
    TDBitmap empty;
    d.Bmp(0, 0, &empty, ef16);
    d.Bmp(0, 0, &s, 5, 5, 8, 8, ef16);
    d.Bmp(4, 0, &s, ef16);
    d.Bmp(-2, 0, &s, ef16);
    // The source's own window also limits what can be read: column 0 is requested, but the window
    // holds just column 1.
    s.SetRect(1, 1, 1, 1);
    d.Bmp(0, 0, &s, 0, 0, 0, 1, ef16);
    EXPECT_EQ(d.BmpColorIn(clWhite), 0);
}

TEST(DBitmapBlit, ClippingShiftsTheSource) {
    TDBitmap d, s;
    d.SetSize(4, 3, clBlack);
    Numbered(s, 3, 3);
    d.SetRect(1, 1, 3, 2);
    d.Bmp(0, 0, &s, ef16);
    // Destination (1, 1) takes source (1, 1): the start moved by the same amount.
    EXPECT_EQ(Pixels(d), (std::vector<U4>{0, 0, 0, 0, 0, Px(s, 1, 1), Px(s, 2, 1), 0, 0, Px(s, 1, 2), Px(s, 2, 2), 0}));
    // A source rectangle starting left of the source's window moves the destination.
    d.SetFullRect();
    // Bar is held to the cut window as well, so the full window has to be restored before this
    // clears the whole picture.
    d.Bar(clBlack, ef16);
    s.SetRect(1, 0, 2, 2);
    // Source column 0 is cut away, so the copy begins at destination column 1 and column 0 stays
    // black.
    d.Bmp(0, 0, &s, 0, 0, 2, 0, ef16);
    EXPECT_EQ(Pixels(d), (std::vector<U4>{0, Px(s, 1, 0), Px(s, 2, 0), 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DBitmapBlit, CopyKeepsTheFourthByteTransparencySkips) {
    TDBitmap d, s;
    FillPixels(s, 3, 1, {0xAA112233, 0x01FFFFFF, 0x00FFFFFF});
    d.SetSize(3, 1, clBlack);
    d.Bmp(0, 0, &s, ef16);
    EXPECT_EQ(Pixels(d), Pixels(s));
    d.Bar(clBlack, ef16);
    s.Transparent = true;
    s.TransparentColor = clWhite;
    d.Bmp(0, 0, &s, ef16);
    // Both whites are skipped although their fourth bytes differ, so the transparency test looks
    // at the colour bytes alone.
    EXPECT_EQ(Pixels(d), (std::vector<U4>{0xAA112233, 0, 0}));
    // clNone as the transparent colour means none.
    s.TransparentColor = clNone;
    d.Bmp(0, 0, &s, ef16);
    EXPECT_EQ(Pixels(d), Pixels(s));
}

// Numbered effects blend in sixteenths and truncate: ef01 gives 255 / 16 = 15, ef12 gives (4 * 10
// + 12 * 11) / 16 = 10. Sums and differences stop at 0 and 255 instead of wrapping.
TEST(DBitmapBlit, EffectRules) {
    struct Case {
        TEffect Effect;
        bool Transparent;
        U1 D, S;
        int Expected;
    };
    const Case cases[] = {
        {ef01, false, 0, 255, 15},
        {ef08, false, 1, 2, 1},
        {ef04, false, 0, 2, 0},
        {ef12, false, 10, 11, 10},
        {efAdd, false, 200, 100, 255},
        {efSub, false, 20, 100, 0},
        {efAdd127, false, 0, 100, 0},
        {efSub127, false, 255, 0, 255},
        {efXor, false, 0x0F, 0xFF, 0xF0},
        {efDif, false, 9, 200, 9},
        // efNeg thresholds the source without transparency, the destination with it.
        {efNeg, false, 200, 100, 255},
        {efNeg, false, 100, 200, 0},
        {efNeg, true, 200, 100, 0},
        {efNeg, true, 100, 200, 255},
    };
    for (const Case& c : cases) {
        TDBitmap d, s;
        // The factor 0x010101 puts one value into all three colour bytes. The different fourth
        // bytes show whose is kept: these effects leave the destination's 0x33, unlike the plain
        // ef16 copy.
        FillPixels(d, 1, 1, {U4(c.D) * 0x010101u | 0x33000000u});
        FillPixels(s, 1, 1, {U4(c.S) * 0x010101u | 0x44000000u});
        s.Transparent = c.Transparent;
        // No source grey equals this colour, so the flag selects the transparent path without any
        // pixel being skipped.
        s.TransparentColor = TColor(0x010203);
        d.Bmp(0, 0, &s, c.Effect);
        EXPECT_EQ(Px(d, 0, 0), U4(c.Expected) * 0x010101u | 0x33000000u) << int(c.Effect) << " " << c.Transparent;
    }
}

// The reference result reads from a separate copy that is never written. The shifts go both ways
// on both axes, because a fixed copying order would overwrite source pixels before reading them in
// one of the directions. Shifts of 2 also push part of the target off the bitmap.
TEST(DBitmapBlit, OverlappingBlitWithinOneBitmapReadsTheUnchangedPicture) {
    TDBitmap b, expected, copy;
    for (auto [dx, dy] : {std::pair{1, 1}, std::pair{-1, -1}, std::pair{2, 0}, std::pair{0, -2}}) {
        Numbered(b, 5, 5);
        Numbered(copy, 5, 5);
        Numbered(expected, 5, 5);
        expected.Bmp(1 + dx, 1 + dy, &copy, 1, 1, 3, 3, ef16);
        b.Bmp(1 + dx, 1 + dy, &b, 1, 1, 3, 3, ef16);
        EXPECT_EQ(Pixels(b), Pixels(expected)) << dx << "," << dy;
        Numbered(b, 5, 5);
        // Puts the original picture back into the reference, which still holds the result of the
        // ef16 copy.
        expected.Bmp(0, 0, &copy, ef16);
        expected.Bmp(1 + dx, 1 + dy, &copy, 1, 1, 3, 3, efAdd);
        b.Bmp(1 + dx, 1 + dy, &b, 1, 1, 3, 3, efAdd);
        EXPECT_EQ(Pixels(b), Pixels(expected)) << dx << "," << dy;
    }
}

TEST(DBitmapBlit, TextureTilesFromTheOriginAndRestoresTheWindow) {
    TDBitmap d, s;
    d.SetSize(5, 3, clBlack);
    FillPixels(s, 2, 2, {1, 2, 3, 4});
    d.SetRect(0, 0, 4, 2);
    d.Texture(&s, {1, 0, 3, 1}, ef16);
    // Tiles are anchored at the bitmap's origin and not at the rectangle: column 1 starts with
    // source column 1, value 2.
    EXPECT_EQ(Pixels(d), (std::vector<U4>{0, 2, 1, 2, 0, 0, 4, 3, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(d.CutWindow(), (TRect{0, 0, 4, 2}));
    d.Texture(&s, ef16);
    EXPECT_EQ(Pixels(d), (std::vector<U4>{1, 2, 1, 2, 1, 3, 4, 3, 4, 3, 1, 2, 1, 2, 1}));
    TDBitmap empty;
    d.SetRect(1, 1, 2, 2);
    d.Texture(&empty, {0, 0, 4, 2}, ef16);
    EXPECT_EQ(d.CutWindow(), (TRect{1, 1, 2, 2}));
}

TEST(DBitmapBlit, ColorCountStopsAboveTheLimit) {
    // A result of limit + 1 means there are more colours than the limit. The 16 values include i =
    // 0, which is the same black as the untouched pixels, so they add up to 16 and not 17.
    TDBitmap b;
    b.SetSize(8, 4, clBlack);
    for (int i = 0; i < 16; ++i) b.GetPixelAddr(i % 8, i / 8)->C = U4(i) * 0x030507;
    EXPECT_EQ(b.ColorCount(16), 16);
    EXPECT_EQ(b.ColorCount(100), 16);
    b.GetPixelAddr(7, 3)->C = 0x00ABCDEF;
    EXPECT_EQ(b.ColorCount(16), 17);
    EXPECT_EQ(b.ColorCount(0), 1);
    // A huge limit allocates only what it can use.
    EXPECT_EQ(b.ColorCount(0xFFFFFFFFu), 17);
    // The fourth byte is no part of the colour.
    b.GetPixelAddr(0, 3)->C = 0x7F000000;
    EXPECT_EQ(b.ColorCount(100), 17);
    // Counting leaves the counter at 0 for the next call.
    b.Histogram(100);
    EXPECT_EQ(b.ColorCount(0xFFFFFFFFu), 17);
}

TEST(DBitmapBlit, ManyColoursUseTheFullTable) {
    TDBitmap b;
    b.SetSize(64, 64, clBlack);
    // The 4096 pixels run through 2000 values twice and through the first 96 a third time, so
    // repeats are far apart.
    for (int i = 0; i < 64 * 64; ++i) b.GetPixelAddr(i % 64, i / 64)->C = U4(i % 2000) | (U4(i & 1) << 24);
    EXPECT_EQ(b.ColorCount(5000), 2000);
    EXPECT_EQ(b.ColorCount(1500), 1501);
    EXPECT_EQ(b.ColorCount(1024), 1025);
}

TEST(DBitmapBlit, ChangeColors) {
    TDBitmap b;
    FillPixels(b, 3, 2, {0x00FFFFFF, 0x55FFFFFF, 0x000000FF, 0x00FFFFFF, 0x00FF0000, 0x0000FF00});
    // The range is cut to the bitmap and starts at column 1, so the whites in column 0 survive.
    // The match ignores the fourth byte and the replacement keeps it.
    b.ChangeColor(1, 0, 9, 9, clWhite, clRed);
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x00FFFFFF, 0x55FF0000, 0x000000FF, 0x00FFFFFF, 0x00FF0000, 0x0000FF00}));
    b.ChangeColor(clWhite, clBlack);
    EXPECT_EQ(Px(b, 0, 0), 0u);
    EXPECT_EQ(Px(b, 0, 1), 0u);
    b.ChangeColor(-5, -5, -1, -1, clRed, clWhite);
    EXPECT_EQ(Px(b, 1, 0), 0x55FF0000u);
    // ChangeColor2 tests the first pair first and stays on the bitmap.
    b.ChangeColor2(-3, -3, 40, 40, clBlue, clRed, clRed, clLime);
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0, 0x5500FF00, 0x00FF0000, 0, 0x0000FF00, 0x0000FF00}));
    b.ChangeColor2(clRed, clLime, clAqua, clBlack);
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0, 0x55000000, 0x0000FFFF, 0, 0, 0}));
}

TEST(DBitmapBlit, ChangeBWTintsGreys) {
    TDBitmap b;
    FillPixels(b, 3, 2, {0x33808080, 0x00808081, 0x00FFFFFF, 0x00000000, 0x00404040, 0x00010203});
    b.SetRect(0, 0, 0, 0);
    b.ChangeBW(TColor(0x0080FF)); // red 255, green 128, blue 0
    // A tinted byte is grey * tint / 256, truncated: 128 * 255 / 256 = 127 and 128 * 128 / 256 =
    // 64. The pixel at (2, 0) is tinted although the cut window covers just (0, 0).
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x337F4000, 0x00808081, 0x00FE7F00, 0x00000000, 0x00404040, 0x00010203}));
}

TEST(DBitmapBlit, RandNoiseStaysInRangeAndOnTheBitmap) {
    TDBitmap b;
    b.SetSize(4, 4, clGray);
    b.Rand(clNone, {0, 0, 4, 3});
    EXPECT_EQ(b.BmpColorIn(clGray), 16);
    b.Rand(TColor(0x000010), {-2, -2, 10, 10}); // red amplitude 16 only
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            U4 p = Px(b, x, y);
            EXPECT_EQ(p & 0xFFFF, 0x8080u);
            int red = int(p >> 16) & 0xFF;
            EXPECT_GE(red, 0x70);
            EXPECT_LE(red, 0x90);
        }
    // Right is excluded, but a row has at least one pixel; transparent pixels stay.
    b.Bar(clGray, ef16);
    b.Transparent = true;
    b.TransparentColor = clWhite;
    b.GetPixelAddr(1, 1)->C = 0xFFFFFF;
    // Twenty calls give a pixel that should stay fixed many chances to show a change.
    for (int i = 0; i < 20; ++i) b.Rand(TColor(0x404040), {1, 1, 1, 1});
    EXPECT_EQ(Px(b, 1, 1), 0xFFFFFFu);
    for (int i = 0; i < 20; ++i) b.Rand(TColor(0x404040), {2, 1, 2, 1});
    EXPECT_NE(Px(b, 2, 1), 0x808080u);
    EXPECT_EQ(b.BmpColorIn(clGray), 14);
}

TEST(DBitmapBlit, ColorsIdentityGreyAndCurve) {
    TDBitmap s, d;
    Numbered(s, 6, 5, 0x99);
    for (int i = 0; i < 30; ++i) s.GetPixelAddr(i % 6, i / 6)->A = 0x11;
    d.SetSize(6, 5, clBlack);
    // Without clNone, source pixels of the transparent colour would be copied whole, fourth byte
    // included, and skip the arithmetic.
    s.TransparentColor = clNone;
    d.Colors(&s, {0, 0, 5, 4}, 0, 256, 256, 0, true, true, true);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(Px(d, i % 6, i / 6), Px(s, i % 6, i / 6) & 0xFFFFFF);
    // Full grey: all three bytes the weighted grey (4 b + 7 g + 5 r) / 16.
    FillPixels(s, 2, 1, {0x00FF0000, 0x00102030});
    d.SetSize(2, 1, clBlack);
    // Grey reaches all three bytes even with the channel flags off. Pure red gives 5 * 255 / 16 =
    // 79, or 0x4F.
    d.Colors(&s, {0, 0, 1, 0}, 0, 256, 256, 256, false, false, false);
    EXPECT_EQ(Px(d, 0, 0), 0x004F4F4Fu);
    EXPECT_EQ(Px(d, 1, 0), 0x001F1F1Fu);
    // Brightness only on blue; the source's transparent colour is copied whole.
    FillPixels(s, 2, 1, {0x00101010, 0x22FFFFFF});
    s.TransparentColor = clWhite;
    d.Colors(&s, {0, 0, 1, 0}, 10, 256, 256, 0, false, false, true);
    EXPECT_EQ(Px(d, 0, 0), 0x0010101Au);
    EXPECT_EQ(Px(d, 1, 0), 0x22FFFFFFu);
    // A smaller source bounds the rectangle; interrupting stops before a row.
    TDBitmap small;
    small.SetSize(1, 1, clWhite);
    d.Bar(clBlack, ef16);
    d.Colors(&small, {0, 0, 1, 0}, 0, 256, 256, 0, true, true, true);
    EXPECT_EQ(Pixels(d), (std::vector<U4>{0xFFFFFF, 0}));
    std::vector<int> progress;
    TDBitmap tall;
    tall.SetSize(1, 4, clWhite);
    TDBitmap out;
    out.SetSize(1, 4, clBlack);
    // Progress is reported before a row as 1024 * row / height. Returning true at 512 therefore
    // leaves rows 2 and 3 black.
    out.Colors(&tall, {0, 0, 0, 3}, 0, 256, 256, 0, true, true, true, [&](int done) {
        progress.push_back(done);
        return done >= 512;
    });
    EXPECT_EQ(progress, (std::vector<int>{0, 256, 512}));
    EXPECT_EQ(Pixels(out), (std::vector<U4>{0xFFFFFF, 0xFFFFFF, 0, 0}));
}

TEST(DBitmapBlit, ColorsGammaTable) {
    TDBitmap s, d;
    FillPixels(s, 3, 1, {0x00000000, 0x00808080, 0x00FFFFFF});
    s.TransparentColor = clNone;
    d.SetSize(3, 1, clBlack);
    // Gamma 512: g = round(256 * (v / 256) ^ 0.5); 128 gives 181, 255 gives 255.5 -> 256 (ties to even).
    d.Colors(&s, {0, 0, 2, 0}, 0, 256, 512, 0, true, true, true);
    EXPECT_EQ(Pixels(d), (std::vector<U4>{0x00000000, 0x00B5B5B5, 0x00FFFFFF}));
    // Contrast 0 flattens to 127 + brightness.
    d.Colors(&s, {0, 0, 2, 0}, -7, 0, 256, 0, true, true, true);
    EXPECT_EQ(Pixels(d), (std::vector<U4>{0x00787878, 0x00787878, 0x00787878}));
}

} // namespace
