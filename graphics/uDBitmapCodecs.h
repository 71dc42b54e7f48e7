#pragma once

// What the picture readers share: the size rules every decoder checks against
// its data before it allocates, the unpacking of raw pixels, and the keying of
// transparency into a colour of the picture. Each format has a unit of its own
// (uBmpCodec, uIcoCodec, uPngCodec, uJpegCodec, uGifCodec, uTiffCodec);
// decoders replace the picture and throw EInvalidGraphic for bad data.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

#include <span>

namespace picture_codecs {

// Throws "The picture is empty." when a side is 0, and "The picture is too
// large." when Width x Height pixels cannot come from Bytes bytes of data that
// compress at most Ratio to 1 (with a small allowance).
void CheckPictureSize(U8 Width, U8 Height, std::size_t Bytes, U8 Ratio);
// The most pixels that Bytes bytes compressing at most Ratio to 1 may hold.
U8 PicturePixelAllowance(std::size_t Bytes, U8 Ratio);
// As CheckPictureSize, for a picture whose samples take DecodedBytes as the
// format stores them uncompressed, from Bytes bytes that a decoder expands at
// most Ratio times: the bound follows the pixel format, not only the pixel count.
void CheckDecodedSize(U8 Width, U8 Height, U8 DecodedBytes, std::size_t Bytes, U8 Ratio);
// The most that deflate expands its data (258 bytes from about two bits).
constexpr U8 DeflateRatio = 1032;
// The most pixels a GIF's LZW codes give a byte: 4096 from one 12-bit code.
constexpr U8 LzwRatio = 2731;

// A picture for whose pixels there was not memory enough; told to the user
// with the picture's size, as any other reason a picture cannot be read.
class EPictureMemory : public EInvalidGraphic {
public:
    EPictureMemory(U8 Width, U8 Height);
};
// Picture of Width x Height pixels, to be overwritten (with Fill, cleared);
// false when a bitmap cannot have that size, EPictureMemory when its memory
// cannot be had.
bool SizePicture(TDBitmap& Picture, U8 Width, U8 Height, bool Fill = false);
// For a std::bad_alloc met while reading into Picture: EPictureMemory with
// its size, the picture dropped; a picture not sized yet passes the bad_alloc on.
[[noreturn]] void NoMemoryFor(TDBitmap& Picture);

// A file whose data ends before the picture does.
[[noreturn]] inline void Truncated() {
    throw EInvalidGraphic("File is truncated.");
}

inline U8 Saturated(unsigned __int128 v) {
    return v > ~U8(0) ? ~U8(0) : U8(v);
}

// Little-endian numbers of a file's bytes; the caller has checked the bounds.
inline U4 U32At(std::span<const U1> d, std::size_t at) {
    return U4(d[at]) | (U4(d[at + 1]) << 8) | (U4(d[at + 2]) << 16) | (U4(d[at + 3]) << 24);
}
inline U4 U16At(std::span<const U1> d, std::size_t at) {
    return U4(d[at]) | (U4(d[at + 1]) << 8);
}

// The order of a raw picture's three colour bytes against the pixel's bytes 0 to 2.
enum class TSampleOrder { AsPixel, Reversed };
// Count stored pixels, Step bytes apart (3 or 4), as pixels with fourth byte 0:
// the one loop of every raw reader, as fast as copying.
void UnpackPixels(const U1* Source, std::size_t Step, TSampleOrder Order, PPixel Target, std::size_t Count);

// Where the pixels of a raw picture lie in its file: Height rows of Width
// pixels from Offset on, RowBytes apart, Step bytes a pixel (3 or 4), the first
// stored row the top one or the bottom one; with KeepFourth (Step 4) the fourth
// bytes as stored, else 0. All rows are in the file.
struct TRawPixels {
    std::size_t Offset = 0, RowBytes = 0, Step = 3;
    int Width = 0, Height = 0;
    TSampleOrder Order = TSampleOrder::AsPixel;
    bool TopFirst = false, KeepFourth = false;
};
// Stored rows First to First + Count - 1, from Rows, into the picture of the raw picture's size.
void UnpackRawRows(const TRawPixels& Raw, const U1* Rows, int First, int Count, TDBitmap& Picture);
// The whole raw picture from the file's bytes into Picture; false when the
// picture cannot have that many pixels.
bool DecodeRawPixels(const TRawPixels& Raw, std::span<const U1> Data, TDBitmap& Picture);

// Every fourth byte of the picture 0, or of Count pixels from Pixels.
void ClearFourthBytes(TDBitmap& Picture);
void ClearFourthBytes(PPixel Pixels, std::size_t Count);
// Straight alpha in the fourth bytes becomes the picture's transparent colour:
// a colour-keyed picture keeps its key, any other is laid over a colour that
// none of its opaque pixels has. A picture without transparency stays opaque.
void KeyTransparency(TDBitmap& Picture);
// Choice, or the nearest colour above it that no opaque pixel (fourth byte
// 255) of the N pixels has, in pixel order, three bytes.
U4 FreeKey(const TRGBA* Pixels, std::size_t N, U4 Choice);
// A key in pixel order as a colour.
TColor KeyColor(U4 Key);

} // namespace picture_codecs
