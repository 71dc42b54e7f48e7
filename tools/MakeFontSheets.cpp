// Draws the raster font sheets of the "Graphics" folder ("Font06x08.png",
// "Font08x08.png", "Font08x16.png") from DejaVu Sans Mono: one column of glyphs
// for the codes 32 to 255, white on black, black being the transparent colour.
//
//   MakeFontSheets <folder>

#include "graphics/uDBitmap.h"
#include "platform/ui/Canvas.h"

#include <cstdio>
#include <string>

namespace {

struct TSheet {
    const char* Name;
    int Width;
    int Height;
    int FontHeight;
    TFontStyles Style;
};

std::string Utf8(unsigned c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

bool MakeSheet(const TSheet& sheet, const std::string& folder) {
    const int first = 32, last = 255;
    TDBitmap b;
    b.SetSize(sheet.Width, (last - first + 1) * sheet.Height, clBlack);
    TDBitmap glyph;
    for (unsigned c = first; c <= last; ++c) {
        // The C1 controls have no glyph.
        if (c >= 127 && c < 160) continue;
        glyph.SetSize(sheet.Width, sheet.Height, clBlack);
        glyph.Bar(clBlack, ef16);
        TCanvas& canvas = glyph.Canvas();
        canvas.Font.Name = "Courier New";
        canvas.Font.Pitch = fpFixed;
        canvas.Font.SetHeight(-sheet.FontHeight);
        canvas.Font.Style = sheet.Style;
        canvas.Font.Color = clWhite;
        canvas.Brush.Style = bsClear;
        const std::string text = Utf8(c);
        const TSize size = canvas.TextExtent(text);
        canvas.TextOut((sheet.Width - size.cx) / 2, (sheet.Height - size.cy) / 2, text);
        // Two colours only: the sheet is read as glyph and background.
        for (int y = 0; y < sheet.Height; ++y)
            for (int x = 0; x < sheet.Width; ++x) {
                TRGBA* p = glyph.GetPixelAddr(x, y);
                p->C = (p->R + p->G + p->B) >= 3 * 110 ? 0x00FFFFFF : 0;
            }
        b.Bmp(0, int(c - first) * sheet.Height, &glyph, ef16);
    }
    b.Transparent = true;
    b.TransparentColor = clBlack;
    TFileName name = folder + "/Font" + sheet.Name + ".png";
    int quality = -90;
    return b.SaveToFileEx(name, quality);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeFontSheets <folder>\n");
        return 2;
    }
    const TSheet sheets[] = {
        {"06x08", 6, 8, 8, 0},
        {"08x08", 8, 8, 9, fsBold},
        {"08x16", 8, 16, 13, 0},
    };
    for (const TSheet& s : sheets)
        if (!MakeSheet(s, argv[1])) return 1;
    return 0;
}
