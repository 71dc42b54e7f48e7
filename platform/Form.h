#pragma once

// A top-level window. Its Left/Top are screen positions, Width/Height its
// client size (the window manager adds the frame). OnCreate fires once the
// derived form is built (MakeForm and TApplication::CreateForm call DoCreate),
// OnDestroy before it is taken down (through BeforeDestruction).

#include "platform/Controls.h"

#include <functional>

class Fl_Group;

enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition : std::uint8_t { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };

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

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);
    // poDesigned places the window at Left/Top; the default positions leave
    // it to the window manager; poScreenCenter centres it on the first screen.
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition value) { FPosition = value; }

    // Maximised fills the work area of the window's screen and keeps the normal
    // bounds for the way back; minimised iconifies through the window manager. A
    // hidden form takes its state when shown. Bounds set by the program make a
    // maximised form normal again.
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState value);
    void SetBounds(int left, int top, int width, int height) override;

    void SetVisible(bool value) override;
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

    // The layer's entries: the window system moved or sized the window, or
    // asked to close it.
    void DoWindowBounds(int left, int top, int width, int height);
    void DoCloseRequest();

    void DoCreate();
    void BeforeDestruction() override;

    TPoint ClientOrigin() const override { return {}; }

protected:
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
};

// A form without an owner: T(nullptr, args...), then DoCreate.
template <class T, class... Args> TComponentPtr<T> MakeForm(Args&&... args) {
    TComponentPtr<T> form(new T(nullptr, std::forward<Args>(args)...));
    form->DoCreate();
    return form;
}
