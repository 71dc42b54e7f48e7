#pragma once

// PNG files through libpng: read into a bitmap or into straight BGRA bytes,
// written as 8-bit RGB.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

#include <span>
#include <vector>

namespace picture_codecs {

void DecodePng(std::span<const U1> Data, TDBitmap& Picture);
// The pixels with their alpha in the fourth bytes, straight, for a caller that
// lays them over a colour of its own; true when the picture has transparency.
bool DecodePngStraight(std::span<const U1> Data, TDBitmap& Picture);
// Compression level 9; with the picture's Transparent flag its colour is the PNG's transparent colour.
void EncodePng(const TDBitmap& Picture, std::vector<U1>& Out);
// The picture's own transparency from a decoded RGBA pixel: for icons.
void DecodePngRgba(std::span<const U1> Data, int& Width, int& Height, std::vector<U1>& Bgra);

} // namespace picture_codecs
