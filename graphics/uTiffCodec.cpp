#include "graphics/uTiffCodec.h"

#include "graphics/uDBitmapCodecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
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
// A picture whose data ends before it does is refused with this alone, not
// with what libtiff said on the way.
const char* const CutShort = "File is truncated.";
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

// The tags through which the samples are read: left out, libtiff would read
// the picture as something else (a palette picture without its colour map as
// grey), so the file is refused. The colour map counts only for a palette
// picture and the YCbCr tags only for a YCbCr one; any other tag is only about
// the picture, and one that cannot be read (an orientation, a fill order) is
// taken at its default, as other readers take it.
constexpr uint32_t SampleTags[] = {
    TIFFTAG_IMAGEWIDTH,      TIFFTAG_IMAGELENGTH,    TIFFTAG_BITSPERSAMPLE,   TIFFTAG_COMPRESSION,
    TIFFTAG_PHOTOMETRIC,     TIFFTAG_STRIPOFFSETS,   TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_ROWSPERSTRIP,
    TIFFTAG_STRIPBYTECOUNTS, TIFFTAG_PLANARCONFIG,   TIFFTAG_TILEWIDTH,       TIFFTAG_TILELENGTH,
    TIFFTAG_TILEOFFSETS,     TIFFTAG_TILEBYTECOUNTS, TIFFTAG_EXTRASAMPLES,    TIFFTAG_SAMPLEFORMAT};
constexpr uint32_t PaletteTags[] = {TIFFTAG_COLORMAP};
constexpr uint32_t YCbCrTags[] = {TIFFTAG_YCBCRCOEFFICIENTS, TIFFTAG_YCBCRSUBSAMPLING, TIFFTAG_REFERENCEBLACKWHITE};

bool NamesTag(TIFF* tif, const std::string& warning, std::span<const uint32_t> tags) {
    for (uint32_t tag : tags) {
        const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
        const char* name = field ? TIFFFieldName(field) : nullptr;
        if (name && warning.find('"' + std::string(name) + '"') != std::string::npos) return true;
    }
    return false;
}

// The photometric of the directory as the file states it. libtiff takes a
// palette picture of 8 bits without its colour map for grey, so what it gives
// cannot tell that picture from a grey one. 0xFFFF when there is none.
uint16_t StatedPhotometric(TIFF* tif, std::span<const U1> Data) {
    const bool big = TIFFIsBigTIFF(tif);
    // Numbers in the file's byte order: a byte-swapped file is big-endian here.
    auto number = [&](U8 at, int bytes) -> U8 {
        U8 v = 0;
        for (int i = 0; i < bytes; ++i) {
            const U8 b = Data[std::size_t(at) + (TIFFIsByteSwapped(tif) ? std::size_t(i) : std::size_t(bytes - 1 - i))];
            v = v << 8 | b;
        }
        return v;
    };
    const U8 dir = TIFFCurrentDirOffset(tif), countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
    if (dir > Data.size() || Data.size() - dir < countBytes) return 0xFFFF;
    const U8 count = number(dir, int(countBytes));
    for (U8 i = 0; i < count; ++i) {
        const U8 at = dir + countBytes + i * entryBytes;
        if (at > Data.size() || Data.size() - at < entryBytes) break;
        if (number(at, 2) == TIFFTAG_PHOTOMETRIC && number(at + 2, 2) == TIFF_SHORT)
            return uint16_t(number(at + (big ? 12 : 8), 2));
    }
    return 0xFFFF;
}

// Why the picture cannot be read as stored, from the tags libtiff left out; "" when it can.
std::string IgnoredPictureTag(TIFF* tif, std::span<const U1> Data) {
    uint16_t photometric = StatedPhotometric(tif, Data);
    if (photometric == 0xFFFF) TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    for (const std::string& warning : IgnoredTags) {
        if (!NamesTag(tif, warning, SampleTags) &&
            !(photometric == PHOTOMETRIC_PALETTE && NamesTag(tif, warning, PaletteTags)) &&
            !(photometric == PHOTOMETRIC_YCBCR && NamesTag(tif, warning, YCbCrTags)))
            continue;
        // The tag's values lie past the end of the data.
        if (warning.starts_with("IO error")) return CutShort;
        return warning;
    }
    return "";
}

// Whether a strip or tile of the picture lies past the end of its Size bytes.
bool BlocksPastEnd(TIFF* tif, toff_t Size) {
    const uint32_t blocks = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < blocks; ++i) {
        int failed = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &failed),
                       bytes = TIFFGetStrileByteCountWithErr(tif, i, &failed);
        if (!failed && (offset > Size || bytes > Size - offset)) return true;
    }
    return false;
}

// The rows of a turned picture that the RGBA interface gives at a time.
constexpr std::size_t RgbaBandBytes = std::size_t(2) << 20;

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
                    if (TiffMessage.empty()) TiffMessage = CutShort;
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
// to 4, never turning the picture: a turned picture is asked for as stored, a
// band of rows at a time, and placed here, so that it takes no second picture.
bool ReadRgbaImage(TIFF* tif, uint32_t w, uint32_t h, const TPlacement& place, U4* raster) {
    const TPlacement plain = PlaceStored(ORIENTATION_TOPLEFT, w, h);
    if (place.Origin == plain.Origin && place.Column == plain.Column && place.Row == plain.Row)
        return TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_BOTLEFT, 1);
    char why[1024] = "";
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(tif, why) || !TIFFRGBAImageBegin(&image, tif, 1, why)) {
        if (TiffMessage.empty()) TiffMessage = why;
        return false;
    }
    struct TEnd {
        TIFFRGBAImage* Image;
        ~TEnd() { TIFFRGBAImageEnd(Image); }
    } end{&image};
    image.orientation = image.req_orientation = ORIENTATION_TOPLEFT;
    // Whole strips or rows of tiles a band, each decoded once; a strip taller
    // than a band is decoded again from its start for each of its bands, in
    // rows of whole YCbCr sampling blocks.
    uint32_t unit = h;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<uint32_t>(unit, 1, h);
    const std::size_t fit = std::max<std::size_t>(1, RgbaBandBytes / (std::size_t(w) * 4));
    const uint32_t rows = std::min<uint32_t>(h, unit <= fit ? uint32_t(fit / unit * unit)
                                                            : uint32_t(std::max<std::size_t>(16, fit / 16 * 16)));
    std::vector<U4> band(std::size_t(w) * rows);
    for (uint32_t y0 = 0; y0 < h; y0 += rows) {
        const uint32_t count = std::min(rows, h - y0);
        image.row_offset = int(y0);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, band.data(), w, count)) return false;
        for (uint32_t r = 0; r < count; ++r) {
            const U4* s = band.data() + std::size_t(r) * w;
            U4* d = raster + place.At(0, y0 + r);
            for (uint32_t x = 0; x < w; ++x) d[std::ptrdiff_t(x) * place.Column] = s[x];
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
    IgnoredTags.clear();
    TiffSource source{Data.data(), Data.size(), 0};
    auto fail = [&]() {
        if (TiffMessage == CutShort) Truncated();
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
    if (!tif) {
        // A directory that libtiff refuses for a tag whose values lie past the end.
        if (std::ranges::any_of(IgnoredTags, [](const std::string& w) { return w.starts_with("IO error"); }))
            Truncated();
        fail();
    }
    if (const std::string why = IgnoredPictureTag(tif.get(), Data); !why.empty()) {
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
    if (!SizePicture(Picture, place.Width, place.Height)) throw EInvalidGraphic("The picture is too large.");
    auto* raster = reinterpret_cast<uint32_t*>(Picture.GLData());
    TTiffLayout layout;
    const bool own = OwnTiffLayout(tif.get(), layout);
    // The RGBA interface stops at the first block it cannot read: a picture
    // with blocks missing is refused, never shown with black or grey in their place.
    if (own ? !ReadTiffBlocks(tif.get(), layout, w, h, place, raster, allocationLimit)
            : !ReadRgbaImage(tif.get(), w, h, place, raster)) {
        Picture.SetSize(0, 0, clNone);
        if (BlocksPastEnd(tif.get(), Data.size())) TiffMessage = CutShort;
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
