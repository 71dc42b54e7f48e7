#include "controls/uDForm.h"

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

struct TDForm::TGLState {};

TDForm::TDForm(TComponent* owner) : TForm(owner), FBitmapB(std::make_unique<TDBitmap>()) {}

TDForm::~TDForm() = default;

void TDForm::SetCaption(const std::string& value) {
    if (value == FCaption) return;
    FCaption = value;
    TForm::SetCaption(value);
}
void TDForm::SetBackground(TBackground value) {
    FBackground = value;
}
void TDForm::SetFullScreen(bool value) {
    FFullScreen = value;
}
void TDForm::SetChangeMode(bool value) {
    FChangeMode = value;
}
void TDForm::StoreWindow() {}
void TDForm::RestoreWindow() {}
void TDForm::ResizeScene() {}
void TDForm::Center() {}
TPoint TDForm::CenterPoint() const {
    return {};
}
void TDForm::KeepInWorkArea() {}
void TDForm::SetVisibleAsChild(bool value) {
    SetVisible(value);
}
void TDForm::ChangeVisible() {
    SetVisibleAsChild(!Visible());
}
void TDForm::AlignControlRight(TControl& control) {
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
void TDForm::UpdateBackBitmap(bool) {}
void TDForm::RefreshSize() {}
void TDForm::DoWindowSize(int, int) {}
void TDForm::AfterConstruction() {}
void TDForm::Paint(const TDeviceContext& dc) {
    TForm::Paint(dc);
}
void TDForm::Resize() {
    TForm::Resize();
}
void TDForm::Showing() {}
void TDForm::ApplyFullScreen(bool) {}
void TDForm::CreateContext() {}
void TDForm::ReleaseContext() {}

TForm* ActiveForm() {
    return nullptr;
}
bool FormVisible(const TForm* form) {
    return form && form->Visible();
}
void BringFormToFront(TForm* form) {
    if (form) form->BringToFront();
}
void ShowTaskBar(bool) {}
