#include "controls/uDispl.h"

#include "base/uOutputFormat.h"
#include "tests/support/BitmapFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int CellWidth = 8; // default sizes: SizeX 4 + 2 x SpaceSX 2, Spacing 0
constexpr int PointWidth = 3;

// One pixel inside each of the seven digit segments of a cell drawn at (x, 0)
// with the default sizes.
constexpr TPoint DigitProbe[7] = {{3, 0}, {0, 3}, {7, 3}, {3, 7}, {0, 10}, {7, 10}, {3, 14}};

class DisplTest : public ::testing::Test {
protected:
    void SetUp() override { Bitmap.SetSize(80, 24, clBlack); }

    TSegmentsSize Draw(std::string_view text, std::string_view format, int x = 0, TColor colorD = clMaroon,
                       U1 sizeT = 1, U1 sizeX = 4) {
        return DrawSegments(&Bitmap, text, x, 0, ef16, colorD, clRed, 0, sizeT, 2, 2, 4, sizeX, format);
    }
    U4 Lit() const { return Bitmap.ColorToRGBStack(clRed).C; }
    U4 Unlit() const { return Bitmap.ColorToRGBStack(clMaroon).C; }
    U4 Back() const { return Bitmap.ColorToRGBStack(clBlack).C; }

    // The lit digit segments of the cell at x as a mask; a probe in neither
    // colour fails the test.
    U2 Shown(int x) const {
        U2 mask = 0;
        for (int k = 0; k < 7; ++k) {
            const U4 p = Px(Bitmap, x + DigitProbe[k].X, DigitProbe[k].Y);
            EXPECT_TRUE(p == Lit() || p == Unlit()) << "segment " << k << " at cell x " << x;
            if (p == Lit()) mask = static_cast<U2>(mask | (1u << k));
        }
        return mask;
    }
    bool PointLit(int x) const { return Px(Bitmap, x, 13) == Lit(); }

    TDBitmap Bitmap;
};

U2 Digit(char c) {
    return DigitSegments(SegmentCode(c));
}

TEST_F(DisplTest, DigitCellsLightTheSegmentsOfTheirCharacter) {
    EXPECT_EQ(Draw("0123456789", "8888888888").Width, 10 * CellWidth);
    const std::vector<U2> expected{0x77, 0x24, 0x5D, 0x6D, 0x2E, 0x6B, 0x7B, 0x25, 0x7F, 0x6F};
    for (int d = 0; d < 10; ++d) EXPECT_EQ(Shown(d * CellWidth), expected[static_cast<std::size_t>(d)]) << d;
    // Between the upper and the lower half only the middle bar is drawn.
    EXPECT_EQ(Px(Bitmap, 0, 7), Back());
}

TEST_F(DisplTest, TextAlignsToTheFormatFromTheRight) {
    struct Case {
        const char* Text;
        const char* Shown; // one character per digit cell
        bool Point;
    };
    for (const Case& c : {Case{"12.5", "125", true}, Case{"125", " 12", false}, Case{"123456", "345", false}}) {
        SCOPED_TRACE(c.Text);
        Bitmap.Bar(clBlack, ef16);
        EXPECT_EQ(Draw(c.Text, "88.8").Width, 3 * CellWidth + PointWidth);
        EXPECT_EQ(Shown(0), Digit(c.Shown[0]));
        EXPECT_EQ(Shown(CellWidth), Digit(c.Shown[1]));
        EXPECT_EQ(PointLit(2 * CellWidth), c.Point);
        EXPECT_EQ(Shown(2 * CellWidth + PointWidth), Digit(c.Shown[2]));
    }
}

TEST_F(DisplTest, GapsKeepShortTextsRightAligned) {
    const int width = Draw("5", "8 8 8").Width;
    EXPECT_EQ(width, 5 * CellWidth);
    EXPECT_EQ(Shown(0), 0);
    EXPECT_EQ(Shown(2 * CellWidth), 0);
    EXPECT_EQ(Shown(4 * CellWidth), Digit('5'));
    Bitmap.Bar(clBlack, ef16);
    Draw("7", "8888");
    EXPECT_EQ(Shown(0) | Shown(CellWidth) | Shown(2 * CellWidth), 0);
    EXPECT_EQ(Shown(3 * CellWidth), Digit('7'));
    Bitmap.Bar(clBlack, ef16);
    Draw("1 2", "8 8");
    EXPECT_EQ(Shown(0), Digit('1'));
    EXPECT_EQ(Shown(2 * CellWidth), Digit('2'));
}

TEST_F(DisplTest, CellsCountCharactersAndFollowTheLocalesDecimalSeparator) {
    const TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ",";
    Draw("1,5", "8.8");
    EXPECT_TRUE(PointLit(CellWidth));
    EXPECT_EQ(Shown(CellWidth + PointWidth), Digit('5'));
    // A separator of several bytes is still one character, and so is any other.
    FormatSettings().DecimalSeparator = "\u066B";
    Bitmap.Bar(clBlack, ef16);
    Draw("1\u066B5", "8.8");
    EXPECT_TRUE(PointLit(CellWidth));
    EXPECT_EQ(Shown(CellWidth + PointWidth), Digit('5'));
    FormatSettings() = saved;
    Bitmap.Bar(clBlack, ef16);
    Draw("5\u00B0", "88");
    EXPECT_EQ(Shown(0), Digit('5'));
    EXPECT_EQ(Shown(CellWidth), 0);
}

TEST_F(DisplTest, LetterCellsUseHalfBarsAndNeverTheMiddleBar) {
    Draw("-", "A");
    EXPECT_EQ(Px(Bitmap, 0, 5), Lit());   // segment 13
    EXPECT_EQ(Px(Bitmap, 4, 5), Lit());   // segment 14
    EXPECT_EQ(Px(Bitmap, 3, 0), Unlit()); // segment 0
    Bitmap.Bar(clBlack, ef16);
    Draw("8", "A"); // "8" would light the middle bar of a digit cell
    EXPECT_EQ(Px(Bitmap, 4, 7), Back());
    EXPECT_EQ(Px(Bitmap, 5, 7), Back());
    EXPECT_EQ(Px(Bitmap, 3, 0), Lit());
    EXPECT_EQ(LetterSegments(SegmentCode('T')), (1u << 0) | (1u << 8) | (1u << 11));
    EXPECT_EQ(SegmentCode('t'), SegmentCode('T'));
    EXPECT_EQ(SegmentCode('?'), 0);
}

TEST_F(DisplTest, ColonAndCommaCells) {
    EXPECT_EQ(Draw("1:2,", "8:8,").Width, 2 * CellWidth + 3 + 3);
    EXPECT_EQ(Px(Bitmap, CellWidth, 5), Lit());          // upper dot: 3 x SpaceSY - 1
    EXPECT_EQ(Px(Bitmap, CellWidth, 9), Lit());          // lower dot: SizeY x 1.5 + 2 x SpaceSY - 1
    EXPECT_EQ(Px(Bitmap, 2 * CellWidth + 3, 13), Lit()); // the comma bar
    Bitmap.Bar(clBlack, ef16);
    Draw("1 2 ", "8:8,");
    EXPECT_EQ(Px(Bitmap, CellWidth, 5), Unlit());
    EXPECT_EQ(Px(Bitmap, 2 * CellWidth + 3, 13), Unlit());
}

TEST_F(DisplTest, UnlitColourNoneDrawsOnlyLitSegments) {
    Draw("1", "8", 0, clNone);
    EXPECT_EQ(Px(Bitmap, 3, 0), Back());
    EXPECT_EQ(Px(Bitmap, 7, 3), Lit());
    int width = 0, height = 0;
    TDispl displ;
    displ.SetFormat("88");
    displ.SetColorD(clNone);
    MeasureDispl(displ, width, height);
    EXPECT_EQ(width, 2 * CellWidth);
    EXPECT_EQ(height, 15); // the unlit colour does not change the size
}

TEST_F(DisplTest, ThicknessIsLimitedToHalfTheSegmentSize) {
    Draw("8", "8", 0, clMaroon, 5, 2);
    const std::vector<U4> thick = Pixels(Bitmap);
    Bitmap.Bar(clBlack, ef16);
    Draw("8", "8", 0, clMaroon, 1, 2);
    EXPECT_EQ(Pixels(Bitmap), thick);
}

TEST_F(DisplTest, ThickSegmentsFillTheirWidth) {
    TDBitmap big;
    big.SetSize(40, 40, clBlack);
    DrawSegments(&big, "8", 0, 0, ef16, clMaroon, clRed, 0, 2, 2, 2, 6, 6, "8");
    // Top bar: two lines, the second one pixel shorter at each end.
    EXPECT_EQ(Px(big, 2, 0), Lit());
    EXPECT_EQ(Px(big, 3, 1), Lit());
    EXPECT_EQ(Px(big, 2, 1), Back());
    // Middle bar of an even thickness: two rows, one on each side of the centre.
    EXPECT_EQ(Px(big, 5, 7), Back());
    EXPECT_EQ(Px(big, 5, 8), Lit());
    EXPECT_EQ(Px(big, 5, 9), Lit());
    EXPECT_EQ(Px(big, 5, 10), Back());
}

TEST_F(DisplTest, CellsOffTheBitmapAreClippedNotPiledAtTheEdge) {
    Draw("88", "88", -CellWidth);
    EXPECT_EQ(Shown(0), Digit('8'));
    // A clamped first cell would have drawn its bars into column 0.
    EXPECT_EQ(Px(Bitmap, 0, 0), Back());
    EXPECT_EQ(Px(Bitmap, 0, 7), Back());
}

TEST_F(DisplTest, DrawDisplPlacesTheDisplayInTheRectangle) {
    TDispl displ;
    displ.SetFormat("88");
    struct Case {
        TAlignment Alignment;
        TTextLayout Layout;
        int X, Y;
    };
    // The display is 16 x 15 pixels; the rectangle (0, 0)-(39, 29).
    for (const Case& c :
         {Case{taLeftJustify, tlTop, 2, 2}, Case{taRightJustify, tlBottom, 21, 12}, Case{taCenter, tlCenter, 11, 7}}) {
        TDBitmap b;
        b.SetSize(40, 30, clBlack);
        DrawDispl(b, "88", displ, Rect(0, 0, 39, 29), c.Alignment, c.Layout, ef16);
        EXPECT_EQ(Px(b, c.X + 3, c.Y), Lit()) << c.X;           // top bar of the first cell
        EXPECT_EQ(Px(b, c.X + 3, c.Y - 1), Back()) << c.X;      // nothing above it
        EXPECT_EQ(Px(b, c.X + 8 + 7, c.Y + 14), Back()) << c.X; // the corner right of the last bottom bar
        EXPECT_EQ(Px(b, c.X + 8 + 5, c.Y + 14), Lit()) << c.X;
    }
}

TEST(DisplSettings, ChangesFireTheEventAsTheOwnerNeedsIt) {
    TDispl displ;
    int changes = 0;
    displ.OnChange = [&](TObject*) { ++changes; };
    displ.SetSizeX(6); // a size change of a disabled display is only stored
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(displ.SizeX(), 6);
    displ.SetFormat("88");
    displ.SetFormat("88");
    EXPECT_EQ(changes, 1);
    displ.SetEnabled(true);
    EXPECT_EQ(changes, 2);
    displ.SetColorA(clRed);
    displ.SetColorA(clLime);
    EXPECT_EQ(changes, 3);
    displ.SetSize(3);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(std::vector<int>(
                  {displ.SizeX(), displ.SizeY(), displ.SpaceSX(), displ.SpaceSY(), displ.SizeT(), displ.Spacing()}),
              std::vector<int>({6, 6, 2, 2, 3, 3}));
    displ.SetSize(9); // no preset: the sizes stay
    EXPECT_EQ(displ.Size(), 9);
    EXPECT_EQ(displ.SizeX(), 6);
    displ.SetFormat(std::string(300, '8'));
    EXPECT_EQ(displ.Format().size(), 255u);

    TDispl copy;
    int copyChanges = 0;
    copy.OnChange = [&](TObject*) { ++copyChanges; };
    copy.Assign(displ);
    EXPECT_EQ(copyChanges, 1);
    EXPECT_TRUE(copy.Enabled());
    EXPECT_EQ(copy.ColorA(), clLime);
    EXPECT_EQ(copy.SizeT(), 3);
}

} // namespace
