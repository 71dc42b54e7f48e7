#pragma once

// Icon files: the largest and deepest picture of the directory, as a DIB or a PNG.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

#include <span>

namespace picture_codecs {

void DecodeIco(std::span<const U1> Data, TIcon& Icon);

} // namespace picture_codecs
