#include "frame/ufStatus.h"

#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "base/uThreadPool.h"
#include "controls/uDButton.h"
#include "controls/uDGauge.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "tests/frame/StatusFixture.h"
#include "tests/frame/WindowShot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

class StatusWindow : public StatusWindowTest {
protected:
    static std::string Elapsed() { return Window().EditElapsedTime->Text(); }
    static std::string Remain() { return Window().EditRemainTime->Text(); }
    static std::string Total() { return Window().EditTotalTime->Text(); }
};

TEST_F(StatusWindow, CallsWithoutWindowDoNothing) {
    ASSERT_EQ(::StatusWindow(), nullptr);
    SetStatusMax(10);
    SetStatusProgress(3);
    CloseStatusWindow();
    EXPECT_EQ(::StatusWindow(), nullptr);
    EXPECT_FALSE(StopRequested());
}

TEST_F(StatusWindow, ShowsDesignAndTimesOfARun) {
    ShowStatusWindow();
    TfStatus& W = Window();
    EXPECT_TRUE(W.Visible());
    EXPECT_EQ(W.Caption(), "Status");
    EXPECT_TRUE(W.StaysOnTop());
    EXPECT_EQ(W.Background(), baStandard);
    EXPECT_EQ(W.DGauge->Max(), 1024);
    EXPECT_EQ(W.EditElapsedTime->EditLabel().Caption(), "Elapsed Time");
    EXPECT_TRUE(W.EditRemainTime->ReadOnly());

    SetStatusMax(10);
    EXPECT_EQ(W.DGauge->Max(), 10);
    EXPECT_EQ(W.DGauge->Position(), 0);
    SetStatusProgress(0);
    EXPECT_EQ(Remain(), "N/A");
    EXPECT_EQ(Total(), "N/A");
    EXPECT_FALSE(W.ButtonResume->Enabled());
    // Pausing the clock makes sense only when a pool does the work.
    EXPECT_FALSE(W.ButtonPause->Enabled());

    Tick += 20000;
    SetStatusProgress(5);
    EXPECT_EQ(W.DGauge->Position(), 5);
    // Times read as times: minutes and seconds, hours once there are any.
    EXPECT_EQ(Elapsed(), "0:20");
    EXPECT_EQ(Remain(), "0:20");
    EXPECT_EQ(Total(), "0:40");

    // Rounded to the nearest millisecond, fractions of a second shown.
    Tick += 2345;
    SetStatusProgress(7);
    EXPECT_EQ(Elapsed(), "0:22.345");
    EXPECT_EQ(Remain(), "0:09.576");
    EXPECT_EQ(Total(), "0:31.921");
    Tick += 3903000 - 22345;
    SetStatusProgress(9);
    EXPECT_EQ(Elapsed(), "1:05:03");
    EXPECT_EQ(Remain(), "7:13.667");
    EXPECT_EQ(Total(), "1:12:16.667");
    SaveWindowShot(W, "status");

    // A new maximum starts the gauge over; the remaining time waits for progress.
    SetStatusMax(4);
    EXPECT_EQ(W.DGauge->Position(), 0);
    EXPECT_EQ(Remain(), "N/A");
    SetStatusMax(0);
    SetStatusProgress(2);
    EXPECT_EQ(Remain(), "N/A");
    EXPECT_EQ(Total(), "N/A");
}

TEST_F(StatusWindow, PauseDoesNotCountTowardsElapsedTime) {
    TThreadPool Pool;
    ShowStatusWindow(&Pool);
    TfStatus& W = Window();
    SetStatusMax(10);
    SetStatusProgress(0);
    EXPECT_TRUE(W.ButtonPause->Enabled());
    Tick += 4000;
    SetStatusProgress(2);
    W.ButtonPause->Click();
    EXPECT_TRUE(Pool.Paused());
    EXPECT_FALSE(W.ButtonPause->Enabled());
    EXPECT_TRUE(W.ButtonResume->Enabled());

    Tick += 10000;
    W.ButtonResume->Click();
    EXPECT_FALSE(Pool.Paused());
    EXPECT_TRUE(W.ButtonPause->Enabled());
    EXPECT_FALSE(W.ButtonResume->Enabled());
    Tick += 1000;
    SetStatusProgress(3);
    EXPECT_EQ(Elapsed(), "0:05");
    EXPECT_EQ(Remain(), DurationToText(DivideRounded64(5000 * 7, 3), 1, -3, false, ofLocale));
}

TEST_F(StatusWindow, PauseWithoutPoolChangesOnlyTheClock) {
    ShowStatusWindow();
    TfStatus& W = Window();
    SetStatusMax(10);
    SetStatusProgress(0);
    // The button is disabled then, but the handler must still be sound.
    W.ButtonPauseClick(&W);
    Tick += 3000;
    W.ButtonResumeClick(&W);
    Tick += 2000;
    SetStatusProgress(1);
    EXPECT_EQ(Elapsed(), "0:02");
    EXPECT_FALSE(StopRequested());
}

// Runs the loop until the text is the elapsed time shown (five seconds at most).
bool ShowsElapsed(const std::string& Text) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::StatusWindow()->EditElapsedTime->Text() != Text && std::chrono::steady_clock::now() < Deadline) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::StatusWindow()->EditElapsedTime->Text() == Text;
}

// A long step (a download) is no frozen clock: the elapsed time goes on between progress calls,
// the remaining time follows it, and a pause stops both.
TEST_F(StatusWindow, TheTimesGoOnBetweenProgressCalls) {
    ShowStatusWindow();
    SetStatusMax(10);
    SetStatusProgress(0);
    Tick += 3000;
    EXPECT_TRUE(ShowsElapsed("0:03")) << Elapsed();
    EXPECT_EQ(Remain(), "N/A");
    SetStatusProgress(5);
    Tick += 2000;
    EXPECT_TRUE(ShowsElapsed("0:05")) << Elapsed();
    EXPECT_EQ(Remain(), "0:05");
    EXPECT_EQ(Total(), "0:10");
    Window().ButtonPauseClick(&Window());
    Tick += 4000;
    // The clock has had its chances to tick.
    for (int I = 0; I < 40; ++I) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Elapsed(), "0:05");
    Window().ButtonResumeClick(&Window());
    Tick += 1000;
    EXPECT_TRUE(ShowsElapsed("0:06")) << Elapsed();
    CloseStatusWindow();
}

TEST_F(StatusWindow, StopWithoutPoolSetsFlagUntilNextShow) {
    TMenuItem Item(nullptr);
    ShowStatusWindow(nullptr, &Item);
    TfStatus& W = Window();
    EXPECT_TRUE(Item.Checked);
    W.ButtonStop->Click();
    EXPECT_TRUE(StopRequested());
    EXPECT_FALSE(W.Visible());
    EXPECT_FALSE(Item.Checked);

    // A later call keeps the first menu item and the instance.
    TMenuItem Other(nullptr);
    ShowStatusWindow(nullptr, &Other);
    EXPECT_EQ(&Window(), &W);
    EXPECT_FALSE(StopRequested());
    EXPECT_TRUE(W.Visible());
    EXPECT_TRUE(Item.Checked);
    EXPECT_FALSE(Other.Checked);

    CloseStatusWindow();
    EXPECT_FALSE(W.Visible());
    EXPECT_FALSE(Item.Checked);
    EXPECT_FALSE(StopRequested());
    FreeStatusWindow();
}

TEST_F(StatusWindow, StopWithPoolEmptiesQueueAndResumes) {
    std::atomic<int> Count{0};
    {
        TThreadPool Pool;
        ShowStatusWindow(&Pool);
        TfStatus& W = Window();
        SetStatusProgress(0);
        W.ButtonPause->Click();
        for (int I = 0; I < 5; ++I) Pool.AddCommand(std::make_unique<CountCommand>(Count));
        W.ButtonStop->Click();
        EXPECT_EQ(Pool.QueuedCommands(), 0);
        EXPECT_FALSE(Pool.Paused());
        EXPECT_FALSE(StopRequested());
        EXPECT_FALSE(W.Visible());
        FreeStatusWindow();
    }
    // Paused workers take no command, so none of the cleared ones ran.
    EXPECT_EQ(Count.load(), 0);
}

TEST_F(StatusWindow, RunWithoutMessageLoopIsPaintedAndTakesNoInput) {
    ShowStatusWindow();
    TfStatus& W = Window();
    SetStatusMax(3);
    SetStatusProgress(0);
    // From here on no loop runs, as in a run that processes no messages. The
    // first read makes the window system expose the window once more.
    ReadShownPixels(W);
    Tick += 1500;
    SetStatusProgress(1);
    const std::vector<std::uint32_t> Pixels = ReadShownPixels(W);
    ASSERT_EQ(Pixels.size(), std::size_t(W.ClientWidth()) * W.ClientHeight());
    const auto Face = std::count(Pixels.begin(), Pixels.end(), 0xD4D0C8u);
    const auto Black = std::count(Pixels.begin(), Pixels.end(), 0u);
    // Mostly the button face of the background and the buttons, the text dark.
    EXPECT_GT(Face, std::ptrdiff_t(Pixels.size() / 3));
    EXPECT_LT(Black, std::ptrdiff_t(Pixels.size() / 4));
    EXPECT_EQ(Elapsed(), "0:01.5");

    // A click on Stop waits in the window system's queue while the run goes on.
    QueueWindowClick(*W.ButtonStop, 10, 10);
    Tick += 1500;
    SetStatusProgress(2);
    EXPECT_FALSE(StopRequested());
    EXPECT_TRUE(W.Visible());
    EXPECT_NE(ReadShownPixels(W), Pixels) << "the second step is painted too";
    // Once the loop runs again, the click arrives.
    for (int I = 0; I < 50 && !StopRequested(); ++I) Application().ProcessMessages();
    EXPECT_TRUE(StopRequested());
}

} // namespace
