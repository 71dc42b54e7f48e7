/*
 * Fills bitmaps with computed colour patterns and builds form backgrounds, styled boxes and
 * seamless tiles. The GenerateRGBEx that takes four coordinates does the pattern work: it clips,
 * computes one row of colours at a time and blends it into the pixels, while GenerateRGB,
 * FormBitmap and DrawStyle reach it with prepared arguments. The lookup tables and the form
 * texture are made on first use and shared by all bitmaps. Dithered and noisy patterns draw on
 * Random, so two runs need not give equal pixels.
 */
#include "graphics/uDBitmap.h"

#include "base/uFiles.h"
#include "base/uMath.h"
#include "graphics/uColor.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Spectrum holds a colour wheel of 1536 steps followed by its first 1024 steps again, so three
// channels can read it at shifts 0, 1024 and 512 without wrapping; the highest index is 1535 +
// 1024 = 2559. Step 0 gives 255, 0, 0, step 512 gives 0, 255, 0 and step 1024 gives 0, 0, 255.
struct TTables {
    U1 Spectrum[2560];
    U1 Triangle[512];
    TTables() {
        for (int j = 0; j < 256; ++j) {
            const int run[10] = {255, 255 - j, 0, 0, j, 255, 255, 255 - j, 0, 0};
            for (int r = 0; r < 10; ++r) Spectrum[r * 256 + j] = U1(run[r]);
        }
        for (int j = 0; j < 512; ++j) Triangle[j] = U1(j < 256 ? j : 511 - j);
    }
};

const TTables& Tables() {
    static const TTables tables;
    return tables;
}

// The modulo that stays in 0..m - 1 for negative values as well.
int PositiveMod(S8 v, int m) {
    S8 r = v % m;
    return int(r < 0 ? r + m : r);
}

U1 Limit(S8 v) {
    return U1(std::clamp<S8>(v, 0, 255));
}

// DivideDithered on 64-bit sums: a fade over millions of columns multiplies
// beyond 32 bits. A is not negative here and B is positive.
S8 DivideDithered(S8 A, int B) {
    // The random part turns the lost fraction into a chance of rounding up, which hides bands in
    // slow fades. For 10 / 4, Random values 0 and 1 give 2, while 2 and 3 give 3.
    return (A + Random(B)) / B;
}

} // namespace

// The first extension in the list that has a file wins. Without GraphDir or a file the bitmap
// stays empty, and later calls do not look again.
TDBitmap& FormTexture() {
    static const std::unique_ptr<TDBitmap> texture = [] {
        auto t = std::make_unique<TDBitmap>();
        if (!GraphDir.empty())
            for (std::string_view ext : PreferredPictureExtensions) {
                std::string name = GraphDir + "Form." + std::string(ext);
                if (ExpandedFileExists(name)) {
                    t->LoadFromFileEx(name);
                    break;
                }
            }
        return t;
    }();
    return *texture;
}

// The pattern spans the rectangle left after clipping, not the one asked for, and Offset shifts it
// both across and down with wrap-around. Pixels that already hold this bitmap's transparent colour
// are left alone. InterruptProcedure gets a value from 0 to 1023 before each row; if it returns
// true, the rows drawn so far stay.
void TDBitmap::GenerateRGBEx(int XD1, int YD1, int XD2, int YD2, TGenFunc Func, const std::array<TColor, 4>& Colors,
                             TEffect Effect, int Offset, const TInterruptProcedure& InterruptProcedure) {
    if (Empty() || ClipToCutWindow(XD1, YD1, XD2, YD2)) return;
    const TTables& tables = Tables();
    const int Wd = XD2 - XD1 + 1, Ht = YD2 - YD1 + 1;
    // At least 1, since the fades divide by them and a single column or row would give 0.
    const int Wm = Wd < 2 ? 1 : Wd - 1, Hm = Ht < 2 ? 1 : Ht - 1;
    // The pattern terms multiply positions by 256 or by colour bytes: 64 bits.
    const S8 Wd8 = Wd, Ht8 = Ht, Wm8 = Wm, Hm8 = Hm;
    const bool keyed = Transparent && TransparentColor != TColor(0x02000000) && TransparentColor != clNone;
    const U4 key = keyed ? ColorToRGBStack(TransparentColor).C & 0xFFFFFF : 0;
    U1 C[4][3];
    for (int k = 0; k < 4; ++k) {
        TRGBA c = ColorToRGBStack(Colors[std::size_t(k)]);
        C[k][0] = c.R;
        C[k][1] = c.G;
        C[k][2] = c.B;
    }
    std::vector<TRGBA> columns, rows;
    // Here a colour is the mean of a column part and a row part, so each part is dithered once in
    // advance instead of at every pixel.
    if (Func == gfFade2x) {
        columns.resize(std::size_t(Wd));
        rows.resize(std::size_t(Ht));
        for (S8 X = 0; X < Wd; ++X)
            for (int i = 0; i < 3; ++i)
                (&columns[std::size_t(X)].R)[i] = U1(DivideDithered((Wm8 - X) * C[0][i] + X * C[1][i], Wm));
        for (S8 Z = 0; Z < Ht; ++Z)
            for (int i = 0; i < 3; ++i)
                (&rows[std::size_t(Z)].R)[i] = U1(DivideDithered((Hm8 - Z) * C[2][i] + Z * C[3][i], Hm));
    }
    // A triangle wave with a period of 64 pixels: T(0) is 0, T(32) is 255 and T(63) is 7.
    auto T = [&](S8 i) { return S8(tables.Triangle[(i * 8) & 511]); };
    int walk[3] = {127, 127, 127};
    std::vector<TRGBA> line(static_cast<std::size_t>(Wd));
    const int startX = PositiveMod(Offset, Wd);
    for (int row = YD1; row <= YD2; ++row) {
        // With an Offset of -3 and a height of 10, the first row shows pattern row 7.
        const S8 Z = PositiveMod(S8(row) - YD1 + Offset, Ht);
        if (InterruptProcedure && InterruptProcedure(int(Z * 1024 / Ht))) return;
        const S8 b = std::abs(2 * Ht8 - 2 - 2 * Z);
        S8 X = startX;
        for (int n = 0; n < Wd; ++n) {
            S8 Q[3] = {0, 0, 0};
            // Falls from 2 * Wd - 2 in the first pattern column to 0 in the last, as b does over
            // the rows: 198 to 0 for a width of 100.
            const S8 a = std::abs(2 * Wd8 - 2 - 2 * X);
            switch (Func) {
            case gfSpecHorz:
            case gfSpecVert: {
                const S8 s = Func == gfSpecHorz ? X * 1536 / Wd8 : Z * 1536 / Ht8;
                Q[0] = tables.Spectrum[s];
                Q[1] = tables.Spectrum[s + 1024];
                Q[2] = tables.Spectrum[s + 512];
                break;
            }
            case gfTriaHorz:
                // These sums can leave 0..255 and rely on Limit below. At X = Z = 0 in a 100 x 100
                // area they are 355, 320 - 253 - 126 = -59 and 102, stored as 255, 0 and 102.
                Q[0] = 355 - X * 256 / Wd8 - Z * 256 / Ht8;
                Q[1] = 320 - (Hm8 - Z) * 256 / Ht8 - std::abs(2 * X - Wm8) * 128 / Wd8;
                Q[2] = 355 - (Wm8 - X) * 256 / Wd8 - Z * 256 / Ht8;
                break;
            case gfTriaVert:
                Q[0] = 355 - Z * 256 / Ht8 - X * 256 / Wd8;
                Q[1] = 320 - (Wm8 - X) * 256 / Wd8 - std::abs(Z - Hm8 / 2) * 256 / Ht8;
                Q[2] = 355 - (Hm8 - Z) * 256 / Ht8 - X * 256 / Wd8;
                break;
            case gfLineHorz:
                Q[0] = T(Z);
                Q[1] = T(X);
                Q[2] = (Hm8 - Z) * 256 / Ht8;
                break;
            case gfLineVert:
                Q[0] = T(X);
                Q[1] = T(Z);
                Q[2] = (Wm8 - X) * 256 / Wd8;
                break;
            case gfCLineHorz: {
                const S8 r = (Hm8 - Z) * 256 / Ht8;
                for (int i = 0; i < 3; ++i) Q[i] = r * C[2][i] / 256 + C[0][i] * T(Z) / 256 + C[1][i] * T(X) / 256;
                break;
            }
            case gfCLineVert: {
                const S8 r = (Wm8 - X) * 256 / Wd8;
                for (int i = 0; i < 3; ++i) Q[i] = r * C[2][i] / 256 + C[0][i] * T(X) / 256 + C[1][i] * T(Z) / 256;
                break;
            }
            case gfRandomLines:
                for (int i = 0; i < 3; ++i) {
                    // Each channel moves up or down by at most its colour value, and the walk
                    // carries on from row to row. Only the stored pixel is limited, so walk itself
                    // may run outside 0..255 and come back.
                    walk[i] += C[0][i] - Random(2 * C[0][i] + 1);
                    Q[i] = walk[i];
                }
                break;
            case gfRandom:
                for (int i = 0; i < 3; ++i) Q[i] = Random(C[0][i] + 1);
                break;
            case gfFadeHorz:
                for (int i = 0; i < 3; ++i) Q[i] = DivideDithered((Wm8 - X) * C[0][i] + X * C[1][i], Wm);
                break;
            case gfFadeVert:
                for (int i = 0; i < 3; ++i) Q[i] = DivideDithered((Hm8 - Z) * C[2][i] + Z * C[3][i], Hm);
                break;
            case gfFade2x:
                for (int i = 0; i < 3; ++i) Q[i] = ((&columns[std::size_t(X)].R)[i] + (&rows[std::size_t(Z)].R)[i]) / 2;
                break;
            case gfFadeIOH:
                // The two parts are added without halving, so bright colours can pass 255 and are
                // cut by Limit.
                for (int i = 0; i < 3; ++i) Q[i] = a * C[1][i] / (2 * Wd8) + b * C[0][i] / (2 * Ht8);
                break;
            case gfFadeIOV:
                for (int i = 0; i < 3; ++i)
                    Q[i] = (2 * Wd8 - a) * C[3][i] / (2 * Wd8) + (2 * Ht8 - b) * C[2][i] / (2 * Ht8);
                break;
            case gfFade2xx:
                for (int i = 0; i < 3; ++i)
                    Q[i] = (a * C[1][i] + (2 * Wd8 - a) * C[3][i]) / (2 * Wd8) +
                           (b * C[0][i] + (2 * Ht8 - b) * C[2][i]) / (2 * Ht8);
                break;
            case gfNone:
            default:
                for (int i = 0; i < 3; ++i) Q[i] = C[0][i];
            }
            TRGBA& g = line[std::size_t(n)];
            g.R = Limit(Q[0]);
            g.G = Limit(Q[1]);
            g.B = Limit(Q[2]);
            g.A = 0;
            if (++X == Wd) X = 0;
        }
        PPixel d = GetPixelAddr(XD1, row);
        // Without a key the row is blended as one run; otherwise each target pixel has to be
        // tested before it is overwritten.
        if (!keyed) {
            BlendRun(d, line.data(), line.size(), Effect);
            continue;
        }
        for (int n = 0; n < Wd; ++n)
            if ((d[n].C & 0xFFFFFF) != key) BlendRun(d + n, &line[std::size_t(n)], 1, Effect);
    }
}

void TDBitmap::GenerateRGBEx(const TRect& R, TGenFunc Func, const std::array<TColor, 4>& Colors, TEffect Effect,
                             int Offset, const TInterruptProcedure& InterruptProcedure) {
    GenerateRGBEx(R.Left, R.Top, R.Right, R.Bottom, Func, Colors, Effect, Offset, InterruptProcedure);
}

void TDBitmap::GenerateRGB(TGenFunc Func, const std::array<TColor, 4>& Colors, TEffect Effect,
                           const TInterruptProcedure& InterruptProcedure) {
    GenerateRGBEx(0, 0, FWidth - 1, FHeight - 1, Func, Colors, Effect, 0, InterruptProcedure);
}

// The fade runs from light at the top left to dark at the bottom right, and the form texture is
// laid over it.
void TDBitmap::FormBitmap(TColor Color) {
    TColor c = ::ColorToRGB(Color);
    TColor light = LighterColor(c), dark = DarkerColor(c);
    GenerateRGB(gfFade2x, {light, dark, light, dark}, ef16);
    Texture(&FormTexture(), ef04);
}

void TDBitmap::DrawStyle(TDrawStyle& DS, const TRect& R) {
    DrawStyle(DS, R.Left, R.Top, R.Right, R.Bottom);
}

void TDBitmap::DrawStyle(TDrawStyle& DS) {
    DrawStyle(DS, 0, 0, FWidth - 1, FHeight - 1);
}

// Fills the rectangle by DS.Style and then adds the border, which gsNone can have too. DS is
// changable because the texture case keeps its scaled picture there.
void TDBitmap::DrawStyle(TDrawStyle& DS, int XS1, int YS1, int XS2, int YS2) {
    const int NewX = XS2 - XS1 + 1, NewY = YS2 - YS1 + 1;
    const TColor main = DS.Colors[0], second = DS.Colors[1];
    switch (DS.Style) {
    case gsNone: break;
    case gsSolid: Bar(XS1, YS1, XS2, YS2, main, DS.Effect); break;
    case gsHorizontal:
    case gsVertical:
    case gsFDiagonal:
    case gsBDiagonal:
    case gsCross:
    case gsDiagCross: {
        Bar(XS1, YS1, XS2, YS2, main, DS.Effect);
        if (Empty()) break;
        static constexpr TBrushStyle hatch[] = {bsHorizontal, bsVertical, bsFDiagonal,
                                                bsBDiagonal,  bsCross,    bsDiagCross};
        TCanvas& canvas = Canvas();
        // Indexed by the distance from gsHorizontal, so these six styles must stay consecutive in
        // the enum and in the order of hatch.
        canvas.Brush = {second, hatch[DS.Style - gsHorizontal]};
        canvas.Pen.Style = psClear;
        const TPoint corners[4] = {{XS1, YS1}, {XS2, YS1}, {XS2, YS2}, {XS1, YS2}};
        canvas.Polygon(corners);
        // The outline was off for the fill alone; later drawing on this canvas finds pen and brush
        // solid again.
        canvas.Pen.Style = psSolid;
        canvas.Brush.Style = bsSolid;
        break;
    }
    case gsGradient:
    case gsGenerated: {
        TColor m = ::ColorToRGB(main), s = ::ColorToRGB(second);
        GenerateRGBEx(XS1, YS1, XS2, YS2, DS.Style == gsGradient ? gfFade2x : DS.GenFunc,
                      {LighterColor(m), DarkerColor(s), LighterColor(m), DarkerColor(s)}, DS.Effect, 0);
        break;
    }
    case gsTexture:
        if (DS.TextureFileName.empty() || NewX <= 0 || NewY <= 0) break;
        if (!DS.Texture) DS.Texture = std::make_shared<TDBitmap>();
        // Each new size is scaled from the file, so losses from repeated scaling do not add up. A
        // caller that sets another TextureFileName must also clear Texture, or the old picture
        // stays while the size matches.
        if (DS.Texture->Width() != NewX || DS.Texture->Height() != NewY) {
            DS.Texture->LoadFromFileEx(DS.TextureFileName);
            DS.Texture->Resize(U4(NewX), U4(NewY), nullptr);
        }
        Bmp(XS1, YS1, DS.Texture.get(), ef16);
        break;
    }
    // BorderSize is a percentage of half the shorter side: 80 pixels at 10 give 800 / 200 = 4
    // lines.
    const int lines = DivideRounded(std::min(NewX, NewY) * DS.BorderSize, 200);
    if (lines > 0) Border(XS1, YS1, XS2, YS2, main, main, lines, DS.Effect);
}

// Doubles the bitmap both ways and fills it with mirrored copies, so opposite edges are equal and
// the result tiles without a seam.
void TDBitmap::Texturize() {
    if (Empty()) return;
    TDBitmap copy, mirrored;
    copy.FromBitmap(this);
    // Every pixel of the tile is copied, the transparent colour as well.
    copy.Transparent = false;
    const int w = FWidth, h = FHeight;
    SetSize(2 * w, 2 * h, clNone);
    if (Empty()) return;
    Bmp(0, 0, &copy, ef16);
    mirrored.FromBitmap(&copy);
    mirrored.SwapHorz();
    Bmp(w, 0, &mirrored, ef16);
    // The flips build on each other: this one adds top-bottom to left-right for the lower right,
    // and the next SwapHorz takes left-right back for the lower left.
    mirrored.SwapUD();
    Bmp(w, h, &mirrored, ef16);
    mirrored.SwapHorz();
    Bmp(0, h, &mirrored, ef16);
}

// Keeps the size and blends the edges instead. Row a goes onto row FHeight - 1 - a with an effect
// number that falls from 15 at the edge to 1 further in, so the bottom edge comes close to the top
// one; columns follow in the same way.
void TDBitmap::Texturize(int Size) {
    if (Empty()) return;
    TDBitmap copy;
    copy.FromBitmap(this);
    copy.Transparent = false;
    for (int a = 0; a < 15; ++a) Bmp(0, FHeight - 1 - a, &copy, 0, a, FWidth - 1, a, TEffect(15 - a));
    // Copied again so that the column pass reads the rows already blended and the corners match in
    // both directions.
    copy.FromBitmap(this);
    copy.Transparent = false;
    for (int a = 0; a < 15; ++a) Bmp(FWidth - 1 - a, 0, &copy, a, 0, a, FHeight - 1, TEffect(15 - a));
}

// Paints everything outside the rectangle. The side bars cover just the rows between the upper and
// the lower bar, so no corner is blended twice, which would show with a partial Effect.
void TDBitmap::AntiBar(int XD1, int YD1, int XD2, int YD2, TColor C, TEffect Effect) {
    OrderPair(XD1, XD2);
    OrderPair(YD1, YD2);
    Bar(0, 0, FWidth - 1, YD1 - 1, C, Effect);
    Bar(0, YD2 + 1, FWidth - 1, FHeight - 1, C, Effect);
    Bar(0, YD1, XD1 - 1, YD2, C, Effect);
    Bar(XD2 + 1, YD1, FWidth - 1, YD2, C, Effect);
}
