/*
 * Checks the byte arithmetic of TDBitmap's colour effects against exact expected values. A table
 * of cases runs one destination and one source byte through BlendPixel and then Bar, whose
 * rounding can differ. Further tests cover the fourth byte, clipping, antialiased weights,
 * BlendRun and BlendColorBytes. The last test takes one-pixel operations as the reference for
 * whole rows of pseudo-random pixels.
 */
#include "tests/support/BitmapFixture.h"

#include "graphics/uDBitmap.h"

#include <gtest/gtest.h>

namespace {

// One colour byte through the per-pixel rule (BlendPixel) and the area rule
// (Bar); D and S are put in all three colour bytes.
struct ByteCase {
    TEffect Effect;
    U1 D, S;
    int Table, Fill;
};

// The product repeats v in three bytes; v is at most 255, so nothing carries into the fourth.
U4 Grey(U1 v, U1 fourth = 0) {
    return U4(v) * 0x010101u | (U4(fourth) << 24);
}

class EffectBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(EffectBytes, TableAndFillRules) {
    const ByteCase& c = GetParam();
    TDBitmap b;
    FillPixels(b, 1, 1, {Grey(c.D, 0x5A)});
    TRGBA s;
    s.C = Grey(c.S);
    b.BlendPixel(0, 0, c.Effect, s);
    EXPECT_EQ(Px(b, 0, 0) & 0xFFFFFF, Grey(U1(c.Table))) << "table rule";
    // BlendPixel has changed the pixel, so Bar needs a fresh one.
    FillPixels(b, 1, 1, {Grey(c.D, 0x5A)});
    b.Bar(0, 0, 0, 0, TColor(Grey(c.S)), c.Effect);
    EXPECT_EQ(Px(b, 0, 0) & 0xFFFFFF, Grey(U1(c.Fill))) << "fill rule";
}

// A numbered effect gives the source's weight in sixteenths. ef02 on 100 and 200 sums to 14 * 100
// + 2 * 200 = 1800: the table adds 8 before shifting by 4 and gets 113, the fill truncates to 112.
// ef08 truncates on both paths, so 1 and 2 give 1. efAdd and efSub stop at 255 and 0. efNeg
// depends on the destination: 126 becomes 255, 127 becomes 0.
INSTANTIATE_TEST_SUITE_P(Cases, EffectBytes,
                         ::testing::Values(ByteCase{ef01, 0, 255, 16, 15}, ByteCase{ef15, 0, 255, 239, 239},
                                           ByteCase{ef04, 0, 2, 1, 0}, ByteCase{ef08, 1, 2, 1, 1},
                                           ByteCase{ef08, 255, 254, 254, 254}, ByteCase{ef02, 100, 200, 113, 112},
                                           ByteCase{ef12, 10, 11, 11, 10}, ByteCase{ef16, 9, 200, 200, 200},
                                           ByteCase{ef00, 9, 200, 9, 9}, ByteCase{efDif, 9, 200, 9, 9},
                                           ByteCase{efAdd, 200, 100, 255, 255}, ByteCase{efAdd, 20, 100, 120, 120},
                                           ByteCase{efSub, 20, 100, 0, 0}, ByteCase{efSub, 200, 100, 100, 100},
                                           ByteCase{efAdd127, 127, 127, 127, 127},
                                           ByteCase{efAdd127, 255, 255, 255, 255}, ByteCase{efAdd127, 0, 100, 0, 0},
                                           ByteCase{efSub127, 127, 127, 127, 127}, ByteCase{efSub127, 0, 255, 0, 0},
                                           ByteCase{efSub127, 255, 0, 255, 255},
                                           ByteCase{efXor, 0x0F, 0xFF, 0xF0, 0xF0}, ByteCase{efNeg, 126, 0, 255, 255},
                                           ByteCase{efNeg, 127, 0, 0, 0}, ByteCase{efNeg, 0, 255, 255, 255}));

TEST(Effects, FourthByteRules) {
    TDBitmap b;
    TRGBA c;
    c.C = 0x00102030;
    for (TEffect e : {ef05, ef08, efAdd, efSub, efAdd127, efSub127, efNeg, efDif}) {
        FillPixels(b, 1, 1, {0x7F808080});
        b.BlendPixel(0, 0, e, c);
        EXPECT_EQ(Px(b, 0, 0) >> 24, 0x7Fu) << int(e);
        // Bar works on what BlendPixel left, which is enough as only the fourth byte is compared.
        b.Bar(0, 0, 0, 0, TColor(c.C), e);
        EXPECT_EQ(Px(b, 0, 0) >> 24, 0x7Fu) << int(e);
    }
    // ef16 from a colour writes a fourth byte of 0.
    FillPixels(b, 1, 1, {0x7F808080});
    b.BlendPixel(0, 0, ef16, c);
    EXPECT_EQ(Px(b, 0, 0), 0x00102030u);
    FillPixels(b, 1, 1, {0x7F808080});
    // TColor holds red in its low byte, so 0x302010 is the pixel 0x102030.
    b.Bar(0, 0, 0, 0, TColor(0x302010), ef16);
    EXPECT_EQ(Px(b, 0, 0), 0x00102030u);
    // Table xor xors all four bytes; with a colour the fourth stays.
    FillPixels(b, 1, 1, {0x7F808080});
    b.BlendPixel(0, 0, efXor, c);
    EXPECT_EQ(Px(b, 0, 0), 0x7F90A0B0u);
    TRGBA withFourth;
    withFourth.C = 0x0F000000;
    FillPixels(b, 1, 1, {0x7F808080});
    b.BlendPixel(0, 0, efXor, withFourth);
    EXPECT_EQ(Px(b, 0, 0), 0x70808080u);
}

TEST(Effects, BlendRunUsesTheTableRule) {
    TRGBA d[3], s[3];
    for (int i = 0; i < 3; ++i) d[i].C = 0, s[i].C = Grey(255, 0x11);
    // The count covers two of the three elements; d[2] must stay 0.
    BlendRun(d, s, 2, ef01);
    // The source's fourth byte 0x11 must leave no trace: blended like a colour it would give (17 +
    // 8) >> 4 = 1.
    EXPECT_EQ(d[0].C, Grey(16));
    EXPECT_EQ(d[1].C, Grey(16));
    EXPECT_EQ(d[2].C, 0u);
    BlendRun(d, s, 1, ef16);
    EXPECT_EQ(d[0].C, Grey(255, 0x11));
}

TEST(Effects, BlendPixelHonoursTheClipWindow) {
    TDBitmap b;
    b.SetSize(4, 4, clBlack);
    // The window admits pixels 1 and 2 on both axes, so the next three points miss it on the
    // right, on the left and below.
    b.SetRect(1, 1, 2, 2);
    TRGBA c;
    c.C = 0xFFFFFF;
    b.BlendPixel(3, 1, ef16, c);
    b.BlendPixel(0, 1, ef16, c);
    b.BlendPixel(1, 3, ef16, c);
    EXPECT_EQ(b.BmpColorIn(clWhite), 0);
    b.BlendPixel(2, 2, ef16, c);
    EXPECT_EQ(Px(b, 2, 2), 0xFFFFFFu);
}

TEST(Effects, AntialiasedPointWeights) {
    TDBitmap b;
    b.SetSize(30, 30, clBlack);
    TRGBA c;
    c.C = Grey(160);
    // The fractions 0.25 and 0.5 give the left column 0.75 * 0.5 = 6 sixteenths a pixel and the
    // right one 0.25 * 0.5 = 2.
    b.BlendPixelAntialiased(10.25, 20.5, c);
    // Weights 6, 2, 6, 2 sixteenths: (16 - n) * 0 + n * 160 + 8 >> 4.
    EXPECT_EQ(Px(b, 10, 20), Grey(60));
    EXPECT_EQ(Px(b, 11, 20), Grey(20));
    EXPECT_EQ(Px(b, 10, 21), Grey(60));
    EXPECT_EQ(Px(b, 11, 21), Grey(20));
    b.Bar(clBlack, ef16);
    // Whole coordinates put the full weight on one pixel.
    b.BlendPixelAntialiased(3, 4, c);
    EXPECT_EQ(Px(b, 3, 4), Grey(160));
    EXPECT_EQ(b.BmpColorIn(clBlack), 30 * 30 - 1);
    // Below zero the neighbour is found by floor: -0.75 is a quarter of the
    // way from -1 to 0, so pixel 0 takes 4 of 16.
    b.Bar(clBlack, ef16);
    b.BlendPixelAntialiased(-0.75, 0, c);
    EXPECT_EQ(Px(b, 0, 0), Grey(40));
}

TEST(Effects, ColorBytesRuleForTurnedPictures) {
    TRGBA d, s;
    d.C = 0x7F000000;
    s.C = 0x11FFFFFF;
    BlendColorBytes(d, s, ef16);
    EXPECT_EQ(d.C, 0x7FFFFFFFu);
    d.C = 0x7F000000;
    // This rule truncates: 255 >> 4 is 15, where BlendPixel gives 16.
    BlendColorBytes(d, s, ef01);
    EXPECT_EQ(d.C, 0x7F0F0F0Fu);
    s.C = 0x00101010;
    // Starts from the 0x0F bytes that ef01 left.
    BlendColorBytes(d, s, efNeg);
    EXPECT_EQ(d.C, 0x7FFFFFFFu);
}

// Long runs take a whole-row path; every pixel must match the one-pixel rule.
TEST(Effects, RunsMatchSinglePixels) {
    // A fixed seed repeats the same pixels in each run, so a failure can be reproduced.
    U4 seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    TDBitmap picture, source;
    // An odd width leaves pixels over after groups of 2, 4, 8 or 16.
    picture.SetSize(37, 3, clNone);
    source.SetSize(37, 3, clNone);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x) {
            picture.GetPixelAddr(x, y)->C = next();
            source.GetPixelAddr(x, y)->C = next();
        }
    for (int e = ef00; e <= efDif; ++e) {
        auto effect = static_cast<TEffect>(e);
        TDBitmap bar, bmp, one, oneSource;
        bar.SetSize(37, 3, clNone);
        bmp.SetSize(37, 3, clNone);
        // The copy must carry the fourth bytes too, since whole pixels are compared with ones
        // filled straight from picture.
        bar.Bmp(0, 0, &picture, ef16);
        bmp.Bmp(0, 0, &picture, ef16);
        bar.Bar(TColor(0x7F2A91), effect);
        bmp.Bmp(0, 0, &source, effect);
        std::vector<TRGBA> run(37), runSource(37);
        for (int x = 0; x < 37; ++x) run[x].C = Px(picture, x, 1), runSource[x].C = Px(source, x, 1);
        BlendRun(run.data(), runSource.data(), run.size(), effect);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 37; ++x) {
                FillPixels(one, 1, 1, {Px(picture, x, y)});
                one.Bar(TColor(0x7F2A91), effect);
                ASSERT_EQ(Px(bar, x, y), Px(one, 0, 0)) << "Bar " << e << " at " << x;
                FillPixels(one, 1, 1, {Px(picture, x, y)});
                FillPixels(oneSource, 1, 1, {Px(source, x, y)});
                one.Bmp(0, 0, &oneSource, effect);
                ASSERT_EQ(Px(bmp, x, y), Px(one, 0, 0)) << "Bmp " << e << " at " << x;
                // run was built from row 1 alone, so only that row can be compared.
                if (y == 1) {
                    TRGBA single, singleSource;
                    single.C = Px(picture, x, y);
                    singleSource.C = Px(source, x, y);
                    BlendRun(&single, &singleSource, 1, effect);
                    ASSERT_EQ(run[x].C, single.C) << "BlendRun " << e << " at " << x;
                }
            }
    }
}

} // namespace
