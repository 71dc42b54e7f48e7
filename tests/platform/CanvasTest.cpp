/*
 * Draws text, shapes and antialiased strokes into small memory buffers and reads single pixels
 * back to pin down edges, colours and clipping. Each drawing test binds a Buffer to a TCanvas,
 * sets brush, pen or font, draws, and then looks at pixels through the buffer's top-down
 * coordinates. Buffers often start with a marker in the fourth byte, so that an untouched pixel
 * differs from one painted in the same colour. Other tests cover font sizes and measuring, which
 * need no pixels.
 */
#include "platform/ui/Canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A bottom-up 32-bit buffer as the bitmap keeps it: row 0 is the last in memory.
struct Buffer {
    int W, H;
    std::vector<std::uint32_t> Pixels;
    Buffer(int w, int h, std::uint32_t fill) : W(w), H(h), Pixels(std::size_t(w) * h, fill) {}
    // The image's top row is the last W pixels in memory.
    std::uint32_t* TopRow() { return Pixels.data() + std::size_t(W) * (H - 1); }
    // Turns a top-down y into the stored row: with W = 60 and H = 20, the pixel (3, 0) is at 60 *
    // 19 + 3 = 1143. Coordinates are not checked, so callers stay inside the buffer.
    std::uint32_t At(int x, int y) const { return Pixels[std::size_t(W) * (H - 1 - y) + x]; }
    // The stride is in bytes and negative, because each row further down the image lies 4 * W
    // bytes earlier in memory. The canvas draws straight into Pixels, so the buffer has to live as
    // long as it is drawn to.
    void Bind(TCanvas& c) { c.Bind(TopRow(), -4 * W, W, H); }
};

class CanvasTest : public ::testing::Test {
protected:
    // Points font lookup at the test's own configuration, replacing any value already set, so that
    // measured widths do not hang on the machine's settings.
    void SetUp() override { setenv("FONTCONFIG_FILE", RENOVO_TEST_DATA_DIR "/fonts.conf", 1); }
};

TEST(Font, SizeAndHeight) {
    TFont f;
    EXPECT_EQ(f.Height(), -11);
    // Points are pixels * 72 / pixels per inch, rounded: at 96 per inch, 11 pixels give 8.25, thus
    // 8, and 12 points give 16 pixels.
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(12);
    EXPECT_EQ(f.Height(), -16);
    f.PixelsPerInch = 120;
    // A new resolution keeps the height of 16 pixels and changes the size read from it: 16 * 72 /
    // 120 = 9.6, thus 10.
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(FontFamilyFor("MS Sans Serif", fpDefault), "DejaVu Sans");
    EXPECT_EQ(FontFamilyFor("Tahoma", fpDefault), "DejaVu Sans");
    EXPECT_EQ(FontFamilyFor("Times New Roman", fpDefault), "DejaVu Serif");
    EXPECT_EQ(FontFamilyFor("Courier New", fpDefault), "DejaVu Sans Mono");
    EXPECT_EQ(FontFamilyFor("", fpFixed), "DejaVu Sans Mono");
}

TEST_F(CanvasTest, MeasuresWithoutPixels) {
    TCanvas c;
    EXPECT_EQ(c.TextWidth(""), 0);
    int w = c.TextWidth("W");
    EXPECT_GT(w, 5);
    EXPECT_EQ(c.TextWidth("WW"), 2 * w);
    EXPECT_EQ(c.TextExtent("W"), (TSize{w, c.TextHeight("W")}));
    c.Font.SetHeight(-22);
    EXPECT_GT(c.TextWidth("W"), w);
    c.Font.Style = fsBold;
    EXPECT_GE(c.TextWidth("W"), w);
    c.TextOut(0, 0, "nothing bound");
}

TEST_F(CanvasTest, TextChangesOnlyItsPixelsAndClearsTheirFourthByte) {
    Buffer b(60, 20, 0x55FFFFFF);
    TCanvas c;
    b.Bind(c);
    // With a clear brush only the glyphs are painted, so each changed pixel counted below belongs
    // to the text.
    c.Brush.Style = bsClear;
    c.Font.Color = clBlack;
    c.TextOut(2, 2, "Hi");
    int changed = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            std::uint32_t p = b.At(x, y);
            if (p == 0x55FFFFFF) continue;
            ++changed;
            EXPECT_EQ(p >> 24, 0u);
            // One pixel of slack is allowed to the right of the measured width.
            EXPECT_LT(x, 2 + c.TextWidth("Hi") + 1);
            EXPECT_GE(y, 2);
            EXPECT_LT(y, 2 + c.TextHeight("Hi"));
        }
    EXPECT_GT(changed, 10);
    // Text output moves the pen to the end of the text and keeps its y.
    EXPECT_EQ(c.PenPos, (TPoint{2 + c.TextWidth("Hi"), 2}));
}

TEST_F(CanvasTest, TextWhollyOutsideTheSurfaceChangesNothing) {
    Buffer b(30, 10, 0x55FFFFFF);
    TCanvas c;
    b.Bind(c);
    c.Brush.Style = bsClear;
    c.Font.Color = clBlack;
    for (TPoint at : {TPoint{-200, 2}, TPoint{200, 2}, TPoint{2, -100}, TPoint{2, 100}})
        c.TextOut(at.X, at.Y, "Outside");
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(b.At(x, y), 0x55FFFFFFu) << x << "," << y;
}

TEST_F(CanvasTest, SolidBrushFillsTheTextCell) {
    Buffer b(60, 20, 0);
    TCanvas c;
    b.Bind(c);
    c.Brush = {clBlue, bsSolid};
    c.Font.Color = clWhite;
    c.TextOut(1, 1, "Ab");
    TSize s = c.TextExtent("Ab");
    // In a pixel blue is the lowest byte and red the third. The filled cell starts at (1, 1) and
    // leaves out its right and bottom edges, as the next checks show.
    EXPECT_EQ(b.At(1, 1), 0x000000FFu);
    EXPECT_EQ(b.At(1, 1 + s.cy - 1), 0x000000FFu);
    EXPECT_EQ(b.At(1 + s.cx, 1), 0u);
    EXPECT_EQ(b.At(1, 1 + s.cy), 0u);
}

TEST_F(CanvasTest, DrawTextAlignsAndUnderlinesThePrefixedCharacter) {
    TCanvas c;
    Buffer left(80, 20, 0xFFFFFF), right(80, 20, 0xFFFFFF), prefixed(80, 20, 0xFFFFFF);
    c.Brush.Style = bsClear;
    c.Font.Color = clBlack;
    TRect r{0, 0, 80, 20};
    left.Bind(c);
    EXPECT_EQ(c.DrawText("File", r, DT_SINGLELINE), c.TextHeight("File"));
    right.Bind(c);
    c.DrawText("File", r, DT_SINGLELINE | DT_RIGHT);
    // Finds the leftmost and rightmost column that is no longer white; a buffer without any ink
    // gives {W, -1}.
    auto extent = [](const Buffer& b) {
        int lo = b.W, hi = -1;
        for (int y = 0; y < b.H; ++y)
            for (int x = 0; x < b.W; ++x)
                if (b.At(x, y) != 0xFFFFFF) lo = std::min(lo, x), hi = std::max(hi, x);
        return std::pair{lo, hi};
    };
    EXPECT_LT(extent(left).second, 40);
    EXPECT_GT(extent(right).first, 40);
    prefixed.Bind(c);
    c.DrawText("&File", r, DT_SINGLELINE);
    // The same glyphs plus an underline below the F.
    int extra = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            if (prefixed.At(x, y) != left.At(x, y)) {
                ++extra;
                EXPECT_GT(y, 8);
                EXPECT_LT(x, c.TextWidth("F") + 1);
            }
    EXPECT_GT(extra, 2);
    // Only the corner at (5, 5) is kept: right and bottom are worked out from the text, and the
    // ampersand adds no width.
    TRect calc{5, 5, 5, 5};
    c.DrawText("&File", calc, DT_CALCRECT);
    EXPECT_EQ(calc, (TRect{5, 5, 5 + c.TextWidth("File"), 5 + c.TextHeight("File")}));
}

TEST_F(CanvasTest, FillRectRectanglePolygonAndLines) {
    Buffer b(12, 12, 0x11000000);
    TCanvas c;
    b.Bind(c);
    c.Brush = {clRed, bsSolid};
    // Right and bottom are exclusive, so this fills x 2 to 4 and y 2 to 3.
    c.FillRect({2, 2, 5, 4});
    EXPECT_EQ(b.At(2, 2), 0x00FF0000u);
    EXPECT_EQ(b.At(4, 3), 0x00FF0000u);
    EXPECT_EQ(b.At(5, 3), 0x11000000u);
    EXPECT_EQ(b.At(4, 4), 0x11000000u);
    c.Brush.Style = bsClear;
    c.FillRect({0, 0, 12, 12});
    EXPECT_EQ(b.At(0, 0), 0x11000000u);
    c.Pen = {clLime, 1, psSolid};
    c.MoveTo(0, 10);
    // The end point is left out: pixels 0 to 10 are drawn and 11 keeps its marker.
    c.LineTo(11, 10);
    EXPECT_EQ(b.At(0, 10), 0x0000FF00u);
    EXPECT_EQ(b.At(10, 10), 0x0000FF00u);
    EXPECT_EQ(b.At(11, 10), 0x11000000u);
    c.Brush = {clBlue, bsSolid};
    c.Pen.Style = psClear;
    // The slanted edge runs from (6, 0) to (11, 5), so (10, 1) lies inside and (6, 4) outside.
    const TPoint tri[] = {{6, 0}, {11, 0}, {11, 5}};
    c.Polygon(tri);
    EXPECT_EQ(b.At(10, 1), 0x000000FFu);
    EXPECT_EQ(b.At(6, 4), 0x11000000u);
}

TEST_F(CanvasTest, HatchBrushLeavesTheGapsClear) {
    Buffer b(16, 16, 0);
    TCanvas c;
    b.Bind(c);
    c.Brush = {clWhite, bsHorizontal};
    c.FillRect({0, 0, 16, 16});
    int white = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) white += b.At(x, y) == 0xFFFFFF;
    // The hatch repeats every eight rows, which gives two full lines of 16 pixels in this buffer.
    EXPECT_EQ(white, 2 * 16);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(b.At(x, 7), 0xFFFFFFu);
}

TEST_F(CanvasTest, AntialiasedStrokesUsePixelCentres) {
    Buffer b(10, 10, 0);
    TCanvas c;
    b.Bind(c);
    TGPGraphics g(c);
    g.DrawLine(0xFFFFFFFF, 1.0f, 1, 4, 8, 4);
    // A one-pixel line along a row of centres covers exactly that row; the
    // flat ends cover half of the end pixels.
    EXPECT_EQ(b.At(1, 4), 0x808080u);
    for (int x = 2; x < 8; ++x) EXPECT_EQ(b.At(x, 4), 0xFFFFFFu);
    EXPECT_EQ(b.At(4, 3), 0u);
    EXPECT_EQ(b.At(4, 5), 0u);
    // Shapes with no or negative width and a pen width that is not a number must not stop what
    // follows; the line at y = 8 proves that drawing still works.
    g.DrawEllipse(0xFFFFFFFF, 1.0f, 2, 2, 0, 5);
    g.DrawRectangle(0xFFFFFFFF, 1.0f, 2, 2, -1, 5);
    g.DrawLine(0xFFFFFFFF, std::numeric_limits<float>::quiet_NaN(), 0, 0, 9, 9);
    g.DrawLine(0xFFFFFFFF, 1.0f, 0, 8, 9, 8);
    EXPECT_EQ(b.At(5, 8), 0xFFFFFFu);
    // Whole coordinates are pixel centres, so y from 0.5 to 1.5 covers exactly row 1.
    const TGPPointF quad[] = {{1, 0.5f}, {8, 0.5f}, {8, 1.5f}, {1, 1.5f}};
    g.FillPolygon(0xFF0000FF, quad);
    EXPECT_EQ(b.At(4, 1) & 0xFF, 0xFFu);
}

TEST_F(CanvasTest, AbsurdFontSizesDoNotStopLaterDrawing) {
    Buffer b(20, 20, 0);
    TCanvas c;
    b.Bind(c);
    // Both heights still fit an int. The fill at the end shows that neither text call left the
    // canvas unable to draw.
    c.Font.SetHeight(-2000000000);
    c.TextOut(0, 0, "W");
    c.Font.SetHeight(2000000000);
    c.TextOut(0, 0, "W");
    c.Font.SetHeight(-11);
    c.Brush = {clWhite, bsSolid};
    c.FillRect({0, 0, 20, 20});
    EXPECT_EQ(b.At(10, 10), 0xFFFFFFu);
}

TEST_F(CanvasTest, RebindingFollowsTheBuffer) {
    Buffer a(4, 4, 0), z(4, 4, 0);
    TCanvas c;
    a.Bind(c);
    const void* first = c.Handle();
    EXPECT_NE(first, nullptr);
    z.Bind(c);
    EXPECT_NE(c.Handle(), first);
    c.Brush = {clWhite, bsSolid};
    c.FillRect({0, 0, 4, 4});
    EXPECT_EQ(a.At(1, 1), 0u);
    EXPECT_EQ(z.At(1, 1), 0xFFFFFFu);
    c.Unbind();
    EXPECT_EQ(c.Handle(), nullptr);
    // Drawing with nothing bound has to be harmless.
    c.FillRect({0, 0, 4, 4});
}

} // namespace
