/*
 * Checks resampling, mirroring, rotation and interpolated reading on small pictures whose results
 * can be worked out by hand. A test usually fills a bitmap through the fixture helpers, runs one
 * operation and compares the resulting pixel words, in places including the fourth byte. Resize
 * reads the bitmap it is given and writes into the one it is called on, while flips and turns work
 * in place, so those tests keep an untouched reference beside the changed bitmap. Transparent and
 * TransparentColor stay set on a source between calls, so later steps in a test depend on earlier
 * ones.
 */
#include "tests/support/BitmapFixture.h"

#include "graphics/uDBitmap.h"

#include <gtest/gtest.h>

namespace {

TEST(DBitmapGeometry, ResizeAveragesAndCopies) {
    TDBitmap s, d;
    // Bytes 0: 10, 20, 30, 41 -> 25.25 -> 25; bytes 1: 1, 2, 2, 2 -> 1.75 -> 2.
    FillPixels(s, 2, 2, {0x0A01, 0x1402, 0x1E02, 0x2902});
    d.Resize(1, 1, &s);
    ASSERT_EQ(d.Width(), 1);
    EXPECT_EQ(Px(d, 0, 0), 0x1902u);
    FillPixels(s, 1, 1, {0x00ABCDEF});
    d.Resize(3, 3, &s);
    EXPECT_EQ(Pixels(d), std::vector<U4>(9, 0x00ABCDEF));
    // Halves round away from zero: (1 + 2) / 2 = 1.5 -> 2.
    FillPixels(s, 2, 1, {1, 2});
    d.Resize(1, 1, &s);
    EXPECT_EQ(Px(d, 0, 0), 2u);
    // Three to two: the middle column splits evenly.
    FillPixels(s, 3, 1, {0, 90, 180});
    // Each target pixel covers one and a half source pixels, so the weights are 2:1 and 1:2: (2 *
    // 0 + 90) / 3 = 30 and (90 + 2 * 180) / 3 = 150.
    d.Resize(2, 1, &s);
    EXPECT_EQ(Pixels(d), (std::vector<U4>{30, 150}));
}

TEST(DBitmapGeometry, ResizeSpecialSizes) {
    TDBitmap s, d;
    Numbered(s, 3, 2);
    d.SetSize(2, 2, clRed);
    // A target side of 0 leaves the target alone, with its old size and its red pixels.
    d.Resize(0, 5, &s);
    EXPECT_EQ(d.Width(), 2);
    EXPECT_EQ(Px(d, 0, 0), 0x00FF0000u);
    s.Transparent = true;
    s.TransparentColor = clAqua;
    // At equal size the pixels come over unchanged, and the transparency settings travel with
    // them.
    d.Resize(3, 2, &s);
    EXPECT_EQ(Pixels(d), Pixels(s));
    EXPECT_TRUE(d.Transparent);
    EXPECT_EQ(d.TransparentColor, clAqua);
    TDBitmap empty;
    // An empty source has nothing to sample, yet the target still takes the requested size.
    d.Resize(4, 4, &empty);
    EXPECT_EQ(d.Width(), 4);
    // Resizing itself goes through a copy.
    Numbered(d, 4, 4);
    d.Resize(2, 2, nullptr);
    ASSERT_EQ(d.Width(), 2);
    EXPECT_EQ(Px(d, 0, 0), 0x00400101u);
    EXPECT_EQ(Px(d, 1, 1), 0x00400303u);
}

TEST(DBitmapGeometry, ResizeWithTransparency) {
    TDBitmap s, d;
    // Half of each target pixel is white (transparent), half grey.
    FillPixels(s, 4, 1, {0xFFFFFF, 0x404040, 0xFFFFFF, 0xFFFFFF});
    s.Transparent = true;
    s.TransparentColor = clWhite;
    // The left target pixel is exactly half transparent, and half is enough to make it the key
    // colour rather than a blend of white and grey.
    d.Resize(2, 1, &s);
    EXPECT_EQ(Pixels(d), (std::vector<U4>{0xFFFFFF, 0xFFFFFF}));
    FillPixels(s, 4, 1, {0xFFFFFF, 0x404040, 0x404040, 0x404040});
    d.Resize(1, 1, &s);
    EXPECT_EQ(Px(d, 0, 0), 0x707070u); // (255 + 3 * 64) / 4 = 111.75: transparent pixels still count
    // A one-pixel source that is not transparent stays its colour.
    FillPixels(s, 1, 1, {0x404040});
    d.Resize(2, 2, &s);
    EXPECT_EQ(Pixels(d), std::vector<U4>(4, 0x404040));
    FillPixels(s, 1, 1, {0xFFFFFF});
    d.Resize(2, 2, &s);
    EXPECT_EQ(Pixels(d), std::vector<U4>(4, 0xFFFFFF));
}

TEST(DBitmapGeometry, ResizeInterrupts) {
    TDBitmap s, d;
    s.SetSize(4, 4, clWhite);
    std::vector<int> calls;
    // Returning true stops the work. The call with 256 comes after row 0 of four is written and
    // before row 1, which therefore stays 0.
    d.Resize(2, 4, &s, [&](int done) {
        calls.push_back(done);
        return done >= 256;
    });
    EXPECT_EQ(calls, (std::vector<int>{0, 256}));
    ASSERT_EQ(d.Height(), 4);
    EXPECT_EQ(Px(d, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(Px(d, 0, 1), 0u);
    // Stopping at the first call still leaves the target at its new size, with no source pixel in
    // it.
    d.Resize(3, 3, &s, [](int) { return true; });
    EXPECT_EQ(d.Width(), 3);
    EXPECT_EQ(d.BmpColorIn(clWhite), 0);
}

TEST(DBitmapGeometry, ResizeLargeWeightsUseWideSums) {
    // 300 x 1 to 70000 x 1 and back: weights reach 70000 per pixel.
    TDBitmap s, big, back;
    s.SetSize(300, 1, clWhite);
    big.Resize(70000, 1, &s);
    // White averages to 255 under any weights, so one wrong sum would lower this count.
    EXPECT_EQ(big.BmpColorIn(clWhite), 70000);
    back.Resize(300, 1, &big);
    EXPECT_EQ(back.BmpColorIn(clWhite), 300);
}

TEST(DBitmapGeometry, Flips) {
    TDBitmap b, ref;
    Numbered(b, 3, 3);
    Numbered(ref, 3, 3);
    b.SwapUD();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(b, x, y), Px(ref, x, 2 - y));
    b.SwapVert();
    EXPECT_EQ(Pixels(b), Pixels(ref));
    // The marked fourth byte shows that a flip moves the whole pixel word, not just its colour.
    b.GetPixelAddr(0, 0)->A = 0x77;
    b.SwapHorz();
    EXPECT_EQ(Px(b, 2, 0), Px(ref, 0, 0) | 0x77000000u);
    EXPECT_EQ(Px(b, 1, 2), Px(ref, 1, 2));
    EXPECT_EQ(Px(b, 0, 1), Px(ref, 2, 1));
}

TEST(DBitmapGeometry, QuarterAndHalfTurnsWriteEveryPixel) {
    for (auto [w, h] : {std::pair{3, 5}, std::pair{4, 2}, std::pair{1, 1}, std::pair{5, 5}}) {
        TDBitmap b, ref;
        Numbered(b, w, h);
        Numbered(ref, w, h);
        // Row y of the result is column w - 1 - y of the source read from the top. For 3 x 5 the
        // result is 5 x 3 and its pixel (0, 0) comes from (2, 0).
        b.RotateRight(ef16);
        ASSERT_EQ(b.Width(), h);
        ASSERT_EQ(b.Height(), w);
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < h; ++x) EXPECT_EQ(Px(b, x, y), Px(ref, w - 1 - y, x)) << w << "x" << h;
        Numbered(b, w, h);
        b.RotateX(ef16, 512);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) EXPECT_EQ(Px(b, x, y), Px(ref, w - 1 - x, h - 1 - y)) << w << "x" << h;
        Numbered(b, w, h);
        // A full turn is 1024 units and angles wrap: -768 acts as 256 and 1792 as 768, which
        // together bring a square picture back.
        b.RotateX(ef16, 256 - 1024);
        b.RotateX(ef16, 768 + 1024);
        if (w == h) {
            EXPECT_EQ(Pixels(b), Pixels(ref));
        }
    }
    TDBitmap b;
    b.SetSize(2, 2, clWhite);
    b.RotateX(ef08, 512);
    EXPECT_EQ(b.BmpColorIn(clWhite), 4);
}

TEST(DBitmapGeometry, OtherAnglesKeepTheSize) {
    TDBitmap b;
    b.SetSize(9, 5, clBlack);
    b.Bar(4, 0, 4, 4, clWhite, ef16);
    b.RotateX(ef16, 128);
    EXPECT_EQ(b.Width(), 9);
    EXPECT_EQ(b.Height(), 5);
    // The centre stays; the vertical bar now runs slanted.
    EXPECT_EQ(Px(b, 4, 2), 0xFFFFFFu);
    EXPECT_NE(Px(b, 4, 0), 0xFFFFFFu);
}

TEST(DBitmapGeometry, MixedColor) {
    TDBitmap b;
    FillPixels(b, 2, 2, {0x80402010, 0x00000000, 0x00000000, 0x00FFFFFF});
    EXPECT_EQ(b.GetMixedColor(0, 0).C, 0x80402010u);
    EXPECT_EQ(b.GetMixedColor(1, 1).C, 0x00FFFFFFu);
    // Outside the bitmap counts as 0 in all four bytes, so half a pixel beyond the edge halves
    // each: 0x80 becomes 0x40.
    EXPECT_EQ(b.GetMixedColor(-0.5, 0).C, 0x40201008u);
    // 0.25 of the way to x = 1 on the lower row: 0.75 * 0 + 0.25 * 255 = 63.75.
    EXPECT_EQ(b.GetMixedColor(0.25, 1).C, 0x00404040u);
    // Below zero the weights come from the floor: -0.25 is 0.75 of the way to 0.
    EXPECT_EQ(b.GetMixedColor(-0.25, 1).C, 0u);
    EXPECT_EQ(b.GetMixedColor(0, -0.25).C, 0x6030180Cu);
    // Ties go to even: 0.5 * 0x10 = 8, 0.5 * 0x80 = 64, 0.5 * 0x20 = 16, 0.5 * 0x40 = 32.
    EXPECT_EQ(b.GetMixedColor(0.5, 0).C, 0x40201008u);
    EXPECT_EQ(b.GetMixedColor(5, 5).C, 0u);
}

} // namespace
