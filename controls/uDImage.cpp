/*
 * Shows a picture area that can be zoomed and scrolled. The TImageGeometry half turns sizes, zoom
 * and offsets into bar states, slider places, hit tests and coordinate conversions; the TDImage
 * half turns mouse, keyboard, timer and menu input into calls on it. UpdateScrollBars is the base
 * for both: it derives the content size, the visible size and the largest offsets, and must run
 * after a change of area, zoom or control size and before offsets are limited or sliders placed.
 * Scrolling goes through ScrollTo and interactive zooming through ChangeZoom. A press of the left
 * button fixes MouseAction, which moves, the repeat timer and the release then follow.
 */
#include "controls/uDImage.h"

#include "base/uDictionary.h"
#include "base/uMath.h"
#include "base/uMsg.h"
#include "base/uStrings.h"
#include "controls/uMenus.h"
#include "graphics/uGraph.h"
#include "platform/os/Clock.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Sums and products below are formed in 64 bits and brought back here, so extreme values stop at
// the limit instead of wrapping.
S4 Clamp32(S8 Value) {
    return static_cast<S4>(std::clamp<S8>(Value, std::numeric_limits<S4>::min(), std::numeric_limits<S4>::max()));
}

S4 CeilSaturated(Extended X) {
    // A division of zero by a zero zoom arrives here as NaN, which has no integer value.
    if (std::isnan(X)) return 0;
    return RoundToIntSaturated(std::ceil(X));
}

S4 TruncSaturated(Extended X) {
    if (std::isnan(X)) return 0;
    return RoundToIntSaturated(std::trunc(X));
}

// Pascal's Frac: the sign follows X.
Extended Frac(Extended X) {
    return X - std::trunc(X);
}

// A rounded quotient; a zero divisor gives Zero.
S4 QuotientOr(S8 A, S8 B, S4 Zero) {
    if (B == 0) return Zero;
    return Clamp32(DivideRounded64(A, B));
}

} // namespace

const TEnumInfo& DisplayModeInfo() {
    static const TEnumInfo Info{"TDisplayMode", {"dmCustom", "dmFitImage", "dmFitWidth", "dmFitHeight"}};
    return Info;
}

// Works out which source pixels cover a view of W by H at offset L, T, and where they land. At
// zoom 4 with L = 10 and W = 100, the view starts halfway into source pixel 2: DX is -2, SX is 2,
// SW is 25 + 2 = 27 and DW is 108.
TImageBlit PlanImageBlit(S4 PW, S4 PH, double Zoom, S8 L, S8 T, S4 W, S4 H) {
    TImageBlit B;
    const Extended z = Zoom;
    B.UserWidth = RoundToIntSaturated(PW * z);
    B.UserHeight = RoundToIntSaturated(PH * z);
    // Only above 1 does a source pixel span several screen pixels, so only then can the view begin
    // inside one. The drawing then starts left of or above the view by the hidden part.
    if (z > 1) {
        B.DX = -RoundToIntSaturated(Frac(L / z) * z);
        B.DY = -RoundToIntSaturated(Frac(T / z) * z);
    }
    // DX and DY are zero or negative for offsets from zero up, so subtracting them adds source
    // pixels that make up for the hidden part.
    B.SW = CeilSaturated(W / z - B.DX);
    B.SH = CeilSaturated(H / z - B.DY);
    B.DW = RoundToIntSaturated(B.SW * z);
    B.DH = RoundToIntSaturated(B.SH * z);
    // Here the offset is used undivided, because below 1 the source is the already reduced
    // picture, whose pixels match the screen's.
    if (z <= 1) {
        B.SX = Clamp32(L);
        B.SY = Clamp32(T);
    } else {
        B.SX = TruncSaturated(L / z);
        B.SY = TruncSaturated(T / z);
    }
    B.Reduce = !(B.UserWidth >= PW && B.UserHeight >= PH);
    // A reduced picture is copied one to one, so the source size becomes the target size: at zoom
    // 0.5 and W = 100, SW falls from 200 to 100.
    if (B.Reduce) {
        B.SW = B.DW;
        B.SH = B.DH;
    }
    return B;
}

std::vector<S4> GrateLines(double Cell, S4 Offset, S4 Extent, S4 Limit) {
    std::vector<S4> Lines;
    // A cell below one pixel would give a line at every pixel, and a cell that isn't positive
    // would keep the loop from advancing.
    if (!std::isfinite(Cell) || Cell < 1) return Lines;
    const S4 d = RoundToIntSaturated(Cell);
    const S4 End = std::min(Extent, Limit);
    // The remainder keeps the sign of the dividend, so the first line may lie left of the view.
    double Pos = static_cast<double>((static_cast<S8>(d) - Offset) % d);
    // Pos adds up the unrounded cell and only x is rounded, so errors don't pile up: a cell of
    // 10.4 at offset 0 gives 0, 10, 21, 31. With cell 10 and offset 25 the start is (10 - 25) % 10
    // = -5, which is skipped, and the first line is at 5.
    for (S4 x = RoundToIntSaturated(Pos); x < End; x = RoundToIntSaturated(Pos)) {
        if (x >= 0) Lines.push_back(x);
        Pos += Cell;
    }
    return Lines;
}

// Decides both bars together, since each one takes room from the other. It leaves the offsets
// alone; callers limit them afterwards with OffsetRange or ScrollTo.
void TImageGeometry::UpdateScrollBars(S4 W, S4 H) {
    // The user area includes its right and bottom edge: 0 to 99 is 100 wide.
    UserWidth2 = Clamp32(S8(FUserArea.Right) - FUserArea.Left + 1);
    UserHeight2 = Clamp32(S8(FUserArea.Bottom) - FUserArea.Top + 1);
    UserWidth = RoundToIntSaturated(Extended(UserWidth2) * TargetZoom);
    UserHeight = RoundToIntSaturated(Extended(UserHeight2) * TargetZoom);

    // HType 2 means undecided. With W = 100, a bar of 16 and content 95 wide, the content fits
    // alone but not beside a vertical bar, so the height test below must turn the 2 into 0 or 1.
    if (W < UserWidth)
        HType = 1;
    else if (S8(W) - ScrollBarVWidth < UserWidth)
        HType = 2; // needed only if the vertical bar takes room
    else
        HType = 0;
    if (H < UserHeight) {
        VType = 1;
        // The vertical bar is certain, so its width is gone and the undecided horizontal bar is
        // needed as well.
        if (HType == 2) HType = 1;
    } else if (S8(H) - ScrollBarHHeight < UserHeight) {
        // The content fits only without a horizontal bar.
        if (HType == 0)
            VType = 0;
        else if (HType == 2)
            HType = VType = 0;
        else
            VType = 1;
    } else {
        VType = 0;
        // No vertical bar even if a horizontal one takes its room, so nothing narrows the view and
        // the undecided bar is dropped.
        if (HType == 2) HType = 0;
    }

    // Both types are now 0 or 1 and serve as factors. Leaving a 2 in HType would take the bar's
    // height off twice.
    FNowMaxWidth = Clamp32(S8(W) - S8(VType) * ScrollBarVWidth);
    FNowMaxHeight = Clamp32(S8(H) - S8(HType) * ScrollBarHHeight);
    // Negative when the content is smaller than the view. MouseDown reads values below 1 as
    // nothing to scroll.
    MaxOfsX = Clamp32(S8(UserWidth) - FNowMaxWidth);
    MaxOfsY = Clamp32(S8(UserHeight) - FNowMaxHeight);
}

// The upper limit is applied before the zero, so content smaller than the view ends at 0: content
// 80 in a view of 200 gives -120, then 0. Content 300 in the same view stops at 100.
void TImageGeometry::OffsetRange(S4& NOfsX, S4& NOfsY) const {
    NOfsX = std::max<S4>(Clamp32(std::min<S8>(NOfsX, S8(UserWidth) - FNowMaxWidth)), 0);
    NOfsY = std::max<S4>(Clamp32(std::min<S8>(NOfsY, S8(UserHeight) - FNowMaxHeight)), 0);
}

// Uses the sizes and types set by UpdateScrollBars, and the current offsets, so it must run again
// after a scroll before HitTest can find the sliders.
void TImageGeometry::PlaceBars() {
    const S4 vw = ScrollBarVWidth, hh = ScrollBarHHeight;
    if (UserWidth > 0 && HType == 1 && 2 * S8(hh) < FNowMaxWidth) {
        ScrollBarHWidth = FNowMaxWidth;
        // Tr is the track between the two arrows and S the slider's length. A view of 200 with
        // 16-pixel arrows and content of 400 gives Tr = 168 and S = 84; at the last offset, 200,
        // the slider covers 100 to 183 and touches the far arrow.
        const S8 Tr = S8(FNowMaxWidth) - 2 * S8(vw);
        // The lower bound keeps the slider from vanishing when the content is very long.
        const S8 S = std::max<S8>(S8(FNowMaxWidth) * Tr / UserWidth, hh / 2);
        SliderHX1 = Clamp32(vw + QuotientOr((Tr - S) * FOfsX, S8(UserWidth) - FNowMaxWidth, 0));
        SliderHX2 = Clamp32(S8(SliderHX1) + S - 1);
    } else {
        // A length of zero stands for a bar that is not shown. The slider ends keep their old
        // values and mean nothing then.
        ScrollBarHWidth = 0;
    }
    if (UserHeight > 0 && VType == 1 && 2 * S8(vw) < FNowMaxHeight) {
        ScrollBarVHeight = FNowMaxHeight;
        const S8 Tr = S8(FNowMaxHeight) - 2 * S8(hh);
        const S8 S = std::max<S8>(S8(FNowMaxHeight) * Tr / UserHeight, vw / 2);
        const S8 Room = S8(UserHeight) - FNowMaxHeight;
        // The vertical slider truncates where the horizontal one rounds.
        SliderVY1 = Clamp32(hh + (Room != 0 ? (Tr - S) * FOfsY / Room : 0));
        SliderVY2 = Clamp32(S8(SliderVY1) + S - 1);
    } else {
        ScrollBarVHeight = 0;
    }
}

// Relies on slider ends and bar lengths from PlaceBars. In the results D leads towards the start
// and U towards the end; a final 2 is the track between arrow and slider, which moves by a page.
TMouseAction TImageGeometry::HitTest(S4 X, S4 Y, S4 W, S4 H) const {
    if (X < 0 || Y < 0 || X >= W || Y >= H) return mwScroll;
    TMouseAction Result = mwScroll;
    if (VType != 0 && S8(X) >= S8(W) - ScrollBarVWidth) {
        if (Y < ScrollBarHHeight)
            Result = mwScrollVD;
        else if (Y < SliderVY1)
            Result = mwScrollVD2;
        else if (Y <= SliderVY2)
            Result = mwScrollV;
        else if (S8(Y) < S8(ScrollBarVHeight) - ScrollBarHHeight)
            Result = mwScrollVU2;
        else if (Y < ScrollBarVHeight)
            Result = mwScrollVU;
    }
    // The horizontal bar wins in the corner where both meet.
    if (HType != 0 && S8(Y) >= S8(H) - ScrollBarHHeight) {
        if (X < ScrollBarVWidth) return mwScrollHD;
        if (X < SliderHX1) return mwScrollHD2;
        if (X <= SliderHX2) return mwScrollH;
        if (S8(X) < S8(ScrollBarHWidth) - ScrollBarVWidth) return mwScrollHU2;
        if (X < ScrollBarHWidth) return mwScrollHU;
    }
    return Result;
}

// Keeps the content under the middle of the view in place. With a view of 200 at offset 100, going
// from zoom 1 to 2 gives 2 * (100 + 100) - 100 = 300. Returns false when the zoom stays the same,
// so the caller can skip its follow-up work.
bool TImageGeometry::ZoomAroundCentre(double z, S4 W, S4 H) {
    if (z == 0) z = 1;
    if (TargetZoom == 0) TargetZoom = 1;
    if (z == TargetZoom) return false;
    // Half of the view as it was before the zoom; the UpdateScrollBars below may change it by
    // adding or removing a bar.
    const Extended HalfW = FNowMaxWidth / 2.0L, HalfH = FNowMaxHeight / 2.0L;
    FOfsX = RoundToIntSaturated(z * (FOfsX + HalfW) / TargetZoom - HalfW);
    FOfsY = RoundToIntSaturated(z * (FOfsY + HalfH) / TargetZoom - HalfH);
    TargetZoom = ActualZoom = z;
    // Limit against the content at the new zoom, else zooming into content
    // that fitted the view would always land at the top-left corner.
    UpdateScrollBars(W, H);
    OffsetRange(FOfsX, FOfsY);
    return true;
}

// A whole image needs no bars, so that mode divides the full control size, while the other two
// divide the visible size left by the present bars. For a control of 300 by 200 and content of 600
// by 100 the result is min(2, 0.5) = 0.5. No value means the zoom should stay.
std::optional<double> TImageGeometry::FitZoom(TDisplayMode Mode, S4 ControlWidth, S4 ControlHeight) const {
    switch (Mode) {
    case dmFitImage:
        if (UserWidth2 > 0 && UserHeight2 > 0)
            return std::min(double(ControlHeight) / UserHeight2, double(ControlWidth) / UserWidth2);
        break;
    case dmFitWidth:
        if (UserWidth2 > 0) return double(FNowMaxWidth) / UserWidth2;
        break;
    case dmFitHeight:
        if (UserHeight2 > 0) return double(FNowMaxHeight) / UserHeight2;
        break;
    case dmCustom: break;
    }
    return std::nullopt;
}

namespace {

// Finds the offset that brings Low to High, both inclusive, into a view of Size pixels. The result
// is not limited to the content; ScrollTo does that.
S4 OffsetShowing(S4 Low, S4 High, S4 Ofs, S4 Size) {
    const S8 Lo = Low, Hi = High, O = Ofs, V = Size;
    // Nothing moves when the span is wholly visible, or when it sticks out on both sides and
    // already fills the view.
    if ((Lo >= O && Hi < O + V) || (Lo < O && Hi > O + V)) return Ofs;
    // A aligns the starts and B the ends. For 150 to 169 with a view of 100 at offset 0, A is 150
    // and B is 70, so the view moves to 70 and ends exactly at 169.
    const S8 A = Lo - O, B = Hi - O - V + 1;
    // The smaller move; the second on a tie.
    return Clamp32(O + (std::llabs(A) < std::llabs(B) ? A : B));
}

} // namespace

TPoint TImageGeometry::OffsetOnRect(const TRect& R) const {
    return {OffsetShowing(R.Left, R.Right, FOfsX, FNowMaxWidth), OffsetShowing(R.Top, R.Bottom, FOfsY, FNowMaxHeight)};
}

// Maps the place on the track to the same share of the scroll range: with a track of 168 after a
// 16-pixel arrow and MaxOfsX 200, X = 100 gives 84 * 200 / 168 = 100. A track of no length keeps
// the present offset.
S4 TImageGeometry::JumpOffsetX(S4 X) const {
    return QuotientOr((S8(X) - ScrollBarVWidth) * MaxOfsX, S8(FNowMaxWidth) - 2 * S8(ScrollBarVWidth), FOfsX);
}

S4 TImageGeometry::JumpOffsetY(S4 Y) const {
    return QuotientOr((S8(Y) - ScrollBarHHeight) * MaxOfsY, S8(FNowMaxHeight) - 2 * S8(ScrollBarHHeight), FOfsY);
}

// A slider moves along its track (the bar less its two arrows), so the
// content moves UserWidth / track pixels per pixel of pointer movement.
S4 TImageGeometry::SliderDragOffsetX(S4 Start, S4 Press, S4 Pos) const {
    const S8 Track = S8(FNowMaxWidth) - 2 * S8(ScrollBarVWidth);
    // Measured from the press rather than the last move, so rounding doesn't add up and moving
    // back restores the start. Content of 400 on a track of 168 scrolls 50 pixels for 21 of
    // pointer movement.
    return Clamp32(S8(Start) + QuotientOr(S8(UserWidth) * (S8(Pos) - Press), Track, 0));
}

S4 TImageGeometry::SliderDragOffsetY(S4 Start, S4 Press, S4 Pos) const {
    const S8 Track = S8(FNowMaxHeight) - 2 * S8(ScrollBarHHeight);
    return Clamp32(S8(Start) + QuotientOr(S8(UserHeight) * (S8(Pos) - Press), Track, 0));
}

// Turns a control pixel into a place in the user area: pixel 50 at offset 100 and zoom 2 is 75
// from the area's left edge. ActualZoom must not be zero, which is why the zoom setters replace a
// zero with 1.
TFloPoint TImageGeometry::SToL(const TPoint& P) const {
    return {(P.X + double(FOfsX)) / ActualZoom + FUserArea.Left, (P.Y + double(FOfsY)) / ActualZoom + FUserArea.Top};
}

// The other direction, left unrounded. GetPoint, GetPosX and GetPosY use the same formula but give
// whole, saturated pixels.
TFloPoint TImageGeometry::GetFloPoint(Extended X, Extended Y) const {
    return {double((X - FUserArea.Left) * ActualZoom - FOfsX + CenterOffset.X),
            double((Y - FUserArea.Top) * ActualZoom - FOfsY + CenterOffset.Y)};
}

TPoint TImageGeometry::GetPoint(Extended X, Extended Y) const {
    return {Clamp32(S8(RoundToIntSaturated((X - FUserArea.Left) * ActualZoom - FOfsX)) + CenterOffset.X),
            Clamp32(S8(RoundToIntSaturated((Y - FUserArea.Top) * ActualZoom - FOfsY)) + CenterOffset.Y)};
}

S4 TImageGeometry::GetPosX(S4 X) const {
    return RoundToIntSaturated((Extended(X) - FUserArea.Left) * ActualZoom - FOfsX + CenterOffset.X);
}

S4 TImageGeometry::GetPosY(S4 Y) const {
    return RoundToIntSaturated((Extended(Y) - FUserArea.Top) * ActualZoom - FOfsY + CenterOffset.Y);
}

// ---- the control ----

namespace {

constexpr int scCtrl = 0x4000;
// 2^(1/4): four wheel notches double or halve the zoom.
constexpr double WheelZoomStep = 1.189207115002721066;
// Lines per wheel notch (the desktop default; X has no such setting).
constexpr U4 WheelScrollLines = 3;
// If WheelScrollLines had this value, a plain wheel turn would scroll by pages.
constexpr U4 WheelPageScroll = 0xFFFFFFFF;
// A held button waits this long after its first step and then repeats at the shorter interval.
constexpr U4 RepeatDelayMs = 400;
constexpr U4 RepeatIntervalMs = 40;

// Empty until SetImageDialogs has been called, so ZoomCommand tests it before use.
TImageNumberDialog& NumberDialog() {
    static TImageNumberDialog Dialog;
    return Dialog;
}

TImageColorDialog& ColorDialog() {
    static TImageColorDialog Dialog;
    return Dialog;
}

// The image whose popup command ran last: the dialogs' apply procedures act on it.
TDImage*& LastCommandImage() {
    static TDImage* Image = nullptr;
    return Image;
}

// Takes thousandths, so 1500 sets a zoom of 1.5. It does nothing once the image has been
// destroyed, because the destructor clears the pointer.
void ApplyZoomTo(S8 Value) {
    if (TDImage* Image = LastCommandImage()) {
        Image->ChangeZoom(Value / 1000.0);
        Image->Invalidate();
    }
}

void ApplyGrateColor(TColor Color) {
    if (TDImage* Image = LastCommandImage()) Image->SetGrateColor(Color);
}

bool ValidZoom(double Z) {
    return std::isfinite(Z) && Z > 0;
}

U4 Ticks() {
    // Cut to 32 bits, so the count wraps; times must be compared through their signed difference,
    // as RepeatTick does.
    return static_cast<U4>(platform::TickCountMilliseconds());
}

} // namespace

void SetImageDialogs(TImageNumberDialog Number, TImageColorDialog Color) {
    NumberDialog() = std::move(Number);
    ColorDialog() = std::move(Color);
}

const std::array<std::string, ZoomCommandCount>& ZoomCommandNames() {
    // The position is the command's number. CreateZoom, UpdateZoomMenu and ZoomCommand use the
    // same numbers, so a change of order must be made in all of them.
    static const std::array<std::string, ZoomCommandCount> Names{
        "Zoom In",   "Zoom Out",       "1:2",        "1:1",        "2:1",
        "Fit Image", "Fit Width",      "Fit Height", "Zoom To...", "Center",
        "Grate",     "Grate Color...", "Copy"};
    return Names;
}

TDImage::TDImage(TComponent* owner) : TDWinControl(owner), FAlive(std::make_shared<bool>(true)) {
    ScrollBarVWidth = ImageScrollBarSize;
    ScrollBarHHeight = ImageScrollBarSize;
    SetColor(clAppWorkSpace);
    SetTabStop(true);
}

TDImage::~TDImage() {
    *FAlive = false;
    // A dialog may still call its apply procedure after this image has gone.
    if (LastCommandImage() == this) LastCommandImage() = nullptr;
    BmpS = nullptr;
    FUserBitmap = nullptr;
    BmpSourceS.reset();
}

void TDImage::PageDownUp(int n) {
    ScrollTo(FOfsX, Clamp32(FOfsY + S8(n) * FNowMaxHeight));
}

void TDImage::PageRightLeft(int n) {
    ScrollTo(Clamp32(FOfsX + S8(n) * FNowMaxWidth), FOfsY);
}

void TDImage::LineDownUp(int n) {
    ScrollTo(FOfsX, Clamp32(FOfsY + S8(n) * ImageLineStep));
}

void TDImage::LineRightLeft(int n) {
    ScrollTo(Clamp32(FOfsX + S8(n) * ImageLineStep), FOfsY);
}

// Leaves the offsets as they are. ChangeZoom is the one that keeps the centre in place.
void TDImage::SetZoom(double value) {
    // A zoom of 0 (or one that is no number) would divide by zero in every conversion.
    if (!ValidZoom(value)) value = 1;
    if (value == TargetZoom) return;
    TargetZoom = ActualZoom = value;
    UpdateScrollBars();
    Invalidate();
    UpdateZoomMenu();
}

void TDImage::CursorDownUp(int n) {
    LineDownUp(n);
}

void TDImage::ScrollHome() {
    ScrollTo(FOfsX, 0);
}

void TDImage::ScrollEnd() {
    ScrollTo(FOfsX, MaxOfsY);
}

void TDImage::UpdateScrollBars() {
    TImageGeometry::UpdateScrollBars(Width(), Height());
}

void TDImage::ChangeZoom(double z) {
    const double Before = TargetZoom;
    if (!ZoomAroundCentre(z, Width(), Height())) return;
    // The virtual setter is the one place where descendants follow a zoom
    // (the grid's font and rows), so it runs the change; the offsets that
    // keep the centre are limited again against the content it left.
    S4 X = FOfsX, Y = FOfsY;
    const double After = TargetZoom;
    // The old zoom is put back because SetZoom returns at once when its value is already set, and
    // the descendants' work would then be skipped.
    TargetZoom = ActualZoom = Before;
    SetZoom(After);
    OffsetRange(X, Y);
    FOfsX = X;
    FOfsY = Y;
    UpdateZoomMenu();
    if (OnZoomChange) OnZoomChange(this);
}

void TDImage::FitImage() {
    if (UserWidth2 > 0 && UserHeight2 > 0)
        ChangeZoom(std::min(double(Height()) / UserHeight2, double(Width()) / UserWidth2));
    Invalidate();
}

// Custom mode and an empty user area give no value, and the zoom then stays as it is.
void TDImage::ApplyDisplayMode() {
    if (const std::optional<double> Z = FitZoom(FDisplayMode, Width(), Height())) ChangeZoom(*Z);
}

void TDImage::SetEnableZoom(bool value) {
    if (value == FEnableZoom) return;
    FEnableZoom = value;
    Invalidate();
}

void TDImage::SetDisplayMode(TDisplayMode value) {
    if (value == FDisplayMode) return;
    FDisplayMode = value;
    ApplyDisplayMode();
    UpdateZoomMenu();
    Invalidate();
}

void TDImage::SetDrawFPS(bool value) {
    if (value == FDrawFPS) return;
    FDrawFPS = value;
    Invalidate();
}

void TDImage::SetHandScroll(bool value) {
    FHandScroll = value;
    UpdateCursor();
}

void TDImage::SetHotTrack(bool value) {
    if (value == FHotTrack) return;
    FHotTrack = value;
    Invalidate();
}

void TDImage::SetGrate(bool value) {
    if (value == Grate) return;
    Grate = value;
    UpdateZoomMenu();
    Invalidate();
}

void TDImage::SetGrateColor(TColor value) {
    GrateColor = value;
    Invalidate();
}

void TDImage::SetAreaCursor(TCursor value) {
    if (value == FAreaCursor) return;
    FAreaCursor = value;
    UpdateCursor();
}

void TDImage::SetUserBitmap(TDBitmap* value) {
    // The same pointer is ignored, so after drawing into the present bitmap call UserBitmapChanged
    // instead.
    if (value == FUserBitmap) return;
    FUserBitmap = value;
    // These hold what was made for the former bitmap and would otherwise outlive it.
    BmpS = nullptr;
    BmpSourceS.reset();
    Invalidate();
}

void TDImage::UserBitmapChanged() {
    BmpS = nullptr;
    BmpSourceS.reset();
    Invalidate();
}

void TDImage::SetUserArea(const TRect& value) {
    if (value == FUserArea) return;
    FUserArea = value;
    UpdateScrollBars();
}

void TDImage::ScrollTo(S4 NOfsX, S4 NOfsY) {
    OffsetRange(NOfsX, NOfsY);
    // Compared after limiting, so a scroll past the end while already there costs no repaint.
    if (NOfsX == FOfsX && NOfsY == FOfsY) return;
    FOfsX = NOfsX;
    FOfsY = NOfsY;
    Invalidate();
}

void TDImage::OffsetOnRect(const TRect& R) {
    ScrollTo(TImageGeometry::OffsetOnRect(R));
}

bool TDImage::ToClipboard() {
    return FBitmap->SaveToClipboard();
}

void TDImage::Serialize(TDIniFile& IniFile, bool Save) {
    const std::string Section = ControlPath(*this);
    if (Save) {
        IniFile.WriteNum(Section, "Zoom", Extended(TargetZoom));
    } else {
        const Extended Z = IniFile.ReadNum(Section, "Zoom", Extended(1));
        // Runs before the offsets are read, so the bars and sizes already belong to the loaded
        // zoom.
        SetZoom(ValidZoom(double(Z)) ? double(Z) : 1);
    }
    IniFile.RWNum(Section, "OffsetX", FOfsX, Save);
    IniFile.RWNum(Section, "OffsetY", FOfsY, Save);
    IniFile.RWEnum(Section, DisplayModeInfo(), FDisplayMode, Save);
    // A stored number beyond the known modes falls back to custom, which leaves the zoom alone.
    if (!Save && FDisplayMode > dmFitHeight) FDisplayMode = dmCustom;
    IniFile.RWBool(Section, "Center", Center, Save);
    IniFile.RWBool(Section, "Grate", Grate, Save);
    IniFile.RWNum(Section, "GrateColor", GrateColor, Save);
    // Loading writes the fields directly instead of through their setters, so the menu and the
    // picture are brought up to date here.
    if (!Save) {
        UpdateZoomMenu();
        Invalidate();
    }
}

// A hand appears only when there is something to scroll. Shift lends the hand for as long as it is
// held, which is why the key handlers call this too.
void TDImage::UpdateCursor() {
    TCursor C = FAreaCursor;
    if (IsBarPart(MouseWhere))
        C = crArrow;
    else if ((FHandScroll || (FShiftState & ssShift)) && (UserWidth > FNowMaxWidth || UserHeight > FNowMaxHeight))
        C = MouseL ? crHandClosed : crHandOpen;
    SetCursor(C);
}

void TDImage::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FShiftState = Shift;
    if (!Focused()) SetFocus();
    MouseX = LMouseX = X;
    MouseY = LMouseY = Y;
    // Starts the 8-pixel threshold in MouseMove anew for this press.
    SmallMovement = false;
    if (Button == mbRight) MouseR = true;
    if (Button == mbMiddle) MouseM = true;
    if (Button == mbLeft) {
        MouseL = true;
        MouseWhere = HitTest(X, Y);
        // With Shift, a press on a slider or track goes straight to that place instead of dragging
        // or paging.
        const bool Jump = (Shift & ssShift) != 0;
        switch (MouseWhere) {
        case mwScrollH:
        case mwScrollHD2:
        case mwScrollHU2:
        case mwScrollV:
        case mwScrollVD2:
        case mwScrollVU2:
            if (Jump) {
                if (IsHorizontalBarPart(MouseWhere))
                    ScrollTo(JumpOffsetX(X), FOfsY);
                else
                    ScrollTo(FOfsX, JumpOffsetY(Y));
                UpdateScrollBars();
                break;
            }
            if (MouseWhere == mwScrollH) {
                MouseAction = mwScrollH;
                MouseX = X;
                // SliderDragOffsetX works from the offset at the press, together with the press
                // position in MouseX.
                BOfsX = FOfsX;
                Invalidate();
                break;
            }
            if (MouseWhere == mwScrollV) {
                MouseAction = mwScrollV;
                MouseY = Y;
                BOfsY = FOfsY;
                Invalidate();
                break;
            }
            // Only the tracks get this far, since the sliders have left the switch; they repeat
            // just like the arrows.
            [[fallthrough]];
        case mwScrollHD:
        case mwScrollHU:
        case mwScrollVD:
        case mwScrollVU:
            // The press ends here: the inherited press handling does not run.
            MouseAction = MouseWhere;
            StartAutoRepeat();
            return;
        default:
            if ((MaxOfsX < 1 && MaxOfsY < 1) || !(FHandScroll || (Shift & ssShift))) {
                MouseAction = mwNone;
            } else {
                MouseAction = mwScroll;
                // Here MouseX holds pointer plus offset, so a move only has to subtract the new
                // pointer. A press at 50 with offset 100 stores 150, and moving to 30 gives offset
                // 120: the content follows the hand.
                MouseX = X + FOfsX;
                MouseY = Y + FOfsY;
                SetCursor(crHandClosed);
            }
        }
    }
    UpdateCursor();
    TDWinControl::MouseDown(Button, Shift, X, Y);
}

void TDImage::AutoRepeatStep() {
    switch (MouseAction) {
    case mwScrollHD: ScrollTo(Clamp32(S8(FOfsX) - ImageLineStep), FOfsY); break;
    case mwScrollHU: ScrollTo(Clamp32(S8(FOfsX) + ImageLineStep), FOfsY); break;
    case mwScrollHD2: ScrollTo(Clamp32(S8(FOfsX) - FNowMaxWidth), FOfsY); break;
    case mwScrollHU2: ScrollTo(Clamp32(S8(FOfsX) + FNowMaxWidth), FOfsY); break;
    case mwScrollVD: LineDownUp(-1); break;
    case mwScrollVU: LineDownUp(1); break;
    case mwScrollVD2: PageDownUp(-1); break;
    case mwScrollVU2: PageDownUp(1); break;
    default: break;
    }
}

// The repeat runs from a timer rather than a message loop inside the press
// handler: the window system hands the mouse to the control only after the
// press handler returned, so a release outside it would never end such a loop.
void TDImage::StartAutoRepeat() {
    // Due at once, so the RepeatTick call below makes the first step without waiting for the
    // timer.
    RepeatDue = Ticks();
    RepeatFirst = true;
    if (!FRepeatTimer) {
        FRepeatTimer = Make<TTimer>();
        FRepeatTimer->OnTimer = [this](TObject*) { RepeatTick(); };
    }
    Invalidate(); // the pressed part
    RepeatTick();
}

void TDImage::RepeatTick() {
    // Due times advance by fixed amounts, so a late timer catches up: 90 ms late at a 40 ms
    // interval runs three steps. The signed difference stays right when the tick count wraps.
    while (MouseWhere == MouseAction && S4(Ticks() - RepeatDue) >= 0) {
        RepeatDue += RepeatFirst ? RepeatDelayMs : RepeatIntervalMs;
        RepeatFirst = false;
        AutoRepeatStep();
        UpdateScrollBars();
        // The slider as the next paint draws it, so a track press stops under the pointer.
        PlaceBars();
        // Tested at the place of the press. Once the slider has reached it, the part differs from
        // MouseAction and the repeat ends.
        MouseWhere = HitTest(MouseX, MouseY);
    }
    if (MouseWhere != MouseAction) {
        StopAutoRepeat();
        return;
    }
    // At most 40 ms even during the first long wait; ticks in between find nothing due and just
    // set the timer again.
    FRepeatTimer->SetInterval(unsigned(std::clamp<S4>(S4(RepeatDue - Ticks()), 1, S4(RepeatIntervalMs))));
    FRepeatTimer->SetEnabled(true);
}

void TDImage::StopAutoRepeat() {
    // The timer exists by now, since only RepeatTick calls this and StartAutoRepeat creates the
    // timer before that.
    FRepeatTimer->SetEnabled(false);
    MouseAction = mwNone;
    Invalidate();
}

void TDImage::MouseMove(TShiftState Shift, int X, int Y) {
    if (X == LMouseX && Y == LMouseY) return;
    if (!SmallMovement) {
        // Small shakes of a click don't scroll and don't reach the inherited handler. The last
        // position is not updated here, so the distance counts from the press and a slow drag
        // still gets through.
        if (std::abs(X - LMouseX) < 8 && std::abs(Y - LMouseY) < 8) return;
        SmallMovement = true;
    }
    FShiftState = Shift;
    // During an action MouseWhere keeps the pressed part, because RepeatTick goes on only while
    // the two are equal.
    if (MouseAction == mwNone) {
        const TMouseAction Before = MouseWhere;
        MouseWhere = HitTest(X, Y);
        if (FHotTrack && MouseWhere != Before && (IsBarPart(MouseWhere) || IsBarPart(Before))) Invalidate();
        if (!MouseL) UpdateCursor();
    }
    if (FEnableZoom && (MouseAction == mwNone || MouseAction == mwScroll)) {
        UserMouseFlo = SToL(Point(X, Y));
        TruncFloPoint(UserMouseFlo, UserMouse);
    }
    // Starting from the present offsets means an axis that isn't being dragged asks for no move.
    S4 NX = FOfsX, NY = FOfsY;
    switch (MouseAction) {
    case mwScroll:
        NX = Clamp32(S8(MouseX) - X);
        NY = Clamp32(S8(MouseY) - Y);
        break;
    case mwScrollH: NX = SliderDragOffsetX(BOfsX, MouseX, X); break;
    case mwScrollV: NY = SliderDragOffsetY(BOfsY, MouseY, Y); break;
    default: break;
    }
    ScrollTo(NX, NY);
    TDWinControl::MouseMove(Shift, X, Y);
    LMouseX = X;
    LMouseY = Y;
}

void TDImage::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbRight) MouseR = false;
    if (Button == mbMiddle) MouseM = false;
    if (Button == mbLeft) {
        MouseL = false;
        if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
        if (MouseAction != mwNone) {
            // A bar part was drawn pressed and must be drawn normal again; a content drag leaves
            // no such mark.
            const bool Repaint = MouseAction != mwScroll;
            MouseAction = mwNone;
            if (Repaint) Invalidate();
        }
    }
    MouseWhere = HitTest(X, Y);
    FShiftState = Shift;
    UpdateCursor();
    TDWinControl::MouseUp(Button, Shift, X, Y);
    // Comes last, so the button state and the inherited handling are finished before the menu
    // opens.
    if (Button == mbRight && FZoomPopup) ShowZoomPopup(X, Y);
}

bool TDImage::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    TDWinControl::DoMouseWheel(Shift, WheelDelta, MousePos);
    if (Shift & ssCtrl) {
        if (FEnableZoom && !LockZoom) {
            // Leaves a fit mode first, since the zoom about to be set is no longer a fit.
            SetDisplayMode(dmCustom);
            ChangeZoom(WheelDelta < 1 ? TargetZoom / WheelZoomStep : TargetZoom * WheelZoomStep);
            Invalidate();
        }
    } else if (Shift & ssAlt) {
    } else if ((Shift & ssShift) || WheelScrollLines == WheelPageScroll) {
        // Whole notches only: a delta of 240 gives -2, two pages up, and less than 120 gives no
        // page.
        const int n = -WheelDelta / 120;
        if (IsHorizontalBarPart(MouseWhere))
            PageRightLeft(n);
        else
            PageDownUp(n);
    } else {
        const int n = -SignOf(WheelDelta);
        // Smaller deltas give a share of the lines: 120 gives 3 and 60 gives 3 * 60 / 120 = 1.
        const S8 Lines = S8(WheelScrollLines) * std::llabs(WheelDelta) / 120;
        for (S8 i = 0; i < Lines; ++i) {
            if (IsHorizontalBarPart(MouseWhere))
                LineRightLeft(n);
            else
                LineDownUp(n);
        }
    }
    return true;
}

void TDImage::MouseEnter() {
    MouseOn = true;
    TDWinControl::MouseEnter();
}

void TDImage::MouseLeave() {
    MouseOn = false;
    // Must come before MouseWhere is reset, as it asks whether a highlighted bar part is being
    // left.
    if (FHotTrack && IsBarPart(MouseWhere)) Invalidate();
    MouseWhere = mwNone;
    TDWinControl::MouseLeave();
}

void TDImage::KeyDown(std::uint16_t& Key, TShiftState Shift) {
    FShiftState = Shift;
    UpdateCursor();
    bool Handled = true;
    if (Key == 'C' && Shift == ssCtrl) {
        ToClipboard();
    } else if (Shift == 0) {
        switch (Key) {
        case VK_PRIOR: PageDownUp(-1); break;
        case VK_NEXT: PageDownUp(1); break;
        case VK_END: ScrollEnd(); break;
        case VK_HOME: ScrollHome(); break;
        case VK_LEFT: LineRightLeft(-1); break;
        case VK_RIGHT: LineRightLeft(1); break;
        case VK_UP: LineDownUp(-1); break;
        case VK_DOWN: LineDownUp(1); break;
        default: Handled = false;
        }
    } else {
        Handled = false;
    }
    // The popup's shortcuts work while the control has the focus.
    if (!Handled && FZoomPopup && Shift == ssCtrl)
        for (TMenuItem* Item : M)
            if (Item->ShortCut == (scCtrl | Key) && Item->IsEnabled() && Item->Visible) {
                Item->Click();
                Handled = true;
                break;
            }
    TDWinControl::KeyDown(Key, Shift);
    // Zero marks the key as used, but only after the inherited handler has seen the real code.
    if (Handled) Key = 0;
}

void TDImage::KeyUp(std::uint16_t& Key, TShiftState Shift) {
    FShiftState = Shift;
    UpdateCursor();
    TDWinControl::KeyUp(Key, Shift);
}

void TDImage::Resize() {
    TDWinControl::Resize();
    // The fill fits the display mode to the bar state, so it must follow the new size.
    UpdateScrollBars();
    Invalidate();
}

bool TDImage::WantSpecialKey(std::uint16_t Key) {
    // KeyDown scrolls with the arrow keys, so the control asks to receive them.
    return Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN;
}

void TDImage::CreateZoom(TMenuItem* Zoom1) {
    // The popup is built once; later calls change nothing, not even the second menu.
    if (FZoomPopup) return;
    FZoomPopup = Make<TPopupMenu>();
    ZoomMenu = Zoom1;
    // Indexed by command number: Ctrl+I, Ctrl+U and, for 1:1, Ctrl+Q. A zero means no shortcut.
    const char ShortCutKeys[ZoomCommandCount] = {'I', 'U', 0, 'Q'};
    // The handlers also capture the bare this pointer, so they need this flag to learn whether the
    // image still exists.
    const std::weak_ptr<bool> Alive = FAlive;
    for (int i = 0; i < ZoomCommandCount; ++i) {
        if (i == 2 || i == 9) FZoomPopup->Items()->Add("-");
        const std::string& Name = ZoomCommandNames()[size_t(i)];
        TMenuItem* Item = FZoomPopup->Items()->Add(TranslateText(Name));
        Item->Tag = i;
        Item->SetName(i == 0 ? "InZoom" : i == 1 ? "OutZoom" : MakeIdentifier(Name));
        if (ShortCutKeys[i]) Item->ShortCut = scCtrl | ShortCutKeys[i];
        Item->OnClick = [this, i, Alive](TObject*) {
            if (!Alive.expired() && *Alive.lock()) ZoomCommand(i);
        };
        // Stored by command number, so the separators don't shift the index.
        M[size_t(i)] = Item;
    }
    FEnableZoom = true;
    // The copy has to exist before UpdateZoomMenu brings it into line with the popup.
    if (ZoomMenu) CopyMenuItems(FZoomPopup, ZoomMenu);
    UpdateZoomMenu();
    OwnerDrawMenu(FZoomPopup);
    Invalidate();
}

void TDImage::UpdateZoomMenu() {
    if (!FZoomPopup) return;
    const double Z = TargetZoom;
    M[0]->Enabled = Z < 256;
    M[1]->Enabled = Z > 1.0 / 256;
    const double Fixed[] = {0.5, 1, 2};
    for (int i = 0; i < 3; ++i) {
        // The fixed zoom now in force is ticked and disabled. The exact comparison works because
        // 0.5, 1 and 2 have no rounding error in binary.
        M[size_t(2 + i)]->Enabled = Z != Fixed[i];
        M[size_t(2 + i)]->Checked = Z == Fixed[i];
    }
    M[5]->Checked = FDisplayMode == dmFitImage;
    M[6]->Checked = FDisplayMode == dmFitWidth;
    M[7]->Checked = FDisplayMode == dmFitHeight;
    M[9]->Checked = Center;
    M[10]->Checked = Grate;
    if (ZoomMenu) SyncMenuItems(FZoomPopup->Items(), ZoomMenu);
}

void TDImage::ShowZoomPopup(int X, int Y) {
    const TPoint P = ClientToScreen(Point(X, Y));
    FZoomPopup->Popup(P.X, P.Y);
}

void TDImage::ZoomCommand(int Tag) {
    // Set before the dialogs open, since their apply procedures find the image through it.
    LastCommandImage() = this;
    switch (Tag) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
        SetDisplayMode(dmCustom);
        // Indexed by the command: at zoom 1.5, command 0 gives 3 and command 1 gives 0.75.
        const double Z[] = {TargetZoom * 2, TargetZoom / 2, 0.5, 1, 2};
        ChangeZoom(Z[Tag]);
        break;
    }
    case 5:
        SetDisplayMode(dmFitImage);
        // SetDisplayMode does nothing when the mode is already set, so choosing it again, for
        // instance after a resize, still fits the image.
        ApplyDisplayMode();
        break;
    case 6:
        SetDisplayMode(dmFitWidth);
        // The first fit may bring up a bar that narrows the view, so the width is fitted again.
        // Content of 100 by 100 in a control of 200 by 150 first gets zoom 2; a 16-pixel vertical
        // bar then leaves 184, and the zoom becomes 1.84.
        if (FUserBitmap && UserWidth2 != 0) ChangeZoom(double(FNowMaxWidth) / UserWidth2);
        break;
    case 7:
        SetDisplayMode(dmFitHeight);
        if (FUserBitmap && UserHeight2 != 0) ChangeZoom(double(FNowMaxHeight) / UserHeight2);
        break;
    case 8: {
        SetDisplayMode(dmCustom);
        if (NumberDialog()) {
            // The dialog works in whole thousandths, so a zoom of 1.5 is passed as 1500 and
            // ApplyZoomTo divides it back.
            S8 Value = RoundToIntSaturated(TargetZoom * 1000);
            NumberDialog()("Zoom To (\u00D71000)", Value, 1, 1000, 256000, &ApplyZoomTo);
        }
        break;
    }
    case 9:
        Center = !Center;
        UpdateZoomMenu();
        break;
    case 10:
        Grate = !Grate;
        UpdateZoomMenu();
        break;
    case 11:
        if (ColorDialog()) {
            TColor Color = GrateColor;
            ColorDialog()("Grate Color", Color, clWhite, &ApplyGrateColor);
        }
        break;
    case 12: ToClipboard(); break;
    default: break;
    }
    Invalidate();
}
