#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapKernels.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

using namespace bitmap_kernels;

namespace {

TGPColor Opaque(TRGBA c) {
    return c.C | 0xFF000000u;
}

// A blend of one pixel with the line's colour: the effects lines mostly use
// inline, the rest through the shared kernel.
struct THalfBlend {
    // (d + s) div 2 on each colour byte as (d and s) + (d xor s) div 2, the
    // fourth byte of S all ones so that d's own comes out unchanged.
    U4 S;
    void operator()(U4* p) const {
        const U4 d = *p;
        *p = (d & S) + (((d ^ S) >> 1) & 0x007F7F7F);
    }
    // The blend where on is all ones, the pixel written back unchanged where
    // it is 0.
    void Maybe(U4* p, U4 on) const {
        const U4 d = *p;
        *p = d ^ ((((d & S) + (((d ^ S) >> 1) & 0x007F7F7F)) ^ d) & on);
    }
    void Row(U4* p, S8 n) const {
        for (S8 i = 0; i < n; ++i) (*this)(p + i); // vectorises
    }
};

// The same for white: d + (255 - d) div 2 on each colour byte, which never
// carries into the next.
struct TWhiteHalfBlend {
    void operator()(U4* p) const {
        const U4 d = *p;
        *p = d + ((~d >> 1) & 0x007F7F7F);
    }
    void Maybe(U4* p, U4 on) const {
        const U4 d = *p;
        *p = d + ((~d >> 1) & 0x007F7F7F & on);
    }
    void Row(U4* p, S8 n) const {
        for (S8 i = 0; i < n; ++i) (*this)(p + i); // vectorises
    }
};

struct TCopyBlend {
    U4 C;
    void operator()(U4* p) const { *p = C; }
    void Maybe(U4* p, U4 on) const { *p ^= (*p ^ C) & on; }
    void Row(U4* p, S8 n) const { std::fill_n(p, n, C); }
};

struct TKernelBlend {
    TKernel Blend;
    U4 C;
    void operator()(U4* p) const { Blend(p, &C, 1, 0); }
    void Maybe(U4* p, U4 on) const {
        const U4 d = *p;
        U4 v = d;
        Blend(&v, &C, 1, 0);
        *p = d ^ ((v ^ d) & on);
    }
    void Row(U4* p, S8 n) const { Blend(p, &C, std::size_t(n), 0); }
};

// The pixels a line may touch: the clip window and the pixel at (x, y) as
// Base[x + y * RowStep].
struct TLineTarget {
    U4* Base;
    std::ptrdiff_t RowStep;
    int MinX, MinY, MaxX, MaxY;
};

using S16 = __int128;

// Where Bresenham's walk stands before a step: the pixel's offset and the error.
struct TWalkState {
    std::ptrdiff_t At;
    S8 E;
};

// The walk of a slanted line with major length a and minor length b
// (0 < b <= a): step i lies i along the major axis and floor((2b i + a) / 2a)
// along the minor one, with error 2b (i + 1) - a - 2a k. In closed form the
// ends of a clipped line and the middle of a long one come from a division
// instead of a walk. Ends far outside the bitmap need 128 bits.
template <class T> struct TSlantedWalk {
    U4* Base;
    S8 A, B;
    std::ptrdiff_t At0, MajorStep, MinorStep;

    S8 Minor(S8 i) const { return S8((T(2 * B) * i + A) / (2 * A)); }
    TWalkState State(S8 i) const {
        const S8 k = Minor(i);
        return {At0 + std::ptrdiff_t(i) * MajorStep + std::ptrdiff_t(k) * MinorStep,
                S8(T(2 * B) * (i + 1) - A - T(2 * A) * k)};
    }
    // The first step whose minor offset reaches k, a + 1 when none does.
    S8 FirstReaching(S8 k) const {
        if (k <= 0) return 0;
        if (k > B) return A + 1;
        const T i = (T(2 * A) * k - A + 2 * B - 1) / (2 * B);
        return i > A ? A + 1 : S8(i);
    }
    // The last step whose minor offset is at most k, -1 when none is.
    S8 LastNotPast(S8 k) const {
        if (k < 0) return -1;
        if (k >= B) return A;
        const T i = (T(2 * A) * k + A - 1) / (2 * B);
        return i > A ? A : S8(i);
    }
};

// Steps first..last of the walk, unchecked. The two halves walk side by side:
// each step's error waits on the one before, and two such chains keep the
// processor busy where one would leave it waiting.
template <class T, class TBlend> void WalkSteps(const TSlantedWalk<T>& w, S8 first, S8 last, TBlend blend) {
    const S8 n = last - first + 1, half = n / 2;
    if (n <= 0) return;
    TWalkState p = w.State(first), q = w.State(first + half);
    // Branch-free: the minor steps follow no pattern a predictor could learn.
    const std::ptrdiff_t diagStep = w.MajorStep + w.MinorStep, minorStep = w.MinorStep;
    const S8 diagInc = 2 * w.B - 2 * w.A, major2 = 2 * w.A;
    auto step = [&](TWalkState& s) {
        const S8 stay = s.E >> 63; // all ones while the error is negative
        s.At += diagStep - (minorStep & stay);
        s.E += diagInc + (major2 & stay);
    };
    for (S8 i = 0; i < half; ++i) {
        blend(w.Base + p.At);
        blend(w.Base + q.At);
        step(p);
        step(q);
    }
    if (n > 2 * half) blend(w.Base + q.At);
}

// Asks for the cache line of the pixel n on from p, to be written. The pixel
// may lie outside the bitmap, where a prefetch does nothing, so the address is
// formed as a number rather than a pointer.
inline void Prefetch(const U4* p, std::ptrdiff_t n) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(n * 4)), 1);
}

// Runs from p on: q pixels (side by side in a row, through the blend's row
// form, when InRow is set), one more where the remainder carries, then across
// to the next.
// FixedQ, when not 0, is q known when compiling, so that the short runs of
// most lines blend without a loop.
template <bool InRow, S8 FixedQ, class TBlend>
void Runs(U4* p, S8 count, S8 q, S8 r, S8 rest, S8 m2, std::ptrdiff_t runStep, std::ptrdiff_t crossStep, TBlend blend) {
    if constexpr (FixedQ != 0) q = FixedQ;
    const std::ptrdiff_t tail = q * runStep, across = tail + crossStep;
    const S8 wrap = rest - m2;
    // Each run lies in cache lines of its own, each pixel of a column run in
    // one; the lines of the run a few runs on are asked for while this one
    // blends.
    const std::ptrdiff_t ahead = 4 * across;
    for (; count > 0; --count) {
        if constexpr (InRow) {
            Prefetch(p, ahead);
            Prefetch(p, ahead + q);
            blend.Row(p, q);
        } else {
            for (S8 i = 0; i <= q; ++i) Prefetch(p, ahead + i * runStep);
            for (S8 i = 0; i < q; ++i) blend(p + i * runStep);
        }
        // The run has q + 1 pixels where the remainder wraps. A select keeps
        // the chain from run to run short.
        const S8 wrapped = r + wrap, longer = ~(wrapped >> 63);
        r = wrapped < 0 ? r + rest : wrapped;
        blend.Maybe(p + tail, U4(longer));
        p += across + (runStep & longer);
    }
}

// Steps first..last as runs of pixels side by side. Below half the diagonal
// (a >= 2b) a run keeps one minor offset and runs along the major axis; above
// it a run keeps one count of steps without a minor move and runs along the
// diagonal. Either way run j starts at step floor((2a j - a - t) / 2m) + 1 (m
// = b and t = 1, or m = a - b and t = 0 for Bresenham's ties the other way
// round), so runs hold Q or Q + 1 pixels where 2a = 2m Q + R, and the
// remainder of that division, carried from run to run, tells which. Each run
// blends Q pixels in one loop of a length fixed for the line and its optional
// last pixel without a branch (written back unchanged when it has none), so no
// run costs a mispredicted branch. The clipped ends, part runs, walk step by step.
template <class T, class TBlend> void WalkRuns(const TSlantedWalk<T>& w, S8 first, S8 last, TBlend blend) {
    const std::ptrdiff_t diagStep = w.MajorStep + w.MinorStep;
    if (w.A == w.B) {
        std::ptrdiff_t at = w.State(first).At;
        for (S8 n = last - first + 1; n > 0; --n, at += diagStep) blend(w.Base + at);
        return;
    }
    const bool diagonal = w.A < 2 * w.B;
    const S8 m = diagonal ? w.A - w.B : w.B, t = diagonal ? 0 : 1;
    const S8 kFirst = w.Minor(first), kLast = w.Minor(last);
    const S8 jFirst = diagonal ? first - kFirst : kFirst, jLast = diagonal ? last - kLast : kLast;
    if (jLast - jFirst < 3) {
        WalkSteps(w, first, last, blend);
        return;
    }
    const S8 a2 = 2 * w.A, m2 = 2 * m, q = a2 / m2, rest = a2 % m2;
    auto runStart = [&](S8 j) { return S8((T(a2) * j - w.A - t) / m2) + 1; };
    // The last whole run walks too, so that the pixel past each run and the
    // start of the next one lie inside the window.
    const S8 start = runStart(jFirst + 1), end = runStart(jLast - 1);
    WalkSteps(w, first, start - 1, blend);
    WalkSteps(w, end, last, blend);
    const S8 r = S8((T(a2) * (jFirst + 1) - w.A - t) % m2);
    const S8 kStart = diagonal ? start - (jFirst + 1) : jFirst + 1;
    U4* p = w.Base + (w.At0 + std::ptrdiff_t(start) * w.MajorStep + std::ptrdiff_t(kStart) * w.MinorStep);
    const std::ptrdiff_t runStep = diagonal ? diagStep : w.MajorStep, crossStep = diagonal ? -w.MinorStep : w.MinorStep;
    const S8 count = jLast - jFirst - 2;
    auto runs = [&]<bool InRow>(std::bool_constant<InRow>) {
        switch (q) {
        case 1: Runs<InRow, 1>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        case 2: Runs<InRow, 2>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        case 3: Runs<InRow, 3>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        case 4: Runs<InRow, 4>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        case 5: Runs<InRow, 5>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        case 6: Runs<InRow, 6>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        case 7: Runs<InRow, 7>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        case 8: Runs<InRow, 8>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        default: Runs<InRow, 0>(p, count, q, r, rest, m2, runStep, crossStep, blend); break;
        }
    };
    if (runStep == 1)
        runs(std::true_type());
    else
        runs(std::false_type());
}

// A vertical or slanted line, clipped once, then walked unchecked.
template <class TBlend> void WalkLine(const TLineTarget& t, int x1, int y1, int x2, int y2, TBlend blend) {
    if (x1 == x2) {
        if (x1 < t.MinX || x1 > t.MaxX) return;
        if (y1 > y2) std::swap(y1, y2);
        y1 = std::max(y1, t.MinY);
        y2 = std::min(y2, t.MaxY);
        for (std::ptrdiff_t at = x1 + y1 * t.RowStep, n = y2 - y1 + 1; n > 0; --n, at += t.RowStep) blend(t.Base + at);
        return;
    }
    const S8 dx = std::llabs(S8(x2) - x1), dy = std::llabs(S8(y2) - y1);
    // x-major below the diagonal, y-major on and above it; the walk starts at
    // the end with the smaller major coordinate.
    const bool xMajor = dy < dx;
    if (xMajor ? x1 > x2 : y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    const S8 a = xMajor ? dx : dy, b = xMajor ? dy : dx;
    const S8 m0 = xMajor ? x1 : y1, n0 = xMajor ? y1 : x1, n1 = xMajor ? y2 : x2;
    const S8 minM = xMajor ? t.MinX : t.MinY, maxM = xMajor ? t.MaxX : t.MaxY;
    const S8 minN = xMajor ? t.MinY : t.MinX, maxN = xMajor ? t.MaxY : t.MaxX;
    const S8 nStep = n1 > n0 ? 1 : -1;
    const S8 kLo = nStep > 0 ? minN - n0 : n0 - maxN, kHi = nStep > 0 ? maxN - n0 : n0 - minN;
    const std::ptrdiff_t at0 = std::ptrdiff_t(x1) + std::ptrdiff_t(y1) * t.RowStep;
    const std::ptrdiff_t majorStep = xMajor ? 1 : t.RowStep, minorStep = xMajor ? nStep * t.RowStep : nStep;
    auto walk = [&]<class T>(T) {
        const TSlantedWalk<T> w{t.Base, a, b, at0, majorStep, minorStep};
        const S8 first = std::max({S8(0), minM - m0, w.FirstReaching(kLo)});
        const S8 last = std::min({a, maxM - m0, w.LastNotPast(kHi)});
        if (first <= last) WalkRuns(w, first, last, blend);
    };
    // 2a k and 2b i stay within 64 bits unless an end lies far outside.
    if (a < (S8(1) << 30))
        walk(S8());
    else
        walk(S16());
}

} // namespace

bool TDBitmap::ClipToCutWindow(int& x1, int& y1, int& x2, int& y2) const {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 > GraphMaxX) return true;
    if (x1 < GraphMinX) x1 = GraphMinX;
    if (y1 > GraphMaxY) return true;
    if (y1 < GraphMinY) y1 = GraphMinY;
    if (x2 < GraphMinX) return true;
    if (x2 > GraphMaxX) x2 = GraphMaxX;
    if (x1 > x2) return true;
    if (y2 < GraphMinY) return true;
    if (y2 > GraphMaxY) y2 = GraphMaxY;
    return y1 > y2;
}

void TDBitmap::LineFast(int x1, int y1, int x2, int y2, TColor color, TEffect effect) {
    if (!FData || effect == ef00) return;
    const U4 c = ColorToRGBStack(color).C;
    const TKernel blend = Select(TRule::Table, true, TKey::None, effect);
    if (y1 == y2 && x1 != x2) {
        if (y1 < GraphMinY || y1 > GraphMaxY) return;
        if (x1 > x2) std::swap(x1, x2);
        x1 = std::max(x1, GraphMinX);
        x2 = std::min(x2, GraphMaxX);
        if (x1 > x2) return;
        blend(Row(*this, x1, y1), &c, std::size_t(x2 - x1) + 1, 0);
        return;
    }
    const TLineTarget t{
        reinterpret_cast<U4*>(FData), -std::ptrdiff_t(FByteX / 4), GraphMinX, GraphMinY, GraphMaxX, GraphMaxY};
    switch (effect) {
    case ef08:
        if ((c & ColorBytes) == ColorBytes)
            WalkLine(t, x1, y1, x2, y2, TWhiteHalfBlend{});
        else
            WalkLine(t, x1, y1, x2, y2, THalfBlend{c | FourthByte});
        break;
    case ef16: WalkLine(t, x1, y1, x2, y2, TCopyBlend{c}); break;
    default: WalkLine(t, x1, y1, x2, y2, TKernelBlend{blend, c}); break;
    }
}

void TDBitmap::LineFast(int x1, int y1, int x2, int y2, TColor color, TEffect effect, int width) {
    if (width < 1) width = 1;
    int from = -((width - 1) / 2), to = width / 2;
    if (x1 == x2) {
        if (y1 > y2) std::swap(y1, y2);
        for (int i = from; i <= to; ++i) Line(x1 + i, y1 - std::abs(i), x2 + i, y2 + std::abs(i), color, effect);
    } else if (y1 == y2) {
        if (x1 > x2) std::swap(x1, x2);
        for (int i = from; i <= to; ++i) Line(x1 - std::abs(i), y1 + i, x2 + std::abs(i), y2 + i, color, effect);
    }
}

void TDBitmap::Line(int x1, int y1, int x2, int y2, TColor color, TEffect effect) {
    if (x1 == x2 || y1 == y2) {
        LineFast(x1, y1, x2, y2, color, effect);
        return;
    }
    if (Empty()) return;
    GPGraphic().DrawLine(Opaque(ColorToRGBStack(color)), 1.0f, float(x1), float(y1), float(x2), float(y2));
}

void TDBitmap::Line(double x1, double y1, double x2, double y2, TColor color, TEffect effect, double width) {
    if (Empty()) return;
    GPGraphic().DrawLine(Opaque(ColorToRGBStack(color)), float(width), float(x1), float(y1), float(x2), float(y2));
}

void TDBitmap::Ellipse(TFloPoint p1, TFloPoint p2, TColor color, TEffect effect, double width) {
    if (Empty()) return;
    GPGraphic().DrawEllipse(Opaque(ColorToRGBStack(color)), float(width), float(p1.X), float(p1.Y), float(p2.X - p1.X),
                            float(p2.Y - p1.Y));
}

void TDBitmap::Rec(int x1, int y1, int x2, int y2, TColor c, TEffect effect) {
    if (x1 == x2 || y1 == y2) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    Line(x1, y1, x2 - 1, y1, c, effect);
    Line(x1, y1 + 1, x1, y2, c, effect);
    Line(x1 + 1, y2, x2, y2, c, effect);
    Line(x2, y1, x2, y2 - 1, c, effect);
}

void TDBitmap::Rec(const TPoint& p1, const TPoint& p2, TColor c, TEffect effect) {
    Rec(p1.X, p1.Y, p2.X, p2.Y, c, effect);
}

void TDBitmap::Rec(double x1, double y1, double x2, double y2, TColor c, TEffect effect, double width) {
    if (x1 == x2 || y1 == y2) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    Line(x1, y1, x2 - 1, y1, c, effect, width);
    Line(x1, y1 + 1, x1, y2, c, effect, width);
    Line(x1 + 1, y2, x2, y2, c, effect, width);
    Line(x2, y1, x2, y2 - 1, c, effect, width);
}

void TDBitmap::Rec(const TFloPoint& p1, const TFloPoint& p2, TColor c, TEffect effect, double width) {
    Rec(p1.X, p1.Y, p2.X, p2.Y, c, effect, width);
}

void TDBitmap::Cross(int x1, int y1, int size, TColor c, TEffect effect) {
    Line(x1 - size, y1, x1 + size, y1, c, effect);
    Line(x1, y1 - size, x1, y1 + size, c, effect);
}

void TDBitmap::Bar(int xd1, int yd1, int xd2, int yd2, TColor c, TEffect effect) {
    if (effect == ef00 || c == clNone || !FData) return;
    TRGBA color = ColorToRGBStack(c);
    if (ClipToCutWindow(xd1, yd1, xd2, yd2)) return;
    std::size_t n = std::size_t(xd2 - xd1) + 1;
    bool keyed = Transparent && TransparentColor != clNone;
    const TRows rows{Row(*this, xd1, yd1), -std::ptrdiff_t(FByteX), yd2 - yd1 + 1, n};
    if (!keyed) {
        if (effect == ef16) return BarFill(rows, color.C);
        if (effect > ef00 && effect < ef16) return BarMix(rows, color.C, unsigned(effect - ef00));
        if (effect == efAdd) return BarAdd(rows, color.C);
        if (effect == efSub) return BarSub(rows, color.C);
        if (effect == efNeg) return BarNeg(rows);
    } else if (effect == ef16) {
        return BarFillKeyed(rows, color.C, ColorToRGBStack(TransparentColor).C);
    }
    TKey key = !keyed ? TKey::None : (effect == ef16 ? TKey::DestWhole : TKey::Dest);
    U4 keyValue = keyed ? ColorToRGBStack(TransparentColor).C : 0;
    TKernel kernel = Select(TRule::Fill, true, key, effect);
    for (int y = yd1; y <= yd2; ++y) kernel(Row(*this, xd1, y), &color.C, n, keyValue);
}

void TDBitmap::Bar(TColor c, TEffect effect) {
    Bar(0, 0, FWidth - 1, FHeight - 1, c, effect);
}

void TDBitmap::Bar(const TRect& rect, TColor c, TEffect effect) {
    Bar(rect.Left, rect.Top, rect.Right, rect.Bottom, c, effect);
}

void TDBitmap::Bar(double xd1, double yd1, double xd2, double yd2, TColor c, TEffect effect) {
    if (Empty()) return;
    GPGraphic().DrawRectangle(Opaque(ColorToRGBStack(c)), 1.0f, float(xd1), float(yd1), float(xd2 - xd1),
                              float(yd2 - yd1));
}

namespace {

// The average of two colours' bytes, in the bitmap's pixel order.
TRGBA CornerColor(const TDBitmap& b, TColor c1, TColor c2) {
    TRGBA a = b.ColorToRGBStack(c1), z = b.ColorToRGBStack(c2), m{};
    m.R = U1((a.R + z.R) / 2);
    m.G = U1((a.G + z.G) / 2);
    m.B = U1((a.B + z.B) / 2);
    return m;
}

} // namespace

void TDBitmap::Border(int x1, int y1, int x2, int y2, TColor c1, TColor c2, int lines, TEffect effect) {
    if (lines <= 0) return;
    TRGBA m = CornerColor(*this, c1, c2);
    for (int k = 0; k < lines; ++k) {
        Line(x1 + k, y1 + k, x2 - k - 1, y1 + k, c1, effect);
        Line(x1 + k, y1 + k + 1, x1 + k, y2 - k - 1, c1, effect);
        Line(x1 + k + 1, y2 - k, x2 - k, y2 - k, c2, effect);
        Line(x2 - k, y1 + k + 1, x2 - k, y2 - k - 1, c2, effect);
        BlendPixel(x1 + k, y2 - k, effect, m);
        BlendPixel(x2 - k, y1 + k, effect, m);
    }
}

void TDBitmap::Border(TColor c1, TColor c2, int lines, TEffect effect) {
    if (lines < FWidth && lines < FHeight) Border(0, 0, FWidth - 1, FHeight - 1, c1, c2, lines, effect);
}

void TDBitmap::Border(const TRect& rect, TColor c1, TColor c2, int lines, TEffect effect) {
    Border(rect.Left, rect.Top, rect.Right, rect.Bottom, c1, c2, lines, effect);
}

void TDBitmap::Border(double x1, double y1, double x2, double y2, TColor c1, TColor c2, int lines, TEffect effect) {
    if (lines <= 0) return;
    TRGBA m = CornerColor(*this, c1, c2);
    for (int i = 0; i < lines; ++i) {
        double k = i;
        Line(x1 + k, y1 + k, x2 - k - 1, y1 + k, c1, effect, 1.0);
        Line(x1 + k, y1 + k + 1, x1 + k, y2 - k - 1, c1, effect, 1.0);
        Line(x1 + k + 1, y2 - k, x2 - k, y2 - k, c2, effect, 1.0);
        Line(x2 - k, y1 + k + 1, x2 - k, y2 - k - 1, c2, effect, 1.0);
        BlendPixelAntialiased(x1 + k, y2 - k, m);
        BlendPixelAntialiased(x2 - k, y1 + k, m);
    }
}

void TDBitmap::Border(const TFloRect& rect, TColor c1, TColor c2, int lines, TEffect effect) {
    Border(rect.Left, rect.Top, rect.Right, rect.Bottom, c1, c2, lines, effect);
}

void TDBitmap::BarBorder(int x1, int y1, int x2, int y2, TColor c, TEffect effect) {
    Bar(x1 + 1, y1 + 1, x2 - 1, y2 - 1, c, effect);
    Border(x1, y1, x2, y2, clBlack, clWhite, 1, static_cast<TEffect>(effect / 2));
}

void TDBitmap::BarBorder(const TRect& rect, TColor c, TEffect effect) {
    BarBorder(rect.Left, rect.Top, rect.Right, rect.Bottom, c, effect);
}

void TDBitmap::BarBrg(int x1, int y1, int x2, int y2) {
    // Limited to the bitmap: the rectangle is not trusted to lie inside it.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, FWidth - 1);
    y2 = std::min(y2, FHeight - 1);
    if (!FData || x1 > x2 || y1 > y2) return;
    for (int y = y2; y >= y1; --y) {
        U4* p = Row(*this, x1, y);
        for (int x = x1; x <= x2; ++x, ++p) *p = ((*p >> 1) & 0x007F7F7Fu) | (*p & FourthByte);
    }
}

void TDBitmap::Crop(const TRect& rect) {
    auto temp = std::make_unique<TDBitmap>();
    S8 w = S8(rect.Right) - rect.Left + 1, h = S8(rect.Bottom) - rect.Top + 1;
    int cw = int(std::clamp<S8>(w, 0, 0x7FFFFFFF)), ch = int(std::clamp<S8>(h, 0, 0x7FFFFFFF));
    temp->SetSize(cw, ch, clNone);
    temp->Bmp(0, 0, this, rect, ef16);
    SetSize(cw, ch, clNone);
    Bmp(0, 0, temp.get(), ef16);
}
