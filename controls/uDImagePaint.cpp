/*
 * Composes one frame of the view into the back buffer. A fill limits the scroll offsets, works out
 * which part of the picture to blit, draws picture and grid, lets the owner paint through OnFill,
 * and then puts the scroll bars and the optional frame rate on top. The blit rectangles and BmpS
 * set by PrepareSource are what DrawUserBitmap reads afterwards. A picture to be drawn reduced is
 * first shrunk into a cached copy, so scrolling at one zoom does not resample it.
 */
#include "controls/uDImage.h"

#include "base/uMath.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "graphics/uColor.h"
#include "graphics/uGraph.h"
#include "platform/os/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// Nearest-neighbour stretch of the source rectangle (sx, sy, sw, sh) onto the
// destination rectangle (dx, dy, dw, dh), a plain copy without smoothing.
// Only destination pixels on the bitmap and source pixels on the picture are
// touched, so the rectangles may reach far outside both.
void StretchNearest(TDBitmap& Dest, S8 dx, S8 dy, S8 dw, S8 dh, const TDBitmap& Source, S8 sx, S8 sy, S8 sw, S8 sh) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || Dest.Empty() || Source.Empty()) return;
    // Clipping first bounds the loops and the column table by the bitmap, however large the zoomed
    // rectangle is.
    const S8 X0 = std::max<S8>(dx, 0), X1 = std::min<S8>(dx + dw, Dest.Width());
    const S8 Y0 = std::max<S8>(dy, 0), Y1 = std::min<S8>(dy + dh, Dest.Height());
    if (X0 >= X1 || Y0 >= Y1) return;
    // Source column of every destination column; -1 where it lies off the picture.
    std::vector<int> Columns(static_cast<size_t>(X1 - X0));
    for (S8 x = X0; x < X1; ++x) {
        // The product is formed in 128 bits because two S8 factors can exceed 64. With sx 0, sw 2
        // and dw 6, destination columns 0 to 5 read source columns 0, 0, 0, 1, 1, 1.
        const S8 s = sx + static_cast<S8>((static_cast<__int128>(x - dx) * sw) / dw);
        Columns[size_t(x - X0)] = s >= 0 && s < Source.Width() ? int(s) : -1;
    }
    S8 LastRow = -1;
    for (S8 y = Y0; y < Y1; ++y) {
        const S8 s = sy + static_cast<S8>((static_cast<__int128>(y - dy) * sh) / dh);
        if (s < 0 || s >= Source.Height()) continue;
        TRGBA* Row = Dest.GetPixelAddr(0, int(y));
        // Source rows never decrease as y grows, so an equal row was drawn at y - 1, which is
        // inside the clipped range. LastRow starts at -1, which no row reaching this test can
        // equal.
        if (s == LastRow) {
            // A magnified row repeats the one above it.
            const TRGBA* Above = Dest.GetPixelAddr(0, int(y - 1));
            std::memcpy(Row + X0, Above + X0, size_t(X1 - X0) * sizeof(TRGBA));
            continue;
        }
        const TRGBA* From = Source.GetPixelAddr(0, int(s));
        for (S8 x = X0; x < X1; ++x)
            if (const int c = Columns[size_t(x - X0)]; c >= 0) Row[x] = From[c];
        LastRow = s;
    }
}

// The slider face while hovered and otherwise.
const std::array<TColor, 4> HotSliderColors{0xFFFFFD, 0xFBDAB9, 0xFFFFFD, 0xFBDAB9};
const std::array<TColor, 4> SliderColors{0xFFE6D6, 0xF1C3AE, 0xFFE6D6, 0xF1C3AE};
constexpr TColor GripColor = 0xFEF4EE;

} // namespace

void TDImage::FillBitmap() {
    OffsetRange(FOfsX, FOfsY);
    TDWinControl::FillBitmap();
    if (FEnableZoom) {
        // Cleared first so that without a picture no rectangle of an earlier fill remains.
        SX = SY = SW = SH = DX = DY = DW = DH = 0;
        if (FUserBitmap) {
            // floor keeps negative origins consistent: Left -3 at zoom 0.5 gives -2, and an offset
            // of 10 then makes L 8.
            const S8 L = S8(std::floor(Extended(FUserArea.Left) * TargetZoom)) + FOfsX;
            const S8 T = S8(std::floor(Extended(FUserArea.Top) * TargetZoom)) + FOfsY;
            PrepareSource(L, T, ActualZoom);
            // PrepareSource has just set these to the picture's zoomed size. The content extent
            // follows the user area instead, so this has to come after that call.
            UserWidth = RoundToIntSaturated(Extended(UserWidth2) * TargetZoom);
            UserHeight = RoundToIntSaturated(Extended(UserHeight2) * TargetZoom);
            BmpS = BmpSourceS ? BmpSourceS.get() : FUserBitmap;
        }
    }
    // Cleared before anything is drawn, so a shift left from an earlier fill cannot move this
    // picture.
    CenterOffset = {0, 0};
    ApplyDisplayMode();
    DrawUserBitmap();
    if (OnFill) {
        // A standard exception from the handler is logged and the fill goes on, so the bars are
        // still drawn.
        try {
            OnFill(this);
        } catch (const std::exception& E) {
            LogException(E, "TDImage");
        }
    }
    // Runs after OnFill so that the bars match any zoom or area the handler changed, and lie over
    // what it painted.
    UpdateScrollBars();
    DrawScrollBars();
    if (FDrawFPS) DrawFrameRate();
}

void TDImage::PrepareSource(S8 L, S8 T, double Z) {
    if (!FUserBitmap) return;
    const S4 PW = FUserBitmap->Width(), PH = FUserBitmap->Height();
    const TImageBlit B = PlanImageBlit(PW, PH, Z, L, T, FBitmap->Width(), FBitmap->Height());
    UserWidth = B.UserWidth;
    UserHeight = B.UserHeight;
    SX = B.SX, SY = B.SY, SW = B.SW, SH = B.SH;
    DX = B.DX, DY = B.DY, DW = B.DW, DH = B.DH;
    if (!B.Reduce) {
        // BmpS may point at the copy freed on the next line. FillBitmap then points it at the user
        // bitmap.
        BmpS = nullptr;
        BmpSourceS.reset();
        return;
    }
    // Reduced once per zoom level; scrolling only blits from the copy.
    if (!BmpSourceS) BmpSourceS = std::make_unique<TDBitmap>();
    // Only the size is compared, so changed pixels at an unchanged size do not rebuild the copy
    // here.
    if (BmpSourceS->Width() != B.UserWidth || BmpSourceS->Height() != B.UserHeight) {
        BmpSourceS->SetSize(B.UserWidth, B.UserHeight, clAppWorkSpace);
        StretchNearest(*BmpSourceS, 0, 0, BmpSourceS->Width(), BmpSourceS->Height(), *FUserBitmap, 0, 0, PW, PH);
    }
}

void TDImage::DrawUserBitmap() {
    if (!FUserBitmap || !BmpS) return;
    FBitmap->Bar(DX, DY, DW - 1, DH - 1, clAppWorkSpace, ef16);
    StretchNearest(*FBitmap, S8(DX) + CenterOffset.X, S8(DY) + CenterOffset.Y, DW, DH, *BmpS, SX, SY, SW, SH);
    if (!Grate || ActualZoom < 3 || SW <= 0 || SH <= 0) return;
    const S4 W = FBitmap->Width(), H = FBitmap->Height();
    // The lines end with the content or the buffer, whichever is smaller: a UserHeight of 300 in a
    // buffer 200 high gives a Bottom of 199.
    const S4 Bottom = std::min(UserHeight, H) - 1, Right = std::min(UserWidth, W) - 1;
    for (const S4 x : GrateLines(double(DW) / SW, FOfsX, UserWidth, W))
        FBitmap->LineFast(x, 0, x, Bottom, GrateColor, ef12);
    for (const S4 y : GrateLines(double(DH) / SH, FOfsY, UserHeight, H))
        FBitmap->LineFast(0, y, Right, y, GrateColor, ef12);
}

void TDImage::DrawScrollBars() {
    // Must come first: it sets the drawn lengths and slider extents that everything below reads.
    PlaceBars();
    TDBitmap& B = *FBitmap;
    const S4 W = B.Width(), H = B.Height();
    const S4 vw = ScrollBarVWidth, hh = ScrollBarHHeight;
    const TColor Dark = DarkerColor(clScrollBar), Light = LighterColor(clScrollBar);
    auto Hot = [this](TMouseAction Part) { return FHotTrack && MouseWhere == Part; };

    if (HorizontalBarDrawn()) {
        const S4 Top = H - hh;
        B.DrawArrow(0, Top, vw - 1, H - 1, MouseAction == mwScrollHD, Hot(mwScrollHD), 1, ef14);
        // The bar ends at FNowMaxWidth, not W, leaving the corner free beside a vertical bar. With
        // W 200 and a 17 pixel vertical bar, this arrow covers 166 to 182.
        B.DrawArrow(FNowMaxWidth - vw, Top, FNowMaxWidth - 1, H - 1, MouseAction == mwScrollHU, Hot(mwScrollHU), 3,
                    ef14);
        const S4 X1 = SliderHX1, X2 = SliderHX2;
        const bool Dragged = MouseAction == mwScrollH;
        B.Border(X1, Top + 1, X2, H - 2, Dragged ? cl3DDkShadow : clBtnHighlight,
                 Dragged ? clBtnHighlight : cl3DDkShadow, 1, ef14);
        B.GenerateRGBEx(X1 + 1, Top + 2, X2 - 1, H - 3, gfFade2x,
                        Hot(mwScrollH) && !MouseL ? HotSliderColors : SliderColors, ef14, 0);
        // Three grip marks around the slider's middle. For hh 17 the spacing is 3 and the shift 1,
        // so a slider from 40 to 80 gets marks starting at 56, 59 and 62.
        for (int k = -1; k <= 1; ++k) {
            const S4 g = k * DivideRounded(hh, 6) + (X1 + X2) / 2 - DivideRounded(hh, 24);
            B.BarBorder(g, Top + 4, g + DivideRounded(hh, 12), H - 4, GripColor, ef16);
        }
        auto Track = [&](S4 From, S4 To, bool Pressed) {
            // A slider touching its arrow leaves no track: with vw 17 and SliderHX1 17 the range
            // is 17 to 16.
            if (From > To) return;
            B.LineFast(From, Top, To, Top, Dark, ef12);
            B.LineFast(From, H - 1, To, H - 1, Light, ef12);
            B.Bar(From, Top + 1, To, H - 2, Pressed ? clHighlight : clScrollBar, ef12);
        };
        Track(vw, SliderHX1 - 1, MouseAction == mwScrollHD2);
        Track(SliderHX2 + 1, FNowMaxWidth - vw - 1, MouseAction == mwScrollHU2);
    }

    if (VerticalBarDrawn()) {
        const S4 Left = W - vw;
        // On a buffer narrower than the bar Left is negative (W 10 and vw 17 give -7) and the
        // arrows are left out.
        if (0 <= Left && Left < W - 1) {
            B.DrawArrow(Left, 0, W - 1, hh - 1, MouseAction == mwScrollVD, Hot(mwScrollVD), 0, ef14);
            B.DrawArrow(Left, FNowMaxHeight - hh, W - 1, FNowMaxHeight - 1, MouseAction == mwScrollVU, Hot(mwScrollVU),
                        2, ef14);
        }
        const S4 Y1 = SliderVY1, Y2 = SliderVY2;
        const bool Dragged = MouseAction == mwScrollV;
        B.Border(Left + 1, Y1, W - 2, Y2, Dragged ? cl3DDkShadow : clBtnHighlight,
                 Dragged ? clBtnHighlight : cl3DDkShadow, 1, ef14);
        B.GenerateRGBEx(Left + 2, Y1 + 1, W - 3, Y2 - 1, gfFade2x,
                        Hot(mwScrollV) && !MouseL ? HotSliderColors : SliderColors, ef14, 0);
        for (int k = -1; k <= 1; ++k) {
            const S4 g = k * DivideRounded(vw, 6) + (Y1 + Y2) / 2 - DivideRounded(vw, 24);
            B.BarBorder(Left + 4, g, W - 4, g + DivideRounded(vw, 12), GripColor, ef16);
        }
        auto Track = [&](S4 From, S4 To, bool Pressed) {
            if (From > To) return;
            B.LineFast(Left, From, Left, To, Dark, ef12);
            B.LineFast(W - 1, From, W - 1, To, Light, ef12);
            B.Bar(Left + 1, From, W - 2, To, Pressed ? clHighlight : clScrollBar, ef12);
        };
        Track(hh, SliderVY1 - 1, MouseAction == mwScrollVD2);
        Track(SliderVY2 + 1, FNowMaxHeight - hh - 1, MouseAction == mwScrollVU2);
    }
}

void TDImage::DrawFrameRate() {
    TCanvas& C = FBitmap->Canvas();
    SaveFont(C.Font);
    // The destructor puts the saved font back on every way out, including an exception from the
    // text drawing.
    struct TRestore {
        TCanvas& C;
        ~TRestore() { RestoreFont(C.Font); }
    } Restore{C};
    const S4 W = FBitmap->Width(), H = FBitmap->Height();
    C.Font.Color = clWindowText;
    // A quarter of the smaller side, kept within 8 to 11: a side of 36 gives 9, one of 100 gives
    // 11.
    C.Font.SetHeight(-std::clamp(std::min(W, H) / 4, 8, 11));
    C.Brush.Style = bsClear;

    ++FIntervalFillCount;
    const U4 Now = static_cast<U4>(platform::TickCountMilliseconds());
    // Unsigned subtraction stays right when the tick count wraps between the two readings.
    const U4 Passed = Now - FIntervalStartTime;
    if (Passed >= 1000) {
        // Thousandths of a frame per second: 60 fills in 1000 ms give 60000. A start time of 0
        // means no interval has begun, so the first pass only starts one.
        if (FIntervalStartTime != 0) FFPS = U4(DivideRounded64(S8(FIntervalFillCount) * 1000000, S8(Passed)));
        FIntervalFillCount = 0;
        FIntervalStartTime = Now;
    }
    if (FFPS != 0)
        DrawWrappedText(C, Rect(2, 2, W - 3, H - 3), 1, 0, Int64ToText(FFPS, 3, ofLocale), true, FontDepth(C));
}
