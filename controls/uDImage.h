#pragma once

// TDImage: the zoomable, scrollable view. It shows a region of a "user"
// coordinate space at a zoom factor, scrolls it with scroll bars it draws
// itself and lets the owner paint into its back buffer (OnFill). It can show a
// picture (the user bitmap) stretched to the zoom with a pixel grid at high
// zoom. TImageGeometry holds the view arithmetic on plain values.

#include "base/uDIniFile.h"
#include "base/uTypes.h"
#include "controls/uDWinControl.h"
#include "graphics/uDBitmap.h"
#include "platform/os/Geometry.h"
#include "platform/ui/Colors.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum TDisplayMode : U1 {
    dmCustom,    // the zoom stays as set
    dmFitImage,  // the whole user area fits the control
    dmFitWidth,  // the user area's width fits the visible width
    dmFitHeight, // its height fits the visible height
};
const TEnumInfo& DisplayModeInfo();

// A part of the control and, while the left button is held, what the press does.
enum TMouseAction : U1 {
    mwNone,
    mwScroll,    // the image area (dragging the content)
    mwScrollH,   // horizontal slider
    mwScrollHD,  // left arrow
    mwScrollHU,  // right arrow
    mwScrollHD2, // track left of the slider (page left)
    mwScrollHU2, // track right of the slider (page right)
    mwScrollV,   // vertical slider
    mwScrollVD,  // up arrow
    mwScrollVU,  // down arrow
    mwScrollVD2, // track above the slider (page up)
    mwScrollVU2, // track below the slider (page down)
};
constexpr bool IsBarPart(TMouseAction a) {
    return a >= mwScrollH;
}
constexpr bool IsHorizontalBarPart(TMouseAction a) {
    return a >= mwScrollH && a <= mwScrollHU2;
}

// One line of scrolling in view pixels.
constexpr S4 ImageLineStep = 24;
// The thickness of the drawn scroll bars.
constexpr S4 ImageScrollBarSize = 17;

// The source and destination rectangles of one picture blit for a zoom and
// the view's origin in zoomed picture pixels.
struct TImageBlit {
    S4 SX = 0, SY = 0, SW = 0, SH = 0;
    S4 DX = 0, DY = 0, DW = 0, DH = 0;
    // The picture's size at the zoom.
    S4 UserWidth = 0, UserHeight = 0;
    // The picture is drawn from a copy reduced to UserWidth x UserHeight.
    bool Reduce = false;
};
// PW x PH: the picture; L, T: the view's left and top in zoomed picture
// pixels; W x H: the back buffer.
TImageBlit PlanImageBlit(S4 PW, S4 PH, double Zoom, S8 L, S8 T, S4 W, S4 H);

// Positions (0 <= p < min(Extent, Limit)) of the grid lines of cells Cell view
// pixels wide at scroll offset Offset; none for cells under one pixel.
std::vector<S4> GrateLines(double Cell, S4 Offset, S4 Extent, S4 Limit);

// The view state that the image control's zoom, scrolling, scroll bars and
// hit testing work on. W x H is always the back buffer's size.
struct TImageGeometry {
    // Inclusive: a user area of (0, 0, w - 1, h - 1) covers a w x h picture.
    TRect FUserArea{};
    double TargetZoom = 1;
    // The zoom used for drawing and coordinate conversion.
    double ActualZoom = 1;
    // Scroll offsets in view pixels.
    S4 FOfsX = 0, FOfsY = 0;
    // Added to every drawing position.
    TPoint CenterOffset{};
    // The content in view pixels at the zoom, and the user area in user units.
    S4 UserWidth = 0, UserHeight = 0;
    S4 UserWidth2 = 0, UserHeight2 = 0;
    // Bar state: 0 absent, 1 shown.
    U1 HType = 0, VType = 0;
    // The control size less the shown bars.
    S4 FNowMaxWidth = 0, FNowMaxHeight = 0;
    // UserWidth - FNowMaxWidth and UserHeight - FNowMaxHeight, negative when the content is smaller.
    S4 MaxOfsX = 0, MaxOfsY = 0;
    // The horizontal bar's drawn length and thickness, the vertical bar's
    // thickness and drawn length (0 while a bar is not drawn).
    S4 ScrollBarHWidth = 0, ScrollBarHHeight = ImageScrollBarSize;
    S4 ScrollBarVWidth = ImageScrollBarSize, ScrollBarVHeight = 0;
    // The slider extents drawn last, inclusive.
    S4 SliderHX1 = 0, SliderHX2 = -1, SliderVY1 = 0, SliderVY2 = -1;

    // The bar state for the user area, the zoom and a W x H back buffer.
    void UpdateScrollBars(S4 W, S4 H);
    // Limits offsets to the content: content narrower than the view has offset 0.
    void OffsetRange(S4& NOfsX, S4& NOfsY) const;
    // Which bars are drawn and where their sliders lie; sets the drawn
    // lengths and slider extents. Needs UpdateScrollBars first.
    void PlaceBars();
    bool HorizontalBarDrawn() const { return ScrollBarHWidth != 0; }
    bool VerticalBarDrawn() const { return ScrollBarVHeight != 0; }
    TMouseAction HitTest(S4 X, S4 Y, S4 W, S4 H) const;

    // Sets zoom z (0 becomes 1) keeping the point at the view centre in place;
    // false when z is the present zoom. The bar state follows the new zoom.
    bool ZoomAroundCentre(double z, S4 W, S4 H);
    // The zoom of a fitting display mode for a control of that size; none for
    // dmCustom or an empty user area.
    std::optional<double> FitZoom(TDisplayMode Mode, S4 ControlWidth, S4 ControlHeight) const;
    // Offsets that bring a rectangle of content view pixels into view with the least scrolling.
    TPoint OffsetOnRect(const TRect& R) const;
    // The offset a Shift+click at that bar position jumps to.
    S4 JumpOffsetX(S4 X) const;
    S4 JumpOffsetY(S4 Y) const;
    // The offset while a slider pressed at Press with the offset Start is at Pos.
    S4 SliderDragOffsetX(S4 Start, S4 Press, S4 Pos) const;
    S4 SliderDragOffsetY(S4 Start, S4 Press, S4 Pos) const;

    // View pixel to user point.
    TFloPoint SToL(const TPoint& P) const;
    // User point to view position.
    TFloPoint GetFloPoint(Extended X, Extended Y) const;
    TFloPoint GetFloPoint(const TFloPoint& P) const { return GetFloPoint(P.X, P.Y); }
    TPoint GetPoint(Extended X, Extended Y) const;
    S4 GetPosX(S4 X) const;
    S4 GetPosY(S4 Y) const;
    S4 OfsX() const { return FOfsX + CenterOffset.X; }
    S4 OfsY() const { return FOfsY + CenterOffset.Y; }
    TPoint GetOffset() const { return {OfsX(), OfsY()}; }
    TPoint GetImageOffset() const { return {FOfsX, FOfsY}; }
};

class TMenuItem;
class TPopupMenu;
class TTimer;

// The frame's number and colour dialogs, modeless with a plain apply
// procedure; the frame installs them at start. Without them the "Zoom To..."
// and "Grate Color..." commands do nothing.
using TImageApplyInt = void (*)(S8 Value);
using TImageApplyColor = void (*)(TColor Color);
using TImageNumberDialog =
    std::function<bool(const std::string& Caption, S8& Value, S8 Min, S8 Def, S8 Max, TImageApplyInt OnApply)>;
using TImageColorDialog =
    std::function<bool(const std::string& Caption, TColor& Color, TColor DefaultColor, TImageApplyColor OnApply)>;
void SetImageDialogs(TImageNumberDialog NumberDialog, TImageColorDialog ColorDialog);

// The English names of the zoom popup's commands, in tag order.
constexpr int ZoomCommandCount = 13;
const std::array<std::string, ZoomCommandCount>& ZoomCommandNames();

class TDImage : public TDWinControl, protected TImageGeometry {
public:
    explicit TDImage(TComponent* owner);
    ~TDImage() override;

    // Scrolling by pages and lines (n of them, negative up or left); a line is 24 view pixels.
    virtual void PageDownUp(int n);
    virtual void PageRightLeft(int n);
    virtual void LineDownUp(int n);
    virtual void LineRightLeft(int n);
    double Zoom() const { return TargetZoom; }
    // Keeps the offsets; the bar state follows.
    virtual void SetZoom(double value);
    virtual void CursorDownUp(int n);
    virtual void ScrollHome();
    virtual void ScrollEnd();

    // The zoom change of the popup, the wheel, the display modes and
    // FitImage: keeps the point at the view centre in place. The caller repaints.
    void ChangeZoom(double z);
    // Zooms so that the whole user area fits the control; the display mode stays.
    void FitImage();

    // The zoom popup, shown by the right button (nullptr before CreateZoom);
    // Zoom1, a main-menu item, gets a copy kept in step with it.
    void CreateZoom(TMenuItem* Zoom1);
    TPopupMenu* ZoomPopup() const { return FZoomPopup; }
    // Runs the popup command with that tag.
    void ZoomCommand(int Tag);

    bool EnableZoom() const { return FEnableZoom; }
    void SetEnableZoom(bool value);
    TDisplayMode DisplayMode() const { return FDisplayMode; }
    void SetDisplayMode(TDisplayMode value);
    bool DrawFPS() const { return FDrawFPS; }
    void SetDrawFPS(bool value);
    bool HandScroll() const { return FHandScroll; }
    void SetHandScroll(bool value);
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool value);
    bool GetLockZoom() const { return LockZoom; }
    void SetLockZoom(bool value) { LockZoom = value; }
    bool GetCenter() const { return Center; }
    bool GetGrate() const { return Grate; }
    void SetGrate(bool value);
    TColor GetGrateColor() const { return GrateColor; }
    void SetGrateColor(TColor value);
    TCursor AreaCursor() const { return FAreaCursor; }
    void SetAreaCursor(TCursor value);

    // The picture, never owned by the control.
    TDBitmap* UserBitmap() const { return FUserBitmap; }
    void SetUserBitmap(TDBitmap* value);
    // Call after changing the user bitmap's pixels or size.
    void UserBitmapChanged();
    // The bitmap the last fill drew from (the user bitmap or its reduced copy).
    TDBitmap* SmallerBitmap() const { return BmpS; }
    const TRect& UserArea() const { return FUserArea; }
    void SetUserArea(const TRect& value);
    S4 NowMaxWidth() const { return FNowMaxWidth; }
    S4 NowMaxHeight() const { return FNowMaxHeight; }
    // The part under the mouse, and the mouse in user coordinates (with EnableZoom).
    TMouseAction PartUnderMouse() const { return MouseWhere; }
    TMouseAction PressAction() const { return MouseAction; }
    TPoint UserMousePos() const { return UserMouse; }
    TFloPoint UserMousePosFlo() const { return UserMouseFlo; }
    bool MouseInside() const { return MouseOn; }
    // Frames per second in thousandths (with DrawFPS).
    U4 FPS() const { return FFPS; }

    using TImageGeometry::GetFloPoint;
    using TImageGeometry::GetImageOffset;
    using TImageGeometry::GetOffset;
    using TImageGeometry::GetPoint;
    using TImageGeometry::GetPosX;
    using TImageGeometry::GetPosY;
    using TImageGeometry::OffsetRange;
    using TImageGeometry::OfsX;
    using TImageGeometry::OfsY;
    using TImageGeometry::SToL;
    // The part of the drawn bitmap that the last fill used.
    TRect GetDisplayedArea() const { return {SX, SY, SX + SW - 1, SY + SH - 1}; }

    // Limits the offsets; repaints when they change.
    void ScrollTo(S4 NOfsX, S4 NOfsY);
    void ScrollTo(const TPoint& Offset) { ScrollTo(Offset.X, Offset.Y); }
    // Scrolls as little as possible to show a rectangle of content view pixels.
    void OffsetOnRect(const TRect& R);

    // What the control shows, scroll bars included, as a picture on the clipboard.
    bool ToClipboard();
    // Reads (Save false) or writes the zoom, offsets, display mode, centring
    // and grid in the control's section (ControlPath).
    void Serialize(TDIniFile& IniFile, bool Save);

    TNotifyEvent OnFill;
    TNotifyEvent OnZoomChange;

protected:
    void FillBitmap() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
    void KeyUp(std::uint16_t& Key, TShiftState Shift) override;
    void Resize() override;
    bool WantSpecialKey(std::uint16_t Key) override;

    // The bar state for the control's size (the back buffer's after every fill).
    void UpdateScrollBars();
    TMouseAction HitTest(S4 X, S4 Y) const {
        return TImageGeometry::HitTest(X, Y, FBitmap->Width(), FBitmap->Height());
    }
    void ApplyDisplayMode();
    void UpdateCursor();
    // The blit rectangles for the zoom and the origins, and the reduced copy.
    void PrepareSource(S8 L, S8 T, double Z);
    void DrawUserBitmap();
    void DrawScrollBars();
    void DrawFrameRate();
    // Brings the popup's (and its copy's) checks and enable states up to date.
    void UpdateZoomMenu();

    TCursor FAreaCursor = crDefault;
    TDisplayMode FDisplayMode = dmCustom;
    TShiftState FShiftState = 0;
    bool FHandScroll = false;
    U4 FIntervalFillCount = 0;
    U4 FIntervalStartTime = 0;
    U4 FFPS = 0;
    // The last press; during a content drag the anchor (press plus the offset).
    S4 MouseX = 0, MouseY = 0;
    bool FHotTrack = true;
    bool FDrawFPS = false;
    // The offsets at the start of a slider drag.
    S4 BOfsX = 0, BOfsY = 0;
    bool FEnableZoom = false;
    TMenuItem* ZoomMenu = nullptr;
    std::array<TMenuItem*, ZoomCommandCount> M{};
    TDBitmap* BmpS = nullptr;
    std::unique_ptr<TDBitmap> BmpSourceS;
    TDBitmap* FUserBitmap = nullptr;
    // The mouse moved 8 pixels or more since the last press.
    bool SmallMovement = false;
    S4 LMouseX = 0, LMouseY = 0;
    bool MouseL = false, MouseM = false, MouseR = false;
    TMouseAction MouseAction = mwNone;
    TMouseAction MouseWhere = mwNone;
    bool MouseOn = false;
    TPoint UserMouse{};
    TFloPoint UserMouseFlo{};
    // The source and destination of the last picture blit.
    S4 SX = 0, SY = 0, SW = 0, SH = 0, DX = 0, DY = 0, DW = 0, DH = 0;
    bool Center = true;
    bool Grate = false;
    TColor GrateColor = clBlack;
    bool LockZoom = false;

private:
    // Arrow and track presses step at once, after 400 ms and then every 40 ms.
    void StartAutoRepeat();
    void RepeatTick();
    void StopAutoRepeat();
    void ShowZoomPopup(int X, int Y);
    void AutoRepeatStep();

    TPopupMenu* FZoomPopup = nullptr;
    TTimer* FRepeatTimer = nullptr;
    U4 RepeatDue = 0;
    bool RepeatFirst = true;
    // Cleared on destruction: the menu copies' handlers test it.
    std::shared_ptr<bool> FAlive;
};
