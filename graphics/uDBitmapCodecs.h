#pragma once

// The picture kinds that the bitmap's loader and saver hand to outside
// libraries (PNG, JPEG, GIF, TIFF) and the library's own BMP and icon coders.
// Decoders replace the picture and throw EInvalidGraphic for bad data; they
// check every size against the data before they allocate.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

#include <span>
#include <vector>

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
// A BMP whose pixels are stored as they are (uncompressed, 24 or 32 bits a
// pixel), from the file's first bytes Head and its Size; false for any other.
bool RawBmpPixels(std::span<const U1> Head, U8 Size, TRawPixels& Raw);

void DecodeBmp(std::span<const U1> Data, TDBitmap& Picture);
// A 32-bit bottom-up BMP with the fourth bytes as they are.
void EncodeBmp(const TDBitmap& Picture, std::vector<U1>& Out);
void DecodeIco(std::span<const U1> Data, TIcon& Icon);

void DecodePng(std::span<const U1> Data, TDBitmap& Picture);
// Compression level 9; with the picture's Transparent flag its colour is the PNG's transparent colour.
void EncodePng(const TDBitmap& Picture, std::vector<U1>& Out);
// The picture's own transparency from a decoded RGBA pixel: for icons.
void DecodePngRgba(std::span<const U1> Data, int& Width, int& Height, std::vector<U1>& Bgra);

// A progressive picture of more scans, or of scans that would pass over its
// blocks many more times than real pictures do, is refused.
constexpr int MaxJpegScans = 300;
void DecodeJpeg(std::span<const U1> Data, TDBitmap& Picture);
void EncodeJpeg(const TDBitmap& Picture, int Quality, std::vector<U1>& Out);

void DecodeGif(std::span<const U1> Data, TDBitmap& Picture);
// Up to 256 colours exact; more are reduced by median cut with Floyd-Steinberg dithering.
void EncodeGif(const TDBitmap& Picture, std::vector<U1>& Out);

void DecodeTiff(std::span<const U1> Data, TDBitmap& Picture);

} // namespace picture_codecs
