// The Status window while an item transfers a file: the gauge and the remaining time count the
// bytes of the transfer under way together with the items, at 96 and at 144 dpi; and a close of the
// window by the user (Escape, the window manager's close) stops the run as Stop does.

#include "frame/ufStatus.h"

#include "base/uOutputFormat.h"
#include "base/uThreadPool.h"
#include "controls/uDButton.h"
#include "controls/uDGauge.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/StdControls.h"
#include "tests/frame/StatusFixture.h"
#include "tests/support/ScaledDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Time(S8 Ms) {
    return DurationToText(Ms, 1, -3, false, ofLocale);
}

// One step of a run as its caller makes it, at a tick of the fake clock.
struct TStep {
    S8 At;
    // Clock: the window's clock ticks.
    enum { Max, Progress, Bytes, Clock } Call;
    S8 A;
    S8 B = 0;
};

// What the window shows after the last step: the gauge's thousandths, its face text (empty: the
// percentage), and the remaining time (empty: "N/A").
struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    S4 Thousandths;
    std::string Face;
    S8 Remain; // -1: "N/A"
};

class StatusBytes : public StatusWindowTest {
protected:
    void Run(const std::vector<TStep>& Steps) {
        for (const TStep& S : Steps) {
            Tick = S.At;
            switch (S.Call) {
            case TStep::Max: SetStatusMax(static_cast<int>(S.A)); break;
            case TStep::Progress: SetStatusProgress(static_cast<int>(S.A)); break;
            case TStep::Bytes: SetStatusBytes(S.A, S.B); break;
            case TStep::Clock: Window().ClockTick(); break;
            }
        }
    }
};

TEST_F(StatusBytes, TheGaugeAndTheTimesCountTheTransferWithTheItems) {
    const auto B = TStep::Bytes;
    const auto P = TStep::Progress;
    const auto M = TStep::Max;
    const std::vector<TCase> Cases = {
        // The rate counts from the first bytes on: the wait for the answer is not the transfer's.
        {"one item, first bytes", {{1000, M, 1}, {1000, P, 0}, {1000, B, 0, 1000}, {2000, B, 100, 1000}}, 100, "", -1},
        {"one item at its rate",
         {{1000, M, 1}, {1000, P, 0}, {1000, B, 0, 1000}, {2000, B, 100, 1000}, {4000, B, 300, 1000}},
         300,
         "",
         7000},
        // 2 of 4 items took 10 s: the one after this one is reckoned at 5 s.
        {"third of four items",
         {{1000, M, 4}, {1000, P, 0}, {11000, P, 2}, {12000, B, 50, 1000}, {13000, B, 250, 1000}},
         562,
         "",
         3750 + 5000},
        // Before any item is done, an item takes what this one takes with its transfer's rest.
        {"first of three items",
         {{1000, M, 3}, {1000, P, 0}, {3000, B, 10, 100}, {5000, B, 30, 100}},
         100,
         "",
         7000 + 2 * (4000 + 7000)},
        // Without a length the bytes are shown beside the items' part; the items give the time.
        {"no length",
         {{1000, M, 2}, {1000, P, 0}, {5000, P, 1}, {6000, B, 5000, -1}, {7000, B, 9000, 0}},
         500,
         GaugeText(500) + " - " + ByteSizeToText(9000, ofLocale),
         6000},
        {"no length, no item done",
         {{1000, M, 2}, {1000, P, 0}, {6000, B, 5000, -1}},
         0,
         GaugeText(0) + " - " + ByteSizeToText(5000, ofLocale),
         -1},
        // A whole transfer stays the item's part while the item goes on (unpacking).
        {"whole transfer ended",
         {{1000, M, 2}, {1000, P, 0}, {2000, B, 1, 100}, {3000, B, 100, 100}, {3000, B, -1}, {9000, TStep::Clock, 0}},
         500,
         "",
         8000},
        // A transfer cut short is no part done.
        {"transfer cut short",
         {{1000, M, 2}, {1000, P, 0}, {2000, B, 1, 100}, {3000, B, 50, 100}, {3000, B, -1}},
         0,
         "",
         -1},
        // The item's progress call ends its part: the gauge counts items again.
        {"item done",
         {{1000, M, 2}, {1000, P, 0}, {2000, B, 1, 100}, {3000, B, 100, 100}, {4000, P, 1}},
         500,
         "",
         3000},
        // A redirect starts the transfer over: the new answer's length and rate.
        {"redirected",
         {{1000, M, 1},
          {1000, P, 0},
          {2000, B, 10, 20},
          {3000, B, 0, 1000},
          {4000, B, 100, 1000},
          {5000, B, 200, 1000}},
         200,
         "",
         8000},
        // More bytes than declared show a whole item, never more.
        {"beyond the length", {{1000, M, 1}, {1000, P, 0}, {2000, B, 10, 100}, {3000, B, 150, 100}}, 1000, "", 0},
        // A new maximum starts the items over and forgets the transfer.
        {"new maximum", {{1000, M, 1}, {1000, P, 0}, {2000, B, 10, 100}, {3000, M, 5}}, 0, "", -1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ShowStatusWindow();
        Run(C.Steps);
        TfStatus& W = Window();
        EXPECT_EQ(W.DGauge->Percentage(), C.Thousandths);
        EXPECT_EQ(W.DGauge->FaceText(), C.Face);
        EXPECT_EQ(W.EditRemainTime->Text(), C.Remain < 0 ? "N/A" : Time(C.Remain));
        if (C.Remain >= 0) {
            EXPECT_EQ(W.EditTotalTime->Text(), Time(W.ElapsedTime + C.Remain));
        }
        // A new maximum leaves the clock to its next tick.
        if (C.Steps.back().Call != TStep::Max) {
            EXPECT_EQ(W.EditElapsedTime->Text(), Time(Tick - 1000));
        }
        CloseStatusWindow();
    }
}

// Without a transfer the gauge counts the items as the caller set them.
TEST_F(StatusBytes, WithoutATransferTheGaugeHoldsTheItems) {
    ShowStatusWindow();
    SetStatusMax(3);
    SetStatusProgress(0);
    SetStatusBytes(10, 100);
    SetStatusBytes(100, 100);
    SetStatusBytes(-1, -1);
    SetStatusProgress(1);
    EXPECT_EQ(Window().DGauge->Max(), 3);
    EXPECT_EQ(Window().DGauge->Position(), 1);
    // An end without a transfer changes nothing.
    SetStatusBytes(-1, -1);
    EXPECT_EQ(Window().DGauge->Position(), 1);
    EXPECT_EQ(Window().DGauge->FaceText(), "");
}

// Between two reports the clock goes on, and the remaining time with it at the transfer's rate.
TEST_F(StatusBytes, TheClockFollowsTheTransferBetweenReports) {
    ShowStatusWindow();
    SetStatusMax(1);
    SetStatusProgress(0);
    Tick = 2000;
    SetStatusBytes(100, 1000);
    Tick = 3000;
    SetStatusBytes(200, 1000);
    EXPECT_EQ(Window().EditRemainTime->Text(), Time(8000));
    // A stalled transfer: the time it takes grows, and so does what is left of it.
    Tick = 5000;
    Window().ClockTick();
    EXPECT_EQ(Window().EditRemainTime->Text(), Time(24000));
    EXPECT_EQ(Window().EditElapsedTime->Text(), Time(4000));
}

TEST_F(StatusBytes, APauseDoesNotCountTowardsTheTransfersRate) {
    TThreadPool Pool;
    ShowStatusWindow(&Pool);
    SetStatusMax(1);
    SetStatusProgress(0);
    Tick = 2000;
    SetStatusBytes(100, 1000);
    Window().ButtonPause->Click();
    Tick = 12000;
    Window().ButtonResume->Click();
    Tick = 13000;
    SetStatusBytes(200, 1000);
    EXPECT_EQ(Window().EditRemainTime->Text(), Time(8000));
    Window().ButtonStop->Click();
}

// The ways a user closes the window, each ending the run as Stop does; the run's own close does not.
TEST_F(StatusBytes, AUsersCloseStopsTheRunAndTheRunsOwnCloseDoesNot) {
    const std::vector<std::pair<const char*, std::function<void(TfStatus&)>>> Closes = {
        {"Escape", [](TfStatus& W) { SimulateKeyPress(W, VK_ESCAPE, 0); }},
        {"close box", [](TfStatus& W) { W.DoCloseRequest(); }},
        {"Stop", [](TfStatus& W) { W.ButtonStop->Click(); }},
    };
    for (const auto& [Name, Close] : Closes) {
        SCOPED_TRACE(Name);
        ShowStatusWindow();
        SetStatusMax(1);
        SetStatusProgress(0);
        EXPECT_FALSE(StopRequested());
        Close(Window());
        EXPECT_FALSE(Window().Visible());
        EXPECT_TRUE(StopRequested());
        // The run ends and closes the window once more: the flag holds until the next run.
        CloseStatusWindow();
        EXPECT_TRUE(StopRequested());
        ShowStatusWindow();
        EXPECT_FALSE(StopRequested());
        CloseStatusWindow();
        EXPECT_FALSE(StopRequested()) << "the run's own close is no stop";
    }
}

// With a pool, a user's close empties its queue as Stop does.
TEST_F(StatusBytes, AUsersCloseEmptiesThePoolsQueue) {
    std::atomic<int> Count{0};
    {
        TThreadPool Pool;
        ShowStatusWindow(&Pool);
        SetStatusProgress(0);
        Window().ButtonPause->Click();
        for (int I = 0; I < 5; ++I) Pool.AddCommand(std::make_unique<CountCommand>(Count));
        SimulateKeyPress(Window(), VK_ESCAPE, 0);
        EXPECT_EQ(Pool.QueuedCommands(), 0);
        EXPECT_FALSE(Pool.Paused());
        EXPECT_FALSE(Window().Visible());
        FreeStatusWindow();
    }
    EXPECT_EQ(Count.load(), 0);
}

// The window's client area as shown, in pixels of the display.
struct TShown {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
};
TShown Shown(TfStatus& W) {
    TShown S{platform::UnitsToPixels(W.ClientWidth()), platform::UnitsToPixels(W.ClientHeight()), ReadShownPixels(W)};
    if (S.Pixels.size() != std::size_t(S.Width) * S.Height) S.Pixels.clear();
    return S;
}

// With RENOVO_WINDOW_SHOTS naming a folder, the window as shown there as a PPM file.
void SaveShownShot(TfStatus& W, const std::string& Name) {
    const char* Folder = std::getenv("RENOVO_WINDOW_SHOTS");
    const TShown S = Shown(W);
    if (!Folder || !*Folder || S.Pixels.empty()) return;
    std::string Data = "P6\n" + std::to_string(S.Width) + " " + std::to_string(S.Height) + "\n255\n";
    for (const std::uint32_t P : S.Pixels) Data += {char(P >> 16), char(P >> 8), char(P)};
    std::ofstream(std::string(Folder) + "/" + Name + ".ppm", std::ios::binary) << Data;
}

// The done part of the gauge as shown: the share of the gauge's inner width, on a row above its text.
double ShownDonePart(TfStatus& W) {
    const TShown S = Shown(W);
    if (S.Pixels.empty()) return -1;
    const int GaugeWidth = platform::UnitsToPixels(W.DGauge->Width());
    const int Row = platform::UnitsToPixels(5);
    constexpr std::uint32_t Undone = 0x808080; // clAppWorkSpace
    int Inner = 0, Done = 0;
    for (int X = platform::UnitsToPixels(5); X < GaugeWidth - platform::UnitsToPixels(5); ++X) {
        ++Inner;
        if (S.Pixels[std::size_t(Row) * S.Width + X] != Undone) ++Done;
    }
    return Inner == 0 ? -1 : double(Done) / Inner;
}

// Every time edit's text fits its field in the display's font.
void ExpectTimesFit(TfStatus& W) {
    for (TLabeledEdit* Edit : {W.EditElapsedTime, W.EditRemainTime, W.EditTotalTime}) {
        const int Need = platform::UnitsToPixels(LabelTextExtent(Edit->Font(), Edit->Text()).cx);
        EXPECT_LT(Need, platform::UnitsToPixels(Edit->Width()) - 4) << Edit->Name() << " \"" << Edit->Text() << "\"";
    }
    EXPECT_EQ(CutCaptions(W), std::vector<std::string>{});
}

// A quarter of one item, then three quarters of the second of two, shown where the gauge is.
void ExpectGaugeFollowsTheBytes(S8& Tick, const std::string& Shot) {
    ShowStatusWindow();
    TfStatus& W = *StatusWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return W.Visible(); }));
    SetStatusMax(1);
    SetStatusProgress(0);
    Tick += 1000;
    SetStatusBytes(500, 4000);
    Tick += 1000;
    SetStatusBytes(1000, 4000);
    Tick += 3723000;
    W.ClockTick();
    double Part = -1;
    EXPECT_TRUE(
        test::PumpUntil([&] { return (Part = ShownDonePart(W)) > 0.2 && Part < 0.3; }, std::chrono::seconds(10)))
        << Part;
    ExpectTimesFit(W);
    SaveShownShot(W, Shot + "-quarter");

    SetStatusMax(2);
    SetStatusProgress(0);
    SetStatusProgress(1);
    Tick += 1000;
    SetStatusBytes(100, 400);
    Tick += 1000;
    SetStatusBytes(300, 400);
    EXPECT_EQ(W.DGauge->Percentage(), 875);
    EXPECT_TRUE(
        test::PumpUntil([&] { return (Part = ShownDonePart(W)) > 0.82 && Part < 0.93; }, std::chrono::seconds(10)))
        << Part;
    ExpectTimesFit(W);
    SaveShownShot(W, Shot + "-second");
    CloseStatusWindow();
}

TEST_F(StatusBytes, TheGaugeShowsTheBytesAt96Dpi) {
    ExpectGaugeFollowsTheBytes(Tick, "status-bytes-96");
}

TEST(StatusBytesScaled, TheGaugeShowsTheBytesAt144Dpi) {
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    ASSERT_TRUE(platform::Scaled());
    S8 Tick = 1000;
    StatusTickCount() = [&] { return Tick; };
    ExpectGaugeFollowsTheBytes(Tick, "status-bytes-144");
    FreeStatusWindow();
    StatusTickCount() = [] { return S8(0); };
}

} // namespace
