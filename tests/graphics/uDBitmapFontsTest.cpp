#include "tests/support/BitmapFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include "base/uFiles.h"
#include "graphics/uDBitmap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RasterFont : public ::testing::Test {
protected:
    void SetUp() override { GraphDir = RENOVO_SOURCE_DIR "/Graphics/"; }
};

TEST_F(RasterFont, GlyphsInTheFontColourOnTheBackColour) {
    TDBitmap b;
    b.SetSize(24, 16, clBlue);
    b.FTextOut(0, 0, fs8x16, clRed, clLime, ef16, "A\x01z");
    // Three cells of 8 x 16: glyph pixels red, the rest green; the control character is blank.
    EXPECT_GT(b.BmpColorIn(clRed), 10);
    EXPECT_EQ(b.BmpColorIn(clRed) + b.BmpColorIn(clLime), 24 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x) EXPECT_EQ(Px(b, x, y), 0x00FF00u);
    // Transparent background: only glyph pixels are drawn.
    b.Bar(clBlue, ef16);
    b.FTextOut(0, 0, fs6x8, clWhite, clNone, ef16, "Hi");
    EXPECT_GT(b.BmpColorIn(clWhite), 5);
    EXPECT_EQ(b.BmpColorIn(clWhite) + b.BmpColorIn(clBlue), 24 * 16);
}

TEST_F(RasterFont, FontColourOfTheSheetBackgroundStillShows) {
    TDBitmap b;
    b.SetSize(16, 8, clWhite);
    b.FTextOut(0, 0, fs8x8, clBlack, clNone, ef16, "MW");
    EXPECT_GT(b.BmpColorIn(clBlack), 10);
    EXPECT_EQ(b.BmpColorIn(clBlack) + b.BmpColorIn(clWhite), 16 * 8);
}

TEST_F(RasterFont, AtMost255Cells) {
    TDBitmap b;
    b.SetSize(6 * 300, 8, clBlue);
    b.FTextOut(0, 0, fs6x8, clWhite, clBlack, ef16, std::string(300, '#'));
    int drawn = 0;
    for (int x = 0; x < b.Width(); ++x) drawn += Px(b, x, 4) != 0xFFu;
    EXPECT_GT(drawn, 0);
    for (int x = 255 * 6; x < b.Width(); ++x) EXPECT_EQ(Px(b, x, 4), 0xFFu) << x;
    EXPECT_NE(Px(b, 255 * 6 - 1, 4), 0xFFu);
}

TEST(DBitmapRotate, QuarterAndHalfTurns) {
    // An even size: the table's amplitude of 32767 and the truncation still hit every pixel.
    TDBitmap s, d;
    Numbered(s, 4, 4);
    d.SetSize(4, 4, clNone);
    d.DrawRotated(&s, 0, 0, ef16);
    EXPECT_EQ(Pixels(d), Pixels(s));
    d.DrawRotated(&s, 0, 512, ef16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(d, x, y), Px(s, 3 - x, 3 - y)) << x << y;
    // A positive quarter turn is counter-clockwise: the top-left corner lands at the bottom-left.
    d.DrawRotated(&s, 0, 256, ef16);
    EXPECT_EQ(Px(d, 0, 3), Px(s, 0, 0));
    EXPECT_EQ(Px(d, 3, 3), Px(s, 0, 3));
    EXPECT_EQ(Px(d, 0, 0), Px(s, 3, 0));
    // Odd sizes: the far side lands one pixel nearer the centre.
    TDBitmap odd, target;
    Numbered(odd, 5, 1);
    target.SetSize(5, 1, clBlack);
    target.DrawRotated(&odd, 0, 0, ef16);
    EXPECT_EQ(Pixels(target), (std::vector<U4>{Px(odd, 0, 0), Px(odd, 1, 0), Px(odd, 3, 0), Px(odd, 4, 0), 0}));
    // Into itself, and with transparency and another effect.
    TDBitmap self;
    Numbered(self, 4, 4);
    const U4 corner = Px(self, 0, 0);
    self.DrawRotated(&self, 0, 512, ef16);
    EXPECT_EQ(Px(self, 3, 3), corner);
    d.SetSize(4, 4, clBlack);
    d.Bar(clBlack, ef16);
    s.Transparent = true;
    s.TransparentColor = TColor(Px(s, 2, 2) >> 16 | (Px(s, 2, 2) & 0xFF00) | (Px(s, 2, 2) & 0xFF) << 16);
    d.DrawRotated(&s, 0, 0, ef08);
    EXPECT_EQ(Px(d, 2, 2), 0u);
    EXPECT_EQ(Px(d, 1, 0), (Px(s, 1, 0) >> 1) & 0x7F7F7F);
    d.DrawRotated(&s, 15, 0, ef16);
    d.DrawRotated(&s, -1, 0, ef16);
}

TEST(DBitmapLens, ZoomDefaultsAndClipping) {
    TDBitmap s, a, b;
    Numbered(s, 21, 21);
    a.SetSize(21, 21, clNone);
    b.SetSize(21, 21, clNone);
    a.Lens(&s, 0, 0, 20, 20, 0, 0);
    b.Lens(&s, 0, 0, 20, 20, 1, 2);
    EXPECT_EQ(Pixels(a), Pixels(b));
    // The centre shows the source's centre; outside the circle the source is copied.
    EXPECT_EQ(Px(a, 10, 10), Px(s, 10, 10));
    EXPECT_EQ(Px(a, 0, 0), Px(s, 0, 0));
    EXPECT_NE(Px(a, 14, 10), Px(s, 14, 10));
    // A rectangle reaching outside either bitmap is cut.
    TDBitmap small;
    small.SetSize(5, 5, clRed);
    a.Lens(&small, -30, -30, 40, 40, 2, 8);
    EXPECT_EQ(Px(a, 20, 20), Px(s, 20, 20));
    EXPECT_EQ(Px(a, 4, 4), 0xFF0000u);
}

TEST(DBitmapArrows, HandsArrowsAndScrollArrows) {
    TDBitmap b;
    b.SetSize(21, 21, clBlack);
    b.DrawHand(10, 10, 256, 8, 1, clWhite, ef16);
    for (int x = 10; x <= 18; ++x) EXPECT_EQ(Px(b, x, 10), 0xFFFFFFu) << x;
    EXPECT_EQ(b.BmpColorIn(clWhite), 9);
    b.Bar(clBlack, ef16);
    b.DrawHand(10, 10, 0, 8, 16, clRed, ef16);
    EXPECT_GT(b.BmpColorIn(clRed), 8);
    EXPECT_EQ(Px(b, 10, 20), 0u);
    // The integer arrow has a head.
    b.Bar(clBlack, ef16);
    b.Arrow(2, 10, 18, 10, 0, clWhite, ef16);
    EXPECT_GT(Px(b, 10, 6) & 0xFF, 0x40u);
    EXPECT_GT(Px(b, 10, 14) & 0xFF, 0x40u);
    EXPECT_EQ(Px(b, 10, 2), 0u);
    b.Bar(clBlack, ef16);
    b.Arrow(2.0, 10.0, 18.0, 10.0, 0, clWhite, ef16, 1.0);
    EXPECT_GT(b.BmpColorIn(clWhite), 16);
    // A scroll arrow smaller than 7 x 7 has frame and face but no chevron; the
    // chevron is the only dark part of the light face.
    auto dark = [](const TDBitmap& p) {
        int n = 0;
        for (U4 v : Pixels(p)) n += (v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF) < 500;
        return n;
    };
    b.Bar(clWhite, ef16);
    b.DrawArrow(0, 0, 5, 5, false, false, 0, ef16);
    EXPECT_EQ(dark(b), 0);
    EXPECT_NE(Px(b, 3, 3), 0xFFFFFFu);
    for (int orient = 0; orient < 4; ++orient) {
        b.Bar(clWhite, ef16);
        b.DrawArrow(0, 0, 16, 12, orient == 1, orient == 2, orient, ef16);
        EXPECT_GT(dark(b), 4) << orient;
    }
    // Up and down are mirror images.
    TDBitmap up, down;
    up.SetSize(17, 17, clWhite);
    down.SetSize(17, 17, clWhite);
    up.DrawArrow(0, 0, 16, 16, false, false, 0, ef16);
    down.DrawArrow(0, 0, 16, 16, false, false, 2, ef16);
    EXPECT_EQ(dark(up), dark(down));
    up.SwapUD();
    int same = 0;
    for (int y = 3; y < 14; ++y)
        for (int x = 3; x < 14; ++x)
            same += (Px(up, x, y) & 0xFFFFFF) < 0x909090 && (Px(down, x, y) & 0xFFFFFF) < 0x909090;
    EXPECT_GT(same, 2);
}

TEST(DBitmapSaveDialog, SavesWhatTheDialogChose) {
    TTempFolder folder;
    TDBitmap b;
    Numbered(b, 3, 3);
    TFileName name = "picture.png";
    std::string dir;
    EXPECT_TRUE(b.SaveToFileDialog(name, [&](std::string& file, const std::string& initial) {
        dir = initial;
        file = folder / "chosen.tga";
        return true;
    }));
    TDBitmap back;
    ASSERT_TRUE(back.LoadFromFileEx(folder / "chosen.tga"));
    EXPECT_EQ(Pixels(back), Pixels(b));
    EXPECT_FALSE(b.SaveToFileDialog(name, [](std::string&, const std::string&) { return false; }));
}

class DBitmapClipboard : public WindowTest {};

TEST_F(DBitmapClipboard, PutsThePictureOnTheClipboard) {
    TDBitmap b;
    EXPECT_FALSE(b.SaveToClipboard());
    Numbered(b, 8, 6);
    EXPECT_TRUE(b.SaveToClipboard());
}

} // namespace
