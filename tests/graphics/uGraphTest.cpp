/*
 * Checks the drawing helpers in two ways. The size, rounding and font functions are compared with
 * fixed values. Most text drawing is done on one bitmap while the test builds the expected picture
 * on a second one from simpler calls, and the two must match pixel for pixel. Both bitmaps start
 * white with the same font, and a second comparison on the same pair needs both filled with white
 * again.
 */
#include "tests/support/BitmapFixture.h"
#include "tests/support/TestFonts.h"

#include "graphics/uColor.h"
#include "graphics/uGraph.h"
#include "platform/ui/Canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(Graph, ImageDataSize) {
    // Rows are padded to four bytes: 3 pixels of 24 bits take 9 bytes, padded to 12, and two rows
    // make 24. A depth of 15 gives 0, and the last result does not fit a signed 32-bit int.
    EXPECT_EQ(ImageDataSize(3, 2, 24), 24u);
    EXPECT_EQ(ImageDataSize(3, 2, 32), 24u);
    EXPECT_EQ(ImageDataSize(3, 2, 1), 8u);
    EXPECT_EQ(ImageDataSize(3, 2, 15), 0u);
    EXPECT_EQ(ImageDataSize(0x20000000, 1, 32), 0x80000000u);
}

TEST(Graph, TruncFloPoint) {
    TPoint q;
    TruncFloPoint({1.9, -1.9}, q);
    EXPECT_EQ(q, (TPoint{1, -1}));
    // Values outside the range of int stop at its limits, since converting them directly is
    // undefined in C++. The minimum is written as a subtraction because 2147483648 does not fit an
    // int.
    TruncFloPoint({1e20, -1e20}, q);
    EXPECT_EQ(q, (TPoint{2147483647, -2147483647 - 1}));
}

TEST(Graph, FontStoreAndDepth) {
    TFont f;
    f.Name = "Courier New";
    f.SetHeight(-30);
    f.Color = clRed;
    f.Style = fsBold | fsItalic;
    f.Pitch = fpFixed;
    SaveFont(f);
    TFont g;
    RestoreFont(g);
    EXPECT_EQ(g, f);
    TCanvas c;
    EXPECT_EQ(FontDepth(c), 1);
    c.Font.SetHeight(-30);
    EXPECT_EQ(FontDepth(c), 2);
    c.Font.SetHeight(-9);
    EXPECT_EQ(FontDepth(c), 0);
    c.Font.SetHeight(50);
    EXPECT_EQ(FontDepth(c), 3);
}

class GraphText : public TextTest {
protected:
    // Two bitmaps with the same font, white, for drawing a text two ways.
    void SetUp() override {
        TextTest::SetUp();
        for (TDBitmap* b : {&A, &B}) {
            b->SetSize(120, 100, clWhite);
            // With a clear brush the text leaves the pixels around its strokes alone, so passes
            // drawn over each other do not erase the earlier ones.
            b->Canvas().Brush.Style = bsClear;
            b->Canvas().Font.Color = clBlack;
        }
        H = A.Canvas().TextHeight("W");
    }
    TDBitmap A, B;
    int H = 0;
};

TEST_F(GraphText, ShortenText) {
    TCanvas& c = A.Canvas();
    EXPECT_EQ(ShortenText(c, "Hello", 200), "Hello");
    // The & is a prefix and takes no width, so the text fits a space measured without it.
    EXPECT_EQ(ShortenText(c, "&File", c.TextWidth("File")), "&File");
    int w = c.TextWidth("Hel...");
    EXPECT_EQ(ShortenText(c, "Hello World", w), "Hel...");
    EXPECT_EQ(ShortenText(c, "Hello World", c.TextWidth("...")), "...");
    // Below the width of three dots the dots themselves go one by one, down to an empty text.
    EXPECT_EQ(ShortenText(c, "Hello World", c.TextWidth("..")), "..");
    EXPECT_EQ(ShortenText(c, "Hello World", c.TextWidth(".")), ".");
    EXPECT_EQ(ShortenText(c, "Hello World", 0), "");
    // Characters are never split.
    std::string s =
        ShortenText(c, "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", c.TextWidth("\xC3\xA4\xC3\xA4..."));
    EXPECT_EQ(s, "\xC3\xA4\xC3\xA4...");
}

TEST_F(GraphText, WordsWrapAtBlanks) {
    int w = A.Canvas().TextWidth("aa bb");
    // The width fits two words exactly, so the third starts the next line, without the blank in
    // front of it. The result is false because nothing was shortened.
    EXPECT_FALSE(DrawWrappedText(A.Canvas(), {0, 0, w, 3 * H}, 0, 0, "aa bb cc", true, 0));
    DrawTextLine(B.Canvas(), {0, 0, w, H}, "aa bb", 0, 0);
    DrawTextLine(B.Canvas(), {0, H, w, 2 * H}, "cc", 0, 0);
    EXPECT_EQ(Pixels(A), Pixels(B));
}

TEST_F(GraphText, LineBreaksAndLongWords) {
    // A carriage return with its line feed counts as one break, otherwise CD would land a line
    // lower.
    DrawWrappedText(A.Canvas(), {0, 0, 100, 3 * H}, 0, 0, "AB\r\nCD\nEF", true, 0);
    DrawTextLine(B.Canvas(), {0, 0, 100, H}, "AB", 0, 0);
    DrawTextLine(B.Canvas(), {0, H, 100, 2 * H}, "CD", 0, 0);
    DrawTextLine(B.Canvas(), {0, 2 * H, 100, 3 * H}, "EF", 0, 0);
    EXPECT_EQ(Pixels(A), Pixels(B));
    A.Bar(clWhite, ef16);
    B.Bar(clWhite, ef16);
    int w = A.Canvas().TextWidth("abcd");
    DrawWrappedText(A.Canvas(), {0, 0, w, 3 * H}, 0, 0, "abcdefgh", true, 0);
    DrawTextLine(B.Canvas(), {0, 0, w, H}, "abcd", 0, 0);
    DrawTextLine(B.Canvas(), {0, H, w, 2 * H}, "efgh", 0, 0);
    EXPECT_EQ(Pixels(A), Pixels(B));
}

TEST_F(GraphText, OneLineHighStaysOneShortenedLine) {
    int w = A.Canvas().TextWidth("aa bb");
    EXPECT_TRUE(DrawWrappedText(A.Canvas(), {0, 0, w, H}, 0, 0, "aa bb cc dd", true, 0));
    std::string shortened = ShortenText(B.Canvas(), "aa bb cc dd", w);
    EXPECT_NE(shortened, "aa bb cc dd");
    DrawTextLine(B.Canvas(), {0, 0, w, H}, shortened, 0, 0);
    EXPECT_EQ(Pixels(A), Pixels(B));
    EXPECT_FALSE(DrawWrappedText(A.Canvas(), {0, 0, w, H}, 0, 0, "", true, 0));
}

TEST_F(GraphText, LayoutAndAlignment) {
    // Bottom layout: the first of two lines starts at bottom + 1 - 2h.
    DrawWrappedText(A.Canvas(), {0, 0, 119, 99}, 0, 2, "AB\nCD", false, 0);
    DrawTextLine(B.Canvas(), {0, 100 - 2 * H, 119, 100 - H}, "AB", 0, 0);
    DrawTextLine(B.Canvas(), {0, 100 - H, 119, 100}, "CD", 0, 0);
    EXPECT_EQ(Pixels(A), Pixels(B));
    // Centred layout and right alignment.
    A.Bar(clWhite, ef16);
    B.Bar(clWhite, ef16);
    DrawWrappedText(A.Canvas(), {10, 10, 109, 59}, 1, 1, "AB", false, 0);
    int w = B.Canvas().TextWidth("AB");
    // The right edge is part of the rectangle: with w = 20 the text starts at 90 and ends at 109.
    // DT_NOCLIP is needed because this rectangle has a bottom of 0.
    TRect r{109 - w + 1, 10 + (50 - H) / 2, 200, 0};
    B.Canvas().DrawText("AB", r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(Pixels(A), Pixels(B));
    // Centred alignment.
    A.Bar(clWhite, ef16);
    B.Bar(clWhite, ef16);
    DrawTextLine(A.Canvas(), {10, 0, 109, H}, "AB", 0, 2);
    r = {10 + (99 - w + 1) / 2, 0, 200, 0};
    B.Canvas().DrawText("AB", r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(Pixels(A), Pixels(B));
}

TEST_F(GraphText, EngravedDepthDrawsGreyCopiesFirst) {
    A.Canvas().Brush = {clWhite, bsSolid};
    EXPECT_FALSE(DrawTextLine(A.Canvas(), {5, 5, 100, 5 + H}, "Deep", 2, 0));
    EXPECT_EQ(A.Canvas().Brush.Style, bsSolid);
    EXPECT_EQ(A.Canvas().Font.Color, clBlack);
    TCanvas& c = B.Canvas();
    c.Font.Color = clGray;
    // The copy farthest away comes first so the nearer one lies over it. The solid brush returns
    // only for the black text.
    for (int d : {2, 1}) {
        TRect r{5 + d, 5 + d, 100, 0};
        c.DrawText("Deep", r, DT_SINGLELINE | DT_NOCLIP);
    }
    c.Font.Color = clBlack;
    c.Brush = {clWhite, bsSolid};
    TRect r{5, 5, 100, 0};
    c.DrawText("Deep", r, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(Pixels(A), Pixels(B));
}

TEST_F(GraphText, ShadowText) {
    DrawShadowText(A.Canvas(), 4, 4, "Sh", clBlack, clNone);
    EXPECT_EQ(A.Canvas().Brush.Style, bsClear);
    EXPECT_EQ(A.Canvas().Font.Color, clBlack);
    TCanvas& c = B.Canvas();
    c.Font.Color = HLSToRGB({NoHue, 64, 0});
    c.TextOut(5, 5, "Sh");
    c.Font.Color = clBlack;
    c.TextOut(4, 4, "Sh");
    EXPECT_EQ(Pixels(A), Pixels(B));
    // A background colour fills the shadow's cell and mixes the shadow colour.
    DrawShadowText(A.Canvas(), 4, 40, "Sh", clBlack, clYellow);
    // The shadow sits one pixel right and down, so its yellow cell starts at 5, 41 and the pixel
    // above stays white.
    EXPECT_EQ(Px(A, 5, 40), 0xFFFFFFu);
    EXPECT_EQ(Px(A, 5, 41), 0xFFFF00u);
}

TEST_F(GraphText, EmbossedTextDrawsFivePasses) {
    DrawEmbossedText(A.Canvas(), {10, 10, 110, 10 + 2 * H}, "Em", clBlack, clWhite, clRed, 0, 0);
    TCanvas& c = B.Canvas();
    auto pass = [&](int dx, int dy, TColor color) {
        c.Font.Color = color;
        TRect r{10 + dx, 10 + dy, 200, 0};
        c.DrawText("Em", r, DT_SINGLELINE | DT_NOCLIP);
    };
    // Order matters where the passes overlap: the two mixed corners go first, then the dark and
    // light edges, and the red face last on top.
    TColor mix = MixColors(clBlack, clWhite);
    pass(1, -1, mix);
    pass(-1, 1, mix);
    pass(1, 1, clBlack);
    pass(-1, -1, clWhite);
    pass(0, 0, clRed);
    EXPECT_EQ(Pixels(A), Pixels(B));
}

} // namespace
