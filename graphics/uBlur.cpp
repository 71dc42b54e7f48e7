/*
 * Resizes the grid of blur records and gives out record addresses, null for coordinates outside
 * it.
 */
#include "graphics/uBlur.h"

void TBlurArray::SetSize(U4 Width, U4 Height) {
    if (Width == FWidth && Height == FHeight) return;
    // Emptied first, so resize builds default records instead of keeping old ones.
    FData.clear();
    FData.resize(std::size_t(Width) * Height);
    FWidth = Width;
    FHeight = Height;
}

PBlur TBlurArray::GetAddrChecked(int x, int y) {
    if (x < 0 || y < 0 || U4(x) >= FWidth || U4(y) >= FHeight) return nullptr;
    return GetAddr(U4(x), U4(y));
}

const TBlur* TBlurArray::GetAddrChecked(int x, int y) const {
    if (x < 0 || y < 0 || U4(x) >= FWidth || U4(y) >= FHeight) return nullptr;
    return GetAddr(U4(x), U4(y));
}
