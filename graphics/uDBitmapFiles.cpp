#include "graphics/PPMImage.h"
#include "graphics/TGAImage.h"
#include "graphics/uDBitmap.h"
#include "graphics/uDBitmapCodecs.h"

#include "base/uFile.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "platform/os/LargeBlocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

const std::array<std::string_view, 10> PictureExtensions = {"bmp", "jpg", "jpeg", "jfif", "gif",
                                                            "png", "ppm", "tga",  "tif",  "tiff"};
const std::array<std::string_view, 10> PictureDescriptions = {"Windows or OS/2 Bitmaps",
                                                              "JPEG Compilant",
                                                              "JPEG Compilant",
                                                              "JFIF Compilant",
                                                              "Graphics Interchange Format",
                                                              "Portable Network Graphics",
                                                              "Portable Pixelmap",
                                                              "Truevision Targa Graphic",
                                                              "Tag Image File Format",
                                                              "Tag Image File Format"};
const std::array<std::string_view, 5> PreferredPictureExtensions = {"png", "gif", "jpg", "jpeg", "ico"};

const std::string& PictureFilter() {
    static const std::string filter =
        ExtensionsFilterWithAll(TArrayOfString(PictureExtensions.begin(), PictureExtensions.end()),
                                TArrayOfString(PictureDescriptions.begin(), PictureDescriptions.end()));
    return filter;
}

namespace {

TJpegQualityQuestion& QualityQuestion() {
    static TJpegQualityQuestion question;
    return question;
}

TDisplayDepthHook& DisplayDepth() {
    static TDisplayDepthHook hook;
    return hook;
}

std::string LowerExtension(std::string_view FileName) {
    std::size_t slash = FileName.find_last_of('/');
    std::size_t dot = FileName.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(FileName.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool IsJpeg(std::string_view ext) {
    return ext == "jpg" || ext == "jpeg" || ext == "jfif";
}

const char* const NotSupported = "Picture format not supported.";

// A picture file, read once. The rows of a raw picture go from the file into
// the bitmap through a small window, so the file is never held whole; any other
// picture's bytes go into one block that is not cleared first (the read fills it).
class TPictureFile {
public:
    // Opens the file and reads its first bytes; false when it cannot be read
    // (the file class has reported why).
    bool Open(const TFileName& FileName) {
        if (!FFile.Open(FileName, fmReadOnly, FileFlagSequentialScan | FileFlagNoByteOrderMark)) return false;
        const S8 size = FFile.FileSize();
        if (size < 0 || !FFile.SeekBegin()) return false;
        FSize = U8(size);
        FHead.resize(std::size_t(std::min<U8>(FSize, HeadBytes)));
        return Read(FHead.data(), FHead.size());
    }
    U8 Size() const { return FSize; }
    std::span<const U1> Head() const { return FHead; }

    // The raw rows into Picture, which has the layout's size.
    bool ReadRaw(const picture_codecs::TRawPixels& Raw, TDBitmap& Picture) {
        if (!FFile.Seek(S8(Raw.Offset))) return false;
        const int rows = int(std::clamp<std::size_t>(WindowBytes / Raw.RowBytes, 1, std::size_t(Raw.Height)));
        std::vector<U1> window(Raw.RowBytes * std::size_t(rows));
        for (int first = 0; first < Raw.Height; first += rows) {
            const int count = std::min(rows, Raw.Height - first);
            if (!Read(window.data(), Raw.RowBytes * std::size_t(count))) return false;
            picture_codecs::UnpackRawRows(Raw, window.data(), first, count, Picture);
        }
        return true;
    }

    // Every byte of the file, for Bytes.
    bool ReadWhole() {
        const std::size_t size = std::size_t(FSize);
        if (size > 0) {
            FBlock = TBlock(static_cast<U1*>(platform::AllocateBlock(size)), TRelease{size});
            if (!FBlock) throw std::bad_alloc();
        }
        std::copy(FHead.begin(), FHead.end(), FBlock.get());
        if (!Read(FBlock.get() + FHead.size(), size - FHead.size())) return false;
        FWhole = true;
        return true;
    }
    bool Whole() const { return FWhole; }
    std::span<const U1> Bytes() const { return {FBlock.get(), FWhole ? std::size_t(FSize) : 0}; }

    ~TPictureFile() {
        if (FFile.Opened()) FFile.Close();
    }

private:
    // Enough for any raw picture's header, comments of a PPM included.
    static constexpr U8 HeadBytes = 1 << 16;
    // Rows read at a time: they stay in the processor's cache while they are unpacked.
    static constexpr std::size_t WindowBytes = std::size_t(1) << 20;

    bool Read(U1* To, std::size_t Count) {
        for (std::size_t done = 0; done < Count;) {
            const U4 chunk = static_cast<U4>(std::min<std::size_t>(Count - done, 1u << 30));
            if (!FFile.BlockRead(To + done, chunk)) return false;
            done += chunk;
        }
        return true;
    }

    struct TRelease {
        std::size_t Size;
        void operator()(U1* Block) const { platform::ReleaseBlock(Block, Size); }
    };
    using TBlock = std::unique_ptr<U1, TRelease>;

    TFile FFile;
    U8 FSize = 0;
    std::vector<U1> FHead;
    TBlock FBlock{nullptr, TRelease{0}};
    bool FWhole = false;
};

} // namespace

void SetJpegQualityQuestion(TJpegQualityQuestion Question) {
    QualityQuestion() = std::move(Question);
}

void SetDisplayDepthHook(TDisplayDepthHook Hook) {
    DisplayDepth() = std::move(Hook);
}

// ---- BMP ----

namespace picture_codecs {

namespace {

U4 U32At(std::span<const U1> d, std::size_t at) {
    return U4(d[at]) | (U4(d[at + 1]) << 8) | (U4(d[at + 2]) << 16) | (U4(d[at + 3]) << 24);
}
U4 U16At(std::span<const U1> d, std::size_t at) {
    return U4(d[at]) | (U4(d[at + 1]) << 8);
}

[[noreturn]] void Truncated() {
    throw EInvalidGraphic("File is truncated.");
}

// One colour channel of a bit-field pixel, scaled to 0..255.
struct TField {
    U4 Mask = 0;
    int Shift = 0;
    U4 Max = 0;
    explicit TField(U4 mask) : Mask(mask) {
        if (!mask) return;
        while (!((mask >> Shift) & 1)) ++Shift;
        Max = mask >> Shift;
    }
    U1 Get(U4 v) const { return Max ? U1(((U8(v & Mask) >> Shift) * 255 + Max / 2) / Max) : 0; }
};

} // namespace

bool RawBmpPixels(std::span<const U1> d, U8 Size, TRawPixels& Raw) {
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    const U4 dataOffset = U32At(d, 10), infoSize = U32At(d, 14), bpp = U16At(d, 28), compression = U32At(d, 30);
    const S8 w = S4(U32At(d, 18)), h = S4(U32At(d, 22));
    const U8 rows = U8(h < 0 ? -h : h), rowBytes = (U8(w) * bpp + 31) / 32 * 4;
    if (infoSize < 40 || 14 + U8(infoSize) > Size || compression != 0 || (bpp != 24 && bpp != 32) || w <= 0 ||
        w > 0x20000000 || rows == 0 || U8(w) * rows * 4 >= (U8(1) << 32) || dataOffset > Size ||
        rowBytes * rows > Size - dataOffset)
        return false;
    Raw = TRawPixels{dataOffset, std::size_t(rowBytes), bpp / 8, int(w),
                     int(rows),  TSampleOrder::AsPixel, h < 0,   bpp == 32};
    return true;
}

void DecodeBmp(std::span<const U1> d, TDBitmap& pic) {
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
    if (U8(14) + infoSize > d.size()) Truncated();
    S8 w, h;
    U4 bpp, compression = 0, colorsUsed = 0;
    std::size_t paletteAt = 14 + infoSize, entrySize = 4;
    U4 masks[4] = {0, 0, 0, 0};
    if (infoSize == 12) {
        w = S8(U16At(d, 18));
        h = S8(U16At(d, 20));
        bpp = U16At(d, 24);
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
            std::size_t at = 54;
            if (infoSize == 40) paletteAt += 4 * count;
            if (at + 4 * count > d.size()) Truncated();
            for (std::size_t i = 0; i < count; ++i) masks[i] = U32At(d, at + 4 * i);
        }
    }
    const bool topDown = h < 0;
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
        U8 wanted = colorsUsed ? std::min<U8>(colorsUsed, 256) : (U8(1) << bpp);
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
    if (rle)
        CheckPictureSize(U8(w), U8(h), available, 1024);
    else if (rowBytes * U8(h) > available)
        Truncated();
    if (U8(w) * U8(h) * 4 >= (U8(1) << 32)) throw EInvalidGraphic("The picture is too large.");
    // Uncompressed rows cover every pixel; a run-length picture may leave some black.
    if (rle)
        pic.SetSize(int(w), int(h), clNone);
    else
        pic.SetSizeForOverwrite(int(w), int(h));
    if (pic.Empty()) throw EInvalidGraphic("The picture is too large.");
    auto target = [&](S8 fileRow) { return pic.GetPixelAddr(0, int(topDown ? fileRow : h - 1 - fileRow)); };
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
        auto put = [&](U4 index) {
            if (x < w && row < h) target(row)[x] = color(index);
            ++x;
        };
        bool ended = false;
        while (p + 1 < end && row < h) {
            U4 count = p[0], value = p[1];
            p += 2;
            if (count) {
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
                if (p + 1 >= end) break;
                x += p[0];
                row += p[1];
                p += 2;
            } else {
                std::size_t bytes = bpp == 8 ? value : (value + 1) / 2;
                if (std::size_t(end - p) < bytes) break;
                for (U4 i = 0; i < value; ++i) put(bpp == 8 ? p[i] : (i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4));
                p += (bytes + 1) & ~std::size_t(1);
            }
        }
        // The data may end without its end mark once the last row is full; a
        // picture whose data ends before that is cut short.
        if (!ended && row < h && !(row == h - 1 && x >= w)) Truncated();
        return;
    }

    if (bpp == 32 && compression == 0) {
        // The file's rows are the bitmap's rows, fourth byte included.
        for (S8 r = 0; r < h; ++r) std::memcpy(target(r), data + r * rowBytes, std::size_t(w) * 4);
        return;
    }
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
                t[x].R = blue.Get(v);
                t[x].G = green.Get(v);
                t[x].B = red.Get(v);
                t[x].A = 0;
            }
        }
    }
}

void EncodeBmp(const TDBitmap& pic, std::vector<U1>& out) {
    const U8 imageSize = U8(pic.Width()) * U8(pic.Height()) * 4;
    const U8 fileSize = 54 + imageSize;
    if (fileSize > 0xFFFFFFFFu) throw EInvalidGraphic("The picture is too large for a bitmap file.");
    U1 header[54] = {'B', 'M'};
    auto put = [&](std::size_t at, U4 v, int bytes) {
        for (int i = 0; i < bytes; ++i) header[at + std::size_t(i)] = U1(v >> (8 * i));
    };
    put(2, U4(fileSize), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, U4(pic.Width()), 4);
    put(22, U4(pic.Height()), 4);
    put(26, 1, 2);
    put(28, 32, 2);
    put(34, U4(imageSize), 4);
    std::size_t at = out.size();
    out.resize(at + std::size_t(fileSize));
    std::memcpy(out.data() + at, header, 54);
    if (imageSize) std::memcpy(out.data() + at + 54, pic.GLData(), std::size_t(imageSize));
}

// ---- icons ----

void DecodeIco(std::span<const U1> d, TIcon& icon) {
    icon = TIcon{};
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
        U8 score = (w * h << 8) | std::min<U4>(U16At(d, 6 + i * 16 + 6), 255);
        if (score > bestScore) bestScore = score, best = i;
    }
    const std::size_t entry = 6 + best * 16;
    const U4 size = U32At(d, entry + 8), offset = U32At(d, entry + 12);
    if (U8(offset) + size > d.size()) Truncated();
    std::span<const U1> image = d.subspan(offset, size);
    static const U1 pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (image.size() >= 8 && std::equal(pngSignature, pngSignature + 8, image.begin())) {
        DecodePngRgba(image, icon.Width, icon.Height, icon.Colors);
        icon.Bits = 32;
        icon.Mask.assign(std::size_t(icon.MaskRowBytes()) * std::size_t(icon.Height), 0);
        for (int y = 0; y < icon.Height; ++y)
            for (int x = 0; x < icon.Width; ++x)
                if (icon.Colors[(std::size_t(y) * std::size_t(icon.Width) + std::size_t(x)) * 4 + 3] == 0)
                    icon.Mask[std::size_t(y) * std::size_t(icon.MaskRowBytes()) + std::size_t(x / 8)] |=
                        U1(0x80 >> (x % 8));
        return;
    }
    if (image.size() < 40) Truncated();
    const U4 infoSize = U32At(image, 0);
    const S8 w = S4(U32At(image, 4)), h2 = S4(U32At(image, 8));
    const U4 bpp = U16At(image, 14), compression = U32At(image, 16), colorsUsed = U32At(image, 32);
    if (infoSize < 40 || infoSize > image.size() || w <= 0 || h2 <= 0 || w > 1024 || h2 > 2048 || compression != 0 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        throw EInvalidGraphic("The icon's picture is not supported.");
    const S8 h = h2 / 2;
    std::size_t at = infoSize;
    TRGBA palette[256] = {};
    int paletteCount = 0;
    if (bpp <= 8) {
        paletteCount = int(colorsUsed ? std::min<U4>(colorsUsed, 256) : 1u << bpp);
        if (at + std::size_t(paletteCount) * 4 > image.size()) Truncated();
        for (int i = 0; i < paletteCount; ++i) palette[i].C = U32At(image, at + std::size_t(i) * 4) & 0xFFFFFF;
        at += std::size_t(paletteCount) * 4;
    }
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
            default: c.C = U32At({s + 4 * x, 4}, 0); anyAlpha = anyAlpha || c.A != 0;
            }
            if (bpp != 32) c.A = 255;
            std::memcpy(t, &c, 4);
        }
        if (!hasMask) continue;
        const U1* m = image.data() + at + U8(h) * rowBytes + r * maskRow;
        std::memcpy(icon.Mask.data() + (h - 1 - r) * icon.MaskRowBytes(), m, std::size_t(maskRow));
    }
    if (!hasMask && anyAlpha)
        for (S8 y = 0; y < h; ++y)
            for (S8 x = 0; x < w; ++x)
                if (icon.Colors[std::size_t((y * w + x) * 4 + 3)] == 0)
                    icon.Mask[std::size_t(y * icon.MaskRowBytes() + x / 8)] |= U1(0x80 >> (x % 8));
    // A 32-bit picture without any alpha is drawn through its mask.
    if (bpp == 32 && !anyAlpha)
        for (std::size_t i = 3; i < icon.Colors.size(); i += 4) icon.Colors[i] = 255;
}

} // namespace picture_codecs

namespace {

void DrawIcon(TDBitmap& b, const TIcon& icon, TColor background) {
    b.SetSize(icon.Width, icon.Height, background);
    if (b.Empty() || icon.Colors.size() < std::size_t(icon.Width) * std::size_t(icon.Height) * 4 ||
        icon.Mask.size() < std::size_t(icon.MaskRowBytes()) * std::size_t(icon.Height))
        return;
    const TRGBA bg = b.ColorToRGBStack(background);
    const bool alpha = icon.Bits == 32;
    for (int y = 0; y < icon.Height; ++y) {
        PPixel t = b.GetPixelAddr(0, y);
        for (int x = 0; x < icon.Width; ++x) {
            const U1* s = icon.Colors.data() + (std::size_t(y) * std::size_t(icon.Width) + std::size_t(x)) * 4;
            const bool masked =
                (icon.Mask[std::size_t(y) * std::size_t(icon.MaskRowBytes()) + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
            TRGBA c{};
            if (alpha && s[3] < 255) {
                U4 a = s[3];
                c.R = U1((s[0] * a + bg.R * (255 - a) + 127) / 255);
                c.G = U1((s[1] * a + bg.G * (255 - a) + 127) / 255);
                c.B = U1((s[2] * a + bg.B * (255 - a) + 127) / 255);
            } else {
                // The screen's rule: background AND mask, then XOR colour.
                U4 color = U4(s[0]) | (U4(s[1]) << 8) | (U4(s[2]) << 16);
                c.C = ((masked ? bg.C : 0) ^ color) & 0xFFFFFF;
            }
            t[x] = c;
        }
    }
}

} // namespace

int TDBitmap::ReadBitmapFromFile(const TFileName& FileName) {
    TPictureFile file;
    if (!file.Open(FileName) || !file.ReadWhole()) return 0;
    return ReadBitmapFromMemory(file.Bytes(), FileName);
}

int TDBitmap::ReadBitmapFromMemory(std::span<const U1> File, const TFileName& FileName) {
    using picture_codecs::U16At;
    using picture_codecs::U32At;
    if (File.size() < 54) {
        ReportIOErrorText(FileName, "File is truncated.");
        return 0;
    }
    if (File[0] != 'B' || File[1] != 'M') {
        ReportIOErrorText(FileName, "File is not bitmap.");
        return 0;
    }
    const U4 infoSize = U32At(File, 14), bpp = U16At(File, 28), compression = U32At(File, 30);
    if (infoSize < 40 || compression != 0 || (bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) return -1;
    try {
        picture_codecs::DecodeBmp(File, *this);
    } catch (const EInvalidGraphic& e) {
        FreeImage();
        ReportIOErrorText(FileName, e.what());
        return 0;
    }
    return 1;
}

void TDBitmap::ReadFromStream(std::span<const U1> Stream, std::string_view Ext) {
    using namespace picture_codecs;
    Transparent = false;
    if (Ext == "bmp") {
        DecodeBmp(Stream, *this);
    } else if (IsJpeg(Ext)) {
        DecodeJpeg(Stream, *this);
    } else if (Ext == "gif") {
        DecodeGif(Stream, *this);
    } else if (Ext == "png") {
        DecodePng(Stream, *this);
    } else if (Ext == "ppm") {
        TPPMImage(*this).LoadFromStream(Stream);
    } else if (Ext == "tga") {
        TTGAImage(*this).LoadFromStream(Stream);
    } else if (Ext == "tif" || Ext == "tiff") {
        DecodeTiff(Stream, *this);
    } else if (Ext == "ico") {
        TIcon icon;
        DecodeIco(Stream, icon);
        DrawIcon(*this, icon, TColor(0x818283));
        Transparent = true;
        TransparentColor = TColor(0x818283);
    } else {
        throw EInvalidGraphic(NotSupported);
    }
}

bool TDBitmap::LoadFromFileEx(const TFileName& FileName) {
    FreeImage();
    bool result = false;
    try {
        while (!ExpandedFileExists(FileName))
            if (!AskIOErrorTextRetry(FileName, SystemErrorText(ENOENT))) return false;
        const std::string ext = LowerExtension(FileName);
        TPictureFile file;
        picture_codecs::TRawPixels raw;
        const bool opened = file.Open(FileName);
        const bool rawPixels =
            opened && (ext == "ppm"   ? TPPMImage::RawPixels(file.Head(), file.Size(), raw)
                       : ext == "tga" ? TTGAImage::RawPixels(file.Head(), file.Size(), raw)
                                      : ext == "bmp" && picture_codecs::RawBmpPixels(file.Head(), file.Size(), raw));
        if (rawPixels) SetSizeForOverwrite(raw.Width, raw.Height);
        // Read once: a bitmap that the own reader declines goes to the general one from the same bytes.
        int own = -1;
        if (rawPixels && !Empty()) {
            Transparent = false;
            result = file.ReadRaw(raw, *this);
            if (!result) FreeImage();
            own = 0;
        } else if (opened && file.ReadWhole() && ext == "bmp") {
            own = ReadBitmapFromMemory(file.Bytes(), FileName);
            result = own == 1;
        }
        if (own == -1 && file.Whole()) {
            try {
                ReadFromStream(file.Bytes(), ext);
                result = true;
            } catch (const EInvalidGraphic& e) {
                FreeImage();
                ReportIOErrorText(FileName, e.what());
            }
        }
        if (result && ChangeRB) SwapRB();
    } catch (const std::exception& e) {
        LogException(e, "TDBitmap");
    }
    return result;
}

void TDBitmap::SaveToStream(std::vector<U1>& Stream, std::string_view Ext, int JpegQuality) const {
    using namespace picture_codecs;
    if (Ext == "bmp")
        EncodeBmp(*this, Stream);
    else if (IsJpeg(Ext))
        EncodeJpeg(*this, JpegQuality, Stream);
    else if (Ext == "gif")
        EncodeGif(*this, Stream);
    else if (Ext == "png")
        EncodePng(*this, Stream);
    else if (Ext == "ppm")
        TPPMImage(const_cast<TDBitmap&>(*this)).SaveToStream(Stream);
    else if (Ext == "tga")
        TTGAImage(const_cast<TDBitmap&>(*this)).SaveToStream(Stream);
    else
        throw EInvalidGraphic(NotSupported);
}

bool TDBitmap::SaveToFileEx(TFileName& FileName, int& Quality) {
    const std::string ext = LowerExtension(FileName);
    int jpegQuality = 90;
    if (IsJpeg(ext)) {
        if (Quality == 0) Quality = -90;
        if (Quality > 0) {
            int chosen = std::clamp(Quality, 1, 100);
            if (QualityQuestion() && !QualityQuestion()(chosen)) return false;
            Quality = std::clamp(chosen, 1, 100);
            jpegQuality = Quality;
        } else {
            jpegQuality = std::clamp(-Quality, 1, 100);
        }
    }
    std::vector<U1> bytes;
    try {
        SaveToStream(bytes, ext, jpegQuality);
    } catch (const EInvalidGraphic& e) {
        ReportIOErrorText(FileName, e.what());
        return false;
    } catch (const std::exception& e) {
        LogException(e, "TDBitmap");
        return false;
    }
    return WriteFileBytes(FileName, bytes.data(), bytes.size());
}

void TDBitmap::SaveToFile(const std::string& FileName) {
    TFileName name = FileName;
    int quality = -90;
    SaveToFileEx(name, quality);
}

void TDBitmap::FromBitmap(const TDBitmap* BmpS) {
    if (!BmpS || BmpS == this) return;
    SetSize(BmpS->Width(), BmpS->Height(), clNone);
    if (!Empty() && BmpS->Width() == Width() && BmpS->Height() == Height())
        std::memcpy(GLData(), BmpS->GLData(), std::size_t(DataSize()));
    TransparentColor = BmpS->TransparentColor;
    Transparent = BmpS->Transparent;
}

void TDBitmap::LoadFromIcon(const TIcon& Icon) {
    DrawIcon(*this, Icon, clPurple);
    TransparentColor = clPurple;
    Transparent = true;
}

TIcon TDBitmap::CreateIcon(int Wid, int Hei) const {
    TIcon icon;
    if (Wid <= 0 || Hei <= 0 || Wid > 1024 || Hei > 1024) return icon;
    TDBitmap temp;
    temp.SetSize(Wid, Hei, clWhite);
    temp.Resize(U4(Wid), U4(Hei), this);
    if (temp.Width() != Wid || temp.Height() != Hei) return icon;
    int depth = DisplayDepth() ? DisplayDepth()() : 32;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 15 && depth != 16 && depth != 24) depth = 32;
    icon.Width = Wid;
    icon.Height = Hei;
    icon.Bits = depth;
    icon.Colors.assign(std::size_t(Wid) * std::size_t(Hei) * 4, 0);
    icon.Mask.assign(std::size_t(icon.MaskRowBytes()) * std::size_t(Hei), 0);
    for (int y = 0; y < Hei; ++y) {
        const TRGBA* s = temp.GetPixelAddr(0, y);
        for (int x = 0; x < Wid; ++x) {
            U1* t = icon.Colors.data() + (std::size_t(y) * std::size_t(Wid) + std::size_t(x)) * 4;
            if (s[x].C == 0x00800080u) {
                icon.Mask[std::size_t(y) * std::size_t(icon.MaskRowBytes()) + std::size_t(x / 8)] |=
                    U1(0x80 >> (x % 8));
                continue;
            }
            t[0] = s[x].R;
            t[1] = s[x].G;
            t[2] = s[x].B;
            t[3] = 255;
        }
    }
    return icon;
}
