#pragma once

// TDGauge: the library's progress bar. The done part of Min..Max is a
// gradient, the rest is the gauge's colour, inside bevels and borders; the
// done part is written as a percentage with one decimal, as text with an
// engraved shadow or on the segment display. DrawGauge paints that face into
// any bitmap.

#include "base/uTypes.h"
#include "controls/uDLabel.h"
#include "controls/uDWinControl.h"
#include "controls/uDispl.h"
#include "graphics/uDBitmap.h"

#include <memory>
#include <string>

// The done part in thousandths: 0 when min >= max, otherwise truncated and not
// limited (a position beyond max gives more than 1000). Computed without
// overflow; kept inside the 32-bit range.
S4 GaugeThousandths(S4 min, S4 position, S4 max);

// Everything DrawGauge needs to paint a gauge's face.
struct TGaugeFace {
    TColor Color = clWindow;
    TColor ParentColor = clBtnFace; // the background outside the frames
    TFont Font;
    TEffect BackEffect = ef16;
    S4 FontShadow = 0;
    S4 Min = 0;
    S4 Position = 0;
    S4 Max = 100;
    TBevelCut BevelInner = bvLowered;
    TBevelCut BevelOuter = bvRaised;
    int BevelWidth = 2;
    int BorderWidth = 0;
    TBorderStyle BorderStyle = bsNone;
    // Shown in place of the percentage when not empty.
    std::string Text;
};

// The percentage text of the thousandths in the user's format, e.g. "12.5%".
std::string GaugeText(S4 thousandths);

// Paints the face over the whole of buffer (already sized); returns the text shown.
std::string DrawGauge(TDBitmap& buffer, const TGaugeFace& face, const TDispl& displ);

// Its Caption is the text shown by the last paint (the percentage unless FaceText is set).
class TDGauge : public TDWinControl {
public:
    explicit TDGauge(TComponent* owner);
    ~TDGauge() override;

    S4 Min() const { return FFace.Min; }
    void SetMin(S4 value);
    S4 Position() const { return FFace.Position; }
    void SetPosition(S4 value);
    S4 Max() const { return FFace.Max; }
    void SetMax(S4 value);
    // The done part in thousandths, kept by the three setters above.
    S4 Percentage() const { return FPercentage; }
    // Shown in place of the percentage when not empty.
    const std::string& FaceText() const { return FFace.Text; }
    void SetFaceText(const std::string& value);

    TEffect BackEffect() const { return FFace.BackEffect; }
    void SetBackEffect(TEffect value);
    S4 FontShadow() const { return FFace.FontShadow; }
    void SetFontShadow(S4 value);
    TBorderStyle BorderStyle() const { return FFace.BorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    // These repaint on every call.
    TBevelCut BevelInner() const { return FFace.BevelInner; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return FFace.BevelOuter; }
    void SetBevelOuter(TBevelCut value);
    int BevelWidth() const { return FFace.BevelWidth; }
    void SetBevelWidth(int value);
    int BorderWidth() const { return FFace.BorderWidth; }
    void SetBorderWidth(int value);

    TDispl& Displ() const { return *FDispl; }
    void SetDispl(const TDispl& value) { FDispl->Assign(value); }

    // Stored only; it takes no part in painting.
    bool BackPaint = false;

protected:
    void FillBitmap() override;
    // Redraws the whole face on every paint, so it follows the parent's colour.
    void Paint(const TDeviceContext& dc) override;

private:
    void SetRange(S4 min, S4 position, S4 max);

    TGaugeFace FFace;
    std::unique_ptr<TDispl> FDispl;
    S4 FPercentage = 0;
};
