#pragma once

// The per-effect pixel loops shared by the bitmap's drawing and blitting
// sources. A pixel is handled as one 32-bit value with its bytes in two 16-bit
// lanes each (bytes 0 and 2, bytes 1 and 3), so every colour byte gets the
// same arithmetic without carries between bytes.

#include "graphics/uDBitmap.h"
#include "graphics/uVectorClones.h"

#include <algorithm>
#include <cstddef>

#include <emmintrin.h>

namespace bitmap_kernels {

constexpr U4 Lanes = 0x00FF00FF;
constexpr U4 ColorBytes = 0x00FFFFFF;
constexpr U4 FourthByte = 0xFF000000;

inline U4 KeepFourth(U4 result, U4 d) {
    return (result & ColorBytes) | (d & FourthByte);
}

// ((16 - N) D + N S + rounding) div 16 on all four bytes.
template <int N, bool Round> inline U4 Mix4(U4 d, U4 s) {
    constexpr U4 r = Round ? 0x00080008 : 0;
    U4 l = (((d & Lanes) * (16 - N) + (s & Lanes) * N + r) >> 4) & Lanes;
    U4 h = ((((d >> 8) & Lanes) * (16 - N) + ((s >> 8) & Lanes) * N + r) >> 4) & Lanes;
    return l | (h << 8);
}

// Ops whose rule is the same on every byte also give Byte, which the run
// kernels use on whole rows (it vectorizes); the fourth byte is put back after.
template <int N, bool Round> struct OpMix {
    static constexpr bool ByteWise = true;
    static U4 Apply(U4 d, U4 s) { return KeepFourth(Mix4<N, Round>(d, s), d); }
    static U1 Byte(U1 d, U1 s) { return U1((U2(d) * (16 - N) + U2(s) * N + (Round ? 8 : 0)) >> 4); }
#ifdef __SSE2__
    // Half and half on 16 bytes: (d + s) div 2 is the rounded-up average less
    // the carry of the odd sums. Other weights take the compiler's vector form
    // of Byte, which runs faster than a widening by hand.
    static __m128i Vector(__m128i d, __m128i s) requires(N == 8 && !Round) {
        return _mm_sub_epi8(_mm_avg_epu8(d, s), _mm_and_si128(_mm_xor_si128(d, s), _mm_set1_epi8(1)));
    }
#endif
};

// No Vector: the compiler's own vector form of the plain loop is tighter for a keyed copy.
struct OpCopy {
    static U4 Apply(U4, U4 s) { return s; }
};

struct OpCopyColor {
    static U4 Apply(U4 d, U4 s) { return KeepFourth(s, d); }
};

struct OpAdd {
    static constexpr bool ByteWise = true;
    static __m128i Vector(__m128i d, __m128i s) { return _mm_adds_epu8(d, s); }
    static U1 Byte(U1 d, U1 s) {
        unsigned v = unsigned(d) + s;
        return U1(v > 255 ? 255 : v);
    }
    static U4 Apply(U4 d, U4 s) {
        U4 l = (d & Lanes) + (s & Lanes);
        U4 h = ((d >> 8) & Lanes) + ((s >> 8) & Lanes);
        U4 lo = l & 0x01000100, ho = h & 0x01000100;
        l = (l | (lo - (lo >> 8))) & Lanes;
        h = (h | (ho - (ho >> 8))) & Lanes;
        return KeepFourth(l | (h << 8), d);
    }
};

struct OpSub {
    static constexpr bool ByteWise = true;
    static __m128i Vector(__m128i d, __m128i s) { return _mm_subs_epu8(d, s); }
    static U1 Byte(U1 d, U1 s) { return U1(d > s ? d - s : 0); }
    static U4 Apply(U4 d, U4 s) {
        U4 l = (d & Lanes) + 0x01000100 - (s & Lanes);
        U4 h = ((d >> 8) & Lanes) + 0x01000100 - ((s >> 8) & Lanes);
        U4 lk = l & 0x01000100, hk = h & 0x01000100;
        l &= (lk - (lk >> 8)) & Lanes;
        h &= (hk - (hk >> 8)) & Lanes;
        return KeepFourth(l | (h << 8), d);
    }
};

template <int Sign> struct OpAround127 {
    static constexpr bool ByteWise = true;
    static U1 Byte(U1 d, U1 s) { return U1(std::clamp(int(d) + Sign * int(s) - Sign * 127, 0, 255)); }
    static U4 Apply(U4 d, U4 s) {
        U4 r = d & FourthByte;
        for (int shift = 0; shift < 24; shift += 8) {
            int v = int((d >> shift) & 0xFF) + Sign * int((s >> shift) & 0xFF) - Sign * 127;
            r |= U4(std::clamp(v, 0, 255)) << shift;
        }
        return r;
    }
};
using OpAdd127 = OpAround127<1>;
using OpSub127 = OpAround127<-1>;

struct OpXorAll {
    static U4 Apply(U4 d, U4 s) { return d ^ s; }
};

struct OpXorColor {
    static U4 Apply(U4 d, U4 s) { return d ^ (s & ColorBytes); }
};

// 255 where a byte of v is below 127, else 0, in the colour bytes.
inline U4 Threshold(U4 v) {
    U4 l = 0x017E017E - (v & Lanes);
    U4 h = 0x017E017E - ((v >> 8) & Lanes);
    U4 lk = l & 0x01000100, hk = h & 0x01000100;
    return ((lk - (lk >> 8)) | ((hk - (hk >> 8)) << 8)) & ColorBytes;
}

struct OpNegDest {
    static constexpr bool ByteWise = true;
    static U1 Byte(U1 d, U1) { return d < 127 ? 255 : 0; }
    static U4 Apply(U4 d, U4) { return Threshold(d) | (d & FourthByte); }
};

struct OpNegSource {
    static constexpr bool ByteWise = true;
    static U1 Byte(U1, U1 s) { return s < 127 ? 255 : 0; }
    static U4 Apply(U4 d, U4 s) { return Threshold(s) | (d & FourthByte); }
};

struct OpNothing {
    static U4 Apply(U4 d, U4) { return d; }
};

// Which pixels a transparent colour protects.
enum class TKey {
    None,
    Dest,      // destination pixels whose colour bytes equal the key
    DestWhole, // destination pixels whose whole value equals the key
    Source     // source pixels whose colour bytes equal the key
};

// n pixels; the source is one pixel repeated when ConstSrc.
using TKernel = void (*)(U4* d, const U4* s, std::size_t n, U4 key);

template <class Op> constexpr bool IsByteWise() {
    if constexpr (requires { Op::ByteWise; })
        return Op::ByteWise;
    else
        return false;
}

// Whole rows of a byte-wise op, in chunks that stay in the first-level cache:
// every byte through Byte, then the fourth bytes put back.
template <class Op, bool ConstSrc> void ByteKernel(U4* d, const U4* s, std::size_t n) {
    constexpr std::size_t Chunk = 64;
    U4 fill[Chunk];
    if constexpr (ConstSrc) std::fill_n(fill, Chunk, s[0]);
    for (std::size_t i = 0; i < n; i += Chunk) {
        std::size_t m = std::min(Chunk, n - i);
        U4 fourth[Chunk];
        for (std::size_t j = 0; j < m; ++j) fourth[j] = d[i + j] & FourthByte;
        U1* db = reinterpret_cast<U1*>(d + i);
        const U1* sb = reinterpret_cast<const U1*>(ConstSrc ? fill : s + i);
        std::size_t j = 0;
        if constexpr (requires(__m128i v) { Op::Vector(v, v); }) {
            // Saturating byte arithmetic is one instruction on 16 bytes.
            for (; j + 16 <= 4 * m; j += 16) {
                __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(db + j));
                __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sb + j));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(db + j), Op::Vector(dv, sv));
            }
        }
        for (; j < 4 * m; ++j) db[j] = Op::Byte(db[j], sb[j]);
        for (std::size_t j = 0; j < m; ++j) d[i + j] = (d[i + j] & ColorBytes) | fourth[j];
    }
}

#ifdef __SSE2__
// Four pixels at a time through Op::Vector, with the fourth bytes put back for
// byte-wise ops and the keyed pixels left alone; the tail goes pixel by pixel.
template <class Op, bool ConstSrc, TKey K> std::size_t VectorKernel(U4* d, const U4* s, std::size_t n, U4 key) {
    const __m128i fourth = _mm_set1_epi32(int(FourthByte));
    const __m128i color = _mm_set1_epi32(int(ColorBytes));
    const __m128i keyv = _mm_set1_epi32(int(key));
    const __m128i fill = _mm_set1_epi32(int(s[0]));
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i sv = ConstSrc ? fill : _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i r = Op::Vector(dv, sv);
        if constexpr (IsByteWise<Op>()) r = _mm_or_si128(_mm_and_si128(r, color), _mm_and_si128(dv, fourth));
        if constexpr (K != TKey::None) {
            __m128i keep;
            if constexpr (K == TKey::Dest) keep = _mm_cmpeq_epi32(_mm_and_si128(dv, color), keyv);
            if constexpr (K == TKey::DestWhole) keep = _mm_cmpeq_epi32(dv, keyv);
            if constexpr (K == TKey::Source) keep = _mm_cmpeq_epi32(_mm_and_si128(sv, color), keyv);
            r = _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, r));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
    }
    return i;
}
#endif

template <class Op, bool ConstSrc, TKey K> void Kernel(U4* d, const U4* s, std::size_t n, U4 key) {
#ifdef __SSE2__
    // Single pixels (as from the fast lines) skip the vector set-up.
    if constexpr (requires(__m128i v) { Op::Vector(v, v); })
        if (n >= 4) {
            const std::size_t done = VectorKernel<Op, ConstSrc, K>(d, s, n, key);
            d += done, n -= done;
            if constexpr (!ConstSrc) s += done;
        }
#endif
    if constexpr (K == TKey::None && IsByteWise<Op>()) {
        if (n >= 16) {
            ByteKernel<Op, ConstSrc>(d, s, n);
            return;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        U4 dv = d[i];
        U4 sv = ConstSrc ? s[0] : s[i];
        bool keep = false;
        if constexpr (K == TKey::Dest) keep = (dv & ColorBytes) == key;
        if constexpr (K == TKey::DestWhole) keep = dv == key;
        if constexpr (K == TKey::Source) keep = (sv & ColorBytes) == key;
        U4 nv = Op::Apply(dv, sv);
        d[i] = keep ? dv : nv;
    }
}

inline void NoKernel(U4*, const U4*, std::size_t, U4) {}

// The rules: Table is the per-pixel rule (rounded sixteenths, xor of all four
// bytes); Fill the area rule (truncated sixteenths, xor of the colour bytes);
// Colour the rotated drawing (truncated, colour bytes only, ef16 included).
enum class TRule { Table, Fill, Color };

template <TRule R, bool ConstSrc, TKey K> TKernel SelectFor(TEffect e, bool negOfSource) {
    constexpr bool Round = R == TRule::Table;
    switch (e) {
    case ef01: return Kernel<OpMix<1, Round>, ConstSrc, K>;
    case ef02: return Kernel<OpMix<2, Round>, ConstSrc, K>;
    case ef03: return Kernel<OpMix<3, Round>, ConstSrc, K>;
    case ef04: return Kernel<OpMix<4, Round>, ConstSrc, K>;
    case ef05: return Kernel<OpMix<5, Round>, ConstSrc, K>;
    case ef06: return Kernel<OpMix<6, Round>, ConstSrc, K>;
    case ef07: return Kernel<OpMix<7, Round>, ConstSrc, K>;
    case ef08: return Kernel<OpMix<8, false>, ConstSrc, K>;
    case ef09: return Kernel<OpMix<9, Round>, ConstSrc, K>;
    case ef10: return Kernel<OpMix<10, Round>, ConstSrc, K>;
    case ef11: return Kernel<OpMix<11, Round>, ConstSrc, K>;
    case ef12: return Kernel<OpMix<12, Round>, ConstSrc, K>;
    case ef13: return Kernel<OpMix<13, Round>, ConstSrc, K>;
    case ef14: return Kernel<OpMix<14, Round>, ConstSrc, K>;
    case ef15: return Kernel<OpMix<15, Round>, ConstSrc, K>;
    case ef16:
        if constexpr (R == TRule::Color)
            return Kernel<OpCopyColor, ConstSrc, K>;
        else
            return Kernel<OpCopy, ConstSrc, K>;
    case efAdd: return Kernel<OpAdd, ConstSrc, K>;
    case efSub: return Kernel<OpSub, ConstSrc, K>;
    case efAdd127: return Kernel<OpAdd127, ConstSrc, K>;
    case efSub127: return Kernel<OpSub127, ConstSrc, K>;
    case efXor:
        if constexpr (R == TRule::Table)
            return Kernel<OpXorAll, ConstSrc, K>;
        else
            return Kernel<OpXorColor, ConstSrc, K>;
    case efNeg:
        if (negOfSource) return Kernel<OpNegSource, ConstSrc, K>;
        return Kernel<OpNegDest, ConstSrc, K>;
    default: return NoKernel;
    }
}

inline TKernel Select(TRule rule, bool constSrc, TKey key, TEffect e, bool negOfSource = false) {
#define BITMAP_SELECT_KEY(R, C)                                                                                        \
    switch (key) {                                                                                                     \
    case TKey::None: return SelectFor<R, C, TKey::None>(e, negOfSource);                                               \
    case TKey::Dest: return SelectFor<R, C, TKey::Dest>(e, negOfSource);                                               \
    case TKey::DestWhole: return SelectFor<R, C, TKey::DestWhole>(e, negOfSource);                                     \
    case TKey::Source: return SelectFor<R, C, TKey::Source>(e, negOfSource);                                           \
    }
    if (rule == TRule::Table) {
        if (constSrc) BITMAP_SELECT_KEY(TRule::Table, true) else BITMAP_SELECT_KEY(TRule::Table, false)
    } else if (rule == TRule::Fill) {
        if (constSrc) BITMAP_SELECT_KEY(TRule::Fill, true) else BITMAP_SELECT_KEY(TRule::Fill, false)
    } else {
        if (constSrc) BITMAP_SELECT_KEY(TRule::Color, true) else BITMAP_SELECT_KEY(TRule::Color, false)
    }
#undef BITMAP_SELECT_KEY
    return NoKernel;
}

// The runs of a bar: Count rows of Width pixels, the first at First and each
// next one Stride bytes on (negative for bottom-up rows).
struct TRows {
    U4* First;
    std::ptrdiff_t Stride;
    int Count;
    std::size_t Width;
    U4* operator[](int y) const { return reinterpret_cast<U4*>(reinterpret_cast<U1*>(First) + y * Stride); }
    // Rows that follow each other in memory (a bar over the full width) as
    // one long run: the loops below treat every pixel alike, in any order.
    TRows Joined() const {
        const std::ptrdiff_t row = std::ptrdiff_t(4 * Width);
        if (Count <= 1 || (Stride != row && Stride != -row)) return *this;
        return {Stride > 0 ? First : (*this)[Count - 1], row, 1, Width * std::size_t(Count)};
    }
};

// The bar loops below see a row as bytes and give every byte the same
// arithmetic with constants that repeat every four bytes, so the compiler
// vectorises them at any width; the constants of the fourth byte leave it as
// it was. A row goes in chunks of BarChunk bytes with the constants of one
// chunk in arrays, then byte by byte.
constexpr std::size_t BarChunk = 64;

inline U1 ColourByte(U4 c, std::size_t j) {
    return j % 4 == 3 ? 0 : U1(c >> (8 * (j % 4)));
}

template <class F> VECTOR_INLINE void ByteRows(const TRows& all, F f) {
    const TRows rows = all.Joined();
    const std::size_t bytes = 4 * rows.Width;
    for (int y = 0; y < rows.Count; ++y) {
        U1* b = reinterpret_cast<U1*>(rows[y]);
        std::size_t j = 0;
        for (; j + BarChunk <= bytes; j += BarChunk)
            for (std::size_t k = 0; k < BarChunk; ++k) b[j + k] = f(b[j + k], k);
        for (std::size_t k = 0; j + k < bytes; ++k) b[j + k] = f(b[j + k], k);
    }
}

// ((16 - N) D + N S) div 16: (D keep + add) div 16 with keep 16, add 0 on the fourth byte.
VECTOR_INLINE void MixRows(const TRows& rows, U4 s, unsigned n) {
    U2 keep[BarChunk], add[BarChunk];
    for (std::size_t k = 0; k < BarChunk; ++k) {
        keep[k] = U2(k % 4 == 3 ? 16 : 16 - n);
        add[k] = U2(ColourByte(s, k) * n);
    }
    ByteRows(rows, [&](U1 d, std::size_t k) { return U1((d * keep[k] + add[k]) >> 4); });
}

// min(D + S, 255) as min(D, 255 - S) + S, which cannot overflow.
VECTOR_INLINE void AddRows(const TRows& rows, U4 s) {
    U1 add[BarChunk], limit[BarChunk];
    for (std::size_t k = 0; k < BarChunk; ++k) add[k] = ColourByte(s, k), limit[k] = U1(255 - add[k]);
    ByteRows(rows, [&](U1 d, std::size_t k) { return U1((d < limit[k] ? d : limit[k]) + add[k]); });
}

// max(D - S, 0) as max(D, S) - S.
VECTOR_INLINE void SubRows(const TRows& rows, U4 s) {
    U1 sub[BarChunk];
    for (std::size_t k = 0; k < BarChunk; ++k) sub[k] = ColourByte(s, k);
    ByteRows(rows, [&](U1 d, std::size_t k) { return U1((d > sub[k] ? d : sub[k]) - sub[k]); });
}

// 255 where D < 127, else 0: below[k] 127 and kept[k] 0 on the colour bytes,
// 0 and 255 on the fourth, which no byte is below.
VECTOR_INLINE void NegRows(const TRows& rows) {
    U1 below[BarChunk], kept[BarChunk];
    for (std::size_t k = 0; k < BarChunk; ++k) below[k] = k % 4 == 3 ? 0 : 127, kept[k] = k % 4 == 3 ? 255 : 0;
    ByteRows(rows, [&](U1 d, std::size_t k) { return U1((d < below[k] ? 255 : 0) | (d & kept[k])); });
}

VECTOR_INLINE void FillRows(const TRows& all, U4 c) {
    const TRows rows = all.Joined();
    for (int y = 0; y < rows.Count; ++y) std::fill_n(rows[y], rows.Width, c);
}

// Pixels whose whole value is the key stay; a select, not a branch.
VECTOR_INLINE void FillRowsKeyed(const TRows& all, U4 c, U4 key) {
    const TRows rows = all.Joined();
    for (int y = 0; y < rows.Count; ++y) {
        U4* d = rows[y];
        for (std::size_t i = 0; i < rows.Width; ++i) d[i] = d[i] == key ? key : c;
    }
}

// The same loops, compiled once per instruction set (uDBitmapKernels.cpp).
void BarMix(const TRows& rows, U4 s, unsigned n);
void BarAdd(const TRows& rows, U4 s);
void BarSub(const TRows& rows, U4 s);
void BarNeg(const TRows& rows);
void BarFill(const TRows& rows, U4 c);
void BarFillKeyed(const TRows& rows, U4 c, U4 key);

inline U4* Row(const TDBitmap& b, int x, int y) {
    return reinterpret_cast<U4*>(b.GetPixelAddr(x, y));
}

} // namespace bitmap_kernels
