/*
 * Copies, tiles, counts and recolours pixels straight in the rows of 32-bit bitmaps. The short Bmp
 * overloads and both Texture calls end in the rectangle form of Bmp, which clips against the
 * source's and the destination's clip windows and then either copies raw rows or runs one blend
 * kernel per row. The recolouring methods walk the rows themselves. Their bounds differ:
 * ChangeColor stays within the clip window, while ChangeColor2, Rand and Colors reach the whole
 * bitmap. Histogram passes its result to ColorCount through a counter shared by all bitmaps.
 */
#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapKernels.h"

#include "base/uInterpolationSearch.h"
#include "base/uMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace bitmap_kernels;

namespace {

// One counter serves every bitmap, which lets the const Histogram leave a result behind. A count
// must be finished and read before the next one starts, since Histogram begins by setting it to 0.
U4& ColorCounter() {
    static U4 counter = 0;
    return counter;
}

// Restores the clip window when it goes out of scope.
class TCutWindowKeeper {
public:
    explicit TCutWindowKeeper(TDBitmap& b) : FBitmap(b), FWindow(b.CutWindow()) {}
    ~TCutWindowKeeper() { FBitmap.SetCutWindow(FWindow); }
    TCutWindowKeeper(const TCutWindowKeeper&) = delete;
    TCutWindowKeeper& operator=(const TCutWindowKeeper&) = delete;

private:
    TDBitmap& FBitmap;
    TRect FWindow;
};

// Limits a rectangle to the bitmap; false when nothing is left.
bool ClipToBitmap(const TDBitmap& b, int& x1, int& y1, int& x2, int& y2) {
    // The corners are changed in place and not put in order, so a rectangle with x2 < x1 counts as
    // empty.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, b.Width() - 1);
    y2 = std::min(y2, b.Height() - 1);
    return !b.Empty() && x1 <= x2 && y1 <= y2;
}

} // namespace

void TDBitmap::Bmp(int xd1, int yd1, const TDBitmap* bmpS, int xs1, int ys1, int xs2, int ys2, TEffect effect) {
    if (effect == ef00 || !bmpS || bmpS->Empty() || !FData) return;
    // The clipping runs in 64 bits because sums such as XS2 + XD1 - XS1 could overflow int for
    // coordinates far outside the bitmaps.
    S8 XD1 = xd1, YD1 = yd1, XS1 = xs1, YS1 = ys1, XS2 = xs2, YS2 = ys2;
    // The source's clip window.
    if (XS2 < bmpS->GraphMinX || YS2 < bmpS->GraphMinY) return;
    XS2 = std::min<S8>(XS2, bmpS->GraphMaxX);
    YS2 = std::min<S8>(YS2, bmpS->GraphMaxY);
    // Cutting columns or rows off the source's start moves the destination by the same amount, so
    // the remaining pixels land where they would have without clipping: XS1 = -3 with XD1 = 10
    // becomes XS1 = 0 with XD1 = 13.
    if (XS1 < bmpS->GraphMinX) XD1 += bmpS->GraphMinX - XS1, XS1 = bmpS->GraphMinX;
    if (YS1 < bmpS->GraphMinY) YD1 += bmpS->GraphMinY - YS1, YS1 = bmpS->GraphMinY;
    // The destination's clip window.
    if (XD1 > GraphMaxX) return;
    if (XD1 < GraphMinX) XS1 += GraphMinX - XD1, XD1 = GraphMinX;
    if (XS1 >= bmpS->Width()) return;
    // XS2 + XD1 - XS1 is the destination column of the last source pixel, and any excess over the
    // window comes off XS2. With XS1 = 0, XS2 = 99, XD1 = 60 and GraphMaxX = 127, that column is
    // 159, so XS2 drops by 32 to 67 and columns 60 to 127 are drawn. XS1 and XD1 must be final
    // before this step.
    if (XS2 + XD1 - XS1 > GraphMaxX) XS2 -= XS2 + XD1 - XS1 - GraphMaxX;
    if (XS2 < XS1) return;
    if (YD1 > GraphMaxY) return;
    if (YD1 < GraphMinY) YS1 += GraphMinY - YD1, YD1 = GraphMinY;
    if (YS1 >= bmpS->Height()) return;
    if (YS2 + YD1 - YS1 > GraphMaxY) YS2 -= YS2 + YD1 - YS1 - GraphMaxY;
    if (YS2 < YS1) return;

    bool keyed = bmpS->Transparent && bmpS->TransparentColor != clNone;
    U4 key = keyed ? bmpS->ColorToRGBStack(bmpS->TransparentColor).C : 0;
    std::size_t n = std::size_t(XS2 - XS1 + 1);
    int rows = int(YS2 - YS1 + 1);

    // Within one bitmap the source is read from a copy when the rectangles
    // overlap, so every pixel comes from the unchanged picture.
    std::vector<U4> copy;
    bool overlap = bmpS == this && XD1 <= XS2 && XS1 <= XD1 + S8(n) - 1 && YD1 <= YS2 && YS1 <= YD1 + rows - 1;
    if (overlap) {
        copy.resize(n * std::size_t(rows));
        for (int r = 0; r < rows; ++r) std::memcpy(&copy[n * r], Row(*bmpS, int(XS1), int(YS1) + r), n * 4);
    }
    auto source = [&](int r) -> const U4* { return overlap ? &copy[n * r] : Row(*bmpS, int(XS1), int(YS1) + r); };

    // Full strength without a key needs no blending, so rows are copied with all four bytes, the
    // fourth included.
    if (effect == ef16 && !keyed) {
        for (int r = 0; r < rows; ++r) std::memmove(Row(*this, int(XD1), int(YD1) + r), source(r), n * 4);
        return;
    }
    // Effect and key are the same for the whole call, so the kernel is chosen once. The checks
    // above ensure that n and rows are at least 1 here.
    TKernel kernel = Select(TRule::Fill, false, keyed ? TKey::Source : TKey::None, effect, !keyed);
    for (int r = 0; r < rows; ++r) kernel(Row(*this, int(XD1), int(YD1) + r), source(r), n, key);
}

void TDBitmap::Bmp(int xd1, int yd1, const TDBitmap* bmpS, TEffect effect) {
    if (!bmpS) return;
    Bmp(xd1, yd1, bmpS, 0, 0, bmpS->Width() - 1, bmpS->Height() - 1, effect);
}

void TDBitmap::Bmp(int xd1, int yd1, const TDBitmap* bmpS, const TRect& rectS, TEffect effect) {
    Bmp(xd1, yd1, bmpS, rectS.Left, rectS.Top, rectS.Right, rectS.Bottom, effect);
}

void TDBitmap::Texture(const TDBitmap* bmpS, TEffect effect) {
    Texture(bmpS, CutWindow(), effect);
}

void TDBitmap::Texture(const TDBitmap* bmpS, const TRect& range, TEffect effect) {
    // Bmp clips to this bitmap's window, so the range is set as the window for the duration of the
    // call. The keeper puts the old one back on the early return too.
    TCutWindowKeeper keep(*this);
    // The range clips; it is kept inside the bitmap like every clip window.
    GraphMinX = std::max(range.Left, 0);
    GraphMinY = std::max(range.Top, 0);
    GraphMaxX = std::min(range.Right, FWidth - 1);
    GraphMaxY = std::min(range.Bottom, FHeight - 1);
    if (!bmpS || bmpS->Width() <= 0 || bmpS->Height() <= 0 || GraphMinX > GraphMaxX || GraphMinY > GraphMaxY) return;
    int sw = bmpS->Width(), sh = bmpS->Height();
    // Tiles are aligned to the bitmap's corner, not to the range, so neighbouring ranges join
    // without a seam. With sw = 32 and GraphMinX = 70, c starts at 2, the tile lies at x = 64 and
    // Bmp cuts its first 6 columns. The 64-bit product keeps the end test from overflowing.
    for (int r = GraphMinY / sh; S8(r) * sh <= GraphMaxY; ++r)
        for (int c = GraphMinX / sw; S8(c) * sw <= GraphMaxX; ++c) Bmp(c * sw, r * sh, bmpS, effect);
}

// Counts the distinct colours, ignoring the fourth byte, and gives up as soon as the count exceeds
// limit. Few colours are kept in a sorted array; beyond SortedLimit the picture is counted again
// with one bit per possible colour.
void TDBitmap::Histogram(U4 limit) const {
    U4& counter = ColorCounter();
    counter = 0;
    if (Empty()) return;
    constexpr U4 SortedLimit = 1024;
    // More than SortedLimit colours are counted in the full table, so the
    // sorted array never needs more than SortedLimit + 1 places.
    U8 room = std::min<U8>({U8(limit) + 1, U8(FWidth) * U8(FHeight), SortedLimit + 1});
    std::vector<S4> colors;
    colors.reserve(room);
    bool many = false;
    for (int y = 0; y < FHeight && !many; ++y) {
        const U4* p = Row(*this, 0, y);
        for (int x = 0; x < FWidth; ++x) {
            auto v = static_cast<S4>(p[x] & ColorBytes);
            S4 lo = 0, hi = S4(colors.size()) - 1;
            if (InterpolationSearch(colors, lo, hi, false, v)) continue;
            // The search leaves lo at the place where the missing value belongs, and inserting
            // there keeps the array sorted for the next search.
            colors.insert(colors.begin() + lo, v);
            ++counter;
            // This test comes before the switch to the table, so a limit of 1024 or less never
            // allocates it.
            if (counter > limit) return;
            if (counter > SortedLimit) {
                many = true;
                break;
            }
        }
    }
    if (!many) return;
    // The table pass starts again at the first row, so the colours counted so far must be dropped
    // or they would count twice.
    counter = 0;
    // The table holds 2^24 bits, which is 2 MiB. Colour 130 is bit 2 of word 2.
    std::vector<U8> seen((U8(1) << 24) / 64, 0);
    for (int y = 0; y < FHeight; ++y) {
        const U4* p = Row(*this, 0, y);
        for (int x = 0; x < FWidth; ++x) {
            U4 v = p[x] & ColorBytes;
            U8& word = seen[v >> 6];
            U8 bit = U8(1) << (v & 63);
            if (word & bit) continue;
            word |= bit;
            if (++counter > limit) return;
        }
    }
}

// A result up to limit is exact; limit + 1 means that there are more colours than that. An empty
// bitmap gives 0.
int TDBitmap::ColorCount(U4 limit) const {
    Histogram(limit);
    U4 result = ColorCounter();
    ColorCounter() = 0;
    return static_cast<int>(std::min<U4>(result, 0x7FFFFFFF));
}

// Matching looks at the three colour bytes only, and the pixel's own fourth byte is put back
// beside the new colour.
void TDBitmap::ChangeColor(int x1, int y1, int x2, int y2, TColor c1, TColor c2) {
    if (!FData || x1 > GraphMaxX || y1 > GraphMaxY) return;
    x1 = std::max(x1, GraphMinX);
    y1 = std::max(y1, GraphMinY);
    x2 = std::min(x2, GraphMaxX);
    y2 = std::min(y2, GraphMaxY);
    if (x2 < x1 || y2 < y1 || x2 < 0 || y2 < 0) return;
    U4 from = ColorToRGBStack(c1).C, to = ColorToRGBStack(c2).C;
    for (int y = y1; y <= y2; ++y) {
        U4* p = Row(*this, x1, y);
        for (int x = x1; x <= x2; ++x, ++p)
            if ((*p & ColorBytes) == from) *p = to | (*p & FourthByte);
    }
}

void TDBitmap::ChangeColor(const TRect& rect, TColor c1, TColor c2) {
    ChangeColor(rect.Left, rect.Top, rect.Right, rect.Bottom, c1, c2);
}

void TDBitmap::ChangeColor(TColor c1, TColor c2) {
    ChangeColor(0, 0, FWidth - 1, FHeight - 1, c1, c2);
}

// Both replacements happen in one pass and test the value read before writing, so two colours can
// be exchanged: cs1 = cd2 and cs2 = cd1. Two ChangeColor calls would merge them instead. If cs1
// equals cs2, the first pair wins.
void TDBitmap::ChangeColor2(int x1, int y1, int x2, int y2, TColor cs1, TColor cs2, TColor cd1, TColor cd2) {
    if (!ClipToBitmap(*this, x1, y1, x2, y2)) return;
    U4 s1 = ColorToRGBStack(cs1).C, s2 = ColorToRGBStack(cs2).C;
    U4 d1 = ColorToRGBStack(cd1).C, d2 = ColorToRGBStack(cd2).C;
    for (int y = y1; y <= y2; ++y) {
        U4* p = Row(*this, x1, y);
        for (int x = x1; x <= x2; ++x, ++p) {
            U4 v = *p & ColorBytes;
            if (v == s1)
                *p = d1 | (*p & FourthByte);
            else if (v == s2)
                *p = d2 | (*p & FourthByte);
        }
    }
}

void TDBitmap::ChangeColor2(TColor cs1, TColor cs2, TColor cd1, TColor cd2) {
    ChangeColor2(0, 0, FWidth - 1, FHeight - 1, cs1, cs2, cd1, cd2);
}

// Tints only the grey pixels, those with three equal colour bytes, by scaling the tint with the
// grey value; coloured pixels stay as they are. The shift divides by 256, so white under a tint
// byte of 255 gives 65025 >> 8 = 254.
void TDBitmap::ChangeBW(TColor c) {
    if (!FData) return;
    TRGBA tint = ColorToRGBStack(c);
    int y1 = std::max(GraphMinY, 0), y2 = std::min(GraphMaxY, FHeight - 1);
    for (int y = y1; y <= y2; ++y) {
        PPixel p = GetPixelAddr(0, y);
        for (int x = 0; x < FWidth; ++x, ++p) {
            if (p->R != p->G || p->G != p->B) continue;
            // The grey value is saved first because writing R would otherwise change the factor
            // for G and B.
            unsigned v = p->R;
            p->R = U1((tint.R * v) >> 8);
            p->G = U1((tint.G * v) >> 8);
            p->B = U1((tint.B * v) >> 8);
        }
    }
}

void TDBitmap::Rand(TColor randomColor, const TRect& rect) {
    if (randomColor == clNone) return;
    int x1 = rect.Left, y1 = rect.Top, x2 = std::max(rect.Right - 1, rect.Left), y2 = rect.Bottom;
    if (!ClipToBitmap(*this, x1, y1, x2, y2)) return;
    TRGBA amplitude = ColorToRGBStack(randomColor);
    bool keyed = Transparent && TransparentColor != clNone;
    U4 key = keyed ? ColorToRGBStack(TransparentColor).C : 0;
    const int a[3] = {amplitude.R, amplitude.G, amplitude.B};
    for (int y = y1; y <= y2; ++y) {
        PPixel p = GetPixelAddr(x1, y);
        for (int x = x1; x <= x2; ++x, ++p) {
            if (keyed && (p->C & ColorBytes) == key) continue;
            // The loop reaches R, G and B through one pointer, relying on their being adjacent in
            // TRGBA. An amplitude of 0 leaves its byte alone, and the clamp stops wrapping: 250 +
            // 20 - 5 = 265 becomes 255.
            U1* bytes = &p->R;
            for (int i = 0; i < 3; ++i)
                if (a[i] != 0) bytes[i] = U1(std::clamp(bytes[i] + a[i] - Random(2 * a[i] + 1), 0, 255));
        }
    }
}

// Changes no clip window: it draws a rectangle 4 units wide and high around the point, so (10, 20)
// gives corners (8, 18) and (12, 22).
void TDBitmap::Clip(TFloPoint p, TColor c) {
    Rec(p.X - 2, p.Y - 2, p.X + 2, p.Y + 2, c, ef16, 1.0);
}

void TDBitmap::Colors(const TDBitmap* bmpS, const TRect& rect, int brig, int cont, int gamma, int bw, bool colorR,
                      bool colorG, bool colorB, const TInterruptProcedure& interruptProcedure) {
    if (!bmpS || !FData || bmpS->Empty()) return;
    int x1 = rect.Left, y1 = rect.Top, x2 = rect.Right, y2 = rect.Bottom;
    // Both pictures bound the rectangle: a smaller source is never read past its end.
    if (!ClipToBitmap(*this, x1, y1, x2, y2) || !ClipToBitmap(*bmpS, x1, y1, x2, y2)) return;
    U1 table[256];
    if (bw == 0) {
        // Neutral settings are brig 0, cont 256 and gamma 256, where each entry equals v. Gamma
        // above 256 brightens: 512 gives exponent 0.5 and turns 64 into 128. Contrast then
        // stretches around 127: with brig 10, cont 512 and gamma 256, v = 100 gives 10 + 127 - 54
        // = 83.
        double exponent = 256.0 / (gamma <= 0 ? 1 : gamma);
        for (int v = 0; v < 256; ++v) {
            S8 g = v == 0 ? 0 : S8(std::nearbyint(256.0 * std::pow(v / 256.0, exponent)));
            S8 entry = S8(brig) + 127 + ((g - 127) * cont) / 256;
            table[v] = U1(std::clamp<S8>(entry, 0, 255));
        }
    }
    bool keyed = bmpS->TransparentColor != clNone;
    U4 key = keyed ? bmpS->ColorToRGBStack(bmpS->TransparentColor).C : 0;
    S8 rows = S8(y2) - y1 + 1;
    const S8 w = bw;
    for (int y = y1; y <= y2; ++y) {
        // Progress is reported before each row, so 4 rows give 0, 256, 512 and 768 but never 1024.
        // Stopping leaves the rows already written changed.
        if (interruptProcedure && interruptProcedure(int((S8(y - y1) * 1024) / rows))) return;
        const TRGBA* s = bmpS->GetPixelAddr(x1, y);
        PPixel d = GetPixelAddr(x1, y);
        for (int x = x1; x <= x2; ++x, ++s, ++d) {
            // The pixel is copied before anything is written, so bmpS may be this bitmap itself.
            TRGBA sv = *s;
            if (keyed && (sv.C & ColorBytes) == key) {
                *d = sv;
                // Pixels in the transparent colour are taken over unadjusted, so they still match
                // the key afterwards.
                continue;
            }
            U1 fourth = d->A;
            // A nonzero bw replaces the table and ignores brightness, contrast, gamma and the
            // channel flags. Blue, green and red weigh 4, 7 and 5 sixteenths. At w = 256 all three
            // divisors are 4096 and each channel becomes the same grey: pure green 255 gives
            // 456960 / 4096 = 111. Smaller positive values keep more of the colour, and pixels
            // already grey do not change.
            if (bw != 0) {
                S8 b = sv.R, g = sv.G, r = sv.B;
                S8 ng = (7 * g * 256 + w * (4 * b + 5 * r)) / (1792 + 9 * w);
                S8 nr = (5 * r * 256 + w * (7 * g + 4 * b)) / (1280 + 11 * w);
                S8 nb = (4 * b * 256 + w * (5 * r + 7 * g)) / (1024 + 12 * w);
                d->R = U1(std::clamp<S8>(nb, 0, 255));
                d->G = U1(std::clamp<S8>(ng, 0, 255));
                d->B = U1(std::clamp<S8>(nr, 0, 255));
            } else {
                // A channel whose flag is off is still copied from the source, only without the
                // table.
                d->R = colorB ? table[sv.R] : sv.R;
                d->G = colorG ? table[sv.G] : sv.G;
                d->B = colorR ? table[sv.B] : sv.B;
            }
            d->A = fourth;
        }
    }
}
