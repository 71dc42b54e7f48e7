#include "graphics/uTiffCodec.h"

#include "graphics/uDBitmapCodecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

namespace picture_codecs {

namespace {

struct TiffSource {
    const U1* Data;
    toff_t Size;
    toff_t Pos;
};

tsize_t TiffRead(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* s = static_cast<TiffSource*>(h);
    toff_t n = std::min<toff_t>(toff_t(std::max<tsize_t>(size, 0)), s->Size - std::min(s->Pos, s->Size));
    if (n) std::memcpy(buffer, s->Data + s->Pos, n);
    s->Pos += n;
    return tsize_t(n);
}
tsize_t TiffWrite(thandle_t, tdata_t, tsize_t) {
    return 0;
}
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    toff_t base = whence == SEEK_CUR ? s->Pos : whence == SEEK_END ? s->Size : 0;
    s->Pos = base + offset;
    return s->Pos;
}
int TiffClose(thandle_t) {
    return 0;
}
toff_t TiffSize(thandle_t h) {
    return static_cast<TiffSource*>(h)->Size;
}
// The data is in memory already: libtiff reads it in place, as from a mapped
// file. Its reading without a mapping refuses uncompressed tiles that it reads
// right from a mapping.
int TiffMap(thandle_t h, tdata_t* base, toff_t* size) {
    auto* s = static_cast<TiffSource*>(h);
    *base = const_cast<U1*>(s->Data);
    *size = s->Size;
    return 1;
}
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

thread_local std::string TiffMessage;

void TiffError(const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (TiffMessage.empty()) TiffMessage = text;
}

void TiffWarning(const char*, const char*, va_list) {}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// The pictures of 8 or 16 bits a sample in grey or RGB, with or without alpha,
// in contiguous samples or separate planes, in strips or tiles, are read block
// by block here. libtiff's RGBA interface places the rows of some of them
// wrongly (tiled grey with alpha, separate planes), cuts 16-bit samples to their
// high byte, and gives unassociated alpha multiplied into the colours, which
// dividing back cannot undo exactly.
struct TTiffLayout {
    uint16_t Photometric = 0, Bits = 0, Samples = 0, Planar = 0, Orientation = 0, Format = 0, Compression = 0;
    int Colours = 0;
    bool Alpha = false, Associated = false;
};

// False for a layout that the RGBA interface reads.
bool OwnTiffLayout(TIFF* tif, TTiffLayout& L) {
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &L.Photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &L.Bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &L.Samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &L.Planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &L.Orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &L.Format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &L.Compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    L.Colours = L.Photometric == PHOTOMETRIC_MINISBLACK || L.Photometric == PHOTOMETRIC_MINISWHITE ? 1
                : L.Photometric == PHOTOMETRIC_RGB                                                 ? 3
                                                                                                   : 0;
    if (L.Colours == 0 || (L.Bits != 8 && L.Bits != 16) || L.Format != SAMPLEFORMAT_UINT ||
        L.Orientation != ORIENTATION_TOPLEFT || L.Compression == COMPRESSION_OJPEG ||
        L.Samples != L.Colours + extraCount)
        return false;
    if (extraCount > 0) {
        // An extra sample of no stated meaning is left to the RGBA interface's conventions.
        if (!extra || (extra[0] != EXTRASAMPLE_ASSOCALPHA && extra[0] != EXTRASAMPLE_UNASSALPHA)) return false;
        L.Alpha = true;
        L.Associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return true;
}

// The picture into the raster of the RGBA interface (red, green, blue, alpha
// bytes, straight alpha, bottom row first); false when a block is missing or
// cannot be decoded.
bool ReadTiffBlocks(TIFF* tif, const TTiffLayout& L, uint32_t w, uint32_t h, U4* raster, tmsize_t bufferLimit) {
    const bool tiled = TIFFIsTiled(tif), separate = L.Planar == PLANARCONFIG_SEPARATE;
    uint32_t blockW = w, blockH = h;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockW);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockH);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockH);
        blockH = std::min(blockH, h);
    }
    const tmsize_t blockSize = tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const std::size_t bytes = L.Bits / 8, step = (separate ? 1 : L.Samples) * bytes;
    const tmsize_t scanline = tiled ? 0 : TIFFScanlineSize(tif);
    if (blockW == 0 || blockH == 0 || blockSize <= 0 || blockSize > bufferLimit ||
        std::size_t(blockSize) < std::size_t(blockW) * blockH * step)
        return false;
    // The colour samples, then the alpha: each a plane of its own when separate.
    const int used = L.Colours + (L.Alpha ? 1 : 0);
    std::vector<std::vector<U1>> blocks(separate ? std::size_t(used) : 1, std::vector<U1>(std::size_t(blockSize)));
    const U4 max = L.Bits == 8 ? 255 : 65535;
    auto sample = [&](int k, std::size_t pixel) {
        const U1* p = separate ? blocks[std::size_t(k)].data() + pixel * bytes
                               : blocks[0].data() + pixel * step + std::size_t(k) * bytes;
        if (bytes == 1) return U4(*p);
        uint16_t v;
        std::memcpy(&v, p, 2);
        return U4(v);
    };
    // 16-bit samples rounded to 8 bits as the other readers of 16-bit samples do.
    auto byte = [&](U4 v) { return L.Bits == 8 ? v : (v * 255 + 32767) / 65535; };
    for (uint32_t y0 = 0; y0 < h; y0 += blockH)
        for (uint32_t x0 = 0; x0 < w; x0 += blockW) {
            const uint32_t rows = std::min(blockH, h - y0);
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                const uint16_t plane = uint16_t(separate ? k : 0);
                const tmsize_t read =
                    tiled ? TIFFReadTile(tif, blocks[k].data(), x0, y0, 0, plane)
                          : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y0, plane), blocks[k].data(), blockSize);
                // Every row of the block must be there: a picture cut short is no picture.
                if (read < (tiled ? blockSize : tmsize_t(rows) * scanline)) {
                    if (TiffMessage.empty()) TiffMessage = "File is truncated.";
                    return false;
                }
            }
            for (uint32_t r = 0; r < rows; ++r) {
                U4* d = raster + std::size_t(h - 1 - (y0 + r)) * w + x0;
                for (uint32_t c = 0; c < blockW && x0 + c < w; ++c) {
                    const std::size_t pixel = std::size_t(r) * blockW + c;
                    const U4 a = L.Alpha ? sample(L.Colours, pixel) : max;
                    U4 v[3] = {0, 0, 0};
                    for (int k = 0; k < L.Colours; ++k) {
                        U4 s = sample(k, pixel);
                        // Associated alpha: the colour divided back at the samples' own depth.
                        if (L.Associated && a < max) s = a == 0 ? 0 : std::min<U4>((s * max + a / 2) / a, max);
                        if (L.Photometric == PHOTOMETRIC_MINISWHITE) s = max - s;
                        v[k] = byte(s);
                    }
                    if (L.Colours == 1) v[1] = v[2] = v[0];
                    d[c] = v[0] | v[1] << 8 | v[2] << 16 | byte(a) << 24;
                }
            }
        }
    return true;
}

// The most bytes of samples that one byte of a strip or tile may decode to.
U8 TiffRatio(uint16_t Compression) {
    switch (Compression) {
    case COMPRESSION_NONE: return 1;
    // 128 bytes from a run of 2.
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return LzwRatio;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return DeflateRatio;
    // Blocks of one colour in a few bits each.
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 2048;
    // Anything else, fax pages of white rows in a bit each among them.
    default: return 8192;
    }
}

} // namespace

void DecodeTiff(std::span<const U1> Data, TDBitmap& Picture) {
    static std::once_flag handlers;
    std::call_once(handlers, [] {
        TIFFSetErrorHandler(TiffError);
        TIFFSetWarningHandler(TiffWarning);
    });
    Picture.SetSize(0, 0, clNone);
    TiffMessage.clear();
    TiffSource source{Data.data(), Data.size(), 0};
    auto fail = [&]() {
        throw EInvalidGraphic("The tiff picture cannot be read" + (TiffMessage.empty() ? "." : ": " + TiffMessage));
    };
    // The library sizes its tables and strip buffers from the header: a few bytes
    // would otherwise have it allocate and clear gigabytes before any check of
    // ours. Nothing it needs is larger than the largest picture these bytes may
    // hold, at up to 16 bytes a pixel (four 32-bit samples).
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                             &TIFFOpenOptionsFree);
    if (!options) throw EInvalidGraphic("The picture is too large.");
    const tmsize_t allocationLimit = tmsize_t(16 * PicturePixelAllowance(Data.size(), 8192) + (U8(1) << 16));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), allocationLimit);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("picture", "r", &source, TiffRead, TiffWrite, TiffSeek,
                                                            TiffClose, TiffSize, TiffMap, TiffUnmap, options.get()));
    if (!tif) fail();
    uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0) throw EInvalidGraphic("The tiff picture is empty.");
    // The samples as stored must be able to come from the file's bytes, by
    // what its compression gives a byte at most.
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    const U8 rowBytes = (U8(w) * samples * bits + 7) / 8;
    CheckDecodedSize(w, h, Saturated((unsigned __int128)rowBytes * h), Data.size(), TiffRatio(compression));
    // Every pixel is decoded into place, or the picture is dropped.
    Picture.SetSizeForOverwrite(int(w), int(h));
    if (Picture.Empty()) throw EInvalidGraphic("The picture is too large.");
    auto* raster = reinterpret_cast<uint32_t*>(Picture.GLData());
    TTiffLayout layout;
    const bool own = OwnTiffLayout(tif.get(), layout);
    // The RGBA interface stops at the first block it cannot read: a picture
    // with blocks missing is refused, never shown with black or grey in their place.
    if (own ? !ReadTiffBlocks(tif.get(), layout, w, h, raster, allocationLimit)
            : !TIFFReadRGBAImageOriented(tif.get(), w, h, raster, ORIENTATION_BOTLEFT, 1)) {
        Picture.SetSize(0, 0, clNone);
        fail();
    }
    // The raster holds red, green, blue, alpha bytes; a picture without alpha
    // has 255 there. The RGBA interface multiplies the colours by the alpha,
    // except in grey pictures, whose samples come as stored.
    uint16_t photometric = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool multiplied = !own && !(grey && extraCount > 0 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA);
    auto* p = reinterpret_cast<U4*>(Picture.GLData());
    const std::size_t n = std::size_t(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
        U4 v = p[i];
        const U4 a = v >> 24;
        if (multiplied && a - 1 < 254) {
            auto straight = [a](U4 c) { return std::min<U4>((c * 255 + a / 2) / a, 255); };
            v = straight(v & 0xFF) | (straight((v >> 8) & 0xFF) << 8) | (straight((v >> 16) & 0xFF) << 16) | (a << 24);
        }
        p[i] = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF) | (v & 0xFF000000u);
    }
    KeyTransparency(Picture);
}

} // namespace picture_codecs
