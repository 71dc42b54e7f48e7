// The start's quiet check of the program's own web version. This test program
// publishes a web address (its version block, tests/CMakeLists.txt); the check
// reaches it through the loopback server as its proxy.

#include "frame/uCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uProjectInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Timer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

namespace {

constexpr const char* VersionUrl = "http://updates.example.invalid/tool/version.txt";
constexpr std::uint32_t MainColour = 0x00FF00;

// What a message found when it came.
struct TSeen {
    std::string Text;
    TMessageLevel Level = mlInformation;
    bool MainWindowExists = false;
    bool MainOnScreen = false;
    std::size_t Pixels = 0;
    std::size_t PaintedPixels = 0;
    // Timer events the loop handled before the message.
    int Ticks = 0;
};

class CommonUpdateCheck : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_EQ(GetProjectInfo(piWeb), "http://updates.example.invalid/tool/");
        ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
        ::setenv("http_proxy", Server.Url().c_str(), 1);
        ::setenv("WEBUPDATE_TEST_VERSION_SECONDS", "3", 1);
        InitializeTestFolders();
        MainIniFileName = Folder / "Tool.ini";
        MainLogFileName = Folder / "Tool.log";
        AppDataProgramDirExisted = true;
        SetMainThreadCallHook(RunOnMainThread);
    }
    void TearDown() override {
        SetMainThreadCallHook(nullptr);
        ::unsetenv("http_proxy");
        ::unsetenv("WEBUPDATE_TEST_VERSION_SECONDS");
        WindowTest::TearDown();
    }

    // The program's start as Renovo's: the frame, the main window, the loop.
    void Start(bool Minimal) {
        // StartMenuIcon: an earlier start with a window stored it, so this is not the first start.
        WriteAll(MainIniFileName, "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=1\r\n"
                                  "ShowSplashScreenWhenApplicationStarts=0\r\nStartMenuIcon=0\r\n");
        CommonCommandLine() = "tool";
        LastUpdate() = 0;
        Seen.clear();
        Main = nullptr;
        CommonCreate(Minimal);
        // In place of the message window the start installed.
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString&, bool, TMessageLevel Level,
                                    const TArrayOfString&, U2, std::size_t) {
            TSeen S{Text, Level};
            S.Ticks = Ticks;
            if (Main) {
                S.MainWindowExists = true;
                S.MainOnScreen = Main->OnScreen();
                const auto Shown = ReadShownPixels(*Main);
                S.Pixels = Shown.size();
                S.PaintedPixels = std::size_t(std::count(Shown.begin(), Shown.end(), MainColour));
            }
            Seen.push_back(S);
            return -1;
        });
        Main = Application().CreateForm<TForm>();
        Main->SetName("fMain");
        Main->SetColor(clLime);
        Ticks = 0;
        auto* Ticker = Main->Make<TTimer>();
        Ticker->SetInterval(50);
        Ticker->OnTimer = [this](TObject*) { ++Ticks; };
        // Queued ahead of the frame's own call after the first paint: a check
        // that ran before that paint has recorded its time by then.
        CheckedBeforeFirstPaint.reset();
        Main->QueueAfterFirstPaint([this] { CheckedBeforeFirstPaint = LastUpdate() != 0; });
        CommonForm(Main);
        Main->Show();
        // From now on the window keeps its own picture, which the message can read.
        ReadShownPixels(*Main);
    }
    // Runs the message loop until a message came (or, without one expected, the
    // window was painted), then a little longer.
    void Loop(bool MessageExpected) {
        const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        const auto Waiting = [this, MessageExpected] { return MessageExpected ? Seen.empty() : !Main->Painted(); };
        while (Waiting() && std::chrono::steady_clock::now() < Until) Application().HandleMessage(Waiting);
        // Painted again, the window starts no second check.
        Main->Invalidate();
        const auto After = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        while (std::chrono::steady_clock::now() < After) Application().HandleMessage([] { return true; });
    }
    void Stop() {
        SetMessageWindowHook(nullptr);
        Main = nullptr;
        CommonFree();
    }

    TTempFolder Runtime;
    TTempFolder Folder;
    test::LoopbackServer Server;
    TForm* Main = nullptr;
    std::vector<TSeen> Seen;
    int Ticks = 0;
    std::optional<bool> CheckedBeforeFirstPaint;
};

// Whatever the web site answers, and however slowly, the question or the warning
// comes over the main window that is already on the screen and painted; the check
// runs once per start, and a minimal start makes none. While the site is slow the
// window goes on answering.
TEST_F(CommonUpdateCheck, RunsOnceAfterTheMainWindowIsPainted) {
    test::LoopbackServer::Answer Newer;
    Newer.Body = "99.0";
    test::LoopbackServer::Answer SlowNewer = Newer;
    SlowNewer.TrickleBytes = 1;
    SlowNewer.TrickleIntervalMs = 200;
    test::LoopbackServer::Answer TooSlow = Newer;
    TooSlow.TrickleBytes = 1;
    TooSlow.TrickleIntervalMs = 2000;
    test::LoopbackServer::Answer Missing;
    Missing.Status = 404;
    Missing.Reason = "Not Found";
    const struct {
        const char* Name;
        test::LoopbackServer::Answer Answer;
        bool Minimal;
        // What the message says; nullptr: no check at all.
        const char* Message;
        TMessageLevel Level;
        bool Slow;
    } Cases[] = {
        {"newer version", Newer, false, "New version 99.0.0.0 is available", mlConfirmation, false},
        {"newer version, slowly", SlowNewer, false, "New version 99.0.0.0 is available", mlConfirmation, true},
        {"answer slower than the limit", TooSlow, false, "can not receive project version", mlWarning, true},
        {"no version file", Missing, false, "can not receive project version", mlWarning, false},
        {"minimal start", Newer, true, nullptr, mlInformation, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::size_t RequestsBefore = Server.RequestCount(VersionUrl);
        Server.SetAnswer(VersionUrl, C.Answer);
        Start(C.Minimal);
        EXPECT_TRUE(Seen.empty()) << "nothing before the loop runs: " << (Seen.empty() ? "" : Seen[0].Text);
        EXPECT_EQ(LastUpdate(), 0.0) << "the check ran before the loop";
        Loop(C.Message != nullptr);
        ASSERT_TRUE(CheckedBeforeFirstPaint.has_value()) << "the window was not painted";
        EXPECT_FALSE(*CheckedBeforeFirstPaint) << "the check ran before the window's first paint";
        const std::size_t Requests = Server.RequestCount(VersionUrl) - RequestsBefore;
        if (!C.Message) {
            EXPECT_TRUE(Main->Painted());
            EXPECT_EQ(Requests, 0u);
            EXPECT_TRUE(Seen.empty());
            EXPECT_EQ(LastUpdate(), 0.0);
            Stop();
            continue;
        }
        EXPECT_EQ(Requests, 1u) << "one check per start";
        ASSERT_EQ(Seen.size(), 1u);
        const TSeen& S = Seen[0];
        EXPECT_NE(S.Text.find(C.Message), std::string::npos) << S.Text;
        EXPECT_EQ(S.Level, C.Level);
        EXPECT_TRUE(S.MainWindowExists) << "the message came before the main window";
        EXPECT_TRUE(S.MainOnScreen);
        ASSERT_GT(S.Pixels, 0u);
        EXPECT_GE(S.PaintedPixels * 10, S.Pixels * 9) << S.PaintedPixels << " of " << S.Pixels << " pixels painted";
        // Also a failed one: the starts within the period do not warn again.
        EXPECT_GT(LastUpdate(), 40000.0) << "the check is not recorded";
        // A slow answer takes the better part of a second at least: a window that
        // waited with the check would have handled next to no timer events meanwhile.
        if (C.Slow) {
            EXPECT_GE(S.Ticks, 8) << "the window did not answer while the check waited";
        }
        Stop();
    }
}

} // namespace
