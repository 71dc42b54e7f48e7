/*
 * Asks for one line of text in a modal window, with buttons that put back the starting or the
 * default text. GetStr obtains the shared form, Open loads it and ShowInputWindow runs it; the
 * caller's string is written only on OK. Both buttons go through ShowText, and a change of text
 * ends in UpdateButtons, which greys a button whose text is already in the field. The form is
 * reused, so Open has to set everything that differs between calls.
 */
#include "frame/uGetStr.h"

#include "base/uDictionary.h"
#include "base/uStrings.h"
#include "controls/uControlTranslators.h"
#include "controls/uDButton.h"
#include "frame/InputWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/PasswordEdit.h"

namespace {

TSharedInputWindow<TfGetStr>& TheWindow() {
    static TSharedInputWindow<TfGetStr> Window;
    return Window;
}

TDButton* MakeButton(TfGetStr& Form, const char* Name, const char* Caption, int Left, int Top, int Width) {
    auto* Button = Form.Make<TDButton>();
    Button->SetName(Name);
    Button->SetParent(&Form);
    Button->SetCaption(Caption);
    Button->SetBounds(Left, Top, Width, 24);
    return Button;
}

} // namespace

TfGetStr::TfGetStr(TComponent* owner) : TDForm(owner) {
    SetName("fGetStr");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientSize(266, 105);

    EditInput = Make<TEdit>();
    EditInput->SetName("EditInput");
    EditInput->SetParent(this);
    EditInput->SetBounds(8, 8, 250, 21);
    EditInput->SetMaxLength(16);

    // Whole words, each button as wide as its caption.
    ButtonCur = MakeButton(*this, "ButtonCur", "&Current", 8, 40, 49);
    ButtonDef = MakeButton(*this, "ButtonDef", "&Default", 65, 40, 49);
    FitButton(*ButtonCur);
    FitButton(*ButtonDef);
    ButtonOK = MakeButton(*this, "ButtonOK", "&OK", 98, 73, 76);
    ButtonOK->SetDefault(true);
    ButtonOK->ModalResult = mrOk;
    ButtonCancel = MakeButton(*this, "ButtonCancel", "&Cancel", 182, 73, 76);
    ButtonCancel->SetCancel(true);
    ButtonCancel->ModalResult = mrCancel;

    EditInput->OnChange = [this](TObject* Sender) { EditInputChange(Sender); };
    ButtonCur->OnClick = [this](TObject* Sender) { ButtonCurClick(Sender); };
    ButtonDef->OnClick = [this](TObject* Sender) { ButtonDefClick(Sender); };
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
}

TfGetStr::~TfGetStr() {
    // Taken out of TheWindow first, so that a later GetStr does not get a form that is being
    // destroyed.
    TheWindow().Forget(this);
    DestroyComponents();
}

void TfGetStr::FormCreate(TObject*) {
    SetBackground(baGradient);
    if (Dictionary()) Dictionary()->TranslateForm(this);
}

void TfGetStr::UpdateButtons() {
    const std::string Now = EditInput->Text();
    ButtonCur->SetEnabled(Now != CurS);
    ButtonDef->SetEnabled(Now != DefS);
}

// The handler is taken off so that setting the text does not run EditInputChange; callers run
// UpdateButtons themselves afterwards. The explicit nullptr matters, since a moved-from function
// object need not be empty.
void TfGetStr::ShowText(const std::string& Text) {
    TNotifyEvent Saved = std::move(EditInput->OnChange);
    EditInput->OnChange = nullptr;
    EditInput->SetText(Text);
    EditInput->SelectAll();
    EditInput->OnChange = std::move(Saved);
}

void TfGetStr::ButtonCurClick(TObject*) {
    ShowText(CurS);
    UpdateButtons();
}

void TfGetStr::ButtonDefClick(TObject*) {
    ShowText(DefS);
    UpdateButtons();
}

void TfGetStr::EditInputChange(TObject*) {
    UpdateButtons();
}

void TfGetStr::Open(const std::string& Caption, const std::string& Text, const std::string& DefaultText, int MaxLength,
                    bool Password) {
    SetCaption(TranslateText(StripAccelerator(Caption)));
    EditInput->SetMaxLength(MaxLength);
    CurS = Text;
    DefS = DefaultText;
    // Set on each opening, false included, or a password request would leave its mode on for the
    // next caller.
    SetPasswordMode(*EditInput, Password);
    ShowText(Text);
    UpdateButtons();
}

bool GetStr(const std::string& Caption, std::string& Text, const std::string& DefaultText, int MaxLength,
            bool Password) {
    TfGetStr& Form = TheWindow().Obtain();
    Form.Open(Caption, Text, DefaultText, MaxLength, Password);
    if (ShowInputWindow(Form, false, Form.EditInput) != mrOk) return false;
    // The form outlives its showing, so the field can still be read here. An empty text confirmed
    // with OK counts as an answer and gives True.
    Text = Form.EditInput->Text();
    return true;
}

TfGetStr* GetStrWindow() {
    return TheWindow().Get();
}
