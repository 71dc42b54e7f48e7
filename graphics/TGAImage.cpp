#include "graphics/TGAImage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t HeaderSize = 18;

U4 Word(const U1* p) {
    return U4(p[0]) | (U4(p[1]) << 8);
}

// A stored pixel's colour bytes; the fourth byte 0.
TRGBA Pixel(const U1* p) {
    TRGBA c{};
    c.R = p[0];
    c.G = p[1];
    c.B = p[2];
    return c;
}

[[noreturn]] void Truncated() {
    throw EInvalidGraphic("File is truncated.");
}

} // namespace

bool TTGAImage::RawPixels(std::span<const U1> Head, U8 Size, picture_codecs::TRawPixels& Raw) {
    if (Head.size() < HeaderSize) return false;
    const U1* hd = Head.data();
    const U1 idLength = hd[0], bits = hd[16], descriptor = hd[17];
    const U4 w = Word(hd + 12), h = Word(hd + 14);
    const std::size_t b = (bits + 7) / 8, offset = HeaderSize + idLength;
    if (hd[2] != 2 || hd[1] != 0 || bits < 24 || b > 4 || (descriptor & 0x10) || w == 0 || h == 0 || offset > Size ||
        U8(w) * h * b > Size - offset)
        return false;
    // The file's rows bottom row first, 32 bits and nothing more: the bitmap's own rows, fourth byte included.
    const bool own = b == 4 && descriptor == 0 && Size - offset == U8(w) * h * 4;
    Raw = {offset, w * b, b, int(w), int(h), picture_codecs::TSampleOrder::AsPixel, (descriptor & 0x20) != 0, own};
    return true;
}

void TTGAImage::LoadFromStream(std::span<const U1> s) {
    try {
        Decode(s);
    } catch (...) {
        // Nothing of a picture that is refused is kept.
        FPicture.SetSize(0, 0, clNone);
        throw;
    }
}

void TTGAImage::Decode(std::span<const U1> s) {
    FPicture.SetSize(0, 0, clNone);
    if (picture_codecs::TRawPixels raw; RawPixels(s, s.size(), raw)) {
        if (!picture_codecs::DecodeRawPixels(raw, s, FPicture)) throw EInvalidGraphic("The tga picture is too large.");
        return;
    }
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
    if (pixels == 0) throw EInvalidGraphic("The picture is empty.");
    // Checked before allocating: raw pixels need all their bytes, a run-length
    // packet covers at most 128 pixels.
    const U8 least = imageType == 2 ? pixels * b : (pixels + 127) / 128 * (1 + b);
    if (least > n) Truncated();
    const bool raw = imageType == 2;
    // Every pixel is written below, or the file is refused as cut short.
    if (!picture_codecs::SizePicture(FPicture, w, h)) throw EInvalidGraphic("The tga picture is too large.");

    // Bit 5: the first stored row is the top one; bit 4: each row is stored from its right end.
    const bool topFirst = (descriptor & 0x20) != 0, rightFirst = (descriptor & 0x10) != 0;
    const U1* p = data;
    const U1* end = data + n;
    // Packets may run on into the next row: the decoder keeps its state across rows.
    U4 left = 0;
    bool run = false;
    const U1* runPixel = nullptr;
    for (U4 r = 0; r < h; ++r) {
        PPixel d = FPicture.GetPixelAddr(0, int(topFirst ? r : h - 1 - r));
        const std::ptrdiff_t step = rightFirst ? -1 : 1;
        if (rightFirst) d += w - 1;
        if (raw) {
            for (U4 x = 0; x < w; ++x, p += b, d += step) *d = Pixel(p);
            continue;
        }
        for (U4 x = 0; x < w; ++x, d += step) {
            if (left == 0) {
                if (p >= end) Truncated();
                U1 packet = *p++;
                run = (packet & 0x80) != 0;
                left = (packet & 0x7F) + 1u;
                if (run) {
                    if (std::size_t(end - p) < b) Truncated();
                    runPixel = p;
                    p += b;
                }
            }
            const U1* s = runPixel;
            if (!run) {
                if (std::size_t(end - p) < b) Truncated();
                s = p;
                p += b;
            }
            *d = Pixel(s);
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
