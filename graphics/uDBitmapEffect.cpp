/*
 * Lays colours onto pixels by asking Select for a kernel and running it over a run or a single
 * pixel. The antialiased method splits a colour over four neighbours, BlendPixel drops those
 * outside the clip range, and BlendPixelAt turns coordinates into an address.
 */
#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapKernels.h"

#include <cmath>

using namespace bitmap_kernels;

void BlendRun(PPixel dest, const TRGBA* source, std::size_t count, TEffect effect) {
    if (count == 0) return;
    Select(TRule::Table, false, TKey::None, effect)(reinterpret_cast<U4*>(dest), reinterpret_cast<const U4*>(source),
                                                    count, 0);
}

void BlendPixelAt(PPixel topRow, std::ptrdiff_t byteX, int x, int y, TEffect effect, TRGBA color) {
    // Memory addresses fall as y grows, so y is subtracted: with byteX 40, pixel (3, 2) lies 12 -
    // 80 = -68 bytes from topRow.
    auto* p = reinterpret_cast<U4*>(reinterpret_cast<U1*>(topRow) + 4 * std::ptrdiff_t(x) - std::ptrdiff_t(y) * byteX);
    Select(TRule::Table, true, TKey::None, effect)(p, &color.C, 1, 0);
}

void BlendColorBytes(TRGBA& dest, TRGBA source, TEffect effect) {
    Select(TRule::Color, true, TKey::None, effect, true)(&dest.C, &source.C, 1, 0);
}

void TDBitmap::BlendPixel(int x, int y, TEffect effect, TRGBA color) {
    if (x < GraphMinX || x > GraphMaxX || y < GraphMinY || y > GraphMaxY || !FData) return;
    BlendPixelAt(FData, FByteX, x, y, effect, color);
}

void TDBitmap::BlendPixelAntialiased(double x, double y, TRGBA color) {
    // The limit keeps the casts to int and the ix + 1 below in range.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return;
    // The lower neighbour by floor, so negative coordinates weigh like positive ones.
    double fx0 = std::floor(x), fy0 = std::floor(y);
    int ix = static_cast<int>(fx0), iy = static_cast<int>(fy0);
    double fx = x - fx0, fy = y - fy0;
    // Weights count sixteenths: at (2.25, 5.5) the four calls get 6, 2, 6 and 2.
    auto weight = [](double w) { return static_cast<TEffect>(std::nearbyint(16.0 * w)); };
    BlendPixel(ix, iy, weight((1 - fx) * (1 - fy)), color);
    BlendPixel(ix + 1, iy, weight(fx * (1 - fy)), color);
    BlendPixel(ix, iy + 1, weight((1 - fx) * fy), color);
    BlendPixel(ix + 1, iy + 1, weight(fx * fy), color);
}
