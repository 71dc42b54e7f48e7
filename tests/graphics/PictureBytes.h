#pragma once

// The bytes of picture files written by hand in tests: numbers in either byte order, PNG chunks
// with their checksum, icon files of one picture, TIFF files of any layout, GIF files through
// giflib and grey JPEG files through libjpeg, each into a string.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace picture_test {

// V as Bytes bytes, least significant first, at At (the text grows as needed).
inline void Put(std::string& s, std::size_t at, U4 v, int bytes) {
    if (s.size() < at + std::size_t(bytes)) s.resize(at + std::size_t(bytes), '\0');
    for (int i = 0; i < bytes; ++i) s[at + std::size_t(i)] = char(U1(v >> (8 * i)));
}

// V as four bytes, most significant first, at the end.
inline void PutBE(std::string& s, U4 v) {
    for (int i = 3; i >= 0; --i) s += char(U1(v >> (8 * i)));
}

// The CRC-32 of PNG's chunks (and zip's), bit by bit.
inline U4 Crc32(const std::string& data) {
    U4 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= U1(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk of Type with Data, at the end of Png.
inline void Chunk(std::string& png, const std::string& type, const std::string& data) {
    PutBE(png, U4(data.size()));
    png += type + data;
    PutBE(png, Crc32(type + data));
}

// An icon file of one picture (a PNG or a DIB) with the given directory size and depth.
inline std::string MakeIco(const std::string& image, int w, int h, int bpp) {
    std::string f;
    Put(f, 0, 0, 2);
    Put(f, 2, 1, 2);
    Put(f, 4, 1, 2);
    f += std::string{char(w), char(h), 0, 0, 1, 0, char(bpp), 0};
    Put(f, 14, U4(image.size()), 4);
    Put(f, 18, 22, 4);
    return f + image;
}

// Raw as a zlib stream, at Level (1 fastest, 9 smallest).
inline std::string Compressed(const std::string& raw, int level = 9) {
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              uLong(raw.size()), level);
    out.resize(size);
    return out;
}

// A little-endian TIFF: Samples samples a pixel of Bits bits (8 or 16), in
// strips of RowsPerStrip rows a plane (0: one strip) or in Tile x Tile tiles,
// contiguous (Planar 1) or in planes (2), uncompressed or deflated; a palette
// picture gets a grey ramp as its colour map. Sample(x, y, k) gives each
// sample; StripBytes, when set, is the strip byte count that the file claims;
// Orientation, when set, is the file's tag. With ValuesLast the values that do
// not fit the directory (the colour map among them) follow the pixel data, as
// many writers place them, else they come before it. Entries are written as
// given, in place of any made for the same tag.
struct TTiffEntry {
    U4 Tag, Type, Count;
    std::string Data; // the values, little-endian
};
struct TTiff {
    U4 Width = 1, Height = 1;
    int Photometric = 1, Samples = 1, Bits = 8, Extra = 0, Planar = 1, Tile = 0, Compression = 1;
    std::function<U4(int, int, int)> Sample = [](int, int, int) { return 0u; };
    U4 StripBytes = 0;
    int RowsPerStrip = 0, Orientation = 0;
    bool ValuesLast = false;
    // When set, the one block of the file as it is.
    std::string Block;
    std::vector<TTiffEntry> Entries;
};

inline std::string MakeTiff(const TTiff& t) {
    const int planes = t.Planar == 2 ? t.Samples : 1, perPixel = t.Planar == 2 ? 1 : t.Samples;
    const int bw = t.Tile ? t.Tile : int(t.Width), bh = t.Tile           ? t.Tile
                                                        : t.RowsPerStrip ? std::min(t.RowsPerStrip, int(t.Height))
                                                                         : int(t.Height);
    const int across = (int(t.Width) + bw - 1) / bw, down = (int(t.Height) + bh - 1) / bh;
    std::vector<std::string> blocks;
    if (!t.Block.empty()) blocks.push_back(t.Block);
    for (int p = 0; p < planes && t.Block.empty(); ++p)
        for (int ty = 0; ty < down; ++ty)
            for (int tx = 0; tx < across; ++tx) {
                std::string b;
                for (int y = ty * bh; y < (ty + 1) * bh && (t.Tile || y < int(t.Height)); ++y)
                    for (int x = tx * bw; x < (tx + 1) * bw; ++x)
                        for (int k = 0; k < perPixel; ++k) {
                            const int sample = t.Planar == 2 ? p : k;
                            const U4 v = x < int(t.Width) && y < int(t.Height) ? t.Sample(x, y, sample) : 0x5A5A;
                            Put(b, b.size(), v, t.Bits / 8);
                        }
                blocks.push_back(t.Compression == 8 ? Compressed(b) : b);
            }
    using TEntry = TTiffEntry;
    auto shorts = [](std::vector<U4> values) {
        std::string s;
        for (U4 v : values) Put(s, s.size(), v, 2);
        return s;
    };
    auto longs = [](std::vector<U4> values) {
        std::string s;
        for (U4 v : values) Put(s, s.size(), v, 4);
        return s;
    };
    std::vector<U4> offsets(blocks.size()), counts(blocks.size());
    std::vector<TEntry> entries = {
        {256, 4, 1, longs({t.Width})},
        {257, 4, 1, longs({t.Height})},
        {258, 3, U4(t.Samples), shorts(std::vector<U4>(std::size_t(t.Samples), U4(t.Bits)))},
        {259, 3, 1, shorts({U4(t.Compression)})},
        {262, 3, 1, shorts({U4(t.Photometric)})},
        {277, 3, 1, shorts({U4(t.Samples)})},
        {284, 3, 1, shorts({U4(t.Planar)})},
    };
    if (t.Photometric == 3) {
        std::vector<U4> map;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < (1 << t.Bits); ++i) map.push_back(U4(i * 257));
        entries.push_back({320, 3, U4(map.size()), shorts(map)});
    }
    if (t.Tile) {
        entries.push_back({322, 3, 1, shorts({U4(t.Tile)})});
        entries.push_back({323, 3, 1, shorts({U4(t.Tile)})});
    } else {
        entries.push_back({278, 4, 1, longs({U4(bh)})});
    }
    if (t.Extra) entries.push_back({338, 3, 1, shorts({U4(t.Extra)})});
    if (t.Orientation) entries.push_back({274, 3, 1, shorts({U4(t.Orientation)})});
    entries.push_back({U4(t.Tile ? 324 : 273), 4, U4(blocks.size()), longs(offsets)});
    entries.push_back({U4(t.Tile ? 325 : 279), 4, U4(blocks.size()), longs(counts)});
    for (const TEntry& given : t.Entries) {
        std::erase_if(entries, [&](const TEntry& e) { return e.Tag == given.Tag; });
        entries.push_back(given);
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    const std::size_t directoryEnd = 10 + entries.size() * 12 + 4;
    std::size_t valueBytes = 0, blockBytes = 0;
    for (const TEntry& e : entries) valueBytes += e.Data.size() > 4 ? e.Data.size() : 0;
    for (const std::string& b : blocks) blockBytes += b.size();
    const std::size_t valuesAt = t.ValuesLast ? directoryEnd + blockBytes : directoryEnd,
                      blocksAt = t.ValuesLast ? directoryEnd : directoryEnd + valueBytes;
    for (std::size_t i = 0, at = blocksAt; i < blocks.size(); ++i) {
        offsets[i] = U4(at);
        counts[i] = t.StripBytes ? t.StripBytes : U4(blocks[i].size());
        at += blocks[i].size();
    }
    for (TEntry& e : entries)
        if (e.Tag == 273 || e.Tag == 324)
            e.Data = longs(offsets);
        else if (e.Tag == 279 || e.Tag == 325)
            e.Data = longs(counts);
    std::string f = "II*";
    f += '\0';
    Put(f, 4, 8, 4);
    Put(f, 8, U4(entries.size()), 2);
    std::string values;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        const std::size_t at = 10 + i * 12;
        Put(f, at, e.Tag, 2);
        Put(f, at + 2, e.Type, 2);
        Put(f, at + 4, e.Count, 4);
        if (e.Data.size() <= 4) {
            std::string v = e.Data;
            v.resize(4, '\0');
            f.replace(at + 8, 4, v);
        } else {
            Put(f, at + 8, U4(valuesAt + values.size()), 4);
            values += e.Data;
        }
    }
    Put(f, directoryEnd - 4, 0, 4);
    std::string pixels;
    for (const std::string& b : blocks) pixels += b;
    return t.ValuesLast ? f + pixels + values : f + values + pixels;
}

// The GIF (89a) that Body writes; empty when giflib or Body fails.
inline std::string GifWrite(const std::function<bool(GifFileType*)>& body) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int length) {
            static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), std::size_t(length));
            return length;
        },
        &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    const bool ok = body(gif);
    if (EGifCloseFile(gif, &error) == GIF_ERROR || !ok) return {};
    return out;
}

// A JPEG of the picture by libjpeg's writer, grey; with Scans the progressive
// script given, else baseline.
inline std::string WriteGreyJpeg(const TDBitmap& picture, const std::vector<jpeg_scan_info>& scans = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(picture.Width());
    info.image_height = JDIMENSION(picture.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    if (!scans.empty()) {
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(picture.GetPixelAddr(0, int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string file(reinterpret_cast<const char*>(data), size);
    jpeg_destroy_compress(&info);
    std::free(data);
    return file;
}

} // namespace picture_test
