/*
 * Blurs a range of a bitmap by repeated averaging with direct neighbours, by averaging along a
 * short line through each pixel, or by Gaussian weights applied first down columns and then along
 * rows. Ranges have inclusive corners and go through ClipRange before pixels are addressed, since
 * the loops that follow rely on it for their bounds. DirectionalBlur fills uniform records and
 * hands them to ApplyDirectionBitmap; GBlur is GBlurTo with the bitmap as its own target. The line
 * and Gaussian blurs report progress in 1/1024 and stop when the callback returns true, leaving
 * the pixels finished so far in place.
 */
#include "graphics/uBlur.h"
#include "graphics/uDBitmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The range ordered and cut to the bitmap; false when nothing is left.
bool ClipRange(TRect& r, const TDBitmap& b) {
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    // Right and Bottom are inclusive, hence the - 1. A bitmap of width 0 gives Right = -1 against
    // a Left of at least 0, so the result is false.
    r.Right = std::min(r.Right, b.Width() - 1);
    r.Bottom = std::min(r.Bottom, b.Height() - 1);
    return r.Left <= r.Right && r.Top <= r.Bottom;
}

// One averaging pass over R: each pixel becomes the rounded mean of itself and its neighbours in
// the chosen directions, at most five samples. Right, upper and lower neighbours may lie outside R
// but not outside S; the left one comes only from inside R. R must already fit both bitmaps.
void BoxPass(const TDBitmap& S, TDBitmap& D, const TRect& R, bool Horz, bool Vert) {
    const bool keyed = S.Transparent && S.TransparentColor != clNone;
    const U4 key = keyed ? S.ColorToRGBStack(S.TransparentColor).C & 0xFFFFFF : 0;
    for (int y = R.Top; y <= R.Bottom; ++y) {
        const TRGBA* left = nullptr;
        for (int x = R.Left; x <= R.Right; ++x) {
            const TRGBA* p = S.GetPixelAddr(x, y);
            // A key-coloured pixel is not written and does not become left, so the next pixel
            // averages with the last unkeyed one before the gap. Only the three colour bytes are
            // compared.
            if (keyed && (p->C & 0xFFFFFF) == key) continue;
            int sum[3] = {p->R, p->G, p->B};
            int n = 1;
            auto add = [&](const TRGBA* q) {
                sum[0] += q->R;
                sum[1] += q->G;
                sum[2] += q->B;
                ++n;
            };
            if (Horz) {
                if (left) add(left);
                if (x < S.Width() - 1) add(S.GetPixelAddr(x + 1, y));
            }
            if (Vert) {
                if (y < S.Height() - 1) add(S.GetPixelAddr(x, y + 1));
                if (y > 0) add(S.GetPixelAddr(x, y - 1));
            }
            // Read after the sums: in place the left neighbour is the pixel just written.
            left = p;
            PPixel d = D.GetPixelAddr(x, y);
            // Adding n / 2 rounds to nearest: a sum of 13 over 5 samples gives (13 + 2) / 5 = 3,
            // where plain division gives 2.
            d->R = U1((sum[0] + n / 2) / n);
            d->G = U1((sum[1] + n / 2) / n);
            d->B = U1((sum[2] + n / 2) / n);
        }
    }
}

} // namespace

// Runs Interactions passes, the first from BmpS into this bitmap, the later ones back and forth
// between this bitmap and temp.
void TDBitmap::BoxBlur(const TDBitmap* BmpS, TRect& Range, U4 Interactions, bool Horz, bool Vert,
                       const TInterruptProcedure&) {
    if (!BmpS || Interactions == 0) return;
    // Cut to both bitmaps: a range outside either would address memory they do not have.
    TRect r = Range;
    if (!ClipRange(r, *this) || !ClipRange(r, *BmpS)) return;
    TDBitmap temp;
    // Passes write only inside r and skip key-coloured pixels, yet the third pass reads temp at
    // those places and just around r, so temp needs the picture before it is first written.
    temp.FromBitmap(BmpS);
    const TDBitmap* src = BmpS;
    TDBitmap* dst = this;
    for (U4 i = 0; i < Interactions; ++i) {
        BoxPass(*src, *dst, r, Horz, Vert);
        if (i == 0) {
            src = this;
            dst = &temp;
        } else {
            // Here src and dst are this bitmap and temp in some order, so the cast never makes a
            // separate BmpS writable.
            std::swap(const_cast<TDBitmap*&>(src), dst);
        }
    }
    // After the loop src is the bitmap written last. An even number of passes ends in temp: with
    // 2, the passes go BmpS to this, then this to temp, and the result must be copied back.
    if (src == &temp) {
        // The passes ignore the cut window, so the copy back is done with the full rectangle set
        // and the caller's window is restored afterwards.
        TRect keep = CutWindow();
        SetFullRect();
        Bmp(r.Left, r.Top, &temp, r.Left, r.Top, r.Right, r.Bottom, ef16);
        SetCutWindow(keep);
    }
}

void TDBitmap::DirectionalBlur(const TDBitmap* BmpS, TRect& Range, TQuality Quality, double Direction, double Intensity,
                               const TInterruptProcedure& InterruptProcedure) {
    // Every record is the same, so the records cover only the part of the
    // range on this bitmap: a range far beyond it costs no memory.
    TRect inside = Range;
    if (!BmpS || !ClipRange(inside, *this)) return;
    TBlurArray blur;
    blur.SetSize(U4(S8(inside.Right) - inside.Left + 1), U4(S8(inside.Bottom) - inside.Top + 1));
    for (TBlur *b = blur.Data(), *end = b + std::size_t(blur.Width()) * blur.Height(); b < end; ++b) {
        b->Intensity = Intensity;
        b->Direction = Direction;
    }
    // Passing inside rather than Range keeps record (0, 0) on the first pixel blurred, as the
    // records are counted from the corner of the range passed.
    ApplyDirectionBitmap(BmpS, inside, Quality, blur, InterruptProcedure);
}

void TDBitmap::ApplyDirectionBitmap(const TDBitmap* BmpS, TRect& Range, TQuality Quality, const TBlurArray& Bmp2,
                                    const TInterruptProcedure& InterruptProcedure) {
    if (!BmpS || BmpS->Empty()) return;
    TRect r = Range;
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    // Taken before the cut, so records stay tied to the range's own corner: with Left = -5, pixel
    // x = 0 uses record column 5.
    const int left = r.Left, top = r.Top;
    const S8 height = S8(r.Bottom) - r.Top + 1;
    if (!ClipRange(r, *this)) return;
    // Centres the source on this bitmap: widths of 100 and 60 give offX = 20, so x = 20 reads
    // source column 0.
    const int offX = (FWidth - BmpS->Width()) / 2, offY = (FHeight - BmpS->Height()) / 2;
    for (int y = r.Top; y <= r.Bottom; ++y) {
        for (int x = r.Left; x <= r.Right; ++x) {
            const TBlur* b = Bmp2.GetAddrChecked(x - left, y - top);
            PPixel q = GetPixelAddr(x, y);
            // A missing record or a value that is not finite counts as intensity 0, which copies
            // the source pixel, or leaves the target alone where the source has none.
            const double I = b && std::isfinite(b->Intensity) && std::isfinite(b->Direction) ? b->Intensity : 0;
            if (I == 0) {
                if (BmpS->PixelOnBitmap(x - offX, y - offY)) *q = *BmpS->GetPixelAddr(x - offX, y - offY);
                continue;
            }
            const double c = std::cos(b->Direction), s = std::sin(b->Direction);
            // Sampling starts half the intensity behind the pixel and moves one pixel length a
            // step, so the line is centred on it. Direction is in radians.
            double px = x - c * I / 2 - offX, py = y - s * I / 2 - offY;
            double sum[3] = {0, 0, 0}, total = 0;
            for (double j = 0; j < I + 1; ++j, px += c, py += s) {
                TRGBA sample;
                if (Quality == quLow) {
                    double rx = std::nearbyint(px), ry = std::nearbyint(py);
                    // Compared as doubles, because converting a value outside int's range is
                    // undefined. Skipped samples add nothing to total, so the mean covers only
                    // those found.
                    if (rx < 0 || ry < 0 || rx >= BmpS->Width() || ry >= BmpS->Height()) continue;
                    sample = *BmpS->GetPixelAddr(int(rx), int(ry));
                } else {
                    sample = BmpS->GetMixedColor(px, py);
                }
                // Full steps weigh 1 and the last one the fraction left: I = 2.5 takes j = 0 to 3
                // with w = 3.5, 2.5, 1.5 and 0.5, which makes a total of 3.5 if no sample is
                // skipped.
                const double w = I - j + 1;
                if (w >= 1) {
                    sum[0] += sample.R;
                    sum[1] += sample.G;
                    sum[2] += sample.B;
                    total += 1;
                } else {
                    sum[0] += std::nearbyint(sample.R * w);
                    sum[1] += std::nearbyint(sample.G * w);
                    sum[2] += std::nearbyint(sample.B * w);
                    total += w;
                }
            }
            // With no sample taken the pixel keeps its old value, and the division by zero is
            // avoided.
            if (total > 0) {
                const double f = 1 / total;
                q->R = U1(std::clamp(std::nearbyint(sum[0] * f), 0.0, 255.0));
                q->G = U1(std::clamp(std::nearbyint(sum[1] * f), 0.0, 255.0));
                q->B = U1(std::clamp(std::nearbyint(sum[2] * f), 0.0, 255.0));
                q->A = 0;
            }
        }
        if (InterruptProcedure && InterruptProcedure(int((S8(y) - top + 1) * 1024 / height))) return;
    }
}

namespace {

// Weights for offsets -Half to Half, stored at index t + Half. MakeKernel fills only the vector
// for the chosen arithmetic: Float sums to about 1, Integer to about 16384.
struct TKernel {
    int Half = 0;
    std::vector<double> Float; // 2 * Half + 1 weights
    std::vector<S8> Integer;
};

// Computes Gaussian weights for offsets -100 to 100 with radius as the standard deviation, trims
// the light ends and rescales the rest so that brightness is kept.
TKernel MakeKernel(double radius, bool useFPU) {
    TKernel k;
    int j = 100;
    if (useFPU) {
        std::vector<double> w(201);
        double sum = 0;
        for (int t = -100; t <= 100; ++t) sum += w[std::size_t(t + 100)] = std::exp(-(t / radius) * (t / radius) / 2);
        for (double& v : w) v /= sum;
        double tail = 0;
        // Drops the outermost pair while all dropped weight stays under 1/510, less than half a
        // level of 255. Radius 1 ends with j = 3, so 7 weights remain; j never goes below 1.
        while (j > 1 && tail + 2 * w[std::size_t(j + 100)] < 1.0 / 510) {
            tail += 2 * w[std::size_t(j + 100)];
            --j;
        }
        k.Float.assign(w.begin() + (100 - j), w.begin() + (101 + j));
        sum = 0;
        for (double v : k.Float) sum += v;
        for (double& v : k.Float) v /= sum;
    } else {
        const S8 r16 = std::max<S8>(std::llround(radius * 16384), 1);
        std::vector<S8> w(201);
        S8 sum = 0;
        for (int t = -100; t <= 100; ++t) {
            // The distance in radii is rounded to a whole number, so these weights fall in steps:
            // at radius 3, offsets 0 and 1 share b = 0 and offsets 2 to 4 share b = 1.
            const double b = std::nearbyint(double(t) * 16384 / double(r16));
            sum += w[std::size_t(t + 100)] = std::llround(16384 * std::exp(-b * b / 2));
        }
        auto scale = [](std::vector<S8>& v, S8 total) {
            if (total <= 0) return;
            for (S8& x : v) x = (x * 16384 + total / 2) / total;
        };
        scale(w, sum);
        S8 tail = 0;
        // The same trimming in integer units: 32 of 16384 is 1/512.
        while (j > 1 && tail + 2 * w[std::size_t(j + 100)] < 32) {
            tail += 2 * w[std::size_t(j + 100)];
            --j;
        }
        k.Integer.assign(w.begin() + (100 - j), w.begin() + (101 + j));
        sum = 0;
        for (S8 v : k.Integer) sum += v;
        scale(k.Integer, sum);
    }
    k.Half = j;
    return k;
}

// out(i) = sum of w(t) * line(i - t), the index limited to the line.
void Convolve(const std::vector<TRGBA>& line, const TKernel& k, int from, int to, TRGBA* out, bool useFPU) {
    const int n = int(line.size());
    for (int i = from; i <= to; ++i) {
        TRGBA r{};
        if (useFPU) {
            double s[3] = {0, 0, 0};
            for (int t = -k.Half; t <= k.Half; ++t) {
                const TRGBA& p = line[std::size_t(std::clamp(i - t, 0, n - 1))];
                const double w = k.Float[std::size_t(t + k.Half)];
                s[0] += w * p.R;
                s[1] += w * p.G;
                s[2] += w * p.B;
            }
            r.R = U1(std::nearbyint(std::min(s[0], 255.0)));
            r.G = U1(std::nearbyint(std::min(s[1], 255.0)));
            r.B = U1(std::nearbyint(std::min(s[2], 255.0)));
        } else {
            // Starting at 8192, half of 16384, makes the truncating division below round to
            // nearest.
            S8 s[3] = {8192, 8192, 8192};
            for (int t = -k.Half; t <= k.Half; ++t) {
                const TRGBA& p = line[std::size_t(std::clamp(i - t, 0, n - 1))];
                const S8 w = k.Integer[std::size_t(t + k.Half)];
                s[0] += w * p.R;
                s[1] += w * p.G;
                s[2] += w * p.B;
            }
            // Rounded weights can sum to slightly more than 16384, so a white area could pass 255
            // and wrap in the byte without this limit.
            r.R = U1(std::min<S8>(s[0] / 16384, 255));
            r.G = U1(std::min<S8>(s[1] / 16384, 255));
            r.B = U1(std::min<S8>(s[2] / 16384, 255));
        }
        out[i - from] = r;
    }
}

} // namespace

// Writes the blurred range to BmpD, which may be this bitmap. With both directions the rows are
// read from BmpD after the column pass, so near the range's left and right edges its pixels
// outside the range take part and must already hold the picture.
void TDBitmap::GBlurTo(TDBitmap* BmpD, const TRect& Range, double Radius, bool Horz, bool Vert,
                       const TInterruptProcedure& InterruptProcedure, bool UseFPU) {
    // Written as !(Radius > 0) so that NaN is refused too.
    if (Empty() || !(Radius > 0) || !std::isfinite(Radius) || !BmpD) return;
    // The target must have this bitmap's size.
    if (BmpD->Width() != FWidth || BmpD->Height() != FHeight) return;
    // A radius that rounds to 0 in 1/16384 blurs nothing; beyond a million the weights are flat anyway.
    Radius = std::min(Radius, 1e6);
    if (!UseFPU && std::llround(Radius * 16384) == 0) return;
    TRect r = Range;
    if (!ClipRange(r, *this)) return;
    const TKernel kernel = MakeKernel(Radius, UseFPU);
    const int columns = Vert ? r.Right - r.Left + 1 : 0, rows = Horz ? r.Bottom - r.Top + 1 : 0;
    // Progress counts columns and rows together: 75 lines done of 100 + 50 reports 512. With
    // neither direction total is 0, but then no loop runs to divide by it.
    const S8 total = S8(columns) + rows;
    S8 done = 0;
    std::vector<TRGBA> line, out;
    if (Vert) {
        line.resize(std::size_t(FHeight));
        out.resize(std::size_t(r.Bottom - r.Top + 1));
        for (int x = r.Left; x <= r.Right; ++x, ++done) {
            if (InterruptProcedure && InterruptProcedure(int(done * 1024 / total))) return;
            // The whole column is copied, not just the range, so the kernel sees the real pixels
            // beyond the range, and writing back in place cannot disturb its input.
            for (int y = 0; y < FHeight; ++y) line[std::size_t(y)] = *GetPixelAddr(x, y);
            Convolve(line, kernel, r.Top, r.Bottom, out.data(), UseFPU);
            for (int y = r.Top; y <= r.Bottom; ++y) *BmpD->GetPixelAddr(x, y) = out[std::size_t(y - r.Top)];
        }
    }
    if (Horz) {
        const TDBitmap& source = Vert ? *BmpD : *this;
        line.resize(std::size_t(FWidth));
        out.resize(std::size_t(r.Right - r.Left + 1));
        for (int y = r.Top; y <= r.Bottom; ++y, ++done) {
            if (InterruptProcedure && InterruptProcedure(int(done * 1024 / total))) return;
            const TRGBA* p = source.GetPixelAddr(0, y);
            line.assign(p, p + FWidth);
            Convolve(line, kernel, r.Left, r.Right, out.data(), UseFPU);
            std::copy(out.begin(), out.end(), BmpD->GetPixelAddr(r.Left, y));
        }
    }
}

void TDBitmap::GBlur(const TRect& Range, double Radius, bool Horz, bool Vert,
                     const TInterruptProcedure& InterruptProcedure, bool UseFPU) {
    GBlurTo(this, Range, Radius, Horz, Vert, InterruptProcedure, UseFPU);
}
