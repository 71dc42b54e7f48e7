#pragma once

// Shared glue of the window layer's sources (not for use outside platform/).

#include "platform/ui/Canvas.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Controls.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Light_Button.H>

class Fl_Window;

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fltk_bridge {

// Shows the current exception in the application's error box (call in a catch).
void HandleCurrentException();

// Runs f; an exception never leaves it (it goes to the error box).
template <class F> void SafeCall(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (...) {
        HandleCurrentException();
    }
}

// Pixels of a shown window's client area as $00RRGGBB, rows from the top, drawn
// again off-screen by Draw so that windows above this one do not matter; empty
// when the area is not inside the window or cannot be read.
std::vector<std::uint32_t> ReadWindowPixels(Fl_Window& window, const std::function<void()>& draw, int x, int y,
                                            int width, int height);

Fl_Color ToFlColor(TColor color);
Fl_Font FlFontOf(const TFont& font);
// The font's pixel size on the display (scaled by its text size), and the
// size in units, at which text is measured for a layout in units.
int FlSizeOf(const TFont& font);
int FlUnitSizeOf(const TFont& font);

// The key code and shift state of the current FLTK event.
std::uint16_t EventKeyCode();
TShiftState EventShiftState();

// A new widget that no open group adopts by accident.
template <class W, class... Args> std::unique_ptr<W> NewWidget(Args&&... args) {
    Fl_Group::current(nullptr);
    auto widget = std::make_unique<W>(std::forward<Args>(args)...);
    if (auto* group = widget->as_group()) group->end();
    Fl_Group::current(nullptr);
    return widget;
}

TControl* ControlOf(Fl_Widget* widget);

// The control's OnMouseMove for a mouse event of its widget (not of a window).
void NotifyMouseMove(Fl_Widget* widget, int event);

// Enter on a focused push button presses that button, as Space does: the
// window's default button takes Enter only when no button has the focus
// (the toolkit would pass the unused key on as the default button's shortcut).
// Check boxes and radio buttons leave Enter to the default button.
inline bool PressFocusedButtonOnEnter(Fl_Button& button) {
    const int key = Fl::event_key();
    if ((key != FL_Enter && key != FL_KP_Enter) || Fl::focus() != &button || !button.active_r()) return false;
    if (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META)) return false;
    button.do_callback();
    return true;
}

// The handle() of a bridged widget: keys and focus changes go to the control
// first; the widget's own handling (Handle, else Base's) runs unless the
// control consumed the key.
template <class Base, class Handle> int BridgedHandle(Base* widget, int event, Handle handle) {
    NotifyMouseMove(widget, event);
    auto* control = dynamic_cast<TWinControl*>(ControlOf(widget));
    if (control && (event == FL_KEYBOARD || event == FL_KEYUP)) {
        const std::uint16_t key = EventKeyCode();
        const TShiftState shift = EventShiftState();
        const bool consumed = event == FL_KEYBOARD ? control->DoKeyDown(key, shift) : control->DoKeyUp(key, shift);
        if (consumed) return 1;
    }
    if constexpr (std::is_base_of_v<Fl_Button, Base> && !std::is_base_of_v<Fl_Light_Button, Base>) {
        if (event == FL_KEYBOARD && PressFocusedButtonOnEnter(*widget)) return 1;
    }
    const int result = handle();
    if (control && event == FL_FOCUS && result) control->DoEnter();
    if (control && event == FL_UNFOCUS) control->DoExit();
    return result;
}

template <class Base> int BridgedHandle(Base* widget, int event) {
    return BridgedHandle<Base>(widget, event, [widget, event] { return widget->Base::handle(event); });
}

template <class Base> class Bridged : public Base {
public:
    using Base::Base;
    int handle(int event) override { return BridgedHandle<Base>(this, event); }
};

// The control's hint as the widget's tooltip while hints are on ("\r\n" shown as one break).
void ApplyTooltip(Fl_Widget* widget, const TControl& control);
// The text as a tooltip of the widget can show it within its screen: whole when
// it fits, else the lines that fit and a line that says how many more there are.
std::string FittedTooltip(const std::string& text, Fl_Widget* widget);

} // namespace fltk_bridge
