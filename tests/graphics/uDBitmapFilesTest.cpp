#include "tests/graphics/PictureBytes.h"
#include "tests/support/BitmapFixture.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProcessRuns.h"
#include "tests/support/TempFolder.h"

#include "base/uFiles.h"
#include "graphics/TGAImage.h"
#include "graphics/uDBitmap.h"
#include "graphics/uIcoCodec.h"
#include "graphics/uJpegCodec.h"

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using picture_test::Chunk;
using picture_test::GifWrite;
using picture_test::MakeIco;
using picture_test::Put;
using picture_test::PutBE;
using picture_test::WriteGreyJpeg;

// A BMP file: 14-byte file header, an information header of infoSize bytes,
// the palette (four bytes an entry) and the rows as given (padded by the caller).
std::string MakeBmp(int w, int h, int bpp, const std::string& rows, const std::vector<U4>& palette = {},
                    U4 infoSize = 40, U4 compression = 0, U4 imageSize = 0) {
    std::string f;
    std::size_t data = 14 + infoSize + palette.size() * 4;
    f += "BM";
    Put(f, 2, U4(data + rows.size()), 4);
    Put(f, 10, U4(data), 4);
    Put(f, 14, infoSize, 4);
    Put(f, 18, U4(w), 4);
    Put(f, 22, U4(h), 4);
    Put(f, 26, 1, 2);
    Put(f, 28, U4(bpp), 2);
    Put(f, 30, compression, 4);
    Put(f, 34, imageSize, 4);
    Put(f, 46, U4(palette.size()), 4);
    f.resize(14 + infoSize, '\0');
    for (U4 c : palette) Put(f, f.size(), c, 4);
    return f + rows;
}

// The BITMAPINFOHEADER of a 2 x 2 icon image of Bits bits: its height counts
// the AND mask too.
std::string IconImageHeader(U4 Bits) {
    std::string Header;
    Put(Header, 0, 40, 4);
    Put(Header, 4, 2, 4);
    Put(Header, 8, 4, 4);
    Put(Header, 12, 1, 2);
    Put(Header, 14, Bits, 2);
    Header.resize(40);
    return Header;
}

// A PNG of depth-bit samples (8 or 16, most significant byte first) of the
// given colour type, rows top first, stored without compression; Chunks go
// between the header and the data.
// With Interlaced the rows are stored in the seven passes of Adam7.
std::string MakePngOf(int w, int h, int depth, int colorType, const std::vector<U4>& samples,
                      const std::string& chunks = {}, bool interlaced = false) {
    std::string png = "\x89PNG\r\n\x1A\n", header;
    PutBE(header, U4(w));
    PutBE(header, U4(h));
    header += std::string{char(depth), char(colorType), 0, 0, char(interlaced ? 1 : 0)};
    Chunk(png, "IHDR", header);
    png += chunks;
    const std::size_t perPixel = samples.size() / std::size_t(w * h);
    struct Pass {
        int X, Y, Dx, Dy;
    };
    const std::vector<Pass> passes = interlaced
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    std::string raw;
    for (const Pass& pass : passes) {
        // A pass without columns has no rows at all.
        if (pass.X >= w) continue;
        for (int y = pass.Y; y < h; y += pass.Dy) {
            raw += char(0);
            for (int x = pass.X; x < w; x += pass.Dx)
                for (std::size_t k = 0; k < perPixel; ++k) {
                    const U4 v = samples[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * perPixel + k];
                    if (depth == 16) raw += char(U1(v >> 8));
                    raw += char(U1(v));
                }
        }
    }
    // One stored block holds 65535 bytes at most.
    if (raw.size() > 65535) {
        Chunk(png, "IDAT", picture_test::Compressed(raw, 0));
        Chunk(png, "IEND", "");
        return png;
    }
    U4 a = 1, b = 0;
    for (char c : raw) a = (a + U1(c)) % 65521, b = (b + a) % 65521;
    std::string z = "\x78\x01";
    z += char(1);
    z += char(raw.size() & 0xFF);
    z += char(raw.size() >> 8);
    z += char(~raw.size() & 0xFF);
    z += char((~raw.size() >> 8) & 0xFF);
    z += raw;
    PutBE(z, (b << 16) | a);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

// A PNG of 8-bit channels, colour type 2 (RGB) or 6 (RGBA); for RGB an optional tRNS colour.
std::string MakePng(int w, int h, int colorType, const std::vector<std::vector<U1>>& pixels,
                    const std::vector<U1>& trns = {}) {
    std::string chunks;
    if (!trns.empty()) {
        std::string t;
        for (U1 c : trns) t += std::string{0, char(c)};
        Chunk(chunks, "tRNS", t);
    }
    std::vector<U4> samples;
    for (const auto& p : pixels) samples.insert(samples.end(), p.begin(), p.end());
    return MakePngOf(w, h, 8, colorType, samples, chunks);
}

// A TIFF of one strip, little-endian, uncompressed, 8 (or Bits) bits a sample: photometric 2
// (RGB) or 1 (grey, black is 0); ExtraSamples 0 means none.
std::string MakeTiff(int w, int h, int photometric, int samplesPerPixel, int extraSamples, const std::string& data,
                     int bits = 8) {
    std::string f = "II*";
    f += '\0';
    Put(f, 4, 8, 4);
    const int tags = extraSamples ? 10 : 9;
    Put(f, 8, U4(tags), 2);
    std::size_t at = 10;
    const std::size_t bitsAt = 10 + std::size_t(tags) * 12 + 4, dataAt = bitsAt + 2 * std::size_t(samplesPerPixel);
    auto tag = [&](U4 id, U4 type, U4 count, U4 value) {
        Put(f, at, id, 2);
        Put(f, at + 2, type, 2);
        Put(f, at + 4, count, 4);
        Put(f, at + 8, value, 4);
        at += 12;
    };
    tag(256, 3, 1, U4(w));
    tag(257, 3, 1, U4(h));
    // Bits per sample: two values fit the tag itself, more are stored after the tags.
    tag(258, 3, U4(samplesPerPixel),
        samplesPerPixel <= 2 ? U4(bits) | (samplesPerPixel == 2 ? U4(bits) << 16 : 0) : U4(bitsAt));
    tag(259, 3, 1, 1);
    tag(262, 3, 1, U4(photometric));
    tag(273, 4, 1, U4(dataAt));
    tag(277, 3, 1, U4(samplesPerPixel));
    tag(278, 3, 1, U4(h));
    tag(279, 4, 1, U4(data.size()));
    if (extraSamples) tag(338, 3, 1, U4(extraSamples));
    Put(f, at, 0, 4);
    for (int i = 0; i < samplesPerPixel; ++i) Put(f, bitsAt + std::size_t(i) * 2, U4(bits), 2);
    f.resize(dataAt);
    return f + data;
}

// A tiled TIFF, little-endian, uncompressed, Bits (8 or 16) a sample, tiles of
// 16 x 16 pixels stored whole (also past the picture's edges); Sample gives
// each sample of each pixel.
template <class TSample>
std::string MakeTiledTiff(int w, int h, int photometric, int samplesPerPixel, int extraSamples, int bits,
                          TSample Sample) {
    constexpr int tile = 16;
    const int across = (w + tile - 1) / tile, down = (h + tile - 1) / tile, tiles = across * down;
    const std::size_t tileBytes = std::size_t(tile * tile * samplesPerPixel * bits / 8);
    std::string f = "II*";
    f += '\0';
    Put(f, 4, 8, 4);
    const int tags = extraSamples ? 11 : 10;
    Put(f, 8, U4(tags), 2);
    std::size_t at = 10;
    const std::size_t bitsAt = 10 + std::size_t(tags) * 12 + 4, offsetsAt = bitsAt + 2 * std::size_t(samplesPerPixel),
                      countsAt = offsetsAt + 4 * std::size_t(tiles), dataAt = countsAt + 4 * std::size_t(tiles);
    auto tag = [&](U4 id, U4 type, U4 count, U4 value) {
        Put(f, at, id, 2);
        Put(f, at + 2, type, 2);
        Put(f, at + 4, count, 4);
        Put(f, at + 8, value, 4);
        at += 12;
    };
    tag(256, 3, 1, U4(w));
    tag(257, 3, 1, U4(h));
    tag(258, 3, U4(samplesPerPixel),
        samplesPerPixel <= 2 ? U4(bits) | (samplesPerPixel == 2 ? U4(bits) << 16 : 0) : U4(bitsAt));
    tag(259, 3, 1, 1);
    tag(262, 3, 1, U4(photometric));
    tag(277, 3, 1, U4(samplesPerPixel));
    tag(322, 3, 1, tile);
    tag(323, 3, 1, tile);
    // One tile's offset or count fits the tag itself.
    tag(324, 4, U4(tiles), tiles == 1 ? U4(dataAt) : U4(offsetsAt));
    tag(325, 4, U4(tiles), tiles == 1 ? U4(tileBytes) : U4(countsAt));
    if (extraSamples) tag(338, 3, 1, U4(extraSamples));
    Put(f, at, 0, 4);
    for (int i = 0; i < samplesPerPixel; ++i) Put(f, bitsAt + std::size_t(i) * 2, U4(bits), 2);
    for (int t = 0; t < tiles; ++t) {
        Put(f, offsetsAt + std::size_t(t) * 4, U4(dataAt + std::size_t(t) * tileBytes), 4);
        Put(f, countsAt + std::size_t(t) * 4, U4(tileBytes), 4);
    }
    f.resize(dataAt);
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx)
            for (int y = ty * tile; y < (ty + 1) * tile; ++y)
                for (int x = tx * tile; x < (tx + 1) * tile; ++x)
                    for (int k = 0; k < samplesPerPixel; ++k) {
                        const U4 v = x < w && y < h ? Sample(x, y, k) : 0x5A5A;
                        Put(f, f.size(), v, bits / 8);
                    }
    return f;
}

// A complete progressive script of Count scans (64 to 694) for one component:
// the DC scan, then each coefficient in a scan of its own, the first ones sent
// in successive bits (at most 10 refinements each) until the count is reached.
std::vector<jpeg_scan_info> ManyScans(int Count) {
    auto scan = [](int from, int to, int high, int low) {
        jpeg_scan_info s{};
        s.comps_in_scan = 1;
        s.Ss = from;
        s.Se = to;
        s.Ah = high;
        s.Al = low;
        return s;
    };
    std::vector<jpeg_scan_info> scans{scan(0, 0, 0, 0)};
    int refinements = Count - 64;
    for (int k = 1; k < 64; ++k) {
        const int bits = std::min(10, refinements);
        refinements -= bits;
        scans.push_back(scan(k, k, 0, bits));
        for (int b = bits; b > 0; --b) scans.push_back(scan(k, k, b, b - 1));
    }
    return scans;
}

std::string Base64Decode(std::string_view text) {
    static const std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    U4 bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t v = digits.find(c);
        if (v == std::string_view::npos) continue;
        bits = (bits << 6) | U4(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char(U1(bits >> count));
        }
    }
    return out;
}

// Colour C (0x00RRGGBB) at alpha A laid over Under.
U4 Over(U4 c, U4 a, U4 under) {
    U4 r = 0;
    for (int shift = 0; shift < 24; shift += 8)
        r |= (((c >> shift & 0xFF) * a + (under >> shift & 0xFF) * (255 - a) + 127) / 255) << shift;
    return r;
}

bool Near(U4 a, U4 b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

// A GIF89a of a Width x Height screen with the given colours (0x00RRGGBB) and
// background index, and one frame of Indexes (rows top first) at Left, Top;
// with Transparent >= 0 a graphic control block declares that index transparent.
struct TGifFrame {
    int Left, Top, Width, Height;
    std::vector<int> Indexes;
};
std::string MakeGif(int width, int height, const std::vector<U4>& colours, int background, const TGifFrame& frame,
                    int transparent = -1) {
    return GifWrite([&](GifFileType* gif) {
        std::vector<GifColorType> table(8, GifColorType{0, 0, 0});
        for (std::size_t i = 0; i < colours.size(); ++i)
            table[i] = GifColorType{U1(colours[i] >> 16), U1(colours[i] >> 8), U1(colours[i])};
        ColorMapObject* map = GifMakeMapObject(8, table.data());
        bool ok = EGifPutScreenDesc(gif, width, height, 8, background, map) != GIF_ERROR;
        GifFreeMapObject(map);
        if (transparent >= 0) {
            const GifByteType control[4] = {1, 0, 0, GifByteType(transparent)};
            ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
        }
        ok = ok && EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, false, nullptr) != GIF_ERROR;
        std::vector<GifPixelType> row(std::size_t(frame.Width));
        for (int y = 0; ok && y < frame.Height; ++y) {
            for (int x = 0; x < frame.Width; ++x)
                row[std::size_t(x)] = GifPixelType(frame.Indexes[std::size_t(y * frame.Width + x)]);
            ok = EGifPutLine(gif, row.data(), frame.Width) != GIF_ERROR;
        }
        return ok;
    });
}

// A figure of /proc/self/status in bytes ("VmRSS:", "VmHWM:", "VmData:").
std::uint64_t StatusBytes(const std::string& Field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(Field, 0) == 0) return std::stoull(line.substr(Field.size())) * 1024;
    return 0;
}

// Runs Work in a child process: true when Work gave true and the child's
// resident memory never grew by more than Bytes. Its private memory may grow by
// 4 GB at most, so that a reader that would take more fails rather than the machine.
bool InBoundedChild(std::size_t Bytes, const std::function<bool()>& Work) {
    const pid_t child = ::fork();
    if (child == 0) {
        const std::uint64_t start = StatusBytes("VmRSS:"), data = StatusBytes("VmData:");
        const rlimit limit{rlim_t(data + (std::uint64_t(4) << 30)), rlim_t(data + (std::uint64_t(4) << 30))};
        bool ok = start > 0 && data > 0 && ::setrlimit(RLIMIT_DATA, &limit) == 0;
        try {
            ok = ok && Work();
        } catch (...) {
            ok = false;
        }
        ok = ok && StatusBytes("VmHWM:") <= start + Bytes;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The reader's refusal of the bytes, or "" when it reads them.
std::string Refusal(const std::string& bytes, std::string_view ext) {
    TDBitmap b;
    try {
        b.ReadFromStream(std::span(reinterpret_cast<const U1*>(bytes.data()), bytes.size()), ext);
    } catch (const EInvalidGraphic& e) {
        return e.what();
    }
    return "";
}

class DBitmapFiles : public ::testing::Test {
protected:
    TTempFolder Folder;
    TMessageScript Messages;

    void SetUp() override {
        // Nothing a reader reports may land in the user's own folders.
        for (const char* name : Homes) {
            const char* was = std::getenv(name);
            Saved.emplace_back(was != nullptr, was ? was : "");
            std::filesystem::create_directories(Folder / name);
            ::setenv(name, (Folder / name).c_str(), 1);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < Saved.size(); ++i)
            Saved[i].first ? ::setenv(Homes[i], Saved[i].second.c_str(), 1) : ::unsetenv(Homes[i]);
    }
    static constexpr const char* Homes[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                            "XDG_STATE_HOME"};
    std::vector<std::pair<bool, std::string>> Saved;

    std::string Write(const std::string& name, const std::string& bytes) {
        WriteAll(Folder / name, bytes);
        return Folder / name;
    }
    bool LastMessageHas(const std::string& text) const {
        return !Messages.Posted.empty() && Messages.Posted.back().Text.find(text) != std::string::npos;
    }
};

TEST_F(DBitmapFiles, OwnReaderRowSizesByDepth) {
    const std::vector<U4> palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    struct Case {
        int Bpp;
        std::string Rows; // two rows of five pixels, bottom row first
        std::vector<U4> Palette;
    };
    const Case cases[] = {
        {8, std::string("\x01\x02\x03\x04\x00\0\0\0\x04\x04\x04\x04\x04\0\0\0", 16), palette},
        {4, std::string("\x12\x34\x00\0\x44\x44\x40\0", 8), palette},
        {24, std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0", 16) + std::string(16, '\xFF'), {}},
    };
    for (const Case& c : cases) {
        TDBitmap b;
        ASSERT_TRUE(b.LoadFromFileEx(Write("Picture.BMP", MakeBmp(5, 2, c.Bpp, c.Rows, c.Palette)))) << c.Bpp;
        EXPECT_EQ(b.Width(), 5);
        // The file's bottom row is the bitmap's row 1; the fourth byte is 0.
        if (c.Bpp == 24)
            EXPECT_EQ(Pixels(b), (std::vector<U4>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x0000FF, 0x00FF00,
                                                  0xFF0000, 0xFFFFFF, 0x000000}))
                << c.Bpp;
        else
            EXPECT_EQ(Pixels(b), (std::vector<U4>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x0000FF, 0x00FF00,
                                                  0xFF0000, 0xFFFFFF, 0x000000}))
                << c.Bpp;
    }
}

TEST_F(DBitmapFiles, ThirtyTwoBitsTopDownAndLongHeaders) {
    // Image size 0 in the header: the pixel data is read all the same, fourth bytes kept.
    TDBitmap b;
    const std::string rows("\x01\x02\x03\xAA\x04\x05\x06\xBB", 8);
    ASSERT_TRUE(b.LoadFromFileEx(Write("a.bmp", MakeBmp(1, 2, 32, rows))));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0xBB060504, 0xAA030201}));
    // A negative height: rows are stored top row first.
    ASSERT_TRUE(b.LoadFromFileEx(Write("b.bmp", MakeBmp(1, -2, 32, rows))));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0xAA030201, 0xBB060504}));
    // The palette follows a 108-byte header.
    ASSERT_TRUE(
        b.LoadFromFileEx(Write("c.bmp", MakeBmp(2, 1, 8, std::string("\x01\x00\0\0", 4), {0x112233, 0x445566}, 108))));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x445566, 0x112233}));
}

TEST_F(DBitmapFiles, OtherBitmapKindsThroughTheGeneralReader) {
    TDBitmap b;
    // One bit a pixel.
    ASSERT_TRUE(b.LoadFromFileEx(Write("mono.bmp", MakeBmp(3, 1, 1, std::string("\xA0\0\0\0", 4), {0, 0xFFFFFF}))));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0xFFFFFF, 0, 0xFFFFFF}));
    // Run-length encoded, 8 bits: a run of 3, end of line, a literal of 3, end of picture.
    std::string rle("\x03\x01\x00\x00\x00\x03\x02\x01\x02\x00\x00\x01", 12);
    ASSERT_TRUE(b.LoadFromFileEx(Write("rle.bmp", MakeBmp(3, 2, 8, rle, {0x000000, 0x0000FF, 0x00FF00}, 40, 1))));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x00FF00, 0x0000FF, 0x00FF00, 0x0000FF, 0x0000FF, 0x0000FF}));
    // 16 bits, 5-5-5.
    ASSERT_TRUE(b.LoadFromFileEx(Write("c16.bmp", MakeBmp(1, 1, 16, std::string("\x00\x7C\0\0", 4)))));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0xFF0000}));
}

TEST_F(DBitmapFiles, BrokenBitmapsReportAndLeaveTheBitmapEmpty) {
    struct Case {
        std::string File;
        std::string Message;
    };
    const std::string good = MakeBmp(2, 2, 24, std::string(16, '\x10'));
    const Case cases[] = {
        {"BM\x10", "File is truncated."},
        {"XY" + good.substr(2), "File is not bitmap."},
        // A few bytes that claim 30000 x 30000 pixels.
        {MakeBmp(30000, 30000, 24, "abc"), "File is truncated."},
        {good.substr(0, good.size() - 4), "File is truncated."},
        {MakeBmp(30000, 30000, 8, std::string("\0\1", 2), {0}, 40, 1), "too large"},
    };
    for (const Case& c : cases) {
        TDBitmap b;
        b.SetSize(3, 3, clRed);
        EXPECT_FALSE(b.LoadFromFileEx(Write("broken.bmp", c.File))) << c.Message;
        EXPECT_TRUE(b.Empty());
        EXPECT_TRUE(LastMessageHas(c.Message)) << c.Message;
    }
}

TEST_F(DBitmapFiles, MissingFileAndUnknownKinds) {
    TDBitmap b;
    EXPECT_FALSE(b.LoadFromFileEx(Folder / "none.png"));
    EXPECT_TRUE(LastMessageHas("Error Code 2"));
    EXPECT_FALSE(b.LoadFromFileEx(Write("x.xyz", "abc")));
    EXPECT_TRUE(LastMessageHas("Picture format not supported."));
    b.SetSize(2, 2, clRed);
    for (const char* name : {"x.tif", "x.ico", "y.xyz"}) {
        TFileName file = Folder / name;
        int quality = -90;
        EXPECT_FALSE(b.SaveToFileEx(file, quality)) << name;
        EXPECT_TRUE(LastMessageHas("Picture format not supported.")) << name;
        EXPECT_FALSE(ExpandedFileExists(file));
    }
}

TEST_F(DBitmapFiles, RoundTripsOfTheWrittenKinds) {
    TDBitmap b;
    Numbered(b, 7, 5);
    b.GetPixelAddr(2, 3)->C = 0xAB123456;
    struct Case {
        const char* Name;
        bool KeepsFourthByte;
    };
    for (const Case c : {Case{"p.bmp", true}, Case{"p.png", false}, Case{"p.ppm", false}, Case{"p.tga", true},
                         Case{"p.gif", false}, Case{"P.PNG", false}}) {
        b.SaveToFile(Folder / c.Name);
        TDBitmap back;
        ASSERT_TRUE(back.LoadFromFileEx(Folder / c.Name)) << c.Name;
        auto expected = Pixels(b);
        if (!c.KeepsFourthByte)
            for (U4& p : expected) p &= 0xFFFFFF;
        EXPECT_EQ(Pixels(back), expected) << c.Name;
    }
    // JPEG is lossy: close to the original.
    TDBitmap smooth;
    smooth.SetSize(16, 16, clNone);
    smooth.Bar(clNavy, ef16);
    smooth.SaveToFile(Folder / "p.jpg");
    TDBitmap back;
    ASSERT_TRUE(back.LoadFromFileEx(Folder / "p.jpg"));
    ASSERT_EQ(back.Width(), 16);
    for (U4 p : Pixels(back)) {
        EXPECT_LE(std::abs(int(p & 0xFF) - 0x80), 4);
        EXPECT_LE(int((p >> 8) & 0xFF), 4);
        EXPECT_LE(int(p >> 16), 4);
    }
}

TEST_F(DBitmapFiles, GifOfManyColoursIsReducedAndDithered) {
    TDBitmap b;
    b.SetSize(64, 64, clNone);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) b.GetPixelAddr(x, y)->C = U4(x * 4) | U4(y * 4) << 8 | U4((x + y) * 2) << 16;
    b.SaveToFile(Folder / "many.gif");
    TDBitmap back;
    ASSERT_TRUE(back.LoadFromFileEx(Folder / "many.gif"));
    ASSERT_EQ(back.Width(), 64);
    EXPECT_LE(back.ColorCount(1000), 256);
    double error = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const TRGBA *p = b.GetPixelAddr(x, y), *q = back.GetPixelAddr(x, y);
            error += std::abs(p->R - q->R) + std::abs(p->G - q->G) + std::abs(p->B - q->B);
        }
    EXPECT_LT(error / (64 * 64 * 3), 6.0);
}

TEST_F(DBitmapFiles, PngKeepsTheTransparentColour) {
    TDBitmap b;
    Numbered(b, 4, 4);
    b.Bar(0, 0, 1, 1, clFuchsia, ef16);
    b.Transparent = true;
    b.TransparentColor = clFuchsia;
    b.SaveToFile(Folder / "t.png");
    TDBitmap back;
    ASSERT_TRUE(back.LoadFromFileEx(Folder / "t.png"));
    EXPECT_TRUE(back.Transparent);
    EXPECT_EQ(back.TransparentColor, clFuchsia);
    EXPECT_EQ(Px(back, 0, 0), 0xFF00FFu);
    // Without the flag no colour is transparent.
    b.Transparent = false;
    b.SaveToFile(Folder / "o.png");
    ASSERT_TRUE(back.LoadFromFileEx(Folder / "o.png"));
    EXPECT_FALSE(back.Transparent);
}

TEST_F(DBitmapFiles, PngTransparencySkipsOnlyTheTransparentPixels) {
    // Opaque black and opaque pixels of the face colour, which a picture is laid
    // over when nothing else is free, must survive as well.
    const std::vector<U1> black{0, 0, 0, 255}, face{0xD4, 0xD0, 0xC8, 255}, blue{0x10, 0x20, 0xF0, 255},
        clear{0, 0, 0, 0}, half{0xFF, 0xFF, 0xFF, 128};
    struct Case {
        const char* Name;
        std::string Png;
        // Per pixel: 0 shows red (transparent), 1 its own colour, 2 anything but red.
        std::vector<int> Shows;
        std::vector<U4> Colors; // 0x00RRGGBB of the pixels that show their own colour
    };
    const Case cases[] = {
        {"opaque RGBA",
         MakePng(4, 1, 6, {black, face, blue, black}),
         {1, 1, 1, 1},
         {0x000000, 0xD4D0C8, 0x1020F0, 0x000000}},
        {"half-transparent RGBA",
         MakePng(4, 2, 6, {black, clear, face, half, clear, blue, black, clear}),
         {1, 0, 1, 2, 0, 1, 1, 0},
         {0x000000, 0, 0xD4D0C8, 0, 0, 0x1020F0, 0x000000, 0}},
        {"RGB with a tRNS colour",
         MakePng(3, 1, 2, {{0, 0, 0}, {0, 255, 0}, {0x10, 0x20, 0xF0}}, {0, 255, 0}),
         {1, 0, 1},
         {0x000000, 0, 0x1020F0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBitmap picture;
        ASSERT_TRUE(picture.LoadFromFileEx(Write("p.png", c.Png)));
        TDBitmap onRed;
        onRed.SetSize(picture.Width(), picture.Height(), clRed);
        onRed.Bar(clRed, ef16);
        onRed.Bmp(0, 0, &picture, ef16);
        for (int i = 0; i < int(c.Shows.size()); ++i) {
            const U4 got = Px(onRed, i % picture.Width(), i / picture.Width()) & 0xFFFFFF;
            if (c.Shows[std::size_t(i)] == 0) {
                EXPECT_EQ(got, 0xFF0000u) << "pixel " << i;
            }
            if (c.Shows[std::size_t(i)] == 1) {
                EXPECT_EQ(got, c.Colors[std::size_t(i)]) << "pixel " << i;
            }
            if (c.Shows[std::size_t(i)] == 2) {
                EXPECT_NE(got, 0xFF0000u) << "pixel " << i;
            }
        }
    }
    // A tRNS colour stays the picture's transparent colour.
    TDBitmap keyed;
    ASSERT_TRUE(keyed.LoadFromFileEx(Folder / "p.png"));
    EXPECT_TRUE(keyed.Transparent);
    EXPECT_EQ(keyed.TransparentColor, clLime);
    // Nothing transparent: no transparency at all.
    TDBitmap opaque;
    ASSERT_TRUE(opaque.LoadFromFileEx(Write("o.png", MakePng(1, 1, 6, {black}))));
    EXPECT_FALSE(opaque.Transparent);
}

TEST_F(DBitmapFiles, JpegQuality) {
    TDBitmap b;
    Numbered(b, 16, 8);
    std::vector<U1> q90, q60;
    b.SaveToStream(q90, "jpg", 90);
    b.SaveToStream(q60, "jpg", 60);
    ASSERT_NE(q90, q60);
    b.SaveToFile(Folder / "a.jpg");
    EXPECT_EQ(ReadAll(Folder / "a.jpg"), std::string(q90.begin(), q90.end()));
    TFileName name = Folder / "b.jpeg";
    int quality = -60;
    ASSERT_TRUE(b.SaveToFileEx(name, quality));
    EXPECT_EQ(ReadAll(name), std::string(q60.begin(), q60.end()));
    // A positive quality asks; cancelling writes nothing.
    int asked = 0;
    SetJpegQualityQuestion([&](int& q) {
        asked = q;
        return false;
    });
    name = Folder / "c.jpg";
    quality = 75;
    EXPECT_FALSE(b.SaveToFileEx(name, quality));
    EXPECT_EQ(asked, 75);
    EXPECT_FALSE(ExpandedFileExists(name));
    SetJpegQualityQuestion([](int& q) {
        q = 60;
        return true;
    });
    quality = 75;
    EXPECT_TRUE(b.SaveToFileEx(name, quality));
    EXPECT_EQ(quality, 60);
    EXPECT_EQ(ReadAll(name), std::string(q60.begin(), q60.end()));
    SetJpegQualityQuestion(nullptr);
}

TEST_F(DBitmapFiles, BrokenLibraryFilesReport) {
    TDBitmap b;
    Numbered(b, 40, 30);
    for (const char* ext : {"png", "jpg", "gif"}) {
        std::vector<U1> bytes;
        b.SaveToStream(bytes, ext, 90);
        for (std::size_t keep : {std::size_t(0), std::size_t(10), bytes.size() / 2}) {
            std::string name = std::string("cut.") + ext;
            TDBitmap back;
            bool ok = back.LoadFromFileEx(Write(name, std::string(bytes.begin(), bytes.begin() + long(keep))));
            // A cut JPEG may still show its upper part; everything else fails with a message.
            if (!ok) {
                EXPECT_FALSE(Messages.Posted.empty()) << ext << keep;
            }
            if (std::string(ext) != "jpg" || keep < 100) {
                EXPECT_FALSE(ok) << ext << keep;
            }
        }
    }
    EXPECT_FALSE(b.LoadFromFileEx(Write("bad.tif", "II*\0garbage")));
    EXPECT_TRUE(LastMessageHas("tiff"));
}

TEST_F(DBitmapFiles, TiffIsRead) {
    // Little-endian, one strip of 2 x 1 RGB pixels, uncompressed.
    std::string f = "II*";
    f += '\0';
    Put(f, 4, 8, 4);
    const int tags = 9;
    Put(f, 8, tags, 2);
    std::size_t at = 10;
    const std::size_t bitsAt = 10 + tags * 12 + 4, dataAt = bitsAt + 6;
    auto tag = [&](U4 id, U4 type, U4 count, U4 value) {
        Put(f, at, id, 2);
        Put(f, at + 2, type, 2);
        Put(f, at + 4, count, 4);
        Put(f, at + 8, value, 4);
        at += 12;
    };
    tag(256, 3, 1, 2);          // width
    tag(257, 3, 1, 1);          // height
    tag(258, 3, 3, U4(bitsAt)); // bits per sample
    tag(259, 3, 1, 1);          // no compression
    tag(262, 3, 1, 2);          // RGB
    tag(273, 4, 1, U4(dataAt)); // strip offset
    tag(277, 3, 1, 3);          // samples per pixel
    tag(278, 3, 1, 1);          // rows per strip
    tag(279, 4, 1, 6);          // strip bytes
    Put(f, at, 0, 4);
    for (int i = 0; i < 3; ++i) Put(f, bitsAt + std::size_t(i) * 2, 8, 2);
    f.resize(dataAt);
    f += std::string("\xFF\x00\x00\x00\x00\xFF", 6);
    TDBitmap b;
    ASSERT_TRUE(b.LoadFromFileEx(Write("p.tiff", f)));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0xFF0000, 0x0000FF}));
    EXPECT_FALSE(b.Transparent);
}

TEST_F(DBitmapFiles, IconsShowTheirTransparentColour) {
    // One 2 x 2 icon of 24 bits: the top-left pixel is masked.
    std::string image = IconImageHeader(24);
    image += std::string("\x01\x02\x03\x04\x05\x06\0\0", 8); // bottom row
    image += std::string("\x00\x00\x00\x0A\x0B\x0C\0\0", 8); // top row
    image += std::string("\0\0\0\0", 4);                     // mask, bottom row
    image += std::string("\x80\0\0\0", 4);                   // mask, top row
    std::string f;
    Put(f, 0, 0, 2);
    Put(f, 2, 1, 2);
    Put(f, 4, 1, 2);
    f += std::string("\x02\x02\0\0\x01\0\x18\0", 8);
    Put(f, 14, U4(image.size()), 4);
    Put(f, 18, 22, 4);
    f += image;
    TDBitmap b;
    ASSERT_TRUE(b.LoadFromFileEx(Write("i.ico", f)));
    EXPECT_TRUE(b.Transparent);
    EXPECT_EQ(b.TransparentColor, TColor(0x818283));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x838281, 0x0C0B0A, 0x030201, 0x060504}));
    // A made icon masks purple; loading it back shows purple there.
    b.GetPixelAddr(0, 0)->C = 0x800080;
    TIcon icon = b.CreateIcon(2, 2);
    ASSERT_EQ(icon.Width, 2);
    EXPECT_EQ(icon.Mask[0], 0x80);
    EXPECT_EQ(icon.MaskRowBytes(), 4);
    TDBitmap shown;
    shown.LoadFromIcon(icon);
    EXPECT_EQ(Pixels(shown), (std::vector<U4>{0x800080, 0x0C0B0A, 0x030201, 0x060504}));
    EXPECT_FALSE(b.LoadFromFileEx(Write("bad.ico", std::string("\0\0\1\0\1\0", 6))));
}

TEST(PictureTables, FilterListsAllKindsFirst) {
    EXPECT_EQ(PictureExtensions.size(), PictureDescriptions.size());
    const std::string& filter = PictureFilter();
    EXPECT_EQ(filter.rfind("*.bmp;*.jpg;*.jpeg;*.jfif;*.gif;*.png;*.ppm;*.tga;*.tif;*.tiff", 200) != std::string::npos,
              true);
    EXPECT_NE(filter.find("Truevision Targa Graphic (*.tga)|*.tga|"), std::string::npos);
}

TEST_F(DBitmapFiles, RedBlueOrderAndTextures) {
    // A bitmap kept in red, green, blue order gets its pixels swapped after loading.
    TDBitmap b;
    b.ChangeRB = true;
    ASSERT_TRUE(b.LoadFromFileEx(Write("c.bmp", MakeBmp(1, 1, 24, std::string("\x01\x02\x03\0", 4)))));
    EXPECT_EQ(Px(b, 0, 0), 0x010203u);
    // A texture style loads its file once and stretches it over the rectangle.
    TDBitmap tile;
    FillPixels(tile, 2, 1, {0x0000FF, 0x00FF00});
    tile.SaveToFile(Folder / "tile.png");
    TDrawStyle style;
    style.Style = gsTexture;
    style.TextureFileName = Folder / "tile.png";
    TDBitmap d;
    d.SetSize(6, 4, clBlack);
    d.DrawStyle(style, 1, 1, 4, 2);
    ASSERT_TRUE(style.Texture);
    EXPECT_EQ(style.Texture->Width(), 4);
    EXPECT_EQ(Px(d, 1, 1), 0x0000FFu);
    EXPECT_EQ(Px(d, 4, 2), 0x00FF00u);
    EXPECT_EQ(Px(d, 0, 0), 0u);
    EXPECT_EQ(Px(d, 5, 3), 0u);
}

TEST_F(DBitmapFiles, SixteenBitPngSamplesKeepTheirEncoding) {
    // Without a gAMA or sRGB chunk the samples are sRGB, like 8-bit ones. The
    // expected pixels are those ImageMagick decodes from the same files.
    const std::vector<U4> rgb{0, 0, 0x8080, 0x4040, 0x4040, 0x4040, 0x1234, 0xC8C8, 0xFFFF};
    const std::vector<U4> rgbExpected{0x000080, 0x404040, 0x12C8FF};
    struct Case {
        const char* Name;
        std::string File;
        std::vector<U4> Expected; // 0x00RRGGBB, the first pixels of the top row
    };
    const Case cases[] = {
        {"rgb.png", MakePngOf(3, 1, 16, 2, rgb), rgbExpected},
        {"rgba.png",
         MakePngOf(3, 1, 16, 6, {0, 0, 0x8080, 0xFFFF, 0x4040, 0x4040, 0x4040, 0xFFFF, 0, 0, 0, 0}),
         {0x000080, 0x404040}},
        {"grey.png", MakePngOf(2, 1, 16, 0, {0x4040, 0xC0C0}), {0x404040, 0xC0C0C0}},
        {"png16.ico", MakeIco(MakePngOf(3, 1, 16, 2, rgb), 3, 1, 32), rgbExpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBitmap b;
        ASSERT_TRUE(b.LoadFromFileEx(Write(c.Name, c.File)));
        ASSERT_EQ(b.Height(), 1);
        for (std::size_t x = 0; x < c.Expected.size(); ++x)
            EXPECT_EQ(Px(b, int(x), 0) & 0xFFFFFF, c.Expected[x]) << "pixel " << x;
    }
    // A gAMA chunk counts for 16-bit samples as it does for 8-bit ones.
    std::string linear;
    std::string gamma;
    PutBE(gamma, 100000);
    Chunk(linear, "gAMA", gamma);
    TDBitmap deep, shallow;
    ASSERT_TRUE(
        deep.LoadFromFileEx(Write("g16.png", MakePngOf(2, 1, 16, 2, {0, 0, 0x8080, 0x4040, 0x4040, 0x4040}, linear))));
    ASSERT_TRUE(shallow.LoadFromFileEx(Write("g8.png", MakePngOf(2, 1, 8, 2, {0, 0, 0x80, 0x40, 0x40, 0x40}, linear))));
    for (int x = 0; x < 2; ++x) EXPECT_TRUE(Near(Px(deep, x, 0), Px(shallow, x, 0), 1)) << x;
}

TEST_F(DBitmapFiles, IconOfThirtyTwoBitsWithoutMaskUsesItsAlpha) {
    // 2 x 2 pixels, blue, green, red, alpha, bottom row first; no AND mask follows.
    std::string image = IconImageHeader(32);
    image += std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8); // opaque red, transparent
    image += std::string("\x00\x80\x00\x80\xFF\x00\x00\xFF", 8); // half green, opaque blue
    // As ImageMagick decodes it (0x00RRGGBB and alpha), rows top first.
    const std::vector<std::pair<U4, U4>> expected = {{0x008000, 128}, {0x0000FF, 255}, {0xFF0000, 255}, {0, 0}};
    const std::string file = MakeIco(image, 2, 2, 32);
    TDBitmap b;
    ASSERT_TRUE(b.LoadFromFileEx(Write("nomask.ico", file)));
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), 2);
    const U4 key = 0x838281;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Px(b, i % 2, i / 2), Over(expected[std::size_t(i)].first, expected[std::size_t(i)].second, key))
            << "pixel " << i;
    // The transparent pixel is masked.
    TIcon icon;
    picture_codecs::DecodeIco(std::span(reinterpret_cast<const U1*>(file.data()), file.size()), icon);
    ASSERT_EQ(icon.Mask.size(), 8u);
    EXPECT_EQ(icon.Mask[0], 0x00);
    EXPECT_EQ(icon.Mask[4], 0x40);
    // Shallower pictures still need their mask.
    std::string shallow = image.substr(0, 40) + std::string(16, '\x10');
    Put(shallow, 14, 24, 2);
    EXPECT_FALSE(b.LoadFromFileEx(Write("short.ico", MakeIco(shallow, 2, 2, 24))));
    EXPECT_TRUE(LastMessageHas("File is truncated."));
}

TEST_F(DBitmapFiles, TiffKeepsItsAlpha) {
    // Per pixel, top row first: opaque red, transparent, a colour at half alpha, opaque white.
    const std::string straight("\xFF\x00\x00\xFF\x00\x00\x00\x00\x20\x40\xC0\x80\xFF\xFF\xFF\xFF", 16);
    const std::string premultiplied("\xFF\x00\x00\xFF\x00\x00\x00\x00\x10\x20\x60\x80\xFF\xFF\xFF\xFF", 16);
    // As ImageMagick decodes these files: 0x00RRGGBB and alpha.
    const std::vector<std::pair<U4, U4>> colours = {{0xFF0000, 255}, {0, 0}, {0x2040C0, 128}, {0xFFFFFF, 255}};
    const std::vector<std::pair<U4, U4>> greys = {{0xFFFFFF, 255}, {0, 0}, {0x606060, 128}, {0x000000, 255}};
    struct Case {
        const char* Name;
        std::string File;
        const std::vector<std::pair<U4, U4>>* Expected;
    };
    const Case cases[] = {
        {"unassociated", MakeTiff(2, 2, 2, 4, 2, straight), &colours},
        {"associated", MakeTiff(2, 2, 2, 4, 1, premultiplied), &colours},
        {"grey", MakeTiff(2, 2, 1, 2, 2, std::string("\xFF\xFF\x00\x00\x60\x80\x00\xFF", 8)), &greys},
        {"grey associated", MakeTiff(2, 2, 1, 2, 1, std::string("\xFF\xFF\x00\x00\x30\x80\x00\xFF", 8)), &greys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBitmap picture;
        ASSERT_TRUE(picture.LoadFromFileEx(Write("a.tif", c.File)));
        ASSERT_EQ(picture.Width(), 2);
        EXPECT_TRUE(picture.Transparent);
        // Laid over red, the transparent pixel shows red and the others their
        // colour, the half-transparent one blended with the picture's key colour.
        TDBitmap onRed;
        onRed.SetSize(2, 2, clRed);
        onRed.Bmp(0, 0, &picture, ef16);
        const U4 key = Px(picture, 1, 0) & 0xFFFFFF;
        for (int i = 0; i < 4; ++i) {
            const auto [colour, alpha] = (*c.Expected)[std::size_t(i)];
            const U4 got = Px(onRed, i % 2, i / 2) & 0xFFFFFF;
            if (alpha == 0)
                EXPECT_EQ(got, 0xFF0000u) << "pixel " << i;
            else
                EXPECT_TRUE(Near(got, Over(colour, alpha, key), 2)) << "pixel " << i << " " << std::hex << got;
        }
    }
}

TEST_F(DBitmapFiles, PicturesWithASideOfZeroAreRefused) {
    std::string tga(18, '\0');
    tga[2] = 2;
    Put(tga, 14, 65535, 2);
    tga[16] = 24;
    // A 16-bit bit-field bitmap 0 pixels wide and 687,916,800 rows high.
    const char* const slowBmp =
        "Qk06AAAAAAAAAEIAAAAoAAAAAAAAAADHACkBABAAAwAAAAQAAAAAAAAAAAAAAAA6TUIABQAAAAAA//9fcAAAE5YAAAAAAAAAAAAAAABHAAAA"
        "AAAAAAAAAAAAAABbPgAAAAAAAAAAAAAAxwAAAQAQAAMAAAEAAP//X3AAABOWAAAJAAAAAAIAAAAAAAAAAAAAAAAAAAAAAOHh4eHh4eHh/+Hh"
        "4eHh4eHh4QAAAAAAAAAAAAMAAAABAAAAAQABAAD//18AAAAAAAAA4Ac=";
    // A GIF whose frame of 0 x 16 pixels (a clear code and the end code) lies on
    // a screen of ScreenWidth x 16; a screen of 0 x 16 is as large as its frame.
    auto zeroWideGif = [](int screenWidth) {
        std::string gif = "GIF89a";
        Put(gif, 6, U4(screenWidth), 2);
        Put(gif, 8, 16, 2);
        gif += std::string("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);
        gif += std::string("\x2C\x00\x00\x00\x00\x00\x00\x10\x00\x00\x02\x01\x2C\x00\x3B", 15);
        return gif;
    };
    // Each is refused with a message that says so, at once: no reader takes the
    // other side as a size to check or to allocate.
    struct Case {
        const char* Name;
        std::string File;
    };
    const Case cases[] = {
        {"tall.bmp", MakeBmp(0, 1 << 30, 24, std::string(21, '\0'))},
        {"wide.bmp", MakeBmp(1 << 20, 0, 8, std::string(4, '\0'), {0})},
        {"rle.bmp", MakeBmp(0, 1 << 30, 8, std::string("\0\1", 2), {0}, 40, 1)},
        {"fields.bmp", Base64Decode(slowBmp)},
        {"tall.ppm", "P6 0 1073741824 255\n"},
        {"text.ppm", "P3 1 0 255\n"},
        {"tall.tga", tga},
        {"none.tga", std::string(tga).replace(14, 2, std::string(2, '\0'))},
        {"tall.gif", zeroWideGif(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBitmap b;
        b.SetSize(3, 3, clRed);
        Messages.Posted.clear();
        EXPECT_FALSE(b.LoadFromFileEx(Write(c.Name, c.File)));
        EXPECT_EQ(b.Width(), 0);
        EXPECT_EQ(b.Height(), 0);
        EXPECT_TRUE(LastMessageHas("The picture is empty."));
        // The same straight from memory, as the stream reader gets it.
        EXPECT_EQ(Refusal(c.File, std::filesystem::path(c.Name).extension().string().substr(1)),
                  "The picture is empty.");
    }
    // On a screen of 16 x 16 the frame without pixels leaves the screen as it is.
    TDBitmap screen;
    ASSERT_TRUE(screen.LoadFromFileEx(Write("frame.gif", zeroWideGif(16))));
    EXPECT_EQ(Pixels(screen), std::vector<U4>(16 * 16, 0));
}

TEST_F(DBitmapFiles, JpegScansAreBounded) {
    TDBitmap picture;
    picture.SetSize(16, 16, clNone);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.GetPixelAddr(x, y)->C = U4(x * 16 + y * 3) * 0x010101u;
    // A progressive file sends the same coefficients as the baseline one, only
    // in more scans: it shows the same pixels.
    TDBitmap baseline;
    ASSERT_TRUE(baseline.LoadFromFileEx(Write("baseline.jpg", WriteGreyJpeg(picture))));
    ASSERT_EQ(baseline.Width(), 16);
    const int limit = picture_codecs::MaxJpegScans;
    for (int scans : {64, limit}) {
        SCOPED_TRACE(scans);
        TDBitmap b;
        ASSERT_TRUE(b.LoadFromFileEx(Write("scans.jpg", WriteGreyJpeg(picture, ManyScans(scans)))));
        EXPECT_EQ(Pixels(b), Pixels(baseline));
    }
    for (int scans : {limit + 1, 694}) {
        SCOPED_TRACE(scans);
        TDBitmap b;
        b.SetSize(3, 3, clRed);
        EXPECT_FALSE(b.LoadFromFileEx(Write("scans.jpg", WriteGreyJpeg(picture, ManyScans(scans)))));
        EXPECT_TRUE(b.Empty());
        EXPECT_TRUE(LastMessageHas("The jpeg picture cannot be read: it has more than 300 scans")) << limit;
    }
    // The same few bytes claiming 4096 x 4096 pixels, padded by a comment to
    // the size that may hold them: each scan, with next to no data, still
    // passes over 262,144 blocks, and the decode is refused long before the
    // scan limit.
    std::string large = WriteGreyJpeg(picture, ManyScans(limit));
    const std::size_t frame = large.find("\xFF\xC2");
    ASSERT_NE(frame, std::string::npos);
    large[frame + 5] = large[frame + 7] = 0x10;
    large[frame + 6] = large[frame + 8] = 0;
    const std::size_t comment = 40000;
    std::string segment = "\xFF\xFE";
    segment += char((comment + 2) >> 8);
    segment += char((comment + 2) & 0xFF);
    large.insert(2, segment + std::string(comment, ' '));
    TDBitmap b;
    EXPECT_FALSE(b.LoadFromFileEx(Write("large.jpg", large)));
    EXPECT_TRUE(b.Empty());
    EXPECT_TRUE(LastMessageHas("The jpeg picture cannot be read: it has too many scans for its size"));
}

TEST_F(DBitmapFiles, InterlacedSixteenBitPngsReadAsTheirPlainTwins) {
    // Rows top first; samples of the form 0xABAB, which are 0xAB in 8 bits.
    const auto deep = [](std::initializer_list<U4> bytes) {
        std::vector<U4> samples;
        for (U4 b : bytes) samples.push_back(b * 0x101);
        return samples;
    };
    const auto counted = [](int w, int h, int channels) {
        std::vector<U4> samples;
        for (int i = 0; i < w * h * channels; ++i) samples.push_back(U4(i * 37 % 256) * 0x101);
        return samples;
    };
    // Samples of all 16 bits, whose low byte moves the rounding.
    const auto wide = [](int w, int h, int channels) {
        std::vector<U4> samples;
        for (int i = 0; i < w * h * channels; ++i) samples.push_back(U4(i) * 40503u % 65536);
        return samples;
    };
    std::string gamma, linear, key;
    PutBE(gamma, 100000);
    Chunk(linear, "gAMA", gamma);
    // The transparent grey of the "wide" grey picture's pixel 5.
    Chunk(key, "tRNS", std::string{char(U1(5 * 40503 % 65536 >> 8)), char(U1(5 * 40503 % 65536))});
    struct Case {
        const char* Name;
        int W, H, ColorType;
        std::vector<U4> Samples;
        std::vector<U4> Expected; // 0x00RRGGBB, rows top first; empty: as the twin
        std::string Chunks = {};
    };
    const Case cases[] = {
        // As pngtopnm and ImageMagick decode it.
        {"1 x 3 grey", 1, 3, 0, deep({0, 232, 209}), {0x000000, 0xE8E8E8, 0xD1D1D1}},
        {"3 x 2 colour",
         3,
         2,
         2,
         deep({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}),
         {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112}},
        {"9 x 9 grey", 9, 9, 0, counted(9, 9, 1), {}},
        {"11 x 5 grey and alpha", 11, 5, 4, counted(11, 5, 2), {}},
        {"10 x 9 colour", 10, 9, 2, counted(10, 9, 3), {}},
        {"7 x 6 colour and alpha", 7, 6, 6, counted(7, 6, 4), {}},
        {"10 x 9 colour of all 16 bits", 10, 9, 2, wide(10, 9, 3), {}},
        {"7 x 6 colour and alpha of all 16 bits, gamma 1", 7, 6, 6, wide(7, 6, 4), {}, linear},
        {"9 x 9 grey and alpha of all 16 bits, gamma 1", 9, 9, 4, wide(9, 9, 2), {}, linear},
        {"9 x 9 grey of all 16 bits with a transparent grey", 9, 9, 0, wide(9, 9, 1), {}, key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBitmap plain, interlaced;
        ASSERT_TRUE(
            plain.LoadFromFileEx(Write("plain.png", MakePngOf(c.W, c.H, 16, c.ColorType, c.Samples, c.Chunks))));
        ASSERT_TRUE(interlaced.LoadFromFileEx(
            Write("interlaced.png", MakePngOf(c.W, c.H, 16, c.ColorType, c.Samples, c.Chunks, true))));
        EXPECT_EQ(Pixels(interlaced), Pixels(plain));
        EXPECT_EQ(interlaced.Transparent, plain.Transparent);
        EXPECT_EQ(interlaced.TransparentColor, plain.TransparentColor);
        if (!c.Expected.empty()) {
            std::vector<U4> got = Pixels(interlaced);
            for (U4& p : got) p &= 0xFFFFFF;
            EXPECT_EQ(got, c.Expected);
        }
        // An icon that holds such a picture.
        TDBitmap icon;
        ASSERT_TRUE(icon.LoadFromFileEx(
            Write("i.ico", MakeIco(MakePngOf(c.W, c.H, 16, c.ColorType, c.Samples, c.Chunks, true), c.W, c.H, 32))));
        TDBitmap plainIcon;
        ASSERT_TRUE(plainIcon.LoadFromFileEx(
            Write("p.ico", MakeIco(MakePngOf(c.W, c.H, 16, c.ColorType, c.Samples, c.Chunks), c.W, c.H, 32))));
        EXPECT_EQ(Pixels(icon), Pixels(plainIcon));
    }
    // A cut interlaced file fails with a message.
    const std::string file = MakePngOf(9, 9, 16, 2, counted(9, 9, 3), {}, true);
    TDBitmap b;
    EXPECT_FALSE(b.LoadFromFileEx(Write("cut.png", file.substr(0, file.size() / 2))));
    EXPECT_TRUE(b.Empty());
    EXPECT_TRUE(LastMessageHas("The png picture cannot be read"));
}

TEST_F(DBitmapFiles, TiledTiffsAreRead) {
    // 20 x 18 pixels in four tiles, each stored whole; a sample of pixel (x, y)
    // is known from its place, so the expected pixels are too.
    constexpr int w = 20, h = 18;
    const auto value = [](int x, int y, int k) { return U4((x * 11 + y * 7 + k * 50) % 256); };
    struct Case {
        const char* Name;
        int Photometric, Samples, Extra, Bits;
        std::function<U4(int, int)> Expected; // 0x00RRGGBB
        bool Alpha;
    };
    const auto grey = [&](int x, int y) { return value(x, y, 0) * 0x010101u; };
    const Case cases[] = {
        {"colour", 2, 3, 0, 8,
         [&](int x, int y) { return value(x, y, 0) << 16 | value(x, y, 1) << 8 | value(x, y, 2); }, false},
        {"grey", 1, 1, 0, 8, grey, false},
        {"grey of 16 bits", 1, 1, 0, 16, grey, false},
        {"white is zero, 16 bits", 0, 1, 0, 16, [&](int x, int y) { return (255 - value(x, y, 0)) * 0x010101u; },
         false},
        {"grey and alpha", 1, 2, 2, 8, grey, true},
        {"grey and alpha of 16 bits", 1, 2, 2, 16, grey, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file =
            MakeTiledTiff(w, h, c.Photometric, c.Samples, c.Extra, c.Bits, [&](int x, int y, int k) {
                // Alpha: every pixel of row 3 clear, the others opaque.
                U4 v = c.Alpha && k == 1 ? (y == 3 ? 0 : 255) : value(x, y, k);
                return c.Bits == 16 ? v * 0x101 : v;
            });
        TDBitmap b;
        ASSERT_TRUE(b.LoadFromFileEx(Write("tiled.tif", file)));
        ASSERT_EQ(b.Width(), w);
        ASSERT_EQ(b.Height(), h);
        EXPECT_EQ(b.Transparent, c.Alpha);
        // Laid over red, the clear row shows red.
        TDBitmap onRed;
        onRed.SetSize(w, h, clRed);
        onRed.Bmp(0, 0, &b, ef16);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const U4 got = Px(onRed, x, y) & 0xFFFFFF;
                const U4 expected = c.Alpha && y == 3 ? 0xFF0000 : c.Expected(x, y);
                if (got != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got << " for " << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A picture as an outside reader shows it: width, height and pixels as
// 0x00RRGGBB, rows top first; empty when the reader is missing or fails.
struct TShown {
    int Width = 0, Height = 0;
    std::vector<U4> Pixels;
};

// A binary PGM or PPM of 8-bit samples.
TShown ReadPnm(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t at = 0;
    auto token = [&] {
        for (;;) {
            while (at < bytes.size() && std::isspace(U1(bytes[at]))) ++at;
            if (at >= bytes.size() || bytes[at] != '#') break;
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        }
        const std::size_t from = at;
        while (at < bytes.size() && !std::isspace(U1(bytes[at]))) ++at;
        return bytes.substr(from, at - from);
    };
    const std::string magic = token(), w = token(), h = token(), max = token();
    ++at;
    TShown shown;
    if ((magic != "P5" && magic != "P6") || max != "255") return shown;
    const int channels = magic == "P6" ? 3 : 1;
    shown.Width = std::stoi(w);
    shown.Height = std::stoi(h);
    if (bytes.size() - at < std::size_t(shown.Width * shown.Height * channels)) return {};
    for (int i = 0; i < shown.Width * shown.Height; ++i) {
        const U1* s = reinterpret_cast<const U1*>(bytes.data() + at + std::size_t(i * channels));
        shown.Pixels.push_back(channels == 3 ? U4(s[0]) << 16 | U4(s[1]) << 8 | s[2] : s[0] * 0x010101u);
    }
    return shown;
}

// The picture as Program shows it: Arguments with "%in" and "%out" for the
// file and a PNM that the program writes.
TShown ShownBy(const std::vector<std::string>& arguments, const std::string& in, const std::string& out) {
    std::vector<std::string> args;
    for (std::string a : arguments) {
        if (const std::size_t at = a.find("%in"); at != std::string::npos) a.replace(at, 3, in);
        if (const std::size_t at = a.find("%out"); at != std::string::npos) a.replace(at, 4, out);
        args.push_back(a);
    }
    std::filesystem::remove(out);
    const std::string program = args.front();
    args.erase(args.begin());
    if (test::RunChild(program, args) != 0) return {};
    return ReadPnm(out);
}

TShown ShownByUs(const TDBitmap& b) {
    TShown shown{b.Width(), b.Height(), {}};
    for (const U4 p : Pixels(b)) shown.Pixels.push_back(p & 0xFFFFFF);
    return shown;
}

TEST_F(DBitmapFiles, TiffOrientationsShowAsTheOtherReadersShowThem) {
    // 5 x 3 pixels, each of its own colour, in each of the eight orientations:
    // 1 to 4 flip the stored rows and columns, 5 to 8 show the stored rows as
    // columns (a picture of 3 x 5). tifftopnm and ImageMagick read each as the
    // tag says; so must we. Both our readers: our own for 8-bit RGB, and
    // libtiff's RGBA interface for a palette.
    if (!std::filesystem::exists("/usr/bin/tifftopnm") || !std::filesystem::exists("/usr/bin/convert"))
        GTEST_SKIP() << "tifftopnm (netpbm) or ImageMagick is not installed";
    // tifftopnm's reading of the whole picture at once goes through libtiff's
    // RGBA interface, which does not turn 5 to 8 (it warns so); row by row it reads
    // them right, but not tiles.
    const std::vector<std::vector<std::string>> references = {
        {"/bin/sh", "-c", "exec /usr/bin/tifftopnm -quiet -byrow \"$0\" > \"$1\"", "%in", "%out"},
        {"/usr/bin/convert", "%in", "-auto-orient", "ppm:%out"},
    };
    struct Layout {
        const char* Name;
        int Photometric, Samples, Tile;
    };
    const Layout layouts[] = {{"rgb", 2, 3, 0}, {"rgb tiles", 2, 3, 16}, {"palette", 3, 1, 0}};
    // For orientation 6 the stored top row is the shown right column, read downwards.
    TDBitmap six;
    for (const Layout& layout : layouts)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(layout.Name) + ", orientation " + std::to_string(orientation));
            picture_test::TTiff t;
            t.Width = 5, t.Height = 3, t.Photometric = layout.Photometric, t.Samples = layout.Samples;
            t.Tile = layout.Tile, t.Orientation = orientation;
            t.Sample = [](int x, int y, int k) { return k == 0 ? U4(x * 50 + y * 5) : k == 1 ? U4(y * 100) : 7u; };
            const std::string file = Write("o.tif", picture_test::MakeTiff(t));
            TDBitmap b;
            ASSERT_TRUE(b.LoadFromFileEx(file));
            const TShown ours = ShownByUs(b);
            EXPECT_EQ(ours.Width, orientation >= 5 ? 3 : 5);
            for (const auto& reference : references) {
                SCOPED_TRACE(reference.front());
                if (layout.Tile && reference.front() == "/bin/sh") continue;
                const TShown theirs = ShownBy(reference, file, Folder / "o.pnm");
                ASSERT_FALSE(theirs.Pixels.empty());
                EXPECT_EQ(ours.Width, theirs.Width);
                EXPECT_EQ(ours.Height, theirs.Height);
                EXPECT_EQ(ours.Pixels, theirs.Pixels);
            }
            if (layout.Photometric == 2 && !layout.Tile && orientation == 6) six.FromBitmap(&b);
        }
    ASSERT_EQ(six.Width(), 3);
    ASSERT_EQ(six.Height(), 5);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(six, 2, x) & 0xFFFFFF, U4(x * 50) << 16 | 7u) << x;
}

TEST_F(DBitmapFiles, PngChunksAreTakenOnlyForWhatTheFileHolds) {
    // Rows top first; samples of the form 0xABAB, which are 0xAB in 8 bits.
    std::vector<U4> samples;
    for (int i = 0; i < 3 * 7 * 3; ++i) samples.push_back(U4(i * 37 % 256) * 0x101);
    // An IHDR chunk of Size bytes after the picture's data, before its end.
    const auto trailing = [&](bool interlaced, std::size_t size) {
        std::string file = MakePngOf(3, 7, 16, 2, samples, {}, interlaced), header;
        Chunk(header, "IHDR", std::string(size, '\x01'));
        return file.insert(file.size() - 12, header);
    };
    for (std::size_t size : {0, 5}) {
        SCOPED_TRACE(size);
        // The interlaced file is read, or refused, as its plain twin is; with its pixels.
        const std::string interlaced = trailing(true, size), plain = trailing(false, size);
        const std::string refusal = Refusal(plain, "png");
        EXPECT_EQ(Refusal(interlaced, "png"), refusal);
        if (!refusal.empty()) continue;
        TDBitmap a, b;
        ASSERT_TRUE(a.LoadFromFileEx(Write("i.png", interlaced)));
        ASSERT_TRUE(b.LoadFromFileEx(Write("p.png", plain)));
        EXPECT_EQ(Pixels(a), Pixels(b));
    }
    // 44 bytes: a header, then a text chunk that claims 1.2 GB. Refused as cut
    // short, taking less than 64 MB; so are a claim of 100 MB and one that runs
    // 1 byte past the end, in a picture and in an icon.
    const auto claim = [](U4 size) {
        std::string png = "\x89PNG\r\n\x1A\n", header;
        PutBE(header, 3);
        PutBE(header, 7);
        header += std::string{8, 2, 0, 0, 0};
        Chunk(png, "IHDR", header);
        PutBE(png, size);
        return png + "tEXtab\n";
    };
    ASSERT_EQ(claim(0x470D0A25).size(), 44u);
    for (U4 size : {0x470D0A25u, 100000000u, 4u}) {
        SCOPED_TRACE(size);
        const std::string png = claim(size), ico = MakeIco(claim(size), 3, 7, 32);
        EXPECT_TRUE(InBoundedChild(std::size_t(64) << 20, [&] {
            return Refusal(png, "png") == "The png picture cannot be read: read beyond end of data" &&
                   Refusal(ico, "ico") == "The png picture cannot be read: read beyond end of data";
        }));
    }
}

TEST_F(DBitmapFiles, JpegScanBoundHoldsBeforeTheDecoderTakesMemory) {
    // 301 scans of a 16 x 16 picture whose frame then claims 16384 x 16384
    // pixels, padded by a comment to the size that may hold them: libjpeg would
    // take 2 GB for its coefficients before the first scan. Refused, taking
    // less than 256 MB.
    TDBitmap picture;
    picture.SetSize(16, 16, clNone);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.GetPixelAddr(x, y)->C = U4(x * 16 + y * 3) * 0x010101u;
    std::string file = WriteGreyJpeg(picture, ManyScans(picture_codecs::MaxJpegScans + 1));
    const std::size_t frame = file.find("\xFF\xC2");
    ASSERT_NE(frame, std::string::npos);
    file[frame + 5] = file[frame + 7] = 0x40;
    file[frame + 6] = file[frame + 8] = 0;
    const std::size_t comment = 70000;
    std::string segment = "\xFF\xFE";
    segment += char((comment + 2) >> 8);
    segment += char((comment + 2) & 0xFF);
    file.insert(2, segment + std::string(comment, ' '));
    EXPECT_TRUE(InBoundedChild(std::size_t(256) << 20, [&] {
        return Refusal(file, "jpg") == "The jpeg picture cannot be read: it has more than 300 scans";
    }));
}

TEST_F(DBitmapFiles, GifTransparencyIsTheDeclaredIndex) {
    constexpr U4 red = 0xFF0000, blue = 0x0000FF, white = 0xFFFFFF, green = 0x00FF00, grey = 0x808080;
    struct Case {
        const char* Name;
        int Width, Height;
        std::vector<U4> Colours;
        int Background;
        TGifFrame Frame;
        int Transparent;
        std::vector<U4> Expected; // rows top first; green: transparent
    };
    const Case cases[] = {
        // An opaque red border round a transparent blue centre.
        {"border and centre",
         4,
         4,
         {red, blue},
         0,
         {0, 0, 4, 4, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
         1,
         {red, red, red, red, red, green, green, red, red, green, green, red, red, red, red, red}},
        {"one row", 3, 1, {white, red}, 0, {0, 0, 3, 1, {0, 1, 0}}, 0, {green, red, green}},
        {"one column", 1, 3, {white, red}, 0, {0, 0, 1, 3, {1, 0, 1}}, 0, {red, green, red}},
        // The transparent index has the colour of an opaque one: that one stays.
        {"shared colour", 2, 2, {blue, blue, red}, 0, {0, 0, 2, 2, {0, 1, 2, 1}}, 1, {blue, green, red, green}},
        {"declared, unused", 2, 1, {red, white}, 0, {0, 0, 2, 1, {0, 1}}, 2, {red, white}},
        {"nothing declared", 2, 1, {red, white}, 0, {0, 0, 2, 1, {0, 1}}, -1, {red, white}},
        // A frame smaller than its screen: the rest is the background colour, or transparent.
        {"offset frame",
         4,
         3,
         {red, white, grey},
         2,
         {1, 1, 2, 2, {0, 1, 1, 0}},
         -1,
         {grey, grey, grey, grey, grey, red, white, grey, grey, white, red, grey}},
        {"offset transparent frame",
         4,
         3,
         {red, white, grey},
         2,
         {1, 1, 2, 2, {0, 1, 1, 0}},
         1,
         {green, green, green, green, green, red, green, green, green, green, red, green}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = MakeGif(c.Width, c.Height, c.Colours, c.Background, c.Frame, c.Transparent);
        ASSERT_FALSE(file.empty());
        TDBitmap b;
        ASSERT_TRUE(b.LoadFromFileEx(Write("t.gif", file)));
        ASSERT_EQ(b.Width(), c.Width);
        ASSERT_EQ(b.Height(), c.Height);
        EXPECT_EQ(b.Transparent, c.Transparent >= 0);
        // Laid over green with its transparency, transparent pixels show green.
        TDBitmap onGreen;
        onGreen.SetSize(c.Width, c.Height, TColor(0x00FF00));
        onGreen.Bmp(0, 0, &b, ef16);
        std::vector<U4> got = Pixels(onGreen);
        for (U4& p : got) p &= 0xFFFFFF;
        EXPECT_EQ(got, c.Expected);
        // Every transparent pixel has the transparent colour, and no other pixel has it.
        if (!b.Transparent) continue;
        const U4 key = b.ColorToRGBStack(b.TransparentColor).C & 0xFFFFFF;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ((Px(b, int(i) % c.Width, int(i) / c.Width) & 0xFFFFFF) == key, c.Expected[i] == green) << i;
    }
}

TEST_F(DBitmapFiles, SixteenBitGreyTiffsRoundLikeTheOtherSixteenBitReaders) {
    // Samples whose high byte is not their nearest 8-bit value, and some that are.
    const std::vector<U4> samples = {0x0000, 0x0080, 0x0081, 0x01C0, 0x7F7F, 0x80FF,
                                     0xFE80, 0xFFFF, 0x1234, 0xABCD, 0x00FF, 0xFF00};
    constexpr int w = 4, h = 3;
    std::string le, ppm = "P6 4 3 65535\n";
    for (U4 v : samples) {
        le += std::string{char(v & 0xFF), char(v >> 8)};
        for (int k = 0; k < 3; ++k) ppm += std::string{char(v >> 8), char(v & 0xFF)};
    }
    TDBitmap fromPpm, fromPng;
    ASSERT_TRUE(fromPpm.LoadFromFileEx(Write("g.ppm", ppm)));
    ASSERT_TRUE(fromPng.LoadFromFileEx(Write("g.png", MakePngOf(w, h, 16, 0, samples))));
    ASSERT_EQ(Pixels(fromPpm), Pixels(fromPng));
    std::vector<U4> expected;
    for (U4 v : samples) expected.push_back(((v * 255 + 32767) / 65535) * 0x010101u);
    ASSERT_EQ(Pixels(fromPpm), expected);
    struct Case {
        const char* Name;
        std::string File;
    };
    const Case cases[] = {
        {"one strip", MakeTiff(w, h, 1, 1, 0, le, 16)},
        {"tiles", MakeTiledTiff(w, h, 1, 1, 0, 16, [&](int x, int y, int) { return samples[std::size_t(y * w + x)]; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBitmap b;
        ASSERT_TRUE(b.LoadFromFileEx(Write("g.tif", c.File)));
        std::vector<U4> got = Pixels(b);
        for (U4& p : got) p &= 0xFFFFFF;
        EXPECT_EQ(got, expected);
    }
}

TEST_F(DBitmapFiles, RawRowsOfEveryWidthReadAsStored) {
    // The readers unpack rows eight, four and one pixel at a time; widths 1 to
    // 40 end each way, in each byte order and pixel size.
    for (int w = 1; w <= 40; ++w) {
        SCOPED_TRACE(w);
        TDBitmap picture;
        picture.SetSize(w, 3, clNone);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x) picture.GetPixelAddr(x, y)->C = U4(x * 5 + 1) | U4(y * 80) << 8 | 0xA50000u;
        std::vector<U1> ppm, tga24, tga32;
        picture.SaveToStream(ppm, "ppm", 90);
        TTGAImage tga(picture);
        tga.PixelFormat = pf24bit;
        tga.SaveToStream(tga24);
        TTGAImage(picture).SaveToStream(tga32);
        // Descriptor 8: 8 bits of alpha, read pixel by pixel with the fourth bytes 0.
        tga32[17] = 8;
        for (const auto& [name, file] : {std::pair{"p.ppm", &ppm}, {"24.tga", &tga24}, {"32.tga", &tga32}}) {
            SCOPED_TRACE(name);
            TDBitmap fromFile, fromMemory;
            ASSERT_TRUE(fromFile.LoadFromFileEx(Write(name, std::string(file->begin(), file->end()))));
            fromMemory.ReadFromStream(*file, std::filesystem::path(name).extension().string().substr(1));
            EXPECT_EQ(Pixels(fromFile), Pixels(picture));
            EXPECT_EQ(Pixels(fromMemory), Pixels(picture));
        }
    }
}

// Picture saved as a file of the kind Ext names; a TGA in Format.
std::string FileOf(TDBitmap& Picture, std::string_view Ext, TPixelFormat Format = pf32bit) {
    std::vector<U1> out;
    if (Ext == "tga") {
        TTGAImage tga(Picture);
        tga.PixelFormat = Format;
        tga.SaveToStream(out);
    } else {
        Picture.SaveToStream(out, Ext, 90);
    }
    return std::string(out.begin(), out.end());
}

TEST_F(DBitmapFiles, RawPicturesReadFromTheirFilesAsFromMemory) {
    // 700 x 500 pixels: more rows than the reader takes from the file at once.
    TDBitmap picture;
    Numbered(picture, 700, 500);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x) picture.GetPixelAddr(x, y)->C = U4(x) | U4(y) << 12 | U4(x * y % 251) << 24;
    std::vector<U4> colours = Pixels(picture);
    for (U4& p : colours) p &= 0xFFFFFF;
    std::string commented = FileOf(picture, "ppm");
    commented.insert(3, "# " + std::string(70000, 'c') + "\n");
    std::string topDownBmp = MakeBmp(700, -500, 24, "");
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x) {
            const U4 c = colours[std::size_t(y) * 700 + std::size_t(x)];
            topDownBmp += std::string{char(c & 0xFF), char(c >> 8 & 0xFF), char(c >> 16)};
        }
    struct Case {
        const char* Name;
        std::string File;
        bool Fourth; // the fourth bytes are kept
    };
    const Case cases[] = {
        {"p.ppm", FileOf(picture, "ppm"), false},           {"header past the first bytes.ppm", commented, false},
        {"24.tga", FileOf(picture, "tga", pf24bit), false}, {"32.tga", FileOf(picture, "tga"), true},
        {"32.bmp", FileOf(picture, "bmp"), true},           {"top-down 24.bmp", topDownBmp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string ext = std::filesystem::path(c.Name).extension().string().substr(1);
        TDBitmap fromFile, fromMemory;
        ASSERT_TRUE(fromFile.LoadFromFileEx(Write(c.Name, c.File)));
        fromMemory.ReadFromStream(std::span(reinterpret_cast<const U1*>(c.File.data()), c.File.size()), ext);
        EXPECT_EQ(Pixels(fromFile), c.Fourth ? Pixels(picture) : colours);
        EXPECT_EQ(Pixels(fromFile), Pixels(fromMemory));
        // Cut short by one byte: refused with the reader's message, nothing kept.
        Messages.Posted.clear();
        TDBitmap cut;
        EXPECT_FALSE(cut.LoadFromFileEx(Write(c.Name, c.File.substr(0, c.File.size() - 1))));
        EXPECT_TRUE(cut.Empty());
        EXPECT_TRUE(LastMessageHas("File is truncated."));
    }
}

TEST_F(DBitmapFiles, LargeRawPicturesReadFromTheirFilesAsFromMemory) {
    // 3000 x 3000 pixels (36 MB): a bitmap whose pages a second thread takes
    // ahead of the rows, which come top first (PPM) or bottom first (TGA, BMP).
    constexpr int side = 3000;
    TDBitmap picture;
    picture.SetSize(side, side, clNone);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) picture.GetPixelAddr(x, y)->C = U4(x) | U4(y) << 12;
    for (const char* name : {"big.ppm", "big.tga", "big.bmp"}) {
        SCOPED_TRACE(name);
        const std::string file = FileOf(picture, std::filesystem::path(name).extension().string().substr(1), pf24bit);
        TDBitmap fromFile;
        ASSERT_TRUE(fromFile.LoadFromFileEx(Write(name, file)));
        EXPECT_EQ(Pixels(fromFile), Pixels(picture));
        // Cut in the middle of the rows: refused, nothing kept.
        Messages.Posted.clear();
        TDBitmap cut;
        EXPECT_FALSE(cut.LoadFromFileEx(Write(name, file.substr(0, file.size() / 2))));
        EXPECT_TRUE(cut.Empty());
        EXPECT_TRUE(LastMessageHas("File is truncated."));
    }
}

} // namespace

// Pictures of 23 x 17 pixels, each sample of its own value: grey, RGB, and a
// palette of 4 bits whose colour map is libtiff's grey ramp of 16 entries.
picture_test::TTiff SmallTiff(int Photometric) {
    picture_test::TTiff t;
    t.Width = 23, t.Height = 17, t.Photometric = Photometric;
    t.Samples = Photometric == 2 ? 3 : 1;
    t.Sample = [](int x, int y, int k) { return U4(k == 0 ? x * 11 + y * 13 : k == 1 ? y * 15 : (x + y) * 5) & 0xFF; };
    if (Photometric == 3) {
        t.Bits = 4;
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 24; x += 2) t.Block += char(((x + y) % 16) << 4 | (x + 1 < 23 ? (x + 1 + y) % 16 : 0));
    }
    return t;
}

// The colour (0x00RRGGBB) that SmallTiff's picture shows at (x, y).
U4 SmallTiffColour(int Photometric, int x, int y) {
    if (Photometric == 3) return U4((x + y) % 16) * 0x010101u;
    const U4 v = (U4(x * 11 + y * 13) & 0xFF);
    return Photometric == 1 ? v * 0x010101u : v << 16 | (U4(y * 15) & 0xFF) << 8 | (U4((x + y) * 5) & 0xFF);
}

TEST_F(DBitmapFiles, TiffTagsThatCannotBeReadRefuseOnlyThePicturesReadThroughThem) {
    using picture_test::TTiffEntry;
    auto shorts = [](std::vector<U4> values) {
        std::string s;
        for (U4 v : values) Put(s, s.size(), v, 2);
        return s;
    };
    auto rationals = [](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            Put(s, s.size(), U4(i * 255), 4);
            Put(s, s.size(), 1, 4);
        }
        return s;
    };
    struct Case {
        const char* Name;
        int Photometric;
        std::vector<TTiffEntry> Entries;
        // Bytes cut off the end: inside the last tag's values, or with
        // PixelsLast inside the pixels.
        std::size_t Cut;
        // "" when the stored picture is shown.
        std::string Refusal;
        bool PixelsLast = false;
    };
    const Case cases[] = {
        // Tags only about the picture: one that cannot be read is taken at its default.
        {"orientation of 2 values", 1, {{274, 3, 2, shorts({6, 6})}}, 0, ""},
        {"orientation of no values", 1, {{274, 3, 0, ""}}, 0, ""},
        {"orientation as text", 2, {{274, 2, 2, std::string("6\0", 2)}}, 0, ""},
        {"orientation as a fraction", 1, {{274, 5, 1, rationals(1)}}, 0, ""},
        {"fill order of no values", 1, {{266, 3, 0, ""}}, 0, ""},
        {"fill order as text", 1, {{266, 2, 2, std::string("2\0", 2)}}, 0, ""},
        {"colour map of a grey picture, of a wrong count", 1, {{320, 3, 6, shorts({0, 1, 2, 3, 4, 5})}}, 0, ""},
        {"RGB cut inside its black and white references", 2, {{532, 5, 6, rationals(6)}}, 20, ""},
        {"RGB cut inside its YCbCr coefficients", 2, {{529, 5, 3, rationals(3)}}, 12, ""},
        // Tags that the samples are read through.
        {"palette cut inside its colour map", 3, {}, 40, "File is truncated."},
        {"palette with a colour map of a wrong count",
         3,
         {{320, 3, 6, shorts({0, 1, 2, 3, 4, 5})}},
         0,
         "The tiff picture cannot be read: TIFF directory is missing required \"Colormap\" field"},
        {"grey cut inside its pixels", 1, {}, 300, "File is truncated.", true},
        {"palette cut inside its pixels", 3, {}, 150, "File is truncated.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        picture_test::TTiff t = SmallTiff(c.Photometric);
        t.Entries = c.Entries;
        t.ValuesLast = !c.PixelsLast;
        std::string file = picture_test::MakeTiff(t);
        file.resize(file.size() - c.Cut);
        EXPECT_EQ(Refusal(file, "tif"), c.Refusal);
        Messages.Posted.clear();
        TDBitmap b;
        ASSERT_EQ(b.LoadFromFileEx(Write("t.tif", file)), c.Refusal.empty());
        if (!c.Refusal.empty()) {
            EXPECT_TRUE(b.Empty());
            ASSERT_EQ(Messages.Posted.size(), 1u);
            EXPECT_TRUE(LastMessageHas(c.Refusal));
            continue;
        }
        ASSERT_EQ(b.Width(), 23);
        ASSERT_EQ(b.Height(), 17);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                ASSERT_EQ(Px(b, x, y) & 0xFFFFFF, SmallTiffColour(c.Photometric, x, y)) << x << ", " << y;
    }
}

// Png with its image data in two chunks, split at Split bytes of the data, and
// the CRC of chunk Damaged (0 or 1; -1 none) wrong.
std::string WithDataChunks(const std::string& png, std::size_t split, int damaged) {
    const std::size_t at = png.find("IDAT") - 4;
    const std::size_t size =
        U4(U1(png[at])) << 24 | U4(U1(png[at + 1])) << 16 | U4(U1(png[at + 2])) << 8 | U1(png[at + 3]);
    const std::string data = png.substr(at + 8, size);
    std::string chunks;
    const std::string parts[2] = {data.substr(0, split), data.substr(std::min(split, data.size()))};
    for (int i = 0; i < 2; ++i) {
        if (parts[i].empty()) continue;
        Chunk(chunks, "IDAT", parts[i]);
        if (i == damaged) chunks[chunks.size() - 1] = char(chunks.back() ^ 0x5A);
    }
    return png.substr(0, at) + chunks + png.substr(at + 12 + size);
}

TEST_F(DBitmapFiles, PngImageDataOfAWrongCrcIsRefusedOnBothPaths) {
    // libpng refuses a wrong CRC of image data, so does ImageMagick; the two
    // paths of a 16-bit picture, and 8-bit pictures, agree with them, also
    // where the damaged chunk holds the last row and nothing after it is needed.
    for (const auto& [w, h] : {std::pair{23, 17}, std::pair{300, 100}})
        for (const int depth : {16, 8})
            for (const bool interlaced : {false, true}) {
                std::vector<U4> samples;
                for (int i = 0; i < w * h * 3; ++i) samples.push_back(U4(i * 37 % 65536) >> (16 - depth));
                const std::string png = MakePngOf(w, h, depth, 2, samples, {}, interlaced);
                const std::size_t half = png.find("IEND") / 2;
                SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", " + std::to_string(depth) +
                             (interlaced ? " bits, interlaced" : " bits, plain"));
                TDBitmap whole;
                ASSERT_TRUE(whole.LoadFromFileEx(Write("p.png", WithDataChunks(png, half, -1))));
                for (const int damaged : {0, 1}) {
                    SCOPED_TRACE(damaged == 0 ? "first chunk damaged" : "last chunk damaged");
                    const std::string file = WithDataChunks(png, half, damaged);
                    EXPECT_EQ(Refusal(file, "png"), "The png picture cannot be read: IDAT: CRC error");
                    EXPECT_EQ(Refusal(MakeIco(file, 0, 0, 32), "ico"),
                              "The png picture cannot be read: IDAT: CRC error");
                }
                EXPECT_EQ(Refusal(WithDataChunks(png, png.size(), 0), "png"),
                          "The png picture cannot be read: IDAT: CRC error");
            }
}

TEST_F(DBitmapFiles, InterlacedDeepPngsOfOneTypeTakeTheTablesOfTheirOwnGamma) {
    // Read one after another, each interlaced 16-bit picture shows the colours
    // of its own gAMA, as its 8-bit twin does.
    auto withGamma = [](U4 gamma) {
        std::string chunks, value;
        PutBE(value, gamma);
        Chunk(chunks, "gAMA", value);
        return chunks;
    };
    std::vector<U4> deep, shallow;
    for (int i = 0; i < 9 * 9 * 3; ++i) {
        shallow.push_back(U4(i * 29 % 256));
        deep.push_back(shallow.back() * 0x101);
    }
    for (const U4 gamma : {100000u, 45455u, 100000u, 20000u}) {
        SCOPED_TRACE(gamma);
        TDBitmap d, s;
        ASSERT_TRUE(d.LoadFromFileEx(Write("d.png", MakePngOf(9, 9, 16, 2, deep, withGamma(gamma), true))));
        ASSERT_TRUE(s.LoadFromFileEx(Write("s.png", MakePngOf(9, 9, 8, 2, shallow, withGamma(gamma), true))));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) ASSERT_TRUE(Near(Px(d, x, y), Px(s, x, y), 1)) << x << ", " << y;
    }
}
