// The main window on a desktop set for larger text (Xft.dpi): its layout and
// fonts grow by the same factor, every caption stays whole, and the saved
// place and size stay in units of 96 dpi.

#include "renovo/uMain.h"

#include "frame/uCommon.h"
#include "platform/ui/ClientWindows.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/InputSimulation.h"
#include "renovo/uCore.h"
#include "tests/renovo/RenovoRun.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ScaledDisplay.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/WindowFixture.h"

#include <optional>

namespace {

using namespace renovo_test;

std::string Windows() {
    std::string Text;
    for (const TClientWindow& W : ClientWindows())
        Text += "\"" + W.Title + "\" " + W.InstanceName + " " + std::to_string(W.Width) + "x" +
                std::to_string(W.Height) + "+" + std::to_string(W.Left) + "+" + std::to_string(W.Top) + "\n";
    return Text;
}

TEST(MainWindowScaled, GrowsByTheTextSizeWithEveryCaptionWhole) {
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    InitializeTestFolders();
    Applications().clear();
    const TMainWindowServices Services = MainWindowServices();
    MainWindowServices() = {};
    auto Form = MakeForm<TfMain>();
    Form->Show();
    const int Width = platform::UnitsToPixels(Form->Width()), Height = platform::UnitsToPixels(Form->Height());
    EXPECT_TRUE(test::PumpUntil([&] {
        const auto W = ShownWindow(Form->Caption(), "");
        return W && W->Width == Width && W->Height == Height;
    })) << "the window is "
        << Width << "x" << Height << " pixels\n"
        << Windows();
    EXPECT_EQ(CutCaptions(*Form), std::vector<std::string>{});
    Form.reset();
    MainWindowServices() = Services;
}

// The program's window takes the size saved in units and shows it at 1.5 pixels a unit.
TEST_F(RenovoTest, TheSavedSizeIsShownAtTheDesktopsTextSize) {
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    SetTable("");
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nStartMenuIcon=0\r\nDesktopIcon=0\r\n"
                                        "ShowSplashScreenWhenApplicationStarts=0\r\nAutomaticallyCheckForUpdate=0\r\n"
                                        "[fMain]\r\nWindowState=wsNormal\r\nWidth=368\r\nHeight=323\r\nLeft=20\r\n"
                                        "Top=30\r\n");
    platform::ChildProcess Child;
    ASSERT_EQ(Child.Start(Command({}, {}, Root / "stderr.txt"), Root.Path()), 0);
    // A first start: its Global Options come first.
    std::optional<TClientWindow> Options;
    ASSERT_TRUE(WaitFor([&] { return (Options = ShownWindow("Global Options")).has_value(); }, 30)) << Windows();
    EXPECT_EQ(Options->Width, 489) << "326 units";
    QueueClientWindowKey(Options->Id, VK_ESCAPE);
    std::optional<TClientWindow> Main;
    EXPECT_TRUE(WaitFor([&] { return (Main = ShownWindow("Renovo")).has_value() && Main->Width == 552; }, 30))
        << ReadAll(Root / "stderr.txt") << Windows();
    if (Main) {
        EXPECT_EQ(Main->Width, 552);
        EXPECT_EQ(Main->Height, 485) << "323 units";
        EXPECT_EQ(Main->Left, 30);
        EXPECT_EQ(Main->Top, 45);
    }
    ASSERT_TRUE(WaitFor([&] { return RequestWindowClose(Display.Display(), "Renovo"); }, 20));
    const platform::ProcessExit End = Child.WaitLimited(20000, nullptr, 0);
    EXPECT_TRUE(End.Ok && !End.TimedOut && End.ExitCode == 0) << ReadAll(Root / "stderr.txt");
    const std::string Saved = ReadAll(ProgramDir + "Renovo.ini");
    EXPECT_NE(Saved.find("Width=368"), std::string::npos) << Saved;
    EXPECT_NE(Saved.find("Height=323"), std::string::npos) << Saved;
}

// The start's one warning for 40 rows whose servers answer 404, at 1.5 pixels a unit: the list
// scrolls, and the last line it shows is whole. Seen on the screen: the message window's text
// sits at 160,48 (units) in a frame whose left edge runs down to its bottom.
TEST_F(RenovoTest, TheGatheredWarningOfManyRowsEndsWithAWholeLine) {
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    std::string Rows;
    for (int Row = 1; Row <= 40; ++Row)
        Rows += std::to_string(Row) + ",app" + std::to_string(Row) + "," + Root / ("apps/app" + std::to_string(Row)) +
                ",," + Server->Url("/missing" + std::to_string(Row) + "/") + "\r\n";
    SetTable(Rows);
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nStartMenuIcon=0\r\nDesktopIcon=0\r\n"
                                        "ShowSplashScreenWhenApplicationStarts=0\r\nAutomaticallyCheckForUpdate=0\r\n");
    platform::ChildProcess Child;
    ASSERT_EQ(Child.Start(Command({}, {}, Root / "stderr.txt"), Root.Path()), 0);
    std::optional<TClientWindow> Options;
    ASSERT_TRUE(WaitFor([&] { return (Options = ShownWindow("Global Options")).has_value(); }, 30)) << Windows();
    QueueClientWindowKey(Options->Id, VK_ESCAPE);
    std::optional<TClientWindow> Warning;
    ASSERT_TRUE(WaitFor([&] { return (Warning = ShownWindow("Warning")).has_value(); }, 60))
        << ReadAll(Root / "stderr.txt") << Windows();
    const auto Px = [](int Units) { return platform::UnitsToPixels(Units); };
    // The memo's frame: its left edge from the top down, the face just inside it.
    const int Edge = Px(160), Top = Px(48) + 3, Face = Px(161) + 1;
    std::vector<std::uint32_t> Shot, Before;
    const auto At = [&](int X, int Y) { return Shot[std::size_t(Y) * std::size_t(Warning->Width) + std::size_t(X)]; };
    int Bottom = Top;
    // The window's picture once it shows the tall text and two pictures in a row are the same.
    ASSERT_TRUE(WaitFor(
        [&] {
            Before = std::move(Shot);
            // Placed again once shown (centred): the window where it is now.
            if (!(Warning = ShownWindow("Warning"))) return false;
            Shot = test::ScreenPixels(Display.Display(), Warning->Left, Warning->Top, Warning->Width, Warning->Height);
            if (Shot.empty() || Shot != Before) return false;
            for (Bottom = Top; Bottom + 1 < Warning->Height && At(Edge, Bottom + 1) == At(Edge, Top);) ++Bottom;
            return Bottom - Top > Px(300);
        },
        20))
        << "the message window's tall text never showed";
    // Runs of rows in which text is drawn, between the frame's top and its lower edge.
    std::vector<std::pair<int, int>> Runs;
    for (int Y = Top; Y < Bottom - 1; ++Y) {
        bool Drawn = false;
        for (int X = Px(164); X < Px(364) && !Drawn; ++X) Drawn = At(X, Y) != At(Face, Y);
        if (!Drawn) continue;
        if (!Runs.empty() && Runs.back().second == Y)
            Runs.back().second = Y + 1;
        else
            Runs.emplace_back(Y, Y + 1);
    }
    ASSERT_GT(Runs.size(), 20u);
    int Tallest = 0;
    for (const auto& [From, To] : Runs) Tallest = std::max(Tallest, To - From);
    EXPECT_LT(Runs.back().second, Bottom - 1) << "the last line touches the frame's lower edge";
    // The frame's lower edge is one line, drawn over by nothing.
    int Over = 0;
    for (int X = Px(164); X < Px(364); ++X) Over += At(X, Bottom + 1) != At(Px(164), Bottom + 1);
    EXPECT_EQ(Over, 0) << "a line is drawn over the frame's lower edge";
    EXPECT_GE(Runs.back().second - Runs.back().first, Tallest * 2 / 3) << "the last line shown is cut";
    ::kill(Child.Pid(), SIGKILL);
    Child.Wait();
}

} // namespace
