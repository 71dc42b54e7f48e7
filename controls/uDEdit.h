#pragma once

// The library's one-line edit (Ctrl+A selects the whole text) and the routine
// that marks an input control whose text is not acceptable.

#include "base/uTypes.h"
#include "platform/ui/StdControls.h"

class TDEdit : public TEdit {
public:
    explicit TDEdit(TComponent* owner);

protected:
    void KeyDown(U2& key, TShiftState shift) override;
};

// Exactly Ctrl+A: no Shift, no Alt, no mouse button.
constexpr bool IsSelectAllKey(U2 key, TShiftState shift) {
    return key == 'A' && shift == ssCtrl;
}

// Invalid: grey text on the grey text's contrast colour; valid: the normal
// colours of an input field. The colours are the only mark.
void MarkInvalidInput(TControl& control, bool invalid);
