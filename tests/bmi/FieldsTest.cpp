// What the fields make of texts whose value cannot be computed or that give none,
// and that the three fields never disagree.

#include "tests/bmi/BMIForm.h"

#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/ProblemTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using BMIFields = BMIFormTest;

using test::ProblemTexts;
using test::TProblemText;

// Typed key by key into each field, every such text greys the field with its message as the
// hint and the field's default in place of its value; no error reaches the application, and a
// good text afterwards clears the mark.
TEST_F(BMIFields, AValueThatCannotBeComputedMarksTheField) {
    for (const TProblemText& C : ProblemTexts) {
        SCOPED_TRACE(C.Text);
        Form->EditWeight->SetText("75");
        Form->EditHeight->SetText("");
        SimulateTyping(*Form->EditHeight, C.Text);
        ASSERT_EQ(Form->EditHeight->Text(), C.Text);
        EXPECT_TRUE(Greyed(*Form->EditHeight));
        EXPECT_TRUE(Form->EditHeight->ShowHint());
        EXPECT_NE(Form->EditHeight->Hint().find(C.Message), std::string::npos) << Form->EditHeight->Hint();
        EXPECT_EQ(Form->EditBMI->Text().substr(0, 7), "23.1481") << "the index of the default height";

        Form->EditHeight->SetText("200");
        Form->EditWeight->SetText("");
        SimulateTyping(*Form->EditWeight, C.Text);
        EXPECT_TRUE(Greyed(*Form->EditWeight));
        EXPECT_NE(Form->EditWeight->Hint().find(C.Message), std::string::npos) << Form->EditWeight->Hint();
        EXPECT_EQ(Form->EditBMI->Text(), "18.75") << "the index of the default weight";

        Form->EditBMI->SetText("");
        SimulateTyping(*Form->EditBMI, C.Text);
        EXPECT_TRUE(Greyed(*Form->EditBMI));
        EXPECT_NE(Form->EditBMI->Hint().find(C.Message), std::string::npos) << Form->EditBMI->Hint();
        EXPECT_EQ(Form->EditWeight->Text(), "90") << "the weight of the default index";

        Form->EditHeight->SetText("180");
        EXPECT_TRUE(Normal(*Form->EditHeight));
        EXPECT_EQ(Form->EditHeight->Hint(), "");
    }
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// Typing goes on through a text that cannot be computed on its way: every key arrives.
TEST_F(BMIFields, TypingGoesOnThroughAValueThatCannotBeComputed) {
    Form->EditHeight->SetText("");
    SimulateTyping(*Form->EditHeight, "ln(0");
    EXPECT_TRUE(Greyed(*Form->EditHeight));
    SimulateTyping(*Form->EditHeight, ".5)+170");
    EXPECT_EQ(Form->EditHeight->Text(), "ln(0.5)+170");
    EXPECT_TRUE(Normal(*Form->EditHeight));
    // 170 + ln 0.5 cm
    EXPECT_NEAR(std::strtod(Form->EditBMI->Text().c_str(), nullptr), 26.1644849287360, 1e-4) << Form->EditBMI->Text();
    EXPECT_TRUE(Errors.empty());
}

// The weight and the index always belong together: of the two, the one typed last stays and the
// other follows the height, so a weight the field does not show never gives the index.
TEST_F(BMIFields, TheFieldsNeverDisagree) {
    Form->EditHeight->SetText("0");
    Form->EditBMI->SetText("25");
    EXPECT_EQ(Form->EditWeight->Text(), "N/A");
    Form->EditHeight->SetText("180");
    EXPECT_EQ(Form->EditWeight->Text(), "81");
    EXPECT_EQ(Form->EditBMI->Text(), "25");
    // The index typed last stays, and the weight follows every height.
    Form->EditHeight->SetText("200");
    EXPECT_EQ(Form->EditWeight->Text(), "100");
    EXPECT_EQ(Form->EditBMI->Text(), "25");
    Form->EditHeight->SetText("");
    SimulateTyping(*Form->EditHeight, "160");
    EXPECT_EQ(Form->EditWeight->Text(), "64");
    EXPECT_EQ(Form->EditBMI->Text(), "25");
    // A weight typed while the height is 0 is shown: it gives the index once there is a height.
    Form->EditHeight->SetText("0");
    Form->EditBMI->SetText("30");
    Form->EditWeight->SetText("90");
    EXPECT_EQ(Form->EditBMI->Text(), "N/A");
    Form->EditHeight->SetText("150");
    EXPECT_EQ(Form->EditWeight->Text(), "90");
    EXPECT_EQ(Form->EditBMI->Text(), "40");
    for (const TLabeledEdit* Edit : {Form->EditHeight, Form->EditWeight, Form->EditBMI}) EXPECT_TRUE(Normal(*Edit));
    EXPECT_TRUE(Errors.empty());
}

// A height so small that its square in metres underflows gives neither an index nor a weight: the
// computed field shows "N/A", greyed with the fault as its hint, as a text that cannot be
// computed is, and the height itself, a value like any other, stays normal.
TEST_F(BMIFields, AHeightWhoseSquareUnderflowsGreysTheComputedField) {
    // The square a denormal (the index would overflow), the square 0, and a height far inside the range.
    for (const char* Height : {"1e-2470", "1e-2480", "1e-4000"}) {
        SCOPED_TRACE(Height);
        Form->EditWeight->SetText("75");
        Form->EditHeight->SetText(Height);
        EXPECT_TRUE(Normal(*Form->EditHeight));
        EXPECT_EQ(Form->EditBMI->Text(), "N/A");
        EXPECT_TRUE(Greyed(*Form->EditBMI));
        EXPECT_TRUE(Form->EditBMI->ShowHint());
        EXPECT_EQ(Form->EditBMI->Hint(), "[Error] Floating point underflow.");

        // An index typed now gives no weight either.
        Form->EditBMI->SetText("25");
        EXPECT_TRUE(Normal(*Form->EditBMI));
        EXPECT_EQ(Form->EditWeight->Text(), "N/A");
        EXPECT_TRUE(Greyed(*Form->EditWeight));
        EXPECT_EQ(Form->EditWeight->Hint(), "[Error] Floating point underflow.");

        // A height that can be squared clears both.
        Form->EditHeight->SetText("180");
        EXPECT_EQ(Form->EditWeight->Text(), "81");
        EXPECT_TRUE(Normal(*Form->EditWeight));
        EXPECT_EQ(Form->EditWeight->Hint(), "");
        Form->EditWeight->SetText("75");
        EXPECT_EQ(Form->EditBMI->Text().substr(0, 7), "23.1481");
        EXPECT_TRUE(Normal(*Form->EditBMI));
        EXPECT_FALSE(Form->EditBMI->ShowHint());
    }
    // A square that the format still holds can give an index that it does not.
    Form->EditWeight->SetText("2147483647");
    Form->EditHeight->SetText("1e-2462");
    EXPECT_EQ(Form->EditBMI->Text(), "N/A");
    EXPECT_TRUE(Greyed(*Form->EditBMI));
    EXPECT_EQ(Form->EditBMI->Hint(), "[Error] Floating point overflow.");
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

} // namespace
