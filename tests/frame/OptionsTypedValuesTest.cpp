// Typed numbers in the options window: a value the evaluator cannot compute, or a text that
// gives none, marks its field with the message as the hint; durations read their colons as days,
// hours, minutes and seconds, and beyond the range a message says so.

#include "frame/ufOptions.h"

#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "tests/support/ProblemTexts.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These index both Options and Params, so their order must match the rows of the Options table.
enum { oCount, oRatio, oInterval };

class OptionsTypedValues : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Window = MakeForm<TfOptions>();
        Window->Options = Options;
        Window->Params = Params;
        Window->CreateControls();
        Window->Show();
        Application().ProcessMessages();
    }
    void TearDown() override {
        // The window is released while the base fixture is still set up; left to the member's
        // destructor, it would go only after WindowTest::TearDown.
        Window.reset();
        WindowTest::TearDown();
    }
    TControl& Field(int Index) const { return *Window->OptionControl(Index); }
    // Gray text is the mark of a field whose input was not accepted.
    bool Invalid(int Index) const { return Field(Index).Font().Color == clGrayText; }

    TOptions Options = {
        {"Count", vsSpin, 0, 14, 0, 365, ""},
        {"Ratio", vsFloat, 0, 2, 0, 10, ""},
        {"Interval", vsTime, 0, 60000, 0, INT32_MAX, ""},
    };
    TParams Params = TParams(3);
    TComponentPtr<TfOptions> Window;
};

TEST_F(OptionsTypedValues, AValueThatCannotBeComputedMarksTheField) {
    for (const int Index : {oCount, oRatio})
        for (const test::TProblemText& C : test::ProblemTexts) {
            SCOPED_TRACE(std::string(C.Text) + " in " + Options[Index].Name);
            Field(Index).SetText(C.Text);
            EXPECT_TRUE(Invalid(Index));
            EXPECT_NE(Field(Index).Hint().find(C.Message), std::string::npos) << Field(Index).Hint();
            // 3 is within the limits of both fields; it must clear the mark, so each text in the
            // table starts from a valid field.
            Field(Index).SetText("3");
            EXPECT_FALSE(Invalid(Index));
        }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(OptionsTypedValues, Durations) {
    // A plain number is in seconds and the stored value in milliseconds. "1:2:3:4" is 86400 + 2 *
    // 3600 + 3 * 60 + 4 = 93784 seconds, stored as 93784000. 2147483.647 seconds is exactly the
    // largest S4; one millisecond more is stored as that limit and gets a message.
    const struct {
        const char* Text;
        S4 Stored;
        const char* Message; // nullptr for none
    } Cases[] = {
        {"1:2:3:4", 93784000, nullptr},
        {"1 : 2 : 3 : 4", 93784000, nullptr},
        {"2:00:00:00", 172800000, nullptr},
        {"2147483.647", INT32_MAX, nullptr},
        {"2147483.648", INT32_MAX, "Value 2147483648 out of range 0..2147483647"},
        {"1e10", INT32_MAX, "Value 10000000000000 out of range 0..2147483647"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        Field(oInterval).SetText(C.Text);
        Window->ApplyChanges();
        // The result is read from the fixture's own Params, so the window must write to the values
        // it was given and not to a private copy.
        EXPECT_EQ(Params[oInterval].Num, C.Stored);
        EXPECT_EQ(Invalid(oInterval), C.Message != nullptr);
        if (C.Message) {
            EXPECT_NE(Field(oInterval).Hint().find(C.Message), std::string::npos) << Field(oInterval).Hint();
        }
    }
    EXPECT_TRUE(Errors.empty());
}

} // namespace
