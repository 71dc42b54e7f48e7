#include "graphics/uJpegCodec.h"

#include "graphics/uDBitmapCodecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace picture_codecs {

namespace {

struct JpegErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// Every scan of a progressive picture passes over all blocks of its
// components, whatever few bytes it has: a small file of many scans would keep
// the decoder busy for minutes. Real files have about ten scans.
struct JpegScanBound {
    jpeg_progress_mgr Progress;
    int Scans = 0;
    U8 Blocks = 0;
    // Set once the header told the picture's size.
    U8 BlockLimit = ~U8(0);
};

// Blocks that all scans together may visit: enough for the scan limit in
// pictures of some megapixels, and for sixteen passes over the whole picture in
// larger ones (a common progressive picture makes five or six).
U8 JpegBlockLimit(j_decompress_ptr info) {
    U8 blocks = 0;
    for (int ci = 0; ci < info->num_components; ++ci)
        blocks += U8(info->comp_info[ci].width_in_blocks) * info->comp_info[ci].height_in_blocks;
    return std::max(U8(1) << 26, 16 * blocks);
}

[[noreturn]] void JpegRefuse(j_common_ptr info, const char* message) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->Message, sizeof errors->Message, message, MaxJpegScans);
    std::longjmp(errors->Jump, 1);
}

// The scans of the file counted from its markers, up to one past Limit. libjpeg
// takes the memory of all coefficients of a progressive picture before its first
// scan; counted here first, a small file of many scans is refused before that.
int CountJpegScans(std::span<const U1> d, int Limit) {
    auto isMarker = [](U1 m) { return m != 0x00 && m != 0xFF && (m < 0xD0 || m > 0xD7); };
    // The next 0xFF from At on, or the end: the entropy-coded data of a large
    // picture is megabytes long, and looked through at the speed of memchr.
    auto nextFF = [&](std::size_t At) {
        if (At >= d.size()) return At;
        const void* found = std::memchr(d.data() + At, 0xFF, d.size() - At);
        return found ? std::size_t(static_cast<const U1*>(found) - d.data()) : d.size();
    };
    int scans = 0;
    std::size_t i = 2;
    while (i < d.size() && scans <= Limit) {
        // Bytes before a marker and fill bytes are skipped, as libjpeg does.
        i = nextFF(i);
        while (i < d.size() && d[i] == 0xFF) ++i;
        if (i + 2 >= d.size()) break;
        const U1 marker = d[i++];
        if (marker == 0xD9) break;
        if (!isMarker(marker) || marker == 0x01) continue;
        i += std::size_t(d[i]) << 8 | d[i + 1];
        if (marker != 0xDA) continue;
        ++scans;
        // The entropy-coded data ends at the first marker other than a restart.
        for (i = nextFF(i); i + 1 < d.size() && !isMarker(d[i + 1]); i = nextFF(i + 1)) {}
    }
    return scans;
}

// Called before each step of the input: a new scan is counted before any of its
// data is decoded.
void JpegMonitor(j_common_ptr common) {
    auto* bound = reinterpret_cast<JpegScanBound*>(common->progress);
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number <= bound->Scans) return;
    bound->Scans = info->input_scan_number;
    if (bound->Scans > MaxJpegScans) JpegRefuse(common, "it has more than %d scans");
    for (int i = 0; i < info->comps_in_scan; ++i)
        bound->Blocks += U8(info->cur_comp_info[i]->width_in_blocks) * info->cur_comp_info[i]->height_in_blocks;
    if (bound->Blocks > bound->BlockLimit) JpegRefuse(common, "it has too many scans for its size");
}

void JpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->Message);
    std::longjmp(errors->Jump, 1);
}

void JpegSilent(j_common_ptr) {}

JpegErrors* SetUpErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = JpegErrorExit;
    errors.Manager.output_message = JpegSilent;
    errors.Message[0] = 0;
    return &errors;
}

} // namespace

void DecodeJpeg(std::span<const U1> Data, TDBitmap& Picture) {
    Picture.SetSize(0, 0, clNone);
    if (CountJpegScans(Data, MaxJpegScans) > MaxJpegScans)
        throw EInvalidGraphic("The jpeg picture cannot be read: it has more than " + std::to_string(MaxJpegScans) +
                              " scans");
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = &SetUpErrors(errors)->Manager;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        Picture.SetSize(0, 0, clNone);
        throw EInvalidGraphic(std::string("The jpeg picture cannot be read: ") + errors.Message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, Data.data(), static_cast<unsigned long>(Data.size()));
    JpegScanBound bound{};
    bound.Progress.progress_monitor = JpegMonitor;
    info.progress = &bound.Progress;
    jpeg_read_header(&info, TRUE);
    bound.BlockLimit = JpegBlockLimit(&info);
    // Huffman codes take a bit a block at least (64 pixels) in the one scan
    // every block needs; adaptive arithmetic codes may take much less.
    std::string refusal;
    try {
        CheckPictureSize(info.image_width, info.image_height, Data.size(), info.arith_code ? 4096 : 512);
    } catch (const EInvalidGraphic& e) {
        refusal = e.what();
    }
    if (!refusal.empty()) {
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic(refusal);
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    // Every row is decoded into place, so the pixels need no filling first.
    bool sized = false;
    try {
        sized = SizePicture(Picture, info.output_width, info.output_height);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    if (!sized) {
        jpeg_destroy_decompress(&info);
        throw EInvalidGraphic("The picture is too large.");
    }
    while (info.output_scanline < info.output_height) {
        const PPixel pixels = Picture.GetPixelAddr(0, int(info.output_scanline));
        JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels);
        if (jpeg_read_scanlines(&info, &row, 1) == 1) {
            // Cleared while the row is in the cache, not in a pass of its own
            // over the whole picture.
            if (!cmyk) ClearFourthBytes(pixels, std::size_t(Picture.Width()));
            continue;
        }
        // A decoder that stops short leaves the remaining rows black, never unset.
        for (int y = int(info.output_scanline); y < Picture.Height(); ++y)
            std::memset(Picture.GetPixelAddr(0, y), 0, std::size_t(Picture.ByteX()));
        break;
    }
    const bool inverted = cmyk && info.saw_Adobe_marker;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk) {
        // Each row was decoded as C, M, Y, K bytes in the pixels' place.
        auto* p = Picture.GLData();
        const std::size_t n = std::size_t(Picture.Width()) * std::size_t(Picture.Height());
        for (std::size_t i = 0; i < n; ++i) {
            U4 c = p[i].R, m = p[i].G, y = p[i].B, k = p[i].A;
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            p[i].B = U1((c * k + 127) / 255);
            p[i].G = U1((m * k + 127) / 255);
            p[i].R = U1((y * k + 127) / 255);
            p[i].A = 0;
        }
    }
}

void EncodeJpeg(const TDBitmap& Picture, int Quality, std::vector<U1>& Out) {
    if (Picture.Empty()) throw EInvalidGraphic("An empty picture cannot be saved.");
    struct Buffer {
        unsigned char* Data = nullptr;
        unsigned long Size = 0;
    } buffer;
    jpeg_compress_struct info{};
    JpegErrors errors;
    info.err = &SetUpErrors(errors)->Manager;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer.Data);
        throw EInvalidGraphic(std::string("The jpeg picture cannot be written: ") + errors.Message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer.Data, &buffer.Size);
    info.image_width = JDIMENSION(Picture.Width());
    info.image_height = JDIMENSION(Picture.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(Quality, 1, 100), TRUE);
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(Picture.GetPixelAddr(0, int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Out.insert(Out.end(), buffer.Data, buffer.Data + buffer.Size);
    jpeg_destroy_compress(&info);
    std::free(buffer.Data);
}

} // namespace picture_codecs
