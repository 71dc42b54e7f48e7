/*
 * Keeps a window's background picture matched to its client area and moves the window between
 * normal and full-screen state. Showing, full-screen changes and new OpenGL contexts end in
 * RefreshSize, which runs Resize by hand; Resize brings the back bitmap up to date through
 * UpdateBackBitmap, and Paint copies it. FBackground decides whether Paint or PaintOpenGL does the
 * drawing, the latter on a context that SetBackground creates and releases. InWorkArea only
 * calculates, so Center, CenteredPlace and KeepInWorkArea share the same limits.
 */
#include "controls/uDForm.h"

#include "base/uFiles.h"
#include "base/uProjectInfo.h"
#include "controls/uDWinControl.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>

TBackgroundOptionHooks& BackgroundOptionHooks() {
    static TBackgroundOptionHooks hooks;
    return hooks;
}

bool GetBackgroundTexture() {
    auto& hook = BackgroundOptionHooks().Texture;
    return hook ? hook() : true;
}

TColor GetBackgroundColor() {
    auto& hook = BackgroundOptionHooks().Color;
    return hook ? hook() : clBtnFace;
}

TScreenModeHooks& ScreenModeHooks() {
    static TScreenModeHooks hooks;
    return hooks;
}

namespace {

bool UsesOpenGL(TBackground background) {
    return background == baOpenGL || background == baOpenGLBitmap;
}

} // namespace

TDForm::TDForm(TComponent* owner) : TForm(owner), FBitmapB(std::make_unique<TDBitmap>()) {
    SetPosition(poDesigned);
    SetColor(GetBackgroundColor());
    FLastColor = Color();
    TFont font = Font();
    SetMessageFont(font);
    SetFont(font);
    KeepInWorkArea();
    FBackground = baGradient;
    FBitmapB->Canvas().Font = Font();
    // An empty bitmap never matches a real client size, so the first resize of the shown form
    // fills it.
    FBitmapB->SetSize(0, 0, clNone);
}

TDForm::~TDForm() {
    if (FFullScreen) {
        if (FChangeMode && ScreenModeHooks().Restore) ScreenModeHooks().Restore();
        ShowTaskBar(true);
    }
    if (UsesOpenGL(FBackground)) ReleaseContext();
    FBitmapB.reset();
}

void TDForm::AfterConstruction() {
    // The global window colour wins over the colour the derived window was designed with.
    SetColor(GetBackgroundColor());
    if (FormStyle() != fsMDIChild) LoadIcon();
    // Comes last, so settings read by the handler win over the colour and icon set above.
    if (OnRWOptions) OnRWOptions(this, false);
}

void TDForm::LoadIcon() {
    std::string name = Name();
    // A form named fOptions looks for Options.ico, and one named fMain for an icon with the
    // project's internal name; without a usable file the icon is not touched.
    if (!name.empty() && name[0] == 'f') name.erase(0, 1);
    if (name == "Main") name = GetProjectInfo(piInternalName);
    if (name.empty()) return;
    const std::string fileName = GraphDir + name + ".ico";
    if (!ExpandedFileExists(fileName)) return;
    TDBitmap icon;
    if (!icon.LoadFromFileEx(fileName) || icon.Empty()) return;
    // The window manager takes transparency from the fourth byte.
    const U4 key = icon.Transparent ? icon.ColorToRGBStack(icon.TransparentColor).C & 0xFFFFFF : 0x1000000;
    // A picture without a transparent colour has the key 0x1000000, which no masked 24-bit value
    // can equal, so all its pixels become opaque.
    for (int y = 0; y < icon.Height(); ++y) {
        TRGBA* p = icon.GetPixelAddr(0, y);
        for (int x = 0; x < icon.Width(); ++x) p[x].A = (p[x].C & 0xFFFFFF) == key ? 0 : 255;
    }
    // Rows are stored bottom-up: the next row down lies one stride lower.
    SetIcon(icon.Data(), -std::ptrdiff_t(icon.ByteX()), icon.Width(), icon.Height());
}

void TDForm::SetText(const std::string& value) {
    FCaption = value;
    if (Text() != value) TForm::SetText(value);
}

void TDForm::SetBackground(TBackground value) {
    if (value == FBackground) return;
    // The old context goes while FBackground still names the old kind. The bitmap is then rebuilt
    // by force, as size and colour may be unchanged although the kind differs, and the new context
    // comes last because CreateContext runs a resize that reads the new kind.
    if (UsesOpenGL(FBackground)) ReleaseContext();
    FBackground = value;
    UpdateBackBitmap(true);
    if (UsesOpenGL(value)) CreateContext();
    Invalidate();
}

void TDForm::CreateContext() {
    if (!SetOpenGLSurface(true)) return;
    RC = OpenGLContext();
    // Display lists are built in the current context, so this must come before the font lists.
    MakeOpenGLCurrent();
    FontBase = OpenGLBuildFontLists(Font());
    RefreshSize();
}

void TDForm::ReleaseContext() {
    // The lists can only be deleted while their context is current, so this comes before the
    // surface is dropped.
    if (RC && MakeOpenGLCurrent()) OpenGLDeleteFontLists(FontBase);
    FontBase = 0;
    SetOpenGLSurface(false);
    RC = 0;
}

void TDForm::SetFullScreen(bool value) {
    if (value == FFullScreen) return;
    FFullScreen = value;
    if (MonitorWorkArea() != MonitorBounds()) ShowTaskBar(!value);
    ApplyFullScreen(value);
}

void TDForm::SetChangeMode(bool value) {
    if (value == FChangeMode) return;
    FChangeMode = value;
    if (!FFullScreen) return;
    // While full screen only the display mode follows the switch; the window stays.
    const TScreenModeHooks& hooks = ScreenModeHooks();
    if (value) {
        // Read runs while the display still has its old mode; after Set it would see the new one.
        if (hooks.Read) hooks.Read();
        if (hooks.Set) hooks.Set(640, 480, 32);
    } else if (hooks.Restore) {
        hooks.Restore();
    }
}

void TDForm::ApplyFullScreen(bool enter) {
    const TScreenModeHooks& hooks = ScreenModeHooks();
    if (enter) {
        // Must come before SetFullScreenWindow, or the full-screen bounds would be stored as the
        // ones to return to.
        StoreWindow();
        if (FChangeMode) {
            if (hooks.Read) hooks.Read();
            if (hooks.Set) hooks.Set(640, 480, 32);
        }
        SetFullScreenWindow(true);
        UpdateBackBitmap(false);
    } else {
        // The display mode goes back first, so the stored bounds are applied to the desktop they
        // were taken from.
        if (FChangeMode && hooks.Restore) hooks.Restore();
        SetFullScreenWindow(false);
        RestoreWindow();
    }
    RefreshSize();
}

void TDForm::StoreWindow() {
    FWindowLong = BorderStyle();
    FWindowPlacement = BoundsRect();
    FPlacementState = WindowState();
    FStoreWindow = true;
}

void TDForm::RestoreWindow() {
    // One store serves one restore; a second call changes nothing until StoreWindow runs again.
    if (!FStoreWindow) return;
    SetBorderStyle(FWindowLong);
    const TRect& r = FWindowPlacement;
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    SetWindowState(FPlacementState);
    FStoreWindow = false;
}

void TDForm::ResizeScene() {
    OpenGLResizeScene(ClientWidth(), ClientHeight());
}

TPoint TDForm::CenterPoint() const {
    // A window that is hidden or iconified has no place to centre on; its screen has.
    const TForm* reference = ActiveForm();
    if (reference == this) reference = nullptr;
    if (reference && reference->OnScreen())
        return {reference->Left() + (reference->Width() - Width()) / 2,
                reference->Top() + (reference->Height() - Height()) / 2};
    const TRect area = reference ? reference->MonitorWorkArea() : MonitorWorkArea();
    const TRect frame = Visible() ? FrameExtents() : DefaultFrameExtents();
    // Centres the outer frame and then steps inside it: 400 wide with 4-pixel sides in an area 0
    // to 1920 gives (1920 - 408) / 2 + 4 = 760.
    const int outerWidth = Width() + frame.Left + frame.Right, outerHeight = Height() + frame.Top + frame.Bottom;
    return {area.Left + (area.Width() - outerWidth) / 2 + frame.Left,
            area.Top + (area.Height() - outerHeight) / 2 + frame.Top};
}

void TDForm::Center() {
    const TPoint p = CenterPoint();
    const TRect r = InWorkArea({p.X, p.Y, p.X + Width(), p.Y + Height()});
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

TPoint TDForm::CenteredPlace() const {
    // Centres on the active form; the main form is the reference only when no form is active.
    if (Position() != poMainFormCenter) return TForm::CenteredPlace();
    const TPoint p = CenterPoint();
    const TRect r = InWorkArea({p.X, p.Y, p.X + Width(), p.Y + Height()});
    return {r.Left, r.Top};
}

TRect TDForm::InWorkArea(const TRect& bounds) const {
    // A maximised or full-screen window is placed by its state.
    if (WindowState() != wsNormal || FullScreenWindow()) return bounds;
    const TRect area = MonitorWorkArea();
    if (area.Width() <= 0 || area.Height() <= 0) return bounds;
    // The window manager's frame must fit too, or the close box lies off the screen.
    const TRect frame = Visible() && OnScreen() ? FrameExtents() : DefaultFrameExtents();
    int width = bounds.Width(), height = bounds.Height();
    if (BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin) {
        // A minimum size wins over the work area, so the result can still be larger than the area.
        width = std::min(width, std::max(area.Width() - frame.Left - frame.Right, Constraints().MinWidth));
        height = std::min(height, std::max(area.Height() - frame.Top - frame.Bottom, Constraints().MinHeight));
    }
    int left = bounds.Left, top = bounds.Top;
    // Right and bottom are corrected first and left and top last, so the top-left corner wins when
    // both cannot fit: a fixed width of 1200 in an area 0 to 1000 with 4-pixel sides goes to -204,
    // then back to 4.
    if (left + width + frame.Right > area.Right) left = area.Right - width - frame.Right;
    if (top + height + frame.Bottom > area.Bottom) top = area.Bottom - height - frame.Bottom;
    if (left - frame.Left < area.Left) left = area.Left + frame.Left;
    if (top - frame.Top < area.Top) top = area.Top + frame.Top;
    return {left, top, left + width, top + height};
}

void TDForm::KeepInWorkArea() {
    const TRect r = InWorkArea(BoundsRect());
    if (r != BoundsRect()) SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TDForm::SetVisibleAsChild(bool value) {
    SetFormStyle(value ? fsMDIChild : fsNormal);
    SetVisible(value);
}

void TDForm::ChangeVisible() {
    SetVisibleAsChild(!Visible());
}

void TDForm::AlignControlRight(TControl& control) {
    // Leaves 8 pixels at the right: a control at 20 in a client area 400 wide becomes 372 wide.
    control.SetWidth(ClientWidth() - control.Left() - 8);
}

void TDForm::AlignControlRightTop(TControl& control) {
    AlignControlRight(control);
}

void TDForm::AlignControlBottom(TControl& control, bool keepSize) {
    if (keepSize)
        control.SetTop(ClientHeight() - control.Height() - 8);
    else
        control.SetHeight(ClientHeight() - control.Top() - 8);
}

void TDForm::UpdateBackBitmap(bool force) {
    if (!FBitmapB) return;
    if (FBackground == baNone || FBackground == baOpenGL) {
        FBitmapB->SetSize(0, 0, clNone);
        return;
    }
    // The texture option is not compared, so a change of it alone needs force to show.
    if (!force && FBitmapB->Width() == ClientWidth() && FBitmapB->Height() == ClientHeight() && Color() == FLastColor)
        return;
    FBitmapB->SetSize(0, 0, clNone);
    // The order is chosen before the fill, so the colour lands in it.
    FBitmapB->ChangeRB = FBackground == baOpenGLBitmap;
    FBitmapB->SetSize(ClientWidth(), ClientHeight(), Color());
    FLastColor = Color();
    if (FBackground == baGradient && !FBitmapB->Empty() && GetBackgroundTexture()) FBitmapB->FormBitmap(Color());
}

void TDForm::Paint(const TDeviceContext& dc) {
    switch (FBackground) {
    case baNone: PaintUser(); break;
    case baUser:
        // Before the copy, so what it draws into BackBitmap appears in this same paint; the update
        // leaves the bitmap alone while size and colour still match.
        PaintUser();
        UpdateBackBitmap(false);
        FBitmapB->DrawToDC(dc, 0, 0);
        break;
    case baStandard:
    case baGradient:
        UpdateBackBitmap(false);
        FBitmapB->DrawToDC(dc, 0, 0);
        PaintUser();
        break;
    case baOpenGL:
    case baOpenGLBitmap:
        // The OpenGL surface covers the client area and paints in PaintOpenGL.
        break;
    }
}

void TDForm::PaintOpenGL() {
    if (FBackground == baOpenGLBitmap) {
        PaintUser();
        UpdateBackBitmap(false);
        OpenGLDrawPixels(FBitmapB->GLData(), FBitmapB->Width(), FBitmapB->Height());
    } else if (FBackground == baOpenGL) {
        PaintUser();
    }
}

void TDForm::Resize() {
    if (!Visible() || ClientWidth() == 0 || ClientHeight() == 0) return;
    // OpenGL windows set their projection in OnResize with the context current.
    if (RC) MakeOpenGLCurrent();
    // Before TForm::Resize, so an OnResize handler finds the bitmap at the new size.
    UpdateBackBitmap(false);
    TForm::Resize();
    Invalidate();
}

void TDForm::RefreshSize() {
    Resize();
}

void TDForm::Showing() {
    // May change the size, so it goes before the refresh that builds the bitmap.
    KeepInWorkArea();
    RefreshSize();
}

TForm* ActiveForm() {
    for (TForm* form : ScreenForms())
        if (form->Active()) return form;
    return Application().MainForm();
}

bool FormVisible(const TForm* form) {
    return form && form->Visible();
}

void BringFormToFront(TForm* form) {
    if (!form) return;
    if (!form->Visible())
        form->Show();
    else
        form->BringToFront();
}

void ShowTaskBar(bool) {}
