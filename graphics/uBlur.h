#pragma once

// The per-pixel description of a directional (motion) blur: the length of the
// blur line in pixels (0: no blur) and its angle in radians (0 along +X, growing
// towards +Y, that is downwards).

#include "base/uTypes.h"

#include <vector>

struct TBlur {
    double Intensity = 0;
    double Direction = 0;
    // Not used by the blur.
    double x = 0;
    double y = 0;
};
using PBlur = TBlur*;

// Width x Height records, row by row.
class TBlurArray {
public:
    // The same size keeps the records; any other gives new ones.
    void SetSize(U4 Width, U4 Height);
    U4 Width() const { return FWidth; }
    U4 Height() const { return FHeight; }
    PBlur Data() { return FData.data(); }

    // No range test.
    PBlur GetAddr(U4 x, U4 y) { return &FData[x + std::size_t(y) * FWidth]; }
    const TBlur* GetAddr(U4 x, U4 y) const { return &FData[x + std::size_t(y) * FWidth]; }
    // Null outside the array.
    PBlur GetAddrChecked(int x, int y);
    const TBlur* GetAddrChecked(int x, int y) const;

private:
    std::vector<TBlur> FData;
    U4 FWidth = 0;
    U4 FHeight = 0;
};
