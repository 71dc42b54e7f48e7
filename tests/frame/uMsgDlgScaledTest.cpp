// The message window on a desktop set for larger text (Xft.dpi 144): a list too long for the
// screen scrolls, and what shows of it ends with a whole line.

#include "frame/uMsgDlg.h"

#include "controls/uDButton.h"
#include "controls/uDTimer.h"
#include "platform/ui/DisplayScale.h"
#include "tests/frame/WindowShot.h"
#include "tests/support/ScaledDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

bool Ink(std::uint32_t Pixel) {
    return ((Pixel >> 16) & 0xFF) < 0x80 && ((Pixel >> 8) & 0xFF) < 0x80 && (Pixel & 0xFF) < 0x80;
}

// The rows of pixels of the memo's text area from Top (units) to its lower edge that hold ink.
int InkRowsBelow(TfMsgDlg& W, int Top) {
    TMsgMemo& M = *W.MemoMsg;
    const int Left = platform::UnitsToPixels(M.Left() + 3), Width = platform::UnitsToPixels(M.TextAreaWidth());
    const int From = platform::UnitsToPixels(Top), To = platform::UnitsToPixels(M.Top() + M.Height() - 2);
    if (To <= From || Width <= 0) return 0;
    const auto Pixels = W.ReadPixels(Left, From, Width, To - From);
    EXPECT_EQ(Pixels.size(), std::size_t(Width) * std::size_t(To - From));
    int Rows = 0;
    for (std::size_t Row = 0; Row * std::size_t(Width) < Pixels.size(); ++Row) {
        const auto Begin = Pixels.begin() + long(Row * std::size_t(Width));
        if (std::any_of(Begin, Begin + Width, Ink)) ++Rows;
    }
    return Rows;
}

TEST(MsgDlgScaled, AListTallerThanTheScreenShowsWholeLinesOnly) {
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    ASSERT_GT(platform::DisplayScale(), 1.4);
    FreeMessageList();
    std::string Text = "Can not receive the published version of:";
    for (int Row = 1; Row <= 40; ++Row)
        Text += "\napp" + std::to_string(Row) + ": HTTP/1.1 404 Not Found (http://127.0.0.1:8080/software/app" +
                std::to_string(Row) + "/version.txt)";
    bool Seen = false;
    auto Poll = std::make_unique<TDTimer>(nullptr);
    TDTimer* P = Poll.get();
    P->SetInterval(1);
    P->OnTimer = [&, P, Tries = 0](TObject*) mutable {
        TfMsgDlg* W = MsgDlg();
        const bool Ready = W && W->Visible() && W->ModalResult == mrNone;
        if (!Ready && ++Tries < 5000) return;
        P->SetEnabled(false);
        ASSERT_TRUE(Ready) << "no window";
        Seen = true;
        TMsgMemo& M = *W->MemoMsg;
        EXPECT_TRUE(M.ScrollBar()) << "41 lines do not fit the screen";
        const int Visible = M.VisibleLines();
        ASSERT_LT(Visible, int(M.Lines().size()));
        // The lines shown fill the memo: no room for a part of one more.
        const int Below = M.Height() - 4 - Visible * M.LineHeight();
        EXPECT_GE(Below, 0);
        EXPECT_LT(Below, M.LineHeight() / 2) << "a line's height left empty at the end";
        // Drawn: nothing below the last whole line, at the top of the list and scrolled to its end.
        for (int Scroll : {0, int(M.Lines().size())}) {
            SCOPED_TRACE(Scroll);
            M.ScrollBy(Scroll);
            EXPECT_EQ(InkRowsBelow(*W, M.Top() + 2 + Visible * M.LineHeight()), 0) << "a cut line at the end";
            EXPECT_GT(InkRowsBelow(*W, M.Top() + 2 + (Visible - 1) * M.LineHeight()), 0) << "the last line shows";
        }
        SaveWindowShot(*W, "MsgDlgScaledList");
        W->FButtons[0]->Click();
    };
    AddMessage(Text, {}, false, mlWarning, {"OK"}, 15);
    EXPECT_TRUE(Seen);
    Poll.reset();
    FreeMessageList();
}

} // namespace
