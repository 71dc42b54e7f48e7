/*
 * Draws sheet-based text, rotated and magnified pictures, arrows and hands into a TDBitmap, and
 * passes a finished picture to the clipboard or a save dialog. Text is decoded from UTF-8,
 * assembled glyph by glyph in a work bitmap, recoloured there and then drawn to the target in one
 * step. The glyph sheets and that work bitmap are statics shared by all bitmaps, so text must be
 * drawn by one thread at a time. Rotation and hands share an integer sine table in which a full
 * turn is 1024 steps.
 */
#include "graphics/uDBitmap.h"

#include "base/uFiles.h"
#include "base/uMath.h"
#include "graphics/uColor.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PictureTransfer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<std::string_view, RasterFontStyleCount> FontNames = {"06x08", "08x08", "08x16"};
constexpr std::array<int, RasterFontStyleCount> GlyphHeights = {8, 8, 16};
// Characters past this limit are dropped; the work strip has room for this many cells whatever the
// text length.
constexpr int MaxCells = 255;

struct TFontSheets {
    std::array<TDBitmap, RasterFontStyleCount> Sheets;
    // The sheet colour behind the glyphs, kept here because FTextOut switches the sheet's own
    // transparency off after loading.
    std::array<TColor, RasterFontStyleCount> Background{};
    // Set before the load is tried, so a missing file is looked for once per style and not at each
    // call.
    std::array<bool, RasterFontStyleCount> Loaded{};
    TDBitmap Work;
};

TFontSheets& FontSheets() {
    static TFontSheets sheets;
    return sheets;
}

const std::array<S2, 1024>& SineTable() {
    static const std::array<S2, 1024> table = [] {
        std::array<S2, 1024> t{};
        FillSineTable(t, 1024, 32768);
        return t;
    }();
    return table;
}

// The Unicode code points of a UTF-8 text; a broken sequence counts as one unknown character.
template <class F> void ForEachCodePoint(const std::string& text, F f) {
    for (std::size_t i = 0; i < text.size();) {
        const U1 c = U1(text[i]);
        // The lead byte gives the length; 0 marks a byte that cannot start a character. For C3 A9
        // the length is 2, cp starts as 3, and the second byte makes it (3 << 6) | 0x29 = 0xE9.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        U4 cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        bool ok = length > 0 && i + std::size_t(length) <= text.size();
        for (int k = 1; ok && k < length; ++k) {
            const U1 n = U1(text[i + std::size_t(k)]);
            ok = (n & 0xC0) == 0x80;
            cp = (cp << 6) | (n & 0x3F);
        }
        if (!ok) {
            f(U4(0xFFFD));
            // Step one byte, not the claimed length, so that a valid character right behind a bad
            // lead byte is still decoded.
            ++i;
            continue;
        }
        f(cp);
        i += std::size_t(length);
    }
}

bool SameColor(TColor a, TColor b) {
    return ::ColorToRGB(a) == ::ColorToRGB(b);
}

} // namespace

// Fills the work strip from the left, one cell of sheet width per character, and draws just the
// used part at X, Y. A sheet is one column of white glyphs with character 32 at the top; white
// becomes FontColor, and the background becomes BackColor or, for clNone, is left out.
void TDBitmap::FTextOut(int X, int Y, TRasterFontStyle RasterFontStyle, TColor FontColor, TColor BackColor,
                        TEffect Effect, const std::string& Text) {
    const int style = int(RasterFontStyle);
    if (style < 0 || style >= RasterFontStyleCount || Text.empty()) return;
    TFontSheets& fonts = FontSheets();
    TDBitmap& sheet = fonts.Sheets[std::size_t(style)];
    if (!fonts.Loaded[std::size_t(style)]) {
        fonts.Loaded[std::size_t(style)] = true;
        const std::string name = GraphDir + "Font" + std::string(FontNames[std::size_t(style)]) + ".png";
        if (!GraphDir.empty() && ExpandedFileExists(name)) sheet.LoadFromFileEx(name);
        fonts.Background[std::size_t(style)] = sheet.Transparent ? sheet.TransparentColor : clBlack;
        sheet.Transparent = false;
    }
    if (sheet.Empty()) return;
    const TColor back = fonts.Background[std::size_t(style)];
    const int gw = sheet.Width(), gh = GlyphHeights[std::size_t(style)];
    TDBitmap& work = fonts.Work;
    work.Transparent = false;
    work.SetSize(gw * MaxCells, gh, back);
    work.SetFullRect();
    int cells = 0;
    ForEachCodePoint(Text, [&](U4 c) {
        if (cells >= MaxCells) return;
        const int cell = cells++;
        work.Bar(cell * gw, 0, cell * gw + gw - 1, gh - 1, back, ef16);
        // Characters without a glyph keep a blank cell, so the text behind them does not move.
        // With 16 rows per glyph, 'A' (65) starts at row 33 * 16 = 528 and needs a sheet at least
        // 544 high.
        if (c < 32 || S8(c - 32) * gh + gh > sheet.Height()) return;
        const int top = int(c - 32) * gh;
        work.Bmp(cell * gw, 0, &sheet, 0, top, gw - 1, top + gh - 1, ef16);
    });
    const TRect used{0, 0, cells * gw - 1, gh - 1};
    if (BackColor == clNone) {
        TColor key = back;
        // Glyphs in the sheet's background colour would vanish with the key, so the background
        // turns silver first and silver becomes the key.
        if (SameColor(FontColor, back)) {
            work.ChangeColor(used, back, clSilver);
            key = clSilver;
        }
        if (!SameColor(FontColor, clWhite)) work.ChangeColor(used, clWhite, FontColor);
        work.Transparent = true;
        work.TransparentColor = key;
    } else if (SameColor(FontColor, back)) {
        // Background first: glyphs already set to FontColor would equal the background and turn
        // into BackColor with it.
        if (!SameColor(back, BackColor)) work.ChangeColor(used, back, BackColor);
        if (!SameColor(FontColor, clWhite)) work.ChangeColor(used, clWhite, FontColor);
    } else {
        // Glyphs first: with a white BackColor, the reverse order would paint the whole strip in
        // FontColor.
        if (!SameColor(FontColor, clWhite)) work.ChangeColor(used, clWhite, FontColor);
        if (!SameColor(back, BackColor)) work.ChangeColor(used, back, BackColor);
    }
    Bmp(X, Y, &work, used, Effect);
    work.Transparent = false;
}

// Sends each source pixel through a 2 x 2 matrix to its place around the target's centre; target
// pixels that nothing lands on keep their colour. Variant 0 is a plain rotation, counter-clockwise
// on screen; the others mix the same terms into distortions such as squeezes.
void TDBitmap::DrawRotated(const TDBitmap* BmpS, int Variant, int Angle, TEffect Effect) {
    if (Effect == ef00 || Effect == efDif || !BmpS || BmpS->Empty() || Empty() || Variant < 0 || Variant > 14) return;
    if (BmpS == this) {
        // Drawing into the bitmap being read would feed new pixels back in as source, so the
        // result is built apart, purple where nothing lands, and then replaces this bitmap.
        TDBitmap temp;
        temp.SetSize(FWidth, FHeight, clPurple);
        temp.Transparent = Transparent;
        temp.TransparentColor = TransparentColor;
        temp.DrawRotated(this, Variant, Angle, Effect);
        FromBitmap(&temp);
        return;
    }
    const auto& S = SineTable();
    const int A = Angle & 1023;
    // Index offsets: sin, cos, -sin, -cos, 1, -1 and 0 as table positions.
    const int s = A, c = A + 256, ns = A + 512, nc = A - 256, one = 256, none = 768;
    // Has to lie below every real index: nc goes down to -256, which & 1023 wraps to 768.
    constexpr int zero = -1000;
    static_assert(zero < 0);
    const int table[15][4] = {{c, ns, s, c},      {c, s, nc, s},      {one, s, none, s}, {one, zero, zero, s},
                              {c, zero, zero, s}, {s, zero, zero, s}, {one, ns, s, one}, {one, nc, s, one},
                              {c, ns, s, nc},     {c, nc, s, c},      {ns, ns, c, ns},   {c, zero, s, c},
                              {s, nc, zero, s},   {nc, ns, s, zero},  {nc, s, ns, c}};
    // f[0] and f[1] carry source x into target x and y; f[2] and f[3] do the same for source y.
    S8 f[4];
    for (int i = 0; i < 4; ++i) {
        const int index = table[Variant][i];
        f[i] = index == zero ? 0 : S[std::size_t(index & 1023)];
    }
    const S8 cx = FWidth / 2, cy = FHeight / 2;
    const int W = BmpS->Width(), H = BmpS->Height();
    const bool keyed = BmpS->Transparent && BmpS->TransparentColor != clNone;
    const U4 key = keyed ? BmpS->ColorToRGBStack(BmpS->TransparentColor).C & 0xFFFFFF : 0;
    for (int y = 0; y < H; ++y) {
        // Offsets from the centre are doubled to stay whole: a height of 4 gives -3, -1, 1, 3.
        const S8 V = 2 * S8(y) - (H - 1);
        const TRGBA* row = BmpS->GetPixelAddr(0, y);
        for (int x = 0; x < W; ++x) {
            const TRGBA src = row[x];
            if (keyed && (src.C & 0xFFFFFF) == key) continue;
            const S8 G = 2 * S8(x) - (W - 1);
            // The doubled offset and the sine scale of 32768 make 65536 per pixel. With G = 3, a
            // factor of 32768, V = 0 and cx = 10 this is 753664 >> 16 = 11. The shift rounds down,
            // so -0.5 becomes -1 and is skipped instead of landing on column 0.
            const S8 tx = (G * f[0] + V * f[2] + cx * 65536) >> 16;
            const S8 ty = (G * f[1] + V * f[3] + cy * 65536) >> 16;
            if (tx < 0 || ty < 0 || tx >= FWidth || ty >= FHeight) continue;
            TRGBA& d = *GetPixelAddr(int(tx), int(ty));
            if (Effect == efNeg) {
                d.R = src.R < 127 ? 255 : 0;
                d.G = src.G < 127 ? 255 : 0;
                d.B = src.B < 127 ? 255 : 0;
            } else {
                BlendColorBytes(d, src, Effect);
            }
        }
    }
}

// Copies BmpS with a magnifying circle of radius sqrt(a * b) in the middle of the rectangle.
// Inside it the source offset shrinks towards the centre, which is enlarged most; outside, pixels
// are copied one to one. For 0..99 both ways and zooms 1 and 4, R is 2500 and m is 10000; a pixel
// 30 right of the centre has h = 900 and reads 30 * 2700 / 10000 = 8 right of it.
void TDBitmap::Lens(const TDBitmap* BmpS, int X1, int Y1, int X2, int Y2, int MinZoom, int MaxZoom) {
    if (!BmpS || Empty() || BmpS->Empty()) return;
    if (MinZoom < 1) MinZoom = 1;
    if (MaxZoom < MinZoom) MaxZoom = MinZoom + 1;
    OrderPair(X1, X2);
    OrderPair(Y1, Y2);
    const S8 cx = (S8(X1) + X2) / 2, cy = (S8(Y1) + Y2) / 2;
    const S8 a = (S8(X2) - X1 + 1) / 2, b = (S8(Y2) - Y1 + 1) / 2;
    const S8 R = a * b;
    // Only the part that lies inside both bitmaps is read and written.
    const int left = std::max({X1, 0}), top = std::max({Y1, 0});
    const int right = std::min({X2, FWidth - 1, BmpS->Width() - 1}),
              bottom = std::min({Y2, FHeight - 1, BmpS->Height() - 1});
    if (left > right || top > bottom) return;
    const S8 m = S8(MinZoom) * R * MaxZoom;
    const S8 zoom = S8(MaxZoom) - MinZoom;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const S8 dx = x - cx, dy = y - cy;
            const S8 h = dx * dx + dy * dy;
            S8 sx = x, sy = y;
            if (h < R && m > 0) {
                const S8 h2 = h * zoom;
                sx = std::clamp<S8>(cx + dx * h2 / m, left, right);
                sy = std::clamp<S8>(cy + dy * h2 / m, top, bottom);
            }
            *GetPixelAddr(x, y) = *BmpS->GetPixelAddr(int(sx), int(sy));
        }
    }
}

// The tip is X2, Y2 and the small block marks the start. From 0, 0 to 20, 0, dx is -20 and d is
// 20, so the head lines end at 12, 4 and 12, -4.
void TDBitmap::Arrow(int X, int Y, int X2, int Y2, int, TColor Color, TEffect Effect) {
    Line(X, Y, X2, Y2, Color, Effect);
    Bar(X - 1, Y - 1, X + 1, Y + 1, Color, Effect);
    const S8 dx = S8(X) - X2, dy = S8(Y) - Y2;
    const S8 d = std::llround(std::sqrt(double(dx * dx + dy * dy)));
    if (d <= 0) return;
    // A head 8 pixels long and 4 to each side, as the floating-point form draws it.
    Line(X2, Y2, int(X2 + (8 * dx + 4 * dy) / d), int(Y2 + (8 * dy - 4 * dx) / d), Color, Effect);
    Line(X2, Y2, int(X2 + (8 * dx - 4 * dy) / d), int(Y2 + (8 * dy + 4 * dx) / d), Color, Effect);
}

void TDBitmap::Arrow(double X, double Y, double X2, double Y2, int, TColor Color, TEffect Effect, double Width) {
    const double dx = X - X2, dy = Y - Y2;
    const double e = std::sqrt(dx * dx + dy * dy);
    if (Width * 4 > e) Width = 1;
    Line(X, Y, X2, Y2, Color, Effect, Width);
    Bar(X - Width, Y - Width, X + Width, Y + Width, Color, Effect);
    // Written as a negation so that a NaN length leaves here too, not just a zero one.
    if (!(e > 0)) return;
    Line(X2, Y2, X2 + (8 * dx + 4 * dy) / e, Y2 + (8 * dy - 4 * dx) / e, Color, Effect, Width);
    Line(X2, Y2, X2 + (8 * dx - 4 * dy) / e, Y2 + (8 * dy + 4 * dx) / e, Color, Effect, Width);
}

// Angle 0 points up and grows clockwise. Size 1 is a plain line; other sizes fill a four-cornered
// shape with its tip at Len, its sides at w and a tail of Len / 4 behind the centre. Size 4 with
// Len 64 gives w = 4 and a tail of 16.
void TDBitmap::DrawHand(int CX, int CY, S2 Angle, int Len, int Size, TColor Color, TEffect Effect) {
    const auto& S = SineTable();
    auto polar = [&](S8 r, int a) {
        const S8 sx = S[std::size_t(a & 1023)], sy = S[std::size_t((a + 256) & 1023)];
        return TPoint{int(CX + DivideRounded64(r * sx, 32768)), int(CY - DivideRounded64(r * sy, 32768))};
    };
    const TPoint tip = polar(Len, Angle);
    if (Size == 1) {
        Line(CX, CY, tip.X, tip.Y, Color, Effect);
        return;
    }
    if (Empty()) return;
    const S8 w = S8(Size) * Len / 64;
    const TPoint points[4] = {tip, polar(w, Angle + 256), polar(S8(Len) * 16 / 64, Angle + 512), polar(w, Angle + 768)};
    TCanvas& canvas = Canvas();
    canvas.Brush = {Color, bsSolid};
    canvas.Pen.Color = Color;
    canvas.Pen.Style = psSolid;
    canvas.Pen.Width = 1;
    canvas.Polygon(points);
}

// Draws a framed, shaded button face and a chevron on it. The chevron is laid out pointing up, and
// turn maps its points: Orient 1 points left, 2 down, 3 right.
void TDBitmap::DrawArrow(int X1, int Y1, int X2, int Y2, bool Down, bool Hot, int Orient, TEffect ScrollEf) {
    const TColor frame = Down ? clSilver : clWhite;
    Line(X1 + 1, Y1 + 1, X2 - 1, Y1 + 1, frame, ScrollEf);
    Line(X1 + 2, Y2 - 1, X2 - 2, Y2 - 1, frame, ScrollEf);
    Line(X1 + 1, Y1 + 1, X1 + 1, Y2 - 2, frame, ScrollEf);
    Line(X2 - 1, Y1 + 1, X2 - 1, Y2 - 2, frame, ScrollEf);
    const TColor c0 = Hot ? TColor(0xFFFFFD) : TColor(0xFFE6D6), c1 = Hot ? TColor(0xFBDAB9) : TColor(0xF1C3AE);
    GenerateRGBEx(X1 + 2, Y1 + 2, X2 - 2, Y2 - 2, gfFade2x, {c0, c1, c0, c1}, ScrollEf, 0);
    // Only the chevron moves when pressed; the frame and the fade are already drawn.
    if (Down) ++X1, ++Y1, ++X2, ++Y2;
    int W = X2 - X1 + 1, H = Y2 - Y1 + 1;
    // Three pixels come off each side next, so 7 is the least size that leaves one.
    if (W < 7 || H < 7) return;
    X1 += 3, Y1 += 3, X2 -= 3, Y2 -= 3;
    const int Wb = X2 - X1 + 1, Hb = Y2 - Y1 + 1;
    W = Wb, H = Hb;
    if (Orient == 1 || Orient == 3) std::swap(W, H);
    const int T = std::max(W / 2, H / 2);
    auto turn = [&](int x, int y) {
        switch (Orient) {
        case 1: std::swap(x, y); break;
        case 2: y = Hb - 1 - y; break;
        case 3: {
            int nx = Wb - 1 - y, ny = Hb - 1 - x;
            x = nx, y = ny;
            break;
        }
        default: break;
        }
        return TPoint{X1 + x, Y1 + y};
    };
    const TColor chevron = TColor(0x85614D);
    // Each pass draws a flatter chevron inside the last, which thickens the stroke. With W = H =
    // 12, T is 6, the apex moves from row 3 to 6 and the ends from row 8 to 7. A T of 0 skips the
    // loop and its divisions.
    for (int i = 0; i < T; ++i) {
        const TPoint from = turn(W / 2, H * i / (3 * T) + H / 4);
        const int endY = H - 1 - H / 4 - H * i / (6 * T);
        const TPoint l = turn(W * i / (6 * T) + W / 12, endY), r = turn(W - 1 - W / 12 - W * i / (6 * T), endY);
        Line(from.X, from.Y, l.X, l.Y, chevron, ScrollEf);
        Line(from.X, from.Y, r.X, r.Y, chevron, ScrollEf);
    }
}

bool TDBitmap::SaveToClipboard() const {
    if (Empty()) return false;
    return CopyPictureToClipboard(Data(), -long(ByteX()), FWidth, FHeight);
}

// A failed or cancelled dialog step returns false before anything is saved; otherwise the result
// is that of SaveToFileEx.
bool TDBitmap::SaveToFileDialog(TFileName& FileName,
                                const std::function<bool(std::string&, const std::string&)>& Dialog) {
    const TFileDialogRunner runner =
        Dialog ? TFileDialogRunner(Dialog) : TFileDialogRunner([](std::string& name, const std::string& dir) {
            return RunSaveFileDialog(name, dir, PictureFilter());
        });
    if (!ExecuteDialog(runner, FileName)) return false;
    TFileName target = ExpandPath(FileName);
    int quality = 90;
    return SaveToFileEx(target, quality);
}
