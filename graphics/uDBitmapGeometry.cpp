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
