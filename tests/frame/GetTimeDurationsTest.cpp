// Durations typed into the time window: colons separate days, hours, minutes and seconds with
// blanks or without, the whole unsigned range of milliseconds is accepted, and beyond it a
// message says so.

#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDMemo.h"
#include "frame/uGetTime.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class TimeWindowDurations : public WindowTest {
protected:
    void TearDown() override {
        if (TfGetTime* W = GetTimeWindow(); W && W->Visible()) W->Hide();
        WindowTest::TearDown();
    }
};

TEST_F(TimeWindowDurations, TypedDurationsOverTheWholeRange) {
    const struct {
        const char* Text;
        S8 Expected;
        const char* Message; // part of the message shown, nullptr for none
    } Cases[] = {
        {"1:2:3:4", 93784000, nullptr},
        {"1 : 2 : 3 : 4", 93784000, nullptr},
        {"2:00:00:00", 172800000, nullptr},
        {"1:30", 90000, nullptr},
        {"2147483.648", 2147483648LL, nullptr},
        {"4294967.295", 4294967295LL, nullptr},
        {"4294967.296", 4294967295LL, "Value 4294967296 out of range 0..4294967295"},
        {"1e10", 4294967295LL, "Value 10000000000000 out of range 0..4294967295"},
    };
    U4 Value = 0;
    QueueMainThreadCall([&] {
        TfGetTime* W = GetTimeWindow();
        ASSERT_NE(W, nullptr);
        for (const auto& C : Cases) {
            SCOPED_TRACE(C.Text);
            W->EditInput->SetText(C.Text);
            EXPECT_EQ(W->NowValue(), C.Expected);
            if (C.Message)
                EXPECT_NE(W->EditError->Text().find(C.Message), std::string::npos) << W->EditError->Text();
            else
                EXPECT_EQ(W->EditError->Text(), "");
        }
        W->EditInput->SetText("3000000");
        W->ButtonOk->Click();
    });
    EXPECT_TRUE(GetTime("Interval", Value, 0u, 0u, 4294967295u));
    EXPECT_EQ(Value, 3000000000u);
    EXPECT_TRUE(Errors.empty());
}

} // namespace
