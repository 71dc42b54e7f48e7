#pragma once

// TIFF files through libtiff, read only.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

#include <span>

namespace picture_codecs {

void DecodeTiff(std::span<const U1> Data, TDBitmap& Picture);

} // namespace picture_codecs
