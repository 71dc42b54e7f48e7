#include "graphics/uTiffCodec.h"

#include "graphics/uDBitmapCodecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
// The warnings of tags that libtiff could not read and left out.
thread_local std::vector<std::string> IgnoredTags;

void TiffError(const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (TiffMessage.empty()) TiffMessage = text;
}

void TiffWarning(const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    const std::string_view message(text), ignored = "; tag ignored";
    if (message.ends_with(ignored)) IgnoredTags.emplace_back(message.substr(0, message.size() - ignored.size()));
}

// A tag that says how the samples are stored or what they mean: left out,
// libtiff reads the picture as something else (a palette picture without its
// colour map as grey), so the file is refused. Other tags are only about the picture.
constexpr uint32_t PictureTags[] = {
    TIFFTAG_IMAGEWIDTH,       TIFFTAG_IMAGELENGTH,        TIFFTAG_BITSPERSAMPLE,   TIFFTAG_COMPRESSION,
    TIFFTAG_PHOTOMETRIC,      TIFFTAG_FILLORDER,          TIFFTAG_STRIPOFFSETS,    TIFFTAG_ORIENTATION,
    TIFFTAG_SAMPLESPERPIXEL,  TIFFTAG_ROWSPERSTRIP,       TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_PLANARCONFIG,
    TIFFTAG_COLORMAP,         TIFFTAG_TILEWIDTH,          TIFFTAG_TILELENGTH,      TIFFTAG_TILEOFFSETS,
    TIFFTAG_TILEBYTECOUNTS,   TIFFTAG_EXTRASAMPLES,       TIFFTAG_SAMPLEFORMAT,    TIFFTAG_YCBCRCOEFFICIENTS,
    TIFFTAG_YCBCRSUBSAMPLING, TIFFTAG_REFERENCEBLACKWHITE};

// Why the picture cannot be read as stored, from the tags libtiff left out; "" when it can.
std::string IgnoredPictureTag(TIFF* tif) {
    for (const std::string& warning : IgnoredTags)
        for (uint32_t tag : PictureTags) {
            const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
            const char* name = field ? TIFFFieldName(field) : nullptr;
            if (!name || warning.find('"' + std::string(name) + '"') == std::string::npos) continue;
            // The tag's values lie past the end of the data.
            if (warning.starts_with("IO error")) return "File is truncated.";
            return warning;
        }
    return "";
}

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
    uint16_t Photometric = 0, Bits = 0, Samples = 0, Planar = 0, Format = 0, Compression = 0;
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
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &L.Format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &L.Compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    L.Colours = L.Photometric == PHOTOMETRIC_MINISBLACK || L.Photometric == PHOTOMETRIC_MINISWHITE ? 1
                : L.Photometric == PHOTOMETRIC_RGB                                                 ? 3
                                                                                                   : 0;
    if (L.Colours == 0 || (L.Bits != 8 && L.Bits != 16) || L.Format != SAMPLEFORMAT_UINT ||
        L.Compression == COMPRESSION_OJPEG || L.Samples != L.Colours + extraCount)
        return false;
    if (extraCount > 0) {
        // An extra sample of no stated meaning is left to the RGBA interface's conventions.
        if (!extra || (extra[0] != EXTRASAMPLE_ASSOCALPHA && extra[0] != EXTRASAMPLE_UNASSALPHA)) return false;
        L.Alpha = true;
        L.Associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return true;
}

// Where the stored pixel (x, y) of a W x H picture lies in the shown picture's
// pixels (bottom row first, as the bitmap's): Origin + x * Column + y * Row.
// The eight orientations say where the stored first row and first column are
// shown; in 5 to 8 the stored rows are shown as columns, so the picture is H x W.
struct TPlacement {
    std::ptrdiff_t Origin = 0, Column = 1, Row = 0;
    uint32_t Width = 0, Height = 0;
    std::size_t At(uint32_t x, uint32_t y) const {
        return std::size_t(Origin + std::ptrdiff_t(x) * Column + std::ptrdiff_t(y) * Row);
    }
};

TPlacement PlaceStored(uint16_t Orientation, uint32_t W, uint32_t H) {
    const bool turned = Orientation >= ORIENTATION_LEFTTOP && Orientation <= ORIENTATION_LEFTBOT;
    TPlacement p;
    p.Width = turned ? H : W;
    p.Height = turned ? W : H;
    const std::ptrdiff_t w = W, h = H, shownW = p.Width, shownH = p.Height;
    // The shown column and row of a stored pixel; other values are as 1, the default.
    auto shown = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
        std::ptrdiff_t sx = x, sy = y;
        switch (Orientation) {
        case ORIENTATION_TOPRIGHT: sx = w - 1 - x; break;
        case ORIENTATION_BOTRIGHT: sx = w - 1 - x, sy = h - 1 - y; break;
        case ORIENTATION_BOTLEFT: sy = h - 1 - y; break;
        case ORIENTATION_LEFTTOP: sx = y, sy = x; break;
        case ORIENTATION_RIGHTTOP: sx = h - 1 - y, sy = x; break;
        case ORIENTATION_RIGHTBOT: sx = h - 1 - y, sy = w - 1 - x; break;
        case ORIENTATION_LEFTBOT: sx = y, sy = w - 1 - x; break;
        default: break;
        }
        return (shownH - 1 - sy) * shownW + sx;
    };
    p.Origin = shown(0, 0);
    p.Column = shown(1, 0) - p.Origin;
    p.Row = shown(0, 1) - p.Origin;
    return p;
}

// The picture into the shown pixels as the RGBA interface gives them (red,
// green, blue, alpha bytes, straight alpha); false when a block is missing or
// cannot be decoded.
bool ReadTiffBlocks(TIFF* tif, const TTiffLayout& L, uint32_t w, uint32_t h, const TPlacement& place, U4* raster,
                    tmsize_t bufferLimit) {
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
                U4* d = raster + place.At(x0, y0 + r);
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
                    d[std::ptrdiff_t(c) * place.Column] = v[0] | v[1] << 8 | v[2] << 16 | byte(a) << 24;
                }
            }
        }
    return true;
}

// The picture through the RGBA interface into the shown pixels. It flips the
// stored rows and columns as orientations 1 to 4 say but takes 5 to 8 for 1
// to 4, never turning the picture: it is asked for the stored picture, which
// is placed here.
bool ReadRgbaImage(TIFF* tif, uint32_t w, uint32_t h, const TPlacement& place, U4* raster) {
    const TPlacement plain = PlaceStored(ORIENTATION_TOPLEFT, w, h);
    if (place.Origin == plain.Origin && place.Column == plain.Column && place.Row == plain.Row)
        return TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_BOTLEFT, 1);
    const std::size_t n = std::size_t(w) * h;
    std::unique_ptr<U4[]> stored(new U4[n]);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!TIFFReadRGBAImageOriented(tif, w, h, stored.get(), ORIENTATION_BOTLEFT, 1)) return false;
    for (uint32_t y = 0; y < h; ++y) {
        const U4* s = stored.get() + plain.At(0, y);
        U4* d = raster + place.At(0, y);
        for (uint32_t x = 0; x < w; ++x) d[std::ptrdiff_t(x) * place.Column] = s[x];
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
    IgnoredTags.clear();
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
    if (const std::string why = IgnoredPictureTag(tif.get()); !why.empty()) {
        TiffMessage = why;
        fail();
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0) throw EInvalidGraphic("The picture is empty.");
    // The samples as stored must be able to come from the file's bytes, by
    // what its compression gives a byte at most.
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    const U8 rowBytes = (U8(w) * samples * bits + 7) / 8;
    CheckDecodedSize(w, h, Saturated((unsigned __int128)rowBytes * h), Data.size(), TiffRatio(compression));
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    const TPlacement place = PlaceStored(orientation, w, h);
    // Every pixel is decoded into place, or the picture is dropped.
    Picture.SetSizeForOverwrite(int(place.Width), int(place.Height));
    if (Picture.Empty()) throw EInvalidGraphic("The picture is too large.");
    auto* raster = reinterpret_cast<uint32_t*>(Picture.GLData());
    TTiffLayout layout;
    const bool own = OwnTiffLayout(tif.get(), layout);
    // The RGBA interface stops at the first block it cannot read: a picture
    // with blocks missing is refused, never shown with black or grey in their place.
    if (own ? !ReadTiffBlocks(tif.get(), layout, w, h, place, raster, allocationLimit)
            : !ReadRgbaImage(tif.get(), w, h, place, raster)) {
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
