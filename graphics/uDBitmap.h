#pragma once

// TDBitmap: the library's 32-bit bitmap whose pixels are read and written
// directly in memory. Pixels are four bytes in the order blue, green, red and a
// fourth byte (red and blue exchanged when ChangeRB is set). Rows are stored
// bottom-up: Data() is the top row, GLData() the lowest address (the bottom
// row), and pixel (x, y) lies at Data() + 4x - y * ByteX() bytes.

#include "base/uTypes.h"
#include "graphics/uDrawStyle.h"
#include "platform/Colors.h"
#include "platform/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>

class TCanvas;
class TGPGraphics;

// One pixel as its four bytes in memory order. The names give positions, not
// colours: a normal bitmap keeps blue in R and red in B.
union TRGBA {
    struct {
        U1 R, G, B, A;
    };
    struct {
        U2 RG, BA;
    };
    S4 L;
    S4 I;
    U4 C;
};
static_assert(sizeof(TRGBA) == 4);

using PPixel = TRGBA*;

struct TFloPoint {
    double X;
    double Y;
};

union TFloRect {
    struct {
        double Left, Top, Right, Bottom;
    };
    struct {
        TFloPoint TopLeft, BottomRight;
    };
};
static_assert(sizeof(TFloRect) == 4 * sizeof(double));

enum TPixelFormat : U1 { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
int PixelFormatBits(TPixelFormat format);

// The progress of a long operation in 1024ths; returning true stops it.
using TInterruptProcedure = std::function<bool(int Done)>;

// The 32-bit pixel at (x, y) of a buffer given by its top row and row stride.
inline U4 ReadPixel(const void* topRow, std::ptrdiff_t byteX, int x, int y) {
    return reinterpret_cast<const TRGBA*>(static_cast<const U1*>(topRow) + 4 * std::ptrdiff_t(x) -
                                          std::ptrdiff_t(y) * byteX)
        ->C;
}

// Blends count (at least 1) consecutive source pixels onto destination pixels
// with the per-pixel (rounding) rule of the effect.
void BlendRun(PPixel dest, const TRGBA* source, std::size_t count, TEffect effect);

// The unchecked step of TDBitmap::BlendPixel: no clip window, no range test.
void BlendPixelAt(PPixel topRow, std::ptrdiff_t byteX, int x, int y, TEffect effect, TRGBA color);

// The fill rule of the area operations on one pixel's three colour bytes
// (sixteenths truncate; the fourth byte stays, ef16 copies the colour bytes).
void BlendColorBytes(TRGBA& dest, TRGBA source, TEffect effect);

class TDBitmap {
public:
    TDBitmap();
    ~TDBitmap();
    TDBitmap(const TDBitmap&) = delete;
    TDBitmap& operator=(const TDBitmap&) = delete;

    // Storage, pixel access and clipping.
    void Init(TColor initialColor);
    // Sizes are limited to 0..0x20000000 x 0..0x40000000; the same size keeps
    // the pixels. A size that cannot be allocated leaves an empty 0 x 0 bitmap.
    void SetSize(int newWidth, int newHeight, TColor initialColor);
    void FreeImage() { SetSize(0, 0, clNone); }
    bool Empty() const { return FWidth < 1 || FHeight < 1; }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int ByteX() const { return FByteX; }
    PPixel Data() const { return FData; }
    PPixel GLData() const { return FGLData; }
    TPixelFormat PixelFormat() const { return pf32bit; }
    U4 WidthToByte() const;
    U4 DataSize() const;

    PPixel GetPixelAddr(int x, int y) const {
        return reinterpret_cast<PPixel>(reinterpret_cast<U1*>(FData) + 4 * std::ptrdiff_t(x) -
                                        std::ptrdiff_t(y) * FByteX);
    }
    bool PixelOnBitmap(int x, int y) const { return x >= 0 && x < FWidth && y >= 0 && y < FHeight; }
    bool PixelOnBitmap(const TPoint& p) const { return PixelOnBitmap(p.X, p.Y); }

    void SetFullRect();
    void SetRect(int xMin, int yMin, int xMax, int yMax);
    TRect CutWindow() const { return {GraphMinX, GraphMinY, GraphMaxX, GraphMaxY}; }
    void SetCutWindow(const TRect& r);
    TRect GetFullRect() const { return CutWindow(); }

    TRGBA ColorToRGB(TColor c) const;
    TRGBA ColorToRGBStack(TColor c) const;

    void SwapRB();
    void Neg();
    void Sample(int width, int height);
    void GLSetSize();
    int BmpColorIn(TColor c) const;
    TColor GuessTransparentColor() const;
    void TryTransparent();
    // A new bitmap of the range (inclusive), owned by the caller.
    std::unique_ptr<TDBitmap> GetBitmap(const TRect& range);
    void GetDirtyImage(TRect& r) const;

    // The text canvas drawing into the pixels (fonts, brush, pen).
    TCanvas& Canvas();
    // The anti-aliased drawing object on the pixels, made ready first.
    TGPGraphics& GPGraphic();
    void PrepareGraphics();

    // Blend effects.
    void BlendPixel(int x, int y, TEffect effect, TRGBA color);
    void BlendPixelAntialiased(double x, double y, TRGBA color);

    // Drawing primitives.
    void LineFast(int x1, int y1, int x2, int y2, TColor color, TEffect effect);
    void LineFast(int x1, int y1, int x2, int y2, TColor color, TEffect effect, int width);
    void Line(int x1, int y1, int x2, int y2, TColor color, TEffect effect);
    void Line(double x1, double y1, double x2, double y2, TColor color, TEffect effect, double width);
    void Ellipse(TFloPoint p1, TFloPoint p2, TColor color, TEffect effect, double width);
    void Rec(int x1, int y1, int x2, int y2, TColor c, TEffect effect);
    void Rec(const TPoint& p1, const TPoint& p2, TColor c, TEffect effect);
    void Rec(double x1, double y1, double x2, double y2, TColor c, TEffect effect, double width);
    void Rec(const TFloPoint& p1, const TFloPoint& p2, TColor c, TEffect effect, double width);
    void Cross(int x1, int y1, int size, TColor c, TEffect effect);
    void Bar(int xd1, int yd1, int xd2, int yd2, TColor c, TEffect effect);
    void Bar(TColor c, TEffect effect);
    void Bar(const TRect& rect, TColor c, TEffect effect);
    // The outline of the rectangle, anti-aliased.
    void Bar(double xd1, double yd1, double xd2, double yd2, TColor c, TEffect effect);
    void Border(int x1, int y1, int x2, int y2, TColor c1, TColor c2, int lines, TEffect effect);
    void Border(TColor c1, TColor c2, int lines, TEffect effect);
    void Border(const TRect& rect, TColor c1, TColor c2, int lines, TEffect effect);
    void Border(double x1, double y1, double x2, double y2, TColor c1, TColor c2, int lines, TEffect effect);
    void Border(const TFloRect& rect, TColor c1, TColor c2, int lines, TEffect effect);
    void BarBorder(int x1, int y1, int x2, int y2, TColor c, TEffect effect);
    void BarBorder(const TRect& rect, TColor c, TEffect effect);
    void BarBrg(int x1, int y1, int x2, int y2);
    void Crop(const TRect& rect);
    // Orders and clips the rectangle to the clip window; true when nothing is left.
    bool ClipToCutWindow(int& x1, int& y1, int& x2, int& y2) const;

    // Blits and colour operations.
    void Bmp(int xd1, int yd1, const TDBitmap* bmpS, int xs1, int ys1, int xs2, int ys2, TEffect effect);
    void Bmp(int xd1, int yd1, const TDBitmap* bmpS, TEffect effect);
    void Bmp(int xd1, int yd1, const TDBitmap* bmpS, const TRect& rectS, TEffect effect);
    void Texture(const TDBitmap* bmpS, TEffect effect);
    void Texture(const TDBitmap* bmpS, const TRect& range, TEffect effect);
    void Histogram(U4 limit) const;
    int ColorCount(U4 limit) const;
    void ChangeColor(int x1, int y1, int x2, int y2, TColor c1, TColor c2);
    void ChangeColor(const TRect& rect, TColor c1, TColor c2);
    void ChangeColor(TColor c1, TColor c2);
    void ChangeColor2(int x1, int y1, int x2, int y2, TColor cs1, TColor cs2, TColor cd1, TColor cd2);
    void ChangeColor2(TColor cs1, TColor cs2, TColor cd1, TColor cd2);
    void ChangeBW(TColor c);
    void Rand(TColor randomColor, const TRect& rect);
    void Clip(TFloPoint p, TColor c);
    void Colors(const TDBitmap* bmpS, const TRect& rect, int brig, int cont, int gamma, int bw, bool colorR,
                bool colorG, bool colorB, const TInterruptProcedure& interruptProcedure = {});

    // Geometry.
    void Resize(U4 newX, U4 newY, const TDBitmap* bmpS, const TInterruptProcedure& interruptProcedure = {});
    void SwapUD();
    void SwapVert();
    void SwapHorz();
    void RotateX(TEffect effect, int angle);
    void RotateRight(TEffect effect) { RotateX(effect, 256); }
    TRGBA GetMixedColor(double x, double y) const;

    // Copies the whole bitmap to a window's drawing target at (left, top).
    void DrawToDC(void* dc, int left, int top) const;

    // ---- begin loading, saving, generated pictures, raster fonts, rotation, blur ----
    // ---- end loading, saving, generated pictures, raster fonts, rotation, blur ----

    // The clip window, inclusive on all four sides; kept inside the bitmap.
    int GraphMinX = 0;
    int GraphMinY = 0;
    int GraphMaxX = -1;
    int GraphMaxY = -1;
    // The pixels are kept in red, green, blue order (the OpenGL background).
    bool ChangeRB = false;
    bool Transparent = false;
    TColor TransparentColor = clNone;

private:
    struct FreePixels {
        void operator()(U1* p) const;
    };
    // Rebinds the canvas and the graphics object after the pixels changed.
    void PixelsChanged();

    std::unique_ptr<U1[], FreePixels> FPixels;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<TGPGraphics> FGraphics;
    const void* GHandle = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    int FByteX = 0;
    PPixel FData = nullptr;
    PPixel FGLData = nullptr;
    TColor FInitialColor = clNone;
};
