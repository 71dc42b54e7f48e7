#pragma once

// The text window: one line of text, optionally hidden as a password, with a
// length limit, and the buttons that bring back the starting and the default
// text. Always modal.

#include "controls/uDForm.h"
#include "platform/ui/StdControls.h"

#include <string>

class TDButton;

class TfGetStr : public TDForm {
public:
    explicit TfGetStr(TComponent* owner);
    ~TfGetStr() override;

    TEdit* EditInput;
    TDButton* ButtonOK;
    TDButton* ButtonCancel;
    TDButton* ButtonCur;
    TDButton* ButtonDef;

    void FormCreate(TObject* Sender);
    void ButtonCurClick(TObject* Sender);
    void ButtonDefClick(TObject* Sender);
    void EditInputChange(TObject* Sender);

    // The text at opening and the default text.
    const std::string& CurText() const { return CurS; }
    const std::string& DefText() const { return DefS; }

private:
    friend bool GetStr(const std::string& Caption, std::string& Text, const std::string& DefaultText, int MaxLength,
                       bool Password);

    void Open(const std::string& Caption, const std::string& Text, const std::string& DefaultText, int MaxLength,
              bool Password);
    void ShowText(const std::string& Text);
    void UpdateButtons();

    std::string CurS;
    std::string DefS;
};

// Shows the shared window for Text (MaxLength in bytes, 0 for no limit; with
// Password every character shows masked). True and the edited text on OK, else
// False with Text unchanged.
bool GetStr(const std::string& Caption, std::string& Text, const std::string& DefaultText, int MaxLength = 0,
            bool Password = false);

// The shared window; nullptr before the first GetStr and after its owner freed it.
TfGetStr* GetStrWindow();
