// The row kernels and the drawing built on them against plain forms of the
// same rules on random pictures: every effect, odd widths, and shapes that
// reach past each edge of the clip window.

#include "graphics/uDBitmapKernels.h"
#include "graphics/uDBitmap.h"

#include "tests/support/BitmapFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace bitmap_kernels;

const TEffect AllEffects[] = {ef01, ef02, ef03, ef04, ef05, ef06,  ef07,  ef08,     ef09,     ef10,  ef11,
                              ef12, ef13, ef14, ef15, ef16, efAdd, efSub, efAdd127, efSub127, efXor, efNeg};

void RandomPicture(TDBitmap& b, int w, int h, std::mt19937& random) {
    b.SetSize(w, h, clNone);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            U4 v = random();
            // Some pixels take the key colour, so keyed kernels meet it.
            if (random() % 8 == 0) v = (v & FourthByte) | 0x00FFFFFF;
            if (random() % 16 == 0) v = 0x00FFFFFF;
            b.GetPixelAddr(x, y)->C = v;
        }
}

// A kernel over n pixels gives what it gives one pixel at a time (where it
// takes the plain per-pixel path) for every rule, source kind and key.
TEST(BitmapKernels, RunsEqualPixelByPixel) {
    std::mt19937 random(11);
    const TRule rules[] = {TRule::Table, TRule::Fill, TRule::Color};
    const TKey keys[] = {TKey::None, TKey::Dest, TKey::DestWhole, TKey::Source};
    for (TRule rule : rules)
        for (bool constSrc : {false, true})
            for (TKey key : keys)
                for (TEffect effect : AllEffects)
                    for (bool negOfSource : {false, true})
                        for (std::size_t n : {1u, 3u, 4u, 5u, 15u, 16u, 17u, 63u, 64u, 65u, 131u}) {
                            std::vector<U4> d(n), s(n);
                            for (std::size_t i = 0; i < n; ++i) {
                                d[i] = random(), s[i] = random();
                                if (i % 5 == 0) d[i] = (d[i] & FourthByte) | 0x00123456;
                                if (i % 7 == 0) s[i] = (s[i] & FourthByte) | 0x00123456;
                                if (i % 9 == 0) d[i] = 0x00123456;
                            }
                            const TKernel kernel = Select(rule, constSrc, key, effect, negOfSource);
                            std::vector<U4> run = d, single = d;
                            kernel(run.data(), s.data(), n, 0x00123456);
                            for (std::size_t i = 0; i < n; ++i)
                                kernel(&single[i], constSrc ? s.data() : &s[i], 1, 0x00123456);
                            ASSERT_EQ(run, single) << "rule " << int(rule) << " const " << constSrc << " key "
                                                   << int(key) << " effect " << int(effect) << " n " << n;
                        }
}

// The area rule, byte by byte: truncated sixteenths, saturating sums, the
// fourth byte kept; an ef16 fill over a transparent colour spares that colour.
U4 PlainFill(U4 d, U4 s, TEffect effect) {
    U4 r = d & FourthByte;
    for (int shift = 0; shift < 24; shift += 8) {
        const int db = int((d >> shift) & 0xFF), sb = int((s >> shift) & 0xFF);
        int v = db;
        if (effect >= ef01 && effect <= ef15) {
            const int n = effect - ef00;
            v = (db * (16 - n) + sb * n) >> 4;
        } else if (effect == efAdd) {
            v = std::min(db + sb, 255);
        } else if (effect == efSub) {
            v = std::max(db - sb, 0);
        } else if (effect == efNeg) {
            v = db < 127 ? 255 : 0;
        }
        r |= U4(v) << shift;
    }
    return r;
}

struct BarCase {
    TEffect Effect;
    bool Transparent;
};

TEST(BitmapKernels, BarsEqualThePlainRuleInsideTheClipWindow) {
    std::mt19937 random(12);
    const BarCase cases[] = {{ef08, false}, {ef05, false},  {efAdd, false}, {ef16, true},   {ef08, true},
                             {ef01, false}, {ef15, true},   {efAdd, true},  {ef16, false},  {ef15, false},
                             {ef11, false}, {efSub, false}, {efSub, true},  {efNeg, false}, {efNeg, true}};
    for (const BarCase& c : cases)
        for (int round = 0; round < 60; ++round) {
            const int w = 1 + int(random() % 41), h = 1 + int(random() % 9);
            TDBitmap b;
            RandomPicture(b, w, h, random);
            b.Transparent = c.Transparent;
            b.TransparentColor = clWhite;
            // A clip window inside the picture, and a bar that may pass any of its edges.
            const TRect cut{int(random() % w), int(random() % h), w - 1 - int(random() % 3), h - 1};
            b.SetCutWindow(cut);
            const TRect clip = b.CutWindow();
            const int x1 = int(random() % (w + 6)) - 3, x2 = int(random() % (w + 6)) - 3;
            const int y1 = int(random() % (h + 6)) - 3, y2 = int(random() % (h + 6)) - 3;
            const std::vector<U4> before = Pixels(b);
            const TColor color = TColor(random() & 0xFFFFFF);
            const U4 s = b.ColorToRGBStack(color).C;
            const U4 key = b.ColorToRGBStack(clWhite).C;
            b.Bar(x1, y1, x2, y2, color, c.Effect);
            const std::vector<U4> after = Pixels(b);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const U4 d = before[std::size_t(y * w + x)];
                    const bool inside =
                        x >= std::max(std::min(x1, x2), clip.Left) && x <= std::min(std::max(x1, x2), clip.Right) &&
                        y >= std::max(std::min(y1, y2), clip.Top) && y <= std::min(std::max(y1, y2), clip.Bottom);
                    U4 expected = d;
                    if (inside) {
                        const bool keyed = c.Transparent;
                        const bool spared = keyed && (c.Effect == ef16 ? d == key : (d & ColorBytes) == key);
                        if (!spared) expected = c.Effect == ef16 ? s : PlainFill(d, s, c.Effect);
                    }
                    ASSERT_EQ(after[std::size_t(y * w + x)], expected)
                        << "effect " << int(c.Effect) << " at " << x << "," << y << " size " << w << "x" << h;
                }
        }
}

// The bar loops as the test compiles them (the baseline instruction set) and
// as the library dispatches them (the widest the processor has), on bottom-up
// rows of every width around the loops' chunk, against the plain rule.
struct RowsCase {
    std::string Name;
    void (*Inline)(const TRows&, U4 c, U4 key);
    void (*Dispatched)(const TRows&, U4 c, U4 key);
    U4 (*Plain)(U4 d, U4 c, U4 key);
};

template <unsigned N> RowsCase MixCase() {
    return {"mix " + std::to_string(N), [](const TRows& r, U4 c, U4) { MixRows(r, c, N); },
            [](const TRows& r, U4 c, U4) { BarMix(r, c, N); },
            [](U4 d, U4 c, U4) { return PlainFill(d, c, TEffect(ef00 + N)); }};
}

TEST(BitmapKernels, BarRowLoopsEqualThePlainRuleAtEveryWidth) {
    const RowsCase cases[] = {
        MixCase<1>(),
        MixCase<5>(),
        MixCase<8>(),
        MixCase<15>(),
        {"add", [](const TRows& r, U4 c, U4) { AddRows(r, c); }, [](const TRows& r, U4 c, U4) { BarAdd(r, c); },
         [](U4 d, U4 c, U4) { return PlainFill(d, c, efAdd); }},
        {"sub", [](const TRows& r, U4 c, U4) { SubRows(r, c); }, [](const TRows& r, U4 c, U4) { BarSub(r, c); },
         [](U4 d, U4 c, U4) { return PlainFill(d, c, efSub); }},
        {"neg", [](const TRows& r, U4, U4) { NegRows(r); }, [](const TRows& r, U4, U4) { BarNeg(r); },
         [](U4 d, U4, U4) { return PlainFill(d, 0, efNeg); }},
        {"fill", [](const TRows& r, U4 c, U4) { FillRows(r, c); }, [](const TRows& r, U4 c, U4) { BarFill(r, c); },
         [](U4, U4 c, U4) { return c; }},
        {"keyed fill", [](const TRows& r, U4 c, U4 key) { FillRowsKeyed(r, c, key); },
         [](const TRows& r, U4 c, U4 key) { BarFillKeyed(r, c, key); },
         [](U4 d, U4 c, U4 key) { return d == key ? d : c; }},
    };
    std::mt19937 random(15);
    constexpr int Rows = 3;
    // Rows padded on both sides, which the loops must not touch, and rows that
    // follow each other in memory, which they may join into one run.
    for (const std::size_t margin : {5u, 0u})
        for (const RowsCase& c : cases)
            for (std::size_t w : {1u, 2u, 7u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 63u, 64u, 65u, 130u}) {
                const std::size_t pitch = w + 2 * margin;
                std::vector<U4> before(pitch * Rows);
                for (U4& v : before) v = random() % 4 == 0 ? 0x00FFFFFF : U4(random());
                // Byte values at both ends of the range, where the saturating forms turn.
                const U4 colour = w % 3 == 0 ? 0x00FF00FF : w % 3 == 1 ? 0x0001FE80 : random() & ColorBytes;
                const U4 key = 0x00FFFFFF;
                std::vector<U4> inlined = before, dispatched = before, expected = before;
                auto rowsOf = [&](std::vector<U4>& pixels) {
                    return TRows{&pixels[(Rows - 1) * pitch + margin], -std::ptrdiff_t(4 * pitch), Rows, w};
                };
                c.Inline(rowsOf(inlined), colour, key);
                c.Dispatched(rowsOf(dispatched), colour, key);
                for (int y = 0; y < Rows; ++y)
                    for (std::size_t x = 0; x < w; ++x) {
                        U4& v = expected[std::size_t(y) * pitch + margin + x];
                        v = c.Plain(v, colour, key);
                    }
                ASSERT_EQ(inlined, expected) << c.Name << " width " << w << " margin " << margin;
                ASSERT_EQ(dispatched, expected) << c.Name << " width " << w << " margin " << margin;
            }
}

// Bresenham's line, pixel by pixel through the one-pixel kernel.
void PlainLine(TDBitmap& b, int x1, int y1, int x2, int y2, TColor color, TEffect effect) {
    const U4 c = b.ColorToRGBStack(color).C;
    const TKernel blend = Select(TRule::Table, true, TKey::None, effect);
    const TRect clip = b.CutWindow();
    auto plot = [&](S8 x, S8 y) {
        if (x >= clip.Left && x <= clip.Right && y >= clip.Top && y <= clip.Bottom)
            blend(reinterpret_cast<U4*>(b.GetPixelAddr(int(x), int(y))), &c, 1, 0);
    };
    const S8 dx = std::llabs(S8(x2) - x1), dy = std::llabs(S8(y2) - y1);
    if (dy < dx) {
        S8 x = x1, y = y1, xe = x2;
        if (x1 > x2) x = x2, y = y2, xe = x1;
        const S8 step = ((x1 > x2) != (y1 < y2)) ? 1 : -1;
        for (S8 e = 2 * dy - dx; x <= xe; ++x) {
            plot(x, y);
            if (e < 0)
                e += 2 * dy;
            else
                y += step, e += 2 * (dy - dx);
        }
    } else {
        S8 y = y1, x = x1, ye = y2;
        if (y1 > y2) y = y2, x = x2, ye = y1;
        const S8 step = ((y1 > y2) != (x1 < x2)) ? 1 : -1;
        for (S8 e = 2 * dx - dy; y <= ye; ++y) {
            plot(x, y);
            if (e < 0)
                e += 2 * dx;
            else
                x += step, e += 2 * (dx - dy);
        }
    }
}

// The thick form by its offsets, each through the plain line.
void PlainThickLine(TDBitmap& b, int x1, int y1, int x2, int y2, TColor color, TEffect effect, int width) {
    width = std::max(width, 1);
    if (x1 != x2 && y1 != y2) return;
    if (x1 == x2 && y1 > y2) std::swap(y1, y2);
    if (y1 == y2 && x1 > x2) std::swap(x1, x2);
    for (int i = -((width - 1) / 2); i <= width / 2; ++i) {
        const int a = std::abs(i);
        if (x1 == x2)
            PlainLine(b, x1 + i, y1 - a, x2 + i, y2 + a, color, effect);
        else
            PlainLine(b, x1 - a, y1 + i, x2 + a, y2 + i, color, effect);
    }
}

TEST(BitmapKernels, FastLinesEqualThePlainLine) {
    std::mt19937 random(13);
    for (TEffect effect : AllEffects) {
        for (int round = 0; round < 150; ++round) {
            const int w = 1 + int(random() % 97), h = 1 + int(random() % 83);
            TDBitmap fast, plain;
            RandomPicture(fast, w, h, random);
            plain.SetSize(w, h, clNone);
            std::copy_n(fast.GLData(), std::size_t(w) * h, plain.GLData());
            TRect cut{int(random() % 4), int(random() % 4), w - 1 - int(random() % 4), h - 1 - int(random() % 4)};
            // Now and then a window off the middle of the picture, which may be empty.
            if (random() % 8 == 0) cut = {int(random() % w), int(random() % h), int(random() % w), int(random() % h)};
            fast.SetCutWindow(cut);
            plain.SetCutWindow(cut);
            // Ends up to a picture's size beyond each edge, so every edge clips
            // some lines; some much further out, where a walk from the end would
            // take long to come in.
            const int far = random() % 16 == 0 ? 300 : 1;
            int x1 = int(random() % (3 * w)) - w, x2 = int(random() % (3 * w)) - w;
            int y1 = int(random() % (3 * h)) - h, y2 = int(random() % (3 * h)) - h;
            x1 *= far, y1 *= far;
            switch (random() % 8) {
            case 0: x2 = x1; break;                                         // vertical
            case 1: y2 = y1; break;                                         // horizontal
            case 2: x2 = x1, y2 = y1; break;                                // one point
            case 3: y2 = y1 + (x2 - x1) * (random() % 2 ? 1 : -1); break;   // diagonal
            case 4: y2 = y1 + (x2 - x1) / 2 + int(random() % 3) - 1; break; // slope near one half, with ties
            case 5: {
                // Runs of a chosen length along rows, columns or diagonals,
                // each of which has a path of its own.
                const int k = 2 + int(random() % 10), sign = random() % 2 ? 1 : -1;
                switch (random() % 3) {
                case 0: y2 = y1 + sign * (x2 - x1) / k; break;
                case 1: x2 = x1 + sign * (y2 - y1) / k; break;
                default: y2 = y1 + sign * (x2 - x1) * k / (k + 1); break;
                }
                break;
            }
            default: break;
            }
            // White as well, which some effects blend by a shorter formula.
            const TColor color = random() % 4 == 0 ? clWhite : TColor(random() & 0xFFFFFF);
            fast.LineFast(x1, y1, x2, y2, color, effect);
            PlainLine(plain, x1, y1, x2, y2, color, effect);
            ASSERT_EQ(Pixels(fast), Pixels(plain)) << "effect " << int(effect) << " line " << x1 << "," << y1 << " - "
                                                   << x2 << "," << y2 << " size " << w << "x" << h;
            // The thick form on an axis line through the same ends.
            const int width = int(random() % 5);
            if (random() % 2)
                y2 = y1;
            else
                x2 = x1;
            fast.LineFast(x1, y1, x2, y2, color, effect, width);
            PlainThickLine(plain, x1, y1, x2, y2, color, effect, width);
            ASSERT_EQ(Pixels(fast), Pixels(plain))
                << "effect " << int(effect) << " width " << width << " line " << x1 << "," << y1 << " - " << x2 << ","
                << y2 << " size " << w << "x" << h;
        }
    }
}

// The box filter with 64-bit sums throughout, as the resampling defines it.
void PlainResize(TDBitmap& target, const TDBitmap& source, int tw, int th) {
    target.SetSize(tw, th, clNone);
    const U8 sw = U8(source.Width()), sh = U8(source.Height()), area = sw * sh;
    const bool keyed = source.Transparent;
    const U4 key = keyed ? source.ColorToRGBStack(source.TransparentColor).C : 0;
    auto weight = [](U8 t, U8 sourceSize, U8 targetSize, U8 m) {
        const U8 from = t * sourceSize, to = from + sourceSize;
        const U8 lo = std::max(from, m * targetSize), hi = std::min(to, (m + 1) * targetSize);
        return hi > lo ? hi - lo : 0;
    };
    for (int c = 0; c < th; ++c)
        for (int i = 0; i < tw; ++i) {
            U8 t[4] = {0, 0, 0, 0};
            for (U8 y = 0; y < sh; ++y) {
                const U8 wy = weight(U8(c), sh, U8(th), y);
                if (wy == 0) continue;
                for (U8 x = 0; x < sw; ++x) {
                    const U8 wx = weight(U8(i), sw, U8(tw), x);
                    if (wx == 0) continue;
                    const TRGBA* p = source.GetPixelAddr(int(x), int(y));
                    t[0] += wx * wy * p->R;
                    t[1] += wx * wy * p->G;
                    t[2] += wx * wy * p->B;
                    if (keyed && (p->C & ColorBytes) == key) t[3] += wx * wy;
                }
            }
            TRGBA* d = target.GetPixelAddr(i, c);
            if (keyed && t[3] > 0 && t[3] >= area / 2) {
                d->C = key;
                continue;
            }
            d->C = 0;
            d->R = U1((t[0] + area / 2) / area);
            d->G = U1((t[1] + area / 2) / area);
            d->B = U1((t[2] + area / 2) / area);
        }
}

TEST(BitmapKernels, ResizeEqualsThePlainBoxFilter) {
    std::mt19937 random(14);
    for (int round = 0; round < 80; ++round) {
        const int sw = 1 + int(random() % 29), sh = 1 + int(random() % 23);
        const int tw = 1 + int(random() % 37), th = 1 + int(random() % 31);
        TDBitmap source, fast, plain;
        RandomPicture(source, sw, sh, random);
        source.Transparent = round % 3 == 0;
        source.TransparentColor = clWhite;
        fast.Resize(U4(tw), U4(th), &source);
        PlainResize(plain, source, tw, th);
        ASSERT_EQ(fast.Width(), tw);
        ASSERT_EQ(fast.Height(), th);
        // The target's fourth bytes are not part of the result.
        std::vector<U4> a = Pixels(fast), b = Pixels(plain);
        for (U4& v : a) v &= ColorBytes;
        for (U4& v : b) v &= ColorBytes;
        ASSERT_EQ(a, b) << sw << "x" << sh << " to " << tw << "x" << th << " keyed " << source.Transparent;
    }
}

// Reductions by whole factors in each axis, and sizes just off a whole
// multiple, on pictures where about half the pixels are transparent in some
// rounds, so box counts land on both sides of the half.
TEST(BitmapKernels, WholeFactorResizeEqualsThePlainBoxFilter) {
    struct Case {
        int Sw, Sh, Tw, Th;
    };
    const Case cases[] = {
        {14, 10, 7, 5},  {15, 12, 5, 4}, {18, 3, 9, 3},  {3, 18, 3, 9},    {18, 14, 6, 7},
        {12, 12, 3, 3},  {20, 6, 4, 2},  {26, 26, 2, 2}, {28, 13, 2, 1},   {2, 2, 1, 1},
        {280, 1, 40, 1}, {39, 1, 3, 1},  {6, 5, 3, 5},   {15, 11, 7, 5},   {16, 9, 5, 4},
        {19, 3, 9, 3},   {181, 2, 1, 1}, {182, 1, 1, 1}, {66, 34, 33, 17}, {67, 36, 33, 12},
        {9, 5, 3, 5},    {27, 9, 9, 3},  {16, 28, 4, 7}, {3, 34, 3, 2},    {34, 3, 2, 3},
    };
    std::mt19937 random(15);
    for (const Case& c : cases)
        for (int round = 0; round < 4; ++round) {
            TDBitmap source, fast, plain;
            RandomPicture(source, c.Sw, c.Sh, random);
            const bool dense = round >= 2;
            if (dense)
                for (int y = 0; y < c.Sh; ++y)
                    for (int x = 0; x < c.Sw; ++x)
                        if (random() % 2) source.GetPixelAddr(x, y)->C = (random() & FourthByte) | 0x00FFFFFF;
            source.Transparent = round % 2 == 1;
            source.TransparentColor = clWhite;
            // The target's fourth bytes are not written, so they keep what was there.
            fast.SetSize(c.Tw, c.Th, clNone);
            for (int y = 0; y < c.Th; ++y)
                for (int x = 0; x < c.Tw; ++x) fast.GetPixelAddr(x, y)->C = random();
            const std::vector<U4> before = Pixels(fast);
            fast.Resize(U4(c.Tw), U4(c.Th), &source);
            PlainResize(plain, source, c.Tw, c.Th);
            ASSERT_EQ(fast.Width(), c.Tw);
            ASSERT_EQ(fast.Height(), c.Th);
            const std::vector<U4> a = Pixels(fast), b = Pixels(plain);
            for (std::size_t i = 0; i < a.size(); ++i) {
                const bool key = source.Transparent && b[i] == 0x00FFFFFF;
                ASSERT_EQ(a[i], key ? b[i] : b[i] | (before[i] & FourthByte))
                    << c.Sw << "x" << c.Sh << " to " << c.Tw << "x" << c.Th << " keyed " << source.Transparent
                    << " dense " << dense << " pixel " << i;
            }
        }
}

// Every sum a box of N pixels can have, for each colour byte, rounds as the
// exact area sums do: (k * sum + area div 2) div area with k = target width *
// target height units a source pixel and area = k * N.
TEST(BitmapKernels, WholeFactorResizeRoundsEverySum) {
    struct Case {
        int Fx, Fy, Tw;
    };
    const Case cases[] = {{2, 1, 64},
                          {1, 3, 63},
                          {2, 2, 64},
                          {3, 3, 65},
                          {5, 1, 31},
                          {3, 4, 64},
                          {5, 5, 63},
                          {13, 13, 64},
                          {12, 15, 63},
                          {181, 1, 64},
                          // Past the largest box whose quotient the shortcut keeps exact.
                          {6, 31, 64}};
    for (const Case& c : cases) {
        const int n = c.Fx * c.Fy, sums = 255 * n + 1;
        const int th = (sums + c.Tw - 1) / c.Tw;
        TDBitmap source, target;
        source.SetSize(c.Fx * c.Tw, c.Fy * th, clBlack);
        // Box b gets sum b in byte 0, the largest sum less b in byte 1 and
        // 7 b (mod all sums) in byte 2, each spread over its pixels in order.
        auto sumOf = [&](int box, int byte) {
            return byte == 0 ? box : byte == 1 ? sums - 1 - box : int((7 * S8(box)) % sums);
        };
        for (int box = 0; box < sums; ++box) {
            const int bx = box % c.Tw, by = box / c.Tw;
            for (int byte = 0; byte < 3; ++byte) {
                int left = sumOf(box, byte);
                for (int k = 0; k < n; ++k) {
                    const int v = std::min(left, 255);
                    left -= v;
                    U1* p = &source.GetPixelAddr(bx * c.Fx + k % c.Fx, by * c.Fy + k / c.Fx)->R;
                    p[byte] = U1(v);
                }
            }
        }
        target.Resize(U4(c.Tw), U4(th), &source);
        ASSERT_EQ(target.Height(), th);
        const U8 k = U8(c.Tw) * U8(th), area = k * U8(n);
        for (int box = 0; box < sums; ++box) {
            const U1* p = &target.GetPixelAddr(box % c.Tw, box / c.Tw)->R;
            for (int byte = 0; byte < 3; ++byte)
                ASSERT_EQ(int(p[byte]), int((k * U8(sumOf(box, byte)) + area / 2) / area))
                    << c.Fx << "x" << c.Fy << " box " << box << " byte " << byte;
        }
    }
}

} // namespace
