/*
 * Implements top-level windows on FLTK, with direct Xlib calls for the hints and states that FLTK
 * does not cover, and a few OpenGL helpers for text and pictures. A FormWindow passes toolkit
 * events to its TForm, and the form pushes its properties back to the window. Bounds are kept in
 * layout units and converted to pixels at this border. The X helpers do nothing before a window is
 * shown, so FormWindow::show applies the stored style, opacity and parent again. Event handlers
 * that the toolkit reaches run inside SafeCall, so their exceptions do not unwind through FLTK.
 */
#include "platform/ui/Form.h"

#include "platform/ui/Application.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"
#include "platform/ui/LostDisplay.h"
#include "platform/ui/StdControls.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/gl.h>
#include <FL/x.H>
#include <GL/glu.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

using namespace fltk_bridge;
using platform::PixelsToUnits;
using platform::RectToUnits;
using platform::UnitsToPixels;

namespace {

// A window's size is scaled apart from its place, so that moving it never changes its size.
TRect WindowPixels(const TRect& units) {
    // At scale 1.5 a width of 3 units is 5 pixels at any place; as a difference of edges it would
    // be 5 from left 0 but 4 from left 1.
    const int left = UnitsToPixels(units.Left), top = UnitsToPixels(units.Top);
    return {left, top, left + UnitsToPixels(units.Width()), top + UnitsToPixels(units.Height())};
}

TRect WindowUnits(int left, int top, int width, int height) {
    const int l = PixelsToUnits(left), t = PixelsToUnits(top);
    return {l, t, l + PixelsToUnits(width), t + PixelsToUnits(height)};
}

} // namespace

namespace fltk_bridge {
// The top-level window that holds the application's focus (Application.cpp).
Fl_Window* FocusedTopWindow();
void ForgetFocusedWindow(Fl_Window* window);
} // namespace fltk_bridge

// An OpenGL child window laid over the form's client area. Its drawing runs the form's own paint
// handler through PaintOpenGL, so the same OnPaint serves both kinds of surface.
class TGLSurface : public Fl_Gl_Window {
public:
    TGLSurface(TForm& form, int width, int height) : Fl_Gl_Window(0, 0, width, height), FForm(form) {
        mode(FL_RGB8 | FL_DOUBLE | FL_DEPTH);
        // The constructor of a group leaves it open to adopt widgets made later; end() closes it.
        end();
    }
    void draw() override {
        SafeCall([this] { FForm.PaintOpenGL(); });
    }

private:
    TForm& FForm;
};

namespace {

// Built on first use, so it does not depend on the order of static initialisation. The list does
// not own the forms: the constructor adds each one and the destructor takes it out.
std::vector<TForm*>& FormList() {
    static std::vector<TForm*> forms;
    return forms;
}

Atom AtomOf(const char* name) {
    return XInternAtom(fl_display, name, False);
}

// EWMH state of a window: before mapping it is the window's own property,
// afterwards only the window manager changes it on request.
void SetNetWmState(Fl_Window* window, const char* stateName, bool on) {
    // fl_xid needs a shown window. A state asked for earlier is dropped here, which is why
    // FormWindow::show asks again.
    if (!fl_display || !window->shown()) return;
    const Window xid = fl_xid(window);
    const Atom netWmState = AtomOf("_NET_WM_STATE"), state = AtomOf(stateName);
    XWindowAttributes attributes{};
    XGetWindowAttributes(fl_display, xid, &attributes);
    // Without a window manager nobody answers requests: the property is the state.
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* check = nullptr;
    const bool managed =
        XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), AtomOf("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, AnyPropertyType, &type, &format, &count, &after, &check) == Success &&
        check && count > 0;
    if (check) XFree(check);
    // The old list is read, the state filtered out and then appended once if wanted, so the other
    // states survive and repeated calls leave no duplicates.
    if (attributes.map_state == IsUnmapped || !managed) {
        std::vector<Atom> states;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(fl_display, xid, netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (atoms[i] != state) states.push_back(atoms[i]);
            XFree(data);
        }
        if (on) states.push_back(state);
        XChangeProperty(fl_display, xid, netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    }
    // A window being mapped may already be in the window manager's hands.
    if (managed) {
        // The EWMH request: the first value is 1 to add or 0 to remove, the second is the state,
        // and the last 1 marks an ordinary application as the source. It goes to the root window,
        // where the window manager listens for redirected requests.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xid;
        event.xclient.message_type = netWmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = on ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(state);
        event.xclient.data.l[3] = 1;
        XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
    }
    XFlush(fl_display);
}

// Reads what the property holds now, so the answer can differ from what was last asked for, for
// example when the user changed it through the window manager.
bool HasNetWmState(Fl_Window* window, const char* stateName) {
    if (!fl_display || !window->shown()) return false;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(fl_display, fl_xid(window), AtomOf("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        const Atom state = AtomOf(stateName);
        found = std::find(atoms, atoms + count, state) != atoms + count;
        XFree(data);
    }
    return found;
}

// The opacity hint as EWMH has it: 0xFFFFFFFF is opaque; opaque needs none.
void SetWindowOpacity(Fl_Window* window, std::uint8_t alpha) {
    if (!fl_display || !window->shown()) return;
    const Atom opacity = AtomOf("_NET_WM_WINDOW_OPACITY");
    // One step of alpha is 0xFFFFFFFF / 255 = 0x01010101, so alpha 128 is written as 0x80808080. A
    // full 255 removes the property instead.
    if (alpha == 255) {
        XDeleteProperty(fl_display, fl_xid(window), opacity);
    } else {
        // Format 32 properties are passed as longs.
        const unsigned long value = 0xFFFFFFFFul / 255 * alpha;
        XChangeProperty(fl_display, fl_xid(window), opacity, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    }
    XFlush(fl_display);
}

int WindowOpacityOf(Fl_Window* window) {
    if (!fl_display || !window->shown()) return 255;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int result = 255;
    if (XGetWindowProperty(fl_display, fl_xid(window), AtomOf("_NET_WM_WINDOW_OPACITY"), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        // Undoes the multiplication in SetWindowOpacity: 0x80808080 / 0x01010101 is 128. The mask
        // keeps the low 32 bits, since a long may be wider and sign-extended.
        if (count == 1 && format == 32)
            result = static_cast<int>((*reinterpret_cast<const unsigned long*>(data) & 0xFFFFFFFFul) / 0x01010101ul);
        XFree(data);
    }
    return result;
}

// WM_CLASS as the application names it; the toolkit would capitalise only the
// first letter of the instance name.
void SetWindowClass(Fl_Window* window) {
    if (!fl_display || !window->shown()) return;
    // Local copies, because XClassHint takes pointers to writable characters. They only have to
    // live until XSetClassHint returns.
    std::string instanceName = Application().WindowInstanceName(), className = Application().WindowClassName();
    XClassHint hint{instanceName.data(), className.data()};
    XSetClassHint(fl_display, fl_xid(window), &hint);
}

// Both windows must be shown, since the hint links two X window ids. A parent shown later is not
// linked by this call.
void SetTransientFor(Fl_Window* window, const TForm* parent) {
    if (!fl_display || !window->shown() || !parent) return;
    auto* parentWindow = static_cast<Fl_Window*>(parent->Widget());
    if (!parentWindow->shown()) return;
    XSetTransientForHint(fl_display, fl_xid(window), fl_xid(parentWindow));
}

// A window of one size gets no maximise button and no sizing handles: the
// toolkit takes away only the functions, and some window managers still draw
// the buttons. A dialog that can be sized keeps its handles but gets no
// maximise button either. Written after the toolkit's own hints, which it
// rewrites with every size range.
// OnlyWhenChanged first reads the hints back, so that rewriting them after a
// configure event cannot start another from the window manager.
void SetNoMaximizeDecorations(Fl_Window* window, bool sizeable, bool onlyWhenChanged = false) {
    if (!fl_display || !window->shown()) return;
    constexpr long FunctionsAndDecorations = 1 | 2;
    // Named one by one: not every window manager reads the "all" bit's inverted form.
    const long functions = 4 | 8 | 32 | (sizeable ? 2 : 0);
    // The function bits are resize 2, move 4, minimise 8 and close 32; the decoration bits are
    // border 2, resize handles 4, title 8, menu 16 and minimise 32. A fixed window thus gets 44
    // and 58, a sizeable one 46 and 62. Maximise, 16 and 64, is left out of both.
    const long decorations = 2 | 8 | 16 | 32 | (sizeable ? 4 : 0);
    const long hints[5] = {FunctionsAndDecorations, functions, decorations, 0, 0};
    const Atom motif = AtomOf("_MOTIF_WM_HINTS");
    if (onlyWhenChanged) {
        Atom type;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool same = false;
        if (XGetWindowProperty(fl_display, fl_xid(window), motif, 0, 5, False, motif, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            const auto* old = reinterpret_cast<const long*>(data);
            // Xlib returns format 32 data as an array of longs, so the five values compare
            // directly with the ones about to be written.
            same = format == 32 && count == 5 && std::equal(old, old + 5, hints);
            XFree(data);
        }
        if (same) return;
    }
    XChangeProperty(fl_display, fl_xid(window), motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

// Windows of one size and dialogs (windows over another, or modal) are never maximised.
bool NoMaximize(const TForm& form) {
    // A borderless window has no buttons to take away, and a full-screen one must not be held back
    // by these hints, so both are ruled out before the size and dialog tests.
    if (form.BorderStyle() == bsNone || form.FullScreenWindow()) return false;
    return form.FixedSize() || form.PopupParent() || static_cast<const Fl_Window*>(form.Widget())->modal();
}

// The toolkit side of a form. It finds its TForm through ControlOf at each event and copes with
// there being none, because the window can get calls while no form is attached to it.
class FormWindow : public Fl_Double_Window {
public:
    FormWindow(int width, int height) : Fl_Double_Window(width, height) {
        callback([](Fl_Widget* widget, void*) {
            // Escape does not close a window here; the close box does.
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
            if (auto* form = dynamic_cast<TForm*>(ControlOf(widget))) SafeCall([form] { form->DoCloseRequest(); });
        });
    }

    int handle(int event) override {
        // Children, menus and button shortcuts get the event first; the code below sees just the
        // shortcuts that nobody used.
        const int used = BridgedHandle<Fl_Double_Window>(this, event);
        if (used || event != FL_SHORTCUT) return used;
        if (Fl::event_key() == FL_Escape && !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))) {
            auto* form = dynamic_cast<TForm*>(ControlOf(this));
            bool taken = false;
            if (form) SafeCall([&] { taken = form->DoEscape(); });
            // An Escape reported as unused may still reach the window's callback through the
            // toolkit's default handling; the callback ignores it there, so the form stays open.
            return taken ? 1 : 0;
        }
        // Alt and a letter or digit that no menu or button took is an accelerator of a control.
        const std::uint16_t key = EventKeyCode();
        const TShiftState shift = EventShiftState();
        if (!(shift & ssAlt) || (shift & ssCtrl)) return 0;
        const bool letter = key >= 'A' && key <= 'Z';
        if (!letter && !(key >= '0' && key <= '9')) return 0;
        // Letter key codes are capitals, so the case comes from Shift: Alt+F is passed on as "f",
        // Alt+Shift+F as "F". Digits go through unchanged.
        const char typed = letter && !(shift & ssShift) ? static_cast<char>(key - 'A' + 'a') : static_cast<char>(key);
        auto* form = dynamic_cast<TForm*>(ControlOf(this));
        bool taken = false;
        if (form) SafeCall([&] { taken = form->DialogChar(std::string(1, typed)); });
        return taken ? 1 : 0;
    }

    void draw() override {
        auto* form = dynamic_cast<TForm*>(ControlOf(this));
        // When only child damage is set, the background is left alone, as painting it would wipe
        // out children that are not due to be drawn. draw_children makes the same distinction.
        if (form && (damage() & ~FL_DAMAGE_CHILD)) form->DoPaint(TDeviceContext{});
        draw_children();
    }

    // The toolkit draws a shown window here, and only once the window system has exposed it.
    void flush() override {
        Fl_Double_Window::flush();
        if (auto* form = dynamic_cast<TForm*>(ControlOf(this))) form->DoPainted();
    }

    // Draws the whole client area into the current drawable.
    void DrawAll() {
        // Full damage makes draw() paint the background and all children. The former damage is put
        // back afterwards, so a redraw that was still pending on screen is not lost.
        const uchar before = damage();
        clear_damage(FL_DAMAGE_ALL);
        draw();
        clear_damage(before);
    }

    void show() override {
        // Taken before the base call, after which shown() is already true.
        const bool mapping = !shown();
        Fl_Double_Window::show();
        auto* form = dynamic_cast<TForm*>(ControlOf(this));
        if (!form) return;
        // Still in the request buffer behind the map request, so the window
        // manager sees them as it takes the window on.
        if (mapping) {
            SetWindowClass(this);
            SetTransientFor(this, form->PopupParent());
            if (NoMaximize(*form)) SetNoMaximizeDecorations(this, !form->FixedSize());
        }
        // Repeated at each show: hiding destroys the X window and its properties, and the setters
        // have no effect while the window is hidden.
        if (form->FormStyle() == fsStayOnTop) SetNetWmState(this, "_NET_WM_STATE_ABOVE", true);
        if (form->AlphaBlend()) SetWindowOpacity(this, form->AlphaBlendValue());
    }

    void resize(int x, int y, int width, int height) override {
        Fl_Double_Window::resize(x, y, width, height);
        // What a dead connection still delivers is no size: the form keeps its last one, to be saved.
        if (Application().DisplayWasLost()) return;
        // The toolkit may have written its own hints again (a new size, a place the program chose).
        if (auto* form = dynamic_cast<TForm*>(ControlOf(this)); form && NoMaximize(*form))
            SetNoMaximizeDecorations(this, !form->FixedSize(), true);
        // The constructor sets no resizable widget, so the toolkit does not stretch children and
        // the OpenGL surface has to be fitted by hand.
        for (int i = 0; i < children(); ++i)
            if (auto* surface = dynamic_cast<TGLSurface*>(child(i))) surface->resize(0, 0, width, height);
        if (auto* form = dynamic_cast<TForm*>(ControlOf(this))) form->DoWindowBounds(x, y, width, height);
    }
};

FormWindow* WindowOf(const TForm& form) {
    return static_cast<FormWindow*>(form.Widget());
}

} // namespace

// Starts hidden at 320 by 240 pixels. The form joins the list last, once its border and appearance
// are set.
TForm::TForm(TComponent* owner) : TWinControl(owner, NewWidget<FormWindow>(320, 240)) {
    SetContainer();
    Widget()->box(FL_FLAT_BOX);
    WindowOf(*this)->resizable(nullptr);
    StoreVisible(false);
    ApplyBorder();
    UpdateAppearance();
    FormList().push_back(this);
}

// Returns a copy, so a caller can walk it while forms are made or destroyed. The pointers do not
// keep a form alive.
std::vector<TForm*> ScreenForms() {
    return FormList();
}

TForm::~TForm() {
    // Other forms may still name this one as their parent window; clearing that first keeps them
    // from using a dead pointer.
    for (TForm* form : FormList())
        if (form->FPopupParent == this) form->FPopupParent = nullptr;
    ForgetFocusedWindow(WindowOf(*this));
    SetOpenGLSurface(false);
    std::erase(FormList(), this);
    // Owned components go first, while the window still exists. Controls that are still attached
    // afterwards are detached, not deleted, from the last to the first.
    DestroyComponents();
    while (ControlCount() > 0) Controls(ControlCount() - 1)->SetParent(nullptr);
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
    FBorderStyle = value;
    ApplyBorder();
}

void TForm::ApplyBorder() {
    FormWindow* window = WindowOf(*this);
    window->border(FBorderStyle != bsNone);
    if (!FixedSize()) {
        // Minimums are in units and become pixels here; an unset minimum of 0 becomes 1 pixel. The
        // decoration hints have to follow size_range, which makes the toolkit write its own.
        window->size_range(std::max(UnitsToPixels(FConstraints.MinWidth), 1),
                           std::max(UnitsToPixels(FConstraints.MinHeight), 1));
        if (NoMaximize(*this)) SetNoMaximizeDecorations(window, true);
    } else {
        const TRect r = WindowPixels(BoundsRect());
        // Equal minimum and maximum sizes tell the window manager that the window cannot be sized.
        // The range follows the current bounds, so it must be set again after a change of size.
        window->size_range(r.Width(), r.Height(), r.Width(), r.Height());
        if (FBorderStyle != bsNone && !FFullScreenWindow) SetNoMaximizeDecorations(window, false);
    }
}

void TForm::UpdateBounds() {
    FormWindow* window = WindowOf(*this);
    // Before the first show, a form that is not placed by its designed position gets only a size.
    // Giving it a place here would take the choice from SetVisible or the window manager.
    const TRect r = WindowPixels(BoundsRect());
    if (!window->shown() && FPosition != poDesigned)
        window->size(r.Width(), r.Height());
    else
        window->resize(r.Left, r.Top, r.Width(), r.Height());
    // Child widgets are placed in window coordinates, so moving the window moves none.
    // The toolkit fixes the size range of a window resized by the program.
    ApplyBorder();
}

void TForm::UpdateAppearance() {
    FormWindow* window = WindowOf(*this);
    window->color(ToFlColor(Color()));
    // copy_label keeps its own copy of the text, so FText may change or move later.
    window->copy_label(FText.c_str());
    window->redraw();
}

void TForm::DoWindowBounds(int left, int top, int width, int height) {
    // Reports what the window has become. The bounds are stored directly, because SetBounds would
    // reset the window state to normal and forget the zoom. OnResize depends on the size in units:
    // at scale 1.5 both 10 and 11 pixels are 7 units, so that step raises no event.
    const TRect r = WindowUnits(left, top, width, height);
    const bool resized = r.Width() != Width() || r.Height() != Height();
    StoreBounds(r.Left, r.Top, r.Width(), r.Height());
    if (resized) SafeCall([this] { Resize(); });
}

void TForm::Resize() {
    if (OnResize) OnResize(this);
}

void TForm::DoPaint(const TDeviceContext& dc) {
    SafeCall([&] { Paint(dc); });
}

void TForm::DoPainted() {
    if (FPainted) return;
    // Set before the calls are queued, and the list is emptied in the same step, so each waiting
    // call is queued once. Later paints return at the top.
    FPainted = true;
    for (std::function<void()>& call : std::exchange(FAfterFirstPaint, {})) QueueMainThreadCall(std::move(call));
}

void TForm::QueueAfterFirstPaint(std::function<void()> call) {
    // Calls made before the first paint wait in order; later ones go straight to the main thread's
    // queue. On a form that is not painted they stay waiting.
    if (FPainted)
        QueueMainThreadCall(std::move(call));
    else
        FAfterFirstPaint.push_back(std::move(call));
}

void TForm::Paint(const TDeviceContext& dc) {
    fl_rectf(dc.OriginX, dc.OriginY, Widget()->w(), Widget()->h(), ToFlColor(Color()));
    PaintUser();
}

void TForm::PaintUser() {
    if (OnPaint) OnPaint(this);
}

void TForm::SetFormStyle(TFormStyle value) {
    if (value == FFormStyle) return;
    const bool wasOnTop = FFormStyle == fsStayOnTop;
    FFormStyle = value;
    // Only gaining or losing the topmost style touches the X state. wasOnTop is saved first
    // because FFormStyle is already overwritten here.
    if (wasOnTop != (value == fsStayOnTop)) SetNetWmState(WindowOf(*this), "_NET_WM_STATE_ABOVE", !wasOnTop);
}

void TForm::SetPopupParent(TForm* value) {
    // A form cannot be its own parent window, so that counts as none. While the window is hidden
    // only the field changes, and show() sets the hint.
    if (value == this) value = nullptr;
    if (value == FPopupParent) return;
    FPopupParent = value;
    FormWindow* window = WindowOf(*this);
    if (!fl_display || !window->shown()) return;
    if (value)
        SetTransientFor(window, value);
    else
        XDeleteProperty(fl_display, fl_xid(window), XA_WM_TRANSIENT_FOR);
    XFlush(fl_display);
}

namespace {

TButton* FindCancelButton(TWinControl& parent) {
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* control = parent.Controls(i);
        // Skipping a hidden or disabled container skips everything inside it, so a cancel button
        // on a hidden page does not answer Escape. The search goes in control order and enters a
        // container before looking at the next control.
        if (!control->Visible() || !control->Enabled()) continue;
        if (auto* button = dynamic_cast<TButton*>(control); button && button->Cancel()) return button;
        if (auto* group = dynamic_cast<TWinControl*>(control))
            if (TButton* button = FindCancelButton(*group)) return button;
    }
    return nullptr;
}

} // namespace

bool TForm::DoEscape() {
    // A cancel button takes precedence over FEscapeCloses, so its handler decides what happens.
    // False tells FormWindow::handle that the key was not used.
    if (TButton* button = FindCancelButton(*this)) {
        button->Click();
        return true;
    }
    if (!FEscapeCloses) return false;
    Close();
    return true;
}

bool TForm::StaysOnTop() const {
    return HasNetWmState(WindowOf(*this), "_NET_WM_STATE_ABOVE");
}

void TForm::SetAlphaBlend(bool value) {
    if (value == FAlphaBlend) return;
    // The value is kept while blending is off: with a stored 128, switching off makes the window
    // opaque and switching on again brings back 128.
    FAlphaBlend = value;
    SetWindowOpacity(WindowOf(*this), value ? FAlphaBlendValue : 255);
}

void TForm::SetAlphaBlendValue(std::uint8_t value) {
    if (value == FAlphaBlendValue) return;
    FAlphaBlendValue = value;
    if (FAlphaBlend) SetWindowOpacity(WindowOf(*this), value);
}

int TForm::WindowOpacity() const {
    return WindowOpacityOf(WindowOf(*this));
}

bool TForm::Active() const {
    return FocusedTopWindow() == Widget();
}

void TForm::BringToFront() {
    FormWindow* window = WindowOf(*this);
    if (!window->shown()) return;
    // Showing a shown window raises it.
    window->show();
    if (!fl_display) return;
    // Raising need not give the window the focus, so the window manager is also asked to activate
    // it. The first value, 1, names an ordinary application as the source.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = fl_xid(window);
    event.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False, SubstructureNotifyMask | SubstructureRedirectMask,
               &event);
    XFlush(fl_display);
}

void TForm::SetIcon(const void* topRow, std::ptrdiff_t stride, int width, int height) {
    if (!topRow || width <= 0 || height <= 0) return;
    // Each pixel takes 4 bytes, so a 16 by 16 icon needs 1024. Rows are reached by a signed
    // stride, which lets a bottom-up picture be passed with its top row and a negative stride.
    FIconPixels.resize(std::size_t(width) * height * 4);
    const auto* source = static_cast<const unsigned char*>(topRow);
    // The whole picture is scanned before any conversion, since one pixel with alpha decides how
    // all of them are treated.
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) anyAlpha |= source[y * stride + 4 * x + 3] != 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* p = source + y * stride;
        unsigned char* out = FIconPixels.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, p += 4, out += 4) {
            // The source has blue first and the toolkit wants red first, so bytes 0 and 2 change
            // places.
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            // A picture without any alpha is opaque.
            out[3] = anyAlpha ? p[3] : 255;
        }
    }
    // The image only borrows the pixels in FIconPixels. The window takes its own copy of the
    // image, so a local object is enough.
    Fl_RGB_Image image(FIconPixels.data(), width, height, 4);
    WindowOf(*this)->icon(&image);
    FHasIcon = true;
}

void TForm::SetFullScreenWindow(bool value) {
    if (value == FFullScreenWindow) return;
    FFullScreenWindow = value;
    FormWindow* window = WindowOf(*this);
    if (value) {
        // The size range of a fixed window would forbid growing to the screen, so it is lifted
        // first. On the way back ApplyBorder restores it; it reads FFullScreenWindow, which is why
        // the flag is set above.
        window->size_range(1, 1);
        window->fullscreen();
    } else {
        window->fullscreen_off();
        ApplyBorder();
    }
}

std::vector<std::uint32_t> TForm::ReadPixels(int x, int y, int width, int height) {
    FormWindow* window = WindowOf(*this);
    return fltk_bridge::ReadWindowPixels(
        *window, [window] { window->DrawAll(); }, x, y, width, height);
}

bool TForm::SetOpenGLSurface(bool on) {
    FormWindow* window = WindowOf(*this);
    if (!on) {
        if (!FGLSurface) return true;
        // Taken out of the group before it is deleted or kept, so the window no longer draws or
        // resizes it.
        window->remove(FGLSurface);
        // Destroyed, it would destroy its context on the dead connection.
        if (Application().DisplayWasLost())
            lost_display::Keep(FGLSurface);
        else
            delete FGLSurface;
        FGLSurface = nullptr;
        window->redraw();
        return true;
    }
    if (FGLSurface) return true;
    // The display test comes first, so the toolkit is not asked about visuals when there is no
    // display.
    if (!Application().DisplayOpen() || !Fl_Gl_Window::can_do(FL_RGB8 | FL_DOUBLE | FL_DEPTH)) return false;
    Fl_Group::current(nullptr);
    FGLSurface = new TGLSurface(*this, window->w(), window->h());
    window->add(FGLSurface);
    // Child windows are shown along with their parent, but one added to a parent already on screen
    // has to be shown by itself.
    if (window->shown()) FGLSurface->show();
    return true;
}

std::uintptr_t TForm::OpenGLContext() const {
    // The surface's address serves as a handle that is nonzero while a surface exists; it is not a
    // GLX context.
    return FGLSurface ? reinterpret_cast<std::uintptr_t>(FGLSurface) : 0;
}

bool TForm::MakeOpenGLCurrent() {
    // The context can be made current only for a shown window. On false, whatever context was
    // current before stays so.
    if (!FGLSurface || !FGLSurface->shown()) return false;
    FGLSurface->make_current();
    return true;
}

void TForm::PaintOpenGL() {
    PaintUser();
}

bool TForm::OnScreen() const {
    FormWindow* window = WindowOf(*this);
    if (!fl_display || !window->shown() || !Visible()) return false;
    XWindowAttributes attributes{};
    // IsViewable means that the window and all its ancestors are mapped, so an iconified window
    // does not count, while one covered by others does.
    return XGetWindowAttributes(fl_display, fl_xid(window), &attributes) && attributes.map_state == IsViewable;
}

TRect TForm::FrameExtents() const {
    FormWindow* window = WindowOf(*this);
    if (!fl_display || !window->shown()) return {};
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    TRect result;
    if (XGetWindowProperty(fl_display, fl_xid(window), AtomOf("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (count == 4 && format == 32) {
            const auto* v = reinterpret_cast<const long*>(data);
            // The property lists left, right, top, bottom, while TRect takes left, top, right,
            // bottom, hence the order 0, 2, 1, 3. Extents of 1, 1, 24, 1 become left 1, top 24,
            // right 1, bottom 1.
            result = RectToUnits({int(v[0]), int(v[2]), int(v[1]), int(v[3])});
        }
        XFree(data);
    }
    return result;
}

namespace {

int ScreenOf(const TForm& form) {
    const TRect r = WindowPixels(form.BoundsRect());
    // A size of 0 is raised to 1 pixel, so even an empty form has an area to match against the
    // screens.
    return Fl::screen_num(r.Left, r.Top, std::max(r.Width(), 1), std::max(r.Height(), 1));
}

} // namespace

TRect TForm::MonitorBounds() const {
    int x, y, w, h;
    Fl::screen_xywh(x, y, w, h, ScreenOf(*this));
    return RectToUnits({x, y, x + w, y + h});
}

TRect TForm::MonitorWorkArea() const {
    int x, y, w, h;
    Fl::screen_work_area(x, y, w, h, ScreenOf(*this));
    return RectToUnits({x, y, x + w, y + h});
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // Bounds set by the program end a maximised state. With FZoomed cleared, a later Unmaximize
    // does not bring back the old bounds over the new ones.
    FWindowState = wsNormal;
    FZoomed = false;
    TWinControl::SetBounds(left, top, std::max(width, FConstraints.MinWidth), std::max(height, FConstraints.MinHeight));
}

void TForm::SetConstraints(const TSizeConstraints& value) {
    FConstraints = {std::max(value.MinWidth, 0), std::max(value.MinHeight, 0)};
    ApplyBorder();
    // The form grows only if it is now too small: with a new minimum width of 300, a width of 200
    // becomes 300 and 400 stays. The base method is called so that the window state is kept.
    if (Width() < FConstraints.MinWidth || Height() < FConstraints.MinHeight)
        TWinControl::SetBounds(Left(), Top(), std::max(Width(), FConstraints.MinWidth),
                               std::max(Height(), FConstraints.MinHeight));
}

TSizeConstraints TForm::WindowMinSize() const {
    FormWindow* window = WindowOf(*this);
    if (!fl_display || !window->shown()) return {};
    XSizeHints hints{};
    long supplied = 0;
    // Asks the X server for the hint as it stands, not FConstraints. Without a shown window or a
    // minimum in the hint the result is zero.
    if (!XGetWMNormalHints(fl_display, fl_xid(window), &hints, &supplied) || !(hints.flags & PMinSize)) return {};
    return {PixelsToUnits(hints.min_width), PixelsToUnits(hints.min_height)};
}

void TForm::SetWindowState(TWindowState value) {
    if (value == FWindowState) return;
    FWindowState = value;
    // Without the display a window is neither made again nor iconified; the state is kept.
    if (!Visible() || !Application().DisplayOpen()) return;
    FormWindow* window = WindowOf(*this);
    // Normal bounds come back before the new state is applied, so a window that goes from
    // maximised to minimised is restored at its normal size.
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
    if (!Application().DisplayOpen()) return;
    // Saved on the first call only; a second call while zoomed would otherwise record the
    // maximised bounds as the normal ones.
    if (!FZoomed) FNormalBounds = BoundsRect();
    FZoomed = true;
    int x, y, w, h;
    // The screen under the middle of the form is chosen: a form at left 1800 with width 400 counts
    // by its middle at 2000.
    Fl::screen_work_area(x, y, w, h, UnitsToPixels(Left() + Width() / 2), UnitsToPixels(Top() + Height() / 2));
    // Resizes the window itself, because SetBounds would reset the state to normal. The new bounds
    // come back through DoWindowBounds.
    WindowOf(*this)->resize(x, y, w, h);
    ApplyBorder();
}

void TForm::Unmaximize() {
    if (!FZoomed) return;
    FZoomed = false;
    const TRect normal = FNormalBounds;
    // The base method leaves FWindowState alone; SetWindowState has already stored the new value
    // there.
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
        // Showing() runs before the window is placed and mapped, so size changes made in it still
        // count for centring.
        SafeCall([this] { Showing(); });
        // A window centred on the main form follows it wherever that went meanwhile.
        if (!FPlaced || FPosition == poMainFormCenter) {
            // Placement happens once, so a form hidden and shown again stays where the user left
            // it, apart from one centred on the main form.
            FPlaced = true;
            if (FPosition == poDesigned) {
                window->position(UnitsToPixels(Left()), UnitsToPixels(Top()));
            } else if (FPosition == poScreenCenter || FPosition == poMainFormCenter) {
                const TPoint place = CenteredPlace();
                window->position(UnitsToPixels(place.X), UnitsToPixels(place.Y));
            } else {
                // Drops any fixed place, leaving the choice to the window manager.
                window->free_position();
            }
        }
        // Done before the window is mapped, so it appears at its maximised size at once.
        if (FWindowState == wsMaximized) Maximize();
        if (FWindowState == wsMinimized)
            window->iconize();
        else
            window->show();
        if (OnShow) SafeCall([this] { OnShow(this); });
    } else {
        window->hide();
        ForgetFocusedWindow(window);
        if (OnHide) SafeCall([this] { OnHide(this); });
    }
}

TPoint TForm::CenteredPlace() const {
    const TForm* main = Application().MainForm();
    // Without a visible main form to centre on, the form goes to the middle of the first screen's
    // work area: 1920 units wide and a form of 400 give left 760.
    if (FPosition != poMainFormCenter || !main || main == this || !main->OnScreen()) {
        int x, y, w, h;
        Fl::screen_work_area(x, y, w, h, 0);
        const TRect area = RectToUnits({x, y, x + w, y + h});
        return {area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2};
    }
    // The main window's frame stands for this one's, which is not known before it is shown.
    const TRect area = main->MonitorWorkArea(), frame = main->FrameExtents();
    int left = main->Left() + (main->Width() - Width()) / 2, top = main->Top() + (main->Height() - Height()) / 2;
    // Keeps the frame inside the work area. With the main form at left 1700, width 200, an area
    // from 0 to 1920, frame sides of 1 and a form of 400, centring gives 1600 and the limit makes
    // it 1519. The left bound is applied last, so a form wider than the area keeps its left edge
    // visible.
    left = std::max(std::min(left, area.Right - frame.Right - Width()), area.Left + frame.Left);
    top = std::max(std::min(top, area.Bottom - frame.Bottom - Height()), area.Top + frame.Top);
    return {left, top};
}

void TForm::Close() {
    bool canClose = true;
    // OnCloseQuery can veto before OnClose chooses the action. Apart from caNone and caMinimize,
    // every action ends in hiding; the form is not deleted here.
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    if (action == caMinimize) {
        SetWindowState(wsMinimized);
        return;
    }
    // Lets ShowModal end with a result; one already set by a button is kept.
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
    // The toolkit reads modality when the window is shown, so it must be set before Show().
    window->set_modal();
    Show();
    // The idle handler runs here too (the library's timers live on it).
    auto waiting = [this] { return Visible() && ModalResult == mrNone && !Application().Terminated(); };
    while (waiting()) Application().HandleMessage(waiting);
    if (Visible()) Hide();
    window->set_non_modal();
    // A form hidden without a result, or cut short by termination, reports mrCancel, so callers do
    // not get mrNone.
    if (ModalResult == mrNone) ModalResult = mrCancel;
    return ModalResult;
}

void TForm::DoCreate() {
    if (FCreated) return;
    // Set before the handlers run, so a nested call does not create the form twice.
    // AfterConstruction comes before OnCreate, which can then rely on its work.
    FCreated = true;
    SafeCall([this] { AfterConstruction(); });
    if (OnCreate) SafeCall([this] { OnCreate(this); });
}

void TForm::BeforeDestruction() {
    if (FDestroyed) return;
    FDestroyed = true;
    // OnDestroy is raised only for a form that went through DoCreate, so it does not meet a form
    // whose OnCreate had no chance to run.
    if (FCreated && OnDestroy) SafeCall([this] { OnDestroy(this); });
}

std::uint32_t OpenGLBuildFontLists(const TFont& font) {
    // Makes 256 consecutive display lists, where list base + c draws character c as a bitmap. An
    // OpenGL context must be current. Text is drawn white on black with the canvas and then cut
    // down to one bit per pixel.
    const GLuint base = glGenLists(256);
    if (base == 0) return 0;
    TCanvas canvas;
    canvas.Font = font;
    canvas.Font.Color = clWhite;
    canvas.Brush.Color = clBlack;
    canvas.Brush.Style = bsSolid;
    // Characters 0..255 as Latin-1; control characters have no picture.
    std::vector<std::string> texts(256);
    std::vector<int> widths(256, 0);
    for (int c = 32; c < 256; ++c) {
        if (c >= 127 && c < 160) continue;
        if (c < 128) {
            texts[c] = std::string(1, static_cast<char>(c));
        } else {
            // Two-byte UTF-8 for 128 and above: character 233 becomes 0xC3 0xA9.
            texts[c] += static_cast<char>(0xC0 | (c >> 6));
            texts[c] += static_cast<char>(0x80 | (c & 0x3F));
        }
        widths[c] = canvas.TextWidth(texts[c]);
    }
    const int height = std::max(1, canvas.TextHeight("Wg"));
    // The baseline lies about a fifth of the cell above its bottom.
    const int descent = height / 5;
    // Sixteen characters side by side per drawing (a drawing's cost grows with its buffer).
    std::vector<std::vector<std::uint32_t>> rows(16);
    std::vector<int> lefts(256, 0), rowWidths(16, 1);
    for (int row = 0; row < 16; ++row) {
        int total = 0;
        // Two spare pixels separate neighbours, so widths of 8 and 9 give left edges 0, 10 and 21.
        // They also make a row of characters without pictures 32 pixels wide, so its buffer is not
        // empty.
        for (int c = row * 16; c < row * 16 + 16; ++c) lefts[c] = total, total += widths[c] + 2;
        rowWidths[row] = total;
        rows[row].assign(std::size_t(total) * height, 0);
        // The canvas draws straight into the row's buffer, with 4 bytes per pixel, and must be
        // unbound before the next row is bound.
        canvas.Bind(rows[row].data(), total * 4, total, height);
        for (int c = row * 16; c < row * 16 + 16; ++c)
            if (widths[c] > 0) canvas.TextOut(lefts[c], 0, texts[c]);
        canvas.Unbind();
    }
    // Glyph rows are packed to whole bytes without padding, which the default alignment of 4 would
    // misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<GLubyte> bits;
    for (int c = 0; c < 256; ++c) {
        // A width of 9 takes 2 bytes per row. Characters without a picture have width 0 and still
        // get a list, which draws nothing and does not advance.
        const int width = widths[c], rowBytes = (width + 7) / 8;
        bits.assign(std::size_t(std::max(rowBytes, 1)) * height, 0);
        // The green byte stands for brightness, and anything above 127 sets the bit. The leftmost
        // pixel is the highest bit: x = 10 falls in byte 1 with mask 0x20.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                // Lists take rows from the bottom.
                if (((rows[c / 16][std::size_t(y) * rowWidths[c / 16] + lefts[c] + x] >> 8) & 0xFF) > 127)
                    bits[std::size_t(height - 1 - y) * rowBytes + x / 8] |= GLubyte(0x80 >> (x % 8));
        glNewList(base + c, GL_COMPILE);
        // The descent lowers the bitmap below the raster position, which thus marks the baseline.
        // The width then moves that position on, so lists called in a row write a line of text.
        glBitmap(width, height, 0, static_cast<GLfloat>(descent), static_cast<GLfloat>(width), 0, bits.data());
        glEndList();
    }
    return base;
}

void OpenGLDeleteFontLists(std::uint32_t base) {
    // 0 is what a failed build returns, so it is accepted and ignored. The count must match the
    // 256 lists reserved there.
    if (base != 0) glDeleteLists(base, 256);
}

void OpenGLResizeScene(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // An empty surface keeps the identity projection, which avoids dividing by a height of 0. The
    // projection matrix stays selected on return, so the caller must switch before setting a model
    // view.
    if (width > 0 && height > 0) gluPerspective(60.0, double(width) / height, 0.1, 100000.0);
    glViewport(0, 0, width, height);
}

void OpenGLDrawPixels(const void* bottomRow, int width, int height) {
    // The depth buffer is cleared and the state below is reset even when there is no picture to
    // draw.
    glClear(GL_DEPTH_BUFFER_BIT);
    for (GLenum capability : {GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING, GL_LOGIC_OP,
                              GL_STENCIL_TEST, GL_TEXTURE_1D, GL_TEXTURE_2D})
        glDisable(capability);
    // Colour mapping, scales and biases would alter the pixels on their way in; these settings
    // pass them through unchanged.
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) glPixelTransferf(scale, 1.0f);
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) glPixelTransferf(bias, 0.0f);
    if (!bottomRow || width <= 0 || height <= 0) return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // With both matrices set to identity, (-1, -1) is the lower left corner of the viewport, where
    // the bottom row belongs.
    glRasterPos2f(-1.0f, -1.0f);
    // The picture is in units; the surface is in the display's pixels.
    const auto zoom = static_cast<float>(platform::DisplayScale());
    // At scale 1.5 a picture 640 units wide covers 960 pixels. The zoom is set back to 1 after
    // drawing, so later pixel drawing is not scaled.
    glPixelZoom(zoom, zoom);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomRow);
    glPixelZoom(1.0f, 1.0f);
    // The model view is still selected here and is popped first, then the projection. The function
    // leaves the model view matrix selected.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
