/*
 * Drives the number window through GetNumber and checks which value the caller ends up with. Modal
 * tests queue the user's actions first, and GetNumber runs them in its own loop until a button or
 * Close ends it. In the callback form GetNumber returns at once and reports go to the shared
 * Applied list. The edit, track bar, arrows and limit buttons all set one current value, so tests
 * change one of them and read the others. The last test reaches the same window through saving a
 * JPEG picture.
 */
#include "frame/uGetInt.h"

#include "base/uFiles.h"
#include "controls/uDButton.h"
#include "controls/uDMemo.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/Application.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

// The unnamed namespace lets this list and Record share their names with those of other test
// sources. The list is cleared in SetUp, and again by tests that open the window more than once.
std::vector<S8> Applied;
void Record(S8 Value) {
    Applied.push_back(Value);
}

class NumberWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Applied.clear();
    }
    void TearDown() override {
        // A failed assertion can leave the window open, above all in the callback form, where no
        // loop waits for it to close.
        if (TfGetInt* W = GetNumberWindow(); W && W->Visible()) W->Hide();
        WindowTest::TearDown();
    }

    // Runs the user's part inside the modal loop of the next GetNumber.
    static void WhileShown(std::function<void(TfGetInt&)> User) {
        // Queued first because GetNumber blocks until the window closes, so the passed code has to
        // press a button or close the window itself.
        QueueMainThreadCall([User = std::move(User)] {
            TfGetInt* W = GetNumberWindow();
            ASSERT_NE(W, nullptr);
            ASSERT_TRUE(W->Visible());
            User(*W);
        });
    }
    static std::string ErrorText(const TfGetInt& W) { return W.EditError->Text(); }
};

TEST_F(NumberWindow, TypedExpressionIsAcceptedOnOk) {
    S8 Value = 7;
    std::string Caption;
    WhileShown([&](TfGetInt& W) {
        Caption = W.Caption();
        EXPECT_EQ(W.EditInput->Text(), "7");
        // The initial text is fully selected, so that typing replaces it.
        EXPECT_EQ(W.EditInput->SelLength(), 1);
        W.EditInput->SetText("10*5");
        EXPECT_EQ(W.NowValue(), 50);
        EXPECT_EQ(W.TrackBar->Position(), 50);
        EXPECT_EQ(W.LabelNow->Caption(), "50");
        EXPECT_EQ(ErrorText(W), "");
        // The text stays as typed.
        EXPECT_EQ(W.EditInput->Text(), "10*5");
        W.ButtonOk->Click();
    });
    // The numbers are minimum, default and maximum, in that order. The ampersand marks a menu
    // shortcut and is removed from the window caption.
    EXPECT_TRUE(GetNumber("&Zoom To", Value, 1, 10, 100));
    EXPECT_EQ(Value, 50);
    EXPECT_EQ(Caption, "Zoom To");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(NumberWindow, OutOfRangeIsClampedAndBadTextKeepsTheValue) {
    S8 Value = 500; // clamped to the maximum before the window shows
    WhileShown([&](TfGetInt& W) {
        EXPECT_EQ(W.CurValue(), 100);
        EXPECT_EQ(W.EditInput->Text(), "100");
        // A number outside the range is accepted at the nearest limit, 100 here and 1 for -3, but
        // the error text still tells the user.
        W.EditInput->SetText("1000");
        EXPECT_EQ(W.NowValue(), 100);
        EXPECT_NE(ErrorText(W), "");
        W.EditInput->SetText("-3");
        EXPECT_EQ(W.NowValue(), 1);
        // 40 is entered first so that the next check can tell keeping the last valid value from
        // falling back to a limit.
        W.EditInput->SetText("40");
        W.EditInput->SetText("abc");
        EXPECT_EQ(W.NowValue(), 40);
        EXPECT_NE(ErrorText(W), "");
        EXPECT_EQ(ErrorText(W), "[Error] (1, 1..4): Undeclared identifier 'abc'");
        W.EditInput->SetText("1/0");
        // Division by zero does not count as bad text: the value goes to the maximum, 100, and
        // does not stay at 40.
        EXPECT_EQ(W.NowValue(), 100);
        W.EditInput->SetText("4*(");
        EXPECT_EQ(W.EditError->Lines().size(), 3u);
        W.EditInput->SetText("41");
        // The next valid text clears the error.
        EXPECT_EQ(ErrorText(W), "");
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetNumber("Value", Value, 1, 10, 100));
    EXPECT_EQ(Value, 41);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(NumberWindow, CancelKeepsTheValue) {
    S8 Value = 5;
    WhileShown([](TfGetInt& W) {
        W.EditInput->SetText("9");
        W.ButtonCancel->Click();
    });
    EXPECT_FALSE(GetNumber("Value", Value, 0, 1, 10));
    EXPECT_EQ(Value, 5);

    // Closing the window without a button counts as Cancel in the modal form.
    WhileShown([](TfGetInt& W) { W.Close(); });
    EXPECT_FALSE(GetNumber("Value", Value, 0, 1, 10));
    EXPECT_EQ(Value, 5);
}

TEST_F(NumberWindow, LimitButtonsArrowsAndDefaultOutsideTheRange) {
    S8 Value = 3;
    WhileShown([](TfGetInt& W) {
        // Maximum below the minimum is raised to it.
        EXPECT_EQ(W.MaxValue(), 2);
        EXPECT_EQ(W.CurValue(), 2);
        EXPECT_FALSE(W.ButtonMax->Enabled());
        EXPECT_FALSE(W.ButtonMin->Enabled());
        EXPECT_FALSE(W.ButtonCur->Enabled());
        EXPECT_TRUE(W.ButtonDef->Enabled());
        W.ButtonDef->Click();
        // The default button is not bound by the range: 50 is taken although the only value inside
        // is 2.
        EXPECT_EQ(W.NowValue(), 50);
        EXPECT_EQ(W.EditInput->Text(), "50");
        EXPECT_FALSE(W.ButtonDef->Enabled());
        EXPECT_TRUE(W.ButtonMin->Enabled());
        W.ButtonCur->Click();
        EXPECT_EQ(W.NowValue(), 2);
        // With both limits at 2, a step in either direction leaves the value where it is.
        W.UpDown->Step(updUp);
        EXPECT_EQ(W.NowValue(), 2);
        W.UpDown->ButtonDown().Click();
        EXPECT_EQ(W.NowValue(), 2);
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetNumber("Value", Value, 2, 50, -7));
    EXPECT_EQ(Value, 2);

    WhileShown([](TfGetInt& W) {
        W.UpDown->ButtonUp().Click();
        W.UpDown->ButtonUp().Click();
        // Two clicks from the starting 5 add 1 each.
        EXPECT_EQ(W.NowValue(), 7);
        EXPECT_EQ(W.TrackBar->Position(), 7);
        W.ButtonMin->Click();
        W.UpDown->ButtonDown().Click();
        EXPECT_EQ(W.NowValue(), 0);
        W.ButtonMax->Click();
        EXPECT_EQ(W.EditInput->Text(), "10");
        W.TrackBar->SetPosition(4);
        // Moving the bar updates the value and rewrites the edit, the opposite direction to
        // typing.
        EXPECT_EQ(W.NowValue(), 4);
        EXPECT_EQ(W.EditInput->Text(), "4");
        W.ButtonOk->Click();
    });
    // Setting the value after queuing is fine, since the queued part runs only inside GetNumber.
    Value = 5;
    EXPECT_TRUE(GetNumber("Value", Value, 0, 1, 10));
    EXPECT_EQ(Value, 4);
}

TEST_F(NumberWindow, TrackBarOfWideRanges) {
    S8 Value = 0;
    WhileShown([](TfGetInt& W) {
        EXPECT_EQ(W.TrackBar->Frequency, 53687092);
        EXPECT_EQ(W.TrackPageSize(), 53687092);
        // The bar's positions are limited to the int range, while the labels and the value keep
        // all 64 bits.
        EXPECT_EQ(W.TrackBar->Max(), INT_MAX);
        EXPECT_EQ(W.TrackBar->Min(), INT_MIN);
        EXPECT_EQ(W.LabelMax->Caption(), "9223372036854775807");
        W.EditInput->SetText("1099511627776");
        // 1099511627776 is 2 to the power of 40. The bar stops at INT_MAX, but this must not feed
        // back and cut the value.
        EXPECT_EQ(W.NowValue(), S8(1) << 40);
        EXPECT_EQ(W.TrackBar->Position(), INT_MAX);
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetNumber("Value", Value, INT64_MIN, 0, INT64_MAX));
    EXPECT_EQ(Value, S8(1) << 40);

    WhileShown([](TfGetInt& W) {
        EXPECT_EQ(W.TrackBar->Frequency, 5);
        // The marked selection is empty and sits at the starting value, 30, not at the default, 0.
        EXPECT_EQ(W.TrackSelStart(), 30);
        EXPECT_EQ(W.TrackSelEnd(), 30);
        W.ButtonCancel->Click();
    });
    Value = 30;
    EXPECT_FALSE(GetNumber("Value", Value, 0, 0, 100));
}

TEST_F(NumberWindow, ThirtyTwoBitForm) {
    S4 Value = -5;
    WhileShown([](TfGetInt& W) {
        // The lowest 32-bit value has to pass through the 64-bit window and back unchanged.
        W.EditInput->SetText("-2147483648");
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetNumber("Value", Value, INT_MIN, 0, INT_MAX));
    EXPECT_EQ(Value, INT_MIN);
}

TEST_F(NumberWindow, CallbackReportsEveryChangeAndCancelRestores) {
    S8 Value = 20;
    ASSERT_TRUE(GetNumber("Zoom", Value, 10, 15, 30, Record));
    TfGetInt* W = GetNumberWindow();
    ASSERT_NE(W, nullptr);
    EXPECT_TRUE(W->Visible());
    EXPECT_EQ(W->FormStyle(), fsStayOnTop);
    EXPECT_TRUE(W->ButtonApply->Enabled());
    EXPECT_FALSE(W->ButtonApply->Visible());
    // The starting value is reported as soon as the window opens, before the user does anything.
    EXPECT_EQ(Applied, std::vector<S8>{20});
    W->EditInput->SetText("25");
    W->ButtonMax->Click();
    EXPECT_EQ(Applied, (std::vector<S8>{20, 25, 30}));
    W->ButtonCancel->Click();
    // Cancel sends the starting 20 so that the listener can undo the changes. The caller's
    // variable was never touched; results arrive only through the callback.
    EXPECT_EQ(Applied, (std::vector<S8>{20, 25, 30, 20}));
    EXPECT_FALSE(W->Visible());
    EXPECT_EQ(Value, 20);

    // OK keeps the last value; Cancel without a change reports nothing more.
    Applied.clear();
    ASSERT_TRUE(GetNumber("Zoom", Value, 10, 15, 30, Record));
    W->ButtonMin->Click();
    W->ButtonOk->Click();
    // OK adds no report of its own here, as 10 was already sent when it was chosen.
    EXPECT_EQ(Applied, (std::vector<S8>{20, 10}));
    EXPECT_FALSE(W->Visible());
    Applied.clear();
    ASSERT_TRUE(GetNumber("Zoom", Value, 10, 15, 30, Record));
    W->ButtonCancel->Click();
    EXPECT_EQ(Applied, std::vector<S8>{20});

    // The close box keeps the last value: nothing is restored.
    Applied.clear();
    ASSERT_TRUE(GetNumber("Zoom", Value, 10, 15, 30, Record));
    W->EditInput->SetText("12");
    // Unlike Cancel, the close box sends no restoring report, so 12 remains the last value heard.
    W->DoCloseRequest();
    EXPECT_FALSE(W->Visible());
    EXPECT_EQ(Applied, (std::vector<S8>{20, 12}));

    // The modal use after it has no callback and no Apply.
    WhileShown([](TfGetInt& Form) {
        EXPECT_FALSE(Form.ButtonApply->Enabled());
        // Run while the modal form is open to show that the earlier Record callback is no longer
        // attached: Applied has to stay empty.
        Form.ButtonCurClick(nullptr);
        Form.ButtonOk->Click();
    });
    Applied.clear();
    EXPECT_TRUE(GetNumber("Zoom", Value, 10, 15, 30));
    EXPECT_TRUE(Applied.empty());
}

TEST_F(NumberWindow, ButtonRowAtTheBottomRight) {
    S8 Value = 1;
    WhileShown([](TfGetInt& W) {
        EXPECT_EQ(W.ClientWidth(), 335);
        EXPECT_EQ(W.ClientHeight(), 193);
        // Margins and gap are all 8 pixels: 335 - 327 at the right, 193 - 185 at the bottom, and
        // 251 - 243 between the buttons.
        EXPECT_EQ(W.ButtonCancel->BoundsRect(), (TRect{251, 161, 327, 185}));
        EXPECT_EQ(W.ButtonOk->BoundsRect(), (TRect{167, 161, 243, 185}));
        W.ButtonOk->Click();
    });
    EXPECT_TRUE(GetNumber("Value", Value, 0, 0, 9));
}

TEST_F(NumberWindow, JpegQualityIsAskedHereAndCancelWritesNothing) {
    // Makes saving a JPEG ask for its quality in the number window. It is taken out again at the
    // end of the test so that later saves do not open a window.
    InstallJpegQualityQuestion();
    TTempFolder Folder;
    TDBitmap Picture;
    Picture.SetSize(8, 8, clRed);
    Picture.Bar(clRed, ef16);
    struct Case {
        bool Ok;
        const char* Typed;
        int Written; // the quality the file gets; 0: no file
    };
    for (const Case& C : {Case{false, "40", 0}, Case{true, "50+10", 60}}) {
        // Converting to std::string compares the characters; comparing the two pointers would not.
        TFileName Name = Folder / (std::string(C.Typed) == "40" ? "cancelled.jpg" : "chosen.jpg");
        int Quality = 75;
        std::string Caption, Shown, Limits;
        WhileShown([&](TfGetInt& W) {
            Caption = W.Caption();
            Shown = W.EditInput->Text();
            Limits = W.LabelMin->Caption() + ".." + W.LabelMax->Caption();
            W.EditInput->SetText(C.Typed);
            (C.Ok ? W.ButtonOk : W.ButtonCancel)->Click();
        });
        // This call opens the window and so runs the queued part. The result follows the button:
        // false for Cancel, with no file written.
        EXPECT_EQ(Picture.SaveToFileEx(Name, Quality), C.Ok);
        EXPECT_EQ(Caption, "JPEG Quality");
        EXPECT_EQ(Shown, "75");
        EXPECT_EQ(Limits, "1..100");
        EXPECT_EQ(ExpandedFileExists(Name), C.Written != 0);
        if (C.Written) {
            EXPECT_EQ(Quality, C.Written);
            std::vector<U1> Expected;
            // Encoding the same picture in memory at quality 60 and comparing every byte shows
            // that the typed quality really reached the encoder, not just the variable.
            Picture.SaveToStream(Expected, "jpg", C.Written);
            EXPECT_EQ(ReadAll(Name), std::string(Expected.begin(), Expected.end()));
        }
    }
    // A negative quality is taken as it is, without the window.
    TFileName Name = Folder / "quiet.jpg";
    // No user part is queued for this save, as the window is not expected to open.
    int Quality = -80;
    EXPECT_TRUE(Picture.SaveToFileEx(Name, Quality));
    EXPECT_FALSE(GetNumberWindow() && GetNumberWindow()->Visible());
    SetJpegQualityQuestion(nullptr);
    EXPECT_TRUE(Errors.empty());
}

} // namespace
