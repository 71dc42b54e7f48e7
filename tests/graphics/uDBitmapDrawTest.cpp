/*
 * Pins down which pixels the drawing calls touch and with what value, from filled bars and integer
 * lines to antialiased strokes. Most tests start from a black bitmap, draw, and compare the set of
 * non-black pixels with an expected set, which shows gaps and spill but not repeated drawing.
 * Repeats are caught by blending with ef08 or by efXor, where a second pass over a pixel changes
 * the outcome. Integer coordinates include both ends, and the cut window stays in force until it
 * is set again, so clearing between steps depends on it.
 */
#include "tests/support/BitmapFixture.h"

#include "graphics/uDBitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <tuple>
#include <utility>

namespace {

using Points = std::set<std::pair<int, int>>;

// Tests all 32 bits, so a black pixel with a non-zero fourth byte counts as drawn.
Points NonBlack(const TDBitmap& b) {
    Points r;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (Px(b, x, y) != 0) r.insert({x, y});
    return r;
}

// Both corners are included: Box(2, 2, 5, 5) holds 16 points. Reversed corners give an empty set,
// as nothing is reordered here.
Points Box(int x1, int y1, int x2, int y2) {
    Points r;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) r.insert({x, y});
    return r;
}

TEST(DBitmapDraw, ClipToCutWindow) {
    TDBitmap b;
    b.SetSize(10, 10, clBlack);
    b.SetRect(2, 2, 7, 7);
    int x1 = 9, y1 = 1, x2 = 5, y2 = 20;
    // The arguments are changed in place and true means nothing is left. Columns 9 and 5 are first
    // ordered to 5 and 9, then cut to 5 and 7.
    EXPECT_FALSE(b.ClipToCutWindow(x1, y1, x2, y2));
    EXPECT_EQ((TRect{x1, y1, x2, y2}), (TRect{5, 2, 7, 7}));
    struct Case {
        int X1, Y1, X2, Y2;
    };
    // One case for each side: right of the window, below, left and above. The copy by value is
    // needed because the call writes to its arguments.
    for (Case c : {Case{8, 0, 9, 9}, Case{0, 8, 9, 9}, Case{0, 0, 1, 9}, Case{0, 0, 9, 1}}) {
        EXPECT_TRUE(b.ClipToCutWindow(c.X1, c.Y1, c.X2, c.Y2));
    }
    // A window whose right lies before its left is empty, so even a range covering the whole
    // bitmap is rejected.
    b.SetCutWindow({5, 5, 4, 4});
    x1 = 0, y1 = 0, x2 = 9, y2 = 9;
    EXPECT_TRUE(b.ClipToCutWindow(x1, y1, x2, y2));
}

TEST(DBitmapDraw, BarOrdersIncludesEdgesAndClips) {
    TDBitmap b;
    b.SetSize(12, 12, clBlack);
    b.Bar(5, 5, 2, 2, clWhite, ef16);
    EXPECT_EQ(NonBlack(b), Box(2, 2, 5, 5));
    b.Bar(clBlack, ef16);
    b.Bar(TRect{0, 0, 10, 10}, clWhite, ef16);
    EXPECT_EQ(NonBlack(b), Box(0, 0, 10, 10));
    b.Bar(clBlack, ef16);
    b.SetRect(3, 3, 5, 4);
    b.Bar(0, 0, 11, 11, clWhite, ef16);
    EXPECT_EQ(NonBlack(b), Box(3, 3, 5, 4));
    b.SetFullRect();
    b.Bar(clBlack, ef16);
    // The bar that follows ends at column 3, one short of this window. The next two calls lie
    // inside it but have no colour or no effect.
    b.SetRect(4, 0, 11, 11);
    b.Bar(0, 0, 3, 11, clWhite, ef16);
    b.Bar(0, 0, 11, 11, clNone, ef16);
    b.Bar(0, 0, 11, 11, clWhite, ef00);
    EXPECT_TRUE(NonBlack(b).empty());
}

TEST(DBitmapDraw, BarKeepsTransparentPixels) {
    for (TEffect e : {ef16, ef08, efAdd}) {
        TDBitmap b;
        FillPixels(b, 3, 1, {0x00FFFFFF, 0x00000000, 0x01FFFFFF});
        b.Transparent = true;
        b.TransparentColor = clWhite;
        b.Bar(clGray, e);
        EXPECT_EQ(Px(b, 0, 0), 0x00FFFFFFu) << int(e);
        EXPECT_EQ(Px(b, 1, 0), e == ef08 ? 0x00404040u : 0x00808080u) << int(e);
        // ef16 protects only the whole value; the others the colour bytes.
        EXPECT_EQ(Px(b, 2, 0), e == ef16 ? 0x00808080u : 0x01FFFFFFu) << int(e);
    }
}

// A half step counts as a full step, walking from the lower end of the longer axis: from (0, 0) to
// (4, 2) column 1 has height 0.5 and takes row 1. Swapping the ends must give the same pixels.
// Between the limits of int the length is 4294967295, which does not fit in an int.
TEST(DBitmapDraw, LineFastPixels) {
    struct Case {
        int X1, Y1, X2, Y2;
        Points Expected;
    };
    const Case cases[] = {
        {3, 3, 3, 3, {{3, 3}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 4, 2, 0, {{2, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {-3, 1, 2, 1, Box(0, 1, 2, 1)},
        {1, 7, 1, -9, Box(1, 0, 1, 7)},
        {8, 0, 8, 5, {}},
        // Ends at the far limits of int: the step into row 1 (column 1) falls
        // halfway, at 0.
        {INT_MIN, 0, INT_MAX, 1, Box(0, 1, 7, 1)},
        {INT_MAX, 1, INT_MIN, 0, Box(0, 1, 7, 1)},
        {0, INT_MIN, 1, INT_MAX, Box(1, 0, 1, 7)},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {-4, 11, 11, -4, {{0, 7}, {1, 6}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 0}}},
    };
    for (const Case& c : cases) {
        TDBitmap b;
        b.SetSize(8, 8, clBlack);
        b.LineFast(c.X1, c.Y1, c.X2, c.Y2, clWhite, ef16);
        EXPECT_EQ(NonBlack(b), c.Expected) << c.X1 << "," << c.Y1 << " " << c.X2 << "," << c.Y2;
    }
}

TEST(DBitmapDraw, LineFastBlendsEachPixelOnce) {
    TDBitmap b;
    b.SetSize(8, 8, clBlack);
    b.LineFast(0, 0, 7, 5, clWhite, ef08);
    // One pass gives 255 / 2 = 0x7F; a pixel blended twice would reach 0xBF.
    for (auto [x, y] : NonBlack(b)) EXPECT_EQ(Px(b, x, y), 0x7F7F7Fu);
    // Long runs of one row take the whole-run path with the same rule.
    b.SetSize(100, 8, clBlack);
    b.LineFast(0, 0, 99, 3, clWhite, ef08);
    b.LineFast(0, 7, 99, 7, clWhite, ef08);
    // The two lines have 100 pixels each and share no row.
    EXPECT_EQ(NonBlack(b).size(), 200u);
    for (auto [x, y] : NonBlack(b)) EXPECT_EQ(Px(b, x, y), 0x7F7F7Fu);
}

TEST(DBitmapDraw, ThickLines) {
    TDBitmap b;
    b.SetSize(30, 10, clBlack);
    b.LineFast(10, 5, 20, 5, clWhite, ef16, 3);
    // The centre run keeps its length, while the runs beside it extend one pixel further at both
    // ends.
    Points expected = Box(10, 5, 20, 5);
    for (auto p : Box(9, 4, 21, 4)) expected.insert(p);
    for (auto p : Box(9, 6, 21, 6)) expected.insert(p);
    EXPECT_EQ(NonBlack(b), expected);
    b.Bar(clBlack, ef16);
    b.LineFast(3, 2, 3, 6, clWhite, ef16, 2);
    // An even width puts its extra run on the right, at column 4.
    expected = Box(3, 2, 3, 6);
    for (auto p : Box(4, 1, 4, 7)) expected.insert(p);
    EXPECT_EQ(NonBlack(b), expected);
    b.Bar(clBlack, ef16);
    b.LineFast(0, 0, 5, 5, clWhite, ef16, 3);
    // A width above 1 works for horizontal and vertical lines; a thick diagonal draws nothing.
    EXPECT_TRUE(NonBlack(b).empty());
}

TEST(DBitmapDraw, RecDrawsEachOutlinePixelOnce) {
    TDBitmap b;
    Numbered(b, 8, 8);
    auto before = Pixels(b);
    // A rectangle without width draws nothing, not even a single line.
    b.Rec(2, 2, 2, 8, clWhite, efXor);
    EXPECT_EQ(Pixels(b), before);
    b.Rec(5, 5, 2, 2, clWhite, efXor);
    Points changed;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (Px(b, x, y) != before[y * 8 + x]) changed.insert({x, y});
    // Twelve pixels remain. A corner drawn twice would be restored by the xor and missing from the
    // changed set.
    Points outline = Box(2, 2, 5, 5);
    for (auto p : Box(3, 3, 4, 4)) outline.erase(p);
    EXPECT_EQ(changed, outline);
    b.Rec(TPoint{2, 2}, TPoint{5, 5}, clWhite, efXor);
    EXPECT_EQ(Pixels(b), before);
}

TEST(DBitmapDraw, CrossBlendsTheCentreTwice) {
    TDBitmap b;
    b.SetSize(9, 9, clBlack);
    b.Cross(4, 4, 2, clWhite, ef08);
    EXPECT_EQ(Px(b, 4, 2), 0x7F7F7Fu);
    EXPECT_EQ(Px(b, 6, 4), 0x7F7F7Fu);
    // The second pass blends 0x7F with white: (127 + 255) / 2 = 191, or 0xBF. The two arms of five
    // pixels share this one, which leaves nine in all.
    EXPECT_EQ(Px(b, 4, 4), 0xBFBFBFu);
    EXPECT_EQ(NonBlack(b).size(), 9u);
}

TEST(DBitmapDraw, BorderFramesAndCorners) {
    TDBitmap b;
    b.SetSize(10, 10, clGray);
    // Frames run inward from the edge. The two corners where light meets dark get the average of
    // both colours, in each frame.
    b.Border(0, 0, 9, 9, clWhite, clBlack, 2, ef16);
    const U4 white = 0xFFFFFF, black = 0, mid = 0x7F7F7F, grey = 0x808080;
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Px(b, k, k), white);
        EXPECT_EQ(Px(b, 5, k), white);
        EXPECT_EQ(Px(b, k, 5), white);
        EXPECT_EQ(Px(b, 9 - k, 9 - k), black);
        EXPECT_EQ(Px(b, 5, 9 - k), black);
        EXPECT_EQ(Px(b, 9 - k, 5), black);
        EXPECT_EQ(Px(b, k, 9 - k), mid);
        EXPECT_EQ(Px(b, 9 - k, k), mid);
    }
    EXPECT_EQ(Px(b, 2, 2), grey);
    // Each frame pixel is drawn once: xor twice restores.
    Numbered(b, 10, 10);
    auto before = Pixels(b);
    b.Border(TRect{1, 1, 8, 8}, clWhite, clBlue, 3, efXor);
    b.Border(TRect{1, 1, 8, 8}, clWhite, clBlue, 3, efXor);
    EXPECT_EQ(Pixels(b), before);
    // A thickness equal to the whole bitmap leaves no room for frames, so nothing may change.
    b.Border(clWhite, clWhite, 10, ef16);
    EXPECT_EQ(Pixels(b), before);
}

TEST(DBitmapDraw, BarBorderIsASunkenField) {
    TDBitmap b;
    b.SetSize(5, 5, clWhite);
    b.BarBorder(0, 0, 4, 4, clRed, ef16);
    // The fill stays inside the frame. Had red reached the border, the half-strength black and
    // white would show a red tint there.
    EXPECT_EQ(Px(b, 2, 2), 0xFF0000u);
    EXPECT_EQ(Px(b, 2, 0), 0x7F7F7Fu); // black at ef08 over white
    EXPECT_EQ(Px(b, 2, 4), 0xFFFFFFu); // white at ef08 over white
    EXPECT_EQ(Px(b, 0, 4), 0xBFBFBFu); // the corner mix at ef08
}

TEST(DBitmapDraw, BarBrgHalvesAndStaysOnTheBitmap) {
    TDBitmap b;
    FillPixels(b, 2, 2, {0x7FFFFFFF, 0x00020406, 0x00808080, 0x00000001});
    b.BarBrg(-5, 1, 10, 10);
    // Colour bytes are halved with truncation, so 1 becomes 0, and the range is cut to the bitmap.
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x7FFFFFFF, 0x00020406, 0x00404040, 0x00000000}));
    b.BarBrg(0, 0, 0, 0);
    // The fourth byte is kept: 0x7F stays, where halving would give 0x3F.
    EXPECT_EQ(Px(b, 0, 0), 0x7F7F7F7Fu);
}

TEST(DBitmapDraw, CropKeepsTheRange) {
    TDBitmap b;
    Numbered(b, 6, 5);
    TDBitmap expected;
    Numbered(expected, 6, 5);
    b.Crop({2, 1, 4, 3});
    // The range includes both ends, so columns 2 to 4 make a width of 3. The size is asserted
    // because the loop below reads pixels that exist just in a bitmap of that size.
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(b, x, y), Px(expected, x + 2, y + 1));
}

TEST(DBitmapDraw, AntialiasedStrokesAreOpaqueAndClearTheFourthByte) {
    TDBitmap b;
    FillPixels(b, 20, 20, {});
    // Black with a marked fourth byte makes a touched pixel recognisable even when its colour
    // hardly changes.
    for (int i = 0; i < 400; ++i) b.GetPixelAddr(i % 20, i / 20)->C = 0x55000000;
    b.Line(2, 3, 17, 15, clWhite, ef08);
    // Untouched pixels keep all four bytes; touched ones get a fourth byte of 0.
    EXPECT_EQ(Px(b, 17, 2), 0x55000000u);
    int touched = 0, strong = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            U4 p = Px(b, x, y);
            if (p != 0x55000000u) {
                ++touched;
                EXPECT_EQ(p >> 24, 0u);
                // The stroke is opaque: ef08 would give at most 0x7F.
                strong += (p & 0xFF) >= 0xB0;
            }
        }
    EXPECT_GT(touched, 15);
    EXPECT_GE(strong, 8);
    // Thick and shallow strokes too: no changed pixel keeps a fourth byte.
    for (auto [x1, y1, x2, y2, w] : {std::tuple{1.0, 18.0, 18.0, 1.0, 5.0}, std::tuple{0.0, 9.0, 19.0, 11.0, 3.5},
                                     std::tuple{10.0, -3.0, 11.0, 25.0, 7.0}}) {
        for (int i = 0; i < 400; ++i) b.GetPixelAddr(i % 20, i / 20)->C = 0x55000000;
        b.Line(x1, y1, x2, y2, clWhite, ef16, w);
        int changed = 0;
        for (int i = 0; i < 400; ++i) {
            U4 p = Px(b, i % 20, i / 20);
            if (p == 0x55000000u) continue;
            ++changed;
            EXPECT_EQ(p >> 24, 0u) << x1 << "," << y1 << " at " << i % 20 << "," << i / 20;
        }
        EXPECT_GT(changed, 40);
    }
    b.Bar(clBlack, ef16);
    b.Ellipse({4, 4}, {16, 16}, clRed, ef16, 1.0);
    // The ellipse is given by two opposite corners and drawn as an outline, so its centre stays
    // black.
    EXPECT_EQ(Px(b, 10, 10), 0u);
    EXPECT_GT(Px(b, 10, 4) & 0xFF0000, 0x800000u);
    b.Bar(clBlack, ef16);
    // Floating-point corners choose an overload that strokes the outline, unlike the integer Bar,
    // which fills. That is why (5, 4) stays black.
    b.Bar(2.0, 2.0, 8.0, 6.0, clLime, ef16);
    EXPECT_EQ(Px(b, 5, 2), 0x00FF00u);
    EXPECT_EQ(Px(b, 8, 4), 0x00FF00u);
    EXPECT_EQ(Px(b, 5, 4), 0u);
    // Degenerate sizes draw nothing and do not break later drawing.
    b.Bar(clBlack, ef16);
    b.Ellipse({5, 5}, {5, 9}, clWhite, ef16, 1.0);
    b.Line(1.0, 1.0, 5.0, 5.0, clWhite, ef16, 0.0);
    EXPECT_TRUE(NonBlack(b).empty());
    // Draws once more after the empty shapes, to show that they leave the stroke drawing usable.
    b.Line(1.0, 10.0, 18.0, 10.0, clWhite, ef16, 1.0);
    EXPECT_EQ(Px(b, 9, 10), 0xFFFFFFu);
}

TEST(DBitmapDraw, AntialiasedStrokeOnChangeRBBitmapKeepsItsOrder) {
    TDBitmap b;
    // Set before the bitmap gets its size. With it, red is stored in the lowest byte, as in
    // TColor, so clRed must arrive as 0x0000FF.
    b.ChangeRB = true;
    b.SetSize(10, 10, clBlack);
    b.Line(0.0, 5.0, 9.0, 5.0, clRed, ef16, 1.0);
    EXPECT_EQ(Px(b, 5, 5), 0x0000FFu);
}

TEST(DBitmapDraw, FloatBorderAndClipMarker) {
    TDBitmap b;
    b.SetSize(12, 12, clGray);
    b.Border(TFloRect{{1, 1, 10, 10}}, clWhite, clBlack, 1, ef16);
    EXPECT_EQ(Px(b, 5, 1), 0xFFFFFFu);
    EXPECT_EQ(Px(b, 5, 10), 0u);
    EXPECT_EQ(Px(b, 1, 10), 0x7F7F7Fu);
    b.Bar(clBlack, ef16);
    // The marker reaches two pixels to each side of its point and leaves the point itself
    // uncovered.
    b.Clip({6, 6}, clWhite);
    EXPECT_EQ(Px(b, 4, 6), 0xFFFFFFu);
    EXPECT_EQ(Px(b, 8, 6), 0xFFFFFFu);
    EXPECT_EQ(Px(b, 6, 6), 0u);
}

} // namespace
