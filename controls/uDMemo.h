#pragma once

// The library's memo: Ctrl+A selects the whole text.

#include "base/uTypes.h"
#include "platform/ui/StdControls.h"

class TDMemo : public TMemo {
public:
    explicit TDMemo(TComponent* owner);

protected:
    void KeyDown(U2& key, TShiftState shift) override;
};
