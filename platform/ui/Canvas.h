#pragma once

// Drawing into a 32-bit pixel buffer in place of a GDI canvas (text, pens,
// brushes) and a GDI+ graphics object (anti-aliased strokes). Both draw
// straight into memory the caller owns; pixels they change get a fourth byte
// of 0, pixels they leave keep all four bytes.

#include "platform/os/Geometry.h"
#include "platform/ui/Colors.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

enum TBrushStyle : std::uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };

using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

constexpr std::uint8_t DEFAULT_CHARSET = 1;

// A font as the component library describes it. A negative height is the
// character height in pixels, a positive one the cell height; the size in
// points follows from the height and PixelsPerInch.
class TFont {
public:
    std::string Name = "MS Sans Serif";
    TColor Color = clWindowText;
    int PixelsPerInch = 96;
    std::uint8_t Charset = DEFAULT_CHARSET;
    TFontPitch Pitch = fpDefault;
    TFontStyles Style = 0;

    int Height() const { return FHeight; }
    void SetHeight(int height) { FHeight = height; }
    int Size() const;
    void SetSize(int points);
    void Assign(const TFont& source) { *this = source; }
    friend bool operator==(const TFont&, const TFont&) = default;

private:
    int FHeight = -11;
};

// The fontconfig family that stands for a font name of the component library.
std::string FontFamilyFor(const std::string& name, TFontPitch pitch);

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
};

// DrawText format flags (the subset the library uses).
constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;

class TPixelSurface;

// The GDI-like canvas of a pixel buffer. Drawing is opaque and not smoothed,
// except text, which is anti-aliased. Without a bound buffer it still measures.
class TCanvas {
public:
    TCanvas();
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // topRow is the first pixel of row 0; stride is negative for bottom-up rows.
    void Bind(void* topRow, int stride, int width, int height);
    void Unbind();
    // Identifies the buffer drawn into; changes with every Bind.
    const void* Handle() const;
    TPixelSurface* Surface() const { return FSurface.get(); }

    TFont Font;
    TBrush Brush;
    TPen Pen;
    TPoint PenPos;

    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;
    TSize TextExtent(const std::string& text) const;
    // Top-left of the text cell at (x, y); a solid brush fills the cell first.
    void TextOut(int x, int y, const std::string& text);
    // Single-line text in rect with "&" prefixes underlined (unless DT_NOPREFIX);
    // returns the text height. DT_CALCRECT only sets rect's right and bottom.
    int DrawText(const std::string& text, TRect& rect, unsigned format);

    // Fills left..right-1 x top..bottom-1 with the brush.
    void FillRect(const TRect& rect);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Brush-filled, pen-outlined; right and bottom excluded as in GDI.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Polygon(std::span<const TPoint> points);

private:
    std::unique_ptr<TPixelSurface> FSurface;
    unsigned FGeneration = 0;
};

using TGPColor = std::uint32_t; // $AARRGGBB

struct TGPPointF {
    float X;
    float Y;
};

// Anti-aliased strokes in GDI+'s coordinates (pixel centres on integers).
class TGPGraphics {
public:
    explicit TGPGraphics(TCanvas& canvas) : FCanvas(canvas) {}

    void DrawLine(TGPColor color, float width, float x1, float y1, float x2, float y2);
    void DrawRectangle(TGPColor color, float width, float x, float y, float w, float h);
    void DrawEllipse(TGPColor color, float width, float x, float y, float w, float h);
    void FillPolygon(TGPColor color, std::span<const TGPPointF> points);

private:
    TCanvas& FCanvas;
};
