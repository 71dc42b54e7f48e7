#pragma once

// A push button that its program paints itself. It keeps what the standard
// button does (OnClick, ModalResult, the Default and Cancel keys, the "&"
// accelerator of the caption, the space key while focused) and hands every
// paint to DrawItem, which copies its picture with CopyToWindow. The window's
// shape can be a rounded rectangle: the corners outside it show the parent.

#include "platform/os/Geometry.h"
#include "platform/ui/PaintWindow.h"
#include "platform/ui/StdControls.h"

#include <cstddef>
#include <vector>

// The state bits of one owner-drawn paint.
struct TOwnerDrawState {
    // The button is held down (by the mouse or a key).
    bool Selected = false;
    // The button has the keyboard focus.
    bool Focus = false;
    bool Disabled = false;
};

class TOwnerDrawButton : public TButton {
public:
    ~TOwnerDrawButton() override;

    // The whole widget rectangle (no region), a plain rectangle of the given
    // size, or a rounded rectangle with corners of the given diameter, as
    // CreateRoundRectRgn makes it (right and bottom excluded).
    void ClearRegion();
    void SetRectRegion(int width, int height);
    void SetRoundRegion(int width, int height, int ellipse);
    // For each widget row: the first column inside the region and the one
    // after the last (equal when the row is outside).
    const std::vector<std::pair<int, int>>& RegionSpans() const { return FSpans; }

    // Whether the button takes the keyboard focus (Tab, the window's first
    // focus); on by default. Tool buttons are clicked only.
    bool TabStop() const;
    void SetTabStop(bool value);

    // The pressed state of the widget and whether the mouse is over it.
    bool Pressed() const;
    bool MouseOver() const { return FMouseOver; }
    // The screen position of the widget's top-left corner.
    TPoint ScreenOrigin() const;

    // The layer's entries; tests call them in place of the pointer.
    void DoMouseEnter();
    void DoMouseLeave();
    void DoEnabledChanged();
    void DoFocusChanged(bool focused);
    void DoResized();
    // Paints at once into the given context (the widget's draw does this).
    void DoPaint(const TDeviceContext& dc);

protected:
    explicit TOwnerDrawButton(TComponent* owner);

    virtual void DrawItem(const TDeviceContext& dc, const TOwnerDrawState& state) = 0;
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void EnabledChanged() {}
    virtual void FocusChanged(bool) {}
    virtual void Resized() {}

    // Copies width x height pixels (blue, green, red, x; rows from topRow by
    // stride bytes) to the widget's top-left, inside the region only.
    void CopyToWindow(const TDeviceContext& dc, const void* topRow, std::ptrdiff_t stride, int width, int height) const;

private:
    void BuildSpans(int width, int height, int ellipse, bool rounded);
    std::vector<std::pair<int, int>> FSpans;
    int FCorner = 0;
    bool FMouseOver = false;
};
