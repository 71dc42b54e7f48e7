#pragma once

// A windowed control that draws itself. Its widget never erases the
// background: every paint calls Paint, which covers the whole client area
// (DrawPixels from platform/PaintWindow.h copies a back buffer to it). Mouse
// input arrives as MouseDown/MouseMove/MouseUp in client coordinates; while a
// button is held the control keeps getting the mouse (moves and the release
// outside it too). Keys and focus come through TWinControl's entries.

#include "platform/ui/Controls.h"
#include "platform/ui/PaintWindow.h"

#include <memory>

class TCustomControl : public TWinControl {
public:
    ~TCustomControl() override;

    // Tab moves the focus here and a press of a mouse button takes it.
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool value);

    bool MouseInClient() const { return FMouseInClient; }

    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;

    // Has the window system draw the control again without anything marked
    // changed (as when another window uncovers it).
    void RepaintWindow();
    // Paints the control at once if it is shown and a repaint is pending.
    void Update();

    // The layer's entries (the widget calls them; tests may too). Exceptions
    // of handlers go to the application's error box.
    void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void DoMouseMove(TShiftState shift, int x, int y);
    void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // True when the wheel turn was handled.
    bool DoMouseWheelEvent(TShiftState shift, int wheelDelta, TPoint mousePos);
    void DoMouseEnter();
    void DoMouseLeave();
    void DoDblClick();
    void DoPaint(const TDeviceContext& dc);
    void DoResize();

    // The number of paints so far (for tests and frame statistics).
    int PaintCount() const { return FPaintCount; }

protected:
    explicit TCustomControl(TComponent* owner);

    // Draws the whole client area; dc's origin is the control's top-left.
    virtual void Paint(const TDeviceContext& dc);

    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // Fires OnMouseWheel, then OnMouseWheelDown or OnMouseWheelUp unless handled.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
    virtual void MouseEnter();
    virtual void MouseLeave();
    // A second press of the left button in quick succession; MouseDown
    // follows with ssDouble in the shift state.
    virtual void DblClick();
    // The client size changed.
    virtual void Resize();
    // True for keys that the control handles itself instead of letting them
    // move the focus (arrows, Tab, Esc); none by default.
    virtual bool WantSpecialKey(std::uint16_t key);

private:
    class TWidget;
    friend class TWidget;
    bool FTabStop = false;
    bool FMouseInClient = false;
    bool FLeftPressed = false;
    int FPaintCount = 0;
};

// Fills a rectangle of the window being painted (relative to dc's origin).
void FillDeviceRect(const TDeviceContext& dc, const TRect& rect, TColor color);
