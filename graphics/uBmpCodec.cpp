/*
 * Turns BMP bytes into a bitmap and a bitmap back into BMP bytes. Decoding first asks RawBmpPixels
 * whether the rows can be taken as stored; if not, it reads the header, masks and colour table,
 * checks the sizes, allocates the picture and then expands the rows by depth or run-length
 * packets. Those steps depend on their order: each read relies on an earlier length check, and the
 * pixels are written only once the picture has its size. Encoding appends a fixed 54-byte header
 * and the bitmap's memory block.
 */
#include "graphics/uBmpCodec.h"

#include <algorithm>
#include <cstring>

namespace picture_codecs {

namespace {

// One colour channel of a bit-field pixel, scaled to 0..255.
struct TField {
    // For the mask 0x7C00, Shift becomes 10 and Max 31, the largest value the field can hold.
    U4 Mask = 0;
    int Shift = 0;
    U4 Max = 0;
    explicit TField(U4 mask) : Mask(mask) {
        // A zero mask has no set bit to stop the loop below; Max stays 0 and Get then returns 0.
        if (!mask) return;
        while (!((mask >> Shift) & 1)) ++Shift;
        Max = mask >> Shift;
    }
    // Adding Max / 2 rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The product is
    // 64-bit because a wide mask times 255 exceeds 32 bits.
    U1 Get(U4 v) const { return Max ? U1(((U8(v & Mask) >> Shift) * 255 + Max / 2) / Max) : 0; }
};

} // namespace

bool RawBmpPixels(std::span<const U1> d, U8 Size, TRawPixels& Raw) {
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    const U4 dataOffset = U32At(d, 10), infoSize = U32At(d, 14), bpp = U16At(d, 28), compression = U32At(d, 30);
    // Read as signed and then widened, so that negating the most negative height still fits.
    const S8 w = S4(U32At(d, 18)), h = S4(U32At(d, 22));
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, rounded up to 96, so 12
    // bytes.
    const U8 rows = U8(h < 0 ? -h : h), rowBytes = (U8(w) * bpp + 31) / 32 * 4;
    // The order matters: the width and offset are tested before the products and the subtraction
    // that would otherwise wrap.
    if (infoSize < 40 || 14 + U8(infoSize) > Size || compression != 0 || (bpp != 24 && bpp != 32) || w <= 0 ||
        w > 0x20000000 || rows == 0 || U8(w) * rows * 4 >= (U8(1) << 32) || dataOffset > Size ||
        rowBytes * rows > Size - dataOffset)
        return false;
    Raw = TRawPixels{dataOffset, std::size_t(rowBytes), bpp / 8, int(w),
                     int(rows),  TSampleOrder::AsPixel, h < 0,   bpp == 32};
    return true;
}

void DecodeBmp(std::span<const U1> d, TDBitmap& pic) {
    // Emptied before any check, so a file refused for its header leaves no earlier picture behind.
    pic.SetSize(0, 0, clNone);
    // Rows as they are stored: read straight into the bitmap.
    if (TRawPixels raw; RawBmpPixels(d, d.size(), raw)) {
        if (!DecodeRawPixels(raw, d, pic)) throw EInvalidGraphic("The picture is too large.");
        return;
    }
    if (d.size() < 18) Truncated();
    if (d[0] != 'B' || d[1] != 'M') throw EInvalidGraphic("File is not bitmap.");
    const U4 dataOffset = U32At(d, 10), infoSize = U32At(d, 14);
    if (infoSize != 12 && infoSize < 40) throw EInvalidGraphic("The bitmap's header is not supported.");
    // Once this holds, the fixed header fields read below lie inside the data: up to byte 26 for
    // the short header, 54 for the others.
    if (U8(14) + infoSize > d.size()) Truncated();
    S8 w, h;
    U4 bpp, compression = 0, colorsUsed = 0;
    std::size_t paletteAt = 14 + infoSize, entrySize = 4;
    U4 masks[4] = {0, 0, 0, 0};
    if (infoSize == 12) {
        w = S8(U16At(d, 18));
        h = S8(U16At(d, 20));
        bpp = U16At(d, 24);
        // The 12-byte header goes with three-byte colour entries; the longer ones use four.
        entrySize = 3;
    } else {
        w = S8(S4(U32At(d, 18)));
        h = S8(S4(U32At(d, 22)));
        bpp = U16At(d, 28);
        compression = U32At(d, 30);
        colorsUsed = U32At(d, 46);
        if (compression == 3 || compression == 6) {
            // The masks follow a 40-byte header, or are part of a longer one.
            std::size_t count = compression == 6 ? 4 : 3;
            // Either way the masks begin at byte 54. Only after a 40-byte header do they lie
            // outside it and push the colour table back.
            std::size_t at = 54;
            if (infoSize == 40) paletteAt += 4 * count;
            if (at + 4 * count > d.size()) Truncated();
            for (std::size_t i = 0; i < count; ++i) masks[i] = U32At(d, at + 4 * i);
        }
    }
    const bool topDown = h < 0;
    // From here h is a plain row count, and topDown alone remembers the direction.
    if (topDown) h = -h;
    if (w < 0) throw EInvalidGraphic("The bitmap's width is negative.");
    const bool rle = compression == 1 || compression == 2;
    if (!(compression == 0 || (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4) ||
          ((compression == 3 || compression == 6) && (bpp == 16 || bpp == 32))))
        throw EInvalidGraphic("The bitmap's compression is not supported.");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw EInvalidGraphic("The bitmap's colour depth is not supported.");
    if (dataOffset > d.size()) Truncated();

    // The colour table: as many entries as the header says (or the depth holds),
    // only those that lie before the pixel data.
    TRGBA palette[256] = {};
    int paletteCount = 0;
    if (bpp <= 8) {
        // Zero means a full table for the depth, such as 16 entries for 4 bits; the cap is the
        // size of the palette array.
        U8 wanted = colorsUsed ? std::min<U8>(colorsUsed, 256) : (U8(1) << bpp);
        // With a table at 54, pixels at 118 and four-byte entries, 16 entries fit. If the pixel
        // offset lies before the table it gives no limit, and the end of the file does.
        std::size_t limit = dataOffset >= paletteAt ? dataOffset : d.size();
        for (U8 i = 0; i < wanted && paletteAt + (i + 1) * entrySize <= limit; ++i) {
            const U1* e = d.data() + paletteAt + i * entrySize;
            palette[i].R = e[0];
            palette[i].G = e[1];
            palette[i].B = e[2];
            palette[i].A = 0;
            paletteCount = int(i + 1);
        }
    }
    // No pixels, whatever the other side claims: nothing to show.
    if (w == 0 || h == 0) throw EInvalidGraphic("The picture is empty.");
    const U8 rowBytes = (U8(w) * bpp + 31) / 32 * 4;
    const std::size_t available = d.size() - dataOffset;
    // Run-length data has no fixed length per row, so it can't be compared with rowBytes as plain
    // rows are.
    if (rle)
        CheckPictureSize(U8(w), U8(h), available, 1024);
    else if (rowBytes * U8(h) > available)
        Truncated();
    if (U8(w) * U8(h) * 4 >= (U8(1) << 32)) throw EInvalidGraphic("The picture is too large.");
    // Uncompressed rows cover every pixel; a run-length picture may leave some black.
    if (!SizePicture(pic, U8(w), U8(h), rle)) throw EInvalidGraphic("The picture is too large.");
    // Maps a stored row to a bitmap row: in a bottom-up file of 10 rows, row 0 goes to row 9.
    auto target = [&](S8 fileRow) { return pic.GetPixelAddr(0, int(topDown ? fileRow : h - 1 - fileRow)); };
    // An index past the entries actually loaded gives a zero pixel, black, instead of an unread
    // one.
    auto color = [&](U4 index) {
        TRGBA c{};
        if (int(index) < paletteCount) c = palette[index];
        return c;
    };
    const U1* data = d.data() + dataOffset;

    if (rle) {
        // Rows bottom-up; escapes: 0 end of line, 1 end of picture, 2 delta, n >= 3 literal run.
        const U1* p = data;
        const U1* end = d.data() + d.size();
        S8 x = 0, row = 0;
        // Pixels outside the picture are dropped while x still advances, so overlong literals and
        // wide deltas write nothing past a row.
        auto put = [&](U4 index) {
            if (x < w && row < h) target(row)[x] = color(index);
            ++x;
        };
        bool ended = false;
        while (p + 1 < end && row < h) {
            U4 count = p[0], value = p[1];
            p += 2;
            if (count) {
                // In 4-bit files a run alternates the two halves of its byte, high half first:
                // count 5 with value 0x12 gives 1, 2, 1, 2, 1.
                for (U4 i = 0; i < count && x < w; ++i) put(bpp == 8 ? value : (i & 1 ? value & 15 : value >> 4));
                continue;
            }
            if (value == 0) {
                x = 0;
                ++row;
            } else if (value == 1) {
                ended = true;
                break;
            } else if (value == 2) {
                // Leaving the loop here without the end mark lets the check after it decide
                // whether the picture is cut short.
                if (p + 1 >= end) break;
                x += p[0];
                row += p[1];
                p += 2;
            } else {
                std::size_t bytes = bpp == 8 ? value : (value + 1) / 2;
                if (std::size_t(end - p) < bytes) break;
                for (U4 i = 0; i < value; ++i) put(bpp == 8 ? p[i] : (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4));
                // Literal data is padded to an even length: five 4-bit pixels take 3 bytes, and p
                // moves on by 4.
                p += (bytes + 1) & ~std::size_t(1);
            }
        }
        // The data may end without its end mark once the last row is full; a
        // picture whose data ends before that is cut short.
        if (!ended && row < h && !(row == h - 1 && x >= w)) Truncated();
        return;
    }

    // Reached, for example, with the 12-byte header, which RawBmpPixels refuses.
    if (bpp == 32 && compression == 0) {
        // The file's rows are the bitmap's rows, fourth byte included.
        for (S8 r = 0; r < h; ++r) std::memcpy(target(r), data + r * rowBytes, std::size_t(w) * 4);
        return;
    }
    // Uncompressed 16-bit pixels carry no masks: five bits for each colour, with the top bit
    // unused.
    if (bpp == 16 && compression == 0) masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
    const TField red(masks[0]), green(masks[1]), blue(masks[2]);
    for (S8 r = 0; r < h; ++r) {
        const U1* s = data + r * rowBytes;
        PPixel t = target(r);
        switch (bpp) {
        case 1:
            for (S8 x = 0; x < w; ++x) t[x] = color((s[x / 8] >> (7 - x % 8)) & 1);
            break;
        case 4:
            for (S8 x = 0; x < w; ++x) t[x] = color(x & 1 ? s[x / 2] & 15 : s[x / 2] >> 4);
            break;
        case 8:
            for (S8 x = 0; x < w; ++x) t[x] = color(s[x]);
            break;
        case 24: UnpackPixels(s, 3, TSampleOrder::AsPixel, t, std::size_t(w)); break;
        default:
            for (S8 x = 0; x < w; ++x) {
                U4 v = bpp == 16 ? U16At({s, 2}, 0) : U32At({s, 4}, 0);
                s += bpp / 8;
                // Blue goes into R because the bitmap's pixels keep the file's byte order, blue
                // first, as the palette entries do.
                t[x].R = blue.Get(v);
                t[x].G = green.Get(v);
                t[x].B = red.Get(v);
                t[x].A = 0;
            }
        }
    }
}

void EncodeBmp(const TDBitmap& pic, std::vector<U1>& out) {
    // Computed in 64 bits so that the limit of the header's 32-bit size field can be tested before
    // narrowing.
    const U8 imageSize = U8(pic.Width()) * U8(pic.Height()) * 4;
    const U8 fileSize = 54 + imageSize;
    if (fileSize > 0xFFFFFFFFu) throw EInvalidGraphic("The picture is too large for a bitmap file.");
    U1 header[54] = {'B', 'M'};
    // Writes the low byte first; fields not put here stay zero, which for the compression means
    // none.
    auto put = [&](std::size_t at, U4 v, int bytes) {
        for (int i = 0; i < bytes; ++i) header[at + std::size_t(i)] = U1(v >> (8 * i));
    };
    put(2, U4(fileSize), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, U4(pic.Width()), 4);
    // A positive height declares the rows bottom-up, matching the block that is copied from
    // GLData.
    put(22, U4(pic.Height()), 4);
    put(26, 1, 2);
    put(28, 32, 2);
    put(34, U4(imageSize), 4);
    // The file goes after whatever the vector already holds.
    std::size_t at = out.size();
    out.resize(at + std::size_t(fileSize));
    std::memcpy(out.data() + at, header, 54);
    // An empty bitmap has no pixel block to copy from, so its file is the header alone.
    if (imageSize) std::memcpy(out.data() + at + 54, pic.GLData(), std::size_t(imageSize));
}

} // namespace picture_codecs
