/*
 * Keeps a list of posted messages with their answers and shows them in one modal window, where
 * they can be answered and browsed. AddMessage goes to the main thread, looks for an earlier
 * answer to reuse, otherwise appends the message, and runs the window unless one is open or
 * messages are suppressed. It returns the index of the pressed button, or -1 for no answer. After
 * an answer the window walks on to unanswered messages posted meanwhile, so one run can settle
 * several. List, global rule, window and run flag share one static object.
 */
#include "frame/uMsgDlg.h"

#include "base/uDictionary.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "controls/uDButton.h"
#include "controls/uDEdit.h"
#include "controls/uDLabel.h"
#include "controls/uDTimer.h"
#include "controls/uDWinControl.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "frame/uWave.h"
#include "graphics/uColor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/InputGuard.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

// Run, when set, takes the place of the real window. Running is up for the whole of a run, so a
// message posted before the window is visible, or during a replacement run, is queued instead of
// opening another.
struct TUnit {
    std::vector<TIgnore> List;
    TIgnoreAll Global = iaNone;
    TComponentPtr<TfMsgDlg> Window;
    TMessageDialogRun Run;
    bool Running = false;
};

TUnit& Unit() {
    static TUnit U;
    return U;
}

// Red is the low byte: MakeRGB(32, 96, 200) gives 0xC86020.
constexpr TColor MakeRGB(int R, int G, int B) {
    return TColor(R | (G << 8) | (B << 16));
}

// Gives the text as drawn, for measuring: "&OK" becomes "OK" and "A && B" becomes "A & B". A
// single "&" at the very end stays.
std::string WithoutAccelerators(const std::string& Caption) {
    std::string R;
    for (std::size_t I = 0; I < Caption.size(); ++I) {
        if (Caption[I] == '&' && I + 1 < Caption.size()) ++I;
        R += Caption[I];
    }
    return R;
}

void PlayLevelSound(TMessageLevel Level) {
    switch (Level) {
    case mlConfirmation: PlayWinSound(snQuestion); break;
    case mlDebug:
    case mlInformation:
    case mlWarning: PlayWinSound(snExclamation); break;
    case mlError:
    case mlFatalError: PlayWinSound(snHand); break;
    case mlNone: break;
    }
}

// The real window's modal run; the window is freed after it.
void RunWindow(int FirstOfShowing) {
    ShowMessageDialog(FirstOfShowing);
    // Moved out first, so the shared pointer is already empty while the window is being destroyed,
    // and MsgDlg cannot hand out a half-destroyed one.
    TComponentPtr<TfMsgDlg> Freed = std::move(Unit().Window);
    Freed.reset();
}

} // namespace

// The drawn parts of the window.

void TMsgPane::Paint(const TDeviceContext& DC) {
    // Drawing at 0, 0 matches the window because the pane starts at its origin. Under any parent
    // but a TDForm the plain painting is used.
    auto* Form = dynamic_cast<TDForm*>(Parent());
    if (!Form) return TCustomControl::Paint(DC);
    Form->UpdateBackBitmap(false);
    Form->BackBitmap().DrawToDC(DC, 0, 0);
}

void TMsgIcon::FillBitmap() {
    TDWinControl::FillBitmap();
    TDBitmap& B = Bitmap();
    if (auto* Form = dynamic_cast<TDForm*>(Parent())) {
        Form->UpdateBackBitmap(false);
        // Copies the piece of the window's background that lies under the icon, so the sign seems
        // to stand directly on the gradient.
        B.Bmp(0, 0, &Form->BackBitmap(), TRect{Left(), Top(), Left() + Width(), Top() + Height()}, ef16);
    }
    if (FLevel == mlNone || B.Empty()) return;
    TCanvas& C = B.Canvas();
    const int S = std::min(B.Width(), B.Height());
    auto Disc = [&](TColor Fill) {
        std::vector<TPoint> P;
        // The circle is a polygon of 40 corners. With S = 32 the centre is 16 and the radius 15,
        // which leaves a pixel for the outline.
        for (int I = 0; I < 40; ++I) {
            const double A = I * 2 * std::numbers::pi / 40;
            P.push_back({int(std::lround(S / 2.0 + (S / 2.0 - 1) * std::cos(A))),
                         int(std::lround(S / 2.0 + (S / 2.0 - 1) * std::sin(A)))});
        }
        C.Brush.Color = Fill;
        C.Brush.Style = bsSolid;
        C.Pen.Color = DarkerColor(Fill);
        C.Polygon(P);
    };
    auto Sign = [&](const std::string& Text, TColor Color) {
        C.Font.Name = "Arial";
        // A negative height sets the size of the characters without the leading: S = 32 gives -21.
        C.Font.SetHeight(-(S * 2 / 3));
        C.Font.Style = fsBold;
        C.Font.Color = Color;
        C.Brush.Style = bsClear;
        C.TextOut((S - C.TextWidth(Text)) / 2, (S - C.TextHeight(Text)) / 2, Text);
    };
    switch (FLevel) {
    case mlConfirmation:
        Disc(MakeRGB(32, 96, 200));
        Sign("?", clWhite);
        break;
    case mlInformation:
        Disc(MakeRGB(32, 96, 200));
        Sign("i", clWhite);
        break;
    case mlWarning: {
        const std::vector<TPoint> P{{S / 2, 1}, {S - 1, S - 2}, {0, S - 2}};
        C.Brush.Color = MakeRGB(250, 210, 40);
        C.Brush.Style = bsSolid;
        C.Pen.Color = MakeRGB(120, 90, 0);
        C.Polygon(P);
        Sign("!", clBlack);
        break;
    }
    case mlError:
        Disc(MakeRGB(210, 30, 30));
        Sign("X", clWhite);
        break;
    case mlDebug: {
        // Four tiles with a gap between them: S = 32 gives H = 15, so they span 1 to 15 and 17 to
        // 30.
        const int H = S / 2 - 1;
        B.Bar(1, 1, H, H, MakeRGB(230, 60, 30), ef16);
        B.Bar(H + 2, 1, S - 2, H, MakeRGB(60, 180, 60), ef16);
        B.Bar(1, H + 2, H, S - 2, MakeRGB(40, 110, 230), ef16);
        B.Bar(H + 2, H + 2, S - 2, S - 2, MakeRGB(250, 200, 30), ef16);
        break;
    }
    case mlFatalError:
        B.Bar(1, 3, S - 2, S - 4, clWhite, ef16);
        B.Bar(1, 3, S - 2, 9, MakeRGB(0, 0, 160), ef16);
        B.Rec(1, 3, S - 2, S - 4, clBlack, ef16);
        break;
    case mlNone: break;
    }
}

TMsgMemo::TMsgMemo(TComponent* Owner) : TDWinControl(Owner) {
    SetTabStop(true);
}

void TMsgMemo::SetContent(TMemoText Content) {
    FContent = std::move(Content);
    // No text area is narrower than 1, so -1 never matches and the next call of Lines wraps the
    // new text.
    FWrapWidth = -1;
    FTopLine = 0;
    Invalidate();
}

// Needs no reset of the wrap width: the bar changes TextAreaWidth, which Lines compares.
void TMsgMemo::SetScrollBar(bool Value) {
    FScrollBar = Value;
    FTopLine = 0;
    Invalidate();
}

void TMsgMemo::ScrollBy(int Lines) {
    // The highest top line is the one that puts the last line at the bottom: 20 lines with 6
    // visible give 14. When everything fits it is 0. The parameter hides the method Lines, hence
    // this->.
    const int Max = std::max(0, int(this->Lines().size()) - VisibleLines());
    const int Top = std::clamp(FTopLine + Lines, 0, Max);
    if (Top == FTopLine) return;
    FTopLine = Top;
    Invalidate();
}

int TMsgMemo::LineHeight() const {
    // The font the lines are drawn in, whatever the control's canvas last measured.
    TCanvas C;
    C.Font = Font();
    // At least 1, because VisibleLines and the layout in ShowActItem divide by it.
    return std::max(1, C.TextHeight("W"));
}

int TMsgMemo::VisibleLines() const {
    return std::max(1, (Height() - 4) / LineHeight());
}

int TMsgMemo::TextAreaWidth() const {
    return std::max(1, Width() - (FScrollBar ? BarWidth : 0) - 2 - MarginLeft);
}

// Paging moves one line less than is visible, so a line of the old page stays in view. There is no
// selection, so Ctrl+C copies the whole text.
void TMsgMemo::KeyDown(U2& Key, TShiftState Shift) {
    if (Key == VK_UP || Key == VK_DOWN) ScrollBy(Key == VK_UP ? -1 : 1);
    if (Key == VK_PRIOR || Key == VK_NEXT) ScrollBy((Key == VK_PRIOR ? -1 : 1) * std::max(1, VisibleLines() - 1));
    if (Key == 'C' && Shift == ssCtrl) SetClipboardText(FContent.Text);
    TDWinControl::KeyDown(Key, Shift);
}

bool TMsgMemo::WantSpecialKey(U2 Key) {
    // Claims the arrow keys, which a form otherwise uses to move the focus between controls.
    return Key == VK_UP || Key == VK_DOWN;
}

bool TMsgMemo::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (FScrollBar) ScrollBy(WheelDelta > 0 ? -3 : 3);
    // Counts as handled whenever the bar shows, even at either end of the text.
    return TDWinControl::DoMouseWheel(Shift, WheelDelta, MousePos) || FScrollBar;
}

void TMsgMemo::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The bar has no dragging: a press in its upper half pages up and one in the lower half pages
    // down, wherever the thumb is.
    if (FScrollBar && X >= Width() - BarWidth) ScrollBy((Y < Height() / 2 ? -1 : 1) * std::max(1, VisibleLines() - 1));
    TDWinControl::MouseDown(Button, Shift, X, Y);
}

namespace {

// Tab stops of the message text, from its left margin.
constexpr int TabStop = 48;

// The result is strictly beyond X: 0 and 47 give 48, and 48 gives 96, so a tab takes up space even
// on a stop.
int NextTabStop(int X) {
    return ((X / TabStop) + 1) * TabStop;
}

// The width of a line whose tabs advance to the next stop.
int TabbedTextWidth(TCanvas& C, const std::string& Line) {
    int X = 0;
    for (std::size_t From = 0;;) {
        const std::size_t Tab = Line.find('\t', From);
        X += C.TextWidth(Line.substr(From, Tab == std::string::npos ? std::string::npos : Tab - From));
        if (Tab == std::string::npos) return X;
        // With "ab" 20 pixels wide, the text after a tab starts at 48. DrawRun uses the same
        // stops, so measured and drawn text agree.
        X = NextTabStop(X);
        From = Tab + 1;
    }
}

// The byte after the UTF-8 character at Pos.
int NextCharacter(const std::string& Text, int Pos) {
    // Skips the continuation bytes, which have the form 10xxxxxx: a two-byte character at 3 gives
    // 5. It moves at least one byte, also on malformed text.
    ++Pos;
    while (Pos < int(Text.size()) && (static_cast<unsigned char>(Text[std::size_t(Pos)]) & 0xC0) == 0x80) ++Pos;
    return Pos;
}

} // namespace

// Handles the bytes from Pos up to End and returns the X behind them; with Draw false it only
// measures. Wrapping and painting both go through it, so the width of bold parameters counts in
// the line breaks too.
int TMsgMemo::DrawRun(TCanvas& C, int Pos, int End, int X, int Y, bool Draw) const {
    while (Pos < End) {
        // The highlighted parameter at Pos, or the plain text up to the next one.
        int SegEnd = End;
        int Param = -1;
        for (std::size_t I = 0; I < FContent.ParamStart.size(); ++I) {
            const int RS = FContent.ParamStart[I], RE = RS + FContent.ParamLength[I];
            // A negative start marks a parameter that the text does not contain. An empty one at
            // Pos is skipped as well, since a segment without length would keep the loop from
            // advancing.
            if (RS < 0 || RE <= Pos) continue;
            if (RS <= Pos) {
                Param = int(I);
                SegEnd = std::min(End, RE);
                break;
            }
            // Plain text ends at the nearest parameter ahead: in "a 'xy' b" with a parameter at 3
            // of length 2 the segments are 0 to 3, 3 to 5 and 5 to 8.
            SegEnd = std::min(SegEnd, RS);
        }
        C.Font = Font();
        if (Param >= 0) {
            C.Font.Style = fsBold;
            C.Font.Color = ParamColor(Param);
        }
        const std::string Seg = FContent.Text.substr(std::size_t(Pos), std::size_t(SegEnd - Pos));
        // Tabs (the parameter help's columns) advance to the next stop instead of showing a box.
        for (std::size_t From = 0;;) {
            const std::size_t Tab = Seg.find('\t', From);
            const std::string Piece = Seg.substr(From, Tab == std::string::npos ? std::string::npos : Tab - From);
            if (!Piece.empty()) {
                if (Draw) C.TextOut(X, Y, Piece);
                X += C.TextWidth(Piece);
            }
            if (Tab == std::string::npos) break;
            // Stops are counted from the left margin, not from the control's edge.
            X = MarginLeft + NextTabStop(X - MarginLeft);
            From = Tab + 1;
        }
        Pos = SegEnd;
    }
    return X;
}

const std::vector<std::pair<int, int>>& TMsgMemo::Lines() {
    // Wraps only when the width has changed since the last time. The returned reference shows
    // other lines after the next wrap.
    if (FWrapWidth != TextAreaWidth()) Wrap();
    return FLines;
}

int TMsgMemo::LineWidth(int Index) {
    const auto& L = Lines();
    if (Index < 0 || std::size_t(Index) >= L.size()) return 0;
    TCanvas C;
    return DrawRun(C, L[std::size_t(Index)].first, L[std::size_t(Index)].second, MarginLeft, 0, false) - MarginLeft;
}

// Fills FLines with byte ranges, the end excluded. A line feed ends a paragraph; within one, words
// are added while they fit. An empty text gives one empty line, and a feed at the end gives an
// empty last line.
void TMsgMemo::Wrap() {
    FWrapWidth = TextAreaWidth();
    FLines.clear();
    const std::string& T = FContent.Text;
    const int Size = int(T.size());
    TCanvas C;
    auto Fits = [&](int From, int To) { return DrawRun(C, From, To, MarginLeft, 0, false) - MarginLeft <= FWrapWidth; };
    int Start = 0;
    for (;;) {
        const std::size_t Feed = T.find('\n', std::size_t(Start));
        const int End = Feed == std::string::npos ? Size : int(Feed);
        // One paragraph: as many whole words per line as fit.
        do {
            int LineEnd = Start;
            int Next = End;
            for (int WordEnd = Start; WordEnd < End;) {
                int Blank = WordEnd;
                while (Blank < End && T[std::size_t(Blank)] == ' ') ++Blank;
                int Word = Blank;
                while (Word < End && T[std::size_t(Word)] != ' ') ++Word;
                // Word equals Blank when only trailing blanks are left; these stay on the line
                // without being measured.
                if (Word > Blank && !Fits(Start, Word)) break;
                LineEnd = WordEnd = Word;
                Next = End;
            }
            if (LineEnd < End) {
                if (LineEnd == Start) {
                    // Not even one word fits: break it after the last character that does (at least
                    // one). No character is narrower than a pixel, nor longer than four bytes.
                    std::vector<int> Ends;
                    for (int P = NextCharacter(T, Start); P <= End && P - Start <= 4 * (FWrapWidth + 1);
                         P = NextCharacter(T, P)) {
                        Ends.push_back(P);
                        if (P == End) break;
                    }
                    // Binary search for the last end that fits. Mid is rounded up, so Low = Mid
                    // always advances: 3 and 4 give 4. If nothing fits, Low stays 0 and one
                    // character is taken, so the outer loop moves on.
                    std::size_t Low = 0, High = Ends.size() - 1;
                    while (Low < High) {
                        const std::size_t Mid = (Low + High + 1) / 2;
                        if (Fits(Start, Ends[Mid]))
                            Low = Mid;
                        else
                            High = Mid - 1;
                    }
                    LineEnd = Next = Ends[Low];
                } else {
                    // The blanks at a break belong to neither line: if only "one" of "one two"
                    // fits, the line is 0 to 3 and the next starts at 4.
                    Next = LineEnd;
                    while (Next < End && T[std::size_t(Next)] == ' ') ++Next;
                }
            }
            FLines.emplace_back(Start, LineEnd);
            Start = Next;
        } while (Start < End);
        if (Feed == std::string::npos) break;
        Start = End + 1;
    }
    // Another width gives another number of lines, so the scroll position is brought back into
    // range.
    FTopLine = std::clamp(FTopLine, 0, std::max(0, int(FLines.size()) - VisibleLines()));
}

void TMsgMemo::FillBitmap() {
    TDWinControl::FillBitmap();
    TDBitmap& B = Bitmap();
    if (B.Empty()) return;
    B.Bar(clBtnFace, ef16);
    B.Border(0, 0, B.Width() - 1, B.Height() - 1, clBtnShadow, clBtnHighlight, 1, ef16);
    TCanvas& C = B.Canvas();
    C.Brush.Style = bsClear;
    const int H = LineHeight();
    const auto& L = Lines();
    // Whole lines only: the one that would not fit below the last is left to scrolling.
    const std::size_t End = std::min(L.size(), std::size_t(FTopLine + VisibleLines()));
    // Starting at 2 matches VisibleLines, which takes 4 pixels off the height for both edges.
    for (std::size_t I = std::size_t(FTopLine), Y = 2; I < End; ++I, Y += H)
        DrawRun(C, L[I].first, L[I].second, MarginLeft, int(Y), true);
    if (FScrollBar) {
        const int X1 = Width() - BarWidth - 1;
        B.Bar(X1, 1, Width() - 2, Height() - 2, cl3DLight, ef16);
        const int Lines = std::max(1, int(L.size()));
        const int Track = Height() - 4;
        // The thumb's share of the track is the visible share of the lines, but at least 8 pixels.
        // Height 104 with 20 lines and 5 visible gives a track of 100 and a thumb of 25; at the
        // last top line, 15, it starts at 2 + 75 = 77.
        const int ThumbH = std::max(8, Track * std::min(Lines, VisibleLines()) / Lines);
        const int ThumbY = 2 + (Track - ThumbH) * FTopLine / std::max(1, Lines - VisibleLines());
        B.Bar(X1 + 2, ThumbY, Width() - 4, ThumbY + ThumbH - 1, clBtnShadow, ef16);
    }
}

// The list and its rules.

std::vector<TIgnore>& MessageList() {
    // Posting a message appends to this vector, so a reference to an entry must not be kept across
    // anything that can post.
    return Unit().List;
}

TIgnoreAll& GlobalIgnore() {
    return Unit().Global;
}

void FreeMessageList() {
    // Swapping with an empty vector gives back the memory too, which clear would keep.
    std::vector<TIgnore>().swap(Unit().List);
}

// Only an entry answered for all can match, and the newest one wins. Text is compared before its
// parameters are filled in, so messages that differ only in a parameter count as the same.
int FindRepeat(const std::vector<TIgnore>& List, const std::string& Text, bool Retry, TMessageLevel Level) {
    for (int I = int(List.size()) - 1; I >= 0; --I) {
        const TIgnore& R = List[std::size_t(I)];
        if (R.Ignore != iaNone && R.Retry == Retry && R.MsgType == Level && R.Text == Text) return I;
    }
    return -1;
}

// -1 stands for an unanswered entry in Res and for none found in the result. A negative From
// starts at 0, and one past the end finds nothing.
int FirstUnanswered(const std::vector<TIgnore>& List, int From) {
    for (std::size_t I = std::size_t(std::max(From, 0)); I < List.size(); ++I)
        if (List[I].Res == -1) return int(I);
    return -1;
}

// Global is written only when the answer is meant for all, so a plain answer leaves an earlier
// rule in force. With the time set to 0, an answered message has no countdown when browsed.
void RecordAnswer(TIgnore& R, int Res, bool AllPressed, bool ShiftDown, TIgnoreAll& Global) {
    R.Res = Res;
    if (AllPressed)
        R.Ignore = Global = ShiftDown ? iaAll : iaSame;
    else
        R.Ignore = iaNone;
    R.TimeLeft = 0;
}

// Puts the parameters in quotes and notes where they lie, for DrawRun. "File %1 missing" with
// a.txt becomes "File 'a.txt' missing" with start 6 and length 5. Inserted text is not searched
// again, so a "%" in a parameter stays as it is.
TMemoText MemoText(const TIgnore& R) {
    const std::string Own = R.Text.substr(0, R.LiteralFrom);
    const std::string Source = Own.starts_with("Error Code") ? Own : TranslateText(Own);
    TMemoText M;
    // A parameter the text never names keeps the start -1.
    M.ParamStart.assign(R.Param.size(), -1);
    M.ParamLength.assign(R.Param.size(), 0);
    std::size_t Pos = 0;
    for (;;) {
        const std::size_t Percent = Source.find('%', Pos);
        if (Percent == std::string::npos) {
            M.Text.append(Source, Pos);
            break;
        }
        M.Text.append(Source, Pos, Percent - Pos);
        Pos = Percent + 1;
        // Only a number right after the sign is read, so the text after a lone "%" stays.
        S4 K = 0;
        const std::size_t Digit = Pos < Source.size() && (Source[Pos] == '-' || Source[Pos] == '+') ? Pos + 1 : Pos;
        if (Digit < Source.size() && Source[Digit] >= '0' && Source[Digit] <= '9') {
            // ParseIntAt counts from 1 and leaves the index after the number.
            int Index = int(Pos) + 1;
            K = ParseIntAt(Source, Index);
            Pos = std::min(Source.size(), std::size_t(std::max(Index - 1, int(Pos))));
        }
        // In "100% sure" a blank follows the sign, so K stays 0 and the sign is put back.
        if (K >= 1 && std::size_t(K) <= R.Param.size()) {
            const std::string& P = R.Param[std::size_t(K - 1)];
            M.Text += '\'';
            M.ParamStart[std::size_t(K - 1)] = int(M.Text.size());
            M.ParamLength[std::size_t(K - 1)] = int(P.size());
            M.Text += P;
            M.Text += '\'';
        } else {
            M.Text += '%';
        }
    }
    // The literal tail is appended as it came, neither translated nor searched for parameters.
    if (R.LiteralFrom < R.Text.size()) M.Text.append(R.Text, R.LiteralFrom);
    return M;
}

TColor ParamColor(int Index) {
    // The modulus keeps the argument below 1530: index 12 gives 1536 and so 6.
    return MixColors(clWindowText, SpectrumColor(Index * 128 % 1530));
}

// Posting.

bool MessageDialogOpen() {
    const TUnit& U = Unit();
    // Both tests are needed: ShowMessageList runs the window without setting Running, and a
    // replacement run has no window.
    return U.Running || (U.Window && U.Window->Visible());
}

void SetMessageDialogRun(TMessageDialogRun Run) {
    Unit().Run = std::move(Run);
}

namespace {

// Works in three stages: find an answer to reuse, else append the message, then run the window. An
// appended message that opens no window returns -1 at once.
int AddMessageOnMainThread(const std::string& Text, const TArrayOfString& Params, bool Retry, TMessageLevel Level,
                           const TArrayOfString& Buttons, U2 TimeLeft, std::size_t LiteralFrom) {
    TUnit& U = Unit();
    int Answer = -1;
    int Current = -1;
    if (U.Global == iaSame) {
        Current = FindRepeat(U.List, Text, Retry, Level);
        if (Current >= 0) Answer = U.List[std::size_t(Current)].Res;
    }
    const bool Found = Current >= 0;
    if (!Found) {
        TIgnore R;
        R.MsgType = Level;
        R.Retry = Retry;
        R.Text = Text;
        R.Param = Params;
        R.LiteralFrom = LiteralFrom;
        R.Buttons = Buttons;
        R.DateTime = LocalNow();
        R.TimeLeft = TimeLeft;
        U.List.push_back(std::move(R));
        // Kept as an index, because messages posted during the run can make the vector move its
        // entries.
        Current = int(U.List.size()) - 1;
    }
    // A message posted while the window is open stays in the list with -1, and NextUnanswered
    // comes to it later.
    if (U.Global == iaAll || Found || MessageDialogOpen()) {
        U.List[std::size_t(Current)].Res = Answer;
        return Answer;
    }
    if (!U.Run && !Application().DisplayOpen()) {
        // Nobody could answer: the line goes to standard error and no answer is taken.
        const std::string Line = MessageLine(Text, Params, Level) + "\n";
        std::fwrite(Line.data(), 1, Line.size(), stderr);
        std::fflush(stderr);
        return -1;
    }
    PlayLevelSound(Level);
    U.Running = true;
    try {
        if (U.Run)
            U.Run();
        else
            RunWindow(Current);
    } catch (...) {
        // If the flag stayed up after an exception, every later message would be queued and none
        // shown.
        U.Running = false;
        throw;
    }
    U.Running = false;
    // The caller gets the answer to its own message, not that of an older one
    // the window went on to.
    return U.List[std::size_t(Current)].Res;
}

} // namespace

int AddMessage(const std::string& Text, const TArrayOfString& Params, bool Retry, TMessageLevel Level,
               const TArrayOfString& Buttons, U2 TimeLeft, std::size_t LiteralFrom) {
    // The list and the window belong to the main thread; other threads wait there for the answer.
    int Answer = -1;
    // The lambda refers to locals of this call, so it has to finish before the function returns.
    CallOnMainThread(
        [&] { Answer = AddMessageOnMainThread(Text, Params, Retry, Level, Buttons, TimeLeft, LiteralFrom); });
    return Answer;
}

// The answer is a position among the requested buttons only, and Order turns it back: if the
// second and fourth kind were asked for, answer 1 means the fourth.
TDlgButton ShowMessageDlg(const std::string& Text, const TArrayOfString& Params, TMessageLevel Level,
                          TDlgButtons Buttons) {
    TArrayOfString Captions;
    std::vector<TDlgButton> Order;
    for (int B = 0; B < DlgButtonCount; ++B) {
        if (!Buttons.Contains(TDlgButton(B))) continue;
        Captions.emplace_back(DlgButtonCaptions[std::size_t(B)]);
        Order.push_back(TDlgButton(B));
    }
    // The countdown is 15 seconds. If it runs out the answer is -1, which becomes dbCancel even
    // when no Cancel button was requested.
    const int Answer = AddMessage(Text, Params, false, Level, Captions, 15);
    return Answer >= 0 && std::size_t(Answer) < Order.size() ? Order[std::size_t(Answer)] : dbCancel;
}

TDlgButton ShowMessageDlgNoParams(const std::string& Text, TMessageLevel Level, TDlgButtons Buttons) {
    return ShowMessageDlg(Text, {}, Level, Buttons);
}

void ShowMessageList() {
    // The notice is posted like any other message, so the list is no longer empty afterwards.
    if (Unit().List.empty()) {
        ShowMessageDlgNoParams("No message found.", mlInformation, {dbOK});
        return;
    }
    if (MessageDialogOpen()) return;
    // Browsing: only what is posted while the list is open is walked to.
    RunWindow(int(Unit().List.size()));
}

void ShowMessageDialog(int FirstOfShowing) {
    TUnit& U = Unit();
    if (!U.Window) {
        U.Window = MakeForm<TfMsgDlg>();
        U.Window->SetBackground(baGradient);
    }
    // Must be set before the modal run, which uses it to decide where the search for unanswered
    // messages starts.
    U.Window->FirstOfShowing = FirstOfShowing;
    U.Window->ShowMessages();
}

bool InstallMessageDialog() {
    if (!Application().DisplayOpen()) return false;
    // The thread hook is set before the message hook, so the first message from another thread
    // already finds its way to the main one.
    SetMainThreadCallHook(RunOnMainThread);
    SetMessageWindowHook(AddMessage);
    return true;
}

void UninstallMessageDialog() {
    // The hook goes first, so that nothing can come in through it while the window is destroyed.
    SetMessageWindowHook({});
    TComponentPtr<TfMsgDlg> Freed = std::move(Unit().Window);
    Freed.reset();
}

TfMsgDlg* MsgDlg() {
    return Unit().Window.get();
}

S8 MsgDlgTickCount() {
    const TIdleTimerClock& Clock = IdleTimerClock();
    const S8 Now = Clock.Now ? Clock.Now() : ReadTimeCounter();
    const S8 F = Clock.Frequency ? Clock.Frequency() : TimeCounterFrequency();
    // The product is taken in floating point: at 1000000000 counts a second, Now * 1000 would
    // leave the 64-bit range after about 107 days. Without a valid frequency the raw count is
    // returned.
    return F > 0 ? S8((long double)Now * 1000 / F) : Now;
}

// The window.

namespace {

TDLabel* MakeLabel(TfMsgDlg& Form, const char* Name, const std::string& Caption, int X, int Y, int W, int H) {
    auto* L = Form.Make<TDLabel>();
    L->SetName(Name);
    L->SetParent(&Form);
    L->SetBounds(X, Y, W, H);
    L->SetCaption(Caption);
    L->SetBevelOuter(bvLowered);
    return L;
}

TDButton* MakeButton(TfMsgDlg& Form, const char* Name, const std::string& Caption, int X, int Y, int W, int H) {
    auto* B = Form.Make<TDButton>();
    B->SetName(Name);
    B->SetParent(&Form);
    B->SetBounds(X, Y, W, H);
    B->SetCaption(Caption);
    return B;
}

} // namespace

TfMsgDlg::TfMsgDlg(TComponent* Owner) : TDForm(Owner) {
    SetName("fMsgDlg");
    SetBorderStyle(bsDialog);
    SetColor(clBtnFace);
    SetClientSize(439, 135);
    SetCaption("Message");

    Pane = Make<TMsgPane>();
    Pane->SetName("Pane");
    Pane->SetParent(this);
    Pane->SetBounds(0, 0, 439, 135);
    // The pane covers the client area, so the mouse events on the window's empty parts arrive
    // here.
    Pane->OnMouseMove = [this](TObject*, TShiftState, int, int) { FormMouseMove(); };
    Pane->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { FormClick(); };

    Bevel1 = Make<TBevel>();
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetBounds(8, 4, 145, 93);

    LabelMessage = MakeLabel(*this, "LabelMessage", "Message", 16, 7, 129, 19);
    ButtonLeft = MakeButton(*this, "ButtonLeft", "Left", 16, 32, 19, 19);
    ButtonRight = MakeButton(*this, "ButtonRight", "Right", 80, 32, 19, 19);
    // Both buttons share a handler, which goes back on Tag 0 and forward on any other.
    ButtonRight->Tag = 1;
    for (TDButton* B : {ButtonLeft, ButtonRight}) B->OnClick = [this](TObject* Sender) { ButtonLeftClick(Sender); };

    EditIndex = Make<TDEdit>();
    EditIndex->SetName("EditIndex");
    EditIndex->SetParent(this);
    EditIndex->SetBounds(40, 32, 37, 21);
    EditIndex->OnChange = [this](TObject*) { EditIndexChange(); };

    LabelX = Make<TLabel>();
    LabelX->SetName("LabelX");
    LabelX->SetParent(this);
    LabelX->SetBounds(102, 35, 6, 13);
    LabelX->SetCaption("/");

    PanelCount = Make<TDEdit>();
    PanelCount->SetName("PanelCount");
    PanelCount->SetParent(this);
    PanelCount->SetBounds(112, 32, 33, 21);
    PanelCount->SetReadOnly(true);

    ButtonExit = MakeButton(*this, "ButtonExit", "&Close Program", 16, 64, 129, 23);
    ButtonExit->OnClick = [this](TObject*) { ButtonExitClick(); };
    ButtonAll = MakeButton(*this, "ButtonAll", "&Use Answer for All", 8, 103, 145, 23);
    ButtonAll->SetAutoChange(true);

    Image = Make<TMsgIcon>();
    Image->SetName("Image");
    Image->SetParent(this);
    Image->SetBounds(160, 8, 32, 32);

    // The substitute of the design font is wider: the countdown labels take 20
    // pixels of the time stamp's, which has room to spare.
    LabelTimeLeft = MakeLabel(*this, "LabelTimeLeft", "Time to Close:", 200, 8, 93, 17);
    PanelTimeLeft = MakeLabel(*this, "PanelTimeLeft", "", 200, 24, 93, 17);
    PanelTimeLeft->SetAlignment(taRightJustify);
    LabelCreated = MakeLabel(*this, "LabelCreated", "Created:", 300, 8, 133, 17);
    PanelCreated = MakeLabel(*this, "PanelCreated", "", 300, 24, 133, 17);
    PanelCreated->SetAlignment(taRightJustify);
    for (TDLabel* L : {LabelMessage, LabelTimeLeft, LabelCreated}) L->SetFontShadow(1);
    for (TDLabel* L : {LabelTimeLeft, PanelTimeLeft}) L->OnClick = [this](TObject*) { LabelTimeLeftClick(); };

    MemoMsg = Make<TMsgMemo>();
    MemoMsg->SetName("MemoMsg");
    MemoMsg->SetParent(this);
    MemoMsg->SetBounds(160, 48, 273, 45);
    MemoMsg->SetColor(clBtnFace);

    Timer1 = Make<TDTimer>();
    Timer1->SetName("Timer1");
    Timer1->SetEnabled(false);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };

    // Every control but the bevel: the countdown restarts whatever the mouse is over.
    for (TControl* C : std::initializer_list<TControl*>{LabelMessage, ButtonLeft, ButtonRight, EditIndex, LabelX,
                                                        PanelCount, ButtonExit, ButtonAll, Image, LabelTimeLeft,
                                                        PanelTimeLeft, LabelCreated, PanelCreated, MemoMsg})
        C->OnMouseMove = [this](TObject*, TShiftState, int, int) { FormMouseMove(); };
    Wire(*this);
    for (TWinControl* C : std::initializer_list<TWinControl*>{ButtonLeft, ButtonRight, ButtonExit, ButtonAll, EditIndex,
                                                              PanelCount, MemoMsg})
        Wire(*C);

    // The buttons of an answered message are disabled and must not be given the focus.
    OnShow = [this](TObject*) {
        if (!FButtons.empty() && FButtons[0]->Visible() && FButtons[0]->Enabled()) FButtons[0]->SetFocus();
    };
    OnHide = [this](TObject*) { Timer1->SetEnabled(false); };
}

TfMsgDlg::~TfMsgDlg() {
    DestroyComponents();
}

// Keys go to the control that has the focus, so the window and each control that can take it share
// these handlers. Otherwise a Shift pressed while a button has the focus would be missed.
void TfMsgDlg::Wire(TWinControl& Control) {
    Control.OnKeyDown = [this](TObject*, U2& Key, TShiftState) { FormKeyDown(Key); };
    Control.OnKeyUp = [this](TObject*, U2& Key, TShiftState) { FormKeyUp(Key); };
}

// Makes buttons on demand and keeps them for later messages: asking for index 2 when one exists
// adds Button1 and Button2. They start hidden until ShowActItem has placed them.
TDButton* TfMsgDlg::AnswerButton(std::size_t Index) {
    while (FButtons.size() <= Index) {
        const std::string Name = "Button" + std::to_string(FButtons.size());
        auto* B = Make<TDButton>();
        B->SetName(Name);
        B->SetVisible(false);
        B->SetParent(this);
        B->OnMouseMove = [this](TObject*, TShiftState, int, int) { FormMouseMove(); };
        Wire(*B);
        FButtons.push_back(B);
    }
    return FButtons[Index];
}

void TfMsgDlg::ShowMessages() {
    PanelCount->SetText(IntegerToText(S4(MessageList().size()), ofLocale));
    // Equal times mean a full countdown. They are set before UpdateTimeLeft, which works with
    // their difference.
    NowTick = CountdownStart = MsgDlgTickCount();
    ActItem = int(MessageList().size()) - 1;
    ShowActItem();
    UpdateTimeLeft();
    // Centred at the size of its message, not at the design size.
    Center();
    // Cleared before the modal run, so that an earlier result cannot end it.
    ModalResult = mrNone;
    ClosedByItself = false;
    SetFormStyle(fsNormal);
    Timer1->SetEnabled(true);
    Application().MessageWindowShowing();
    ShowModal();
    // A key the user meant for this window must not land in the next one. The moment to see that
    // it went starts when it is gone, not when its countdown ended: hiding it and sending that to
    // the window system take their time, the more so on a loaded machine.
    if (ClosedByItself) platform::DiscardPendingInput();
}

// Lays out the whole window for the message at ActItem. The width comes first, from the longest
// line and the buttons, because the wrapped lines and thus the height depend on it; the buttons
// are placed last.
void TfMsgDlg::ShowActItem() {
    auto& List = MessageList();
    if (ActItem < 0 || std::size_t(ActItem) >= List.size()) return;
    const TIgnore& R = List[std::size_t(ActItem)];

    // SetText raises OnChange, and the flag keeps EditIndexChange from taking this number for
    // typed input.
    FAttachingIndex = true;
    EditIndex->SetText(std::to_string(ActItem + 1));
    FAttachingIndex = false;
    MarkIndex({});
    PanelCreated->SetCaption(DateTimeToText(R.DateTime, 0, ofLocale));
    SetCaption(std::string(MessageLevelNames[R.MsgType]));
    Image->SetLevel(R.MsgType);
    // Its background is the window's gradient, which follows the window's size.
    Image->Invalidate();

    TCanvas Measure;
    Measure.Font = Font();
    int W = PanelCreated->Left() + PanelCreated->Width() + 8;
    const std::string Whole = ReplaceParams(R.Text, R.Param);
    std::size_t Start = 0;
    for (;;) {
        const std::size_t End = Whole.find('\n', Start);
        const std::string Line = Whole.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
        W = std::max(W, TabbedTextWidth(Measure, Line) + 12 + MemoMsg->Left());
        if (End == std::string::npos) break;
        Start = End + 1;
    }

    int B = 0;
    for (std::size_t I = 0; I < R.Buttons.size(); ++I) {
        TDButton* Button = AnswerButton(I);
        Button->SetVisible(false);
        Button->SetName("Button" + std::to_string(I));
        Button->SetCaption(R.Buttons[I]);
        // A caption of 60 pixels gives the minimum of 81, one of 90 gives 100.
        Button->SetWidth(std::max(Measure.TextWidth(WithoutAccelerators(R.Buttons[I])) + 10, 81));
        Button->SetHeight(23);
        Button->OnClick = [this](TObject* Sender) { ButtonClick(Sender); };
        // Enter presses the first button and Escape the last; a single button gets both. An
        // answered message shows its chosen button down and all of them disabled.
        Button->SetDefault(I == 0);
        Button->SetCancel(I + 1 == R.Buttons.size());
        Button->Tag = int(I);
        Button->SetDown(int(I) == R.Res);
        Button->SetEnabled(R.Res == -1);
        B += Button->Width() + 8;
    }
    for (std::size_t I = R.Buttons.size(); I < FButtons.size(); ++I) FButtons[I]->SetVisible(false);
    W = std::max(W, MemoMsg->Left() + B);

    const TRect Work = MonitorWorkArea();
    // The memo's own line height: its height holds whole lines of its font.
    const int H = MemoMsg->LineHeight();
    // Our window sizes are client sizes: the window manager's frame must fit beside them.
    const TRect Frame = Visible() && OnScreen() ? FrameExtents() : DefaultFrameExtents();
    const int WMax = std::max(MemoMsg->Left() + 100, Work.Width() - Frame.Left - Frame.Right);
    // The lines are those of the text wrapped at the memo's width, plus one as for a text of one line.
    FillMemo();
    // The lines are first counted without the bar, which is added below only if they prove too
    // many.
    MemoMsg->SetScrollBar(false);
    MemoMsg->SetBounds(MemoMsg->Left(), MemoMsg->Top(), std::min(W, WMax) - MemoMsg->Left() - 2, MemoMsg->Height());
    const int L = int(MemoMsg->Lines().size()) + 1;
    // A single line counts as 2 and is raised to 3: with H = 13 that is 45 pixels.
    int T = std::max(L, 3) * H + 6;
    // Rounded down to whole lines: a work area of 768, frames of 30 together and H = 13 leave 610,
    // so 46 lines and 604 pixels.
    const int TMax = std::max(1, (Work.Height() - 128 - Frame.Top - Frame.Bottom) / H) * H + 6;
    const bool Scroll = T > TMax;
    if (Scroll) {
        T = TMax;
        W += 20;
    }
    W = std::min(W, WMax);
    MemoMsg->SetScrollBar(Scroll);
    MemoMsg->SetBounds(MemoMsg->Left(), MemoMsg->Top(), W - MemoMsg->Left() - 2, T);
    const int Y = MemoMsg->Top() + T + 8;
    // Taken before the size changes, so a visible window grows and shrinks around its middle.
    const TPoint Centre{Left() + Width() / 2, Top() + Height() / 2};
    SetClientSize(W, Y + 31);
    if (Visible() && Width() != 0) {
        SetBounds(Centre.X - Width() / 2, Centre.Y - Height() / 2, Width(), Height());
        KeepInWorkArea();
    }
    Pane->SetBounds(0, 0, W, Y + 31);

    ButtonAll->SetDown(R.Ignore != iaNone);
    ButtonAll->SetEnabled(R.Res == -1);
    ButtonAll->SetTop(Y);
    // B includes 8 pixels after each button, which leaves that margin at the right. Two buttons of
    // 81 in a width of 441 start at 263 and 352, and the last ends at 433.
    int X = W - B;
    for (std::size_t I = 0; I < R.Buttons.size(); ++I) {
        TDButton* Button = FButtons[I];
        Button->SetBounds(X, Y, Button->Width(), Button->Height());
        X += Button->Width() + 8;
        Button->SetVisible(true);
    }
    // The captions above were set untranslated, so this is repeated for each message shown.
    if (Dictionary()) Dictionary()->TranslateForm(this);
    Invalidate();
}

void TfMsgDlg::FillMemo() {
    const auto& List = MessageList();
    if (ActItem < 0 || std::size_t(ActItem) >= List.size()) return;
    MemoMsg->SetContent(MemoText(List[std::size_t(ActItem)]));
}

void TfMsgDlg::UpdateTimeLeft() {
    const auto& List = MessageList();
    if (ActItem < 0 || std::size_t(ActItem) >= List.size()) return;
    const TIgnore& R = List[std::size_t(ActItem)];
    // The 1 taken off makes the result negative at exactly the full time: 15 seconds start at
    // 14999 and reach -1 after 15000 milliseconds, when the field goes blank.
    const S8 Remaining = S8(R.TimeLeft) * 1000 - 1 - (NowTick - CountdownStart);
    // A countdown that has run out shows nothing, as one that was never there.
    if (R.TimeLeft == 0 || Remaining < 0)
        PanelTimeLeft->SetCaption("");
    else
        PanelTimeLeft->SetCaption(DurationToText(Remaining, 2, 0, false, ofLocale));
}

// Passes over entries before FirstOfShowing, even unanswered ones. With none left the run ends
// with mrCancel whatever was pressed, since the answers are kept in the list.
void TfMsgDlg::NextUnanswered() {
    const int Next = FirstUnanswered(MessageList(), FirstOfShowing);
    if (Next < 0) {
        ModalResult = mrCancel;
        return;
    }
    ActItem = Next;
    ShowActItem();
}

void TfMsgDlg::ButtonClick(TObject* Sender) {
    auto& List = MessageList();
    auto* C = dynamic_cast<TComponent*>(Sender);
    if (!C || ActItem < 0 || std::size_t(ActItem) >= List.size()) return;
    // The Tag is the button's index, and becomes the value AddMessage returns.
    RecordAnswer(List[std::size_t(ActItem)], C->Tag, ButtonAll->Down(), ShiftDown, GlobalIgnore());
    NextUnanswered();
}

void TfMsgDlg::Timer1Timer(TObject*) {
    NowTick = MsgDlgTickCount();
    UpdateTimeLeft();
    const auto& List = MessageList();
    if (ActItem < 0 || std::size_t(ActItem) >= List.size()) return;
    TIgnore& R = MessageList()[std::size_t(ActItem)];
    // Closes only beyond the full time: 15 seconds from 1000 still hold at 16000 and end at 16001.
    // Res stays -1, so the caller gets no answer.
    if (R.TimeLeft != 0 && CountdownStart + S8(R.TimeLeft) * 1000 < NowTick) {
        // Its time is over: seen again in the list it has no countdown.
        R.TimeLeft = 0;
        UpdateTimeLeft();
        ClosedByItself = true;
        ModalResult = mrCancel;
    }
}

// Restarts from the time of the last tick, so the difference is 0 and the full countdown shows at
// once.
void TfMsgDlg::FormMouseMove() {
    CountdownStart = NowTick;
    UpdateTimeLeft();
}

// Ends the countdown for this message for good, since the time is cleared in the list; other
// messages keep theirs.
void TfMsgDlg::FormClick() {
    auto& List = MessageList();
    if (ActItem < 0 || std::size_t(ActItem) >= List.size()) return;
    List[std::size_t(ActItem)].TimeLeft = 0;
    UpdateTimeLeft();
}

void TfMsgDlg::LabelTimeLeftClick() {
    // Stops the clock for every message of this run, as only the next ShowMessages starts it
    // again.
    Timer1->SetEnabled(false);
}

// A step beyond either end leaves the index alone and just lays out the same message again.
void TfMsgDlg::ButtonLeftClick(TObject* Sender) {
    auto* C = dynamic_cast<TComponent*>(Sender);
    const int Count = int(MessageList().size());
    if (C && C->Tag != 0) {
        if (ActItem + 1 < Count) ++ActItem;
    } else if (ActItem > 0) {
        --ActItem;
    }
    ShowActItem();
}

void TfMsgDlg::EditIndexChange() {
    if (FAttachingIndex) return;
    const int Count = int(MessageList().size());
    TParserMessages Messages;
    // The field counts from 1, so typing 3 shows list index 2. The upper limit is at least 1,
    // which keeps it from falling below the lower one on an empty list.
    const S4 Value = ParseInteger(EditIndex->Text(), ifDisplay, 1, ActItem + 1, std::max(Count, 1), 1, &Messages);
    // A text that gives no index in the list stays as typed, marked, and the
    // shown message stays: an error box here would take the typing away.
    MarkIndex(Messages.ToString());
    // The shown index (or an empty field) is not written back over the typing.
    if (!Messages.IsEmpty() || Value - 1 == ActItem) return;
    ActItem = Value - 1;
    ShowActItem();
}

// An empty text takes the mark and the hint away, as ShowActItem does for each message it shows.
void TfMsgDlg::MarkIndex(const std::string& Problems) {
    MarkInvalidInput(*EditIndex, !Problems.empty());
    EditIndex->SetHint(Problems);
    EditIndex->SetShowHint(!Problems.empty());
}

void TfMsgDlg::ButtonExitClick() {
    TForm* Main = Application().MainForm();
    // Ends the process on the spot, without destructors or exit handlers, when Shift is held or
    // there is no main window. Otherwise the main window is asked to close in the normal way.
    if (!Main || ShiftDown) std::_Exit(1);
    Main->Close();
}

void TfMsgDlg::FormKeyDown(U2 Key) {
    // An answered message has no Cancel button left to take the key.
    if (Key == VK_ESCAPE) {
        const auto& List = MessageList();
        if (ActItem >= 0 && std::size_t(ActItem) < List.size() && List[std::size_t(ActItem)].Res != -1)
            ModalResult = mrCancel;
        return;
    }
    // A held key repeats, and the flag lets only the first press through. RecordAnswer and
    // ButtonExitClick read the same flag, so the new captions tell what the buttons do now.
    if (Key != VK_SHIFT || ShiftDown) return;
    ShiftDown = true;
    ButtonAll->SetCaption(TranslateText("Never Show"));
    ButtonExit->SetCaption(TranslateText("Terminate"));
}

void TfMsgDlg::FormKeyUp(U2 Key) {
    if (Key != VK_SHIFT || !ShiftDown) return;
    ShiftDown = false;
    ButtonAll->SetCaption(TranslateText("Use Answer for All"));
    ButtonExit->SetCaption(TranslateText("Close Program"));
}
