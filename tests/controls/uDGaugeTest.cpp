/*
 * Checks the gauge at three levels: GaugeThousandths for the arithmetic, DrawGauge for the pixels
 * in a bitmap, and the TDGauge control for when it asks to be painted again. The drawing fixture
 * keeps one 100 x 40 buffer, sets range and position through Paint and compares pixels with
 * colours converted by the same buffer. The control tests call FillBitmap by hand, so NeedFill can
 * be read before and after a paint.
 */
#include "controls/uDGauge.h"

#include "base/uOutputFormat.h"
#include "tests/support/BitmapFixture.h"
#include "tests/support/TestFonts.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Face, display and buffer persist between Paint calls within a test, so a later call draws over
// the earlier picture with whatever was changed on Face or Displ before it.
class GaugeDrawTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        Face.Font.Color = clBlack;
        Buffer.SetSize(100, 40, clNone);
    }
    std::string Paint(S4 min, S4 position, S4 max) {
        Face.Min = min, Face.Position = position, Face.Max = max;
        return DrawGauge(Buffer, Face, Displ);
    }
    // Converts with the buffer's own routine, so expected and painted values have the same byte
    // order and can be compared whole.
    U4 Rgb(TColor c) const { return Buffer.ColorToRGBStack(c).C; }
    bool Remaining(int x, int y) const { return Px(Buffer, x, y) == Rgb(clWindow); }

    TGaugeFace Face;
    TDispl Displ;
    TDBitmap Buffer;
};

// The defaults: raised outer and lowered inner bevel of 2 lines. The done part
// runs over (3, 3)-(96, 36), half into the inner bevel; the rest over (4, 4)-(95, 35).
TEST_F(GaugeDrawTest, DonePartAtTheEdgesAndInTheMiddle) {
    struct Case {
        S4 Min, Position, Max;
        int Edge; // the first column of the remaining part, 97 when none is left
        const char* Text;
    };
    // The done part has 94 columns from 3 on, so half of it is 47 and the rest starts at 3 + 47 =
    // 50. Text and bar treat excess differently: -10 and 150 percent are written as such, while
    // the bar stops at the edges. An empty or reversed range counts as 0.0%.
    for (const Case& c : {Case{0, 0, 100, 4, "0.0%"}, Case{0, 50, 100, 50, "50.0%"}, Case{0, 100, 100, 97, "100.0%"},
                          Case{0, -10, 100, 4, "-10.0%"}, Case{0, 150, 100, 97, "150.0%"}, Case{5, 5, 5, 4, "0.0%"},
                          Case{10, 5, 0, 4, "0.0%"}, Case{-1000, 0, 1000, 50, "50.0%"}}) {
        SCOPED_TRACE(c.Text);
        SCOPED_TRACE(c.Position);
        EXPECT_EQ(Paint(c.Min, c.Position, c.Max), c.Text);
        const int y = 6; // above the text
        if (c.Edge > 4) {
            EXPECT_FALSE(Remaining(3, y));
            EXPECT_FALSE(Remaining(c.Edge - 1, y));
        } else {
            EXPECT_EQ(Px(Buffer, 3, y), Rgb(clBtnShadow)); // the inner bevel stays whole
        }
        if (c.Edge < 97) {
            EXPECT_TRUE(Remaining(c.Edge, y));
            EXPECT_TRUE(Remaining(95, 35));
            EXPECT_EQ(Px(Buffer, 96, y), Rgb(clBtnHighlight));
        } else {
            EXPECT_FALSE(Remaining(95, 35));
            EXPECT_NE(Px(Buffer, 96, y), Rgb(clBtnHighlight)); // the gradient covers its inner line
        }
        EXPECT_EQ(Px(Buffer, 97, y), Rgb(clBtnHighlight));
        EXPECT_EQ(Px(Buffer, 0, y), Rgb(clBtnHighlight)); // the raised outer bevel
        EXPECT_EQ(Px(Buffer, 99, y), Rgb(clBtnShadow));
    }
}

TEST_F(GaugeDrawTest, BorderAndColourOutlinesMoveTheInside) {
    Face.BorderStyle = bsSingle;
    Face.BorderWidth = 1;
    Paint(0, 0, 100);
    // From the left: two border columns, two of the raised bevel, one of border width, two of the
    // lowered bevel, then the inside. The inside thus begins at column 7 where it began at 4
    // without the border.
    const TColor fromLeft[] = {clBtnShadow, cl3DDkShadow, clBtnHighlight, clBtnHighlight,
                               clWindow,    clBtnShadow,  clBtnShadow,    clWindow};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(Buffer, x, 20), Rgb(fromLeft[x])) << x;
}

TEST_F(GaugeDrawTest, PercentageTextIsCentredAndOnTheDisplay) {
    Paint(0, 500, 1000);
    bool dark = false;
    for (int x = 30; x < 70; ++x)
        for (int y = 10; y < 30; ++y) dark = dark || (Px(Buffer, x, y) & 0xFFFFFF) < 0x303030;
    EXPECT_TRUE(dark);
    Displ.SetFormat("88.8A");
    Displ.SetEnabled(true);
    Paint(0, 500, 1000);
    // 35 x 15 pixels centred in (3, 3)-(97, 37): the "5" starts at (32, 12).
    EXPECT_EQ(Px(Buffer, 32 + 3, 12), Rgb(clRed));
    // A "5" leaves its upper right segment unlit, and unlit segments are drawn in maroon.
    EXPECT_EQ(Px(Buffer, 32 + 7, 12 + 3), Rgb(clMaroon));
    EXPECT_EQ(Px(Buffer, 32 + 16, 12 + 13), Rgb(clRed)); // the lit point
}

// 1000 / 1024 truncates to 0 and 2000 / 1024 to 1; negative values are cut towards zero, -333.3 to
// -333. The full integer range is 2^32 - 1 wide, so difference and product both need more than 32
// bits. Results beyond an int saturate, and an empty range gives 0.
TEST(GaugeThousandths, TruncatedUnlimitedAndWithoutOverflow) {
    EXPECT_EQ(GaugeThousandths(0, 1, 1024), 0);
    EXPECT_EQ(GaugeThousandths(0, 2, 1024), 1);
    EXPECT_EQ(GaugeThousandths(0, -1, 3), -333);
    EXPECT_EQ(GaugeThousandths(0, 300, 100), 3000);
    EXPECT_EQ(GaugeThousandths(INT_MIN, 0, INT_MAX), 500);
    EXPECT_EQ(GaugeThousandths(0, INT_MAX, 1), INT_MAX);
    EXPECT_EQ(GaugeThousandths(7, 9, 7), 0);
}

// Makes FillBitmap callable from the test, which stands in for the window's paint.
class PaintedGauge : public TDGauge {
public:
    using TDGauge::FillBitmap;
    using TDGauge::TDGauge;
};

TEST(DGauge, DefaultsAndRepaintOnlyWhenTheThousandthsChange) {
    PinTestFonts();
    PaintedGauge gauge(nullptr);
    EXPECT_EQ(gauge.Width(), 128);
    EXPECT_EQ(gauge.Height(), 32);
    EXPECT_EQ(gauge.Color(), clWindow);
    EXPECT_EQ(gauge.Max(), 100);
    EXPECT_EQ(gauge.BevelWidth(), 2);
    EXPECT_EQ(gauge.Displ().Format(), "88");
    EXPECT_FALSE(gauge.Displ().Enabled());

    gauge.FillBitmap();
    EXPECT_EQ(gauge.Caption(), "0.0%");
    gauge.SetMax(1024);
    // Position 1 of 1024 is still 0 thousandths, so neither the new maximum nor the new position
    // asks for a paint. Position 2 gives 1, shown as "0.1%".
    gauge.SetPosition(1);
    EXPECT_EQ(gauge.Percentage(), 0);
    EXPECT_FALSE(gauge.NeedFill());
    gauge.SetPosition(2);
    EXPECT_EQ(gauge.Percentage(), 1);
    EXPECT_TRUE(gauge.NeedFill());
    gauge.FillBitmap();
    EXPECT_EQ(gauge.Caption(), "0.1%");
    EXPECT_FALSE(gauge.NeedFill()); // the caption set by the paint does not ask for another
    gauge.SetBevelInner(bvLowered);
    EXPECT_TRUE(gauge.NeedFill());
    // Clears the request left by the bevel, so that the next checks see the font shadow alone:
    // setting the value it already has asks for nothing, a different one does.
    gauge.FillBitmap();
    gauge.SetFontShadow(0);
    EXPECT_FALSE(gauge.NeedFill());
    gauge.SetFontShadow(1);
    EXPECT_TRUE(gauge.NeedFill());
}

} // namespace
