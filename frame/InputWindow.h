#pragma once

// The one window of an input unit (number, text, time, colour): made on first
// use and set up again by every call; shown modal, or modeless on top when the
// caller wants every change reported.

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include <utility>

template <class TWindow> class TSharedInputWindow {
public:
    // nullptr before the first use and after its owner freed it.
    TWindow* Get() const { return FWindow; }

    // The window, owned by the main form when there is one (which frees it).
    // Created runs once on a new window, after its OnCreate.
    template <class TCreated> TWindow& Obtain(TCreated&& Created) {
        if (!FWindow) {
            if (TForm* Main = Application().MainForm()) {
                FWindow = Main->template Make<TWindow>();
            } else {
                FWindow = new TWindow(nullptr);
                KeepOwn(FWindow);
            }
            FWindow->DoCreate();
            Created(*FWindow);
        }
        return *FWindow;
    }
    TWindow& Obtain() {
        return Obtain([](TWindow&) {});
    }

    // The window's destructor calls this.
    void Forget(const TWindow* Window) {
        if (FWindow == Window) FWindow = nullptr;
    }

private:
    // Without a main form the unit owns the window. The holder is made after
    // the window, so it goes at exit before the form registry the window leaves.
    static void KeepOwn(TWindow* Window) { static TComponentPtr<TWindow> Own(Window); }

    TWindow* FWindow = nullptr;
};

// Detaches a change event while a value is written and attaches it again on the
// way out, also after an exception.
class TDetached {
public:
    explicit TDetached(TNotifyEvent& Event) : FEvent(Event), FSaved(std::move(Event)) { FEvent = nullptr; }
    ~TDetached() { FEvent = std::move(FSaved); }
    TDetached(const TDetached&) = delete;
    TDetached& operator=(const TDetached&) = delete;

private:
    TNotifyEvent& FEvent;
    TNotifyEvent FSaved;
};

// Modeless: stays on top and returns mrOk at once. Modal: returns the modal
// result. Focus, when given, takes the focus as the window shows.
template <class TWindow> int ShowInputWindow(TWindow& Form, bool Modeless, TWinControl* Focus) {
    if (Modeless) {
        Form.SetFormStyle(fsStayOnTop);
        Form.Show();
        if (Focus) Focus->SetFocus();
        return mrOk;
    }
    Form.SetFormStyle(fsNormal);
    if (Focus) Form.OnShow = [Focus](TObject*) { Focus->SetFocus(); };
    const int Result = Form.ShowModal();
    if (Focus) Form.OnShow = nullptr;
    return Result;
}
