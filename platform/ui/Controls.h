#pragma once

// The window control base: TControl (a widget with bounds relative to its
// parent's client area, colour, font, hint and text) and TWinControl (one that
// can hold the focus, receive keys and, for containers, hold child controls).
// The widgets themselves are FLTK's; callers see only these classes.

#include "platform/os/Geometry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Fl_Widget;
class Fl_Group;

using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

// Virtual key codes; letters and digits are their upper-case ASCII codes.
constexpr std::uint16_t VK_BACK = 8;
constexpr std::uint16_t VK_TAB = 9;
constexpr std::uint16_t VK_RETURN = 13;
constexpr std::uint16_t VK_SHIFT = 16;
constexpr std::uint16_t VK_CONTROL = 17;
constexpr std::uint16_t VK_MENU = 18;
constexpr std::uint16_t VK_PAUSE = 19;
constexpr std::uint16_t VK_ESCAPE = 27;
constexpr std::uint16_t VK_SPACE = 32;
constexpr std::uint16_t VK_PRIOR = 33;
constexpr std::uint16_t VK_NEXT = 34;
constexpr std::uint16_t VK_END = 35;
constexpr std::uint16_t VK_HOME = 36;
constexpr std::uint16_t VK_LEFT = 37;
constexpr std::uint16_t VK_UP = 38;
constexpr std::uint16_t VK_RIGHT = 39;
constexpr std::uint16_t VK_DOWN = 40;
constexpr std::uint16_t VK_INSERT = 45;
constexpr std::uint16_t VK_DELETE = 46;
// The menu key (context menu).
constexpr std::uint16_t VK_APPS = 93;
constexpr std::uint16_t VK_NUMPAD0 = 96;
constexpr std::uint16_t VK_MULTIPLY = 106;
constexpr std::uint16_t VK_ADD = 107;
constexpr std::uint16_t VK_SUBTRACT = 109;
constexpr std::uint16_t VK_DECIMAL = 110;
constexpr std::uint16_t VK_DIVIDE = 111;
constexpr std::uint16_t VK_F1 = 112;
constexpr std::uint16_t VK_F4 = 115;
constexpr std::uint16_t VK_F10 = 121;

using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
// A typed character (UTF-8, one code point); setting it to "" swallows it.
using TKeyPressEvent = std::function<void(TObject* Sender, std::string& Key)>;

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
// X and Y are client coordinates of the control.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// WheelDelta is 120 per notch, positive when the wheel turns away from the
// user; MousePos is in client coordinates. Handled stops further handling.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = std::function<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;

// Mouse cursors by the component library's numbers; 1 and 2 are the open and
// the closed hand of the image controls.
using TCursor = std::int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNo = -18;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crHandOpen = 1;
constexpr TCursor crHandClosed = 2;

class TWinControl;

class TControl : public TComponent {
public:
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int value) { SetBounds(value, FTop, FWidth, FHeight); }
    void SetTop(int value) { SetBounds(FLeft, value, FWidth, FHeight); }
    void SetWidth(int value) { SetBounds(FLeft, FTop, value, FHeight); }
    void SetHeight(int value) { SetBounds(FLeft, FTop, FWidth, value); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);

    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    const TFont& Font() const { return FFont; }
    // An own font ends the use of the parent's font.
    void SetFont(const TFont& value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool value);

    const std::string& Hint() const { return FHint; }
    void SetHint(const std::string& value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value);

    // The caption of buttons, labels and forms, the text of edits.
    virtual std::string Text() const { return FText; }
    virtual void SetText(const std::string& value);
    std::string Caption() const { return Text(); }
    void SetCaption(const std::string& value) { SetText(value); }

    TNotifyEvent OnClick;
    // Fires OnClick through the layer's dispatch.
    virtual void Click();
    // The mouse entered or moved over the control (client coordinates).
    TMouseMoveEvent OnMouseMove;

    // The cursor shown while the mouse is over the control.
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor value);
    // The layer's entry when the mouse enters or moves: shows Cursor in the
    // window, unless the busy cursor covers every window (then false).
    bool ApplyCursor() const;

    // A character typed with Alt that no shortcut took (UTF-8, one code
    // point): a control with that accelerator acts on it and returns true.
    // A plain control takes none; a windowed one offers it to its children.
    virtual bool DialogChar(const std::string& key) { return false; }

    // Screen coordinates of a client point and back; the control's own
    // position when it is not in a shown window.
    TPoint ClientToScreen(TPoint point) const;
    TPoint ScreenToClient(TPoint point) const;

    // The FLTK widget; for the layer's own code.
    Fl_Widget* Widget() const { return FWidget.get(); }
    // Marks the control for a repaint in the next round of the loop.
    virtual void Invalidate();

protected:
    // Takes the widget over; a null widget is a control without a window.
    TControl(TComponent* owner, std::unique_ptr<Fl_Widget> widget);

    // Pushes bounds, colour, font and hint into the widget.
    virtual void UpdateBounds();
    virtual void UpdateAppearance();
    // Records bounds or visibility that the window system changed by itself.
    void StoreBounds(int left, int top, int width, int height) {
        FLeft = left, FTop = top, FWidth = width, FHeight = height;
    }
    void StoreVisible(bool value) { FVisible = value; }

    std::string FText;

private:
    friend class TWinControl;
    void ParentFontChanged(const TFont& font);

    std::unique_ptr<Fl_Widget> FWidget;
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clBtnFace;
    TFont FFont;
    bool FParentFont = true;
    std::string FHint;
    bool FShowHint = false;
    TCursor FCursor = crDefault;
};

class TWinControl : public TControl {
public:
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int index) const { return FControls.at(static_cast<std::size_t>(index)); }

    bool Focused() const;
    virtual void SetFocus();

    // Where the client area's top-left lies in the coordinates of the widget's
    // window; a form's is (0, 0).
    virtual TPoint ClientOrigin() const;
    // The widget group that holds child widgets; nullptr for a plain control.
    // Not virtual: destructors need it.
    Fl_Group* Group() const;

    // Kept for callers; every widget in a form window is drawn off-screen first.
    bool DoubleBuffered = false;

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyPressEvent OnKeyPress;

    // The layer's entry for a key press: runs KeyDown; true when the key was
    // consumed (set to 0) and must not reach the widget's own handling.
    bool DoKeyDown(std::uint16_t key, TShiftState shift);
    bool DoKeyUp(std::uint16_t key, TShiftState shift);
    // A typed character; true when KeyPress swallowed it.
    bool DoKeyPress(const std::string& text);
    // Offers the character to the visible child controls in order.
    bool DialogChar(const std::string& key) override;
    // Focus enter and exit; they fire OnEnter and OnExit.
    virtual void DoEnter();
    virtual void DoExit();

protected:
    TWinControl(TComponent* owner, std::unique_ptr<Fl_Widget> widget);
    // A container's widget (a group) holds the widgets of its child controls.
    void SetContainer() { FContainer = true; }
    // Fires OnKeyDown; descendants override and decide whether to call it.
    virtual void KeyDown(std::uint16_t& key, TShiftState shift);
    virtual void KeyUp(std::uint16_t& key, TShiftState shift);
    // Fires OnKeyPress.
    virtual void KeyPress(std::string& key);
    void UpdateBounds() override;

private:
    friend class TControl;
    std::vector<TControl*> FControls;
    bool FContainer = false;
};

// The desktop's message font: the family of fontconfig's match for
// "sans-serif" put into font (nothing else changes); false when there is none.
bool GetSystemMessageFont(TFont& font);
