#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapKernels.h"

#include "base/uMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace bitmap_kernels;

namespace {

// Makes dest an exact copy of source: size, pixels and transparency.
void CopyBitmap(TDBitmap& dest, const TDBitmap& source) {
    dest.SetSize(source.Width(), source.Height(), clNone);
    if (dest.Width() == source.Width() && dest.Height() == source.Height() && !source.Empty())
        std::memcpy(dest.GLData(), source.GLData(), std::size_t(source.DataSize()));
    dest.Transparent = source.Transparent;
    dest.TransparentColor = source.TransparentColor;
}

// The source pixels overlapping a target pixel along one axis, with the
// overlap in units (a source pixel is `targetSize` units, a target pixel
// `sourceSize` units long).
struct TSpan {
    int First;
    std::vector<U8> Weights;
};

TSpan Overlaps(U8 index, U8 sourceSize, U8 targetSize) {
    U8 from = index * sourceSize, to = from + sourceSize;
    TSpan span{int(from / targetSize), {}};
    for (U8 m = from / targetSize; m * targetSize < to; ++m) {
        U8 lo = std::max(from, m * targetSize), hi = std::min(to, (m + 1) * targetSize);
        span.Weights.push_back(hi - lo);
    }
    return span;
}

// acc[4m..4m+3] += weight * (R, G, B, transparent) of source pixel m, where
// transparent is 1 for a pixel whose colour bytes equal the key (when keyed).
void AccumulateRowPlain(U4* acc, const TRGBA* s, std::size_t n, U4 weight, bool keyed, U4 key) {
    for (std::size_t m = 0; m < n; ++m, ++s, acc += 4) {
        acc[0] += weight * s->R;
        acc[1] += weight * s->G;
        acc[2] += weight * s->B;
        if (keyed && (s->C & ColorBytes) == key) acc[3] += weight;
    }
}

void AccumulateRow(U4* acc, const TRGBA* s, std::size_t n, U4 weight, bool keyed, U4 key) {
    std::size_t m = 0;
#ifdef __SSE2__
    // Each byte widened to a 32-bit lane whose upper half is 0, so the 16-bit
    // multiply-add gives byte * weight exactly; the fourth byte is replaced by
    // the 0/1 key mark first.
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi32(int(weight));
    const __m128i color = _mm_set1_epi32(int(ColorBytes));
    const __m128i keyv = _mm_set1_epi32(int(key));
    const __m128i mark = _mm_set1_epi32(keyed ? 0x01000000 : 0);
    for (; m + 4 <= n; m += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + m));
        const __m128i c = _mm_and_si128(p, color);
        const __m128i v = _mm_or_si128(c, _mm_and_si128(_mm_cmpeq_epi32(c, keyv), mark));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        const __m128i px[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
                               _mm_unpackhi_epi16(hi, zero)};
        for (int k = 0; k < 4; ++k) {
            __m128i* a = reinterpret_cast<__m128i*>(acc + 4 * (m + k));
            _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_madd_epi16(px[k], w)));
        }
    }
#endif
    AccumulateRowPlain(acc + 4 * m, s + m, n - m, weight, keyed, key);
}

// The wider vector forms of the whole-factor box filter where the processor
// has them (the AVX-512 level's byte and word forms pack the quotients in
// far fewer steps); the default clone is the plain baseline build.

// A reduction by whole factors Fx x Fy: every target pixel is the plain average
// of an Fx x Fy box of source pixels (each with the same weight in the exact
// area sums, so that weight cancels out). The sums of N = Fx * Fy bytes stay
// below 2^16.
struct TBoxReduction {
    int Fx = 1, Fy = 1, Sw = 0, Tw = 0;
    // (sum + N div 2) div N = ((sum + N div 2) * Multiplier) >> 23 exactly:
    // Multiplier = ceil(2^23 / N) exceeds 2^23 / N by e < N, and
    // x * e < 256 N (N - 1) < 2^23 for every x < 256 N while N <= MaxArea;
    // x * Multiplier < 2^31 + 256 N stays within 32 bits.
    U4 Half = 0, Multiplier = 0;
    bool Keyed = false;
    U4 Key = 0;
    // When keyed, the fourth byte of a transparent source pixel counts as 255
    // and of any other as 0, so the fourth byte of a quotient is the rounded
    // 255 * count / N, which grows strictly with the count (N < 255): it is
    // at least Transparent exactly when the count reaches the threshold.
    U1 Transparent = 0;
    static constexpr U4 MaxArea = 181;
};

// Quotients of the boxes of F x Fy pixels, a box of known size.
template <int F, int Fy>
inline __attribute__((always_inline)) void BoxQuotients(U1* q, const U1* const* rows, std::size_t lanes) {
    constexpr U2 n = F * Fy;
    for (std::size_t i = 0; i < lanes; i += 4) {
#pragma GCC unroll 4
        for (int b = 0; b < 4; ++b) {
            U2 s = n / 2;
#pragma GCC unroll 4
            for (int y = 0; y < Fy; ++y)
#pragma GCC unroll 4
                for (int k = 0; k < F; ++k) s = U2(s + rows[y][F * i + 4 * k + b]);
            q[i + b] = U1(s / n);
        }
    }
}

// The columns of rows already summed: lane j of target pixel i from lanes j
// of the F source pixels from F i on.
template <int F>
inline __attribute__((always_inline)) void ColumnQuotients(U1* q, const U2* acc, std::size_t lanes, U4 half,
                                                           U4 multiplier) {
    for (std::size_t i = 0; i < lanes; i += 4) {
#pragma GCC unroll 4
        for (int b = 0; b < 4; ++b) {
            U4 s = half;
#pragma GCC unroll 4
            for (int k = 0; k < F; ++k) s += acc[F * i + 4 * k + b];
            q[i + b] = U1((s * multiplier) >> 23);
        }
    }
}

// Quotients of boxes of any size up to MaxArea: the rows summed first, then
// the columns.
inline __attribute__((always_inline)) void BoxQuotients(U1* q, const U1* const* rows, std::size_t lanes,
                                                        const TBoxReduction& r, U2* acc) {
    const std::size_t fx = std::size_t(r.Fx), sourceLanes = lanes * fx;
    for (std::size_t j = 0; j < sourceLanes; ++j) acc[j] = rows[0][j];
    for (int y = 1; y < r.Fy; ++y) {
        const U1* bytes = rows[y];
        for (std::size_t j = 0; j < sourceLanes; ++j) acc[j] = U2(acc[j] + bytes[j]);
    }
    const U4 half = r.Half, multiplier = r.Multiplier;
    switch (fx) {
    case 1: ColumnQuotients<1>(q, acc, lanes, half, multiplier); break;
    case 2: ColumnQuotients<2>(q, acc, lanes, half, multiplier); break;
    case 3: ColumnQuotients<3>(q, acc, lanes, half, multiplier); break;
    case 4: ColumnQuotients<4>(q, acc, lanes, half, multiplier); break;
    default:
        for (std::size_t i = 0; i < lanes; i += 4)
            for (int b = 0; b < 4; ++b) {
                U4 s = half;
                for (std::size_t k = 0; k < fx; ++k) s += acc[fx * i + 4 * k + b];
                q[i + b] = U1((s * multiplier) >> 23);
            }
    }
}

// One target row from its Fy source rows. acc holds 4 Sw lanes, quotients Tw
// pixels and marked Fy * Sw pixels (used when keyed).
VECTOR_CLONES_V4 void BoxReduceRow(U4* d, const U4* const* sourceRows, const TBoxReduction r, U2* acc, U4* quotients,
                                   U4* marked) {
    constexpr int maxFy = int(TBoxReduction::MaxArea);
    const U1* rows[maxFy];
    for (int y = 0; y < r.Fy; ++y) {
        const U4* row = sourceRows[y];
        if (r.Keyed) {
            const U4 key = r.Key;
            const int n = r.Sw;
            U4* m = marked + std::size_t(y) * std::size_t(n);
            for (int x = 0; x < n; ++x) {
                const U4 c = row[x] & ColorBytes;
                m[x] = c | (c == key ? FourthByte : 0);
            }
            row = m;
        }
        rows[y] = reinterpret_cast<const U1*>(row);
    }
    const std::size_t lanes = std::size_t(r.Tw) * 4;
    U1* q = reinterpret_cast<U1*>(quotients);
    if (r.Fx == 2 && r.Fy == 1)
        BoxQuotients<2, 1>(q, rows, lanes);
    else if (r.Fx == 1 && r.Fy == 2)
        BoxQuotients<1, 2>(q, rows, lanes);
    else if (r.Fx == 2 && r.Fy == 2)
        BoxQuotients<2, 2>(q, rows, lanes);
    else if (r.Fx == 3 && r.Fy == 3)
        BoxQuotients<3, 3>(q, rows, lanes);
    else
        BoxQuotients(q, rows, lanes, r, acc);
    const int tw = r.Tw;
    for (int i = 0; i < tw; ++i) d[i] = KeepFourth(quotients[i], d[i]);
    if (r.Keyed) {
        const U4 key = r.Key, transparent = U4(r.Transparent) << 24;
        for (int i = 0; i < tw; ++i)
            if ((quotients[i] & FourthByte) >= transparent) d[i] = key;
    }
}

} // namespace

void TDBitmap::Resize(U4 newX, U4 newY, const TDBitmap* bmpS, const TInterruptProcedure& interruptProcedure) {
    if (newX == 0 || newY == 0) return;
    if (!bmpS) bmpS = this;
    if (newX > 0x20000000u || newY > 0x40000000u) return;
    int tw = int(newX), th = int(newY);
    if (bmpS->Width() == tw && bmpS->Height() == th) {
        if (bmpS != this) CopyBitmap(*this, *bmpS);
        return;
    }
    if (bmpS->Width() <= 0 || bmpS->Height() <= 0) {
        SetSize(tw, th, clNone);
        return;
    }
    std::unique_ptr<TDBitmap> temp;
    TDBitmap* target = this;
    if (bmpS == this) {
        temp = std::make_unique<TDBitmap>();
        target = temp.get();
    }
    target->SetSize(tw, th, clNone);
    if (target->Width() != tw || target->Height() != th) return;
    target->TransparentColor = bmpS->TransparentColor;
    target->Transparent = bmpS->Transparent;

    const U8 sw = U8(bmpS->Width()), sh = U8(bmpS->Height());
    bool keyed = bmpS->Transparent;
    U4 key = keyed ? bmpS->ColorToRGBStack(bmpS->TransparentColor).C : 0;
    const U8 area = sw * sh;
    // sum / area rounded half up (the sums are not negative), by a
    // reciprocal corrected to the exact quotient: the estimate falls short by
    // at most one, as v * (reciprocal error) stays below 2^64.
    const U8 reciprocal = ~U8(0) / area;
    auto divide = [area, reciprocal](U8 sum) {
        U8 v = sum + area / 2;
        auto q = U8((static_cast<unsigned __int128>(v) * reciprocal) >> 64);
        q += (q + 1) * area <= v;
        return q;
    };

    if (sw % U8(tw) == 0 && sh % U8(th) == 0 && (sw / U8(tw)) * (sh / U8(th)) <= TBoxReduction::MaxArea) {
        TBoxReduction r;
        r.Fx = int(sw / U8(tw));
        r.Fy = int(sh / U8(th));
        r.Sw = int(sw);
        r.Tw = tw;
        const U4 n = U4(r.Fx * r.Fy);
        r.Half = n / 2;
        r.Multiplier = ((U4(1) << 23) + n - 1) / n;
        r.Keyed = keyed;
        r.Key = key;
        // Every source pixel weighs k = tw * th units and the area is k * N:
        // a box is transparent from ceil((area div 2) / k) transparent pixels
        // (at least 1, as area div 2 is here).
        const U8 k = U8(tw) * U8(th);
        const U4 threshold = U4((area / 2 + k - 1) / k);
        r.Transparent = U1((255 * threshold + n / 2) / n);
        std::vector<U2> acc(std::size_t(sw) * 4);
        std::vector<U4> quotients(static_cast<std::size_t>(tw));
        std::vector<U4> marked(keyed ? std::size_t(sw) * std::size_t(r.Fy) : 0);
        std::vector<const U4*> rows(std::size_t(r.Fy));
        for (int c = 0; c < th; ++c) {
            if (interruptProcedure && interruptProcedure(int(S8(c) * 1024 / th))) break;
            for (int y = 0; y < r.Fy; ++y) rows[y] = reinterpret_cast<const U4*>(bmpS->GetPixelAddr(0, c * r.Fy + y));
            BoxReduceRow(reinterpret_cast<U4*>(target->GetPixelAddr(0, c)), rows.data(), r, acc.data(),
                         quotients.data(), marked.data());
        }
        if (temp) CopyBitmap(*this, *temp);
        return;
    }

    std::vector<TSpan> columns(static_cast<std::size_t>(tw));
    for (int i = 0; i < tw; ++i) columns[i] = Overlaps(U8(i), sw, U8(tw));
    // A column sum is at most 255 units of height: 32 bits hold it when the
    // source is not taller than that allows, and a row weight (at most th) fits
    // the 16-bit multiplier of the vector path.
    const bool narrowSums = sh * 255 <= 0xFFFFFFFFu && th <= 0x7FFF;
    auto build = [&]<typename Sum>(std::vector<Sum>& sums) {
        // Per source column: the three colour sums and the transparent weight of
        // the target row being built.
        sums.resize(std::size_t(sw) * 4);
        for (int c = 0; c < th; ++c) {
            if (interruptProcedure && interruptProcedure(int(S8(c) * 1024 / th))) break;
            std::fill(sums.begin(), sums.end(), 0);
            TSpan rows = Overlaps(U8(c), sh, U8(th));
            for (std::size_t k = 0; k < rows.Weights.size(); ++k) {
                U8 wy = rows.Weights[k];
                const TRGBA* s = bmpS->GetPixelAddr(0, rows.First + int(k));
                if constexpr (sizeof(Sum) == 4) {
                    AccumulateRow(sums.data(), s, std::size_t(sw), U4(wy), keyed, key);
                } else {
                    Sum* acc = sums.data();
                    for (U8 m = 0; m < sw; ++m, ++s, acc += 4) {
                        acc[0] += wy * s->R;
                        acc[1] += wy * s->G;
                        acc[2] += wy * s->B;
                        if (keyed && (s->C & ColorBytes) == key) acc[3] += wy;
                    }
                }
            }
            PPixel d = target->GetPixelAddr(0, c);
            for (int i = 0; i < tw; ++i, ++d) {
                const TSpan& col = columns[i];
                U8 t[4] = {0, 0, 0, 0};
                for (std::size_t k = 0; k < col.Weights.size(); ++k) {
                    const Sum* acc = &sums[(std::size_t(col.First) + k) * 4];
                    U8 wx = col.Weights[k];
                    for (int b = 0; b < 4; ++b) t[b] += wx * acc[b];
                }
                // Half or more transparent (and some at all, which matters for a
                // one-pixel source) gives the transparent colour.
                if (keyed && t[3] > 0 && t[3] >= area / 2) {
                    d->C = key;
                    continue;
                }
                d->R = U1(divide(t[0]));
                d->G = U1(divide(t[1]));
                d->B = U1(divide(t[2]));
            }
        }
    };
    if (narrowSums) {
        std::vector<U4> sums;
        build(sums);
    } else {
        std::vector<U8> sums;
        build(sums);
    }
    if (temp) CopyBitmap(*this, *temp);
}

void TDBitmap::SwapUD() {
    if (Empty()) return;
    std::vector<U1> row(static_cast<std::size_t>(FByteX));
    for (int y = 0, z = FHeight - 1; y < z; ++y, --z) {
        U1* a = reinterpret_cast<U1*>(GetPixelAddr(0, y));
        U1* b = reinterpret_cast<U1*>(GetPixelAddr(0, z));
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
}

void TDBitmap::SwapVert() {
    SwapUD();
}

void TDBitmap::SwapHorz() {
    if (Empty()) return;
    for (int y = 0; y < FHeight; ++y) {
        U4* p = Row(*this, 0, y);
        std::reverse(p, p + FWidth);
    }
}

void TDBitmap::RotateX(TEffect effect, int angle) {
    angle &= 1023;
    if (Empty()) return;
    TDBitmap copy;
    CopyBitmap(copy, *this);
    copy.Transparent = false;
    const int w = copy.Width(), h = copy.Height();
    if (angle % 256 != 0) {
        DrawRotated(&copy, 0, angle, effect);
        return;
    }
    if (angle == 256) SetSize(h, w, clNone);
    if (effect == ef00) return;
    // Quarter and half turns map pixel to pixel, so every target pixel that
    // the turned picture covers gets exactly one source pixel.
    for (int y = 0; y < FHeight; ++y) {
        PPixel d = GetPixelAddr(0, y);
        for (int x = 0; x < FWidth; ++x, ++d) {
            int sx, sy;
            switch (angle) {
            case 0: sx = x, sy = y; break;
            case 256: sx = w - 1 - y, sy = x; break;
            case 512: sx = w - 1 - x, sy = h - 1 - y; break;
            default:
                // The turned picture (h x w) centred in the unchanged w x h frame.
                sx = y - (h - w) / 2, sy = (h - 1) - (x - (w - h) / 2);
                break;
            }
            if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
            BlendColorBytes(*d, *copy.GetPixelAddr(sx, sy), effect);
        }
    }
}

TRGBA TDBitmap::GetMixedColor(double x, double y) const {
    TRGBA result{};
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return result;
    double fx0 = std::floor(x), fy0 = std::floor(y);
    int x0 = int(fx0), y0 = int(fy0);
    // The distance from the lower neighbour, also for negative coordinates.
    double fx = x - fx0, fy = y - fy0;
    double sums[4] = {0, 0, 0, 0};
    auto add = [&](int px, int py, double weight) {
        if (!PixelOnBitmap(px, py)) return;
        const TRGBA* p = GetPixelAddr(px, py);
        sums[0] += weight * p->R;
        sums[1] += weight * p->G;
        sums[2] += weight * p->B;
        sums[3] += weight * p->A;
    };
    add(x0, y0, (1 - fx) * (1 - fy));
    add(x0, y0 + 1, (1 - fx) * fy);
    add(x0 + 1, y0, fx * (1 - fy));
    add(x0 + 1, y0 + 1, fx * fy);
    if (sums[0] < 0 || sums[0] > 255) sums[0] = 0;
    U1* bytes = &result.R;
    for (int i = 0; i < 4; ++i) bytes[i] = U1(std::clamp(std::nearbyint(sums[i]), 0.0, 255.0));
    return result;
}
