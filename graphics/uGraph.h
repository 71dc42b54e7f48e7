#pragma once

// Text on a canvas for the owner-drawn controls: word-wrapped text in a
// rectangle, lines shortened with "..." to fit, engraved, shadowed and
// embossed text, and a one-level font store. Alignment: 0 left, 1 right,
// 2 centre. Layout: 0 top, 1 centre, 2 bottom. Rectangles include all edges.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"
#include "platform/os/Geometry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Colors.h"

#include <string>

// Row bytes (32-bit aligned, computed in 64 bits) times Height; 0 for 15 bits.
U4 ImageDataSize(int width, int height, U1 bitsPerPixel);

void CopyFont(TFont& dest, const TFont& source);
// One level: a second SaveFont overwrites the first.
void SaveFont(const TFont& font);
void RestoreFont(TFont& font);

void DrawShadowText(TCanvas& canvas, int x, int y, const std::string& text, TColor fontColor, TColor backColor);
void DrawEmbossedText(TCanvas& canvas, const TRect& rect, const std::string& text, TColor shadowColor,
                      TColor lightColor, TColor fontColor, U1 alignment, U1 layout);
// The text cut and ended with "..." so that it fits the width.
std::string ShortenText(const TCanvas& canvas, const std::string& text, int width);
// The depth of engraved text for the canvas's font.
int FontDepth(const TCanvas& canvas);
// One line shortened to the rectangle's width; true when it was shortened.
bool DrawTextLine(TCanvas& canvas, TRect rect, const std::string& text, int depth, U1 alignment);
// True when any line was shortened.
bool DrawWrappedText(TCanvas& canvas, const TRect& rect, U1 alignment, U1 layout, const std::string& text,
                     bool wordWrap, int depth);

void TruncFloPoint(const TFloPoint& p, TPoint& q);
