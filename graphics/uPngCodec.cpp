#include "graphics/uPngCodec.h"

#include "graphics/uDBitmapCodecs.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace picture_codecs {

namespace {

void PngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message ? message : "";
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

struct PngMemory {
    const U1* Data;
    std::size_t Size;
    std::size_t Pos;
    // Set once the rows are read: the reading ends there.
    png_infop Info = nullptr;
    bool Complete = false;
};

bool PngRowsComplete(png_structp png, png_infop info);

void PngReadMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* m = static_cast<PngMemory*>(png_get_io_ptr(png));
    if (m->Info && PngRowsComplete(png, m->Info)) {
        m->Complete = true;
        png_error(png, "The rows are complete.");
    }
    if (length > m->Size - m->Pos) png_error(png, "File is truncated.");
    std::memcpy(out, m->Data + m->Pos, length);
    m->Pos += length;
}

U4 BigEndian(const U1* p) {
    return U4(p[0]) << 24 | U4(p[1]) << 16 | U4(p[2]) << 8 | U4(p[3]);
}

void PutBigEndian(std::vector<U1>& out, U4 v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(U1(v >> shift));
}

void PutChunk(std::vector<U1>& out, const char* type, const U1* data, std::size_t size) {
    PutBigEndian(out, U4(size));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    PutBigEndian(out, U4(crc32(0, out.data() + at, uInt(size + 4))));
}

// libpng reads an ancillary chunk whole into memory of the size that the chunk
// claims, before it finds that the data ends much sooner: a few bytes could have
// it take gigabytes. Every byte is here already, so a chunk that claims more
// than is left is refused first. A long image data chunk is only streamed
// through and reports its own end.
void CheckPngChunkSizes(std::span<const U1> Data) {
    if (Data.size() < 8 || png_sig_cmp(Data.data(), 0, 8) != 0) return;
    for (std::size_t at = 8; Data.size() - at >= 8;) {
        const std::size_t size = BigEndian(Data.data() + at);
        const U1* type = Data.data() + at + 4;
        if (std::memcmp(type, "IEND", 4) == 0) return;
        if (size > Data.size() - at - 8) {
            if (std::memcmp(type, "IDAT", 4) == 0) return;
            throw EInvalidGraphic("The png picture cannot be read: read beyond end of data");
        }
        at += 8 + size + std::min<std::size_t>(4, Data.size() - at - 8 - size);
    }
}

// libpng checks a chunk's CRC once it has read the chunk to its end. The
// reading that ends as soon as every row is there leaves the chunk that it
// ended in, and any image data after it, unchecked: a wrong CRC there refuses
// the picture as one anywhere before it does. Read gives the bytes that libpng
// may have taken at the most; a chunk cut short has no CRC to check.
void CheckDataAfterRows(std::span<const U1> Data, std::size_t Read) {
    if (Data.size() < 8 || png_sig_cmp(Data.data(), 0, 8) != 0) return;
    for (std::size_t at = 8; Data.size() - at >= 12;) {
        const std::size_t size = BigEndian(Data.data() + at);
        const U1* type = Data.data() + at + 4;
        if (std::memcmp(type, "IEND", 4) == 0 || size > Data.size() - at - 12) return;
        const std::size_t end = at + 12 + size;
        if (end > Read && std::memcmp(type, "IDAT", 4) == 0 &&
            crc32(0, type, uInt(size + 4)) != BigEndian(Data.data() + end - 4))
            throw EInvalidGraphic("The png picture cannot be read: IDAT: CRC error");
        at = end;
    }
}

// The header's numbers and the image data that the file holds.
struct TPngLayout {
    U8 Width = 0, Height = 0;
    unsigned Depth = 0, ColorType = 0;
    bool Interlaced = false;
    U8 DataBytes = 0;
};

// Samples a pixel for each colour type; 0 for a type that does not exist.
unsigned PngChannels(unsigned ColorType) {
    switch (ColorType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

// False for a file that does not begin with a header chunk (libpng gives the reason).
bool ReadPngLayout(std::span<const U1> Data, TPngLayout& Layout) {
    if (Data.size() < 33 || png_sig_cmp(Data.data(), 0, 8) != 0 || std::memcmp(Data.data() + 12, "IHDR", 4) != 0)
        return false;
    Layout.Width = BigEndian(Data.data() + 16);
    Layout.Height = BigEndian(Data.data() + 20);
    Layout.Depth = Data[24];
    Layout.ColorType = Data[25];
    Layout.Interlaced = Data[28] == PNG_INTERLACE_ADAM7;
    for (std::size_t at = 8; Data.size() - at >= 8;) {
        const std::size_t size = BigEndian(Data.data() + at), left = Data.size() - at - 8;
        if (std::memcmp(Data.data() + at + 4, "IDAT", 4) == 0) Layout.DataBytes += std::min(size, left);
        if (size >= left) break;
        at += 8 + size + std::min<std::size_t>(4, left - size);
    }
    return true;
}

// The bytes that the image data inflates to: each row of each pass after its filter byte.
U8 PngRawBytes(const TPngLayout& L) {
    const U8 bits = U8(PngChannels(L.ColorType)) * L.Depth;
    auto rows = [&](U8 w, U8 h) {
        return w == 0 || h == 0 ? U8(0) : Saturated((unsigned __int128)h * ((w * bits + 7) / 8 + 1));
    };
    if (!L.Interlaced) return rows(L.Width, L.Height);
    static constexpr U8 x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1}, dx[7] = {8, 8, 4, 4, 2, 2, 1},
                        dy[7] = {8, 8, 8, 4, 4, 2, 2};
    U8 total = 0;
    for (int p = 0; p < 7; ++p) {
        const U8 w = L.Width > x0[p] ? (L.Width - x0[p] + dx[p] - 1) / dx[p] : 0,
                 h = L.Height > y0[p] ? (L.Height - y0[p] + dy[p] - 1) / dy[p] : 0;
        total = Saturated((unsigned __int128)total + rows(w, h));
    }
    return total;
}

// A picture whose rows cannot come from the image data that the file holds is
// refused before anything is allocated for it: deflate gives at most 1032
// bytes a byte, and the bytes a pixel follow from its depth and colour type.
void CheckPngSize(std::span<const U1> Data) {
    TPngLayout layout;
    if (!ReadPngLayout(Data, layout) || PngChannels(layout.ColorType) == 0) return;
    CheckDecodedSize(layout.Width, layout.Height, PngRawBytes(layout), std::size_t(layout.DataBytes), DeflateRatio);
}

// True once libpng has every row of the picture: what is left of the image
// data only checks the compressed stream's end, which a file may make inflate
// for minutes, so it is not read.
bool PngRowsComplete(png_structp png, png_infop info) {
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7) return png_get_current_pass_number(png) >= 7;
    return png_get_current_row_number(png) >= png_get_image_height(png, info);
}

// libpng 1.6's simplified reader places the pixels of interlaced 16-bit
// pictures wrongly; it reads non-interlaced ones right.
bool InterlacedDeepPng(std::span<const U1> Data) {
    return Data.size() > 28 && png_sig_cmp(Data.data(), 0, 8) == 0 && std::memcmp(Data.data() + 12, "IHDR", 4) == 0 &&
           Data[24] == 16 && Data[28] == PNG_INTERLACE_ADAM7;
}

// The steps that libpng may leave by its error jump; nothing here owns memory.
bool PngReadHeader(png_structp png, png_infop info, PngMemory* source) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, PngReadMemory);
    png_read_info(png, info);
    return true;
}

// One row into Row; false when libpng failed. The reading ends inside the
// last row's call, once libpng has every row: that row is read.
bool PngReadRow(png_structp png, png_bytep row, PngMemory* source) {
    if (setjmp(png_jmpbuf(png))) return source->Complete;
    png_read_row(png, row, nullptr);
    return true;
}

struct PngReader {
    std::string Message;
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Message, PngError, PngWarning);
    png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

// The 8-bit sample that the simplified reader makes of each 16-bit sample of
// a plain (not interlaced) picture with the file's colour chunks: Colour for
// red, green, blue or grey, Alpha for alpha. The reader converts each sample
// on its own (straight alpha), so a picture of every value gives them all.
struct TSampleTables {
    std::vector<U1> Colour, Alpha;
};

// The chunks that say how the samples are encoded; the others are of no
// account for a picture of every sample value.
bool ColourChunk(const U1* Type) {
    return std::memcmp(Type, "gAMA", 4) == 0 || std::memcmp(Type, "sRGB", 4) == 0 ||
           std::memcmp(Type, "cHRM", 4) == 0 || std::memcmp(Type, "iCCP", 4) == 0;
}

// The tables for a picture of ColorType whose signature and colour chunks are
// Chunks (the signature's 8 bytes, then each chunk whole).
TSampleTables MakeDeepSampleTables(const std::vector<U1>& Chunks, unsigned ColorType) {
    const bool alpha = (ColorType & PNG_COLOR_MASK_ALPHA) != 0;
    const unsigned channels = PngChannels(ColorType);
    // Row v of the first 256 has every colour value, its samples v * 256 + x;
    // the next 256 rows the same in alpha, over black.
    const U4 width = 256, height = alpha ? 512 : 256;
    std::vector<U1> png(Chunks.begin(), Chunks.begin() + 8), header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {16, U1(ColorType), 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());
    png.insert(png.end(), Chunks.begin() + 8, Chunks.end());
    const std::size_t rowBytes = 1 + std::size_t(width) * channels * 2;
    std::vector<U1> raw(std::size_t(height) * rowBytes);
    for (U4 y = 0; y < height; ++y) {
        U1* d = raw.data() + y * rowBytes;
        *d++ = 0;
        for (U4 x = 0; x < width; ++x) {
            const U4 v = (y % 256) * 256 + x;
            for (unsigned k = 0; k < channels; ++k, d += 2) {
                const bool isAlpha = alpha && k + 1 == channels;
                const U4 s = isAlpha ? (y < 256 ? 65535 : v) : (y < 256 ? v : 0);
                d[0] = U1(s >> 8);
                d[1] = U1(s);
            }
        }
    }
    std::vector<U1> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_NO_COMPRESSION) != Z_OK)
        throw EInvalidGraphic("The png picture cannot be read.");
    PutChunk(png, "IDAT", packed.data(), packedSize);
    PutChunk(png, "IEND", nullptr, 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<U1> bgra;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        image.format = PNG_FORMAT_BGRA;
        image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
        bgra.resize(std::size_t(width) * height * 4);
        if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) bgra.clear();
    }
    if (bgra.empty()) {
        png_image_free(&image);
        throw EInvalidGraphic(std::string("The png picture cannot be read: ") + image.message);
    }
    TSampleTables tables;
    tables.Colour.resize(65536);
    tables.Alpha.assign(65536, 255);
    for (std::size_t v = 0; v < 65536; ++v) {
        tables.Colour[v] = bgra[v * 4 + 1];
        if (alpha) tables.Alpha[v] = bgra[(65536 + v) * 4 + 3];
    }
    return tables;
}

// The tables of the file's colour type and colour chunks. Those of the last
// file are kept: files of one source mostly share their colour chunks, and
// making the tables decodes a picture of every sample value.
std::shared_ptr<const TSampleTables> DeepSampleTables(std::span<const U1> Data, unsigned ColorType) {
    std::vector<U1> chunks(Data.begin(), Data.begin() + 8);
    for (std::size_t at = 8; Data.size() - at >= 12;) {
        const std::size_t size = BigEndian(Data.data() + at);
        const U1* type = Data.data() + at + 4;
        if (size > Data.size() - at - 12 || std::memcmp(type, "IDAT", 4) == 0) break;
        if (ColourChunk(type)) chunks.insert(chunks.end(), type - 4, type + 8 + size);
        at += 12 + size;
    }
    static std::mutex lock;
    static unsigned lastType = 0;
    static std::vector<U1> lastChunks;
    static std::shared_ptr<const TSampleTables> last;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (last && lastType == ColorType && lastChunks == chunks) return last;
    }
    auto tables = std::make_shared<const TSampleTables>(MakeDeepSampleTables(chunks, ColorType));
    const std::lock_guard<std::mutex> guard(lock);
    lastType = ColorType;
    lastChunks = std::move(chunks);
    last = tables;
    return tables;
}

// An interlaced picture of 16-bit samples into BGRA rows (straight alpha), the
// first row at First and the next Stride bytes on: each pass's rows are read
// as they come and their pixels put in their places, so nothing but a row of
// the file is held besides the picture. libpng 1.6 joins the passes of such
// pictures wrongly once it converts their samples.
void ReadInterlacedDeepPng(std::span<const U1> Data, U1* First, std::ptrdiff_t Stride) {
    PngReader reader;
    if (!reader.Info) throw EInvalidGraphic("The png picture cannot be read.");
    PngMemory source{Data.data(), Data.size(), 0};
    auto fail = [&] { throw EInvalidGraphic("The png picture cannot be read: " + reader.Message); };
    if (!PngReadHeader(reader.Png, reader.Info, &source)) fail();
    const png_uint_32 w = png_get_image_width(reader.Png, reader.Info),
                      h = png_get_image_height(reader.Png, reader.Info);
    const unsigned colorType = png_get_color_type(reader.Png, reader.Info), channels = PngChannels(colorType);
    const bool colour = (colorType & PNG_COLOR_MASK_COLOR) != 0, alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const std::shared_ptr<const TSampleTables> tables = DeepSampleTables(Data, colorType);
    const std::vector<U1>& colourTable = tables->Colour;
    const std::vector<U1>& alphaTable = tables->Alpha;
    // A transparent colour of a picture without alpha: its pixels are clear.
    png_color_16p key = nullptr;
    const bool keyed = !alpha && png_get_tRNS(reader.Png, reader.Info, nullptr, nullptr, &key) != 0 && key;
    std::vector<U1> row(std::size_t(w) * channels * 2);
    source.Info = reader.Info;
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(w, pass), rows = columns ? PNG_PASS_ROWS(h, pass) : 0;
        for (png_uint_32 r = 0; r < rows; ++r) {
            if (!PngReadRow(reader.Png, row.data(), &source)) fail();
            U1* out = First + std::ptrdiff_t(PNG_ROW_FROM_PASS_ROW(r, pass)) * Stride;
            const U1* s = row.data();
            for (png_uint_32 c = 0; c < columns; ++c, s += channels * 2) {
                U4 v[4];
                for (unsigned k = 0; k < channels; ++k) v[k] = U4(s[2 * k]) << 8 | s[2 * k + 1];
                U1* d = out + std::size_t(PNG_COL_FROM_PASS_COL(c, pass)) * 4;
                const U4 red = v[0], green = colour ? v[1] : v[0], blue = colour ? v[2] : v[0];
                d[0] = colourTable[blue];
                d[1] = colourTable[green];
                d[2] = colourTable[red];
                d[3] = alpha    ? alphaTable[v[channels - 1]]
                       : !keyed ? U1(255)
                       : colour ? U1(red == key->red && green == key->green && blue == key->blue ? 0 : 255)
                                : U1(red == key->gray ? 0 : 255);
            }
        }
    }
    CheckDataAfterRows(Data, source.Pos);
}

// The simplified reader takes the file through a stream of ours, which ends
// the reading once libpng has every row of the picture.
class TPngStream {
public:
    explicit TPngStream(std::span<const U1> Data) : FData(Data) {
        FFile = fopencookie(this, "rb", cookie_io_functions_t{Read, nullptr, nullptr, nullptr});
        if (!FFile) throw std::bad_alloc();
        // Of a known size, so that what libpng has taken is known within it.
        std::setvbuf(FFile, nullptr, _IOFBF, ReadAhead);
    }
    TPngStream(const TPngStream&) = delete;
    TPngStream& operator=(const TPngStream&) = delete;
    ~TPngStream() { std::fclose(FFile); }

    // Reads the header of the picture into Image.
    void Begin(png_image& Image) {
        Image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_stdio(&Image, FFile)) Refuse(Image);
        // The simplified interface keeps its reader as the first two members
        // of its control block. Taken only when it is plainly the reader of
        // this stream and picture; otherwise the reading goes to its end.
        const auto* control = reinterpret_cast<void* const*>(Image.opaque);
        auto* png = static_cast<png_structp>(control[0]);
        auto* info = static_cast<png_infop>(control[1]);
        if (png && info && png_get_io_ptr(png) == FFile && png_get_image_width(png, info) == Image.width &&
            png_get_image_height(png, info) == Image.height)
            FPng = png, FInfo = info;
    }
    // The rows into Buffer (Stride bytes apart); the libpng message for a failure.
    void Finish(png_image& Image, void* Buffer, png_int_32 Stride) {
        if (png_image_finish_read(&Image, nullptr, Buffer, Stride, nullptr) && !FComplete) return;
        if (!FComplete) Refuse(Image);
        // libpng took at least what was read before the stream's buffer was last filled.
        CheckDataAfterRows(FData, FPos - std::min(FPos, ReadAhead));
    }

private:
    // libpng says only "Read Error" where the file ends.
    [[noreturn]] void Refuse(const png_image& Image) const {
        throw EInvalidGraphic(std::string("The png picture cannot be read: ") +
                              (FEnded ? "File is truncated." : Image.message));
    }

    static ssize_t Read(void* Cookie, char* Buffer, std::size_t Size) {
        auto* self = static_cast<TPngStream*>(Cookie);
        if (self->FPng && PngRowsComplete(self->FPng, self->FInfo)) {
            self->FComplete = true;
            return 0;
        }
        const std::size_t n = std::min(Size, self->FData.size() - self->FPos);
        if (n) std::memcpy(Buffer, self->FData.data() + self->FPos, n);
        self->FPos += n;
        self->FEnded = self->FEnded || (n == 0 && Size > 0);
        return ssize_t(n);
    }

    static constexpr std::size_t ReadAhead = std::size_t(64) << 10;

    std::span<const U1> FData;
    std::size_t FPos = 0;
    FILE* FFile = nullptr;
    png_structp FPng = nullptr;
    png_infop FInfo = nullptr;
    bool FComplete = false, FEnded = false;
};

} // namespace

namespace {

// The picture's BGRA pixels with straight alpha into the rows that Prepare
// (width, height) gives: the top row's address and the step to the next row
// down. True when the picture has transparency.
template <class TPrepare> bool ReadPngBgra(std::span<const U1> Data, TPrepare Prepare) {
    CheckPngChunkSizes(Data);
    CheckPngSize(Data);
    TPngStream stream(Data);
    png_image image{};
    stream.Begin(image);
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    U1* top = nullptr;
    std::ptrdiff_t stride = 0;
    try {
        // The size against the data was checked from the file's header; the sides again as libpng read them.
        CheckDecodedSize(image.width, image.height, 0, 0, 0);
        std::tie(top, stride) = Prepare(int(image.width), int(image.height));
        if (InterlacedDeepPng(Data)) {
            png_image_free(&image);
            ReadInterlacedDeepPng(Data, top, stride);
            return alpha;
        }
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    image.format = PNG_FORMAT_BGRA;
    // 16-bit samples without a gAMA or sRGB chunk are sRGB like 8-bit ones, not
    // linear light: they are reduced to 8 bits, not brightened.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // With a negative stride libpng takes the buffer for the bottom row.
    U1* buffer = stride < 0 ? top + std::ptrdiff_t(image.height - 1) * stride : top;
    stream.Finish(image, buffer, png_int_32(stride));
    return alpha;
}

} // namespace

void DecodePngRgba(std::span<const U1> Data, int& Width, int& Height, std::vector<U1>& Bgra) {
    ReadPngBgra(Data, [&](int w, int h) {
        Width = w;
        Height = h;
        Bgra.assign(std::size_t(w) * std::size_t(h) * 4, 0);
        return std::pair<U1*, std::ptrdiff_t>(Bgra.data(), std::ptrdiff_t(w) * 4);
    });
}

bool DecodePngStraight(std::span<const U1> Data, TDBitmap& Picture) {
    Picture.SetSize(0, 0, clNone);
    Picture.Transparent = false;
    Picture.TransparentColor = clNone;
    try {
        return ReadPngBgra(Data, [&](int w, int h) {
            // Every row is decoded into place, or the picture is dropped.
            if (!SizePicture(Picture, U8(w), U8(h))) throw EInvalidGraphic("The picture is too large.");
            return std::pair<U1*, std::ptrdiff_t>(reinterpret_cast<U1*>(Picture.GetPixelAddr(0, 0)),
                                                  -std::ptrdiff_t(Picture.ByteX()));
        });
    } catch (const std::bad_alloc&) {
        NoMemoryFor(Picture);
    } catch (...) {
        Picture.SetSize(0, 0, clNone);
        throw;
    }
}

void DecodePng(std::span<const U1> Data, TDBitmap& Picture) {
    if (DecodePngStraight(Data, Picture))
        KeyTransparency(Picture);
    else
        ClearFourthBytes(Picture);
}

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<U1>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

} // namespace

void EncodePng(const TDBitmap& Picture, std::vector<U1>& Out) {
    if (Picture.Empty()) throw EInvalidGraphic("An empty picture cannot be saved.");
    std::string message;
    std::vector<png_bytep> rows(std::size_t(Picture.Height()));
    for (int y = 0; y < Picture.Height(); ++y)
        rows[std::size_t(y)] = reinterpret_cast<png_bytep>(Picture.GetPixelAddr(0, y));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, PngError, PngWarning);
    if (!png) throw EInvalidGraphic("The png picture cannot be written.");
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw EInvalidGraphic("The png picture cannot be written: " + message);
    }
    png_set_write_fn(png, &Out, PngWrite, PngFlush);
    png_set_IHDR(png, info, png_uint_32(Picture.Width()), png_uint_32(Picture.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (Picture.Transparent && Picture.TransparentColor != clNone) {
        TRGBA c = Picture.ColorToRGBStack(Picture.TransparentColor);
        png_color_16 key{};
        key.red = c.B;
        key.green = c.G;
        key.blue = c.R;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

} // namespace picture_codecs
