/*
 * Paints the grid into its back buffer one column at a time: the rows first, then the header over
 * them, and after the last column the space beside it and the focus frame. FColumnOrder and
 * FRowOrder turn screen positions into data indices. On the way the code records the widest text
 * in MaxWidth and sets the hint for a hovered text that was cut off; ShowHintChanged is called
 * once at the end, if the hint differs.
 */
#include "controls/uDView.h"

#include "base/uMsg.h"
#include "graphics/uColor.h"
#include "graphics/uGraph.h"

#include <algorithm>
#include <array>
#include <exception>

namespace {

// Odd rows are this much darker (16.16 fixed point).
constexpr S4 OddRowScale = 63109;

std::array<TColor, 4> HeaderFace(TColor Base) {
    const TColor Light = LighterColor(Base);
    const TColor Dark = DarkerColor(Base);
    return {Light, Dark, Light, Dark};
}

// Whether a one-line text written into Rect with the alignment reaches the
// columns 0..Width - 1 at all; texts wholly outside are not drawn.
bool TextReachesBuffer(const TCanvas& Canvas, const TRect& Rect, const std::string& Text, TAlignment Alignment,
                       S4 Width) {
    // Both edges of a rect are inclusive, hence the + 1. The text counts as no wider than its
    // rect. With Rect from -30 to 9 (Room 40) and a text of 20 pixels, left alignment puts its end
    // at -10 and gives false; right alignment starts at -10, ends at 10 and gives true.
    const S4 Room = Rect.Right - Rect.Left + 1;
    const S4 TextWidth = std::min(Canvas.TextWidth(Text), std::max(Room, 0));
    S4 Start = Rect.Left;
    if (Alignment == taRightJustify) Start = Rect.Right + 1 - TextWidth;
    if (Alignment == taCenter) Start = Rect.Left + (Room - TextWidth) / 2;
    return Start < Width && Start + TextWidth > 0;
}

} // namespace

void TGridModel::PaintCells(TDBitmap& Bitmap) {
    ReapplyZoom(Bitmap.Canvas());
    if (Bitmap.Empty()) return;
    const TGridViewport V = Viewport();
    const S4 W = Bitmap.Width();
    const S4 H = Bitmap.Height();
    const S4 RH = std::max(FRowHeight, 1);
    TCanvas& Canvas = Bitmap.Canvas();

    // The old hint is kept for the comparison at the end; the loops below set a new one only where
    // the hovered text was cut.
    const bool HadHint = FShowHint;
    const std::string OldHint = FHint;
    FHint.clear();
    FShowHint = false;

    // Cells of rows the owner no longer has are never asked for.
    int OwnerRows = FAllRowCount;
    if (OnGetRowCount) {
        try {
            OwnerRows = OnGetRowCount(EventSender());
        } catch (const std::exception& E) {
            LogException(E, "TDView");
        }
    }

    // Skips the columns that end at or before the left edge. With widths 50 and 80 and OfsX 60,
    // the second column is the first one drawn, at X = -10.
    int Position = 0;
    S4 Left = 0;
    for (; Position < FColumnCount; ++Position) {
        const TColumn& C = FColumns[static_cast<std::size_t>(FColumnOrder[static_cast<std::size_t>(Position)])];
        if (!C.Visible) continue;
        if (Left + C.RealWidth > V.OfsX) break;
        Left += C.RealWidth;
    }
    S4 X = Left - V.OfsX;

    for (; Position < FColumnCount && X < W; ++Position) {
        const int DataColumn = FColumnOrder[static_cast<std::size_t>(Position)];
        TColumn& Column = FColumns[static_cast<std::size_t>(DataColumn)];
        if (!Column.Visible) continue;
        const S4 RW = Column.RealWidth;
        Column.MaxWidth = 3;
        if (RW <= 0) continue;

        int P = V.OfsY / RH;
        // The header takes the top RH pixels, so rows start below it, moved up by the partly
        // scrolled one. With RH 20 and OfsY 50, P is 2 and Y is 10: the top ten pixels of that row
        // end up under the header.
        for (S4 Y = RH - V.OfsY % RH; Y < H; Y += RH, ++P) {
            if (P >= FFilteredRowCount) {
                Bitmap.Bar(X, Y, X + RW - 1, H - 1, clAppWorkSpace, ef16);
                break;
            }
            // P is the position on screen and Row the data index. The stripes and FHotRow go by P;
            // selection, FActualRow and OwnerRows go by Row.
            const int Row = FRowOrder[static_cast<std::size_t>(P)];
            const bool Selected = FSelectedRows[static_cast<std::size_t>(Row)];
            TColor Back = !Selected ? clWindow : V.Focused ? clHighlight : clBtnFace;
            if (P % 2 == 1) Back = ScaleColor(ColorToRGB(Back), OddRowScale);
            if (RW >= 2) Bitmap.Bar(X, Y, X + RW - 2, Y + RH - 2, Back, ef16);

            if (OnGetData) {
                Canvas.Font.Style = 0;
                Canvas.Font.Color = Selected && V.Focused ? clWindow
                                    : Selected            ? clBtnText
                                    : P == FHotRow        ? clHotLight
                                                          : clWindowText;
                Canvas.Brush.Style = bsClear;
                const TRect Cell{X + 1, Y + 1, X + RW - 2, Y + RH - 2};
                // Asked for own-drawn columns too, since the returned text still counts towards
                // MaxWidth.
                const std::string Text = Row < OwnerRows ? CellText(DataColumn, Row, Cell) : std::string();
                const TRect TextRect{X + 3, Y + 1, X + RW - 3, Y + RH - 3};
                if (RW > 3 && !Column.OwnDraw && TextReachesBuffer(Canvas, TextRect, Text, Column.Alignment, W)) {
                    const bool Cut = DrawTextLine(Canvas, TextRect, Text, 0, static_cast<U1>(Column.Alignment));
                    if (Cut && P == FHotRow && Position == FHotColumn) {
                        FHint = Text;
                        FShowHint = true;
                    }
                }
                // The 6 covers the margins: a text 40 pixels wide asks for a column of 46, whose
                // TextRect has room for 41. Only the rows painted in this pass count.
                Column.MaxWidth = std::max(Column.MaxWidth, Canvas.TextWidth(Text) + 6);
            }

            Bitmap.Bar(X, Y + RH - 1, X + RW - 1, Y + RH - 1, clBtnFace, ef16);
            Bitmap.Bar(X + RW - 1, Y, X + RW - 1, Y + RH - 1, clBtnFace, ef16);
            if (V.Focused && Row == FActualRow && RW >= 2) Bitmap.Rec(X, Y, X + RW - 2, Y + RH - 2, cl3DDkShadow, ef12);
        }

        // The header goes over the rows that reach into it.
        const bool Hot = V.HotTrack && FHotColumn == Position && FHotRow == -1 && Column.Click;
        const TColor Base = Hot ? clHighlight : clBtnFace;
        if (RW >= 3) Bitmap.GenerateRGBEx(X + 1, 1, X + RW - 2, RH - 2, gfFade2x, HeaderFace(Base), ef16, 0);
        TRect TextRect{X + 3, 1, X + RW - 3, RH - 3};
        Canvas.Brush.Style = bsClear;
        Canvas.Font.Style = 0;
        Canvas.Font.Color = Hot ? clWindow : clBtnText;
        const int Key = SortKeyIndex(DataColumn);
        if (Key >= 0) {
            std::string Indicator = FSortByOrders[static_cast<std::size_t>(Key)] ? "\u25BC" : "\u25B2";
            // The first sort key shows just the arrow; later ones add their rank, so Key 1 puts a
            // 2 after it.
            if (Key > 0) Indicator += std::to_string(Key + 1);
            SaveFont(Canvas.Font);
            Canvas.Font.Name = "Courier New";
            if (TextReachesBuffer(Canvas, TextRect, Indicator, taLeftJustify, W))
                DrawWrappedText(Canvas, TextRect, 0, 1, Indicator, false, FontDepth(Canvas));
            // Measured before RestoreFont, because the width must be that of the indicator's font.
            // The caption moves right even when the indicator itself was outside the buffer.
            TextRect.Left += Canvas.TextWidth(Indicator) + 2;
            RestoreFont(Canvas.Font);
        }
        const bool Cut = TextReachesBuffer(Canvas, TextRect, Column.Caption, Column.Alignment, W) &&
                         DrawWrappedText(Canvas, TextRect, static_cast<U1>(Column.Alignment), 1, Column.Caption, false,
                                         FontDepth(Canvas));
        if (Cut && FHotColumn == Position && FHotRow == -1) {
            FHint = Column.Caption;
            FShowHint = true;
        }
        const bool Sorted = Key >= 0;
        const TColor TopLeft = !Column.Click ? clBtnShadow : Sorted ? cl3DDkShadow : clBtnHighlight;
        const TColor BottomRight = !Column.Click ? clBtnHighlight : Sorted ? cl3DLight : clBtnShadow;
        Bitmap.Border(X, 0, X + RW - 1, RH - 1, TopLeft, BottomRight, 1, ef16);

        X += RW;
    }

    if (X < W) Bitmap.Bar(std::max(X, 0), 0, W - 1, H - 1, clAppWorkSpace, ef16);
    if (V.Focused) Bitmap.Border(0, 0, W - 1, H - 1, clHighlight, clHighlight, 2, ef08);

    if (FShowHint != HadHint || FHint != OldHint) ShowHintChanged();
}
