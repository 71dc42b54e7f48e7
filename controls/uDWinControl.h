#pragma once

// The base of the library's owner-drawn controls: a back buffer the size of
// the control, rebuilt by FillBitmap only on the paint after a change
// (Invalidate, a resize, a focus change), and copied to the window on every
// paint. Descendants call the inherited FillBitmap first, then draw their
// whole content into FBitmap.

#include "graphics/uDBitmap.h"
#include "platform/ui/CustomControl.h"

#include <memory>
#include <string>

class TDWinControl : public TCustomControl {
public:
    explicit TDWinControl(TComponent* owner);
    ~TDWinControl() override;

    // The back buffer.
    TDBitmap& Bitmap() const { return *FBitmap; }
    // A canvas in the control's font for measuring text; pictures go into Bitmap.
    TCanvas& Canvas() const { return *FCanvas; }
    bool IsFocused() const { return FFocused; }
    // True while the back buffer waits for FillBitmap.
    bool NeedFill() const { return FNeedFill; }

    // Marks the back buffer stale and schedules a paint.
    void Invalidate() override;

    void DoEnter() override;
    void DoExit() override;

protected:
    // Sets the buffer's font to Font, clears FNeedFill and sizes the buffer to
    // Width x Height (a new size starts filled with Color; the same size keeps
    // the pixels).
    virtual void FillBitmap();

    void Paint(const TDeviceContext& dc) override;
    void Resize() override;

    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<TDBitmap> FBitmap;
    bool FNeedFill = true;
    bool FFocused = false;
};

// Gives font the desktop's message font with a character height of 11 pixels;
// leaves it as it was when the desktop names none.
void SetMessageFont(TFont& font);

// The options-file section name of a control: "Parent.Name", or "Name" alone
// without a parent.
std::string ControlPath(const TControl& control);
