/*
 * Lays out and draws text on a TCanvas, and holds a few helpers for fonts, bitmap sizes and
 * points. DrawWrappedText splits text into lines and passes each to DrawTextLine, which shortens
 * it with ShortenText, aligns it and draws its engraving; DrawEmbossedText repeats the wrapped
 * drawing with shifted rectangles. Widths for fitting are measured with the canvas's current font,
 * so it must be set before the call. SaveFont and RestoreFont share one static font.
 */
#include "graphics/uGraph.h"

#include "base/uMath.h"
#include "base/uStrings.h"
#include "graphics/uColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Built on first use, so a RestoreFont without an earlier SaveFont hands out a default font.
TFont& UnitFont() {
    static TFont font;
    return font;
}

// The byte length of the UTF-8 character starting at text[i].
std::size_t CharLength(const std::string& text, std::size_t i) {
    // The lead byte gives the length. A stray continuation byte counts as 1, and a character cut
    // off at the end is limited to what is left, so loops stepping by this always advance and stay
    // inside the text.
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, text.size() - i);
}

// The byte offsets where characters end: ends[k] is the length of the first k + 1 characters.
std::vector<std::size_t> CharEnds(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) ends.push_back(i + CharLength(text, i));
    return ends;
}

// Accelerator marks are taken out before measuring.
int PlainWidth(const TCanvas& canvas, const std::string& text) {
    return canvas.TextWidth(StripAccelerator(text));
}

} // namespace

U4 ImageDataSize(int width, int height, U1 bitsPerPixel) {
    if (bitsPerPixel == 15) return 0;
    // Width 3 at 24 bits is 72 bits, rounded up to 96, so 12 bytes a row.
    S8 bits = S8(width) * bitsPerPixel;
    S8 row = ((bits + 31) & ~S8(31)) / 8;
    return static_cast<U4>(row * height);
}

// SaveFont and RestoreFont both go through here, so a property left out of this list is neither
// stored nor restored.
void CopyFont(TFont& dest, const TFont& source) {
    dest.Name = source.Name;
    dest.PixelsPerInch = source.PixelsPerInch;
    dest.Charset = source.Charset;
    dest.SetHeight(source.Height());
    dest.Color = source.Color;
    dest.Pitch = source.Pitch;
    dest.Style = source.Style;
}

void SaveFont(const TFont& font) {
    CopyFont(UnitFont(), font);
}

void RestoreFont(TFont& font) {
    CopyFont(font, UnitFont());
}

void DrawShadowText(TCanvas& canvas, int x, int y, const std::string& text, TColor fontColor, TColor backColor) {
    // The shadow moves out with the font size: 1 pixel at size 8, 2 at size 16.
    int d = canvas.Font.Size() / 16 + 1;
    TColor shadow;
    if (backColor == clNone) {
        canvas.Brush.Style = bsClear;
        THLSColor hls = RGBToHLS(ColorToRGB(fontColor));
        // Moves the lightness by 64 towards the middle and beyond, which cannot leave the byte's
        // range: 200 becomes 136, 100 becomes 164.
        hls.L = U1(hls.L >= 128 ? hls.L - 64 : hls.L + 64);
        shadow = HLSToRGB(hls);
    } else {
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = backColor;
        shadow = MixColors(fontColor, backColor);
    }
    canvas.Font.Color = shadow;
    canvas.TextOut(x + d, y + d, text);
    // The shadow pass may fill its background; this one must not, or it would wipe out the shadow.
    // The brush stays clear afterwards.
    canvas.Brush.Style = bsClear;
    canvas.Font.Color = fontColor;
    canvas.TextOut(x, y, text);
}

void DrawEmbossedText(TCanvas& canvas, const TRect& rect, const std::string& text, TColor shadowColor,
                      TColor lightColor, TColor fontColor, U1 alignment, U1 layout) {
    // Each pass shifts the whole rectangle, so its size and with it the line breaks stay the same.
    // Later passes cover earlier ones, hence the text itself comes last.
    auto pass = [&](int dx, int dy, TColor color) {
        canvas.Font.Color = color;
        TRect r{rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy};
        DrawWrappedText(canvas, r, alignment, layout, text, true, 0);
    };
    TColor mix = MixColors(shadowColor, lightColor);
    pass(1, -1, mix);
    pass(-1, 1, mix);
    pass(1, 1, shadowColor);
    pass(-1, -1, lightColor);
    pass(0, 0, fontColor);
}

std::string ShortenText(const TCanvas& canvas, const std::string& text, int width) {
    if (PlainWidth(canvas, text) <= width) return text;
    std::vector<std::size_t> ends = CharEnds(text);
    // Tries the longest cut first, and only at character ends, so no UTF-8 character is split. If
    // not even one character fits with the dots, the dots themselves are reduced, down to an empty
    // string.
    for (std::size_t n = ends.size(); n >= 1; --n) {
        std::string candidate = text.substr(0, ends[n - 1]) + "...";
        if (PlainWidth(canvas, candidate) <= width) return candidate;
    }
    std::string dots = "...";
    while (!dots.empty() && canvas.TextWidth(dots) > width) dots.pop_back();
    return dots;
}

int FontDepth(const TCanvas& canvas) {
    // Heights can be negative, hence the absolute value: -40 gives 2. Small fonts give 0, which
    // DrawTextLine takes as no engraving.
    return std::abs(DivideRounded(canvas.Font.Height(), 20));
}

bool DrawTextLine(TCanvas& canvas, TRect rect, const std::string& text, int depth, U1 alignment) {
    std::string s = ShortenText(canvas, text, rect.Right - rect.Left);
    int w = PlainWidth(canvas, s);
    // Room is left for the engraving: with Right 100, depth 2 and w 30 the text starts at 69 and
    // covers 69 to 98, its farthest copy ending at 100.
    if (alignment == 1)
        rect.Left = rect.Right - depth - w + 1;
    else if (alignment == 2)
        rect.Left += (rect.Right - rect.Left - depth - w + 1) / 2;
    auto draw = [&](int shift) {
        TRect r{rect.Left + shift, rect.Top + shift, rect.Right + shift, rect.Bottom + shift};
        canvas.DrawText(s, r, DT_SINGLELINE | DT_NOCLIP);
    };
    if (depth != 0) {
        TBrushStyle style = canvas.Brush.Style;
        TColor color = canvas.Font.Color;
        canvas.Brush.Style = bsClear;
        canvas.Font.Color = clGray;
        // Draws from the farthest copy inwards: depth 3 gives shifts 3, 2, 1, depth -2 gives -2,
        // -1. Brush and colour are put back before the text goes on top.
        for (int c = depth; c != 0; c += depth > 0 ? -1 : 1) draw(c);
        canvas.Brush.Style = style;
        canvas.Font.Color = color;
    }
    draw(0);
    return s != text;
}

bool DrawWrappedText(TCanvas& canvas, const TRect& rect, U1 alignment, U1 layout, const std::string& text,
                     bool wordWrap, int depth) {
    if (text.empty()) return false;
    int h = std::max(canvas.TextHeight("W"), 1);
    // Wrapping stops after m lines so that the rest goes on one last line, which DrawTextLine
    // shortens. A height of 60 with h = 15 gives m = 3, so four lines. Line breaks in the text are
    // not limited by m.
    int m = (rect.Bottom - rect.Top) / h - 1;
    int width = rect.Right - rect.Left;
    std::vector<std::string> lines;
    std::string rest = text;
    for (;;) {
        std::size_t lastBlank = std::string::npos;
        bool broke = false;
        std::size_t chars = 0;
        for (std::size_t i = 0; i < rest.size(); i += CharLength(rest, i)) {
            ++chars;
            char ch = rest[i];
            if (ch == '\r' || ch == '\n') {
                lines.push_back(rest.substr(0, i));
                std::size_t skip = (ch == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n') ? 2 : 1;
                rest.erase(0, i + skip);
                broke = true;
                break;
            }
            // Noted before the width test, so a blank that itself crosses the edge can be the
            // break. The blank at a break is dropped; without one the line is cut before the
            // current character.
            if (ch == ' ') lastBlank = i;
            std::size_t end = i + CharLength(rest, i);
            // Needing more than one character lets even a very narrow rectangle take one a line,
            // so the loop ends.
            if (wordWrap && int(lines.size()) < m && chars > 1 && PlainWidth(canvas, rest.substr(0, end)) > width) {
                if (lastBlank != std::string::npos) {
                    lines.push_back(rest.substr(0, lastBlank));
                    rest.erase(0, lastBlank + 1);
                } else {
                    lines.push_back(rest.substr(0, i));
                    rest.erase(0, i);
                }
                broke = true;
                break;
            }
        }
        if (!broke) {
            lines.push_back(rest);
            break;
        }
    }
    int total = h * int(lines.size());
    int top = rect.Top;
    // Edges are inclusive, hence the + 1: for 0 to 59 and two lines of 15, bottom starts at 30 and
    // centre at 15.
    if (layout == 2)
        top = rect.Bottom + 1 - total;
    else if (layout == 1)
        top = rect.Top + (rect.Bottom - rect.Top + 1 - total) / 2;
    bool shortened = false;
    for (const std::string& line : lines) {
        if (!line.empty())
            shortened |= DrawTextLine(canvas, {rect.Left, top, rect.Right, top + h}, line, depth, alignment);
        top += h;
    }
    return shortened;
}

void TruncFloPoint(const TFloPoint& p, TPoint& q) {
    // NaN becomes 0 and large values are clamped first, because converting a double outside int's
    // range is undefined. -2.7 becomes -2.
    auto trunc = [](double v) {
        if (!(v == v)) return 0;
        return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
    };
    q.X = trunc(p.X);
    q.Y = trunc(p.Y);
}
