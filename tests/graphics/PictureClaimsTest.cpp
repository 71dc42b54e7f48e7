// What a picture file claims against what its data holds: crafted files of a
// few KB that claim large pictures are loaded in a child process whose peak
// memory must stay within a bound that follows from what the file can decode
// to; pictures whose data ends early must be refused with a message; image
// data that inflates far beyond its picture must not keep a reader busy; and
// the separate-plane TIFF layouts read as their pixels were made.

#include "tests/graphics/ChildPeak.h"
#include "tests/graphics/PictureBytes.h"
#include "tests/support/BitmapFixture.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

#include "graphics/TGAImage.h"
#include "graphics/uDBitmap.h"
#include "platform/os/FaultPoints.h"

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

using picture_test::Chunk;
using picture_test::Compressed;
using picture_test::GifWrite;
using picture_test::MakeIco;
using picture_test::MakeTiff;
using picture_test::Put;
using picture_test::PutBE;
using picture_test::TTiff;

constexpr std::uint64_t MB = std::uint64_t(1) << 20;

// ---- deflate streams ----

// The deflate blocks of Raw after a full flush: they refer to nothing before
// them, so the same blocks may follow each other any number of times.
std::string FlushedBlocks(z_stream& z, const std::string& raw) {
    std::string out(raw.size() + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    return out;
}

// A zlib stream of Rows followed by Zeros megabytes of zero bytes; with End
// the stream is ended (its check value right), else it stops after the zeros.
std::string ZlibStream(const std::string& rows, int zeros, bool end) {
    z_stream z{};
    deflateInit(&z, 9);
    std::string out = FlushedBlocks(z, rows);
    const std::string megabyte(MB, '\0');
    const std::string blocks = FlushedBlocks(z, megabyte);
    uLong check = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(rows.data()), uInt(rows.size()));
    const uLong zerosCheck = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(megabyte.data()), uInt(MB));
    // The first copy is the one deflate made; the stream's check counts every copy.
    out += blocks;
    check = adler32_combine(check, zerosCheck, z_off_t(MB));
    for (int i = 1; i < zeros; ++i) {
        out += blocks;
        check = adler32_combine(check, zerosCheck, z_off_t(MB));
    }
    if (end) {
        std::string tail(64, '\0');
        z.next_in = nullptr;
        z.avail_in = 0;
        z.next_out = reinterpret_cast<Bytef*>(tail.data());
        z.avail_out = uInt(tail.size());
        deflate(&z, Z_FINISH);
        tail.resize(tail.size() - z.avail_out);
        // deflate's own check value counts one copy of the zeros.
        tail.resize(tail.size() - 4);
        out += tail;
        PutBE(out, U4(check));
    }
    deflateEnd(&z);
    return out;
}

// ---- PNG ----

// A PNG of the given header whose image data is Stream as it is.
std::string PngOf(U4 w, U4 h, int depth, int colorType, bool interlaced, const std::string& stream) {
    std::string png = "\x89PNG\r\n\x1A\n", header;
    PutBE(header, w);
    PutBE(header, h);
    header += std::string{char(depth), char(colorType), 0, 0, char(interlaced ? 1 : 0)};
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", stream);
    Chunk(png, "IEND", "");
    return png;
}

// The rows of a W x H picture of 8-bit RGB, top first, filter byte 0: a pattern.
std::string RgbRows(int w, int h) {
    std::string raw;
    raw.reserve(std::size_t(h) * (1 + 3 * std::size_t(w)));
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < w; ++x)
            for (char c : {char(x * 20), char(y * 20), char(x * y)}) raw.push_back(c);
    }
    return raw;
}

// The same rows in the seven passes of Adam7, 8 or 16 bits a sample (each byte twice).
std::string InterlacedRgbRows(int w, int h, int depth) {
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1}, dx[7] = {8, 8, 4, 4, 2, 2, 1},
                     dy[7] = {8, 8, 8, 4, 4, 2, 2};
    std::string raw;
    for (int p = 0; p < 7; ++p) {
        if (x0[p] >= w) continue;
        for (int y = y0[p]; y < h; y += dy[p]) {
            raw.push_back('\0');
            for (int x = x0[p]; x < w; x += dx[p])
                for (char c : {char(x * 20), char(y * 20), char(x * y)}) raw.append(std::size_t(depth / 8), c);
        }
    }
    return raw;
}

// ---- GIF ----

// A screen of W x H with one frame of FW x FH pixels of index 1 at the top left,
// and a comment of Pad bytes before it.
std::string MakeGif(int w, int h, int fw, int fh, int pad = 0) {
    return GifWrite([&](GifFileType* gif) {
        std::vector<GifColorType> table(4, GifColorType{0, 0, 0});
        table[1] = GifColorType{255, 0, 0};
        ColorMapObject* map = GifMakeMapObject(4, table.data());
        bool ok = EGifPutScreenDesc(gif, w, h, 2, 0, map) != GIF_ERROR;
        GifFreeMapObject(map);
        for (int done = 0; ok && done < pad; done += 255) {
            const std::string text(std::size_t(std::min(255, pad - done)), 'c');
            ok = EGifPutComment(gif, text.c_str()) != GIF_ERROR;
        }
        ok = ok && EGifPutImageDesc(gif, 0, 0, fw, fh, false, nullptr) != GIF_ERROR;
        std::vector<GifPixelType> row(std::size_t(fw), 1);
        for (int y = 0; ok && y < fh; ++y) ok = EGifPutLine(gif, row.data(), fw) != GIF_ERROR;
        return ok;
    });
}

// ---- JPEG ----

std::string GreyJpeg(int w, int h) {
    TDBitmap picture;
    Numbered(picture, w, h);
    return picture_test::WriteGreyJpeg(picture);
}

std::string Bytes(const TDBitmap& b, const char* ext) {
    std::vector<U1> out;
    const_cast<TDBitmap&>(b).SaveToStream(out, ext, 90);
    return std::string(out.begin(), out.end());
}

// An icon image of 16 x 16 pixels of 24 bits, one grey, with its mask.
std::string Dib16() {
    std::string dib;
    Put(dib, 0, 40, 4);
    Put(dib, 4, 16, 4);
    Put(dib, 8, 32, 4);
    Put(dib, 12, 1, 2);
    Put(dib, 14, 24, 2);
    dib.resize(40, '\0');
    return dib + std::string(16 * 16 * 3 + 16 * 4, '\x11');
}

class PictureClaims : public ::testing::Test {
protected:
    TTempFolder Folder;
    TMessageScript Messages;

    // The loader's answer for the file: "" when it reads it, else the message it showed.
    std::string Load(const std::string& name, const std::string& bytes, TDBitmap& b) {
        WriteAll(Folder / name, bytes);
        Messages.Posted.clear();
        if (b.LoadFromFileEx(Folder / name)) return "";
        return Messages.Posted.empty() ? std::string("refused without a message") : Messages.Posted.back().Text;
    }
    std::string Load(const std::string& name, const std::string& bytes) {
        TDBitmap b;
        return Load(name, bytes, b);
    }
    // The file written as name and loaded in a child: What of the bitmap, or "refused".
    TChildRun LoadInChild(const std::string& name, const std::string& bytes,
                          const std::function<std::string(const TDBitmap&)>& What) {
        WriteAll(Folder / name, bytes);
        const std::string file = Folder / name;
        return RunInChild([&] {
            TDBitmap b;
            if (!b.LoadFromFileEx(file)) return std::string("refused");
            return What(b);
        });
    }
};

// The four bytes a pixel of the pixels that Bytes bytes of data may hold at
// Ratio pixels a byte: what a file of that much data can decode to.
std::uint64_t Decodable(std::size_t bytes, double pixelsPerByte) {
    return std::uint64_t(double(bytes) * pixelsPerByte * 4);
}

TEST_F(PictureClaims, LargeClaimsTakeMemoryOnlyForWhatTheDataHolds) {
    const std::string zeros8k = ZlibStream("", 64, false).substr(0, 8192);
    TTiff t;
    t.Width = t.Height = 8000;
    t.Compression = 8;
    t.Block = zeros8k;
    const std::string deflatedTiff = MakeTiff(t);
    t.Compression = 1;
    t.Block = std::string(8000, '\x80');
    t.StripBytes = 64000000;
    const std::string missingStrip = MakeTiff(t);
    const std::string rgba = PngOf(8000, 8000, 8, 6, false, zeros8k);
    const std::string rgba16 = PngOf(8192, 8192, 16, 6, true, zeros8k);
    std::string jpeg = GreyJpeg(16, 16);
    const std::size_t frame = jpeg.find("\xFF\xC0");
    jpeg[frame + 5] = jpeg[frame + 7] = 0x40;
    jpeg[frame + 6] = jpeg[frame + 8] = 0;
    std::string rleTga(18, '\0');
    rleTga[2] = 10;
    Put(rleTga, 12, 65535, 2);
    Put(rleTga, 14, 65535, 2);
    rleTga[16] = 24;
    for (int i = 0; i < 1000; ++i) rleTga += std::string("\xFF\x01\x02\x03", 4);
    std::string rleBmp = "BM";
    Put(rleBmp, 10, 54 + 1024, 4);
    Put(rleBmp, 14, 40, 4);
    Put(rleBmp, 18, 30000, 4);
    Put(rleBmp, 22, 30000, 4);
    Put(rleBmp, 26, 1, 2);
    Put(rleBmp, 28, 8, 2);
    Put(rleBmp, 30, 1, 4);
    rleBmp.resize(54 + 1024, '\0');
    for (int i = 0; i < 2000; ++i) rleBmp += std::string("\xFF\x01", 2);
    Put(rleBmp, 2, U4(rleBmp.size()), 4);
    struct Case {
        const char* Name;
        std::string File;
        // What the file can decode to: the bitmap of the pixels its data may hold.
        std::uint64_t DecodesTo;
    };
    const Case cases[] = {
        // 16 KB of LZW codes hold 4096 pixels each 12 bits at most.
        {"screen of 11000 x 11000 over a frame of 1 pixel.gif", MakeGif(11000, 11000, 1, 1, 16000),
         Decodable(16100, 2731)},
        {"frame of 16000 x 16000.gif", MakeGif(16000, 16000, 16000, 1, 0).substr(0, 2000), Decodable(2000, 2731)},
        // 8 KB of deflate inflate to 8 MB at most: 2 M pixels of RGBA, 1 M of RGBA16.
        {"rgba of 8000 x 8000.png", rgba, Decodable(8192 * 1032, 1.0 / 4)},
        {"rgba of 8000 x 8000.ico", MakeIco(rgba, 0, 0, 32), Decodable(8192 * 1032, 1.0 / 4)},
        {"interlaced rgba16 of 8192 x 8192.png", rgba16, Decodable(8192 * 1032, 1.0 / 8)},
        {"interlaced rgba16 of 8192 x 8192.ico", MakeIco(rgba16, 0, 0, 32), Decodable(8192 * 1032, 1.0 / 8)},
        {"deflated grey of 8000 x 8000.tif", deflatedTiff, Decodable(8192 * 1032, 1)},
        // 8 KB of a strip that claims 64 MB.
        {"uncompressed grey of 8000 x 8000 with its strip missing.tif", missingStrip, Decodable(8192, 1)},
        {"run-length 30000 x 30000.bmp", rleBmp, Decodable(rleBmp.size(), 1024)},
        {"run-length 65535 x 65535.tga", rleTga, Decodable(rleTga.size(), 128)},
        {"30000 x 30000.ppm", "P6 30000 30000 255\n" + std::string(4096, 'x'), Decodable(4096, 1.0 / 3)},
        {"16384 x 16384.jpg", jpeg, Decodable(jpeg.size(), 512)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_LT(c.File.size(), std::size_t(20000));
        WriteAll(Folder / c.Name, c.File);
        const std::string file = Folder / c.Name;
        const TChildRun run = RunInChild([&] {
            TDBitmap b;
            Messages.Posted.clear();
            if (b.LoadFromFileEx(file)) return std::string("read");
            return Messages.Posted.empty() ? std::string("refused without a message") : Messages.Posted.back().Text;
        });
        ASSERT_TRUE(run.Ended);
        const std::uint64_t bound = 32 * MB + 2 * c.DecodesTo;
        EXPECT_LE(run.PeakBytes, bound) << run.PeakBytes / MB << " MB taken, " << bound / MB << " MB allowed";
        // Every one of these claims more than its data holds.
        EXPECT_NE(run.Result, "read");
        EXPECT_NE(run.Result, "refused without a message");
    }
}

TEST_F(PictureClaims, PicturesWhoseDataEndsEarlyAreRefused) {
    TDBitmap picture;
    Numbered(picture, 40, 30);
    TTiff tiff;
    tiff.Width = 40;
    tiff.Height = 30;
    tiff.Sample = [](int x, int y, int k) { return U4(x * 5 + y * 3 + k * 40) % 256; };
    auto tiffOf = [&](int photometric, int samples, int planar, int tile, int compression, int rowsPerStrip = 0,
                      bool valuesLast = false) {
        TTiff t = tiff;
        t.Photometric = photometric, t.Samples = samples, t.Planar = planar, t.Tile = tile, t.Compression = compression;
        t.RowsPerStrip = rowsPerStrip, t.ValuesLast = valuesLast;
        return MakeTiff(t);
    };
    std::string rleTga(18, '\0');
    rleTga[2] = 10;
    Put(rleTga, 12, 40, 2);
    Put(rleTga, 14, 30, 2);
    rleTga[16] = 24;
    for (int r = 0; r < 30; ++r) rleTga += std::string("\xA7\x01\x02\x03", 4) + std::string("\x00\x09\x08\x07", 4);
    std::string rleBmp = "BM";
    Put(rleBmp, 10, 54 + 8, 4);
    Put(rleBmp, 14, 40, 4);
    Put(rleBmp, 18, 40, 4);
    Put(rleBmp, 22, 30, 4);
    Put(rleBmp, 26, 1, 2);
    Put(rleBmp, 28, 8, 2);
    Put(rleBmp, 30, 1, 4);
    Put(rleBmp, 46, 2, 4);
    rleBmp.resize(54, '\0');
    rleBmp += std::string("\x00\x00\xFF\x00\xFF\xFF\xFF\x00", 8);
    for (int r = 0; r < 30; ++r) rleBmp += std::string("\x14\x01\x14\x00\x00\x00", 6);
    rleBmp += std::string("\x00\x01", 2);
    Put(rleBmp, 2, U4(rleBmp.size()), 4);
    std::string p3 = "P3 40 30 255\n";
    for (int i = 0; i < 40 * 30 * 3; ++i) p3 += std::to_string(i % 256) + ' ';
    TTGAImage tga24(picture);
    tga24.PixelFormat = pf24bit;
    std::vector<U1> tga24Bytes;
    tga24.SaveToStream(tga24Bytes);
    const std::string dib = Dib16();
    struct Case {
        const char* Name;
        std::string File;
    };
    const Case cases[] = {
        {"p.png", Bytes(picture, "png")},
        {"p.gif", Bytes(picture, "gif")},
        {"32.bmp", Bytes(picture, "bmp")},
        {"rle.bmp", rleBmp},
        {"32.tga", Bytes(picture, "tga")},
        {"24.tga", std::string(tga24Bytes.begin(), tga24Bytes.end())},
        {"rle.tga", rleTga},
        {"p6.ppm", Bytes(picture, "ppm")},
        {"p3.ppm", p3},
        {"grey.tif", tiffOf(1, 1, 1, 0, 1)},
        {"rgb deflated.tif", tiffOf(2, 3, 1, 0, 8)},
        {"rgb in planes.tif", tiffOf(2, 3, 2, 0, 1)},
        {"grey tiles.tif", tiffOf(1, 1, 1, 16, 1)},
        {"palette.tif", tiffOf(3, 1, 1, 0, 1)},
        {"palette deflated.tif", tiffOf(3, 1, 1, 0, 8)},
        // Strips of 4 rows: a cut leaves the first ones whole and the later ones past the end.
        {"grey strips.tif", tiffOf(1, 1, 1, 0, 1, 4)},
        {"rgb deflated strips.tif", tiffOf(2, 3, 1, 0, 8, 4)},
        {"rgb in planes of strips.tif", tiffOf(2, 3, 2, 0, 1, 4)},
        {"palette strips.tif", tiffOf(3, 1, 1, 0, 1, 4)},
        // The colour map after the pixels: a cut takes it and leaves whole strips.
        {"palette, colour map last.tif", tiffOf(3, 1, 1, 0, 1, 0, true)},
        {"palette strips, colour map last.tif", tiffOf(3, 1, 1, 0, 1, 4, true)},
        {"dib.ico", MakeIco(dib, 16, 16, 24)},
        {"png.ico", MakeIco(Bytes(picture, "png"), 40, 30, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Load(c.Name, c.File), "");
        // Cut to three quarters, a half and a quarter: refused with a message, nothing kept.
        for (std::size_t keep : {c.File.size() * 3 / 4, c.File.size() / 2, c.File.size() / 4}) {
            TDBitmap b;
            const std::string answer = Load(c.Name, c.File.substr(0, keep), b);
            EXPECT_NE(answer, "") << keep << " of " << c.File.size() << " bytes reported as read";
            EXPECT_NE(answer, "refused without a message") << keep;
            EXPECT_TRUE(b.Empty()) << keep;
        }
    }
    // A JPEG cut short inside its pixel data shows its upper part, as JPEG
    // readers do; its missing rows are one flat grey, as libjpeg fills them.
    TDBitmap large;
    Numbered(large, 200, 160);
    const std::string jpeg = Bytes(large, "jpg");
    TDBitmap whole, cut;
    ASSERT_EQ(Load("p.jpg", jpeg, whole), "");
    ASSERT_EQ(Load("p.jpg", jpeg.substr(0, jpeg.size() * 3 / 4), cut), "");
    ASSERT_EQ(cut.Width(), 200);
    EXPECT_EQ(Px(cut, 0, 0), Px(whole, 0, 0));
    EXPECT_EQ(Px(cut, 199, 159) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(Px(cut, 0, 159) & 0xFFFFFF, 0x808080u);
}

TEST_F(PictureClaims, ImageDataBeyondThePictureIsNotInflated) {
    // 9 x 9 pixels whose image data goes on with 4 GB of zeros in 4 MB: read
    // as the 9 x 9 picture, without inflating the rest.
    const std::string plain = RgbRows(9, 9), interlaced = InterlacedRgbRows(9, 9, 8),
                      interlaced16 = InterlacedRgbRows(9, 9, 16);
    struct Case {
        const char* Name;
        std::string File;
    };
    const std::string bomb = PngOf(9, 9, 8, 2, false, ZlibStream(plain, 4096, true));
    const Case cases[] = {
        {"rgb.png", bomb},
        {"rgb.ico", MakeIco(bomb, 9, 9, 32)},
        {"interlaced rgb.png", PngOf(9, 9, 8, 2, true, ZlibStream(interlaced, 4096, true))},
        {"interlaced rgb16.png", PngOf(9, 9, 16, 2, true, ZlibStream(interlaced16, 4096, true))},
    };
    TDBitmap expected;
    ASSERT_EQ(Load("plain.png", PngOf(9, 9, 8, 2, false, Compressed(plain)), expected), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(Folder / c.Name, c.File);
        const std::string file = Folder / c.Name;
        const TChildRun run = RunInChild(
            [&] {
                TDBitmap b;
                if (!b.LoadFromFileEx(file)) return std::string("refused");
                return std::string(Pixels(b) == Pixels(expected) ? "the picture" : "other pixels");
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(run.Ended);
        // Inflating the 4 GB takes many seconds.
        EXPECT_LT(run.Seconds, 2.0);
        EXPECT_LE(run.PeakBytes, 32 * MB);
        EXPECT_NE(run.Result, "other pixels");
    }
}

TEST_F(PictureClaims, LargePngsTakeTheirBitmapAndAFewRows) {
    // 1600 x 1600 pixels, a bitmap of 10 MB: an interlaced picture of 16-bit
    // samples (15 MB of them) is read pass by pass into the bitmap, and the PNG
    // of an icon straight into it, never into a picture of its own first.
    constexpr int side = 1600;
    const std::string plain = PngOf(side, side, 8, 2, false, Compressed(RgbRows(side, side), 1)),
                      deep = PngOf(side, side, 16, 2, true, Compressed(InterlacedRgbRows(side, side, 16), 1));
    struct Case {
        const char* Name;
        std::string File;
    };
    const Case cases[] = {
        {"interlaced rgb16.png", deep},
        {"interlaced rgb16.ico", MakeIco(deep, 0, 0, 32)},
        {"rgb.ico", MakeIco(plain, 0, 0, 32)},
    };
    // Every 16-bit sample is its byte twice, which is that byte in 8 bits: the
    // pixels are the plain picture's.
    auto checksum = [](const TDBitmap& b) {
        return std::to_string(crc32(0, reinterpret_cast<const Bytef*>(b.GLData()), uInt(b.DataSize())));
    };
    TDBitmap expected;
    ASSERT_EQ(Load("plain.png", plain, expected), "");
    const std::uint64_t bitmap = std::uint64_t(side) * side * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TChildRun run = LoadInChild(c.Name, c.File, checksum);
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.Result, checksum(expected));
        const std::uint64_t bound = bitmap + c.File.size() + 8 * MB;
        EXPECT_LE(run.PeakBytes, bound) << run.PeakBytes / MB << " MB taken, " << bound / MB << " MB allowed";
    }
}

// A TIFF of libtiff's writer, at Path: RGB pixels as JPEG-compressed YCbCr in
// strips of 16 rows, in Orientation; Colour(x, y) gives each stored pixel.
std::string JpegTiff(const std::string& path, int w, int h, int orientation,
                     const std::function<U4(int, int)>& colour) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    std::vector<U1> row(std::size_t(w) * 3);
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        for (int x = 0; x < w; ++x) {
            const U4 c = colour(x, y);
            row[std::size_t(x) * 3] = U1(c >> 16), row[std::size_t(x) * 3 + 1] = U1(c >> 8),
                                 row[std::size_t(x) * 3 + 2] = U1(c);
        }
        ok = TIFFWriteScanline(t, row.data(), U4(y), 0) == 1;
    }
    TIFFClose(t);
    return ok ? ReadAll(path) : std::string();
}

// File, a little-endian TIFF with an orientation tag, with O as its value.
std::string WithOrientation(std::string file, int o) {
    auto number = [&](std::size_t at, int bytes) {
        U4 v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | U1(file[at + std::size_t(i)]);
        return v;
    };
    const std::size_t directory = number(4, 4), count = number(directory, 2);
    for (std::size_t i = 0; i < count; ++i)
        if (const std::size_t at = directory + 2 + i * 12; number(at, 2) == 274) Put(file, at + 8, U4(o), 2);
    return file;
}

// The pixels of Stored (a picture shown as stored, in orientation 1) as
// orientation O shows them: 5 to 8 show the stored rows as columns.
std::vector<U4> Turned(const TDBitmap& stored, int o) {
    const int w = stored.Width(), h = stored.Height();
    std::vector<U4> shown(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = o == 5 || o == 8 ? y : h - 1 - y, sy = o == 5 || o == 6 ? x : w - 1 - x;
            shown[std::size_t(sy) * std::size_t(h) + std::size_t(sx)] = Px(stored, x, y);
        }
    return shown;
}

TEST_F(PictureClaims, TurnedTiffsTakeTheirBitmapAndAFewRows) {
    // 2000 x 1500 pixels, a bitmap of 12 MB, in the four orientations that
    // turn it: read through libtiff's RGBA interface, which gives the stored
    // picture, a band of rows at a time into their places, never into a
    // picture of their own first. Shown as the stored picture turned.
    constexpr int w = 2000, h = 1500;
    auto colour = [](int x, int y) { return U4(x * 7 % 256) << 16 | U4(y * 5 % 256) << 8 | U4((x ^ y) & 0xF0); };
    TTiff palette;
    palette.Width = w, palette.Height = h, palette.Photometric = 3, palette.Compression = 8;
    palette.Sample = [](int x, int y, int) { return U4((x / 8 + y / 8) % 256); };
    palette.Orientation = 1;
    TTiff strips = palette, tiles = palette;
    strips.RowsPerStrip = 16;
    tiles.Tile = 256;
    struct Case {
        const char* Name;
        std::string File; // in orientation 1
    };
    const Case cases[] = {
        {"palette in strips", MakeTiff(strips)},
        {"palette in one strip", MakeTiff(palette)},
        {"palette in tiles", MakeTiff(tiles)},
        {"JPEG YCbCr", JpegTiff(Folder / "made.tif", w, h, 1, colour)},
    };
    const std::uint64_t bitmap = std::uint64_t(w) * h * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBitmap stored;
        ASSERT_EQ(Load("stored.tif", c.File, stored), "");
        for (int o = 5; o <= 8; ++o) {
            SCOPED_TRACE(o);
            const std::vector<U4> expected = Turned(stored, o);
            const std::string file = WithOrientation(c.File, o);
            const TChildRun run = LoadInChild("turned.tif", file, [&](const TDBitmap& b) {
                // Compared in place: a copy of the pixels would count as the reader's.
                bool same = b.Width() == h && b.Height() == w;
                for (int y = 0; same && y < w; ++y)
                    for (int x = 0; same && x < h; ++x)
                        same = Px(b, x, y) == expected[std::size_t(y) * std::size_t(h) + std::size_t(x)];
                return std::string(same ? "turned" : "other pixels");
            });
            ASSERT_TRUE(run.Ended);
            EXPECT_EQ(run.Result, "turned");
            const std::uint64_t bound = bitmap + file.size() + 8 * MB;
            EXPECT_LE(run.PeakBytes, bound) << run.PeakBytes / MB << " MB taken, " << bound / MB << " MB allowed";
        }
    }
}

TEST_F(PictureClaims, ReadersWhoseMemoryRunsShortSaySo) {
    // The bitmap's block cannot be had: each reader says so in one message
    // with the picture's size, and keeps nothing; so does the reading of a
    // file whose block cannot be had, with the file's size.
    TDBitmap picture;
    Numbered(picture, 40, 30);
    TTiff grey, turned;
    grey.Width = turned.Width = 40, grey.Height = turned.Height = 30;
    turned.Photometric = 3, turned.Orientation = 6;
    struct Case {
        const char* Name;
        std::string File;
        const char* Size;
    };
    const Case cases[] = {
        {"p.png", Bytes(picture, "png"), "40 x 30"},
        {"p.jpg", Bytes(picture, "jpg"), "40 x 30"},
        {"p.gif", Bytes(picture, "gif"), "40 x 30"},
        {"p.bmp", Bytes(picture, "bmp"), "40 x 30"},
        {"p.tga", Bytes(picture, "tga"), "40 x 30"},
        {"p.ppm", Bytes(picture, "ppm"), "40 x 30"},
        {"grey.tif", MakeTiff(grey), "40 x 30"},
        {"turned.tif", MakeTiff(turned), "30 x 40"},
        {"png.ico", MakeIco(Bytes(picture, "png"), 40, 30, 32), "40 x 30"},
        {"dib.ico", MakeIco(Dib16(), 16, 16, 24), "16 x 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(Folder / c.Name, c.File);
        // Raw pictures take no block for the file: their bitmap is the first.
        const bool raw = c.Name == std::string_view("p.bmp") || c.Name == std::string_view("p.tga") ||
                         c.Name == std::string_view("p.ppm");
        // Skip 1: the bitmap's block fails; skip 0: the file's, before the picture's size is known.
        for (const int skip : raw ? std::vector<int>{0} : std::vector<int>{1, 0}) {
            SCOPED_TRACE(skip);
            platform::ClearFaults();
            platform::TFault fault;
            fault.Op = platform::TFaultOp::Allocate;
            fault.Skip = skip;
            platform::InjectFault(fault);
            Messages.Posted.clear();
            TDBitmap b;
            const bool read = b.LoadFromFileEx(Folder / c.Name);
            platform::ClearFaults();
            EXPECT_FALSE(read);
            EXPECT_TRUE(b.Empty());
            ASSERT_EQ(Messages.Posted.size(), 1u);
            const std::string expected =
                skip == 0 && !raw
                    ? "There is not enough memory for the picture file of " + std::to_string(c.File.size()) + " bytes."
                    : std::string("There is not enough memory for the picture of ") + c.Size + " pixels.";
            EXPECT_NE(Messages.Posted.back().Text.find(expected), std::string::npos) << Messages.Posted.back().Text;
        }
    }
}

// Colour C (0x00RRGGBB) at alpha A laid over Under.
U4 Over(U4 c, U4 a, U4 under) {
    U4 r = 0;
    for (int shift = 0; shift < 24; shift += 8)
        r |= (((c >> shift & 0xFF) * a + (under >> shift & 0xFF) * (255 - a) + 127) / 255) << shift;
    return r;
}

TEST_F(PictureClaims, SeparatePlaneTiffsReadAsTheirPixelsWereMade) {
    // 40 x 20 pixels: with tiles of 16 x 16 the last column of tiles holds 8
    // pixels of the picture. Each sample follows from its place; alpha runs
    // through every value, partly transparent in most pixels.
    constexpr int w = 40, h = 20;
    const auto value = [](int x, int y, int k) { return U4(x * 11 + y * 7 + k * 50) % 256; };
    const auto alpha = [](int x, int y) { return U4(x * 29 + y * 13) % 256; };
    struct Case {
        const char* Name;
        int Photometric, Samples, Extra, Bits, Planar, Tile;
    };
    const Case cases[] = {
        {"grey, unassociated alpha, planes, strips", 1, 2, 2, 8, 2, 0},
        {"grey, unassociated alpha, planes, tiles", 1, 2, 2, 8, 2, 16},
        {"grey, unassociated alpha, 16 bits, planes, strips", 1, 2, 2, 16, 2, 0},
        {"grey, unassociated alpha, 16 bits, planes, tiles", 1, 2, 2, 16, 2, 16},
        {"grey, unassociated alpha, contiguous", 1, 2, 2, 8, 1, 0},
        {"grey, 16 bits, planes, tiles", 1, 1, 0, 16, 2, 16},
        {"grey, 16 bits, planes, strips", 1, 1, 0, 16, 2, 0},
        {"rgba, unassociated alpha, contiguous", 2, 4, 2, 8, 1, 0},
        {"rgba, unassociated alpha, planes, tiles", 2, 4, 2, 8, 2, 16},
        {"rgba, unassociated alpha, 16 bits, contiguous", 2, 4, 2, 16, 1, 0},
        {"rgb, planes, strips", 2, 3, 0, 8, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int colours = c.Photometric == 2 ? 3 : 1;
        const bool hasAlpha = c.Extra != 0;
        // Sixteen-bit samples whose low byte moves the rounding: v * 257 + 127 - 60 rounds to v.
        const auto sample = [&](int x, int y, int k) {
            const U4 v = k == colours ? alpha(x, y) : value(x, y, k);
            return c.Bits == 16 ? v * 257 + (v < 255 && x % 2 ? 127 : 0) - (v > 0 && y % 2 ? 60 : 0) : v;
        };
        TTiff t;
        t.Width = w, t.Height = h, t.Photometric = c.Photometric, t.Samples = c.Samples, t.Bits = c.Bits;
        t.Extra = c.Extra, t.Planar = c.Planar, t.Tile = c.Tile, t.Sample = sample;
        TDBitmap b;
        ASSERT_EQ(Load("planes.tif", MakeTiff(t), b), "");
        ASSERT_EQ(b.Width(), w);
        ASSERT_EQ(b.Height(), h);
        EXPECT_EQ(b.Transparent, hasAlpha);
        // Each pixel is its colour laid over the picture's transparent colour,
        // to the last bit; a pixel of alpha 0 is that colour.
        const U4 key = hasAlpha ? b.ColorToRGBStack(b.TransparentColor).C & 0xFFFFFF : 0;
        // Pixels hold blue, green, red from byte 0 up: as numbers 0x00RRGGBB.
        const U4 keyRgb = key;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const U4 r = value(x, y, 0), g = colours == 3 ? value(x, y, 1) : r,
                         bl = colours == 3 ? value(x, y, 2) : r;
                const U4 colour = r << 16 | g << 8 | bl;
                const U4 a = hasAlpha ? alpha(x, y) : 255;
                const U4 got = Px(b, x, y) & 0xFFFFFF;
                const U4 want = a == 0 ? keyRgb : Over(colour, a, keyRgb);
                // A pixel that came out as the key colour is moved by one step in its blue byte.
                const bool moved = a > 0 && want == keyRgb && std::abs(int(got & 0xFF) - int(want & 0xFF)) == 1;
                if (got != want && !moved && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got << " for " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(PictureClaims, RawPicturesAreReadFromTheirFileOnce) {
    // 3000 x 2000 pixels: a bitmap of 24 MB from a file of 18 MB. Read once,
    // through a small window, the load takes the bitmap and little more; the
    // file read whole besides would take 18 MB more.
    TDBitmap picture;
    picture.SetSize(3000, 2000, clNone);
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3000; ++x) picture.GetPixelAddr(x, y)->C = U4(x * 7 + y * 3) & 0xFFFFFF;
    TTGAImage tga(picture);
    tga.PixelFormat = pf24bit;
    std::vector<U1> tgaBytes;
    tga.SaveToStream(tgaBytes);
    std::string bmp = "BM";
    Put(bmp, 10, 54, 4);
    Put(bmp, 14, 40, 4);
    Put(bmp, 18, 3000, 4);
    Put(bmp, 22, 2000, 4);
    Put(bmp, 26, 1, 2);
    Put(bmp, 28, 24, 2);
    bmp.resize(54, '\0');
    bmp += std::string(tgaBytes.begin() + 18, tgaBytes.end());
    Put(bmp, 2, U4(bmp.size()), 4);
    struct Case {
        const char* Name;
        std::string File;
    };
    const Case cases[] = {
        {"p.ppm", Bytes(picture, "ppm")},
        {"24.tga", std::string(tgaBytes.begin(), tgaBytes.end())},
        {"24.bmp", bmp},
    };
    const std::uint64_t bitmap = 3000 * 2000 * 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TChildRun run = LoadInChild(c.Name, c.File, [&](const TDBitmap& b) {
            const bool same = b.Width() == picture.Width() && b.Height() == picture.Height() &&
                              std::memcmp(b.GLData(), picture.GLData(), std::size_t(b.DataSize())) == 0;
            return std::string(same ? "the picture" : "other pixels");
        });
        ASSERT_TRUE(run.Ended);
        EXPECT_EQ(run.Result, "the picture");
        const std::uint64_t bound = bitmap + c.File.size() / 3;
        EXPECT_LE(run.PeakBytes, bound) << run.PeakBytes / MB << " MB taken, " << bound / MB << " MB allowed";
    }
}

TEST_F(PictureClaims, TwentyFourBitTgaWithFourBytesAPixelOfDataIsDecoded) {
    // 3 x 2 pixels of 24 bits, bottom row first, followed by 6 bytes more: the
    // data is width x height x 4 bytes, as a 32-bit file's would be, yet its
    // pixels are 3 bytes each.
    std::string f(18, '\0');
    f[2] = 2;
    Put(f, 12, 3, 2);
    Put(f, 14, 2, 2);
    f[16] = 24;
    for (int i = 0; i < 6; ++i) f += std::string{char(i + 1), char(0x10 + i), char(0x20 + i)};
    f += std::string(6, '\x77');
    ASSERT_EQ(f.size(), 18u + 3 * 2 * 4);
    TDBitmap fromFile;
    ASSERT_EQ(Load("24.tga", f, fromFile), "");
    TDBitmap fromMemory;
    TTGAImage(fromMemory).LoadFromStream(std::span(reinterpret_cast<const U1*>(f.data()), f.size()));
    // Rows top first: the file's second row, then its first.
    std::vector<U4> want;
    for (int i : {3, 4, 5, 0, 1, 2}) want.push_back(U4(i + 1) | U4(0x10 + i) << 8 | U4(0x20 + i) << 16);
    EXPECT_EQ(Pixels(fromFile), want);
    EXPECT_EQ(Pixels(fromMemory), want);
}

TEST_F(PictureClaims, InterlacedGifRowsGoToTheirPlaces) {
    // 2 x 11 pixels, the rows stored in the four passes (0, 8; 4; 2, 6, 10;
    // 1, 3, 5, 7, 9); row y has colour index y + 1, a grey of its own.
    constexpr int w = 2, h = 11;
    const std::string file = GifWrite([&](GifFileType* gif) {
        std::vector<GifColorType> table(16);
        for (int i = 0; i < 16; ++i) table[std::size_t(i)] = GifColorType{U1(i * 16), U1(i * 16), U1(i * 16)};
        ColorMapObject* map = GifMakeMapObject(16, table.data());
        bool ok = EGifPutScreenDesc(gif, w, h, 4, 0, map) != GIF_ERROR;
        GifFreeMapObject(map);
        ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, true, nullptr) != GIF_ERROR;
        for (int row : {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9}) {
            std::vector<GifPixelType> line(w, GifPixelType(row + 1));
            ok = ok && EGifPutLine(gif, line.data(), w) != GIF_ERROR;
        }
        return ok;
    });
    ASSERT_FALSE(file.empty());
    TDBitmap b;
    ASSERT_EQ(Load("interlaced.gif", file, b), "");
    ASSERT_EQ(b.Height(), h);
    for (int y = 0; y < h; ++y) EXPECT_EQ(Px(b, 1, y) & 0xFFFFFF, U4((y + 1) * 16) * 0x010101u) << y;
}

} // namespace
