#include "graphics/uDBitmapCodecs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

EPictureMemory::EPictureMemory(U8 Width, U8 Height)
    : EInvalidGraphic("There is not enough memory for the picture of " + std::to_string(Width) + " x " +
                      std::to_string(Height) + " pixels.") {}

bool SizePicture(TDBitmap& Picture, U8 Width, U8 Height, bool Fill) {
    // The bitmap's own limits: its sides and its 32-bit data size.
    if (Width == 0 || Height == 0 || Width > 0x20000000 || Height > 0x40000000 || Width * Height * 4 >= (U8(1) << 32))
        return false;
    if (Fill)
        Picture.SetSize(int(Width), int(Height), clNone);
    else
        Picture.SetSizeForOverwrite(int(Width), int(Height));
    if (Picture.Empty()) throw EPictureMemory(Width, Height);
    return true;
}

void NoMemoryFor(TDBitmap& Picture) {
    const int w = Picture.Width(), h = Picture.Height();
    Picture.SetSize(0, 0, clNone);
    if (w <= 0 || h <= 0) throw;
    throw EPictureMemory(U8(w), U8(h));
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

// Eight pixels a step: each half of the 32-byte register shuffles four
// pixels, loaded from 4 pixels apart. About a tenth faster than four a step
// into a bitmap's fresh memory.
__attribute__((target("avx2"))) std::size_t UnpackShuffledWide(const U1* Source, std::size_t Step, bool Reversed,
                                                               U4* Target, std::size_t Count) {
    const __m128i half = Step == 3 ? (Reversed ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                                               : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1))
                                   : (Reversed ? _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1)
                                               : _mm_setr_epi8(0, 1, 2, -1, 4, 5, 6, -1, 8, 9, 10, -1, 12, 13, 14, -1));
    const __m256i order = _mm256_broadcastsi128_si256(half);
    // The second half's load reads 16 bytes from 4 pixels on: the steps stop
    // while that load would pass the data's end.
    const std::size_t rounds = Count * Step < 4 * Step + 16 ? 0 : (Count * Step - 4 * Step - 16) / (8 * Step) + 1;
    for (std::size_t r = 0; r < rounds; ++r, Source += 8 * Step, Target += 8) {
        const __m256i v =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Source))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(Source + 4 * Step)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Target), _mm256_shuffle_epi8(v, order));
    }
    return rounds * 8;
}

bool HasWideShuffle() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

void UnpackPixels(const U1* Source, std::size_t Step, TSampleOrder Order, PPixel Target, std::size_t Count) {
#if defined(__x86_64__)
    if (HasWideShuffle()) {
        const std::size_t done =
            UnpackShuffledWide(Source, Step, Order == TSampleOrder::Reversed, reinterpret_cast<U4*>(Target), Count);
        Source += done * Step;
        Target += done;
        Count -= done;
    }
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
    if (!SizePicture(Picture, U8(Raw.Width), U8(Raw.Height))) return false;
    UnpackRawRows(Raw, Data.data() + Raw.Offset, 0, Raw.Height, Picture);
    return true;
}

// A loop that only clears or copies the bytes of every pixel has no branch worth
// tracing; coverage tracing there only slows the fuzz targets down.
#if defined(__clang__)
#define NO_COVERAGE_TRACE __attribute__((no_sanitize("coverage")))
#else
#define NO_COVERAGE_TRACE
#endif

NO_COVERAGE_TRACE void ClearFourthBytes(PPixel Pixels, std::size_t Count) {
    auto* p = reinterpret_cast<U4*>(Pixels);
    std::size_t i = 0;
#if defined(__x86_64__)
    // Four pixels a step, whatever the compiler makes of the plain loop.
    const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= Count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(p + i);
        _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), keep));
    }
#endif
    for (; i < Count; ++i) p[i] &= 0x00FFFFFFu;
}

void ClearFourthBytes(TDBitmap& Picture) {
    ClearFourthBytes(Picture.GLData(), std::size_t(Picture.Width()) * std::size_t(Picture.Height()));
}

// The face colour of buttons and menus (in pixel order), where the shipped
// pictures are drawn: edges blended with it look right there.
namespace {

constexpr U4 PngKeyFirstChoice = 0xD4D0C8;

} // namespace

// Choice, or the nearest colour above it that no opaque pixel has (pixel
// order, three bytes). A picture that has every colour keeps Choice.
U4 FreeKey(const TRGBA* p, std::size_t n, U4 Choice) {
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
    key = FreeKey(p, n, !partial && oneKey && haveKey ? key : PngKeyFirstChoice);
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

} // namespace picture_codecs
