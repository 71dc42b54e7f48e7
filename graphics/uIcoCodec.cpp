/*
 * Picks one picture out of an icon file and unpacks it into a TIcon with 4 bytes a pixel and a
 * 1-bit mask, top row first. IconImage chooses the directory entry; DecodeIco then hands a PNG to
 * DecodePngRgba or reads the bitmap form itself. Where no mask is stored, the alpha bytes supply
 * it through MaskClearPixels.
 */
#include "graphics/uIcoCodec.h"

#include "graphics/uDBitmapCodecs.h"
#include "graphics/uPngCodec.h"

#include <algorithm>
#include <cstring>

namespace picture_codecs {

namespace {

// The pixels of alpha 0 set in the icon's mask.
void MaskClearPixels(TIcon& Icon) {
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Bits are only ever set,
    // so the mask must be zeroed beforehand.
    const std::size_t w = std::size_t(Icon.Width), maskRow = std::size_t(Icon.MaskRowBytes());
    for (std::size_t y = 0; y < std::size_t(Icon.Height); ++y)
        for (std::size_t x = 0; x < w; ++x)
            if (Icon.Colors[(y * w + x) * 4 + 3] == 0) Icon.Mask[y * maskRow + x / 8] |= U1(0x80 >> (x % 8));
}

} // namespace

// The result is a view into d, so it is valid only as long as those bytes are.
std::span<const U1> IconImage(std::span<const U1> d) {
    if (d.size() < 6) Truncated();
    const U4 type = U16At(d, 2), count = U16At(d, 4);
    if (U16At(d, 0) != 0 || (type != 1 && type != 2) || count == 0) throw EInvalidGraphic("File is not icon.");
    if (6 + U8(count) * 16 > d.size()) Truncated();
    // The largest picture, and of those the deepest.
    U4 best = 0;
    U8 bestScore = 0;
    for (U4 i = 0; i < count; ++i) {
        const U1* e = d.data() + 6 + i * 16;
        U8 w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        // Area comes first and depth only breaks ties: 32x32 at 32 bits scores 262176, at 8 bits
        // 262152, while 48x48 at 4 bits has 589828. A size byte of 0 means 256.
        U8 score = (w * h << 8) | std::min<U4>(U16At(d, 6 + i * 16 + 6), 255);
        if (score > bestScore) bestScore = score, best = i;
    }
    const std::size_t entry = 6 + best * 16;
    const U4 size = U32At(d, entry + 8), offset = U32At(d, entry + 12);
    // Added in 64 bits, so a large offset cannot wrap round and pass the check.
    if (U8(offset) + size > d.size()) Truncated();
    return d.subspan(offset, size);
}

bool IsPngImage(std::span<const U1> Image) {
    static const U1 pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return Image.size() >= 8 && std::equal(pngSignature, pngSignature + 8, Image.begin());
}

void DecodeIco(std::span<const U1> d, TIcon& icon) {
    icon = TIcon{};
    std::span<const U1> image = IconImage(d);
    if (IsPngImage(image)) {
        DecodePngRgba(image, icon.Width, icon.Height, icon.Colors);
        icon.Bits = 32;
        icon.Mask.assign(std::size_t(icon.MaskRowBytes()) * std::size_t(icon.Height), 0);
        MaskClearPixels(icon);
        return;
    }
    if (image.size() < 40) Truncated();
    const U4 infoSize = U32At(image, 0);
    const S8 w = S4(U32At(image, 4)), h2 = S4(U32At(image, 8));
    const U4 bpp = U16At(image, 14), compression = U32At(image, 16), colorsUsed = U32At(image, 32);
    if (infoSize < 40 || infoSize > image.size() || w <= 0 || h2 <= 0 || w > 1024 || h2 > 2048 || compression != 0 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        throw EInvalidGraphic("The icon's picture is not supported.");
    // The stored height counts the colour rows and the mask rows together: 64 means a picture 32
    // high.
    const S8 h = h2 / 2;
    std::size_t at = infoSize;
    TRGBA palette[256] = {};
    int paletteCount = 0;
    if (bpp <= 8) {
        // A count of 0 means the full palette, 2 to the power of bpp. The array has 256 entries in
        // any case, so pixels beyond the count come out black.
        paletteCount = int(colorsUsed ? std::min<U4>(colorsUsed, 256) : 1u << bpp);
        if (at + std::size_t(paletteCount) * 4 > image.size()) Truncated();
        for (int i = 0; i < paletteCount; ++i) palette[i].C = U32At(image, at + std::size_t(i) * 4) & 0xFFFFFF;
        at += std::size_t(paletteCount) * 4;
    }
    // Rows are padded to 4 bytes: 17 pixels at 4 bits are 68 bits, so 12 bytes, and their mask row
    // takes 4.
    const U8 rowBytes = (U8(w) * bpp + 31) / 32 * 4, maskRow = (U8(w) + 31) / 32 * 4;
    if (at + rowBytes * U8(h) > image.size()) Truncated();
    // A 32-bit picture may come without its mask: its alpha is the mask then.
    const bool hasMask = at + (rowBytes + maskRow) * U8(h) <= image.size();
    if (!hasMask && bpp != 32) Truncated();
    icon.Width = int(w);
    icon.Height = int(h);
    icon.Bits = int(bpp);
    icon.Colors.assign(std::size_t(w * h * 4), 0);
    icon.Mask.assign(std::size_t(icon.MaskRowBytes()) * std::size_t(h), 0);
    bool anyAlpha = false;
    // Rows are stored bottom up, so row r goes to h - 1 - r, in the colours and the mask alike.
    for (S8 r = 0; r < h; ++r) {
        const U1* s = image.data() + at + r * rowBytes;
        U1* t = icon.Colors.data() + (h - 1 - r) * w * 4;
        for (S8 x = 0; x < w; ++x, t += 4) {
            TRGBA c{};
            switch (bpp) {
            case 1: c = palette[(s[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: c = palette[x & 1 ? s[x / 2] & 15 : s[x / 2] >> 4]; break;
            case 8: c = palette[s[x]]; break;
            case 24: c.R = s[3 * x], c.G = s[3 * x + 1], c.B = s[3 * x + 2]; break;
            // anyAlpha records whether a single pixel has alpha; if none has, the alpha bytes are
            // taken as unused and set to 255 at the end.
            default: c.C = U32At({s + 4 * x, 4}, 0); anyAlpha = anyAlpha || c.A != 0;
            }
            if (bpp != 32) c.A = 255;
            std::memcpy(t, &c, 4);
        }
        if (!hasMask) continue;
        // The mask begins after all colour rows.
        const U1* m = image.data() + at + U8(h) * rowBytes + r * maskRow;
        std::memcpy(icon.Mask.data() + (h - 1 - r) * icon.MaskRowBytes(), m, std::size_t(maskRow));
    }
    if (!hasMask && anyAlpha) MaskClearPixels(icon);
    // A 32-bit picture without any alpha is drawn through its mask.
    if (bpp == 32 && !anyAlpha)
        for (std::size_t i = 3; i < icon.Colors.size(); i += 4) icon.Colors[i] = 255;
}

} // namespace picture_codecs
