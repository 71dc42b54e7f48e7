#pragma once

// BMP files: every depth and compression that the platform's reader takes,
// read; 32-bit bottom-up written.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapCodecs.h"

#include <span>
#include <vector>

namespace picture_codecs {

// A BMP whose pixels are stored as they are (uncompressed, 24 or 32 bits a
// pixel), from the file's first bytes Head and its Size; false for any other.
bool RawBmpPixels(std::span<const U1> Head, U8 Size, TRawPixels& Raw);

void DecodeBmp(std::span<const U1> Data, TDBitmap& Picture);
// A 32-bit bottom-up BMP with the fourth bytes as they are.
void EncodeBmp(const TDBitmap& Picture, std::vector<U1>& Out);

} // namespace picture_codecs
