#include "graphics/uDBitmapCodecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

namespace picture_codecs {

U8 PicturePixelAllowance(std::size_t Bytes, U8 Ratio) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer learns nothing from zeroing millions of pixels, and would spend
    // most of its time there; the size rules are still exercised at this bound.
    (void)Bytes;
    (void)Ratio;
    return U8(1) << 14;
#else
    // 4-byte pixels addressed with 32-bit sizes.
    return std::min((U8(1) << 20) + U8(Bytes) * Ratio, (U8(1) << 30) - 1);
#endif
}

void CheckDecodedSize(U8 Width, U8 Height, U8 DecodedBytes, std::size_t Bytes, U8 Ratio) {
    if (Width == 0 || Height == 0) throw EInvalidGraphic("The picture is empty.");
    // Four bytes a pixel of the pixels allowed in any case, as a bitmap takes them.
    const U8 allowance = 4 * PicturePixelAllowance(0, 0) + U8(Bytes) * Ratio;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    const U8 pixels = PicturePixelAllowance(0, 0);
#else
    const U8 pixels = (U8(1) << 30) - 1;
#endif
    if (Width > 0x20000000 || Height > 0x40000000 || Width * Height > pixels || DecodedBytes > allowance)
        throw EInvalidGraphic("The picture is too large.");
}

void CheckPictureSize(U8 Width, U8 Height, std::size_t Bytes, U8 Ratio) {
    // A side of 0 holds no pixels whatever the other side says.
    if (Width == 0 || Height == 0) throw EInvalidGraphic("The picture is empty.");
    if (Width > 0x20000000 || Height > 0x40000000 || Width * Height > PicturePixelAllowance(Bytes, Ratio))
        throw EInvalidGraphic("The picture is too large.");
}

namespace {

#if defined(__x86_64__)
// Four pixels a step with one byte shuffle; the pixels done. Each step loads 16
// bytes, so it stops while the last loads would pass the data's end.
__attribute__((target("ssse3"))) std::size_t UnpackShuffled(const U1* Source, std::size_t Step, bool Reversed,
                                                            U4* Target, std::size_t Count) {
    const __m128i order = Step == 3
                              ? (Reversed ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                          : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1))
                              : (Reversed ? _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1)
                                          : _mm_setr_epi8(0, 1, 2, -1, 4, 5, 6, -1, 8, 9, 10, -1, 12, 13, 14, -1));
    const std::size_t rounds = Count * Step < 16 ? 0 : (Count * Step - 16) / (4 * Step) + 1;
    for (std::size_t r = 0; r < rounds; ++r, Source += 4 * Step, Target += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Target), _mm_shuffle_epi8(v, order));
    }
    return rounds * 4;
}

bool HasShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

void UnpackPixels(const U1* Source, std::size_t Step, TSampleOrder Order, PPixel Target, std::size_t Count) {
#if defined(__x86_64__)
    if (HasShuffle()) {
        const std::size_t done =
            UnpackShuffled(Source, Step, Order == TSampleOrder::Reversed, reinterpret_cast<U4*>(Target), Count);
        Source += done * Step;
        Target += done;
        Count -= done;
    }
#endif
    if (Count == 0) return;
    // Four bytes are loaded for each pixel; the last pixel of three bytes may
    // end the data, so it is read byte by byte.
    const std::size_t whole = Step == 4 ? Count : Count - 1;
    auto* t = reinterpret_cast<U4*>(Target);
    if (Order == TSampleOrder::AsPixel) {
        for (std::size_t i = 0; i < whole; ++i, Source += Step) {
            U4 v;
            std::memcpy(&v, Source, 4);
            t[i] = v & 0x00FFFFFFu;
        }
    } else {
        for (std::size_t i = 0; i < whole; ++i, Source += Step) {
            U4 v;
            std::memcpy(&v, Source, 4);
            t[i] = __builtin_bswap32(v) >> 8;
        }
    }
    if (whole == Count) return;
    const bool asPixel = Order == TSampleOrder::AsPixel;
    t[whole] = U4(Source[asPixel ? 0 : 2]) | U4(Source[1]) << 8 | U4(Source[asPixel ? 2 : 0]) << 16;
}

void UnpackRawRows(const TRawPixels& Raw, const U1* Rows, int First, int Count, TDBitmap& Picture) {
    for (int r = First; r < First + Count; ++r, Rows += Raw.RowBytes) {
        PPixel d = Picture.GetPixelAddr(0, Raw.TopFirst ? r : Raw.Height - 1 - r);
        if (Raw.KeepFourth)
            std::memcpy(d, Rows, std::size_t(Raw.Width) * 4);
        else
            UnpackPixels(Rows, Raw.Step, Raw.Order, d, std::size_t(Raw.Width));
    }
}

bool DecodeRawPixels(const TRawPixels& Raw, std::span<const U1> Data, TDBitmap& Picture) {
    Picture.SetSizeForOverwrite(Raw.Width, Raw.Height);
    if (Picture.Empty()) return false;
    UnpackRawRows(Raw, Data.data() + Raw.Offset, 0, Raw.Height, Picture);
    return true;
}

namespace {

// A loop that only clears or copies the bytes of every pixel has no branch worth
// tracing; coverage tracing there only slows the fuzz targets down.
#if defined(__clang__)
#define NO_COVERAGE_TRACE __attribute__((no_sanitize("coverage")))
#else
#define NO_COVERAGE_TRACE
#endif

NO_COVERAGE_TRACE void ClearFourthBytes(TDBitmap& Picture) {
    auto* p = reinterpret_cast<U4*>(Picture.GLData());
    const std::size_t n = std::size_t(Picture.Width()) * std::size_t(Picture.Height());
    for (std::size_t i = 0; i < n; ++i) p[i] &= 0x00FFFFFFu;
}

// The face colour of buttons and menus (in pixel order), where the shipped
// pictures are drawn: edges blended with it look right there.
constexpr U4 PngKeyFirstChoice = 0xD4D0C8;

// Choice, or the nearest colour above it that no opaque pixel has (pixel
// order, three bytes). A picture that has every colour keeps Choice.
U4 FreePngKey(const TRGBA* p, std::size_t n, U4 Choice) {
    bool taken = false;
    for (std::size_t i = 0; i < n && !taken; ++i) taken = p[i].A == 255 && (p[i].C & 0xFFFFFF) == Choice;
    if (!taken) return Choice;
    std::vector<U8> used(std::size_t(1) << 18, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (p[i].A == 255) {
            const U4 c = p[i].C & 0xFFFFFF;
            used[c >> 6] |= U8(1) << (c & 63);
        }
    for (U4 k = 1; k < (U4(1) << 24); ++k) {
        const U4 c = (Choice + k) & 0xFFFFFF;
        if (!((used[c >> 6] >> (c & 63)) & 1)) return c;
    }
    return Choice;
}

// A key in pixel order as a colour.
TColor KeyColor(U4 Key) {
    return TColor((Key & 0xFF00) | ((Key >> 16) & 0xFF) | ((Key & 0xFF) << 16));
}

// Straight alpha in the fourth bytes becomes the picture's transparent colour.
void KeyTransparency(TDBitmap& Picture) {
    auto* p = reinterpret_cast<TRGBA*>(Picture.GLData());
    const std::size_t n = std::size_t(Picture.Width()) * std::size_t(Picture.Height());
    bool transparent = false, partial = false, oneKey = true, haveKey = false;
    U4 key = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const U1 a = p[i].A;
        if (a == 255) continue;
        transparent = true;
        if (a != 0) {
            partial = true;
        } else if (!haveKey) {
            key = p[i].C & 0xFFFFFF;
            haveKey = true;
        } else if ((p[i].C & 0xFFFFFF) != key) {
            oneKey = false;
        }
    }
    // Every pixel opaque: no transparency at all.
    if (!transparent) {
        ClearFourthBytes(Picture);
        return;
    }
    // A colour-keyed picture (a PNG's tRNS) keeps its own colour; otherwise the
    // picture is laid over a colour that none of its opaque pixels has, so
    // drawing it with its transparency skips exactly the transparent pixels.
    key = FreePngKey(p, n, !partial && oneKey && haveKey ? key : PngKeyFirstChoice);
    for (std::size_t i = 0; i < n; ++i) {
        const U4 a = p[i].A;
        if (a == 0) {
            p[i].C = key;
            continue;
        }
        if (a < 255) {
            const U4 k[3] = {key & 0xFF, (key >> 8) & 0xFF, key >> 16};
            p[i].R = U1((p[i].R * a + k[0] * (255 - a) + 127) / 255);
            p[i].G = U1((p[i].G * a + k[1] * (255 - a) + 127) / 255);
            p[i].B = U1((p[i].B * a + k[2] * (255 - a) + 127) / 255);
        }
        p[i].A = 0;
        // A nearly transparent pixel (or any, in a picture of every colour) that
        // comes out as the key moves by one step and stays visible.
        if (p[i].C == key) p[i].R = U1(p[i].R < 255 ? p[i].R + 1 : p[i].R - 1);
    }
    Picture.Transparent = true;
    Picture.TransparentColor = KeyColor(key);
}

} // namespace

// ---- PNG ----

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

U8 Saturated(unsigned __int128 v) {
    return v > ~U8(0) ? ~U8(0) : U8(v);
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

bool PngReadRows(png_structp png, png_infop info, png_bytepp rows, PngMemory* source) {
    source->Info = info;
    if (setjmp(png_jmpbuf(png))) return source->Complete;
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_read_image(png, rows);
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

// The file's chunks in order (Out is replaced), the header made non-interlaced and the first
// image data chunk replaced by WriteData's, the other image data chunks left out.
template <class TWriteData> void CopyPngChunks(std::span<const U1> Data, std::vector<U1>& Out, TWriteData WriteData) {
    Out.assign(Data.begin(), Data.begin() + 8);
    bool wroteData = false;
    for (std::size_t at = 8; at + 12 <= Data.size();) {
        const std::size_t size = BigEndian(Data.data() + at);
        if (size > Data.size() - at - 12) break;
        const U1* type = Data.data() + at + 4;
        const U1* body = type + 4;
        at += size + 12;
        if (std::memcmp(type, "IHDR", 4) == 0 && size == 13) {
            std::vector<U1> header(body, body + size);
            header[12] = PNG_INTERLACE_NONE;
            PutChunk(Out, "IHDR", header.data(), header.size());
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!wroteData) WriteData();
            wroteData = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        } else {
            Out.insert(Out.end(), type - 4, body + size + 4);
        }
    }
    PutChunk(Out, "IEND", nullptr, 0);
}

// The same picture as a non-interlaced file: the full libpng interface joins
// the passes, and every other chunk is kept as it is, so colours, gamma and
// transparency are read as in any non-interlaced file. The rows are stored
// uncompressed, each in a deflate block of its own, and libpng writes them in
// their place in the new file: the file and the picture are all the memory taken.
std::vector<U1> DeinterlacedPng(std::span<const U1> Data) {
    PngReader reader;
    if (!reader.Info) throw EInvalidGraphic("The png picture cannot be read.");
    PngMemory source{Data.data(), Data.size(), 0};
    auto fail = [&] { throw EInvalidGraphic("The png picture cannot be read: " + reader.Message); };
    if (!PngReadHeader(reader.Png, reader.Info, &source)) fail();
    const png_uint_32 h = png_get_image_height(reader.Png, reader.Info);
    // Before the rows are allocated: they must be able to come from the data.
    CheckPngSize(Data);
    const std::size_t rowBytes = png_get_rowbytes(reader.Png, reader.Info);
    // Each row after its block header (5 bytes) and its filter byte (0, none).
    const std::size_t span = rowBytes + 6, streamSize = 2 + span * h + 4;
    std::vector<png_bytep> rows(h);
    std::vector<U1> out;
    if (rowBytes + 1 <= 65535 && streamSize <= 0x7FFFFFFF) {
        std::size_t streamAt = 0;
        out.reserve(Data.size() + streamSize + 12);
        CopyPngChunks(Data, out, [&] {
            PutBigEndian(out, U4(streamSize));
            out.insert(out.end(), {'I', 'D', 'A', 'T'});
            streamAt = out.size();
            out.resize(out.size() + streamSize);
            out.insert(out.end(), 4, 0);
        });
        if (!streamAt) fail();
        U1* stream = out.data() + streamAt;
        stream[0] = 0x78, stream[1] = 0x01;
        for (std::size_t y = 0; y < h; ++y) {
            U1* block = stream + 2 + y * span;
            const std::size_t length = rowBytes + 1;
            block[0] = y + 1 == h ? 1 : 0;
            block[1] = U1(length), block[2] = U1(length >> 8), block[3] = U1(~length), block[4] = U1(~length >> 8);
            block[5] = 0;
            rows[y] = block + 6;
        }
        if (!PngReadRows(reader.Png, reader.Info, rows.data(), &source)) fail();
        uLong check = adler32(0, nullptr, 0);
        for (std::size_t y = 0; y < h; ++y) check = adler32(check, rows[y] - 1, uInt(rowBytes + 1));
        U1* end = stream + 2 + span * h;
        end[0] = U1(check >> 24), end[1] = U1(check >> 16), end[2] = U1(check >> 8), end[3] = U1(check);
        const U4 crc = U4(crc32(crc32(0, stream - 4, 4), stream, uInt(streamSize)));
        U1* crcAt = stream + streamSize;
        crcAt[0] = U1(crc >> 24), crcAt[1] = U1(crc >> 16), crcAt[2] = U1(crc >> 8), crcAt[3] = U1(crc);
        return out;
    }
    // Rows too long for a stored block of their own.
    std::vector<U1> raw((rowBytes + 1) * h, 0);
    for (std::size_t y = 0; y < h; ++y) rows[y] = raw.data() + y * (rowBytes + 1) + 1;
    if (!PngReadRows(reader.Png, reader.Info, rows.data(), &source)) fail();
    std::vector<U1> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_NO_COMPRESSION) != Z_OK) fail();
    // Released before the file is put together: a large picture holds two copies at most.
    std::vector<U1>().swap(raw);
    CopyPngChunks(Data, out, [&] {
        constexpr std::size_t piece = std::size_t(1) << 30;
        for (std::size_t from = 0; from < packedSize; from += piece)
            PutChunk(out, "IDAT", packed.data() + from, std::min<std::size_t>(piece, packedSize - from));
    });
    return out;
}

// The simplified reader takes the file through a stream of ours, which ends
// the reading once libpng has every row of the picture.
class TPngStream {
public:
    explicit TPngStream(std::span<const U1> Data) : FData(Data) {
        FFile = fopencookie(this, "rb", cookie_io_functions_t{Read, nullptr, nullptr, nullptr});
        if (!FFile) throw std::bad_alloc();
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
        if (png_image_finish_read(&Image, nullptr, Buffer, Stride, nullptr) || FComplete) return;
        Refuse(Image);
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

    std::span<const U1> FData;
    std::size_t FPos = 0;
    FILE* FFile = nullptr;
    png_structp FPng = nullptr;
    png_infop FInfo = nullptr;
    bool FComplete = false, FEnded = false;
};

} // namespace

void DecodePngRgba(std::span<const U1> Data, int& Width, int& Height, std::vector<U1>& Bgra) {
    CheckPngChunkSizes(Data);
    CheckPngSize(Data);
    std::vector<U1> plain;
    if (InterlacedDeepPng(Data)) Data = plain = DeinterlacedPng(Data);
    TPngStream stream(Data);
    png_image image{};
    stream.Begin(image);
    try {
        // The size against the data was checked from the file's header; the sides again as libpng read them.
        CheckDecodedSize(image.width, image.height, 0, 0, 0);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    image.format = PNG_FORMAT_BGRA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    Width = int(image.width);
    Height = int(image.height);
    Bgra.assign(std::size_t(Width) * std::size_t(Height) * 4, 0);
    stream.Finish(image, Bgra.data(), 0);
}

void DecodePng(std::span<const U1> Data, TDBitmap& Picture) {
    Picture.SetSize(0, 0, clNone);
    Picture.Transparent = false;
    Picture.TransparentColor = clNone;
    CheckPngChunkSizes(Data);
    CheckPngSize(Data);
    std::vector<U1> plain;
    if (InterlacedDeepPng(Data)) Data = plain = DeinterlacedPng(Data);
    TPngStream stream(Data);
    png_image image{};
    stream.Begin(image);
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    try {
        // The size against the data was checked from the file's header; the sides again as libpng read them.
        CheckDecodedSize(image.width, image.height, 0, 0, 0);
        // Every row is decoded into place, or the picture is dropped.
        Picture.SetSizeForOverwrite(int(image.width), int(image.height));
        if (Picture.Empty()) throw EInvalidGraphic("The picture is too large.");
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    image.format = PNG_FORMAT_BGRA;
    // 16-bit samples without a gAMA or sRGB chunk are sRGB like 8-bit ones, not
    // linear light: they are reduced to 8 bits, not brightened.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // A negative stride: the buffer's first row is the bottom one, as in the bitmap.
    try {
        stream.Finish(image, Picture.GLData(), -png_int_32(Picture.Width()) * 4);
    } catch (...) {
        Picture.SetSize(0, 0, clNone);
        throw;
    }
    if (alpha)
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

// ---- JPEG ----

namespace {

struct JpegErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// Every scan of a progressive picture passes over all blocks of its
// components, whatever few bytes it has: a small file of many scans would keep
// the decoder busy for minutes. Real files have about ten scans.
struct JpegScanBound {
    jpeg_progress_mgr Progress;
    int Scans = 0;
    U8 Blocks = 0;
    // Set once the header told the picture's size.
    U8 BlockLimit = ~U8(0);
};

// Blocks that all scans together may visit: enough for the scan limit in
// pictures of some megapixels, and for sixteen passes over the whole picture in
// larger ones (a common progressive picture makes five or six).
U8 JpegBlockLimit(j_decompress_ptr info) {
    U8 blocks = 0;
    for (int ci = 0; ci < info->num_components; ++ci)
        blocks += U8(info->comp_info[ci].width_in_blocks) * info->comp_info[ci].height_in_blocks;
    return std::max(U8(1) << 26, 16 * blocks);
}

[[noreturn]] void JpegRefuse(j_common_ptr info, const char* message) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->Message, sizeof errors->Message, message, MaxJpegScans);
    std::longjmp(errors->Jump, 1);
}

// The scans of the file counted from its markers, up to one past Limit. libjpeg
// takes the memory of all coefficients of a progressive picture before its first
// scan; counted here first, a small file of many scans is refused before that.
int CountJpegScans(std::span<const U1> d, int Limit) {
    auto isMarker = [](U1 m) { return m != 0x00 && m != 0xFF && (m < 0xD0 || m > 0xD7); };
    int scans = 0;
    std::size_t i = 2;
    while (i < d.size() && scans <= Limit) {
        // Bytes before a marker and fill bytes are skipped, as libjpeg does.
        while (i < d.size() && d[i] != 0xFF) ++i;
        while (i < d.size() && d[i] == 0xFF) ++i;
        if (i + 2 >= d.size()) break;
        const U1 marker = d[i++];
        if (marker == 0xD9) break;
        if (!isMarker(marker) || marker == 0x01) continue;
        i += std::size_t(d[i]) << 8 | d[i + 1];
        if (marker != 0xDA) continue;
        ++scans;
        // The entropy-coded data ends at the first marker other than a restart.
        while (i + 1 < d.size() && !(d[i] == 0xFF && isMarker(d[i + 1]))) ++i;
    }
    return scans;
}

// Called before each step of the input: a new scan is counted before any of its
// data is decoded.
void JpegMonitor(j_common_ptr common) {
    auto* bound = reinterpret_cast<JpegScanBound*>(common->progress);
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number <= bound->Scans) return;
    bound->Scans = info->input_scan_number;
    if (bound->Scans > MaxJpegScans) JpegRefuse(common, "it has more than %d scans");
    for (int i = 0; i < info->comps_in_scan; ++i)
        bound->Blocks += U8(info->cur_comp_info[i]->width_in_blocks) * info->cur_comp_info[i]->height_in_blocks;
    if (bound->Blocks > bound->BlockLimit) JpegRefuse(common, "it has too many scans for its size");
}

void JpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

void JpegSilent(j_common_ptr) {}

JpegErrors* SetUpErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = JpegErrorExit;
    errors.Manager.output_message = JpegSilent;
    errors.Message[0] = 0;
    return &errors;
}

} // namespace

void DecodeJpeg(std::span<const U1> Data, TDBitmap& Picture) {
    Picture.SetSize(0, 0, clNone);
    if (CountJpegScans(Data, MaxJpegScans) > MaxJpegScans)
        throw EInvalidGraphic("The jpeg picture cannot be read: it has more than " + std::to_string(MaxJpegScans) +
                              " scans");
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = &SetUpErrors(errors)->Manager;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        Picture.SetSize(0, 0, clNone);
        throw EInvalidGraphic(std::string("The jpeg picture cannot be read: ") + errors.Message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, Data.data(), static_cast<unsigned long>(Data.size()));
    JpegScanBound bound{};
    bound.Progress.progress_monitor = JpegMonitor;
    info.progress = &bound.Progress;
    jpeg_read_header(&info, TRUE);
    bound.BlockLimit = JpegBlockLimit(&info);
    // Huffman codes take a bit a block at least (64 pixels) in the one scan
    // every block needs; adaptive arithmetic codes may take much less.
    std::string refusal;
    try {
        CheckPictureSize(info.image_width, info.image_height, Data.size(), info.arith_code ? 4096 : 512);
    } catch (const EInvalidGraphic& e) {
        refusal = e.what();
    }
    if (!refusal.empty()) {
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic(refusal);
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    // Every row is decoded into place, so the pixels need no filling first.
    Picture.SetSizeForOverwrite(int(info.output_width), int(info.output_height));
    if (Picture.Empty()) {
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic("The picture is too large.");
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(Picture.GetPixelAddr(0, int(info.output_scanline)));
        if (jpeg_read_scanlines(&info, &row, 1) == 1) continue;
        // A decoder that stops short leaves the remaining rows black, never unset.
        for (int y = int(info.output_scanline); y < Picture.Height(); ++y)
            std::memset(Picture.GetPixelAddr(0, y), 0, std::size_t(Picture.ByteX()));
        break;
    }
    const bool inverted = cmyk && info.saw_Adobe_marker;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk) {
        // Each row was decoded as C, M, Y, K bytes in the pixels' place.
        auto* p = Picture.GLData();
        const std::size_t n = std::size_t(Picture.Width()) * std::size_t(Picture.Height());
        for (std::size_t i = 0; i < n; ++i) {
            U4 c = p[i].R, m = p[i].G, y = p[i].B, k = p[i].A;
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            p[i].B = U1((c * k + 127) / 255);
            p[i].G = U1((m * k + 127) / 255);
            p[i].R = U1((y * k + 127) / 255);
            p[i].A = 0;
        }
        return;
    }
    ClearFourthBytes(Picture);
}

void EncodeJpeg(const TDBitmap& Picture, int Quality, std::vector<U1>& Out) {
    if (Picture.Empty()) throw EInvalidGraphic("An empty picture cannot be saved.");
    struct Buffer {
        unsigned char* Data = nullptr;
        unsigned long Size = 0;
    } buffer;
    jpeg_compress_struct info{};
    JpegErrors errors;
    info.err = &SetUpErrors(errors)->Manager;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer.Data);
        throw EInvalidGraphic(std::string("The jpeg picture cannot be written: ") + errors.Message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer.Data, &buffer.Size);
    info.image_width = JDIMENSION(Picture.Width());
    info.image_height = JDIMENSION(Picture.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(Quality, 1, 100), TRUE);
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(Picture.GetPixelAddr(0, int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Out.insert(Out.end(), buffer.Data, buffer.Data + buffer.Size);
    jpeg_destroy_compress(&info);
    std::free(buffer.Data);
}

// ---- GIF ----

namespace {

struct GifSource {
    const U1* Data;
    std::size_t Size;
    std::size_t Pos;
};

int GifRead(GifFileType* gif, GifByteType* buffer, int length) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(std::size_t(std::max(length, 0)), s->Size - s->Pos);
    if (n) std::memcpy(buffer, s->Data + s->Pos, n);
    s->Pos += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

[[noreturn]] void GifFailed(int error) {
    const char* text = GifErrorString(error);
    throw EInvalidGraphic(std::string("The gif picture cannot be read: ") + (text ? text : "unknown error"));
}

} // namespace

void DecodeGif(std::span<const U1> Data, TDBitmap& Picture) {
    Picture.SetSize(0, 0, clNone);
    Picture.Transparent = false;
    GifSource source{Data.data(), Data.size(), 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, GifRead, &error));
    if (!gif) GifFailed(error);
    int transparentIndex = -1;
    TRGBA declared{};
    bool haveImage = false;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) GifFailed(gif->Error);
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) GifFailed(gif->Error);
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparentIndex = ext[4];
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) GifFailed(gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) GifFailed(gif->Error);
        const GifImageDesc& desc = gif->Image;
        U8 sw = U8(gif->SWidth), sh = U8(gif->SHeight);
        if (sw == 0 || sh == 0) sw = U8(desc.Width), sh = U8(desc.Height);
        // The screen is no data of its own: it may be as large as the data
        // could fill, at most 4096 pixels from each 12-bit code.
        CheckPictureSize(sw, sh, Data.size(), LzwRatio);
        // A frame without pixels leaves the screen as it is.
        if (desc.Width > 0 && desc.Height > 0) CheckPictureSize(U8(desc.Width), U8(desc.Height), Data.size(), LzwRatio);
        // The frame's rows first, as they come: memory grows with the rows read,
        // and a frame whose data ends early is refused before the screen is made.
        const int w = desc.Width, h = desc.Height;
        std::vector<GifPixelType> indexes;
        std::vector<GifPixelType> line(std::size_t(std::max(w, 1)));
        std::vector<int> order;
        if (desc.Interlace) {
            static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = start[pass]; row < h; row += step[pass]) order.push_back(row);
        }
        for (int i = 0; i < h; ++i) {
            if (DGifGetLine(gif.get(), line.data(), w) == GIF_ERROR) GifFailed(gif->Error);
            indexes.insert(indexes.end(), line.begin(), line.begin() + w);
        }
        Picture.SetSizeForOverwrite(int(sw), int(sh));
        if (Picture.Empty()) throw EInvalidGraphic("The picture is too large.");
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        const int colors = map ? map->ColorCount : 0;
        // Fourth byte 255 opaque, 0 transparent, until the transparency is keyed.
        auto colorOf = [&](const ColorMapObject* m, int index) {
            TRGBA c{};
            if (m && index >= 0 && index < m->ColorCount) {
                c.B = m->Colors[index].Red;
                c.G = m->Colors[index].Green;
                c.R = m->Colors[index].Blue;
            }
            c.A = index == transparentIndex ? 0 : 255;
            return c;
        };
        // What the frame does not cover shows through where the picture has
        // transparency, and is the screen's background colour elsewhere.
        declared = colorOf(map, transparentIndex);
        const TRGBA screen = transparentIndex >= 0 ? declared : colorOf(gif->SColorMap, gif->SBackGroundColor);
        std::fill_n(Picture.GLData(), std::size_t(sw * sh), screen);
        TRGBA palette[256];
        for (int i = 0; i < 256; ++i) palette[i] = colorOf(i < colors ? map : nullptr, i);
        for (int i = 0; i < h; ++i) {
            const int y = desc.Top + (desc.Interlace ? order[std::size_t(i)] : i);
            if (y < 0 || y >= Picture.Height()) continue;
            const GifPixelType* s = indexes.data() + std::size_t(i) * std::size_t(w);
            PPixel d = Picture.GetPixelAddr(0, y);
            for (int x = 0; x < w; ++x) {
                const int px = desc.Left + x;
                if (px >= 0 && px < Picture.Width()) d[px] = palette[s[x]];
            }
        }
        haveImage = true;
        break;
    }
    if (!haveImage) throw EInvalidGraphic("The gif file holds no picture.");
    // The transparent pixels take one colour that no opaque pixel has: the
    // declared index's own colour where it is free.
    KeyTransparency(Picture);
    if (transparentIndex >= 0 && !Picture.Transparent) {
        // Declared but unused: still transparent, by a colour that hides nothing.
        auto* p = Picture.GLData();
        const std::size_t n = std::size_t(Picture.Width()) * std::size_t(Picture.Height());
        for (std::size_t i = 0; i < n; ++i) p[i].A = 255;
        Picture.Transparent = true;
        Picture.TransparentColor = KeyColor(FreePngKey(p, n, declared.C & 0xFFFFFF));
        ClearFourthBytes(Picture);
    }
}

namespace {

struct GifWriter {
    static int Write(GifFileType* gif, const GifByteType* data, int length) {
        auto* out = static_cast<std::vector<U1>*>(gif->UserData);
        out->insert(out->end(), data, data + length);
        return length;
    }
};

// Median cut over the colours of a 5-bit-a-channel histogram.
struct TBox {
    int Lo[3], Hi[3];
    U8 Count;
};

std::vector<TRGBA> MedianCut(const std::vector<U4>& histogram, int maxColors) {
    auto channel = [](int index, int c) { return (index >> (10 - 5 * c)) & 31; };
    auto shrink = [&](TBox& box) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        U8 count = 0;
        for (int r = box.Lo[0]; r <= box.Hi[0]; ++r)
            for (int g = box.Lo[1]; g <= box.Hi[1]; ++g)
                for (int b = box.Lo[2]; b <= box.Hi[2]; ++b) {
                    U4 n = histogram[std::size_t((r << 10) | (g << 5) | b)];
                    if (!n) continue;
                    count += n;
                    int v[3] = {r, g, b};
                    for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
                }
        box.Count = count;
        if (count)
            for (int c = 0; c < 3; ++c) box.Lo[c] = lo[c], box.Hi[c] = hi[c];
    };
    (void)channel;
    std::vector<TBox> boxes{TBox{{0, 0, 0}, {31, 31, 31}, 0}};
    shrink(boxes[0]);
    while (int(boxes.size()) < maxColors) {
        // Split the box with the longest side (weighted by its count).
        int best = -1;
        U8 bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            int side = 0;
            for (int c = 0; c < 3; ++c) side = std::max(side, boxes[i].Hi[c] - boxes[i].Lo[c]);
            U8 score = U8(side) * boxes[i].Count;
            if (side > 0 && score > bestScore) bestScore = score, best = int(i);
        }
        if (best < 0) break;
        TBox box = boxes[std::size_t(best)];
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (box.Hi[c] - box.Lo[c] > box.Hi[axis] - box.Lo[axis]) axis = c;
        // The median along the axis.
        std::vector<U8> slice(32, 0);
        for (int r = box.Lo[0]; r <= box.Hi[0]; ++r)
            for (int g = box.Lo[1]; g <= box.Hi[1]; ++g)
                for (int b = box.Lo[2]; b <= box.Hi[2]; ++b) {
                    int v[3] = {r, g, b};
                    slice[std::size_t(v[axis])] += histogram[std::size_t((r << 10) | (g << 5) | b)];
                }
        U8 half = box.Count / 2, sum = 0;
        int cut = box.Lo[axis];
        for (int v = box.Lo[axis]; v < box.Hi[axis]; ++v) {
            sum += slice[std::size_t(v)];
            cut = v;
            if (sum >= half) break;
        }
        TBox a = box, b = box;
        a.Hi[axis] = cut;
        b.Lo[axis] = cut + 1;
        shrink(a);
        shrink(b);
        boxes[std::size_t(best)] = a;
        boxes.push_back(b);
    }
    std::vector<TRGBA> palette;
    for (const TBox& box : boxes) {
        if (!box.Count) continue;
        U8 sums[3] = {0, 0, 0}, count = 0;
        for (int r = box.Lo[0]; r <= box.Hi[0]; ++r)
            for (int g = box.Lo[1]; g <= box.Hi[1]; ++g)
                for (int b = box.Lo[2]; b <= box.Hi[2]; ++b) {
                    U4 n = histogram[std::size_t((r << 10) | (g << 5) | b)];
                    int v[3] = {r, g, b};
                    for (int c = 0; c < 3; ++c) sums[c] += U8(v[c] * 8 + 4) * n;
                    count += n;
                }
        TRGBA c{};
        c.B = U1(sums[0] / count); // red
        c.G = U1(sums[1] / count);
        c.R = U1(sums[2] / count); // blue
        palette.push_back(c);
    }
    return palette;
}

} // namespace

void EncodeGif(const TDBitmap& Picture, std::vector<U1>& Out) {
    if (Picture.Empty()) throw EInvalidGraphic("An empty picture cannot be saved.");
    if (Picture.Width() > 65535 || Picture.Height() > 65535)
        throw EInvalidGraphic("The picture is too large for a gif file.");
    const int w = Picture.Width(), h = Picture.Height();
    std::vector<GifPixelType> indexes(std::size_t(w) * std::size_t(h));
    std::vector<TRGBA> palette;
    // Exact colours when there are few enough.
    {
        std::vector<U4> seen;
        bool few = true;
        for (int y = 0; y < h && few; ++y) {
            const TRGBA* p = Picture.GetPixelAddr(0, y);
            for (int x = 0; x < w && few; ++x) {
                U4 c = p[x].C & 0xFFFFFF;
                auto it = std::lower_bound(seen.begin(), seen.end(), c);
                if (it == seen.end() || *it != c) {
                    if (seen.size() == 256)
                        few = false;
                    else
                        seen.insert(it, c);
                }
            }
        }
        if (few) {
            for (U4 c : seen) {
                TRGBA t;
                t.C = c;
                palette.push_back(t);
            }
            for (int y = 0; y < h; ++y) {
                const TRGBA* p = Picture.GetPixelAddr(0, y);
                for (int x = 0; x < w; ++x)
                    indexes[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                        GifPixelType(std::lower_bound(seen.begin(), seen.end(), p[x].C & 0xFFFFFF) - seen.begin());
            }
        }
    }
    if (palette.empty()) {
        std::vector<U4> histogram(32768, 0);
        for (int y = 0; y < h; ++y) {
            const TRGBA* p = Picture.GetPixelAddr(0, y);
            for (int x = 0; x < w; ++x)
                ++histogram[std::size_t(((p[x].B >> 3) << 10) | ((p[x].G >> 3) << 5) | (p[x].R >> 3))];
        }
        palette = MedianCut(histogram, 256);
        std::vector<int> cache(32768, -1);
        auto nearest = [&](int r, int g, int b) {
            int key = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            if (cache[std::size_t(key)] >= 0) return cache[std::size_t(key)];
            int best = 0, bestD = 1 << 30;
            for (std::size_t i = 0; i < palette.size(); ++i) {
                int dr = r - palette[i].B, dg = g - palette[i].G, db = b - palette[i].R;
                int d = dr * dr + dg * dg + db * db;
                if (d < bestD) bestD = d, best = int(i);
            }
            cache[std::size_t(key)] = best;
            return best;
        };
        // Floyd-Steinberg: the error of each pixel goes 7/16 right, 3/16, 5/16, 1/16 below.
        std::vector<int> err0(std::size_t(w + 2) * 3, 0), err1(std::size_t(w + 2) * 3, 0);
        for (int y = 0; y < h; ++y) {
            std::fill(err1.begin(), err1.end(), 0);
            const TRGBA* p = Picture.GetPixelAddr(0, y);
            for (int x = 0; x < w; ++x) {
                int v[3] = {p[x].B, p[x].G, p[x].R};
                for (int c = 0; c < 3; ++c)
                    v[c] = std::clamp(v[c] + err0[std::size_t(x + 1) * 3 + std::size_t(c)] / 16, 0, 255);
                int i = nearest(v[0], v[1], v[2]);
                indexes[std::size_t(y) * std::size_t(w) + std::size_t(x)] = GifPixelType(i);
                int q[3] = {palette[std::size_t(i)].B, palette[std::size_t(i)].G, palette[std::size_t(i)].R};
                for (int c = 0; c < 3; ++c) {
                    int e = v[c] - q[c];
                    err0[std::size_t(x + 2) * 3 + std::size_t(c)] += e * 7;
                    err1[std::size_t(x) * 3 + std::size_t(c)] += e * 3;
                    err1[std::size_t(x + 1) * 3 + std::size_t(c)] += e * 5;
                    err1[std::size_t(x + 2) * 3 + std::size_t(c)] += e;
                }
            }
            std::swap(err0, err1);
        }
    }
    int bits = 1;
    while ((1 << bits) < int(palette.size())) ++bits;
    std::vector<GifColorType> colors(std::size_t(1) << bits, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i) colors[i] = GifColorType{palette[i].B, palette[i].G, palette[i].R};
    int error = 0;
    GifFileType* gif = EGifOpen(&Out, GifWriter::Write, &error);
    if (!gif) throw EInvalidGraphic("The gif picture cannot be written.");
    ColorMapObject* map = GifMakeMapObject(1 << bits, colors.data());
    bool ok = map && EGifPutScreenDesc(gif, w, h, bits, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indexes.data() + std::size_t(y) * std::size_t(w), w) != GIF_ERROR;
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    if (!ok) throw EInvalidGraphic("The gif picture cannot be written.");
}

// ---- TIFF ----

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
