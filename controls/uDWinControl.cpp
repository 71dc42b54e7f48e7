/*
 * Links the stale flag to the paint cycle: invalidation, resizing and focus changes only set
 * FNeedFill, and the next Paint fills the buffer once before copying it, however many changes came
 * between.
 */
#include "controls/uDWinControl.h"

TDWinControl::TDWinControl(TComponent* owner)
    : TCustomControl(owner), FCanvas(std::make_unique<TCanvas>()), FBitmap(std::make_unique<TDBitmap>()) {}

TDWinControl::~TDWinControl() = default;

void TDWinControl::Invalidate() {
    FNeedFill = true;
    TCustomControl::Invalidate();
}

void TDWinControl::FillBitmap() {
    FBitmap->Canvas().Font = Font();
    FNeedFill = false;
    FBitmap->SetSize(Width(), Height(), Color());
}

void TDWinControl::Paint(const TDeviceContext& dc) {
    if (FNeedFill) FillBitmap();
    // Still empty after the fill means there is nothing to copy, so the window area is filled
    // directly.
    if (FBitmap->Empty()) {
        FillDeviceRect(dc, {0, 0, Width(), Height()}, clAppWorkSpace);
        return;
    }
    FBitmap->DrawToDC(dc, 0, 0);
}

void TDWinControl::Resize() {
    TCustomControl::Resize();
    FNeedFill = true;
}

void TDWinControl::DoEnter() {
    FFocused = true;
    Invalidate();
    TCustomControl::DoEnter();
}

void TDWinControl::DoExit() {
    FFocused = false;
    Invalidate();
    TCustomControl::DoExit();
}

void SetMessageFont(TFont& font) {
    // Works on a copy, so a failed query cannot leave font half changed.
    TFont message = font;
    if (!GetSystemMessageFont(message)) return;
    message.SetHeight(-11);
    font = message;
}

std::string ControlPath(const TControl& control) {
    if (const TWinControl* parent = control.Parent()) return parent->Name() + '.' + control.Name();
    return control.Name();
}
