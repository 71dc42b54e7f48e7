#pragma once

// The portable pixmap format (Netpbm "P3" and "P6") over a library bitmap: read
// in both forms with any maximum sample value, written as "P6" with maximum 255.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapCodecs.h"

#include <span>
#include <vector>

class TPPMImage {
public:
    explicit TPPMImage(TDBitmap& Picture) : FPicture(Picture) {}

    // Decodes a whole file's bytes into the picture (fourth bytes 0); throws
    // EInvalidGraphic for a bad or truncated file.
    void LoadFromStream(std::span<const U1> Stream);
    // Appends the "P6" file of the picture.
    void SaveToStream(std::vector<U1>& Stream) const;
    // A "P6" of maximum 255, whose samples are bytes as they are, from the
    // file's first bytes Head and its Size; false for any other.
    static bool RawPixels(std::span<const U1> Head, U8 Size, picture_codecs::TRawPixels& Raw);

private:
    void Decode(std::span<const U1> Stream);

    TDBitmap& FPicture;
};
