#pragma once

// Controls that go with a window's menu: the bevel that divides the groups of
// tool buttons made from a menu.

#include "platform/Controls.h"

#include <cstdint>

enum TBevelShape : std::uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

// An etched line or frame (shadow and highlight colours), drawn on the parent.
class TBevel : public TControl {
public:
    explicit TBevel(TComponent* owner);

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape value);

private:
    TBevelShape FShape = bsBox;
};
