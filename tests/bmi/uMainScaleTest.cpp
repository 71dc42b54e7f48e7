// The window on a desktop set for larger text (Xft.dpi): its layout and fonts
// grow by the same factor, and every caption stays whole.

#include "bmi/uMain.h"

#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClientWindows.h"
#include "platform/ui/DisplayScale.h"
#include "tests/support/ScaledDisplay.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <ostream>

namespace {

struct TScaleCase {
    int Dpi;
    double Scale;
};

void PrintTo(const TScaleCase& C, std::ostream* Out) {
    *Out << C.Dpi << " dpi";
}

class BMIScaled : public ::testing::TestWithParam<TScaleCase> {};

// The form in this process and the real program beside it, on the same display.
TEST_P(BMIScaled, GrowsByTheTextSizeWithEveryCaptionWhole) {
    const TScaleCase C = GetParam();
    TScaledDisplay Display(C.Dpi);
    ASSERT_EQ(Display.WhyNot(), "");
    ASSERT_DOUBLE_EQ(platform::DisplayScale(), C.Scale);

    auto Form = MakeForm<TfMain>();
    Form->Show();
    ASSERT_TRUE(test::PumpUntil([] { return ShownWindow("Body Mass Index", "").has_value(); }));
    // The layout keeps its sizes in units of 96 dpi.
    EXPECT_EQ(Form->ClientHeight(), 58);
    EXPECT_GE(Form->ClientWidth(), 286);
    EXPECT_EQ(CutCaptions(*Form), std::vector<std::string>{});
    const int Width = platform::UnitsToPixels(Form->Width()), Height = platform::UnitsToPixels(Form->Height());
    ASSERT_TRUE(test::PumpUntil([&] {
        const auto W = ShownWindow("Body Mass Index", "");
        return W && W->Width == Width && W->Height == Height;
    })) << "the window is "
        << Width << "x" << Height << " pixels";
    Form.reset();
    Application().ProcessMessages();

    TTempFolder Home;
    for (const char* Name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(Name, (Home / Name).c_str(), 1);
    platform::ChildProcess Child;
    ASSERT_EQ(Child.Start({RENOVO_BIN_DIR "/bmi"}, RENOVO_BIN_DIR), 0);
    std::optional<TClientWindow> Shown;
    EXPECT_TRUE(test::PumpUntil([&] { return (Shown = ShownWindow("Body Mass Index", "bmi")).has_value(); }));
    if (Shown) {
        EXPECT_EQ(Shown->Width, Width) << "the program's window is as wide as the form here";
        EXPECT_EQ(Shown->Height, Height);
        EXPECT_NEAR(Shown->Height, 58 * C.Scale, 1.0);
    }
    kill(Child.Pid(), SIGTERM);
    Child.Wait();
}

INSTANTIATE_TEST_SUITE_P(Dpi, BMIScaled, ::testing::Values(TScaleCase{144, 1.5}, TScaleCase{120, 1.25}),
                         [](const auto& Info) { return std::to_string(Info.param.Dpi); });

} // namespace
