/*
 * Drives the text window through GetStr: the user's actions are queued, GetStr runs them in its
 * modal loop, and the test then checks the result and the caller's string. Only OK may change that
 * string. Tests also cover the buttons that restore the current and default text, the length limit
 * and password masking. Masking is checked by comparing pixels from two separate showings of the
 * window.
 */
#include "frame/uGetStr.h"

#include "controls/uDButton.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/PasswordEdit.h"
#include "platform/ui/TextBound.h"
#include "tests/frame/WindowShot.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class TextWindow : public WindowTest {
protected:
    void TearDown() override {
        // A failed assertion may leave the window showing, and it has to be gone before the base
        // class cleans up.
        if (TfGetStr* W = GetStrWindow(); W && W->Visible()) W->Hide();
        WindowTest::TearDown();
    }

    // Runs the user's part inside the modal loop of the next GetStr.
    static void WhileShown(std::function<void(TfGetStr&)> User) {
        // Queued before GetStr is called, because that call returns only after the passed code has
        // closed the window.
        QueueMainThreadCall([User = std::move(User)] {
            TfGetStr* W = GetStrWindow();
            ASSERT_NE(W, nullptr);
            ASSERT_TRUE(W->Visible());
            User(*W);
        });
    }
};

TEST_F(TextWindow, TypedTextIsReturnedOnOkAndCancelKeepsTheOld) {
    std::string Text = "http://a.example/";
    WhileShown([](TfGetStr& W) {
        EXPECT_EQ(W.Caption(), "Custom Web Address");
        EXPECT_EQ(W.EditInput->Text(), "http://a.example/");
        // All 17 characters of the address are selected, so typing replaces them.
        EXPECT_EQ(W.EditInput->SelLength(), 17);
        // Zero means no limit, which is what a call without a length gets.
        EXPECT_EQ(W.EditInput->MaxLength(), 0);
        EXPECT_FALSE(PasswordMode(*W.EditInput));
        SaveWindowShot(W, "GetStr");
        W.EditInput->SelectAll();
        SimulateTyping(*W.EditInput, "b.org");
        EXPECT_EQ(W.EditInput->Text(), "b.org");
        W.ButtonOK->Click();
    });
    EXPECT_TRUE(GetStr("&Custom Web Address", Text, "http://d.example/"));
    EXPECT_EQ(Text, "b.org");

    WhileShown([](TfGetStr& W) {
        W.EditInput->SetText("lost");
        W.ButtonCancel->Click();
    });
    EXPECT_FALSE(GetStr("Address", Text, ""));
    EXPECT_EQ(Text, "b.org");

    WhileShown([](TfGetStr& W) {
        W.EditInput->SetText("lost too");
        // Closing without a button is treated like Cancel, so the typed text is lost.
        W.Close();
    });
    EXPECT_FALSE(GetStr("Address", Text, ""));
    EXPECT_EQ(Text, "b.org");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TextWindow, CurAndDefRestoreAndAreEnabledOnlyWhenTheyChangeSomething) {
    std::string Text = "same";
    WhileShown([](TfGetStr& W) {
        // The text equals the default: both buttons are off.
        EXPECT_FALSE(W.ButtonCur->Enabled());
        EXPECT_FALSE(W.ButtonDef->Enabled());
        // End drops the initial selection and puts the caret behind the text; otherwise the x
        // would replace "same" and not give "samex".
        SimulateKeyPress(*W.EditInput, VK_END, 0);
        SimulateTyping(*W.EditInput, "x");
        EXPECT_EQ(W.EditInput->Text(), "samex");
        EXPECT_TRUE(W.ButtonCur->Enabled());
        EXPECT_TRUE(W.ButtonDef->Enabled());
        // Case counts.
        W.EditInput->SetText("SAME");
        EXPECT_TRUE(W.ButtonDef->Enabled());
        W.ButtonDef->Click();
        EXPECT_EQ(W.EditInput->Text(), "same");
        // Restoring selects the text again, so the user can type over it at once.
        EXPECT_EQ(W.EditInput->SelLength(), 4);
        EXPECT_FALSE(W.ButtonDef->Enabled());
        W.ButtonOK->Click();
    });
    EXPECT_TRUE(GetStr("Name", Text, "same"));

    Text = "start";
    WhileShown([](TfGetStr& W) {
        // The text still equals the starting value, so only the default button has something to
        // change. After it is used, the two swap roles.
        EXPECT_FALSE(W.ButtonCur->Enabled());
        EXPECT_TRUE(W.ButtonDef->Enabled());
        W.ButtonDef->Click();
        EXPECT_EQ(W.EditInput->Text(), "default");
        EXPECT_TRUE(W.ButtonCur->Enabled());
        W.ButtonCur->Click();
        EXPECT_EQ(W.EditInput->Text(), "start");
        EXPECT_FALSE(W.ButtonCur->Enabled());
        W.ButtonDef->Click();
        W.ButtonOK->Click();
    });
    EXPECT_TRUE(GetStr("Name", Text, "default"));
    EXPECT_EQ(Text, "default");
}

TEST_F(TextWindow, PasswordIsMaskedAndTheRealTextReturnedWithinTheLimit) {
    std::string Text = "ab";
    std::vector<std::uint32_t> Hidden;
    WhileShown([&](TfGetStr& W) {
        EXPECT_TRUE(PasswordMode(*W.EditInput));
        EXPECT_EQ(W.EditInput->MaxLength(), 4);
        W.EditInput->SelectAll();
        SimulateTyping(*W.EditInput, "secret");
        // The limit of 4 lets in "secr" and refuses the last two of the six keys. Text gives the
        // real characters even though the edit shows mask signs.
        EXPECT_EQ(W.EditInput->Text(), "secr");
        // The caret is put at the end in both showings, so that its place cannot make the pictures
        // differ.
        W.EditInput->SetSelStart(4);
        const TRect R = W.EditInput->BoundsRect();
        Hidden = W.ReadPixels(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
        SaveWindowShot(W, "GetStrPassword");
        W.ButtonOK->Click();
    });
    EXPECT_TRUE(GetStr("Password", Text, "", 4, true));
    EXPECT_EQ(Text, "secr");

    // The same edit showing four of the toolkit's mask signs in plain mode looks the same.
    std::string Stars = "\u2022\u2022\u2022\u2022";
    WhileShown([&](TfGetStr& W) {
        EXPECT_FALSE(PasswordMode(*W.EditInput));
        // Positions count UTF-8 bytes: four mask signs of 3 bytes each put the end at 12.
        W.EditInput->SetSelStart(12);
        const TRect R = W.EditInput->BoundsRect();
        // Equal pixels show that the masked edit draws one sign per character and nothing of the
        // text itself.
        EXPECT_EQ(W.ReadPixels(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top), Hidden);
        W.ButtonCancel->Click();
    });
    // Caption and limit are the same as in the first showing, so that only the password flag and
    // the text differ.
    EXPECT_FALSE(GetStr("Password", Stars, "", 4, false));
    // Two empty pictures would also compare equal, so the first must have had pixels in it.
    EXPECT_FALSE(Hidden.empty());
    // The keys past the limit were refused, with one message for both.
    EXPECT_EQ(Errors, std::vector<std::string>{platform::FieldFullText(4)});
}

} // namespace
