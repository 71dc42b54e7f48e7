#pragma once

// GIF files through giflib: the first frame on its screen read, one frame written.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

#include <span>
#include <vector>

namespace picture_codecs {

void DecodeGif(std::span<const U1> Data, TDBitmap& Picture);
// Up to 256 colours exact; more are reduced by median cut with Floyd-Steinberg dithering.
void EncodeGif(const TDBitmap& Picture, std::vector<U1>& Out);

} // namespace picture_codecs
