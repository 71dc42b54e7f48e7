// The windows a start shows before the main window, as the window manager
// (openbox) takes them on: the first start's Global Options, the box that
// names a configuration folder that cannot be used, and the start's warning
// beside the splash.

#include "tests/renovo/RenovoRun.h"

#include "platform/ui/ClientWindows.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/WindowManager.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

using namespace renovo_test;

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

// With RENOVO_WINDOW_SHOTS naming a folder, the picture goes there as a PPM file.
void SaveShot(const std::vector<std::uint32_t>& Pixels, int Width, int Height, const std::string& Name) {
    const char* Folder = std::getenv("RENOVO_WINDOW_SHOTS");
    if (!Folder || !*Folder || Pixels.size() != std::size_t(Width) * Height) return;
    std::FILE* F = std::fopen((std::string(Folder) + "/" + Name + ".ppm").c_str(), "wb");
    if (!F) return;
    std::fprintf(F, "P6\n%d %d\n255\n", Width, Height);
    for (const std::uint32_t P : Pixels) {
        const unsigned char RGB[3] = {static_cast<unsigned char>(P >> 16), static_cast<unsigned char>(P >> 8),
                                      static_cast<unsigned char>(P)};
        std::fwrite(RGB, 1, 3, F);
    }
    std::fclose(F);
}

int Brightness(std::uint32_t P) {
    return static_cast<int>(((P >> 16) & 0xFF) + ((P >> 8) & 0xFF) + (P & 0xFF)) / 3;
}

// Where the text of a message box ends and its button begins: the lowest row
// with a dark pixel above the button, the button's top edge (a row light
// across the button's middle), and the dark pixels beside the button.
struct TBoxRows {
    int TextBottom = -1;
    int ButtonTop = -1;
    int DarkBesideButton = 0;
};

TBoxRows MeasureBox(const std::vector<std::uint32_t>& Pixels, int Width, int Height) {
    auto At = [&](int X, int Y) { return Pixels[std::size_t(Y) * Width + X]; };
    const int Face = Brightness(At(2, 2));
    const int Middle = Width / 2;
    TBoxRows Rows;
    // The button's top edge: the topmost row of the lower part that is light all along it.
    for (int Y = Height - 1; Y > Height / 3; --Y) {
        int Light = 0;
        for (int X = Middle - 25; X <= Middle + 25; ++X) Light += Brightness(At(X, Y)) > Face + 20;
        if (Light >= 45) Rows.ButtonTop = Y;
    }
    if (Rows.ButtonTop < 0) return Rows;
    for (int Y = 0; Y < Rows.ButtonTop; ++Y)
        for (int X = 0; X < Width; ++X)
            if (Brightness(At(X, Y)) < Face - 60) Rows.TextBottom = Y;
    for (int Y = Rows.ButtonTop; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            if ((X < Middle - 50 || X > Middle + 50) && Brightness(At(X, Y)) < Face - 60) ++Rows.DarkBesideButton;
    return Rows;
}

// The first start with a window shows the Global Options before the main
// window: a dialog of one size, which the window manager must not let maximise.
TEST_F(RenovoTest, TheFirstStartsGlobalOptionsCannotBeMaximised) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    SetTable("");
    // No quiet self-update check: it would ask the maker's server.
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n");
    platform::ChildProcess Child;
    ASSERT_EQ(Child.Start(Command({}, {}, Root / "stderr.txt"), Root.Path()), 0);
    std::optional<TClientWindow> Dialog;
    // Managed: openbox has published the class it took the window on with and its allowed actions.
    ASSERT_TRUE(WaitFor(
        [&] { return (Dialog = ShownWindow("Global Options")).has_value() && !Dialog->ManagedClassName.empty(); }, 30))
        << ReadAll(Root / "stderr.txt");
    // The window manager has settled on its actions once the window is drawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Dialog = ShownWindow("Global Options");
    ASSERT_TRUE(Dialog.has_value());
    EXPECT_FALSE(Dialog->MaximizeButton) << "the dialog asks for no maximise button";
    EXPECT_FALSE(Dialog->MaximizeAllowed) << "openbox lets the dialog be maximised";
    EXPECT_EQ(Dialog->MinWidth, Dialog->MaxWidth);
    QueueClientWindowKey(Dialog->Id, VK_ESCAPE);
    ASSERT_TRUE(WaitFor([] { return !ShownWindow("Global Options"); }, 10));
    ASSERT_TRUE(
        WaitFor([] { return ShownWindow("Renovo") && RequestWindowClose(std::getenv("DISPLAY"), "Renovo"); }, 20));
    const platform::ProcessExit End = Child.WaitLimited(20000, nullptr, 0);
    EXPECT_TRUE(End.Ok && !End.TimedOut && End.ExitCode == 0) << ReadAll(Root / "stderr.txt");
}

// A configuration folder path that is a file is named in a box at the start;
// its wrapped lines all stand clear of the OK button.
TEST_F(RenovoTest, TheUnusableConfigurationFolderBoxKeepsItsTextClearOfTheButton) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    SetTable("");
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n");
    // Where the lines break depends on the whole path: names of every length up to two lines'
    // worth of change move each break past every word of the message.
    for (std::size_t Length = 1; Length <= 36; ++Length) {
        const std::string Name = "c" + std::string(Length - 1, 'f');
        SCOPED_TRACE(Name);
        WriteAll(Root / Name, "");
        TArrayOfString Run = Command({}, {}, Root / "stderr.txt");
        for (std::string& Argument : Run)
            if (Argument.starts_with("XDG_CONFIG_HOME=")) Argument = "XDG_CONFIG_HOME=" + Root / Name;
        platform::ChildProcess Child;
        ASSERT_EQ(Child.Start(Run, Root.Path()), 0);
        const std::string Screen = std::getenv("DISPLAY");
        int Width = 0, Height = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const auto& [W, H] : test::MessageBoxes(Screen)) Width = W, Height = H;
                return Width > 0;
            },
            30))
            << ReadAll(Root / "stderr.txt");
        std::vector<std::uint32_t> Pixels;
        TBoxRows Rows;
        // Read once the box is drawn: its text and its button are there.
        WaitFor(
            [&] {
                Pixels = ReadOtherWindowPixels(Screen, "Renovo", {0, 0, Width, Height});
                if (Pixels.size() != std::size_t(Width) * Height) return false;
                Rows = MeasureBox(Pixels, Width, Height);
                return Rows.ButtonTop > 0 && Rows.TextBottom > 0;
            },
            10);
        SaveShot(Pixels, Width, Height, "config-is-a-file-" + std::to_string(Length));
        ASSERT_GT(Rows.ButtonTop, 0) << "no OK button seen";
        ASSERT_GT(Rows.TextBottom, 0) << "no text seen";
        EXPECT_GE(Rows.ButtonTop - Rows.TextBottom, 4) << "the text reaches down to the button";
        EXPECT_EQ(Rows.DarkBesideButton, 0) << "text beside the button";
        ::kill(Child.Pid(), SIGKILL);
        Child.Wait();
        fs::remove(Root / Name);
    }
}

// Whether a window stacked above the program's window Id overlaps it; nullopt when the window
// is not on the screen.
std::optional<bool> Covered(const std::string& Screen, std::uint64_t Id) {
    const std::vector<TStackedWindow> Stack = ViewableStackedWindows(Screen);
    std::size_t At = 0;
    while (At < Stack.size() && Stack[At].Client != Id) ++At;
    if (At == Stack.size()) return std::nullopt;
    const TRect& Own = Stack[At].Bounds;
    for (std::size_t Above = At + 1; Above < Stack.size(); ++Above) {
        const TRect& Other = Stack[Above].Bounds;
        if (Other.Left < Own.Right && Own.Left < Other.Right && Other.Top < Own.Bottom && Own.Top < Other.Bottom)
            return true;
    }
    return false;
}

// A start whose check fails for a row warns while the splash is still up: the warning is never
// under the splash (a window that stays on top), as the window manager stacks them, from the
// moment it shows until the splash would have faded.
TEST_F(RenovoTest, TheStartsWarningIsNeverUnderTheSplash) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    const std::string Screen = std::getenv("DISPLAY");
    SetTable("1,gone," + Root / "apps/gone/gone,," + Server->Url("/gone/") + "\r\n");
    SetModes({{1, "Manual"}});
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n"
                                        "ShowSplashScreenWhenApplicationStarts=1\r\n" +
                                            std::string(EarlierWindowStart));
    platform::ChildProcess Child = StartWindowRun(Screen, Root / "stderr.txt");
    const auto Find = [](auto Match) -> std::optional<TClientWindow> {
        for (const TClientWindow& W : ClientWindows())
            if (W.InstanceName == "renovo" && Match(W)) return W;
        return std::nullopt;
    };
    const auto SplashShown = [&] {
        const std::optional<TClientWindow> Splash = Find([](const TClientWindow& W) { return W.StaysOnTop; });
        return Splash && Covered(Screen, Splash->Id).has_value();
    };
    // The splash stays two seconds, then fades for one and a half.
    std::optional<std::chrono::steady_clock::time_point> SplashSeen, WarningSeen;
    int Samples = 0, CoveredSamples = 0;
    bool Shot = false;
    const auto Deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < Deadline) {
        const auto Now = std::chrono::steady_clock::now();
        if (WarningSeen && Now - *WarningSeen > 4s) break;
        const std::optional<TClientWindow> Warning = Find([](const TClientWindow& W) { return W.Title == "Warning"; });
        const std::optional<bool> Under = Warning ? Covered(Screen, Warning->Id) : std::nullopt;
        if (Under) {
            if (!WarningSeen) WarningSeen = Now;
            // The screen as the user sees it once the warning is drawn.
            if (Now - *WarningSeen >= 1s && !Shot) {
                const auto [Width, Height] = OtherScreenSize(Screen);
                SaveShot(ReadScreenPixels({0, 0, Width, Height}), Width, Height, "start-warning");
                Shot = true;
            }
            ++Samples;
            CoveredSamples += *Under;
        } else if (!WarningSeen && SplashShown()) {
            SplashSeen = Now;
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(WarningSeen) << "the start showed no warning\n" << ReadAll(Root / "stderr.txt");
    ASSERT_TRUE(SplashSeen) << "the start showed no splash";
    // Otherwise the splash had gone by itself, and nothing was judged.
    ASSERT_LT(*WarningSeen - *SplashSeen, 1s) << "the splash had gone long before the warning came";
    EXPECT_EQ(CoveredSamples, 0) << "a window covered the warning in " << CoveredSamples << " of " << Samples
                                 << " looks";
    ::kill(Child.Pid(), SIGKILL);
    Child.Wait();
}

} // namespace
