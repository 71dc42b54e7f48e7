// A gauge's face text shown in place of its percentage, and the percentage again once it is cleared.

#include "controls/uDGauge.h"

#include "tests/support/BitmapFixture.h"
#include "tests/support/TestFonts.h"

#include <gtest/gtest.h>

namespace {

class GaugeFaceText : public TextTest {};

class PaintedGauge : public TDGauge {
public:
    using TDGauge::FillBitmap;
    using TDGauge::TDGauge;
};

// The leftmost column of the gauge's middle row that holds the text's dark pixels; -1 when none.
int TextStart(const TDBitmap& Buffer) {
    for (int X = 4; X < 96; ++X)
        for (int Y = 12; Y < 28; ++Y)
            if ((Px(Buffer, X, Y) & 0xFF) < 0x60) return X;
    return -1;
}

TEST_F(GaugeFaceText, TakesThePlaceOfThePercentageWhileSet) {
    TGaugeFace Face;
    Face.Font.Color = clBlack;
    TDispl Displ;
    TDBitmap Plain, WithText;
    Plain.SetSize(100, 40, clNone);
    WithText.SetSize(100, 40, clNone);
    EXPECT_EQ(DrawGauge(Plain, Face, Displ), "0.0%");
    Face.Text = "0.0% - 12.3 KB";
    EXPECT_EQ(DrawGauge(WithText, Face, Displ), "0.0% - 12.3 KB");
    // The longer text, centred as the percentage is, begins further left.
    ASSERT_GT(TextStart(Plain), 0);
    ASSERT_GT(TextStart(WithText), 0);
    EXPECT_LT(TextStart(WithText), TextStart(Plain) - 10);

    PinTestFonts();
    PaintedGauge Gauge(nullptr);
    Gauge.SetPosition(40);
    Gauge.FillBitmap();
    EXPECT_EQ(Gauge.Caption(), "40.0%");
    Gauge.SetFaceText("1.5 MB");
    EXPECT_EQ(Gauge.FaceText(), "1.5 MB");
    EXPECT_TRUE(Gauge.NeedFill());
    Gauge.FillBitmap();
    EXPECT_EQ(Gauge.Caption(), "1.5 MB");
    Gauge.SetFaceText("1.5 MB");
    EXPECT_FALSE(Gauge.NeedFill()) << "the same text paints nothing again";
    Gauge.SetFaceText({});
    Gauge.FillBitmap();
    EXPECT_EQ(Gauge.Caption(), "40.0%");
}

} // namespace
