#include "platform/ui/DisplayScale.h"

#include "platform/ui/Application.h"
#include "platform/ui/ClientWindows.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "tests/support/ScaledDisplay.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace platform;

TEST(XftDpiOf, ReadsTheResourceAsTheDatabaseHasIt) {
    const struct {
        const char* Resources;
        double Dpi;
    } Cases[] = {
        {"Xft.dpi:\t144\n", 144},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120},
        {"Xft.dpi: 96", 96},
        {"  Xft.dpi  :  168  \r\n", 168},
        {"Xft.dpi:\t109.5\n", 109.5},
        // The last of two entries is the one in force.
        {"Xft.dpi:\t96\nXft.dpi:\t144\n", 144},
        {"", 0},
        {"Xft.hinting:\t1\n", 0},
        {"Xft.dpiX:\t144\n", 0},
        {"*dpi:\t144\n", 0},
        {"Xft.dpi:\n", 0},
        {"Xft.dpi:\tbig\n", 0},
        {"Xft.dpi:\t144dpi\n", 0},
        {"Xft.dpi:\t0\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t1e9\n", 0},
        {"Xft.dpi:\t144\nXft.dpi:\tnonsense\n", 0},
    };
    for (const auto& C : Cases) EXPECT_EQ(XftDpiOf(C.Resources), C.Dpi) << '"' << C.Resources << '"';
}

TEST(DisplayScale, UnitsBecomePixelsAtTheDisplaysResolution) {
    EXPECT_EQ(ScaleForDpi(0), 1.0);
    EXPECT_EQ(ScaleForDpi(96), 1.0);
    EXPECT_EQ(ScaleForDpi(120), 1.25);
    EXPECT_EQ(ScaleForDpi(144), 1.5);
    // A layout made for 96 dpi is never shrunk.
    EXPECT_EQ(ScaleForDpi(72), 1.0);
    const struct {
        double Scale;
        int Units, Pixels;
    } Cases[] = {{1.0, 286, 286},  {1.0, -7, -7}, {1.5, 286, 429}, {1.5, 21, 32}, {1.5, -8, -12},
                 {1.25, 286, 358}, {1.25, 8, 10}, {2.0, 58, 116},  {1.5, 0, 0}};
    for (const auto& C : Cases) {
        SetDisplayScale(C.Scale);
        EXPECT_EQ(UnitsToPixels(C.Units), C.Pixels) << C.Scale << " x " << C.Units;
        EXPECT_EQ(PixelsToUnits(C.Pixels), C.Units) << C.Scale << " x " << C.Pixels;
    }
    // What cannot be a scale leaves units as pixels.
    for (const double Bad : {0.0, -1.5, std::numeric_limits<double>::infinity()}) {
        SetDisplayScale(Bad);
        EXPECT_EQ(DisplayScale(), 1.0) << Bad;
    }
}

// The application takes the scale from the display it opens: a desktop that
// set Xft.dpi to 144 (as xrdb does, on the root window's RESOURCE_MANAGER).
TEST(DisplayScale, TheApplicationReadsXftDpiFromTheDisplay) {
    SetDisplayScale(1.0);
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    EXPECT_EQ(DisplayScale(), 1.5);
}

// Edges are scaled, so controls that touch in units touch in pixels, and a
// measured text gets the fewest units that hold it.
TEST(DisplayScale, SpansAndMeasuresFollowTheEdges) {
    SetDisplayScale(1.5);
    EXPECT_EQ(SpanToPixels(1, 1), 1);
    EXPECT_EQ(SpanToPixels(2, 1), 2);
    EXPECT_EQ(SpanToPixels(1, 1) + SpanToPixels(2, 1), SpanToPixels(1, 2));
    EXPECT_EQ(RectToPixels({10, 10, 85, 35}), (TRect{15, 15, 128, 53}));
    EXPECT_EQ(RectToUnits(RectToPixels({10, 11, 85, 35})), (TRect{10, 11, 85, 35}));
    for (int Pixels : {0, 1, 2, 3, 16, 17, 100, 101}) {
        const int Units = PixelsToUnitsCovering(Pixels);
        EXPECT_GE(UnitsToPixels(Units), Pixels) << Pixels;
        if (Units > 0) {
            EXPECT_LT(UnitsToPixels(Units - 1), Pixels) << Pixels;
        }
    }
    SetDisplayScale(1.0);
    EXPECT_EQ(PixelsToUnitsCovering(17), 17);
}

// What the program sets in units reaches the window system in pixels, and
// what comes back (the window's size, the screen, a click) comes back in units.
TEST(DisplayScale, FormsControlsScreensAndClicksCrossInUnits) {
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    auto Form = MakeForm<TForm>();
    Form->SetCaption("Scaled");
    Form->SetPosition(poDesigned);
    Form->SetBounds(20, 30, 200, 100);
    TButton* Button = Form->Make<TButton>();
    Button->SetParent(Form.get());
    Button->SetBounds(110, 60, 80, 30);
    Button->SetCaption("Press");
    int Clicks = 0;
    Button->OnClick = [&](TObject*) { ++Clicks; };
    Form->Show();
    std::optional<TClientWindow> Shown;
    ASSERT_TRUE(test::PumpUntil([&] {
        for (const TClientWindow& W : ClientWindows())
            if (W.Title == "Scaled" && W.Width == 300 && W.Height == 150) Shown = W;
        return Shown.has_value();
    }));
    EXPECT_EQ(Shown->Left, 30);
    EXPECT_EQ(Shown->Top, 45);
    EXPECT_EQ(Form->BoundsRect(), (TRect{20, 30, 220, 130})) << "the window system's answer is read back in units";
    EXPECT_EQ(Button->BoundsRect(), (TRect{110, 60, 190, 90}));
    EXPECT_EQ(Button->ClientToScreen({0, 0}), (TPoint{130, 90}));
    EXPECT_EQ(ScreenBounds(0), (TRect{0, 0, 853, 683})) << "1280x1024 pixels";
    // A click near the button's far corner, through the window system.
    QueueWindowClick(*Button, 78, 28);
    EXPECT_TRUE(test::PumpUntil([&] { return Clicks == 1; }));
    QueueWindowClick(*Form, 105, 58);
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(Clicks, 1) << "a click just outside the button";
    EXPECT_EQ(CutCaptions(*Form), std::vector<std::string>{});
}

// An owner-drawn control paints in units and gets the mouse in units; its
// picture covers the widget's pixels, magnified.
TEST(DisplayScale, OwnerDrawnControlsPaintAndTakeTheMouseInUnits) {
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    class TProbe : public TCustomControl {
    public:
        explicit TProbe(TComponent* Owner) : TCustomControl(Owner) {}
        void Paint(const TDeviceContext& Dc) override {
            // Left half red, right half blue, in units.
            std::vector<std::uint32_t> Pixels(std::size_t(Width()) * Height());
            for (int Y = 0; Y < Height(); ++Y)
                for (int X = 0; X < Width(); ++X)
                    Pixels[std::size_t(Y) * Width() + X] = X < Width() / 2 ? 0x00FF0000u : 0x000000FFu;
            DrawPixels(Dc, 0, 0, Pixels.data(), Width() * 4, Width(), Height(), false);
        }
        void MouseDown(TMouseButton, TShiftState, int X, int Y) override { Down = {X, Y}; }
        TPoint Down{-1, -1};
    };
    auto Form = MakeForm<TForm>();
    Form->SetBounds(0, 0, 100, 60);
    auto* Probe = Form->Make<TProbe>();
    Probe->SetParent(Form.get());
    Probe->SetBounds(10, 10, 40, 20);
    Form->Show();
    std::vector<std::uint32_t> Pixels;
    ASSERT_TRUE(test::PumpUntil([&] {
        Pixels = Form->ReadPixels(0, 0, 150, 90);
        return Pixels.size() == 150u * 90 && Pixels[20 * 150 + 20] != Pixels[0];
    }));
    auto At = [&](int X, int Y) { return Pixels[std::size_t(Y) * 150 + X]; };
    // The control covers pixels 15..74 by 15..44; red up to the middle at 45.
    EXPECT_EQ(At(16, 16) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(43, 40) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(At(47, 16) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(At(73, 43) & 0xFFFFFF, 0x0000FFu);
    EXPECT_NE(At(76, 30) & 0xFFFFFF, 0x0000FFu) << "nothing beyond the control";
    QueueWindowClick(*Probe, 30, 15);
    EXPECT_TRUE(test::PumpUntil([&] { return Probe->Down.X >= 0; }));
    EXPECT_EQ(Probe->Down, (TPoint{30, 15}));
}

} // namespace
