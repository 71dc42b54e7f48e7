#pragma once

// JPEG files through libjpeg (the 6b interface of libjpeg-turbo).

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

#include <span>
#include <vector>

namespace picture_codecs {

// A progressive picture of more scans, or of scans that would pass over its
// blocks many more times than real pictures do, is refused.
constexpr int MaxJpegScans = 300;
void DecodeJpeg(std::span<const U1> Data, TDBitmap& Picture);
void EncodeJpeg(const TDBitmap& Picture, int Quality, std::vector<U1>& Out);

} // namespace picture_codecs
