#pragma once

// TDLabel: the library's owner-drawn label. Its face is a frame of a border,
// bevels and border-width outlines, a gradient of its colour, and the caption:
// word-wrapped with an engraved shadow, blended with an effect, rotated, or
// shown on a segment display. DrawLabel paints that face into any bitmap.

#include "base/uTypes.h"
#include "controls/uDWinControl.h"
#include "controls/uDispl.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdControls.h"

#include <memory>
#include <string>

using TBevelCut = TPanelBevel;
// Only bsNone and bsSingle have a meaning for controls.
using TBorderStyle = TFormBorderStyle;

// Everything DrawLabel needs to paint a label's face.
struct TLabelFace {
    TColor Color = clBtnFace;
    TFont Font;
    std::string Caption;
    TAlignment Alignment = taLeftJustify;
    TTextLayout Layout = tlCenter;
    TBevelCut BevelInner = bvNone;
    TBevelCut BevelOuter = bvRaised;
    int BevelWidth = 1;
    int BorderWidth = 0;
    TBorderStyle BorderStyle = bsNone;
    TEffect FontEffect = ef16;
    S2 FontAngle = 0; // 1024 steps a turn
    S4 FontShadow = 0;
    bool WordWrap = false;
};

// Paints the face over the whole of buffer (already sized). captionLayer is
// created on first need and kept by the caller between paints.
void DrawLabel(TDBitmap& buffer, std::unique_ptr<TDBitmap>& captionLayer, const TLabelFace& face, const TDispl& displ);

// The character after the caption's single "&" (lower case), or 0 when it has none.
char AcceleratorOf(const std::string& caption);

class TDLabel : public TDWinControl {
public:
    explicit TDLabel(TComponent* owner);
    ~TDLabel() override;

    TAlignment Alignment() const { return FFace.Alignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return FFace.Layout; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return FFace.WordWrap; }
    void SetWordWrap(bool value);
    S4 FontShadow() const { return FFace.FontShadow; }
    void SetFontShadow(S4 value);
    S2 FontAngle() const { return FFace.FontAngle; }
    void SetFontAngle(S2 value);
    TEffect FontEffect() const { return FFace.FontEffect; }
    void SetFontEffect(TEffect value);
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

    // The label's own display; SetDispl copies the given one into it.
    TDispl& Displ() const { return *FDispl; }
    void SetDispl(const TDispl& value) { FDispl->Assign(value); }

    // While set, the label shows its parent's colour; an own colour ends it.
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);
    void SetColor(TColor value);
    // The colour painted: the parent's while ParentColor is set.
    TColor FaceColor() const;

    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* value) { FFocusControl = value; }
    // The caption's accelerator typed (a UTF-8 character): gives the focus
    // control the focus; true when the character was taken.
    bool DialogChar(const std::string& key) override;

    // Stored only; they take no part in painting.
    bool Transparent = false;
    TNotifyEvent OnPaint;

protected:
    void FillBitmap() override;

private:
    TLabelFace FFace;
    std::unique_ptr<TDBitmap> FBmpText;
    std::unique_ptr<TDispl> FDispl;
    TWinControl* FFocusControl = nullptr;
    bool FParentColor = true;
};
