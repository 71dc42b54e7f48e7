#pragma once

// TDispl: the look of a simulated segment display (cell pattern, segment sizes,
// lit and unlit colours) and the routines that draw a text on it into a
// TDBitmap. Format characters: "8" a seven-segment digit cell, " " a gap, ","
// a comma, ":" a colon, "." (or the locale's decimal separator) a point, any
// other character a fourteen-segment letter cell. The text is aligned to the
// format from the right, one character (not byte) per cell; an unlit point
// takes none.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"
#include "platform/os/Geometry.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Component.h"
#include "platform/ui/StdControls.h"

#include <array>
#include <string>
#include <string_view>

enum TTextLayout : U1 { tlTop, tlCenter, tlBottom };

class TDispl : public TObject {
public:
    TDispl() = default;
    TDispl(const TDispl&) = delete;
    TDispl& operator=(const TDispl&) = delete;

    // Copies every setting and fires one change.
    void Assign(const TDispl& source);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    const std::string& Format() const { return FFormat; }
    // Kept to its first 255 cells.
    void SetFormat(std::string_view value);

    U1 SizeX() const { return FSizeX; }
    U1 SizeY() const { return FSizeY; }
    U1 SpaceSX() const { return FSpaceSX; }
    U1 SpaceSY() const { return FSpaceSY; }
    U1 SizeT() const { return FSizeT; }
    U1 Spacing() const { return FSpacing; }
    U1 Size() const { return FSize; }
    TColor ColorA() const { return FColorA; }
    TColor ColorD() const { return FColorD; }
    // These fire the change only while the display is enabled.
    void SetSizeX(U1 value) { SetByte(FSizeX, value); }
    void SetSizeY(U1 value) { SetByte(FSizeY, value); }
    void SetSpaceSX(U1 value) { SetByte(FSpaceSX, value); }
    void SetSpaceSY(U1 value) { SetByte(FSpaceSY, value); }
    void SetSizeT(U1 value) { SetByte(FSizeT, value); }
    void SetSpacing(U1 value) { SetByte(FSpacing, value); }
    void SetColorA(TColor value);
    void SetColorD(TColor value);
    // Presets 1..4 set all six sizes at once; 0 sets them to 0; others only store.
    void SetSize(U1 value);

    // Fired by every change that alters the picture; the owner repaints.
    TNotifyEvent OnChange;

protected:
    void Changed();

private:
    void SetByte(U1& field, U1 value);

    bool FEnabled = false;
    std::string FFormat;
    U1 FSizeX = 4;
    U1 FSizeY = 4;
    U1 FSpaceSX = 2;
    U1 FSpaceSY = 2;
    U1 FSizeT = 1;
    U1 FSpacing = 0;
    U1 FSize = 0;
    TColor FColorA = 255;
    TColor FColorD = 128;
};

// The segment code of a text character: 0 blank, 1 "-", 2..11 digits,
// 12..37 letters in either case; everything else 0.
int SegmentCode(char c);
// Bit k set: segment k is lit. Digit cells use segments 0..6, letter cells 0..14.
U2 DigitSegments(int code);
U2 LetterSegments(int code);

struct TSegmentLine {
    int X1, Y1, X2, Y2;
};
// Line j (0..t-1) of segment k relative to the cell's top-left corner, for the
// sizes after DrawSegments has limited them.
TSegmentLine SegmentLine(int k, int j, int sx, int sy, int gx, int gy, int t);

struct TSegmentsSize {
    int Width = 0;  // the x after the last cell
    int Height = 0; // segment lines only; set when measuring
};

// Draws text at (x, y) on the display format into bitmap, or only measures when
// bitmap is null. Pixels outside the bitmap are clipped, not piled up at its edge.
TSegmentsSize DrawSegments(TDBitmap* bitmap, std::string_view text, int x, int y, TEffect effect, TColor colorD,
                           TColor colorA, U1 spacing, U1 sizeT, U1 spaceSY, U1 spaceSX, U1 sizeY, U1 sizeX,
                           std::string_view format);

// The size of the display's format drawn with an empty text.
void MeasureDispl(const TDispl& displ, int& width, int& height);
// The text on the display inside rect (inclusive), placed by alignment and layout
// with a margin of 2 pixels.
void DrawDispl(TDBitmap& bitmap, std::string_view text, const TDispl& displ, const TRect& rect, TAlignment alignment,
               TTextLayout layout, TEffect effect);
