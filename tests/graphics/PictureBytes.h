#pragma once

// The bytes of picture files written by hand in tests: numbers in either byte order, PNG chunks
// with their checksum, icon files of one picture, GIF files through giflib and grey JPEG files
// through libjpeg, each into a string.

#include "base/uTypes.h"
#include "graphics/uDBitmap.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>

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
