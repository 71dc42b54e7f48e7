#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapKernels.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

using namespace bitmap_kernels;

namespace {

TGPColor Opaque(TRGBA c) {
    return c.C | 0xFF000000u;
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
    TRGBA c = ColorToRGBStack(color);
    TKernel blend = Select(TRule::Table, true, TKey::None, effect);
    if (x1 == x2) {
        if (x1 < GraphMinX || x1 > GraphMaxX) return;
        if (y1 > y2) std::swap(y1, y2);
        y1 = std::max(y1, GraphMinY);
        y2 = std::min(y2, GraphMaxY);
        for (int y = y1; y <= y2; ++y) blend(Row(*this, x1, y), &c.C, 1, 0);
        return;
    }
    if (y1 == y2) {
        if (y1 < GraphMinY || y1 > GraphMaxY) return;
        if (x1 > x2) std::swap(x1, x2);
        x1 = std::max(x1, GraphMinX);
        x2 = std::min(x2, GraphMaxX);
        if (x1 > x2) return;
        blend(Row(*this, x1, y1), &c.C, std::size_t(x2 - x1) + 1, 0);
        return;
    }
    S8 dx = std::llabs(S8(x2) - x1), dy = std::llabs(S8(y2) - y1);
    auto plot = [&](S8 x, S8 y) {
        if (x >= GraphMinX && x <= GraphMaxX && y >= GraphMinY && y <= GraphMaxY)
            blend(Row(*this, int(x), int(y)), &c.C, 1, 0);
    };
    if (dy < dx) {
        S8 x = x1, y = y1, xe = x2;
        if (x1 > x2) x = x2, y = y2, xe = x1;
        S8 step = ((x1 > x2) != (y1 < y2)) ? 1 : -1;
        S8 e = 2 * dy - dx;
        // Pixels of one row lie side by side: blend them as one run.
        S8 runStart = x;
        auto flush = [&](S8 from, S8 to, S8 row) {
            if (row < GraphMinY || row > GraphMaxY) return;
            from = std::max<S8>(from, GraphMinX);
            to = std::min<S8>(to, GraphMaxX);
            if (from <= to) blend(Row(*this, int(from), int(row)), &c.C, std::size_t(to - from + 1), 0);
        };
        for (; x <= xe; ++x) {
            if (e < 0) {
                e += 2 * dy;
            } else {
                flush(runStart, x, y);
                runStart = x + 1;
                y += step, e += 2 * (dy - dx);
            }
        }
        flush(runStart, xe, y);
    } else {
        S8 y = y1, x = x1, ye = y2;
        if (y1 > y2) y = y2, x = x2, ye = y1;
        S8 step = ((y1 > y2) != (x1 < x2)) ? 1 : -1;
        S8 e = 2 * dx - dy;
        for (; y <= ye; ++y) {
            plot(x, y);
            if (e < 0)
                e += 2 * dx;
            else
                x += step, e += 2 * (dx - dy);
        }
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
