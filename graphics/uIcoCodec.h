#pragma once

// Icon files: the largest and deepest picture of the directory, as a DIB or a PNG.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

#include <span>

namespace picture_codecs {

void DecodeIco(std::span<const U1> Data, TIcon& Icon);
// The bytes of the picture that DecodeIco reads: its largest and deepest.
std::span<const U1> IconImage(std::span<const U1> Data);
// A picture of an icon stored as a PNG file.
bool IsPngImage(std::span<const U1> Image);

} // namespace picture_codecs
