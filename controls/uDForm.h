#pragma once

// The base window of the library: a painted background (a gradient of the
// window colour by default) kept in a back bitmap, full-screen switching,
// centring on the active window, the icon from the "Graphics" folder by the
// form's name, keeping the window inside its monitor's work area, and an
// event through which the window reads its settings when it is created.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/Form.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum TBackground : U1 { baNone, baUser, baStandard, baGradient, baOpenGL, baOpenGLBitmap };

// Save False reads the settings, True writes them.
using TRWOptionsEvent = std::function<void(TObject* Sender, bool Save)>;

// The two global window options. The frame installs readers of its options at
// start; until then the defaults apply (texture on, clBtnFace).
struct TBackgroundOptionHooks {
    std::function<bool()> Texture;
    std::function<TColor()> Color;
};
TBackgroundOptionHooks& BackgroundOptionHooks();
bool GetBackgroundTexture();
TColor GetBackgroundColor();

// The display-mode routines the full-screen mode uses when ChangeMode is on;
// the frame installs them. Without them the display mode stays as it is.
struct TScreenModeHooks {
    std::function<void()> Read;
    std::function<bool(int Width, int Height, int Bits)> Set;
    std::function<void()> Restore;
};
TScreenModeHooks& ScreenModeHooks();

class TDForm : public TForm {
public:
    explicit TDForm(TComponent* owner);
    ~TDForm() override;

    // The caption as last set; the window text changes only when it differs.
    std::string Caption() const { return FCaption; }
    void SetCaption(const std::string& value) { SetText(value); }
    void SetText(const std::string& value) override;

    TDBitmap& BackBitmap() const { return *FBitmapB; }
    TBackground Background() const { return FBackground; }
    void SetBackground(TBackground value);
    bool FullScreen() const { return FFullScreen; }
    void SetFullScreen(bool value);
    // Switch the display to 640 x 480 while full screen.
    bool ChangeMode() const { return FChangeMode; }
    void SetChangeMode(bool value);

    TRWOptionsEvent OnRWOptions;

    // The OpenGL context of the OpenGL backgrounds: non-zero while it exists.
    std::uintptr_t RC = 0;
    // First of the 256 display lists with the font's characters 0..255.
    U4 FontBase = 0;

    void StoreWindow();
    void RestoreWindow();
    // The projection of the OpenGL backgrounds for the client area.
    void ResizeScene();

    // Moves the form to CenterPoint, kept inside the work area. A form whose
    // Position is poMainFormCenter is placed so each time it is shown.
    void Center();
    // The top-left corner that centres the form at its present size on the
    // active form while that is on the screen, else (the active form hidden,
    // iconified, the form itself or none) on the work area of its monitor,
    // the window manager's frame included.
    TPoint CenterPoint() const;
    // Moves the window with its frame inside its monitor's work area; a
    // sizeable window larger than the area shrinks to fit, a fixed-size one
    // keeps its top-left corner inside.
    void KeepInWorkArea();
    // The bounds that KeepInWorkArea gives the form at these bounds.
    TRect InWorkArea(const TRect& bounds) const;

    // Shows the form as a child window (True) or hides it as a normal one.
    void SetVisibleAsChild(bool value);
    void ChangeVisible();

    void AlignControlRight(TControl& control);
    void AlignControlRightTop(TControl& control);
    void AlignControlBottom(TControl& control, bool keepSize);

    // Rebuilds the back bitmap for the client size and colour (always with force).
    void UpdateBackBitmap(bool force);
    // Size handling as if the window system had reported the current size
    // (a hidden form or a zero size changes nothing).
    void RefreshSize();

protected:
    TPoint CenteredPlace() const override;
    void AfterConstruction() override;
    void Paint(const TDeviceContext& dc) override;
    void Resize() override;
    void Showing() override;
    void PaintOpenGL() override;

private:
    void ApplyFullScreen(bool enter);
    void CreateContext();
    void ReleaseContext();
    void LoadIcon();

    std::string FCaption;
    bool FStoreWindow = false;
    TRect FWindowPlacement;
    TWindowState FPlacementState = wsNormal;
    TFormBorderStyle FWindowLong = bsSizeable;
    std::unique_ptr<TDBitmap> FBitmapB;
    TColor FLastColor = clNone;
    TBackground FBackground = baGradient;
    bool FFullScreen = false;
    bool FChangeMode = false;
};

// The first form whose window is active, else the main form (may be nullptr).
TForm* ActiveForm();
bool FormVisible(const TForm* form);
// Closes the form, clears the variable, then frees the form.
template <class T> void FreeForm(TComponentPtr<T>& form) {
    if (!form) return;
    form->Close();
    TComponentPtr<T> freed = std::move(form);
    freed.reset();
}
// Shows a hidden form; brings a visible one to the front and gives it the focus.
void BringFormToFront(TForm* form);
// Desktop panels stay as the window manager keeps them (a full-screen window
// covers them); kept for callers.
void ShowTaskBar(bool show);
