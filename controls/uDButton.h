#pragma once

// TDButton: the library's push button, drawn by itself. Every paint composes
// the face in a private bitmap (gradient or plain face, a glyph found by the
// button's name in the "Graphics/Images" folder, the caption word-wrapped and
// centred, or an arrow in place of the captions "Up", "Left", "Down" and
// "Right") and copies it to the window. It adds a toggle mode (AutoChange with
// Down), a hot highlight under the mouse, frames for the default and cancel
// buttons, rounded corners for buttons with a side above 22 pixels, a caption
// made from its name ("/" at the start) and a sound when the pressed look
// changes.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/OwnerDrawButton.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

enum THighlight : U1 { hlNone, hlRect, hlBar, hlRectMov, hlBarHorz, hlBarVert, hlUnderlight };
enum TButtonLayout : U1 { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

struct TButtonFrameColors {
    TColor Default = clNone;
    TColor Cancel = clNone;
    TColor DefaultCancel = clNone;
};
// The frame colours for the given system colours: lime, red and yellow when
// two of them look the same, otherwise the two borders and their mix.
TButtonFrameColors MakeButtonFrameColors(TColor btnFace, TColor activeBorder, TColor inactiveBorder);
// The unit's frame colours, set on first use from the system colours.
const TButtonFrameColors& ButtonFrameColors();

// The sound events of the buttons by index; the sound unit adds them to its
// list (disabled until the user enables them, file "Sounds/" name ".wav").
constexpr std::array<std::string_view, 2> ButtonSoundEvents{"BDown", "BUp"};
constexpr int ButtonSoundDown = 0;
constexpr int ButtonSoundUp = 1;
// Plays a button sound event at Position within 0..Span on the screen (the
// stereo balance); the sound unit installs it, until then buttons are silent.
using TButtonSoundHook = std::function<void(int Index, int Position, int Span)>;
void SetButtonSoundHook(TButtonSoundHook Hook);

class TDButton : public TOwnerDrawButton {
public:
    explicit TDButton(TComponent* owner);
    ~TDButton() override;

    bool AutoChange() const { return FAutoChange; }
    void SetAutoChange(bool value);
    bool Down() const { return FDown; }
    // Also takes the value as the last painted look (no sound for it).
    void SetDown(bool value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    THighlight Highlight() const { return FHighlight; }
    void SetHighlight(THighlight value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return FMargin; }
    // Values below -1 are refused.
    void SetMargin(int value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);

    // The default-button look, set while the button has the focus or is the
    // form's default button.
    bool IsFocused() const { return FIsFocused; }
    void SetButtonStyle(bool isDefault);

    // Width and height are both 22 pixels or less.
    bool Small() const { return FSmall; }
    // The corner diameter of the rounded shape; 0 without one.
    int EllipseSize() const { return FEllipseSize; }
    bool HighNow() const { return FHighNow; }
    bool LastDown() const { return FLastDown; }

    // Ignored while disabled; with AutoChange toggles Down; then OnClick.
    void Click() override;
    void SetParent(TWinControl* parent) override;

    // Composes the face for the state into Bitmap (the paint does this, then
    // copies it); false when the look is left as it was.
    bool PaintFace(const TOwnerDrawState& state);
    // The face of the last paint; nullptr before the first.
    const TDBitmap* Bitmap() const { return FBitmap.get(); }

    // The glyph picture, loaded on the first paint unless set before.
    std::unique_ptr<TDBitmap> FGlyph;

protected:
    void DrawItem(const TDeviceContext& dc, const TOwnerDrawState& state) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void FocusChanged(bool focused) override;
    void Resized() override;
    void UpdateAppearance() override;

private:
    // Caption from the name, accelerator mark, font colour (once a parent is set).
    void PrepareCaption();
    void UpdateButtonRegion();
    void LoadGlyph();
    void PlayButtonSound(bool pressed);

    std::unique_ptr<TDBitmap> FBitmap;
    bool FSmall = false;
    THighlight FHighlight = hlUnderlight;
    bool FHighNow = false;
    bool FDown = false;
    bool FEnabled = true;
    bool FLastDown = false;
    bool FAutoChange = false;
    TColor FColor = clBtnFace;
    TButtonLayout FLayout = blGlyphLeft;
    int FSpacing = 4;
    int FMargin = -1;
    bool FIsFocused = false;
    int FEllipseSize = 0;
    bool FGlyphLooked = false;
};

// The caption a button shows for its name and caption: a leading "/" becomes
// the name without its control prefix, split into words; a non-empty caption
// gets "&" in front unless it starts with one.
std::string ButtonCaption(std::string_view name, std::string_view caption);

// A GDI RoundRect outline (right and bottom excluded) with corners of the
// given diameter, not smoothed; 0 draws a plain rectangle.
void RoundRectOutline(TDBitmap& bitmap, int x1, int y1, int x2, int y2, int ellipse, TColor color);
