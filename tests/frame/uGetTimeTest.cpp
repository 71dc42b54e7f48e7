/*
 * Drives the time entry window through GetTime, both as a modal call and with a callback, and
 * checks what is shown, reported and handed back. A modal GetTime does not return before the
 * window closes, so the user's part is queued with WhileShown beforehand and has to end with
 * ButtonOk or ButtonCancel. With a callback, GetTime returns while the window is still open; the
 * test then works the controls itself and Record collects the reported values in Applied. The
 * limits follow the value in the order minimum, default, maximum.
 */
#include "frame/uGetTime.h"

#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDMemo.h"
#include "frame/uGetInt.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "tests/frame/WindowShot.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Durations are whole milliseconds throughout, so 1500 is a second and a half.
constexpr S8 Hour = 3600000;
constexpr S8 Day = 24 * Hour;

// Shared by the tests because Record has no object to write into. SetUp empties it; a test that
// opens the window several times clears it in between.
std::vector<S8> Applied;
void Record(S8 Value) {
    Applied.push_back(Value);
}

class TimeWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Applied.clear();
    }
    void TearDown() override {
        // The window object outlives a GetTime call, and a failed test may leave it open, which
        // would disturb the next one.
        if (TfGetTime* W = GetTimeWindow(); W && W->Visible()) W->Hide();
        WindowTest::TearDown();
    }

    // Runs the user's part inside the modal loop of the next GetTime.
    static void WhileShown(std::function<void(TfGetTime&)> User) {
        // The call outlives WhileShown, so User is moved into it. A failed ASSERT leaves only this
        // lambda, and then User is not run.
        QueueMainThreadCall([User = std::move(User)] {
            TfGetTime* W = GetTimeWindow();
            ASSERT_NE(W, nullptr);
            ASSERT_TRUE(W->Visible());
            User(*W);
        });
    }
    // Hours, minutes, seconds, thousandths: the expected lists below rely on this order.
    static std::vector<int> Bars(const TfGetTime& W) {
        return {W.TrackBarH->Position(), W.TrackBarM->Position(), W.TrackBarS->Position(), W.TrackBarD->Position()};
    }
    static std::vector<std::string> Labels(const TfGetTime& W) {
        return {W.LabelH->Caption(), W.LabelM->Caption(), W.LabelS->Caption(), W.LabelD->Caption()};
    }
};

TEST_F(TimeWindow, TypedTimesAreReadAndClamped) {
    // 3600000 + 1800000 + 500 = 5400500, which the window shows as 1:30:00.5.
    S8 Value = Hour + 30 * 60000 + 500;
    WhileShown([](TfGetTime& W) {
        EXPECT_EQ(W.Caption(), "Interval");
        EXPECT_EQ(W.EditInput->Text(), "1:30:00.5");
        EXPECT_EQ(Bars(W), (std::vector<int>{1, 30, 0, 500}));
        EXPECT_EQ(Labels(W), (std::vector<std::string>{"1", "30", "0", "500"}));
        SaveWindowShot(W, "GetTime");
        W.EditInput->SetText("2:05:07.25");
        EXPECT_EQ(W.NowValue(), 2 * Hour + 5 * 60000 + 7250);
        EXPECT_EQ(Bars(W), (std::vector<int>{2, 5, 7, 250}));
        EXPECT_EQ(W.EditError->Text(), "");
        // The text stays as typed.
        EXPECT_EQ(W.EditInput->Text(), "2:05:07.25");
        // With the old text selected, the typed keys replace it instead of adding to it. A lone
        // number counts seconds, so 1.5 gives 1500.
        W.EditInput->SelectAll();
        SimulateTyping(*W.EditInput, "1.5");
        EXPECT_EQ(W.NowValue(), 1500);
        // Text that gives no duration: a message, and a value within the limits.
        W.EditInput->SetText("abc");
        EXPECT_NE(W.EditError->Text(), "");
        EXPECT_GE(W.NowValue(), 1000);
        EXPECT_LE(W.NowValue(), Day);
        // 30 hours are 108000000, above the limit of 86400000: the value and labels drop to 24
        // hours and a message appears. ButtonMax is disabled because the value is already there.
        W.EditInput->SetText("30:00:00");
        EXPECT_EQ(W.NowValue(), Day);
        EXPECT_NE(W.EditError->Text(), "");
        EXPECT_EQ(Labels(W), (std::vector<std::string>{"24", "0", "0", "0"}));
        EXPECT_FALSE(W.ButtonMax->Enabled());
        // Two parts are minutes and seconds, so this is 45000; valid text also clears the message.
        W.EditInput->SetText("0:45");
        EXPECT_EQ(W.EditError->Text(), "");
        W.ButtonOk->Click();
    });
    // The ampersand in the title does not show in the caption checked above.
    EXPECT_TRUE(GetTime("&Interval", Value, 1000, 60000, Day));
    EXPECT_EQ(Value, 45000);

    WhileShown([](TfGetTime& W) {
        // Earlier messages are gone; below an hour the hours show as well.
        EXPECT_EQ(W.EditError->Text(), "");
        EXPECT_EQ(W.EditInput->Text(), "0:00:45");
        W.EditInput->SetText("1");
        // One second lies below this call's minimum of 2000 and is raised to it.
        EXPECT_EQ(W.NowValue(), 2000);
        W.ButtonCancel->Click();
    });
    // Cancel gives false and leaves Value as it was, although the window had already moved to
    // 2000.
    EXPECT_FALSE(GetTime("Interval", Value, 2000, 0, 59999));
    EXPECT_EQ(Value, 45000);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TimeWindow, TrackBarRangesFollowTheLimits) {
    struct Case {
        S8 Min, Max;
        // Expected ends of the four bars. A bar is narrowed only while the larger units cannot
        // vary: 120000 to 3599999 fixes the hours at 0 and runs the minutes from 2 to 59, but
        // leaves the seconds at 0 to 59.
        int HMin, HMax, MMin, MMax, SMin, SMax, DMin, DMax;
        // Whether the hour bar has tick marks: 24 hours still do, 240 do not.
        bool Ticks;
    };
    const Case Cases[] = {
        {0, 59999, 0, 0, 0, 0, 0, 59, 0, 1000, true},
        {2500, 999, 0, 0, 0, 0, 2, 2, 0, 1000, true}, // maximum raised to the minimum
        {0, 900, 0, 0, 0, 0, 0, 0, 0, 900, true},
        {0, Day, 0, 24, 0, 59, 0, 59, 0, 1000, true},
        {0, 10 * Day, 0, 240, 0, 59, 0, 59, 0, 1000, false},
        {120000, 3599999, 0, 0, 2, 59, 0, 59, 0, 1000, true},
    };
    for (const Case& C : Cases) {
        S8 Value = 0;
        // Capturing C by reference is fine here, as GetTime runs the lambda before this pass of
        // the loop ends.
        WhileShown([&](TfGetTime& W) {
            EXPECT_EQ(W.MaxValue(), std::max(C.Min, C.Max));
            // The start value 0 is raised to the minimum, for example to 120000 in the last case.
            EXPECT_EQ(W.NowValue(), C.Min);
            EXPECT_EQ(
                (std::vector<int>{W.TrackBarH->Min(), W.TrackBarH->Max(), W.TrackBarM->Min(), W.TrackBarM->Max(),
                                  W.TrackBarS->Min(), W.TrackBarS->Max(), W.TrackBarD->Min(), W.TrackBarD->Max()}),
                (std::vector<int>{C.HMin, C.HMax, C.MMin, C.MMax, C.SMin, C.SMax, C.DMin, C.DMax}))
                << C.Max;
            EXPECT_EQ(W.HourTicks(), C.Ticks) << C.Max;
            W.ButtonCancel->Click();
        });
        EXPECT_FALSE(GetTime("Interval", Value, C.Min, 0, C.Max));
    }
}

TEST_F(TimeWindow, BarsArrowsAndLimitButtons) {
    S8 Value = 0;
    WhileShown([](TfGetTime& W) {
        EXPECT_EQ(Bars(W), (std::vector<int>{0, 0, 7, 0}));
        W.TrackBarS->SetPosition(0);
        EXPECT_EQ(W.NowValue(), 0);
        W.TrackBarH->SetPosition(1);
        EXPECT_EQ(W.NowValue(), Hour);
        EXPECT_EQ(W.EditInput->Text(), "1:00:00");
        // Above the maximum: clamped, the bars stay as they were moved.
        W.TrackBarM->SetPosition(59);
        // 1:59:00 would be 7140000, over the limit of 5400000. Text and labels follow the clamped
        // value, while the minute bar keeps its 59.
        EXPECT_EQ(W.NowValue(), 5400000);
        EXPECT_EQ(W.EditInput->Text(), "1:30:00");
        EXPECT_EQ(Bars(W), (std::vector<int>{1, 59, 0, 0}));
        EXPECT_EQ(Labels(W), (std::vector<std::string>{"1", "30", "0", "0"}));
        W.TrackBarH->SetPosition(0);
        W.TrackBarM->SetPosition(2);
        W.TrackBarS->SetPosition(3);
        W.TrackBarD->SetPosition(40);
        // 2 * 60000 + 3 * 1000 + 40, read from the four bars.
        EXPECT_EQ(W.NowValue(), 123040);
        W.SpinButtonS->ButtonUp().Click();
        EXPECT_EQ(W.NowValue(), 124040);
        EXPECT_EQ(Bars(W), (std::vector<int>{0, 2, 4, 40}));
        W.SpinButtonM->ButtonDown().Click();
        EXPECT_EQ(W.NowValue(), 64040);
        W.SpinButtonH->ButtonUp().Click();
        EXPECT_EQ(W.NowValue(), 3664040);
        // 3664040 + 3600000 would pass the maximum, so the step ends at it.
        W.SpinButtonH->ButtonUp().Click();
        EXPECT_EQ(W.NowValue(), 5400000);
        W.ButtonMin->Click();
        EXPECT_FALSE(W.ButtonMin->Enabled());
        // One step of the thousandths is 100, not 1.
        W.SpinButtonD->ButtonUp().Click();
        EXPECT_EQ(W.NowValue(), 100);
        // Closer to the minimum than one step: the minimum.
        W.SpinButtonS->ButtonDown().Click();
        EXPECT_EQ(W.NowValue(), 0);
        EXPECT_TRUE(W.ButtonDef->Enabled());
        W.ButtonDef->Click();
        EXPECT_EQ(W.NowValue(), 90000);
        EXPECT_FALSE(W.ButtonDef->Enabled());
        EXPECT_EQ(W.EditInput->Text(), "1:30");
        W.ButtonMax->Click();
        EXPECT_EQ(W.NowValue(), 5400000);
        EXPECT_FALSE(W.ButtonMax->Enabled());
        W.SpinButtonS->ButtonUp().Click();
        EXPECT_EQ(W.NowValue(), 5400000);
        // ButtonCur goes back to the value the window was opened with.
        W.ButtonCur->Click();
        EXPECT_EQ(W.NowValue(), 7000);
        W.TrackBarS->SetPosition(9);
        W.ButtonOk->Click();
    });
    // Set after the lambda was queued but before it runs, so its first check finds the seconds bar
    // at 7.
    Value = 7000;
    EXPECT_TRUE(GetTime("Interval", Value, 0, 90000, 5400000));
    EXPECT_EQ(Value, 9000);
}

TEST_F(TimeWindow, CallbackReportsEveryChangeAndCancelRestores) {
    S8 Value = 5000;
    // Returns at once with the window open, so no queued call is needed here.
    ASSERT_TRUE(GetTime("Delay", Value, 0, 1000, 60000, Record));
    TfGetTime* W = GetTimeWindow();
    ASSERT_NE(W, nullptr);
    EXPECT_TRUE(W->Visible());
    EXPECT_EQ(W->FormStyle(), fsStayOnTop);
    // Enabled though hidden; in the modal call without a callback further down it is disabled.
    EXPECT_TRUE(W->ButtonApply->Enabled());
    EXPECT_FALSE(W->ButtonApply->Visible());
    // Not called at opening.
    EXPECT_TRUE(Applied.empty());
    W->EditInput->SetText("7");
    W->SpinButtonS->Step(updUp);
    W->TrackBarD->SetPosition(5);
    W->ButtonDef->Click();
    // One report for each change, in order: typed 7, one second up, 5 thousandths added, then the
    // default.
    EXPECT_EQ(Applied, (std::vector<S8>{7000, 8000, 8005, 1000}));
    W->ButtonCancel->Click();
    // The receiver already holds changed values, so Cancel reports the opening value once more.
    // Without a change, as in the next opening, Cancel reports nothing.
    EXPECT_EQ(Applied.back(), 5000);
    EXPECT_FALSE(W->Visible());
    EXPECT_EQ(Value, 5000);

    Applied.clear();
    ASSERT_TRUE(GetTime("Delay", Value, 0, 1000, 60000, Record));
    W->ButtonCancel->Click();
    EXPECT_TRUE(Applied.empty());
    ASSERT_TRUE(GetTime("Delay", Value, 0, 1000, 60000, Record));
    W->ButtonMax->Click();
    W->ButtonOk->Click();
    // ButtonMax reported the value; ButtonOk does not repeat it.
    EXPECT_EQ(Applied, std::vector<S8>{60000});
    EXPECT_FALSE(W->Visible());

    // The modal use after it has no callback.
    WhileShown([](TfGetTime& Form) {
        EXPECT_FALSE(Form.ButtonApply->Enabled());
        Form.ButtonMin->Click();
        Form.ButtonOk->Click();
    });
    // Still holds the 60000 from above, which would hide whether the modal call reports anything.
    Applied.clear();
    EXPECT_TRUE(GetTime("Delay", Value, 0, 1000, 60000));
    EXPECT_EQ(Value, 0);
    EXPECT_TRUE(Applied.empty());
}

TEST_F(TimeWindow, ThirtyTwoBitFormAndWideLimits) {
    // Above the signed 32-bit maximum of 2147483647, so a signed step on the way would turn it
    // negative. 4000000000 / 3600000 gives the 1111 whole hours expected below.
    U4 Value = 4000000000u;
    WhileShown([](TfGetTime& W) {
        EXPECT_EQ(W.MaxValue(), 4294967295);
        EXPECT_EQ(W.NowValue(), 4000000000);
        EXPECT_EQ(W.TrackBarH->Position(), 1111);
        W.ButtonMax->Click();
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetTime("Long", Value, 0u, 0u, 4294967295u));
    EXPECT_EQ(Value, 4294967295u);

    // A maximum beyond 32 bits does not wrap around for typed text.
    S8 Wide = 0;
    WhileShown([](TfGetTime& W) {
        W.EditInput->SetText("10");
        EXPECT_EQ(W.NowValue(), 10000);
        W.ButtonOk->Click();
    });
    // The limit is 4294967301; cut to 32 bits it would be 5, and the typed 10000 would be clamped
    // to that.
    EXPECT_TRUE(GetTime("Long", Wide, 0, 0, (S8(1) << 32) + 5));
    EXPECT_EQ(Wide, 10000);
}

TEST_F(TimeWindow, ButtonRowAtTheBottomRight) {
    S8 Value = 0;
    WhileShown([](TfGetTime& W) {
        EXPECT_EQ(W.ClientWidth(), 362);
        EXPECT_EQ(W.ClientHeight(), 283);
        // Left, top, right, bottom. Both buttons are 76 by 24 with 8 between them, and Cancel ends
        // 8 short of the client area's right and lower edges (362 - 354, 283 - 275).
        EXPECT_EQ(W.ButtonCancel->BoundsRect(), (TRect{278, 251, 354, 275}));
        EXPECT_EQ(W.ButtonOk->BoundsRect(), (TRect{194, 251, 270, 275}));
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetTime("Value", Value, 0, 0, 9));
}

} // namespace
