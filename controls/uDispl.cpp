/*
 * Shows text as lit and unlit segments, like a calculator display. DrawSegments walks the format
 * cell by cell, turns the matching character into a code, the code into a bit mask, and each
 * segment into lines from SegmentLine. The same walk with a null bitmap only measures, which
 * MeasureDispl uses and DrawDispl needs before it can align. TDispl holds the measures and colours
 * and reports changes through OnChange.
 */
#include "controls/uDispl.h"

#include "base/uOutputFormat.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

// Sets one bit per segment number: Segs({2, 5}) is 4 + 32 = 36.
constexpr U2 Segs(std::initializer_list<int> segments) {
    U2 mask = 0;
    for (int s : segments) mask = static_cast<U2>(mask | (1u << s));
    return mask;
}

// One blank, one minus, ten digits and 26 letters; SegmentCode numbers them in the order of both
// tables, so the three must change together.
constexpr int CodeCount = 38;

// Indexed by segment code: blank, "-", "0".."9", "A".."Z".
constexpr std::array<U2, CodeCount> DigitMasks{
    Segs({}),
    Segs({3}),
    Segs({0, 1, 2, 4, 5, 6}),
    Segs({2, 5}),
    Segs({0, 2, 3, 4, 6}),
    Segs({0, 2, 3, 5, 6}),
    Segs({1, 2, 3, 5}),
    Segs({0, 1, 3, 5, 6}),
    Segs({0, 1, 3, 4, 5, 6}),
    Segs({0, 2, 5}),
    Segs({0, 1, 2, 3, 4, 5, 6}),
    Segs({0, 1, 2, 3, 5, 6}),
    Segs({0, 1, 2, 3, 4, 5}), // A
    Segs({1, 3, 4, 5, 6}),    // B
    Segs({0, 1, 4, 6}),       // C
    Segs({2, 3, 4, 5, 6}),    // D
    Segs({0, 1, 3, 4, 6}),    // E
    Segs({0, 1, 3, 4}),       // F
    Segs({0, 1, 4, 5, 6}),    // G
    Segs({1, 3, 4, 5}),       // H
    Segs({2, 5}),             // I
    Segs({2, 4, 5, 6}),       // J
    Segs({1, 2, 3, 4, 5}),    // K
    Segs({1, 4, 6}),          // L
    Segs({0, 1, 2, 4, 5}),    // M
    Segs({3, 4, 5}),          // N
    Segs({3, 4, 5, 6}),       // O
    Segs({0, 1, 2, 3, 4}),    // P
    Segs({0, 1, 2, 3, 5}),    // Q
    Segs({3, 4}),             // R
    Segs({0, 1, 3, 5, 6}),    // S
    Segs({1, 3, 4, 6}),       // T
    Segs({1, 2, 4, 5, 6}),    // U
    Segs({4, 5, 6}),          // V
    Segs({1, 2, 3, 4, 5, 6}), // W
    Segs({1, 2, 3, 4, 5}),    // X
    Segs({1, 2, 3, 5, 6}),    // Y
    Segs({0, 2, 3, 4, 6}),    // Z
};

// Bits 0 to 2 and 4 to 6 are the outline, as in DigitMasks. Bit 3 is not used here: 13 and 14 are
// the left and right halves of the middle bar. 8 and 11 are the upper and lower centre verticals;
// 7, 9, 10 and 12 are the diagonals at upper left, upper right, lower left and lower right.
constexpr std::array<U2, CodeCount> LetterMasks{
    Segs({}),
    Segs({13, 14}),
    Segs({0, 1, 2, 4, 5, 6}),
    Segs({2, 5}),
    Segs({0, 2, 4, 6, 13, 14}),
    Segs({0, 2, 5, 6, 13, 14}),
    Segs({1, 2, 5, 13, 14}),
    Segs({0, 1, 5, 6, 13, 14}),
    Segs({0, 1, 4, 5, 6, 13, 14}),
    Segs({0, 2, 5}),
    Segs({0, 1, 2, 4, 5, 6, 13, 14}),
    Segs({0, 1, 2, 5, 6, 13, 14}),
    Segs({0, 1, 2, 4, 5, 13, 14}),  // A
    Segs({0, 2, 5, 6, 8, 11, 14}),  // B
    Segs({0, 1, 4, 6}),             // C
    Segs({0, 2, 5, 6, 8, 11}),      // D
    Segs({0, 1, 4, 6, 13}),         // E
    Segs({0, 1, 4, 13}),            // F
    Segs({0, 1, 4, 5, 6, 14}),      // G
    Segs({1, 2, 4, 5, 13, 14}),     // H
    Segs({0, 6, 8, 11}),            // I
    Segs({2, 4, 5, 6}),             // J
    Segs({8, 9, 11, 12}),           // K
    Segs({1, 4, 6}),                // L
    Segs({1, 2, 4, 5, 7, 9}),       // M
    Segs({1, 2, 4, 5, 7, 12}),      // N
    Segs({4, 5, 6, 13, 14}),        // O
    Segs({0, 1, 2, 4, 13, 14}),     // P
    Segs({0, 1, 2, 4, 5, 6, 12}),   // Q
    Segs({0, 1, 2, 4, 12, 13, 14}), // R
    Segs({0, 1, 5, 6, 13, 14}),     // S
    Segs({0, 8, 11}),               // T
    Segs({1, 2, 4, 5, 6}),          // U
    Segs({1, 4, 9, 10}),            // V
    Segs({1, 2, 4, 5, 6, 11}),      // W
    Segs({7, 9, 10, 12}),           // X
    Segs({7, 9, 11}),               // Y
    Segs({0, 6, 9, 10}),            // Z
};

// Keeps clNone as it is, because DrawSegments compares with it to leave segments of that colour
// undrawn.
TColor ToRGB(TColor c) {
    return c == clNone ? clNone : ColorToRGB(c);
}

// The characters of a UTF-8 text, each with its continuation bytes.
std::vector<std::string_view> Utf8Chars(std::string_view text) {
    // A piece ends where the next byte is not a continuation byte or the text ends; an empty text
    // gives no pieces. The views point into text, so its bytes have to outlive them.
    std::vector<std::string_view> chars;
    std::size_t start = 0;
    for (std::size_t k = 1; k <= text.size(); ++k)
        if (k == text.size() || (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) {
            chars.push_back(text.substr(start, k - start));
            start = k;
        }
    return chars;
}

void Square(TDBitmap* bitmap, int x, int top, int t, TColor color) {
    if (bitmap) bitmap->Bar(x, top, x + t - 1, top + t - 1, color, ef16);
}

} // namespace

void TDispl::Changed() {
    if (OnChange) OnChange(this);
}

// Copies the settings but not OnChange, and reports once, even if no value differs.
void TDispl::Assign(const TDispl& source) {
    if (&source == this) return;
    FEnabled = source.FEnabled;
    FFormat = source.FFormat;
    FSizeX = source.FSizeX;
    FSizeY = source.FSizeY;
    FSpaceSX = source.FSpaceSX;
    FSpaceSY = source.FSpaceSY;
    FSizeT = source.FSizeT;
    FSpacing = source.FSpacing;
    FSize = source.FSize;
    FColorA = source.FColorA;
    FColorD = source.FColorD;
    Changed();
}

void TDispl::SetEnabled(bool value) {
    if (FEnabled == value) return;
    FEnabled = value;
    Changed();
}

void TDispl::SetFormat(std::string_view value) {
    const std::vector<std::string_view> cells = Utf8Chars(value);
    // Cuts at the start of the 256th character, not at a byte count, so no character is split.
    // Done before the comparison, so an overlong value that shrinks to the current format reports
    // nothing.
    if (cells.size() > 255) value = value.substr(0, static_cast<std::size_t>(cells[255].data() - value.data()));
    if (FFormat == value) return;
    FFormat = value;
    Changed();
}

// The value is stored even while the display is disabled; only the report is held back, and
// SetEnabled reports when it is turned on.
void TDispl::SetByte(U1& field, U1 value) {
    if (field == value) return;
    field = value;
    if (FEnabled) Changed();
}

void TDispl::SetColorA(TColor value) {
    if (FColorA == value) return;
    FColorA = value;
    if (FEnabled) Changed();
}

void TDispl::SetColorD(TColor value) {
    if (FColorD == value) return;
    FColorD = value;
    if (FEnabled) Changed();
}

// Sets all six measures from a preset with a single report. A value above 4 is stored but leaves
// the measures alone. Choosing the current value again returns early, so it does not undo measures
// changed one by one since.
void TDispl::SetSize(U1 value) {
    if (FSize == value) return;
    FSize = value;
    // SizeX, SizeY, SpaceSX, SpaceSY, SizeT, Spacing
    static constexpr std::array<std::array<U1, 6>, 5> Presets{{
        {0, 0, 0, 0, 0, 0},
        {3, 3, 1, 1, 1, 1},
        {5, 5, 1, 1, 2, 2},
        {6, 6, 2, 2, 3, 3},
        {10, 10, 3, 3, 4, 4},
    }};
    if (value < Presets.size()) {
        const auto& p = Presets[value];
        FSizeX = p[0], FSizeY = p[1], FSpaceSX = p[2], FSpaceSY = p[3], FSizeT = p[4], FSpacing = p[5];
    }
    if (FEnabled) Changed();
}

// '-' gives 1, '7' gives 9, and 'C' or 'c' gives 14; anything else, a space included, gives 0, the
// blank entry.
int SegmentCode(char c) {
    if (c == '-') return 1;
    if (c >= '0' && c <= '9') return 2 + (c - '0');
    if (c >= 'A' && c <= 'Z') return 12 + (c - 'A');
    if (c >= 'a' && c <= 'z') return 12 + (c - 'a');
    return 0;
}

U2 DigitSegments(int code) {
    return code >= 0 && code < CodeCount ? DigitMasks[static_cast<std::size_t>(code)] : 0;
}

U2 LetterSegments(int code) {
    return code >= 0 && code < CodeCount ? LetterMasks[static_cast<std::size_t>(code)] : 0;
}

// Gives the end points of line j (0 to t - 1) of segment k, relative to the cell's top left
// corner. In the outline segments each further line is one pixel shorter at both ends, so corners
// meet at a slant: with sx 5 and gx 1 the top bar covers x 1 to 5, then 2 to 4.
TSegmentLine SegmentLine(int k, int j, int sx, int sy, int gx, int gy, int t) {
    // h is the gap at mid-height, made odd or even like t so that the middle bar can be centred.
    // With sy 5, gy 1 and t 2, h is 2, l (the lowest row) is 13, and the middle bar takes rows 6
    // and 7.
    const int h = gy + ((t % 2) != (gy % 2) ? 1 : 0);
    const int l = (2 * sy - 1 + 2 * gy + h) & 0xFF;
    const int m = l / 2 + (t % 2 == 0 ? 1 : 0);
    const int f = l / 2 - 1;
    const int e = sx / 2;
    const int c = gx + e;
    // 0 is the top bar, 1 and 2 the upper left and right sides, 3 the middle, 4 and 5 the lower
    // sides, 6 the bottom; 7 to 14 serve letter cells only.
    switch (k) {
    case 0: return {gx + j, j, sx + gx - j - 1, j};
    case 1: return {j, gy + j, j, sy + gy - j - 1};
    case 2: return {sx + 2 * gx - j - 1, gy + j, sx + 2 * gx - j - 1, sy + gy - j - 1};
    case 3: {
        // The middle bar grows alternately below and above the centre line.
        const int jj = j / 2;
        const int odd = (t % 2 == 1 && j % 2 == 1) ? 1 : 0;
        const int y = j % 2 == 1 ? m + jj + t % 2 : l / 2 - jj;
        return {gx + jj + odd, y, sx + gx - odd - jj - 1, y};
    }
    case 4: return {j, sy + gy + h + j, j, 2 * sy + gy + h - j - 1};
    case 5: return {sx + 2 * gx - j - 1, sy + gy + h + j, sx + 2 * gx - j - 1, 2 * sy + gy + h - j - 1};
    case 6: return {gx + j, 2 * sy + 2 * gy + h - j - 1, sx + gx - j - 1, 2 * sy + 2 * gy + h - j - 1};
    case 7: return {j + 2, 2, e, sy - j + 2};
    case 8: return {c + j, gy, c + j, f};
    case 9: return {sx - j + 1, gy, c + 1, f - j};
    case 10: return {e + j + 1, sy, 1, 2 * sy + j};
    case 11: return {c + j, m + 1, c + j, l - gy};
    case 12: return {c + 1, m + 1, sx + gx, l + j - 1};
    case 13: return {0, sy + j + 1, e - 1, sy + j + 1};
    case 14: return {e + 1, sy + j + 1, sx + 1, sy + j + 1};
    default: return {0, 0, 0, 0};
    }
}

// Height is worked out only when bitmap is null. Width is the final x, so it is a true width only
// for a start at 0.
TSegmentsSize DrawSegments(TDBitmap* bitmap, std::string_view text, int x, int y, TEffect effect, TColor colorD,
                           TColor colorA, U1 spacing, U1 sizeT, U1 spaceSY, U1 spaceSX, U1 sizeY, U1 sizeX,
                           std::string_view format) {
    const int sx = std::max<int>(sizeX, 1);
    const int sy = std::max<int>(sizeY, 1);
    // Each further line loses two pixels, so the thickness is limited by the segment's length: sx
    // 5 allows at most 3, whose last line is one pixel long.
    const int t = std::min({std::max<int>(sizeT, 1), (sx + 1) / 2, (sy + 1) / 2});
    const int gx = spaceSX;
    const int gy = spaceSY;
    const TColor lit = ToRGB(colorA);
    const TColor unlit = ToRGB(colorD);
    const std::string_view decimal = FormatSettings().DecimalSeparator;
    const int yb = y + 3 * gy + 2 * sy;
    const std::vector<std::string_view> chars = Utf8Chars(text);
    const auto length = static_cast<std::ptrdiff_t>(chars.size());
    const std::vector<std::string_view> cells = Utf8Chars(format);

    TSegmentsSize size;
    // Aligns the text with the right end of the format. "12" in "888" starts at -1 and shows a
    // blank, 1 and 2; "1234" starts at 1 and loses its first character.
    std::ptrdiff_t i = length - static_cast<std::ptrdiff_t>(cells.size());
    for (std::string_view f : cells) {
        const std::string_view c = i >= 0 && i < length ? chars[static_cast<std::size_t>(i)] : " ";
        if (f == " ") {
            // A gap takes its character even before the text starts, so the text stays right-aligned.
            if (i < length) ++i;
            x += spacing + sx + 2 * gx;
        } else if (f == ",") {
            if (bitmap) bitmap->Bar(x, yb - 1, x + t - 1, yb + 2 * t - 2, c == "," ? lit : unlit, effect);
            ++i;
            if (spacing < t + 2) x += t + 2 - spacing;
        } else if (f == ":") {
            const TColor color = c == ":" ? lit : unlit;
            Square(bitmap, x, y + 3 * gy - 1, t, color);
            Square(bitmap, x, y + sy + sy / 2 + 2 * gy - 1, t, color);
            ++i;
            x += t + 2;
        } else if (f == "." || f == decimal) {
            // The point uses up a character only if the text has one here; otherwise it is drawn
            // unlit and the next cell gets that character.
            const bool on = c == "." || c == decimal;
            if (on) ++i;
            Square(bitmap, x, yb - 1, t, on ? lit : unlit);
            x += t + 2;
        } else {
            // An 8 asks for a seven-segment cell, any other character that gets here for a letter
            // cell. A multi-byte character of the text has no code and shows blank.
            const bool digit = f == "8";
            const int code = c.size() == 1 ? SegmentCode(c[0]) : 0;
            const U2 mask = digit ? DigitSegments(code) : LetterSegments(code);
            const int last = digit ? 6 : 14;
            for (int k = 0; k <= last; ++k) {
                if (k == 3 && !digit) continue;
                const TColor color = (mask >> k) & 1 ? lit : unlit;
                for (int j = 0; j < t; ++j) {
                    const TSegmentLine s = SegmentLine(k, j, sx, sy, gx, gy, t);
                    if (!bitmap)
                        size.Height = std::max(size.Height, s.Y2 + 1);
                    else if (color != clNone)
                        bitmap->Line(s.X1 + x, s.Y1 + y, s.X2 + x, s.Y2 + y, color, effect);
                }
            }
            ++i;
            x += spacing + 2 * gx + sx;
        }
    }
    size.Width = x;
    return size;
}

// An empty text is enough, because the advance of each cell depends on the format alone. Format
// "88" with preset 2 gives a width of 2 * (2 + 2 + 5) = 18, the spacing after the last cell
// included, and a height of 14.
void MeasureDispl(const TDispl& displ, int& width, int& height) {
    const TSegmentsSize size =
        DrawSegments(nullptr, {}, 0, 0, ef16, displ.ColorD(), displ.ColorA(), displ.Spacing(), displ.SizeT(),
                     displ.SpaceSY(), displ.SpaceSX(), displ.SizeY(), displ.SizeX(), displ.Format());
    width = size.Width;
    height = size.Height;
}

void DrawDispl(TDBitmap& bitmap, std::string_view text, const TDispl& displ, const TRect& rect, TAlignment alignment,
               TTextLayout layout, TEffect effect) {
    int width = 0;
    int height = 0;
    // Top left placement needs no size, so the measuring pass is skipped.
    if (alignment != taLeftJustify || layout != tlTop) MeasureDispl(displ, width, height);
    int y = rect.Top + 2;
    if (layout == tlBottom)
        y = rect.Bottom - height - 2;
    else if (layout == tlCenter)
        y = (rect.Top + rect.Bottom - height) / 2;
    int x = rect.Left + 2;
    if (alignment == taRightJustify)
        x = rect.Right - width - 2;
    else if (alignment == taCenter)
        x = (rect.Left + rect.Right - width) / 2;
    DrawSegments(&bitmap, text, x, y, effect, displ.ColorD(), displ.ColorA(), displ.Spacing(), displ.SizeT(),
                 displ.SpaceSY(), displ.SpaceSX(), displ.SizeY(), displ.SizeX(), displ.Format());
}
