// The message window on a desktop set for larger text (Xft.dpi 144): a list too long for the
// screen scrolls, and what shows of it ends with a whole line.

#include "frame/uMsgDlg.h"

#include "controls/uDButton.h"
#include "controls/uDTimer.h"
#include "platform/ui/Application.h"
#include "platform/ui/DisplayScale.h"
#include "tests/support/ScaledDisplay.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/ShownWindow.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace {

// The rows of screen pixels of the memo's text area from Top (units) down to its frame's lower
// edge in which anything is drawn: a pixel that differs from the row's first, on the memo's face
// left of the text (or on the lower edge, which is one colour). None while the window is not on
// the screen or no picture of it could be taken.
std::optional<int> ShownRowsBelow(const std::string& Display, TfMsgDlg& W, int Top) {
    TMsgMemo& M = *W.MemoMsg;
    const std::optional<TClientWindow> Shown = ShownWindow(W.Caption(), "");
    if (!Shown) return std::nullopt;
    const int Face = platform::UnitsToPixels(M.Left() + 1) + 1;
    const int Right = platform::UnitsToPixels(M.Left() + 3 + M.TextAreaWidth());
    // To the frame's lower edge, which a line drawn too low would cross.
    const int From = platform::UnitsToPixels(Top), To = platform::UnitsToPixels(M.Top() + M.Height()) - 1;
    if (To <= From) return 0;
    const auto Pixels = test::ScreenPixels(Display, Shown->Left + Face, Shown->Top + From, Right - Face, To - From);
    const std::size_t Row = std::size_t(Right - Face);
    if (Pixels.size() != Row * std::size_t(To - From)) return std::nullopt;
    int Rows = 0;
    for (std::size_t Y = 0; (Y + 1) * Row <= Pixels.size(); ++Y) {
        const auto Begin = Pixels.begin() + long(Y * Row);
        if (std::any_of(Begin, Begin + long(Row), [&](std::uint32_t P) { return P != *Begin; })) ++Rows;
    }
    return Rows;
}

int DrawnRowsBelow(const std::string& Display, TfMsgDlg& W, int Top) {
    const std::optional<int> Rows = ShownRowsBelow(Display, W, Top);
    EXPECT_TRUE(Rows.has_value()) << "no picture of the window on the screen";
    return Rows.value_or(0);
}

// A list of 40 rows as lines of the text, and the same list as one highlighted parameter (bold,
// whose lines reach higher).
TEST(MsgDlgScaled, AListTallerThanTheScreenShowsWholeLinesOnly) {
    TScaledDisplay Display(144);
    ASSERT_EQ(Display.WhyNot(), "");
    ASSERT_GT(platform::DisplayScale(), 1.4);
    std::string List;
    for (int Row = 1; Row <= 40; ++Row)
        List += "\napp" + std::to_string(Row) + ": HTTP/1.1 404 Not Found (http://127.0.0.1:8080/software/app" +
                std::to_string(Row) + "/version.txt)";
    struct TCase {
        std::string Text;
        TArrayOfString Params;
    };
    for (const TCase& C : {TCase{"Can not receive the published version of:" + List, {}},
                           TCase{"Can not receive the published version of:\n%1", {List.substr(1)}}}) {
        SCOPED_TRACE(C.Params.empty() ? "lines of the text" : "one parameter");
        FreeMessageList();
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
            // Shown, the window is painted once the window system exposes it: the screen is read
            // once the last line shows there.
            EXPECT_TRUE(test::WaitUntil(
                [&] {
                    Application().ProcessMessages();
                    return ShownRowsBelow(Display.Display(), *W, M.Top() + 2 + (Visible - 1) * M.LineHeight())
                               .value_or(0) > 0;
                },
                std::chrono::seconds(10)))
                << "the window is not painted";
            // Drawn: nothing below the last whole line, at the top of the list and scrolled to its end.
            for (int Scroll : {0, int(M.Lines().size())}) {
                SCOPED_TRACE(Scroll);
                M.ScrollBy(Scroll);
                Application().ProcessMessages();
                EXPECT_EQ(DrawnRowsBelow(Display.Display(), *W, M.Top() + 2 + Visible * M.LineHeight()), 0)
                    << "a cut line at the end";
                EXPECT_GT(DrawnRowsBelow(Display.Display(), *W, M.Top() + 2 + (Visible - 1) * M.LineHeight()), 0)
                    << "the last line shows";
            }
            W->FButtons[0]->Click();
        };
        AddMessage(C.Text, C.Params, false, mlWarning, {"OK"}, 15);
        EXPECT_TRUE(Seen);
        Poll.reset();
    }
    FreeMessageList();
}

} // namespace
