/*
 * Checks label drawing at two levels: DrawLabel on a plain bitmap, and the TDLabel control with
 * its repaint flag, accelerator and appearance in a real form. The drawing tests change a shared
 * face description, paint into one reused buffer, then compare single pixels or the bounding box
 * of the dark ones. Boxes are used for text because they allow a few pixels of tolerance, while
 * frames and display segments are compared exactly. The window test pumps messages until the label
 * has painted before it reads the screen, then sends keys through another control to see where the
 * focus goes.
 */
#include "controls/uDLabel.h"

#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/StdControls.h"
#include "tests/support/BitmapFixture.h"
#include "tests/support/TestFonts.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

namespace {

// Edges are inclusive. The start values are inside out, so the first recorded pixel replaces all
// four, and Right stays negative only if none was recorded. Pixels (5, 3) and (9, 7) give Left 5,
// Top 3, Right 9, Bottom 7.
struct Box {
    int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1;
    bool Empty() const { return Right < 0; }
};

// The pixels whose three colour bytes are all below limit: the black text.
Box DarkBox(const TDBitmap& b, int limit = 100) {
    Box box;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TRGBA p = *b.GetPixelAddr(x, y);
            if (p.R < limit && p.G < limit && p.B < limit) {
                box.Left = std::min(box.Left, x), box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y), box.Bottom = std::max(box.Bottom, y);
            }
        }
    return box;
}

// Takes the smallest single colour byte, not a brightness: a pure red pixel would count as 0. The
// result reads as a grey level only where the picture is grey, as with black text on white.
int Darkest(const TDBitmap& b) {
    int darkest = 255;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TRGBA p = *b.GetPixelAddr(x, y);
            darkest = std::min({darkest, int(p.R), int(p.G), int(p.B)});
        }
    return darkest;
}

class LabelDrawTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        // White without bevels leaves the caption as the only dark thing in the buffer, which
        // DarkBox relies on.
        Face.Color = clWhite;
        Face.BevelOuter = bvNone;
        Face.Font.Color = clBlack;
    }
    // Refills the whole buffer before drawing, so nothing of an earlier paint survives there,
    // while Layer is kept from call to call. The result refers to the shared Buffer: take what you
    // need from it before the next Paint.
    TDBitmap& Paint(int w, int h, TColor background = clWhite) {
        Buffer.SetSize(w, h, background);
        Buffer.Bar(background, ef16);
        DrawLabel(Buffer, Layer, Face, Displ);
        return Buffer;
    }
    U4 Rgb(TColor c) const { return Buffer.ColorToRGBStack(c).C; }

    TLabelFace Face;
    TDispl Displ;
    TDBitmap Buffer;
    std::unique_ptr<TDBitmap> Layer;
};

TEST_F(LabelDrawTest, FramesNestFromTheEdgeInwards) {
    Face.Color = clYellow;
    Face.BorderStyle = bsSingle;
    Face.BevelOuter = bvRaised;
    Face.BorderWidth = 2;
    Face.BevelInner = bvLowered;
    // Border 2, outer bevel 1, BorderWidth 2 and inner bevel 1 make a frame 6 pixels deep. The
    // samples at row 10 and column 15 lie between the frames of the other two sides, so each meets
    // one side only. The inside begins at (6, 6).
    Paint(30, 20);
    // From the left and from the top edge: border, raised bevel, two colour outlines, lowered bevel.
    const TColor leftTop[] = {clBtnShadow, cl3DDkShadow, clBtnHighlight, clYellow, clYellow, clBtnShadow};
    // From the right and from the bottom edge.
    const TColor rightBottom[] = {clBtnHighlight, cl3DLight, clBtnShadow, clYellow, clYellow, clBtnHighlight};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Px(Buffer, i, 10), Rgb(leftTop[i]));
        EXPECT_EQ(Px(Buffer, 15, i), Rgb(leftTop[i]));
        EXPECT_EQ(Px(Buffer, 29 - i, 10), Rgb(rightBottom[i]));
        EXPECT_EQ(Px(Buffer, 15, 19 - i), Rgb(rightBottom[i]));
    }
    // Inside: the gradient between the lighter and the darker yellow.
    EXPECT_NE(Px(Buffer, 6, 6), Rgb(clYellow));
}

TEST_F(LabelDrawTest, NoColourDrawsNeitherGradientNorColourOutlines) {
    Face.Color = clNone;
    Face.BevelOuter = bvRaised;
    Face.BorderWidth = 2;
    Paint(30, 20, clAqua);
    EXPECT_EQ(Px(Buffer, 0, 10), Rgb(clBtnHighlight));
    // Pixels 1 and 2 are where the two colour outlines would lie; aqua there shows that the
    // background was left alone.
    EXPECT_EQ(Px(Buffer, 1, 10), Rgb(clAqua));
    EXPECT_EQ(Px(Buffer, 2, 10), Rgb(clAqua));
    EXPECT_EQ(Px(Buffer, 15, 10), Rgb(clAqua));
}

TEST_F(LabelDrawTest, CaptionFollowsAlignmentAndLayout) {
    Face.Caption = "Hi";
    const int w = 120, h = 40;
    for (TAlignment alignment : {taLeftJustify, taRightJustify, taCenter})
        for (TTextLayout layout : {tlTop, tlCenter, tlBottom}) {
            // The trace number is unique for each pair, since the layout stays below 10: the tens
            // give the alignment, the units the layout.
            SCOPED_TRACE(int(alignment) * 10 + int(layout));
            Face.Alignment = alignment;
            Face.Layout = layout;
            const Box box = DarkBox(Paint(w, h));
            ASSERT_FALSE(box.Empty());
            if (alignment == taLeftJustify) {
                EXPECT_LE(box.Left, 4);
            }
            if (alignment == taRightJustify) {
                EXPECT_GE(box.Right, w - 5);
            }
            if (alignment == taCenter) {
                EXPECT_NEAR((box.Left + box.Right) / 2, w / 2, 2);
            }
            if (layout == tlTop) {
                EXPECT_LE(box.Top, 6);
            }
            if (layout == tlBottom) {
                EXPECT_GE(box.Bottom, h - 8);
            }
            if (layout == tlCenter) {
                EXPECT_NEAR((box.Top + box.Bottom) / 2, h / 2, 3);
            }
            // Holds for all nine combinations: the text keeps clear of the outermost column on
            // both sides, here 0 and 119.
            EXPECT_GE(box.Left, 1);
            EXPECT_LE(box.Right, w - 2);
        }
}

TEST_F(LabelDrawTest, LongCaptionStaysInsideTheFrame) {
    Face.BevelOuter = bvRaised;
    Face.Caption = "A rather long caption for a small label";
    // The shadow side of the bevel is 0x808080, above the limit of 100, so the box holds only
    // text. The bevels occupy columns 0 and 59, and the bounds 2 and 57 leave one more column free
    // on either side.
    const Box oneLine = DarkBox(Paint(60, 60));
    ASSERT_FALSE(oneLine.Empty());
    EXPECT_GE(oneLine.Left, 2);
    EXPECT_LE(oneLine.Right, 57);
    // Has to run before the next Paint refills Buffer. An intact bevel column proves that the long
    // text was clipped and didn't run over the frame; the corner rows are left out.
    for (int y = 1; y < 59; ++y) EXPECT_EQ(Px(Buffer, 59, y), Rgb(clBtnShadow)) << y;
    EXPECT_LT(oneLine.Bottom - oneLine.Top, 13);
    Face.WordWrap = true;
    const Box wrapped = DarkBox(Paint(60, 60));
    EXPECT_GT(wrapped.Bottom - wrapped.Top, 26); // three lines or more
    EXPECT_LE(wrapped.Right, 57);
}

TEST_F(LabelDrawTest, FontEffectHidesOrBlendsTheCaption) {
    Face.Caption = "WWWW";
    Face.FontEffect = ef00;
    EXPECT_TRUE(DarkBox(Paint(80, 30)).Empty());
    Face.FontEffect = ef16;
    EXPECT_LT(Darkest(Paint(80, 30)), 40);
    // Half of black over the white-to-grey gradient.
    Face.FontEffect = ef08;
    const int darkest = Darkest(Paint(80, 30));
    // Half of black over a grey g leaves about g / 2: white gives 127, and a grey of 160 gives 80.
    // The bounds allow for the text lying on a darker part of the gradient.
    EXPECT_GE(darkest, 80);
    EXPECT_LE(darkest, 140);
}

TEST_F(LabelDrawTest, BlendedCaptionWithoutColourKeepsNothingOfTheLastPaint) {
    Face.Color = clNone;
    Face.Caption = "WWWW";
    Face.FontEffect = ef08;
    Face.Layout = tlTop;
    // Half-blended black on white is about 127, which the default limit of 100 would miss, hence
    // 160.
    const Box top = DarkBox(Paint(80, 40, clWhite), 160);
    ASSERT_FALSE(top.Empty());
    EXPECT_LT(top.Bottom, 20);
    Face.Layout = tlBottom;
    // This second paint uses the Layer left by the first. If the old caption were still in it, the
    // box would reach into the upper half and Top would fall below 20.
    const Box bottom = DarkBox(Paint(80, 40, clWhite), 160);
    ASSERT_FALSE(bottom.Empty());
    EXPECT_GT(bottom.Top, 20);
}

TEST_F(LabelDrawTest, AngleTurnsTheCaptionAboutTheCentre) {
    Face.Caption = "Hi";
    Face.Alignment = taLeftJustify;
    Face.Layout = tlTop;
    const Box upright = DarkBox(Paint(80, 40));
    EXPECT_LT(upright.Right, 40);
    EXPECT_LT(upright.Bottom, 20);
    // 512 is taken as half a turn: a point (x, y) goes to about (79 - x, 39 - y), so text lying
    // wholly in the upper left quarter must end up in the lower right one.
    Face.FontAngle = 512;
    const Box turned = DarkBox(Paint(80, 40));
    ASSERT_FALSE(turned.Empty());
    EXPECT_GT(turned.Left, 40);
    EXPECT_GT(turned.Top, 20);
}

TEST_F(LabelDrawTest, EnabledDisplayShowsTheCaptionWithoutAccelerator) {
    Displ.SetFormat("88");
    Displ.SetEnabled(true);
    // The ampersand takes no cell of its own: the digits shown are 1 and 2, and the second begins
    // 8 pixels after the first. Lit segments are red, unlit ones maroon.
    Face.Caption = "1&2";
    Face.Alignment = taLeftJustify;
    Face.Layout = tlTop;
    Paint(40, 30);
    // The display starts 2 pixels inside the caption rectangle (1, 1)-(38, 28).
    EXPECT_EQ(Px(Buffer, 3 + 7, 3 + 3), Rgb(clRed));        // "1": upper right segment
    EXPECT_EQ(Px(Buffer, 3 + 3, 3), Rgb(clMaroon));         // "1": top segment unlit
    EXPECT_EQ(Px(Buffer, 3 + 8 + 3, 3), Rgb(clRed));        // "2": top segment
    EXPECT_EQ(Px(Buffer, 3 + 8 + 0, 3 + 3), Rgb(clMaroon)); // "2": upper left unlit
}

// Exposes the back-buffer fill, so the control paints without a window.
class PaintedLabel : public TDLabel {
public:
    using TDLabel::FillBitmap;
    using TDLabel::TDLabel;
};

TEST(DLabel, DefaultsAndWhichChangesRepaint) {
    PinTestFonts();
    PaintedLabel label(nullptr);
    EXPECT_EQ(label.Width(), 64);
    EXPECT_EQ(label.Height(), 64);
    EXPECT_EQ(label.BevelOuter(), bvRaised);
    EXPECT_EQ(label.BevelInner(), bvNone);
    EXPECT_EQ(label.Layout(), tlCenter);
    EXPECT_EQ(label.Color(), clBtnFace);
    EXPECT_TRUE(label.ParentColor());
    EXPECT_FALSE(label.Displ().Enabled());

    // FillBitmap clears NeedFill. It has to be called again after each change that set the flag,
    // or the next check would only see the old request.
    label.FillBitmap();
    EXPECT_EQ(label.Bitmap().Width(), 64);
    EXPECT_FALSE(label.NeedFill());
    label.SetAlignment(taLeftJustify); // unchanged
    label.SetFontAngle(0);
    EXPECT_FALSE(label.NeedFill());
    label.SetAlignment(taCenter);
    EXPECT_TRUE(label.NeedFill());
    label.FillBitmap();
    label.SetBevelWidth(1); // bevels and border width repaint even when unchanged
    EXPECT_TRUE(label.NeedFill());
    label.FillBitmap();
    label.Displ().SetSizeX(7); // a disabled display only stores its sizes
    EXPECT_FALSE(label.NeedFill());
    label.Displ().SetEnabled(true);
    EXPECT_TRUE(label.NeedFill());
    label.FillBitmap();
    label.SetCaption("x");
    EXPECT_TRUE(label.NeedFill());
    label.FillBitmap();
    label.SetColor(clBtnFace); // an own colour, even the same value, ends the parent's
    EXPECT_FALSE(label.ParentColor());
}

TEST(DLabel, AcceleratorOfTheCaption) {
    EXPECT_EQ(AcceleratorOf("&Name"), 'n');
    EXPECT_EQ(AcceleratorOf("Save &As"), 'a');
    EXPECT_EQ(AcceleratorOf("A&&B"), 0);
    // The first two ampersands form a literal one, and the third marks the y. In "end&" nothing
    // follows the mark, so the result is 0. Letters come back in lower case.
    EXPECT_EQ(AcceleratorOf("x&&&y"), 'y');
    EXPECT_EQ(AcceleratorOf("end&"), 0);
}

class DLabelWindowTest : public WindowTest {
protected:
    void SetUp() override {
        PinTestFonts();
        WindowTest::SetUp();
    }
};

TEST_F(DLabelWindowTest, LabelShowsOnAFormAndItsAcceleratorFocusesTheControl) {
    TComponentPtr<TForm> form = MakeForm<TForm>();
    form->SetBounds(100, 100, 220, 100);
    form->SetColor(clWhite);
    TDLabel* label = form->Make<TDLabel>();
    label->SetParent(form.get());
    label->SetBounds(10, 10, 100, 30);
    label->SetCaption("&Name");
    TEdit* edit = form->Make<TEdit>();
    edit->SetParent(form.get());
    edit->SetBounds(120, 10, 80, 24);
    label->SetFocusControl(edit);
    TEdit* other = form->Make<TEdit>();
    other->SetParent(form.get());
    other->SetBounds(120, 50, 80, 24);

    form->Show();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A paint arrives only through the message loop; the five second limit turns a missing one
    // into a failure instead of a hang.
    while (label->PaintCount() == 0 && std::chrono::steady_clock::now() < end) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(label->PaintCount(), 0) << "the form did not paint";
    const auto pixels = form->ReadPixels(10, 10, 100, 30);
    ASSERT_EQ(pixels.size(), 100u * 30u);
    // Pixels are stored row by row, 100 to a row, so at(99, 29) is index 2999, the last one.
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * 100 + x]; };
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);   // raised bevel: highlight top left
    EXPECT_EQ(at(99, 29), 0x808080u); // shadow bottom right
    int dark = 0;
    // The limit of 60 leaves out the 0x80 shadow bevel, so only caption pixels are counted.
    for (std::uint32_t p : pixels)
        if ((p & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60) ++dark;
    EXPECT_GT(dark, 10) << "no caption text";
    EXPECT_EQ(label->Bitmap().Width(), 100);

    // Alt and the accelerator, typed in another control of the form.
    EXPECT_TRUE(SimulateKeyPress(*other, 'N', ssAlt, "n"));
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(other->Text(), "");
    // No label claims X, so the key is reported as unhandled. The focus was on edit before this
    // call, so sending a key also focuses its target.
    EXPECT_FALSE(SimulateKeyPress(*other, 'X', ssAlt, "x"));
    EXPECT_TRUE(other->Focused());

    // Asks the label directly. It refuses a foreign letter, and its own letter while disabled; the
    // accepted "N" shows that case doesn't matter, and it moves the focus from other back to edit.
    EXPECT_FALSE(label->DialogChar("x"));
    label->SetEnabled(false);
    EXPECT_FALSE(label->DialogChar("n"));
    label->SetEnabled(true);
    EXPECT_TRUE(label->DialogChar("N"));
    EXPECT_TRUE(edit->Focused());
    EXPECT_TRUE(Errors.empty());
}

} // namespace
