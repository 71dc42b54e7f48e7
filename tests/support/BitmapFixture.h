#pragma once

// Small hand-made pictures for the bitmap tests: pixels are given and read as
// 32-bit values in memory order (byte 0 lowest), rows top to bottom.

#include "graphics/uDBitmap.h"

#include <initializer_list>
#include <vector>

inline void FillPixels(TDBitmap& b, int w, int h, std::initializer_list<U4> pixels) {
    b.SetSize(w, h, clNone);
    auto it = pixels.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.GetPixelAddr(x, y)->C = it == pixels.end() ? 0 : *it++;
}

inline std::vector<U4> Pixels(const TDBitmap& b) {
    std::vector<U4> r;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) r.push_back(b.GetPixelAddr(x, y)->C);
    return r;
}

inline U4 Px(const TDBitmap& b, int x, int y) {
    return b.GetPixelAddr(x, y)->C;
}

// A picture in which every pixel differs: byte 0 the column, byte 1 the row.
inline void Numbered(TDBitmap& b, int w, int h, U1 third = 0x40) {
    b.SetSize(w, h, clNone);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.GetPixelAddr(x, y)->C = U4(x) | (U4(y) << 8) | (U4(third) << 16);
}
