/*
 * Reads the first frame of a GIF held in memory into a TDBitmap, and writes a TDBitmap as a
 * one-frame GIF, both through giflib. Decoding walks the records up to the first image, collects
 * its colour indexes, then sizes the picture, fills in the screen colour and lays the frame over
 * it. The fourth byte carries the transparency until it becomes a key colour. Encoding tries an
 * exact palette first and otherwise uses MedianCut and dithering; both ways give one index per
 * pixel. In TRGBA the field B holds red and R holds blue, so the colours change places against
 * giflib's.
 */
#include "graphics/uGifCodec.h"

#include "graphics/uDBitmapCodecs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

namespace picture_codecs {

namespace {

// The bytes are borrowed, not copied. Pos never passes Size, because GifRead advances it only by
// what it copied, and the subtraction Size - Pos relies on that.
struct GifSource {
    const U1* Data;
    std::size_t Size;
    std::size_t Pos;
};

// Near the end it returns fewer bytes than asked, which giflib takes as a failed read: with 10
// bytes left and 16 wanted, it copies 10 and returns 10.
int GifRead(GifFileType* gif, GifByteType* buffer, int length) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(std::size_t(std::max(length, 0)), s->Size - s->Pos);
    if (n) std::memcpy(buffer, s->Data + s->Pos, n);
    s->Pos += n;
    return int(n);
}

// Lets unique_ptr close the handle on each way out of DecodeGif, the exceptions included. The
// error of closing is dropped, since the pixels have been copied by then.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

[[noreturn]] void GifFailed(int error) {
    // giflib returns null for a code it does not know, and a std::string must not be built from
    // null.
    const char* text = GifErrorString(error);
    throw EInvalidGraphic(std::string("The gif picture cannot be read: ") + (text ? text : "unknown error"));
}

} // namespace

// The picture is emptied first, so a file refused before SizePicture leaves it without pixels.
// Later frames are not looked at: the loop ends after the first image.
void DecodeGif(std::span<const U1> Data, TDBitmap& Picture) {
    Picture.SetSize(0, 0, clNone);
    Picture.Transparent = false;
    GifSource source{Data.data(), Data.size(), 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, GifRead, &error));
    if (!gif) GifFailed(error);
    int transparentIndex = -1;
    TRGBA declared{};
    bool haveImage = false;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) GifFailed(gif->Error);
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) GifFailed(gif->Error);
            // ext[0] is the block's length, bit 0 of ext[1] says that a transparent colour is
            // declared, and ext[4] is its index. The extension comes before the image it belongs
            // to, so the value is known when the frame is painted.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparentIndex = ext[4];
            // The data blocks of an extension must be read to the end, where ext becomes null,
            // before the next record type can be asked for.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) GifFailed(gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) GifFailed(gif->Error);
        const GifImageDesc& desc = gif->Image;
        U8 sw = U8(gif->SWidth), sh = U8(gif->SHeight);
        // A screen without a size takes the frame's own size.
        if (sw == 0 || sh == 0) sw = U8(desc.Width), sh = U8(desc.Height);
        // The screen is no data of its own: it may be as large as the data
        // could fill, at most 4096 pixels from each 12-bit code.
        CheckPictureSize(sw, sh, Data.size(), LzwRatio);
        // A frame without pixels leaves the screen as it is.
        if (desc.Width > 0 && desc.Height > 0) CheckPictureSize(U8(desc.Width), U8(desc.Height), Data.size(), LzwRatio);
        // The frame's rows first, as they come: memory grows with the rows read,
        // and a frame whose data ends early is refused before the screen is made.
        const int w = desc.Width, h = desc.Height;
        std::vector<GifPixelType> indexes;
        std::vector<GifPixelType> line(std::size_t(std::max(w, 1)));
        std::vector<int> order;
        if (desc.Interlace) {
            // Interlaced rows arrive in four passes, and order[i] is the screen row of the i-th
            // row read. For h = 10 that is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, so each
            // row occurs once.
            static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = start[pass]; row < h; row += step[pass]) order.push_back(row);
        }
        // Rows of no pixels are not read: giflib would read on past the frame's data.
        const int rows = w > 0 ? h : 0;
        for (int i = 0; i < rows; ++i) {
            if (DGifGetLine(gif.get(), line.data(), w) == GIF_ERROR) GifFailed(gif->Error);
            indexes.insert(indexes.end(), line.begin(), line.begin() + w);
        }
        if (!SizePicture(Picture, U8(sw), U8(sh))) throw EInvalidGraphic("The picture is too large.");
        // The frame's own colour map goes before the screen's. With neither, colors is 0 and the
        // entries of the palette below are black.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        const int colors = map ? map->ColorCount : 0;
        // Fourth byte 255 opaque, 0 transparent, until the transparency is keyed.
        auto colorOf = [&](const ColorMapObject* m, int index) {
            TRGBA c{};
            if (m && index >= 0 && index < m->ColorCount) {
                c.B = m->Colors[index].Red;
                c.G = m->Colors[index].Green;
                c.R = m->Colors[index].Blue;
            }
            c.A = index == transparentIndex ? 0 : 255;
            return c;
        };
        // What the frame does not cover shows through where the picture has
        // transparency, and is the screen's background colour elsewhere.
        declared = colorOf(map, transparentIndex);
        const TRGBA screen = transparentIndex >= 0 ? declared : colorOf(gif->SColorMap, gif->SBackGroundColor);
        std::fill_n(Picture.GLData(), std::size_t(sw * sh), screen);
        TRGBA palette[256];
        // All 256 entries are filled, so whatever byte a row holds is a valid subscript. Indexes
        // past the map's end become black, opaque unless the index is the transparent one.
        for (int i = 0; i < 256; ++i) palette[i] = colorOf(i < colors ? map : nullptr, i);
        for (int i = 0; i < rows; ++i) {
            const int y = desc.Top + (desc.Interlace ? order[std::size_t(i)] : i);
            // The frame may reach beyond the screen; rows and columns outside it are dropped, not
            // wrapped.
            if (y < 0 || y >= Picture.Height()) continue;
            const GifPixelType* s = indexes.data() + std::size_t(i) * std::size_t(w);
            PPixel d = Picture.GetPixelAddr(0, y);
            for (int x = 0; x < w; ++x) {
                const int px = desc.Left + x;
                if (px >= 0 && px < Picture.Width()) d[px] = palette[s[x]];
            }
        }
        haveImage = true;
        break;
    }
    if (!haveImage) throw EInvalidGraphic("The gif file holds no picture.");
    // The transparent pixels take one colour that no opaque pixel has: the
    // declared index's own colour where it is free.
    KeyTransparency(Picture);
    if (transparentIndex >= 0 && !Picture.Transparent) {
        // Declared but unused: still transparent, by a colour that hides nothing.
        auto* p = Picture.GLData();
        const std::size_t n = std::size_t(Picture.Width()) * std::size_t(Picture.Height());
        // The fourth bytes may still carry the marks set by colorOf, so they are made alike before
        // a free colour is looked for among the pixels.
        for (std::size_t i = 0; i < n; ++i) p[i].A = 255;
        Picture.Transparent = true;
        Picture.TransparentColor = KeyColor(FreeKey(p, n, declared.C & 0xFFFFFF));
        ClearFourthBytes(Picture);
    }
}

namespace {

struct GifWriter {
    // UserData is the caller's vector, and bytes are appended to it. Returning the full length
    // tells giflib that the write succeeded.
    static int Write(GifFileType* gif, const GifByteType* data, int length) {
        auto* out = static_cast<std::vector<U1>*>(gif->UserData);
        out->insert(out->end(), data, data + length);
        return length;
    }
};

// Median cut over the colours of a 5-bit-a-channel histogram.
struct TBox {
    // Both bounds are inclusive, 0 to 31, in the order red, green, blue. Count is the number of
    // pixels inside, not of distinct colours.
    int Lo[3], Hi[3];
    U8 Count;
};

// Starts with one box around all used cells and splits until there are maxColors boxes or each box
// is down to a single cell. Each box then gives one palette entry, so the result can be shorter
// than maxColors.
std::vector<TRGBA> MedianCut(const std::vector<U4>& histogram, int maxColors) {
    auto channel = [](int index, int c) { return (index >> (10 - 5 * c)) & 31; };
    // Pulls the bounds in to the occupied cells and recounts the pixels. After this the outermost
    // slices on each axis hold pixels, which the split below depends on. An empty box keeps its
    // bounds.
    auto shrink = [&](TBox& box) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        U8 count = 0;
        for (int r = box.Lo[0]; r <= box.Hi[0]; ++r)
            for (int g = box.Lo[1]; g <= box.Hi[1]; ++g)
                for (int b = box.Lo[2]; b <= box.Hi[2]; ++b) {
                    U4 n = histogram[std::size_t((r << 10) | (g << 5) | b)];
                    if (!n) continue;
                    count += n;
                    int v[3] = {r, g, b};
                    for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
                }
        box.Count = count;
        if (count)
            for (int c = 0; c < 3; ++c) box.Lo[c] = lo[c], box.Hi[c] = hi[c];
    };
    (void)channel;
    std::vector<TBox> boxes{TBox{{0, 0, 0}, {31, 31, 31}, 0}};
    shrink(boxes[0]);
    while (int(boxes.size()) < maxColors) {
        // Split the box with the longest side (weighted by its count).
        int best = -1;
        U8 bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            int side = 0;
            for (int c = 0; c < 3; ++c) side = std::max(side, boxes[i].Hi[c] - boxes[i].Lo[c]);
            // A long side can outweigh many pixels: side 31 with 10 pixels scores 310, side 2 with
            // 100 pixels only 200. A box of one cell has side 0 and cannot be split.
            U8 score = U8(side) * boxes[i].Count;
            if (side > 0 && score > bestScore) bestScore = score, best = int(i);
        }
        if (best < 0) break;
        TBox box = boxes[std::size_t(best)];
        int axis = 0;
        for (int c = 1; c < 3; ++c)
            if (box.Hi[c] - box.Lo[c] > box.Hi[axis] - box.Lo[axis]) axis = c;
        // The median along the axis.
        std::vector<U8> slice(32, 0);
        for (int r = box.Lo[0]; r <= box.Hi[0]; ++r)
            for (int g = box.Lo[1]; g <= box.Hi[1]; ++g)
                for (int b = box.Lo[2]; b <= box.Hi[2]; ++b) {
                    int v[3] = {r, g, b};
                    slice[std::size_t(v[axis])] += histogram[std::size_t((r << 10) | (g << 5) | b)];
                }
        U8 half = box.Count / 2, sum = 0;
        int cut = box.Lo[axis];
        // Stopping before Hi keeps the cut below it, so neither half is empty. With 1 pixel at 0
        // and 9 at 5, half is 5 but the sum only reaches 1; the loop ends with cut = 4, giving
        // 0..4 and 5..5.
        for (int v = box.Lo[axis]; v < box.Hi[axis]; ++v) {
            sum += slice[std::size_t(v)];
            cut = v;
            if (sum >= half) break;
        }
        TBox a = box, b = box;
        a.Hi[axis] = cut;
        b.Lo[axis] = cut + 1;
        shrink(a);
        shrink(b);
        boxes[std::size_t(best)] = a;
        boxes.push_back(b);
    }
    std::vector<TRGBA> palette;
    for (const TBox& box : boxes) {
        // Only an empty histogram leaves a box without pixels; skipping it avoids a division by
        // zero.
        if (!box.Count) continue;
        U8 sums[3] = {0, 0, 0}, count = 0;
        for (int r = box.Lo[0]; r <= box.Hi[0]; ++r)
            for (int g = box.Lo[1]; g <= box.Hi[1]; ++g)
                for (int b = box.Lo[2]; b <= box.Hi[2]; ++b) {
                    U4 n = histogram[std::size_t((r << 10) | (g << 5) | b)];
                    int v[3] = {r, g, b};
                    // A cell stands for 8 values, and v * 8 + 4 is its middle. Three pixels in
                    // cell 10 (84) and one in cell 12 (100) average to (252 + 100) / 4 = 88.
                    for (int c = 0; c < 3; ++c) sums[c] += U8(v[c] * 8 + 4) * n;
                    count += n;
                }
        TRGBA c{};
        c.B = U1(sums[0] / count); // red
        c.G = U1(sums[1] / count);
        c.R = U1(sums[2] / count); // blue
        palette.push_back(c);
    }
    return palette;
}

} // namespace

// Out is appended to, not cleared. Sizes are checked first because GIF stores width and height in
// 16 bits.
void EncodeGif(const TDBitmap& Picture, std::vector<U1>& Out) {
    if (Picture.Empty()) throw EInvalidGraphic("An empty picture cannot be saved.");
    if (Picture.Width() > 65535 || Picture.Height() > 65535)
        throw EInvalidGraphic("The picture is too large for a gif file.");
    const int w = Picture.Width(), h = Picture.Height();
    std::vector<GifPixelType> indexes(std::size_t(w) * std::size_t(h));
    std::vector<TRGBA> palette;
    // Exact colours when there are few enough.
    {
        // Kept sorted without duplicates, so a colour's position is also its palette index. The
        // fourth byte is masked off: pixels that differ only there share an entry.
        std::vector<U4> seen;
        bool few = true;
        for (int y = 0; y < h && few; ++y) {
            const TRGBA* p = Picture.GetPixelAddr(0, y);
            for (int x = 0; x < w && few; ++x) {
                U4 c = p[x].C & 0xFFFFFF;
                auto it = std::lower_bound(seen.begin(), seen.end(), c);
                if (it == seen.end() || *it != c) {
                    // The 257th distinct colour ends the scan. The palette then stays empty, which
                    // is what sends the code into the reduction below.
                    if (seen.size() == 256)
                        few = false;
                    else
                        seen.insert(it, c);
                }
            }
        }
        if (few) {
            for (U4 c : seen) {
                TRGBA t;
                t.C = c;
                palette.push_back(t);
            }
            for (int y = 0; y < h; ++y) {
                const TRGBA* p = Picture.GetPixelAddr(0, y);
                for (int x = 0; x < w; ++x)
                    indexes[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                        GifPixelType(std::lower_bound(seen.begin(), seen.end(), p[x].C & 0xFFFFFF) - seen.begin());
            }
        }
    }
    if (palette.empty()) {
        // One counter for each colour of 5 bits a channel, red in the top bits, the same layout
        // MedianCut and the cache use.
        std::vector<U4> histogram(32768, 0);
        for (int y = 0; y < h; ++y) {
            const TRGBA* p = Picture.GetPixelAddr(0, y);
            for (int x = 0; x < w; ++x)
                ++histogram[std::size_t(((p[x].B >> 3) << 10) | ((p[x].G >> 3) << 5) | (p[x].R >> 3))];
        }
        palette = MedianCut(histogram, 256);
        std::vector<int> cache(32768, -1);
        // The first colour met in a cell decides the entry for the whole cell, so the palette is
        // searched at most 32768 times however large the picture is. Among equally near entries
        // the first wins.
        auto nearest = [&](int r, int g, int b) {
            int key = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            if (cache[std::size_t(key)] >= 0) return cache[std::size_t(key)];
            int best = 0, bestD = 1 << 30;
            for (std::size_t i = 0; i < palette.size(); ++i) {
                int dr = r - palette[i].B, dg = g - palette[i].G, db = b - palette[i].R;
                int d = dr * dr + dg * dg + db * db;
                if (d < bestD) bestD = d, best = int(i);
            }
            cache[std::size_t(key)] = best;
            return best;
        };
        // Floyd-Steinberg: the error of each pixel goes 7/16 right, 3/16, 5/16, 1/16 below.
        std::vector<int> err0(std::size_t(w + 2) * 3, 0), err1(std::size_t(w + 2) * 3, 0);
        for (int y = 0; y < h; ++y) {
            // After the swap at the end of a row this buffer still holds the errors of the row
            // just finished, so it is cleared before new ones are added.
            std::fill(err1.begin(), err1.end(), 0);
            const TRGBA* p = Picture.GetPixelAddr(0, y);
            for (int x = 0; x < w; ++x) {
                int v[3] = {p[x].B, p[x].G, p[x].R};
                // Errors are stored in sixteenths and divided only here. Column x lies at x + 1,
                // so the neighbours of the first and last pixels fall into spare columns. The
                // clamp also keeps the cache key in range.
                for (int c = 0; c < 3; ++c)
                    v[c] = std::clamp(v[c] + err0[std::size_t(x + 1) * 3 + std::size_t(c)] / 16, 0, 255);
                int i = nearest(v[0], v[1], v[2]);
                indexes[std::size_t(y) * std::size_t(w) + std::size_t(x)] = GifPixelType(i);
                int q[3] = {palette[std::size_t(i)].B, palette[std::size_t(i)].G, palette[std::size_t(i)].R};
                for (int c = 0; c < 3; ++c) {
                    // For e = 10 the right neighbour gets 70, and below go 30, 50 and 10: together
                    // 160, sixteen times the error.
                    int e = v[c] - q[c];
                    err0[std::size_t(x + 2) * 3 + std::size_t(c)] += e * 7;
                    err1[std::size_t(x) * 3 + std::size_t(c)] += e * 3;
                    err1[std::size_t(x + 1) * 3 + std::size_t(c)] += e * 5;
                    err1[std::size_t(x + 2) * 3 + std::size_t(c)] += e;
                }
            }
            std::swap(err0, err1);
        }
    }
    // A GIF colour map has a power of two entries: 5 colours need 3 bits and so 8 entries, the
    // spare ones black. One colour still takes 1 bit.
    int bits = 1;
    while ((1 << bits) < int(palette.size())) ++bits;
    std::vector<GifColorType> colors(std::size_t(1) << bits, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i) colors[i] = GifColorType{palette[i].B, palette[i].G, palette[i].R};
    int error = 0;
    GifFileType* gif = EGifOpen(&Out, GifWriter::Write, &error);
    if (!gif) throw EInvalidGraphic("The gif picture cannot be written.");
    ColorMapObject* map = GifMakeMapObject(1 << bits, colors.data());
    // The map goes in as the screen's, and the image has none of its own. The first failing step
    // turns ok false and the later ones are skipped.
    bool ok = map && EGifPutScreenDesc(gif, w, h, bits, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indexes.data() + std::size_t(y) * std::size_t(w), w) != GIF_ERROR;
    GifFreeMapObject(map);
    // Closing also frees the handle, so it is done even after a failure, and the exception waits
    // until both map and handle are released.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    if (!ok) throw EInvalidGraphic("The gif picture cannot be written.");
}

} // namespace picture_codecs
