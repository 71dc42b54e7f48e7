/*
 * Turns a button's state into a picture and copies it to the window. Most setters and callbacks
 * only store a field and call Invalidate; the drawing comes later, when DrawItem calls PaintFace
 * and copies FBitmap. PaintFace also loads the glyph and plays the sound, so neither happens
 * before it runs. FDown holds the toggle state and FLastDown the look last painted or set, and
 * comparing them decides when a held toggle is redrawn. UpdateButtonRegion must follow a size
 * change, since the painter relies on its FSmall and FEllipseSize.
 */
#include "controls/uDButton.h"

#include "base/uFiles.h"
#include "base/uMath.h"
#include "base/uStrings.h"
#include "controls/uDForm.h"
#include "graphics/uColor.h"
#include "graphics/uGraph.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

TButtonSoundHook& SoundHook() {
    static TButtonSoundHook hook;
    return hook;
}

// The hot highlight adds this share of the face colour (0.328125 in 16.16).
constexpr S4 HotFactor = 21504;

// The left inset of each row of a rounded corner of the given radius.
int CornerInset(double r, int row) {
    // Measures from the middle of the pixel row: for radius 5, row 0 has dy 4.5 and inset 5 -
    // sqrt(4.75), rounded to 3, while rows 1 and 2 give 1.
    const double dy = r - (row + 0.5);
    if (dy <= 0) return 0;
    return static_cast<int>(std::lround(r - std::sqrt(std::max(0.0, r * r - dy * dy))));
}

} // namespace

TButtonFrameColors MakeButtonFrameColors(TColor btnFace, TColor activeBorder, TColor inactiveBorder) {
    const TColor face = ColorToRGB(btnFace), active = ColorToRGB(activeBorder), inactive = ColorToRGB(inactiveBorder);
    // Compares the resolved colours, since two different system colours can have the same RGB
    // value.
    if (face == active || face == inactive || active == inactive) return {clLime, clRed, clYellow};
    return {activeBorder, inactiveBorder, MixColors(activeBorder, inactiveBorder)};
}

const TButtonFrameColors& ButtonFrameColors() {
    static const TButtonFrameColors colors = MakeButtonFrameColors(clBtnFace, clActiveBorder, clInactiveBorder);
    return colors;
}

void SetButtonSoundHook(TButtonSoundHook Hook) {
    SoundHook() = std::move(Hook);
}

std::string ButtonCaption(std::string_view name, std::string_view caption) {
    std::string result(caption);
    if (!result.empty() && result[0] == '/') result = CamelCaseToWords(StripControlPrefix(name)) + result.substr(1);
    // The result is empty or starts with an ampersand, so running a finished caption through again
    // changes nothing.
    if (!result.empty() && result[0] != '&') result.insert(0, 1, '&');
    return result;
}

void RoundRectOutline(TDBitmap& bitmap, int x1, int y1, int x2, int y2, int ellipse, TColor color) {
    const int w = x2 - x1, h = y2 - y1;
    if (w <= 0 || h <= 0) return;
    const double r = std::min({ellipse / 2.0, w / 2.0, h / 2.0});
    if (r < 1) {
        bitmap.Rec(x1, y1, x2 - 1, y2 - 1, color, ef16);
        return;
    }
    auto inset = [&](int row) { return CornerInset(r, std::min(row, h - 1 - row)); };
    bitmap.LineFast(x1 + inset(0), y1, x2 - 1 - inset(0), y1, color, ef16);
    bitmap.LineFast(x1 + inset(0), y2 - 1, x2 - 1 - inset(0), y2 - 1, color, ef16);
    for (int row = 1; row < h - 1; ++row) {
        // Each row reaches over to where its neighbour towards the edge starts, so the curve stays closed.
        const int near = row < h / 2 ? row - 1 : row + 1;
        // For radius 5 the insets run 3, 1, 1, 0: row 1 draws offsets 1 to 2, up to the top line
        // that starts at 3, and row 2 draws only offset 1.
        const int a = inset(row), b = std::max(a, inset(near) - 1);
        bitmap.LineFast(x1 + a, y1 + row, x1 + b, y1 + row, color, ef16);
        bitmap.LineFast(x2 - 1 - b, y1 + row, x2 - 1 - a, y1 + row, color, ef16);
    }
}

TDButton::TDButton(TComponent* owner) : TOwnerDrawButton(owner) {
    SetBounds(Left(), Top(), 75, 25);
    UpdateButtonRegion();
}

TDButton::~TDButton() = default;

void TDButton::SetAutoChange(bool value) {
    if (value == FAutoChange) return;
    FAutoChange = value;
    Invalidate();
}

void TDButton::SetDown(bool value) {
    // Set before the equality test, so even a call with the present value makes the next paint of
    // a released button find no change and stay silent.
    FLastDown = value;
    if (value == FDown) return;
    FDown = value;
    Invalidate();
}

void TDButton::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    Invalidate();
}

void TDButton::SetEnabled(bool value) {
    TOwnerDrawButton::SetEnabled(value);
    if (value == FEnabled) return;
    FEnabled = value;
    Invalidate();
}

void TDButton::SetHighlight(THighlight value) {
    if (value == FHighlight) return;
    FHighlight = value;
    Invalidate();
}

void TDButton::SetLayout(TButtonLayout value) {
    if (value == FLayout) return;
    FLayout = value;
    Invalidate();
}

void TDButton::SetMargin(int value) {
    if (value < -1 || value == FMargin) return;
    FMargin = value;
    Invalidate();
}

void TDButton::SetSpacing(int value) {
    if (value == FSpacing) return;
    FSpacing = value;
    Invalidate();
}

void TDButton::SetButtonStyle(bool isDefault) {
    if (isDefault == FIsFocused) return;
    FIsFocused = isDefault;
    Invalidate();
}

void TDButton::Click() {
    if (!FEnabled) return;
    if (FAutoChange) {
        // The field, not the setter: the look that follows is a change and sounds.
        FDown = !FDown;
        Invalidate();
    }
    TOwnerDrawButton::Click();
}

void TDButton::SetParent(TWinControl* parent) {
    TOwnerDrawButton::SetParent(parent);
    if (parent) PrepareCaption();
}

void TDButton::PrepareCaption() {
    if (Font().Color != clBtnText) {
        TFont font = Font();
        font.Color = clBtnText;
        SetFont(font);
    }
    SetCaption(ButtonCaption(Name(), Caption()));
    SetButtonStyle(Default());
}

void TDButton::MouseEnter() {
    FHighNow = true;
    Invalidate();
}

void TDButton::MouseLeave() {
    FHighNow = false;
    Invalidate();
}

void TDButton::EnabledChanged() {
    FEnabled = TOwnerDrawButton::Enabled();
    Invalidate();
}

void TDButton::FocusChanged(bool focused) {
    // A button that loses the focus keeps the look while it is still the form's default button.
    SetButtonStyle(focused || Default());
}

void TDButton::Resized() {
    UpdateButtonRegion();
}

void TDButton::UpdateAppearance() {
    TOwnerDrawButton::UpdateAppearance();
    Invalidate();
}

void TDButton::UpdateButtonRegion() {
    const int w = Width(), h = Height();
    // Both sides must be small: 30 by 20 is still rounded, with corner size 10, while the
    // constructor's 75 by 25 gets 12.
    FSmall = w <= 22 && h <= 22;
    if (FSmall) {
        FEllipseSize = 0;
        SetRectRegion(w, h);
    } else {
        FEllipseSize = std::min(w, h) / 2;
        SetRoundRegion(w + 1, h + 1, FEllipseSize);
    }
}

void TDButton::LoadGlyph() {
    // Set before anything can fail, so a missing or unreadable file is looked for once and not on
    // every paint.
    FGlyphLooked = true;
    if (FGlyph) return;
    FGlyph = std::make_unique<TDBitmap>();
    const std::string fileName = GraphDir + "Images/" + StripControlPrefix(Name()) + ".png";
    if (GraphDir.empty() || !ExpandedFileExists(fileName)) return;
    if (!FGlyph->LoadFromFileEx(fileName)) {
        FGlyph->FreeImage();
        return;
    }
    const int limit = Height() - 6;
    if (!FGlyph->Empty() && limit > 0 && FGlyph->Height() > limit) {
        // Keeps the proportions: on a button 25 high the limit is 19, so a 64 by 32 picture
        // becomes 38 by 19. Only the height is limited.
        const int width = std::max(1, DivideRounded(FGlyph->Width() * limit, FGlyph->Height()));
        FGlyph->Resize(U4(width), U4(limit), nullptr);
    }
}

void TDButton::PlayButtonSound(bool pressed) {
    if (pressed == FLastDown) return;
    // Stored before the hook is checked, so a hook installed later does not play a change that has
    // already been painted.
    FLastDown = pressed;
    const TButtonSoundHook& hook = SoundHook();
    if (!hook) return;
    const TPoint origin = ScreenOrigin();
    const TPoint centre{origin.X + Width() / 2, origin.Y + Height() / 2};
    TRect area{0, 0, 1, 1};
    if (ScreenCount() > 0) {
        // The nearest screen: the one holding the centre, else the first.
        const int screen = std::max(ScreenAt(centre), 0);
        area = ScreenWorkArea(screen);
    }
    // The position counts from the left of the work area: a centre at 2400 on an area from 1920 to
    // 3840 gives 480 of 1919.
    hook(pressed ? ButtonSoundDown : ButtonSoundUp, centre.X - area.Left, std::max(area.Width() - 1, 0));
}

bool TDButton::PaintFace(const TOwnerDrawState& state) {
    const int w = Width(), h = Height();
    bool pressed = state.Selected;
    if (FDown) pressed = !state.Selected;
    // A held toggle keeps its old picture: with FDown and FLastDown false, Selected makes pressed
    // true, unlike both, so nothing is drawn until Click flips FDown. The first paint passes
    // because FBitmap is still null.
    if (FAutoChange && FBitmap && pressed != FDown && pressed != FLastDown) return false;

    if (!FBitmap) FBitmap = std::make_unique<TDBitmap>();
    TDBitmap& bmp = *FBitmap;
    bmp.SetSize(w, h, clBtnFace);
    if (bmp.Empty()) return false;
    TCanvas& canvas = bmp.Canvas();
    canvas.Font = Font();

    // Placed after both early returns, so a look that was not composed makes no sound.
    PlayButtonSound(pressed);
    if (!FGlyphLooked) LoadGlyph();
    const bool textured = GetBackgroundTexture();

    TRect r{2, 2, w - 2, h - 2};
    // The factors are 16.16 fractions, 1.25 and 0.75, so the gradient runs between a lighter and a
    // darker face colour. It ignores pressed; the one-pixel shift and the swapped border carry
    // that look, while a plain face turns lighter.
    if (!FSmall && textured)
        bmp.GenerateRGBEx(r.Left, r.Top, r.Right - 1, r.Bottom - 1, gfFade2x,
                          {ScaleColor(FColor, 81920), ScaleColor(FColor, 49152), ScaleColor(FColor, 81920),
                           ScaleColor(FColor, 49152)},
                          ef16, 0);
    else
        bmp.Bar(r.Left, r.Top, r.Right, r.Bottom, pressed ? LighterColor(FColor) : FColor, ef16);

    const int shift = pressed ? 1 : 0;
    r = {r.Left + shift, r.Top + shift, r.Right + shift, r.Bottom + shift};
    // A disabled toggle shows no state: struck-out grey text reads as a deleted caption.
    canvas.Font.Style = !FAutoChange || !FEnabled ? 0 : FDown ? fsUnderline : fsStrikeOut;

    const std::string caption = Caption();
    int orient = -1;
    if (caption == "Up")
        orient = 0;
    else if (caption == "Left")
        orient = 1;
    else if (caption == "Down")
        orient = 2;
    else if (caption == "Right")
        orient = 3;

    if (orient >= 0) {
        bmp.DrawArrow(r.Left - 1, r.Top - 1, r.Right, r.Bottom, FDown, FHighNow && FEnabled, orient, ef16);
    } else {
        const TDBitmap* glyph = FGlyph && !FGlyph->Empty() ? FGlyph.get() : nullptr;
        if (glyph) {
            const int gw = glyph->Width(), gh = glyph->Height();
            int x = (w - gw + 1) / 2, y = (h - gh + 1) / 2;
            SetMargin(6);
            SetSpacing(2);
            if (!caption.empty()) {
                switch (FLayout) {
                case blGlyphLeft:
                    x = FMargin;
                    // With margin 6, spacing 2 and a glyph 16 wide, the left text edge moves from
                    // 2 to 26.
                    r.Left += FMargin + gw + FSpacing;
                    break;
                case blGlyphRight:
                    x = w - FMargin - gw;
                    r.Right -= gw + FSpacing;
                    break;
                case blGlyphTop:
                    y = FMargin;
                    r.Top += FMargin + gh + FSpacing;
                    break;
                case blGlyphBottom:
                    y = h - FMargin - gh;
                    r.Bottom -= gh + FSpacing;
                    break;
                }
            }
            bmp.Bmp(x + shift, y + shift, glyph, FEnabled ? ef16 : ef04);
        }
        canvas.Brush.Color = FEnabled ? FColor : clBtnHighlight;
        canvas.Font.Color = FEnabled ? Font().Color : clBtnShadow;
        canvas.Brush.Style = bsClear;
        // Only a caption decides the hint; a button without one keeps the hint it was given.
        if (!caption.empty()) {
            // Text that does not fit puts its full wording into the hint; text that fits clears
            // the hint again.
            const bool cut = DrawWrappedText(canvas, r, 2, 1, caption, true, FontDepth(canvas));
            const std::string hint = cut ? StripAccelerator(caption) : std::string();
            if (Hint() != hint) SetHint(hint);
            if (ShowHint() != cut) SetShowHint(cut);
        }
    }

    const TButtonFrameColors& frames = ButtonFrameColors();
    // The combined case must be tested first, or a button that is both would get the plain default
    // colour.
    const TColor frame = Default() && Cancel() ? frames.DefaultCancel
                         : Default()           ? frames.Default
                         : Cancel()            ? frames.Cancel
                                               : clNone;
    if (frame != clNone) RoundRectOutline(bmp, 2, 2, w - 2, h - 2, FEllipseSize, frame);

    if (orient < 0 && FHighNow && FEnabled) {
        const TColor hot = ScaleColor(FColor, HotFactor);
        // Colours are added, so the black corners leave the face unchanged and the effect fades
        // towards them.
        if (textured)
            bmp.GenerateRGBEx(0, 0, w - 1, h - 1, gfFade2x, {hot, clBlack, hot, clBlack}, efAdd, 0);
        else
            bmp.Bar(0, 0, w - 1, h - 1, hot, efAdd);
    }

    if (FIsFocused && state.Focus) bmp.Bar(2, 2, w - 3, h - 3, clHighlight, ef08);

    // Swapping light and dark turns the raised border into a sunken one; a small button at rest
    // uses the face colour for both and looks flat.
    const TColor outer = pressed ? clBtnShadow : FSmall ? FColor : clBtnHighlight;
    const TColor inner = pressed ? clBtnHighlight : FSmall ? FColor : clBtnShadow;
    if (FSmall) {
        bmp.Rec(0, 0, w - 1, h - 1, outer, ef16);
        bmp.Rec(1, 1, w - 2, h - 2, inner, ef16);
    } else {
        // Two more in diameter is one more in radius, which fits a ring lying one pixel further
        // out.
        RoundRectOutline(bmp, 0, 0, w, h, FEllipseSize + 2, outer);
        RoundRectOutline(bmp, 1, 1, w - 1, h - 1, FEllipseSize, inner);
    }
    return true;
}

void TDButton::DrawItem(const TDeviceContext& dc, const TOwnerDrawState& state) {
    PaintFace(state);
    // PaintFace's result is not needed: when it keeps the old look, the picture of the last paint
    // is copied again.
    if (FBitmap && !FBitmap->Empty())
        CopyToWindow(dc, FBitmap->Data(), -std::ptrdiff_t(FBitmap->ByteX()), FBitmap->Width(), FBitmap->Height());
}
