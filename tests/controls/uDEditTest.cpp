/*
 * Sends simulated key presses to single-line and multi-line edits and checks the text, the
 * selection and which handlers ran. One template runs a table of shift states against both control
 * types, and a plain edit serves as the comparison. The remaining tests cover ordinary typing,
 * double buffering and the colours that mark invalid input.
 */
#include "controls/uDEdit.h"

#include "controls/uDMemo.h"
#include "graphics/uColor.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"

#include <gtest/gtest.h>

namespace {

class EditKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes GoogleTest skip the test body, so no test runs with a null
        // Form.
        ASSERT_TRUE(Application().Initialize()) << "the window tests need a display (run them under xvfb-run)";
        Form = MakeForm<TForm>();
    }
    TComponentPtr<TForm> Form;
};

struct KeyCase {
    const char* Name;
    TShiftState Shift;
    bool SelectsAll;
};

// Ctrl has to be the sole state flag. One more key or a held mouse button makes it an ordinary key
// press that reaches OnKeyDown.
const KeyCase KeyCases[] = {
    {"Ctrl+A", ssCtrl, true},
    {"Ctrl+Shift+A", ssCtrl | ssShift, false},
    {"Ctrl+Alt+A", ssCtrl | ssAlt, false},
    {"Ctrl+A with the left button down", ssCtrl | ssLeft, false},
};

template <class T> void CheckCtrlA(TForm& Form, const std::string& Text) {
    for (const KeyCase& C : KeyCases) {
        // A fresh control for each case keeps a selection from carrying over into the next.
        auto* Edit = Form.Make<T>();
        Edit->SetParent(&Form);
        Edit->SetText(Text);
        // The caret starts away from 0, so a SelStart of 0 afterwards proves that the selection
        // was made.
        Edit->SetSelStart(1);
        int Seen = 0;
        Edit->OnKeyDown = [&Seen](TObject*, U2& Key, TShiftState) {
            EXPECT_EQ(Key, 'A');
            ++Seen;
        };
        // "\x01" is the control character that Ctrl+A produces. The text must stay unchanged, so
        // it may not be inserted.
        SimulateKeyPress(*Edit, 'A', C.Shift, "\x01");
        EXPECT_EQ(Edit->Text(), Text) << C.Name;
        if (C.SelectsAll) {
            // The shortcut is consumed before the user's handler is called.
            EXPECT_EQ(Seen, 0) << C.Name;
            EXPECT_EQ(Edit->SelStart(), 0) << C.Name;
            // The line break counts as one character: the memo's text gives 10 + 1 + 11 = 22. The
            // size in bytes fits because the texts are plain ASCII.
            EXPECT_EQ(Edit->SelLength(), static_cast<int>(Text.size())) << C.Name;
            EXPECT_EQ(Edit->SelText(), Text);
        } else {
            EXPECT_EQ(Seen, 1) << C.Name;
            EXPECT_EQ(Edit->SelLength(), 0) << C.Name;
        }
    }
}

TEST_F(EditKeys, CtrlASelectsAllInTheEdit) {
    CheckCtrlA<TDEdit>(*Form, "hello world");
}

TEST_F(EditKeys, CtrlASelectsAllInTheMemo) {
    CheckCtrlA<TDMemo>(*Form, "first line\nsecond line");
}

// Shows that select-all is added by TDEdit and TDMemo and does not come from the base control.
TEST_F(EditKeys, ThePlainEditDoesNotSelectOnCtrlA) {
    auto* Edit = Form->Make<TEdit>();
    Edit->SetParent(Form.get());
    Edit->SetText("abc");
    int Seen = 0;
    Edit->OnKeyDown = [&Seen](TObject*, U2&, TShiftState) { ++Seen; };
    SimulateKeyPress(*Edit, 'A', ssCtrl, "\x01");
    EXPECT_EQ(Seen, 1);
    EXPECT_EQ(Edit->SelLength(), 0);
}

TEST_F(EditKeys, PlainATypesTheLetter) {
    for (TCustomEdit* Edit : std::initializer_list<TCustomEdit*>{Form->Make<TDEdit>(), Form->Make<TDMemo>()}) {
        Edit->SetParent(Form.get());
        Edit->SetText("x");
        // Puts the caret behind the "x", so the typed letters are appended.
        Edit->SetSelStart(1);
        int Changes = 0, Seen = 0;
        Edit->OnChange = [&Changes](TObject*) { ++Changes; };
        Edit->OnKeyDown = [&Seen](TObject*, U2&, TShiftState) { ++Seen; };
        SimulateKeyPress(*Edit, 'A', 0, "a");
        SimulateKeyPress(*Edit, 'A', ssShift, "A");
        EXPECT_EQ(Edit->Text(), "xaA");
        EXPECT_EQ(Seen, 2);
        EXPECT_EQ(Changes, 2);
    }
}

TEST_F(EditKeys, TheEditIsDoubleBuffered) {
    TDEdit Edit(nullptr);
    EXPECT_TRUE(Edit.DoubleBuffered);
}

TEST_F(EditKeys, MarkInvalidInputSetsAndClearsTheColours) {
    TDEdit Edit(nullptr);
    TDMemo Memo(nullptr);
    for (TControl* Control : {static_cast<TControl*>(&Edit), static_cast<TControl*>(&Memo)}) {
        // Starts from colours that neither state uses, so every value checked below must come from
        // MarkInvalidInput.
        Control->SetColor(clYellow);
        TFont Font = Control->Font();
        Font.Color = clRed;
        Control->SetFont(Font);

        MarkInvalidInput(*Control, true);
        EXPECT_EQ(Control->Font().Color, clGrayText);
        EXPECT_EQ(Control->Color(), ContrastColor(clGrayText));
        EXPECT_EQ(Control->Color(), clWhite);
        // Marking twice must give the same result as marking once.
        MarkInvalidInput(*Control, true);
        EXPECT_EQ(Control->Color(), clWhite);

        // Valid means the normal input colours, not the ones before the mark.
        MarkInvalidInput(*Control, false);
        EXPECT_EQ(Control->Font().Color, clWindowText);
        EXPECT_EQ(Control->Color(), clWindow);
    }
}

} // namespace
