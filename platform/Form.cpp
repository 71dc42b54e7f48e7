/*
 * Ties a TForm to an FLTK double-buffered window and keeps the two in step in both directions.
 * What the program sets reaches the window through UpdateBounds, UpdateAppearance and ApplyBorder;
 * what the window system does comes back through FormWindow into DoWindowBounds and
 * DoCloseRequest. FWindowState holds the state asked for, FZoomed tells whether the work area has
 * been applied, and FNormalBounds keeps the way back. ShowModal runs an event loop of its own,
 * which ends once the form is hidden, ModalResult is set or the application terminates.
 */
#include "platform/Form.h"

#include "platform/Application.h"
#include "platform/FltkBridge.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <stdexcept>

using namespace fltk_bridge;

namespace {

class FormWindow : public Fl_Double_Window {
public:
    FormWindow(int width, int height) : Fl_Double_Window(width, height) {
        callback([](Fl_Widget* widget, void*) {
            // Escape does not close a window here; the close box does.
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
            if (auto* form = dynamic_cast<TForm*>(ControlOf(widget))) SafeCall([form] { form->DoCloseRequest(); });
        });
    }

    int handle(int event) override { return BridgedHandle<Fl_Double_Window>(this, event); }

    // The window takes its new bounds first, then the form records them, so an OnResize handler
    // sees both in agreement.
    void resize(int x, int y, int width, int height) override {
        Fl_Double_Window::resize(x, y, width, height);
        if (auto* form = dynamic_cast<TForm*>(ControlOf(this))) form->DoWindowBounds(x, y, width, height);
    }
};

FormWindow* WindowOf(const TForm& form) {
    return static_cast<FormWindow*>(form.Widget());
}

} // namespace

TForm::TForm(TComponent* owner) : TWinControl(owner, NewWidget<FormWindow>(320, 240)) {
    SetContainer();
    Widget()->box(FL_FLAT_BOX);
    // Without a resizable widget FLTK does not scale the children when the window changes size.
    WindowOf(*this)->resizable(nullptr);
    StoreVisible(false);
    ApplyBorder();
    UpdateAppearance();
}

TForm::~TForm() {
    // Owned components go first; controls that are still children but owned elsewhere are then
    // detached, last one first, so that they do not keep a pointer to a dead parent.
    DestroyComponents();
    while (ControlCount() > 0) Controls(ControlCount() - 1)->SetParent(nullptr);
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
    FBorderStyle = value;
    ApplyBorder();
}

// A style that cannot be sized gets equal minimum and maximum sizes: at 320 by 240 the range is
// 320, 240 to 320, 240. The limits are a copy of the current size, so UpdateBounds has to call
// this again after a change.
void TForm::ApplyBorder() {
    FormWindow* window = WindowOf(*this);
    window->border(FBorderStyle != bsNone);
    if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin)
        window->size_range(1, 1);
    else
        window->size_range(Width(), Height(), Width(), Height());
}

void TForm::UpdateBounds() {
    FormWindow* window = WindowOf(*this);
    // Before the first showing, only the size is passed on, so Left and Top do not become a
    // requested position when placement is left to the window manager or to centring.
    if (!window->shown() && FPosition != poDesigned)
        window->size(Width(), Height());
    else
        window->resize(Left(), Top(), Width(), Height());
    // Child widgets are placed in window coordinates, so moving the window moves none.
    if (FBorderStyle != bsSizeable && FBorderStyle != bsSizeToolWin) ApplyBorder();
}

void TForm::UpdateAppearance() {
    FormWindow* window = WindowOf(*this);
    window->color(ToFlColor(Color()));
    window->copy_label(FText.c_str());
    window->redraw();
}

void TForm::DoWindowBounds(int left, int top, int width, int height) {
    // Compared before StoreBounds overwrites the old size; a plain move does not fire OnResize.
    const bool resized = width != Width() || height != Height();
    StoreBounds(left, top, width, height);
    if (resized && OnResize) SafeCall([this] { OnResize(this); });
}

void TForm::SetBounds(int left, int top, int width, int height) {
    FWindowState = wsNormal;
    FZoomed = false;
    TWinControl::SetBounds(left, top, width, height);
}

void TForm::SetWindowState(TWindowState value) {
    if (value == FWindowState) return;
    FWindowState = value;
    if (!Visible()) return;
    FormWindow* window = WindowOf(*this);
    // Back to the normal bounds first, so a maximised window that is minimised does not come back
    // with the work area's size.
    Unmaximize();
    if (value == wsMinimized) {
        window->iconize();
        return;
    }
    // Showing an iconified window again is how the toolkit restores it.
    window->show();
    if (value == wsMaximized) Maximize();
}

// FLTK 1.3 has no maximise request of its own, so the window is given the work area.
void TForm::Maximize() {
    // A second call, as when a maximised form is hidden and shown again, must not save the work
    // area as the normal bounds.
    if (!FZoomed) FNormalBounds = BoundsRect();
    FZoomed = true;
    int x, y, w, h;
    // The window's centre picks the screen: Left 2000 and width 320 ask for the screen at x 2160.
    Fl::screen_work_area(x, y, w, h, Left() + Width() / 2, Top() + Height() / 2);
    WindowOf(*this)->resize(x, y, w, h);
}

void TForm::Unmaximize() {
    if (!FZoomed) return;
    FZoomed = false;
    const TRect normal = FNormalBounds;
    // Calls the base version because TForm::SetBounds would reset the FWindowState that
    // SetWindowState has just stored.
    TWinControl::SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
}

void TForm::SetVisible(bool value) {
    if (value == Visible()) return;
    // Showing must never open the display by itself (a run without windows has none).
    if (value && !Application().DisplayOpen())
        throw std::runtime_error("Can not show the window \"" + Caption() + "\" without a display.");
    FormWindow* window = WindowOf(*this);
    StoreVisible(value);
    if (value) {
        // Placement happens on the first showing; later ones keep the place the user gave the
        // window.
        if (!FPlaced) {
            FPlaced = true;
            if (FPosition == poDesigned) {
                window->position(Left(), Top());
            } else if (FPosition == poScreenCenter) {
                int x, y, w, h;
                Fl::screen_work_area(x, y, w, h, 0);
                // In a work area of 1920 by 1040 at 0, 0, a 320 by 240 form lands at 800, 400.
                window->position(x + (w - Width()) / 2, y + (h - Height()) / 2);
            } else {
                window->free_position();
            }
        }
        // Comes after placement, so the saved normal bounds are those of the placed window.
        if (FWindowState == wsMaximized) Maximize();
        if (FWindowState == wsMinimized)
            window->iconize();
        else
            window->show();
        if (OnShow) SafeCall([this] { OnShow(this); });
    } else {
        window->hide();
        if (OnHide) SafeCall([this] { OnHide(this); });
    }
}

void TForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (action == caMinimize) {
        SetWindowState(wsMinimized);
        return;
    }
    // Set before hiding, so a modal form closed without an answer reports mrCancel.
    if (ModalResult == mrNone && WindowOf(*this)->modal()) ModalResult = mrCancel;
    Hide();
    if (Application().MainForm() == this) Application().Terminate();
}

void TForm::DoCloseRequest() {
    Close();
}

int TForm::ShowModal() {
    FormWindow* window = WindowOf(*this);
    ModalResult = mrNone;
    // FLTK needs the modal flag before the window is shown.
    window->set_modal();
    Show();
    while (Visible() && ModalResult == mrNone && !Application().Terminated()) {
        // Sleeps until an event or a wake-up arrives; queued main-thread calls run after each
        // return, and then the end conditions are checked again.
        Fl::wait(1e20);
        RunQueuedMainThreadCalls();
    }
    if (Visible()) Hide();
    window->set_non_modal();
    if (ModalResult == mrNone) ModalResult = mrCancel;
    return ModalResult;
}

void TForm::DoCreate() {
    if (FCreated) return;
    // Set before the handler runs, so a nested call cannot fire OnCreate twice.
    FCreated = true;
    if (OnCreate) SafeCall([this] { OnCreate(this); });
}

void TForm::BeforeDestruction() {
    if (FDestroyed) return;
    FDestroyed = true;
    // OnDestroy is paired with OnCreate: a form that never reached DoCreate does not fire it.
    if (FCreated && OnDestroy) SafeCall([this] { OnDestroy(this); });
}
