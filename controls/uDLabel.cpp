/*
 * Paints a label's face into a bitmap and holds the label control's settings. Property setters
 * store into one TLabelFace and ask for a repaint; at paint time FillBitmap adds the current
 * colour, font and caption and calls DrawLabel. DrawLabel works from the outside in, with one
 * rectangle that shrinks after each part of the frame, and puts the caption on last. Separately,
 * DialogChar matches a typed character against the caption's accelerator and moves the focus.
 */
#include "controls/uDLabel.h"

#include "base/uStrings.h"
#include "graphics/uColor.h"
#include "graphics/uGraph.h"

#include <cctype>

namespace {

void Shrink(TRect& r, int by) {
    r.Left += by;
    r.Top += by;
    r.Right -= by;
    r.Bottom -= by;
}

// The rectangle shrinks by the bevel's width, so the next part lands inside it; bvNone draws
// nothing and takes no room. Swapping the two colours is what turns a raised edge into a lowered
// one.
void Bevel(TDBitmap& b, TRect& r, TBevelCut cut, int width) {
    if (cut == bvNone) return;
    if (cut == bvLowered)
        b.Border(r, clBtnShadow, clBtnHighlight, width, ef16);
    else
        b.Border(r, clBtnHighlight, clBtnShadow, width, ef16);
    Shrink(r, width);
}

void DrawCaption(TDBitmap& target, const TLabelFace& face, const TRect& r, TColor background) {
    TCanvas& canvas = target.Canvas();
    canvas.Font = face.Font;
    canvas.Brush.Color = background;
    canvas.Brush.Style = bsClear;
    DrawWrappedText(canvas, r, face.Alignment, face.Layout, face.Caption, face.WordWrap, face.FontShadow);
}

// A control hidden or disabled through one of its parents cannot take the focus either, so the
// whole parent chain is checked.
bool CanFocus(const TWinControl* control) {
    for (const TControl* c = control; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

} // namespace

void DrawLabel(TDBitmap& buffer, std::unique_ptr<TDBitmap>& captionLayer, const TLabelFace& face, const TDispl& displ) {
    const int w = buffer.Width();
    const int h = buffer.Height();
    if (buffer.Empty()) return;
    // Right and bottom are inclusive. A 64 by 64 buffer starts with 0..63; a border leaves 2..61,
    // a raised outer bevel of width 1 leaves 3..60 and, with nothing further inside, the caption's
    // margin leaves 4..59.
    TRect r{0, 0, w - 1, h - 1};
    if (face.BorderStyle != bsNone) {
        buffer.Border(0, 0, w - 1, h - 1, clBtnShadow, clBtnHighlight, 1, ef16);
        buffer.Border(1, 1, w - 2, h - 2, cl3DDkShadow, cl3DLight, 1, ef16);
        Shrink(r, 2);
    }
    Bevel(buffer, r, face.BevelOuter, face.BevelWidth);
    // With clNone the outlines are skipped and take no room either, so the inner bevel sits
    // directly inside the outer one.
    if (face.Color != clNone) {
        for (int i = 0; i < face.BorderWidth; ++i)
            buffer.Rec(r.Left + i, r.Top + i, r.Right - i, r.Bottom - i, face.Color, ef16);
        Shrink(r, face.BorderWidth);
    }
    Bevel(buffer, r, face.BevelInner, face.BevelWidth);
    if (face.Color != clNone)
        buffer.GenerateRGBEx(
            r, gfFade2x,
            {LighterColor(face.Color), DarkerColor(face.Color), LighterColor(face.Color), DarkerColor(face.Color)},
            ef16, 0);

    if (face.Caption.empty() || face.FontEffect == ef00) return;
    if (!captionLayer) captionLayer = std::make_unique<TDBitmap>();
    TDBitmap& layer = *captionLayer;
    // Without a colour of its own the layer still needs a key that the text does not use.
    const TColor key = face.Color != clNone ? face.Color : ContrastColor(face.Font.Color);
    // The layer is kept between paints, so keying is switched off, the old content is covered with
    // this paint's key colour, and keying goes on again with that key.
    layer.Transparent = false;
    layer.SetSize(w, h, key);
    layer.Bar(key, ef16);
    layer.TransparentColor = key;
    layer.Transparent = true;
    layer.Canvas().Font = face.Font;
    layer.Canvas().Brush.Style = bsClear;
    buffer.Canvas().Font = face.Font;
    Shrink(r, 1);

    if (displ.Enabled())
        DrawDispl(face.FontEffect == ef16 ? buffer : layer, StripAccelerator(face.Caption), displ, r, face.Alignment,
                  face.Layout, ef16);
    else if (face.FontAngle == 0 && face.FontEffect == ef16)
        DrawCaption(buffer, face, r, face.Color);
    else
        DrawCaption(layer, face, r, key);

    // Rotation and blending take the finished layer, whose key-coloured ground stays out of the
    // buffer. An angle of 256 is a quarter turn.
    if (face.FontAngle != 0)
        buffer.DrawRotated(&layer, 0, face.FontAngle, face.FontEffect);
    else if (face.FontEffect != ef16)
        buffer.Bmp(0, 0, &layer, face.FontEffect);
}

// The loop stops one short of the end, so a trailing "&" gives no accelerator. In "A && &B" the
// pair is skipped and the result is 'b'.
char AcceleratorOf(const std::string& caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
        ++i; // "&&" shows one "&"
    }
    return 0;
}

TDLabel::TDLabel(TComponent* owner) : TDWinControl(owner), FDispl(std::make_unique<TDispl>()) {
    FDispl->OnChange = [this](TObject*) { Invalidate(); };
    // The base setter is used because the label's own SetColor would clear FParentColor, which
    // starts true.
    TDWinControl::SetColor(clBtnFace);
    SetBounds(Left(), Top(), 64, 64);
}

TDLabel::~TDLabel() = default;

void TDLabel::SetAlignment(TAlignment value) {
    if (FFace.Alignment == value) return;
    FFace.Alignment = value;
    Invalidate();
}

void TDLabel::SetLayout(TTextLayout value) {
    if (FFace.Layout == value) return;
    FFace.Layout = value;
    Invalidate();
}

void TDLabel::SetWordWrap(bool value) {
    if (FFace.WordWrap == value) return;
    FFace.WordWrap = value;
    Invalidate();
}

void TDLabel::SetFontShadow(S4 value) {
    if (FFace.FontShadow == value) return;
    FFace.FontShadow = value;
    Invalidate();
}

void TDLabel::SetFontAngle(S2 value) {
    if (FFace.FontAngle == value) return;
    FFace.FontAngle = value;
    Invalidate();
}

void TDLabel::SetFontEffect(TEffect value) {
    if (FFace.FontEffect == value) return;
    FFace.FontEffect = value;
    Invalidate();
}

void TDLabel::SetBorderStyle(TBorderStyle value) {
    if (FFace.BorderStyle == value) return;
    FFace.BorderStyle = value;
    Invalidate();
}

void TDLabel::SetBevelInner(TBevelCut value) {
    FFace.BevelInner = value;
    Invalidate();
}

void TDLabel::SetBevelOuter(TBevelCut value) {
    FFace.BevelOuter = value;
    Invalidate();
}

void TDLabel::SetBevelWidth(int value) {
    FFace.BevelWidth = value;
    Invalidate();
}

void TDLabel::SetBorderWidth(int value) {
    FFace.BorderWidth = value;
    Invalidate();
}

void TDLabel::SetParentColor(bool value) {
    if (FParentColor == value) return;
    FParentColor = value;
    Invalidate();
}

void TDLabel::SetColor(TColor value) {
    FParentColor = false;
    if (value == Color()) {
        // Even an unchanged own colour needs a repaint: clearing FParentColor may have switched
        // the painted colour from the parent's to this one.
        Invalidate();
        return;
    }
    TDWinControl::SetColor(value);
}

TColor TDLabel::FaceColor() const {
    return FParentColor && Parent() ? Parent()->Color() : Color();
}

// Case is ignored, and a key of more than one byte never matches. A disabled label, or a target
// that cannot take the focus, leaves the character untaken.
bool TDLabel::DialogChar(const std::string& key) {
    if (!FFocusControl || !Enabled() || key.size() != 1) return false;
    const char accel = AcceleratorOf(Caption());
    if (accel == 0 || accel != std::tolower(static_cast<unsigned char>(key[0]))) return false;
    if (!CanFocus(FFocusControl)) return false;
    FFocusControl->SetFocus();
    return true;
}

// Colour, font and caption are read afresh at each paint, so FFace needs no update when they
// change.
void TDLabel::FillBitmap() {
    TDWinControl::FillBitmap();
    FFace.Color = FaceColor();
    FFace.Font = Font();
    FFace.Caption = Caption();
    DrawLabel(*FBitmap, FBmpText, FFace, *FDispl);
}
