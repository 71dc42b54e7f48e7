/*
 * Checks the colour arithmetic as plain functions, then drives the real colour window as a user
 * would. In the modal tests a callback is queued first, and the blocking GetColor call then runs
 * it inside its own loop. That callback must end by closing the window, after which the test looks
 * at the return value and the caller's variable. With a Record callback GetColor returns at once
 * instead, and the changes are read from the shared Applied list. The fixture gives each window
 * test its own options file.
 */
#include "frame/uGColor.h"

#include "base/uDIniFile.h"
#include "base/uOutputFormat.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDImage.h"
#include "controls/uDLabel.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MenuWindowProbe.h"
#include "tests/frame/WindowShot.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

// Red goes in the lowest byte and blue in the third, so Rgb(128, 64, 255) is $00FF4080. The
// arguments are not masked, so each must be within 0..255 or it spills into its neighbour.
TColor Rgb(int R, int G, int B) {
    return static_cast<TColor>(R | (G << 8) | (B << 16));
}

TEST(ColorRoutines, BasicColors) {
    // The spectrum entries lie 127.5 positions apart, rounded to even: entry 1 is at 127.5 and
    // becomes 128, entry 3 is at 382.5 and becomes 382, and entry 11 is at 1402.5 and becomes
    // 1402.
    EXPECT_EQ(BasicColor(0), SpectrumColor(0));
    EXPECT_EQ(BasicColor(1), SpectrumColor(128));
    EXPECT_EQ(BasicColor(2), SpectrumColor(255));
    EXPECT_EQ(BasicColor(3), SpectrumColor(382));
    EXPECT_EQ(BasicColor(11), SpectrumColor(1402));
    const TColor S = SpectrumColor(128); // (255, 128, 0)
    EXPECT_EQ(S, Rgb(255, 128, 0));
    // Entry 13 is entry 1 at half brightness: 255 / 2 rounds to 128, and 128 / 2 is 64.
    EXPECT_EQ(BasicColor(13), Rgb(128, 64, 0));
    EXPECT_EQ(BasicColor(24), clBlack);
    EXPECT_EQ(BasicColor(25), Rgb(64, 64, 64));
    EXPECT_EQ(BasicColor(30), Rgb(224, 224, 224));
    EXPECT_EQ(BasicColor(31), clWhite);
    EXPECT_EQ(BasicColor(32), clMoneyGreen);
    EXPECT_EQ(BasicColor(35), clMedGray);
}

// At 15 and 18 bits the expected channels are cut to 5 or 6 bits and stretched back with
// truncation. For 100 at 15 bits, 100 >> 3 is 12 and 12 * 255 / 31 gives 98; at 18 bits, 100 >> 2
// is 25 and 25 * 255 / 63 gives 101. At 24 bits the top byte is dropped, while 32 bits keeps the
// value whole.
TEST(ColorRoutines, Reductions) {
    struct Case {
        TColor In;
        int Bits;
        TColor Out;
    };
    const Case Cases[] = {
        {Rgb(200, 200, 200), 1, clWhite},
        {Rgb(40, 40, 40), 1, clBlack},
        {Rgb(200, 100, 100), 4, Rgb(128, 128, 128)},
        // Equally near (0,0,0) and (128,0,0): the later entry.
        {Rgb(64, 0, 0), 4, Rgb(128, 0, 0)},
        {clBtnFace, 4, Rgb(192, 192, 192)},
        {Rgb(255, 7, 100), 15, Rgb(255, 0, 98)},
        {Rgb(255, 3, 100), 18, Rgb(255, 0, 101)},
        {static_cast<TColor>(0x7F123456), 24, 0x123456},
        {static_cast<TColor>(0x7F123456), 32, static_cast<TColor>(0x7F123456)},
    };
    // The depth and the input are printed on failure, since the loop reports the same source line
    // for every row.
    for (const Case& C : Cases) EXPECT_EQ(ReduceColor(C.In, C.Bits), C.Out) << C.Bits << " " << C.In;
}

TEST(ColorRoutines, SliderPickArithmetic) {
    EXPECT_EQ(SliderPickValue(0, 256, 256), 0);
    EXPECT_EQ(SliderPickValue(100, 256, 256), 100);
    EXPECT_EQ(SliderPickValue(255, 256, 256), 255);
    // Outside the control: limited to its width.
    EXPECT_EQ(SliderPickValue(400, 256, 256), 255);
    EXPECT_EQ(SliderPickValue(-9, 256, 256), 0);
    // A wider back buffer scales; 127.5 rounds to even.
    EXPECT_EQ(SliderPickValue(255, 512, 512), 128);
    // The scaling gives 511 * 256 / 512 = 255.5, which rounds to even as 256, so the result has to
    // be held at 255.
    EXPECT_EQ(SliderPickValue(511, 512, 512), 255);
    // Hue has 1530 steps over 306 columns, so one column is worth 5: column 153 gives 765, and the
    // last column, 305, gives 1525. Hue 1529 can therefore not be reached with the slider at this
    // width.
    EXPECT_EQ(SliderPickHue(153, 306, 306), 765);
    EXPECT_EQ(SliderPickHue(305, 306, 306), 1525);
    EXPECT_EQ(SliderPickHue(999, 306, 306), 1525);
    // A zero last argument must give 0 and not a division by zero.
    EXPECT_EQ(SliderPickHue(0, 306, 0), 0);
}

// Kept at namespace scope because Record is a plain function and cannot capture a local list.
// Tests that open the window several times clear it in between.
std::vector<TColor> Applied;
void Record(TColor Color) {
    Applied.push_back(Color);
}

class ColorWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before going on.
        if (HasFatalFailure()) return;
        Applied.clear();
        // A fresh options file keeps list selections saved by one test from changing the starting
        // state of the next.
        MainIni() = std::make_unique<TDIniFile>(Folder / "Test.ini");
    }
    void TearDown() override {
        // A test that stopped early may leave the window open. It is hidden while the options file
        // is still there, before the base class cleans up.
        if (TfGColor* W = GetColorWindow(); W && W->Visible()) W->Hide();
        MainIni().reset();
        WindowTest::TearDown();
    }

    // Runs the user's part inside the modal loop of the next GetColor.
    static void WhileShown(std::function<void(TfGColor&)> User) {
        // The call must be queued before GetColor, which does not return until the window closes.
        // Lambdas passed in may capture the test's locals by reference, because they run while the
        // test is still inside GetColor.
        QueueMainThreadCall([User = std::move(User)] {
            TfGColor* W = GetColorWindow();
            ASSERT_NE(W, nullptr);
            ASSERT_TRUE(W->Visible());
            User(*W);
        });
    }
    // The order is R, G, B, RGBA, H, L, S; expected lists must follow it.
    static std::vector<std::string> EditTexts(const TfGColor& W) {
        return {W.EditR->Text(), W.EditG->Text(), W.EditB->Text(), W.EditRGBA->Text(),
                W.EditH->Text(), W.EditL->Text(), W.EditS->Text()};
    }
    // Paints the slider and gives the pixel of its back buffer at column X.
    static TColor SliderPixel(TDImage& Image, int X) {
        Image.Invalidate();
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Painting needs messages to be processed, so the loop pumps them until the image is
        // filled. The five second limit turns a slider that never paints into a failure instead of
        // a hang.
        while (Image.NeedFill() && std::chrono::steady_clock::now() < End) {
            Application().ProcessMessages();
            Image.Update();
        }
        // The buffer holds red and blue in the opposite order to TColor, so they are swapped after
        // the top byte is masked off. EXPECT is used because ASSERT cannot return from a function
        // with a result; clNone stands in for a missing pixel.
        const TRGBA* Pixel = Image.Bitmap().GetPixelAddr(X, 8);
        EXPECT_NE(Pixel, nullptr) << "the slider did not paint";
        return Pixel ? SwapRedBlue(static_cast<TColor>(Pixel->C & 0xFFFFFF)) : clNone;
    }
    static void PopupColor(TfGColor& W, const std::string& Caption) {
        // The item is clicked directly, without opening the menu, so no nested menu loop has to be
        // served.
        TMenuItem* Item = W.PopupMenu1->Items()->Find(Caption);
        ASSERT_NE(Item, nullptr) << Caption;
        Item->Click();
    }

    // As a member it exists before SetUp and is destroyed after TearDown, so the options file has
    // its folder for the whole test.
    TTempFolder Folder;
};

TEST_F(ColorWindow, OpensWithASystemColourAndReturnsTheChoiceOnOk) {
    TColor Color = clBtnFace;
    // The window keeps clBtnFace itself as the current colour, while the channel edits show what
    // it resolves to on this system. The expected channels are therefore computed and not written
    // as constants.
    const TColor Face = ColorToRGB(clBtnFace);
    const int R = Face & 0xFF, G = (Face >> 8) & 0xFF, B = (Face >> 16) & 0xFF;
    WhileShown([&](TfGColor& W) {
        EXPECT_EQ(W.Caption(), "Grate Color");
        EXPECT_EQ(W.ClientWidth(), 489);
        EXPECT_EQ(W.NowColor(), clBtnFace);
        EXPECT_EQ(W.EditR->Text(), IntegerToText(R, ofLocale));
        EXPECT_EQ(W.EditG->Text(), IntegerToText(G, ofLocale));
        EXPECT_EQ(W.EditB->Text(), IntegerToText(B, ofLocale));
        // The RGBA edit shows the unresolved value as a positive number: the literal is unsigned,
        // so widening it to S8 gives 4278190095 and not a negative value.
        EXPECT_EQ(W.EditRGBA->Text(), Int64ToText(S8(0xFF00000F), ofLocale));
        EXPECT_EQ(W.PanelCurrent->Caption(), "clBtnFace");
        EXPECT_EQ(W.PanelPrevious->Caption(), "clBtnFace");
        EXPECT_EQ(W.PanelDefaultColor->Caption(), "clWhite");
        EXPECT_EQ(W.PanelDefaultColor->Font().Color, clBlack);
        // The sliders mark the resolved channels in the contrast colour.
        EXPECT_EQ(SliderPixel(*W.ImageR, R), ContrastColor(clBtnFace));
        // Away from the marker, a column shows the colour that picking it would give: its own
        // channel takes the column number and the other two stay as they are.
        EXPECT_EQ(SliderPixel(*W.ImageR, 0), Rgb(0, G, B));
        EXPECT_EQ(SliderPixel(*W.ImageB, 255), Rgb(R, G, 255));
        EXPECT_FALSE(W.ShapeBorder->Visible());
        SaveWindowShot(W, "GColor");

        // A swatch makes its colour current and gets the frame.
        SimulateMouseDown(*W.Swatch(13), mbLeft, 5, 5);
        SimulateMouseUp(*W.Swatch(13), mbLeft, 5, 5);
        EXPECT_EQ(W.NowColor(), BasicColor(13));
        EXPECT_EQ(W.EditR->Text(), "128");
        EXPECT_EQ(W.EditG->Text(), "64");
        EXPECT_TRUE(W.ShapeBorder->Visible());
        // The frame starts 2 pixels outside the swatch and is 20 pixels wide and high.
        EXPECT_EQ(W.ShapeBorder->BoundsRect(), (TRect{W.Swatch(13)->Left() - 2, W.Swatch(13)->Top() - 2,
                                                      W.Swatch(13)->Left() + 18, W.Swatch(13)->Top() + 18}));
        SaveWindowShot(W, "GColorSwatch");
        // Only blue is replaced; red 128 and green 64 remain from the swatch. The colour has no
        // name, so the caption falls back to hexadecimal with blue first: $00FF4080.
        W.EditB->SetText("255");
        EXPECT_EQ(W.NowColor(), Rgb(128, 64, 255));
        EXPECT_EQ(W.EditB->Text(), "255");
        EXPECT_EQ(W.PanelCurrent->Caption(), "$00FF4080");
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetColor("Grate Color", Color, clWhite));
    EXPECT_EQ(Color, Rgb(128, 64, 255));

    WhileShown([](TfGColor& W) {
        W.EditR->SetText("1");
        W.ButtonCancel->Click();
    });
    // Cancel discards the typed red, so the variable still has the colour accepted in the first
    // round.
    EXPECT_FALSE(GetColor("Grate Color", Color, clWhite));
    EXPECT_EQ(Color, Rgb(128, 64, 255));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ColorWindow, TypedValuesHueLimitAndHexadecimalForm) {
    TColor Color = Rgb(255, 0, 0);
    WhileShown([](TfGColor& W) {
        EXPECT_EQ(W.EditH->Text(), "0");
        // Lightness is the middle of the largest and smallest channel, (255 + 0) / 2 = 127.5, cut
        // to 127.
        EXPECT_EQ(W.EditL->Text(), "127");
        EXPECT_EQ(W.EditS->Text(), "255");
        W.EditH->SetText("1530");
        // Hue runs from 0 to 1529, so 1530 is limited to 1529 and the edit's hint is filled to
        // tell the user.
        EXPECT_EQ(W.NowHLSValue().H, 1529);
        EXPECT_NE(W.EditH->Hint(), "");
        // The typed edit keeps its text; the others follow.
        EXPECT_EQ(W.EditH->Text(), "1530");
        EXPECT_EQ(W.NowColor(), HLSToRGB({1529, 127, 255}));
        W.EditH->SetText("510");
        EXPECT_EQ(W.EditH->Hint(), "");
        // Hue 510 is a third of the circle, pure green. It comes back as 254 and not 255 because
        // lightness 127 is just under the middle.
        EXPECT_EQ(W.EditG->Text(), "254");
        W.EditL->SetText("2*100");
        EXPECT_EQ(W.NowHLSValue().L, 200);
        W.EditRGBA->SetText("255");
        EXPECT_EQ(W.NowColor(), clRed);
        // An expression that cannot be evaluated leaves the colour alone and reports the problem
        // only in the hint.
        W.EditR->SetText("1/0");
        EXPECT_EQ(W.NowColor(), clRed);
        EXPECT_NE(W.EditR->Hint(), "");

        W.ComboBoxNF->SetItemIndex(1);
        W.ComboBoxNF->DoChange();
        // Values have no leading zeros: the full colour is red alone, so it reads $FF just like
        // the red edit.
        EXPECT_EQ(EditTexts(W), (std::vector<std::string>{"$FF", "$0", "$0", "$FF", "$0", "$7F", "$FF"}));
        // Grouping and base 10 are back for every other number.
        EXPECT_EQ(IntegerToText(1000000, ofLocale), "1,000,000");
        W.EditG->SetText("$80");
        EXPECT_EQ(W.NowColor(), Rgb(255, 128, 0));
        EXPECT_EQ(W.EditRGBA->Text(), "$80FF");
        W.ComboBoxNF->SetItemIndex(0);
        W.ComboBoxNF->DoChange();
        // The same colour in decimal is 128 * 256 + 255 = 33023, grouped by the locale.
        EXPECT_EQ(W.EditRGBA->Text(), "33,023");
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetColor("Color", Color, clBlack));
    EXPECT_EQ(Color, Rgb(255, 128, 0));
}

TEST_F(ColorWindow, SlidersPopupPanelsAndInvert) {
    TColor Color = clBlack;
    WhileShown([](TfGColor& W) {
        SimulateMouseDown(*W.ImageR, mbLeft, 100, 8);
        EXPECT_EQ(W.NowColor(), Rgb(100, 0, 0));
        SimulateMouseMove(*W.ImageR, 200, 8, ssLeft);
        EXPECT_EQ(W.NowColor(), Rgb(200, 0, 0));
        // The button is still down, so moving past the right edge keeps picking and stops at 255.
        SimulateMouseMove(*W.ImageR, 400, 8, ssLeft);
        EXPECT_EQ(W.NowColor(), Rgb(255, 0, 0));
        SimulateMouseUp(*W.ImageR, mbLeft, 400, 8);
        SimulateMouseDown(*W.ImageH, mbLeft, 102, 8);
        EXPECT_EQ(W.NowHLSValue().H, 510);
        // Column 102 * 5 is hue 510. The lightness of 127 left over from red makes green 254, as
        // when the hue is typed.
        EXPECT_EQ(W.NowColor(), Rgb(0, 254, 0));
        SimulateMouseUp(*W.ImageH, mbLeft, 102, 8);
        SimulateMouseDown(*W.ImageS, mbLeft, 0, 8);
        SimulateMouseUp(*W.ImageS, mbLeft, 0, 8);
        // Without saturation the channels all equal the lightness, 127.
        EXPECT_EQ(W.NowColor(), Rgb(127, 127, 127));
        // Grey: the hue slider shows no marker, all grey.
        EXPECT_EQ(SliderPixel(*W.ImageH, 100), Rgb(127, 127, 127));

        W.ButtonG->Click();
        // The button inverts only green: 255 - 127 = 128.
        EXPECT_EQ(W.NowColor(), Rgb(127, 128, 127));

        // The right button opens the system colours.
        QueueMainThreadCall([] {
            EXPECT_TRUE(MenuWindowOpen());
            for (int I = 0; I < 14; ++I) MenuWindowKey(VK_DOWN);
            MenuWindowKey(VK_RETURN);
        });
        SimulateMouseDown(*W.Swatch(0), mbRight, 4, 4);
        SimulateMouseUp(*W.Swatch(0), mbRight, 4, 4);
        EXPECT_EQ(W.NowColor(), clHighlight);
        EXPECT_EQ(W.PanelCurrent->Caption(), "clHighlight");
        // The system colour stays symbolic in NowColor, while the RGB value has its resolved
        // channels.
        EXPECT_EQ(W.NowRGBValue().L, ColorToRGB(clHighlight));
        PopupColor(W, "None");
        EXPECT_EQ(W.NowColor(), clNone);
        EXPECT_EQ(W.PanelCurrent->Caption(), "clNone");
        EXPECT_EQ(W.PanelCurrent->Font().Color, clWindowText);

        W.PanelDefaultColor->Click();
        EXPECT_EQ(W.NowColor(), Rgb(200, 100, 100));
        W.ComboBoxBitDepth->SetItemIndex(1);
        W.ComboBoxBitDepth->DoChange();
        EXPECT_EQ(W.SelectedBits(), 4);
        // The same reduction as in the Reductions table: (200, 100, 100) is nearest to the middle
        // grey among the 16 colours.
        EXPECT_EQ(W.PanelNowBitColor->Color(), Rgb(128, 128, 128));
        W.PanelNowBitColor->Click();
        EXPECT_EQ(W.NowColor(), Rgb(128, 128, 128));
        EXPECT_TRUE(W.ShapeBorder->Visible()) << "the grey swatch";
        // The previous panel brings back the colour the window was opened with, whatever was
        // picked since.
        W.PanelPrevious->Click();
        EXPECT_EQ(W.NowColor(), clBlack);
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetColor("Color", Color, Rgb(200, 100, 100)));
    EXPECT_EQ(Color, clBlack);
    // The list selections are kept in the options file.
    EXPECT_EQ(MainIni()->ReadString("ColorDialog", "BitDepth", ""), "1");
    EXPECT_EQ(MainIni()->ReadString("ColorDialog", "NF", ""), "0");
}

TEST_F(ColorWindow, CallbackHearsTheStartAndEveryChangeAndCancelRestores) {
    TColor Color = clRed;
    // With a callback the window is not modal, so the call returns true while it is still open and
    // the steps below act on it directly.
    ASSERT_TRUE(GetColor("Grid", Color, clBlack, Record));
    TfGColor* W = GetColorWindow();
    ASSERT_NE(W, nullptr);
    EXPECT_TRUE(W->Visible());
    EXPECT_EQ(W->FormStyle(), fsStayOnTop);
    EXPECT_TRUE(W->ButtonApply->Enabled());
    EXPECT_FALSE(W->ButtonApply->Visible());
    EXPECT_EQ(Applied, std::vector<TColor>{clRed});
    W->EditG->SetText("255");
    W->PanelDefaultColor->Click();
    // Green 255 added to red gives yellow, then the default panel gives black; each change is
    // reported once.
    EXPECT_EQ(Applied, (std::vector<TColor>{clRed, clYellow, clBlack}));
    W->ButtonCancel->Click();
    EXPECT_EQ(Applied.back(), clRed);
    // The fourth call is Cancel reporting the starting colour, so that the listener can undo what
    // it applied.
    EXPECT_EQ(Applied.size(), 4u);
    EXPECT_FALSE(W->Visible());
    EXPECT_EQ(Color, clRed);

    Applied.clear();
    // The same window object is shown again, so W stays valid across calls.
    ASSERT_TRUE(GetColor("Grid", Color, clBlack, Record));
    W->ButtonCancel->Click();
    EXPECT_EQ(Applied, std::vector<TColor>{clRed});
    Applied.clear();
    ASSERT_TRUE(GetColor("Grid", Color, clBlack, Record));
    W->ButtonR->Click();
    W->ButtonOk->Click();
    // Inverting red turns it from 255 to 0, which gives black. OK then reports the final colour
    // once more, hence black twice.
    EXPECT_EQ(Applied, (std::vector<TColor>{clRed, clBlack, clBlack}));
    EXPECT_FALSE(W->Visible());
}

} // namespace
