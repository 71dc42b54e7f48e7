#include "graphics/TGAImage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t HeaderSize = 18;

U4 Word(const U1* p) {
    return U4(p[0]) | (U4(p[1]) << 8);
}

[[noreturn]] void Truncated() {
    throw EInvalidGraphic("File is truncated.");
}

} // namespace

void TTGAImage::LoadFromStream(std::span<const U1> s) {
    FPicture.SetSize(0, 0, clNone);
    if (s.size() < HeaderSize) Truncated();
    const U1* hd = s.data();
    const U1 idLength = hd[0], colorMapType = hd[1], imageType = hd[2], bits = hd[16], descriptor = hd[17];
    // Each refusal names what is missing, so that a run-length file is not told that only uncompressed ones are read.
    if (imageType != 2 && imageType != 10)
        throw EInvalidGraphic("Only true color tga image, uncompressed or run-length encoded, is supported.");
    if (colorMapType != 0) throw EInvalidGraphic("Tga image with a color map is not supported.");
    if (bits < 24) throw EInvalidGraphic("Only 24/32 bit color tga image is supported.");
    const U4 w = Word(hd + 12), h = Word(hd + 14);
    const std::size_t b = (bits + 7) / 8;
    if (s.size() < HeaderSize + idLength) Truncated();
    const U1* data = s.data() + HeaderSize + idLength;
    const std::size_t n = s.size() - HeaderSize - idLength;
    const U8 pixels = U8(w) * h;
    // Checked before allocating: raw pixels need all their bytes, a run-length
    // packet covers at most 128 pixels.
    const U8 least = imageType == 2 ? pixels * b : (pixels + 127) / 128 * (1 + b);
    if (least > n) Truncated();
    FPicture.SetSize(int(w), int(h), clNone);
    if (pixels == 0) return;
    if (FPicture.Empty()) throw EInvalidGraphic("The tga picture is too large.");

    if (n == pixels * 4 && descriptor == 0 && imageType == 2) {
        // The file's rows are the bitmap's bottom-up rows, fourth byte included.
        std::memcpy(FPicture.GLData(), data, n);
        return;
    }
    std::memset(FPicture.GLData(), 0, std::size_t(FPicture.DataSize()));
    const bool topFirst = (descriptor & 0x20) != 0;
    const U1* p = data;
    const U1* end = data + n;
    // Packets may run on into the next row: the decoder keeps its state across rows.
    U4 left = 0;
    bool run = false;
    TRGBA runPixel{};
    for (U4 r = 0; r < h; ++r) {
        PPixel d = FPicture.GetPixelAddr(0, int(topFirst ? r : h - 1 - r));
        if (imageType == 2) {
            for (U4 x = 0; x < w; ++x, p += b) {
                d[x].R = p[0];
                d[x].G = p[1];
                d[x].B = p[2];
            }
            continue;
        }
        for (U4 x = 0; x < w; ++x) {
            if (left == 0) {
                if (p >= end) return;
                U1 packet = *p++;
                run = (packet & 0x80) != 0;
                left = (packet & 0x7F) + 1u;
                if (run) {
                    if (std::size_t(end - p) < b) return;
                    runPixel.R = p[0];
                    runPixel.G = p[1];
                    runPixel.B = p[2];
                    p += b;
                }
            }
            if (run) {
                d[x].R = runPixel.R;
                d[x].G = runPixel.G;
                d[x].B = runPixel.B;
            } else {
                if (std::size_t(end - p) < b) return;
                d[x].R = p[0];
                d[x].G = p[1];
                d[x].B = p[2];
                p += b;
            }
            --left;
        }
    }
}

void TTGAImage::SaveToStream(std::vector<U1>& s) const {
    const int w = FPicture.Width(), h = FPicture.Height();
    if (w > 65535 || h > 65535) throw EInvalidGraphic("The picture is too large for a tga file.");
    const bool full = PixelFormat == pf32bit;
    const std::size_t b = full ? 4 : 3;
    U1 header[HeaderSize] = {};
    header[2] = 2;
    header[12] = U1(w & 0xFF);
    header[13] = U1(w >> 8);
    header[14] = U1(h & 0xFF);
    header[15] = U1(h >> 8);
    header[16] = full ? 32 : 24;
    std::size_t at = s.size();
    s.resize(at + HeaderSize + std::size_t(w) * std::size_t(h) * b);
    U1* o = s.data() + at;
    o = std::copy(header, header + HeaderSize, o);
    if (w == 0 || h == 0) return;
    if (full) {
        std::memcpy(o, FPicture.GLData(), std::size_t(w) * std::size_t(h) * 4);
        return;
    }
    for (int y = h - 1; y >= 0; --y) {
        const TRGBA* p = FPicture.GetPixelAddr(0, y);
        for (int x = 0; x < w; ++x, o += 3) {
            o[0] = p[x].R;
            o[1] = p[x].G;
            o[2] = p[x].B;
        }
    }
}
