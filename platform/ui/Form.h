#pragma once

// A top-level window. Its Left/Top are screen positions, Width/Height its
// client size (the window manager adds the frame). OnCreate fires once the
// derived form is built (MakeForm and TApplication::CreateForm call DoCreate),
// OnDestroy before it is taken down (through BeforeDestruction).

#include "platform/ui/Controls.h"
#include "platform/ui/PaintWindow.h"

#include <cstddef>
#include <functional>
#include <vector>

class Fl_Group;

enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition : std::uint8_t {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poMainFormCenter
};
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
// There are no MDI frames here: an MDI child or frame is a window of its own.
enum TFormStyle : std::uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// The smallest client size of a form; 0 leaves that side free.
struct TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
};

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    // The border lets the user change no size: min = max size hints, no maximise.
    bool FixedSize() const { return FBorderStyle != bsSizeable && FBorderStyle != bsSizeToolWin; }
    void SetBorderStyle(TFormBorderStyle value);
    // poDesigned places the window at Left/Top; the default positions leave
    // it to the window manager; poScreenCenter centres it on the first screen
    // when first shown; poMainFormCenter centres it on the application's main
    // form when that is on the screen (kept inside its work area), else as
    // poScreenCenter, each time it is shown.
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition value) { FPosition = value; }

    // Maximised fills the work area of the window's screen and keeps the normal
    // bounds for the way back; minimised iconifies through the window manager. A
    // hidden form takes its state when shown. Bounds set by the program make a
    // maximised form normal again.
    TWindowState WindowState() const { return FWindowState; }
    // The user cannot size the window below them, and bounds set below them
    // are raised to them.
    const TSizeConstraints& Constraints() const { return FConstraints; }
    void SetConstraints(const TSizeConstraints& value);
    // The minimum size the shown window asks of the window manager (for tests).
    TSizeConstraints WindowMinSize() const;
    void SetWindowState(TWindowState value);
    void SetBounds(int left, int top, int width, int height) override;

    void SetVisible(bool value) override;
    // Raises a shown window and asks the window manager to give it the focus.
    void BringToFront();

    // fsStayOnTop keeps the window above others (a window-manager hint).
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle value);
    // Whether the stay-on-top hint is set on the window (for tests).
    bool StaysOnTop() const;
    // The window this one stays above and goes with (the window manager's
    // transient-for hint): kept above its parent only, not above other programs.
    TForm* PopupParent() const { return FPopupParent; }
    void SetPopupParent(TForm* value);

    // Escape closes the window (as its close box) when no button of it is its
    // cancel button; a cancel button is clicked by Escape in any case.
    bool EscapeCloses() const { return FEscapeCloses; }
    void SetEscapeCloses(bool value) { FEscapeCloses = value; }
    // Clicks the visible, enabled cancel button, else closes the window when
    // EscapeCloses; false when Escape has nothing to do here.
    bool DoEscape();

    // The window's opacity while AlphaBlend is set, 255 opaque: a hint that a
    // compositing window manager shows.
    bool AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool value);
    std::uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlendValue(std::uint8_t value);
    // The opacity hint on the shown window (0..255), 255 without one (for tests).
    int WindowOpacity() const;

    // The window holds the application's focus.
    bool Active() const;

    // The window's icon from 32-bit pixels (blue, green, red, alpha; row y at
    // topRow + y * stride bytes); an empty picture keeps the icon as it was.
    void SetIcon(const void* topRow, std::ptrdiff_t stride, int width, int height);
    bool HasIcon() const { return FHasIcon; }

    // Whole screen without frame or panels; leaving restores the window as it was.
    bool FullScreenWindow() const { return FFullScreenWindow; }
    void SetFullScreenWindow(bool value);

    // Client pixels as $00RRGGBB, rows from the top, as the window shows them
    // (the area in the display's pixels, not in units); empty when the window
    // is not shown or cannot be read.
    std::vector<std::uint32_t> ReadPixels(int x, int y, int width, int height);

    // An OpenGL surface over the whole client area (child controls stay below
    // it), painted by PaintOpenGL with its context current; the buffers are
    // swapped after it. False when OpenGL cannot be had here.
    bool SetOpenGLSurface(bool on);
    bool HasOpenGLSurface() const { return FGLSurface != nullptr; }
    // Identifies the surface's rendering context; 0 without one.
    std::uintptr_t OpenGLContext() const;
    // Makes the surface's context current (false without one).
    bool MakeOpenGLCurrent();

    // The window is mapped and viewable: shown and not iconified.
    bool OnScreen() const;
    // The window system has exposed the shown window and it has been drawn there at least once.
    bool Painted() const { return FPainted; }
    // Queues the call for the message loop once the window has first been painted (at once when it
    // has been): work that must not keep the window off the screen, nor show before it.
    void QueueAfterFirstPaint(std::function<void()> call);
    // The thickness of the window manager's frame round the shown window
    // (Left, Top, Right, Bottom); all 0 without one or before it is known.
    TRect FrameExtents() const;

    // The bounds and the work area of the monitor that holds most of the window.
    TRect MonitorBounds() const;
    TRect MonitorWorkArea() const;
    // Asks OnCloseQuery, then OnClose (default caHide); closing the main form
    // ends the application.
    void Close();
    // Shows the form and runs the loop until ModalResult is set or the form closes.
    int ShowModal();
    int ModalResult = mrNone;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnResize;
    // Fires on every paint of the window, with the client area's context at
    // (0, 0): DrawPixels(TDeviceContext{}, ...) draws into the window.
    TNotifyEvent OnPaint;

    // The layer's entries: the window system moved or sized the window, or
    // asked to close it.
    void DoWindowBounds(int left, int top, int width, int height);
    void DoCloseRequest();

    // Runs AfterConstruction, then OnCreate (once).
    void DoCreate();
    void BeforeDestruction() override;
    // The window system's paint of the client area: Paint, then the child controls.
    void DoPaint(const TDeviceContext& dc);
    // The window has been drawn on the screen.
    void DoPainted();

    TPoint ClientOrigin() const override { return {}; }

protected:
    // Runs when the derived form is complete (its name and events set), before OnCreate.
    virtual void AfterConstruction() {}
    // Draws the client area: fills it with Color, then fires OnPaint.
    virtual void Paint(const TDeviceContext& dc);
    // Fires OnPaint.
    void PaintUser();
    // The OpenGL surface's paint, its context current; fires OnPaint.
    virtual void PaintOpenGL();
    // The client size changed; fires OnResize.
    virtual void Resize();
    // Runs every time the window is about to be shown.
    virtual void Showing() {}
    // The top-left corner of a centred position (poScreenCenter, poMainFormCenter).
    virtual TPoint CenteredPlace() const;
    void UpdateBounds() override;
    void UpdateAppearance() override;

private:
    void ApplyBorder();
    void Maximize();
    void Unmaximize();
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    bool FCreated = false;
    bool FDestroyed = false;
    bool FPlaced = false;
    TWindowState FWindowState = wsNormal;
    bool FZoomed = false;
    TRect FNormalBounds;
    TFormStyle FFormStyle = fsNormal;
    TForm* FPopupParent = nullptr;
    bool FEscapeCloses = false;
    TSizeConstraints FConstraints;
    bool FAlphaBlend = false;
    std::uint8_t FAlphaBlendValue = 255;
    bool FHasIcon = false;
    bool FFullScreenWindow = false;
    bool FPainted = false;
    std::vector<std::function<void()>> FAfterFirstPaint;
    std::vector<unsigned char> FIconPixels;
    friend class TGLSurface;
    class TGLSurface* FGLSurface = nullptr;
};

// The forms that exist, in creation order.
std::vector<TForm*> ScreenForms();

// Drawing on an OpenGL surface whose context is current.
// 256 display lists with the bitmaps of the font's characters 0..255 (as
// Latin-1); returns the first list, 0 when none could be made.
std::uint32_t OpenGLBuildFontLists(const TFont& font);
void OpenGLDeleteFontLists(std::uint32_t base);
// Perspective projection of 60 degrees (aspect width / height, planes 0.1
// and 100000) when both are above 0, and the viewport.
void OpenGLResizeScene(int width, int height);
// Clears the depth buffer, switches off every per-pixel operation and draws
// width x height pixels of red, green, blue and a fourth byte, bottom row first.
void OpenGLDrawPixels(const void* bottomRow, int width, int height);

// A form without an owner: T(nullptr, args...), then DoCreate.
template <class T, class... Args> TComponentPtr<T> MakeForm(Args&&... args) {
    TComponentPtr<T> form(new T(nullptr, std::forward<Args>(args)...));
    form->DoCreate();
    return form;
}
