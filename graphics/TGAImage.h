#pragma once

// The Truevision TGA format over a library bitmap: read in the true-colour kinds
// (uncompressed and run-length encoded, 24 or 32 bits), written uncompressed.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapCodecs.h"

#include <span>
#include <vector>

class TTGAImage {
public:
    explicit TTGAImage(TDBitmap& Picture) : FPicture(Picture) {}

    // Decodes a whole file's bytes into the picture; throws EInvalidGraphic for
    // a kind it does not read or a truncated file.
    void LoadFromStream(std::span<const U1> Stream);
    // Appends the file: 32 bits a pixel for pf32bit, 24 for any other format.
    // Throws EInvalidGraphic for a side longer than the format holds (65535).
    void SaveToStream(std::vector<U1>& Stream) const;
    // An uncompressed file of 24 or 32 bits a pixel whose rows are stored left
    // to right, from the file's first bytes Head and its Size; false for any other.
    static bool RawPixels(std::span<const U1> Head, U8 Size, picture_codecs::TRawPixels& Raw);

    TPixelFormat PixelFormat = pf32bit;

private:
    void Decode(std::span<const U1> Stream);

    TDBitmap& FPicture;
};
