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

} // namespace
