/*
 * Paints a progress gauge and keeps its state. The setters store values in the record FFace and
 * ask for a repaint, and the drawing itself waits until Paint calls FillBitmap. FillBitmap adds
 * the current colours and font to the record and hands it to DrawGauge, which works from the
 * outside in: one rectangle shrinks past each frame before the done part, the rest and the text
 * are drawn in what is left. The text that DrawGauge returns becomes the caption.
 */
#include "controls/uDGauge.h"

#include "base/uOutputFormat.h"
#include "graphics/uColor.h"
#include "graphics/uGraph.h"

#include <algorithm>
#include <limits>

namespace {

void Shrink(TRect& r, int by) {
    r.Left += by;
    r.Top += by;
    r.Right -= by;
    r.Bottom -= by;
}

// r has right and bottom exclusive.
void Bevel(TDBitmap& b, const TRect& r, TBevelCut cut, int width, TEffect effect) {
    if (cut == bvLowered)
        b.Border(r.Left, r.Top, r.Right - 1, r.Bottom - 1, clBtnShadow, clBtnHighlight, width, effect);
    else
        b.Border(r.Left, r.Top, r.Right - 1, r.Bottom - 1, clBtnHighlight, clBtnShadow, width, effect);
}

} // namespace

S4 GaugeThousandths(S4 min, S4 position, S4 max) {
    if (min >= max) return 0;
    // The product comes before the division, so fractions survive: 1 in 0..3 gives 1000 / 3 = 333.
    // A position below min gives a negative result.
    const S8 value = (S8(position) - min) * 1000 / (S8(max) - min);
    return static_cast<S4>(std::clamp<S8>(value, std::numeric_limits<S4>::min(), std::numeric_limits<S4>::max()));
}

std::string GaugeText(S4 thousandths) {
    return ScaledIntegerToText(thousandths, 1, ofLocale) + "%";
}

std::string DrawGauge(TDBitmap& buffer, const TGaugeFace& face, const TDispl& displ) {
    const std::string text =
        face.Text.empty() ? GaugeText(GaugeThousandths(face.Min, face.Position, face.Max)) : face.Text;
    // The text is worked out before this test, so the caption stays right even when there is
    // nothing to paint on.
    if (buffer.Empty()) return text;
    const int w = buffer.Width();
    const int h = buffer.Height();
    // r excludes its right and bottom edge while the drawing calls take the last pixel, hence the
    // - 1 in each of them.
    TRect r{0, 0, w, h};
    buffer.Bar(face.ParentColor, ef16);
    if (face.BorderStyle != bsNone) {
        buffer.Border(0, 0, w - 1, h - 1, clBtnShadow, clBtnHighlight, 1, face.BackEffect);
        buffer.Border(1, 1, w - 2, h - 2, cl3DDkShadow, cl3DLight, 1, face.BackEffect);
        Shrink(r, 2);
    }
    if (face.BevelOuter != bvNone) {
        Bevel(buffer, r, face.BevelOuter, face.BevelWidth, face.BackEffect);
        Shrink(r, face.BevelWidth);
    }
    if (face.Color != clNone) {
        // Nested outlines, each one pixel further in. Without a colour the border is not drawn and
        // takes no room either.
        for (int i = 0; i < face.BorderWidth; ++i)
            buffer.Rec(r.Left + i, r.Top + i, r.Right - 1 - i, r.Bottom - 1 - i, face.Color, face.BackEffect);
        Shrink(r, face.BorderWidth);
    }
    // r bounds the done part and q the rest. With an inner bevel of width 2, r moves in by 1 and q
    // by 2.
    TRect q = r;
    if (face.BevelInner != bvNone) {
        Bevel(buffer, r, face.BevelInner, face.BevelWidth, face.BackEffect);
        // The done part covers half of the inner bevel.
        Shrink(r, face.BevelWidth / 2);
        Shrink(q, face.BevelWidth);
    }

    // An empty or reversed range has no done part, as its thousandths say.
    int x = r.Left;
    if (face.Min < face.Max) {
        const S8 range = S8(face.Max) - face.Min;
        // Capped at the range only; a position below Min leaves x at or left of r.Left, and the
        // done part is skipped. With r from 4 to 124 and 25 of 0..100, x is 25 * 120 / 100 + 4 =
        // 34, so pixels 4 to 33 are done.
        const S8 done = std::min<S8>(range, S8(face.Position) - face.Min);
        x = static_cast<int>(
            std::clamp<S8>(done * (S8(r.Right) - r.Left) / range + r.Left, std::numeric_limits<int>::min(), r.Right));
    }
    if (x > r.Left) {
        const TColor light = LighterColor(clBtnFace);
        const TColor dark = DarkerColor(clBtnFace);
        buffer.GenerateRGBEx(r.Left, r.Top, x - 1, r.Bottom - 1, gfFade2x, {light, dark, light, dark}, ef16, 0);
    }
    // At low progress x still lies on the inner bevel, and the rest must not paint over that.
    x = std::max(x, q.Left);
    if (x < q.Right) buffer.Bar(x, q.Top, q.Right - 1, q.Bottom - 1, face.Color, face.BackEffect);

    TCanvas& canvas = buffer.Canvas();
    canvas.Font = face.Font;
    canvas.Brush.Color = face.Color;
    canvas.Brush.Style = bsClear;
    if (displ.Enabled())
        DrawDispl(buffer, text, displ, r, taCenter, tlCenter, ef16);
    else
        DrawWrappedText(canvas, r, taCenter, tlCenter, text, true, face.FontShadow);
    return text;
}

TDGauge::TDGauge(TComponent* owner) : TDWinControl(owner), FDispl(std::make_unique<TDispl>()) {
    FDispl->SetFormat("88");
    FDispl->OnChange = [this](TObject*) { Invalidate(); };
    TDWinControl::SetColor(clWindow);
    // Gives the caption a value before the first paint.
    FText = GaugeText(0);
    SetBounds(Left(), Top(), 128, 32);
}

TDGauge::~TDGauge() = default;

void TDGauge::SetRange(S4 min, S4 position, S4 max) {
    FFace.Min = min;
    FFace.Position = position;
    FFace.Max = max;
    const S4 percentage = GaugeThousandths(min, position, max);
    if (percentage == FPercentage) return;
    FPercentage = percentage;
    Invalidate();
}

void TDGauge::SetMin(S4 value) {
    if (value != FFace.Min) SetRange(value, FFace.Position, FFace.Max);
}

void TDGauge::SetPosition(S4 value) {
    if (value != FFace.Position) SetRange(FFace.Min, value, FFace.Max);
}

void TDGauge::SetMax(S4 value) {
    if (value != FFace.Max) SetRange(FFace.Min, FFace.Position, value);
}

void TDGauge::SetFaceText(const std::string& value) {
    if (value == FFace.Text) return;
    FFace.Text = value;
    Invalidate();
}

void TDGauge::SetBackEffect(TEffect value) {
    if (FFace.BackEffect == value) return;
    FFace.BackEffect = value;
    Invalidate();
}

void TDGauge::SetFontShadow(S4 value) {
    if (FFace.FontShadow == value) return;
    FFace.FontShadow = value;
    Invalidate();
}

void TDGauge::SetBorderStyle(TBorderStyle value) {
    if (FFace.BorderStyle == value) return;
    FFace.BorderStyle = value;
    Invalidate();
}

void TDGauge::SetBevelInner(TBevelCut value) {
    FFace.BevelInner = value;
    Invalidate();
}

void TDGauge::SetBevelOuter(TBevelCut value) {
    FFace.BevelOuter = value;
    Invalidate();
}

void TDGauge::SetBevelWidth(int value) {
    FFace.BevelWidth = value;
    Invalidate();
}

void TDGauge::SetBorderWidth(int value) {
    FFace.BorderWidth = value;
    Invalidate();
}

void TDGauge::FillBitmap() {
    TDWinControl::FillBitmap();
    // Read afresh at each fill, so the face needs no notice when a colour, the font or the parent
    // changes.
    FFace.Color = Color();
    FFace.ParentColor = Parent() ? Parent()->Color() : clBtnFace;
    FFace.Font = Font();
    FText = DrawGauge(*FBitmap, FFace, *FDispl);
}

void TDGauge::Paint(const TDeviceContext& dc) {
    FillBitmap();
    TDWinControl::Paint(dc);
}
