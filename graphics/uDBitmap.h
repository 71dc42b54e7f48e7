#pragma once

// TDBitmap: the library's 32-bit bitmap whose pixels are read and written
// directly in memory. Pixels are four bytes in the order blue, green, red and a
// fourth byte (red and blue exchanged when ChangeRB is set). Rows are stored
// bottom-up: Data() is the top row, GLData() the lowest address (the bottom
// row), and pixel (x, y) lies at Data() + 4x - y * ByteX() bytes.

#include "base/uTypes.h"
#include "graphics/uDrawStyle.h"
#include "platform/os/Geometry.h"
#include "platform/ui/Colors.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TCanvas;
class TGPGraphics;
struct TDeviceContext;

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

// ---- begin picture files, blur, raster fonts: free declarations ----
// A picture file that cannot be decoded (bad header, truncated data, unknown kind).
class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The picture kinds by extension (lower case, no dot) and their descriptions, pairwise.
extern const std::array<std::string_view, 10> PictureExtensions;
extern const std::array<std::string_view, 10> PictureDescriptions;
// Searched in this order when a picture is looked for by name.
extern const std::array<std::string_view, 5> PreferredPictureExtensions;
// The open and save dialog filter of the picture kinds ("Description (*.a)|*.a|...").
const std::string& PictureFilter();

// Asked before a JPEG is written with a positive quality: gets the current value
// (1..100), sets the chosen one, returns false when the user cancels. The number
// dialog installs itself here; until then the value is taken as it is.
using TJpegQualityQuestion = std::function<bool(int& Quality)>;
void SetJpegQualityQuestion(TJpegQualityQuestion Question);
// The colour depth of the display for new icons (1, 4, 8, 15, 16, 24 or 32).
using TDisplayDepthHook = std::function<int()>;
void SetDisplayDepthHook(TDisplayDepthHook Hook);

// A system-independent icon: colour pixels top row first (four bytes each, blue,
// green, red, alpha) and the AND mask, one bit a pixel, most significant bit
// first, rows from the top, each row padded to 32 bits. Mask bit 1: transparent.
struct TIcon {
    int Width = 0;
    int Height = 0;
    int Bits = 32;
    std::vector<U1> Colors;
    std::vector<U1> Mask;
    int MaskRowBytes() const { return ((Width + 31) / 32) * 4; }
};

// nearest source pixel or bilinear mixed colour
enum TQuality : U1 { quLow, quHigh };
enum TRasterFontStyle : U1 { fs6x8, fs8x8, fs8x16 };
constexpr int RasterFontStyleCount = 3;

class TBlurArray;
struct TDrawStyle;
// ---- end picture files, blur, raster fonts: free declarations ----

class TDBitmap {
public:
    TDBitmap();
    // An empty bitmap, then the picture file loaded into it.
    explicit TDBitmap(const TFileName& fileName);
    ~TDBitmap();
    TDBitmap(const TDBitmap&) = delete;
    TDBitmap& operator=(const TDBitmap&) = delete;

    // Storage, pixel access and clipping.
    void Init(TColor initialColor);
    // Sizes are limited to 0..0x20000000 x 0..0x40000000; the same size keeps
    // the pixels. A size that cannot be allocated leaves an empty 0 x 0 bitmap.
    void SetSize(int newWidth, int newHeight, TColor initialColor);
    // A new size whose pixels are left unset, for a decoder that writes every one.
    void SetSizeForOverwrite(int newWidth, int newHeight) { Allocate(newWidth, newHeight, clNone, false); }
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
    // Stores the window as given, limited to the bitmap.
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

    // Copies the whole bitmap to a window being painted, at (left, top).
    void DrawToDC(const TDeviceContext& dc, int left, int top) const;

    // ---- begin loading, saving, generated pictures, raster fonts, rotation, blur ----
    // Loading and saving by the file's extension. Bad files are reported or
    // logged and give false; they never throw.
    bool LoadFromFileEx(const TFileName& FileName);
    void LoadFromFile(const std::string& FileName) { LoadFromFileEx(FileName); }
    // The library's own BMP reader: 1 read, -1 not a kind it reads (the caller
    // falls back), 0 failed (already reported).
    int ReadBitmapFromFile(const TFileName& FileName);
    int ReadBitmapFromMemory(std::span<const U1> File, const TFileName& FileName);
    // Decodes a whole file's bytes by the extension (lower case, no dot); throws
    // EInvalidGraphic for bad data or an unknown kind.
    void ReadFromStream(std::span<const U1> Stream, std::string_view Ext);
    // Quality: <= 0 means -Quality without asking (0 counts as -90); > 0 asks.
    bool SaveToFileEx(TFileName& FileName, int& Quality);
    void SaveToFile(const std::string& FileName);
    // The file's bytes in the kind of the extension with the JPEG quality given;
    // throws EInvalidGraphic for a kind that is not written.
    void SaveToStream(std::vector<U1>& Stream, std::string_view Ext, int JpegQuality) const;
    void FromBitmap(const TDBitmap* BmpS);
    void LoadFromIcon(const TIcon& Icon);
    TIcon CreateIcon(int Wid, int Hei) const;

    // Generated pictures and drawing styles. Colors are TColor values.
    void GenerateRGBEx(int XD1, int YD1, int XD2, int YD2, TGenFunc Func, const std::array<TColor, 4>& Colors,
                       TEffect Effect, int Offset, const TInterruptProcedure& InterruptProcedure = {});
    void GenerateRGBEx(const TRect& R, TGenFunc Func, const std::array<TColor, 4>& Colors, TEffect Effect, int Offset,
                       const TInterruptProcedure& InterruptProcedure = {});
    void GenerateRGB(TGenFunc Func, const std::array<TColor, 4>& Colors, TEffect Effect,
                     const TInterruptProcedure& InterruptProcedure = {});
    void FormBitmap(TColor Color);
    void DrawStyle(TDrawStyle& DS, const TRect& R);
    void DrawStyle(TDrawStyle& DS, int XS1, int YS1, int XS2, int YS2);
    void DrawStyle(TDrawStyle& DS);
    void Texturize();
    void Texturize(int Size);
    void AntiBar(int XD1, int YD1, int XD2, int YD2, TColor C, TEffect Effect);

    // Blur.
    void BoxBlur(const TDBitmap* BmpS, TRect& Range, U4 Interactions, bool Horz, bool Vert,
                 const TInterruptProcedure& InterruptProcedure = {});
    void DirectionalBlur(const TDBitmap* BmpS, TRect& Range, TQuality Quality, double Direction, double Intensity,
                         const TInterruptProcedure& InterruptProcedure = {});
    void ApplyDirectionBitmap(const TDBitmap* BmpS, TRect& Range, TQuality Quality, const TBlurArray& Bmp2,
                              const TInterruptProcedure& InterruptProcedure = {});
    void GBlurTo(TDBitmap* BmpD, const TRect& Range, double Radius, bool Horz, bool Vert,
                 const TInterruptProcedure& InterruptProcedure = {}, bool UseFPU = false);
    void GBlur(const TRect& Range, double Radius, bool Horz, bool Vert,
               const TInterruptProcedure& InterruptProcedure = {}, bool UseFPU = false);

    // Raster fonts, rotation, lens and arrows.
    void FTextOut(int X, int Y, TRasterFontStyle RasterFontStyle, TColor FontColor, TColor BackColor, TEffect Effect,
                  const std::string& Text);
    void DrawRotated(const TDBitmap* BmpS, int Variant, int Angle, TEffect Effect);
    void Lens(const TDBitmap* BmpS, int X1, int Y1, int X2, int Y2, int MinZoom, int MaxZoom);
    void Arrow(int X, int Y, int X2, int Y2, int Size, TColor Color, TEffect Effect);
    void Arrow(double X, double Y, double X2, double Y2, int Size, TColor Color, TEffect Effect, double Width);
    void DrawHand(int CX, int CY, S2 Angle, int Len, int Size, TColor Color, TEffect Effect);
    void DrawArrow(int X1, int Y1, int X2, int Y2, bool Down, bool Hot, int Orient, TEffect ScrollEf);
    // False when there is no display to put it on.
    bool SaveToClipboard() const;
    // Dialog: the save dialog to run (the platform's picture dialog when empty).
    bool SaveToFileDialog(TFileName& FileName,
                          const std::function<bool(std::string&, const std::string&)>& Dialog = {});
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
    void Allocate(int newWidth, int newHeight, TColor initialColor, bool fill);
    // Gives the pixels back with the size they were asked for.
    struct FreePixels {
        std::size_t Size;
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

// ---- begin drawing-style record ----
// How DrawStyle paints a rectangle. BorderSize is in half-percent of the shorter
// side; Colors are the main and the second colour. The texture is loaded on
// demand and shared by copies of the record.
struct TDrawStyle {
    TGraphicStyle Style = gsNone;
    TGenFunc GenFunc = gfNone;
    TEffect Effect = ef16;
    U1 BorderSize = 0;
    std::array<TColor, 2> Colors{clBlack, clWhite};
    TFileName TextureFileName;
    TTextureApply TextureApply;
    std::shared_ptr<TDBitmap> Texture;
};

// The window texture: "Form" with the first preferred picture extension found in
// the "Graphics" folder, loaded on first use (empty when there is none).
TDBitmap& FormTexture();
// ---- end drawing-style record ----
