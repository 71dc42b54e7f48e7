#include "tests/support/BitmapFixture.h"

#include "graphics/TGAImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::vector<U1> Header(int type, int w, int h, int bits, int descriptor, int idLength = 0) {
    // The identification field follows the 18 header bytes.
    std::vector<U1> f(18 + std::size_t(idLength), 'i');
    std::fill(f.begin(), f.begin() + 18, U1(0));
    f[0] = U1(idLength);
    f[2] = U1(type);
    f[12] = U1(w);
    f[13] = U1(w >> 8);
    f[14] = U1(h);
    f[15] = U1(h >> 8);
    f[16] = U1(bits);
    f[17] = U1(descriptor);
    return f;
}

void Append(std::vector<U1>& f, std::initializer_list<int> bytes) {
    for (int b : bytes) f.push_back(U1(b));
}

std::string Failure(const std::vector<U1>& file) {
    TDBitmap b;
    try {
        TTGAImage(b).LoadFromStream(file);
    } catch (const EInvalidGraphic& e) {
        return e.what();
    }
    return "no failure";
}

TEST(TGAImage, RowOrderFollowsTheDescriptor) {
    for (int descriptor : {0x00, 0x28}) {
        auto f = Header(2, 1, 2, 24, descriptor, 3);
        Append(f, {1, 2, 3, 4, 5, 6});
        TDBitmap b;
        TTGAImage(b).LoadFromStream(f);
        U4 first = 0x030201, second = 0x060504;
        if (descriptor == 0x28)
            EXPECT_EQ(Pixels(b), (std::vector<U4>{first, second}));
        else
            EXPECT_EQ(Pixels(b), (std::vector<U4>{second, first}));
    }
}

TEST(TGAImage, StoredRowsAndColumnsInEitherDirection) {
    // A 3 x 2 picture of distinct pixels, stored from the corner that the
    // descriptor names (bit 5: top row first, bit 4: right end first), raw and
    // run-length, 24 and 32 bits; read back, it is the same picture.
    constexpr int w = 3, h = 2;
    const auto pixel = [](int x, int y) { return U4(x + 1) | U4(y + 1) << 8 | 0x40u << 16; };
    std::vector<U4> expected;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) expected.push_back(pixel(x, y));
    for (int type : {2, 10})
        for (int bits : {24, 32})
            for (int corner : {0x00, 0x10, 0x20, 0x30}) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", " << bits << " bits, descriptor " << corner);
                const bool topFirst = corner & 0x20, rightFirst = corner & 0x10;
                // 32-bit pixels carry 8 alpha bits, which the descriptor says.
                auto f = Header(type, w, h, bits, corner | (bits == 32 ? 8 : 0));
                std::vector<U4> stored;
                for (int r = 0; r < h; ++r)
                    for (int c = 0; c < w; ++c)
                        stored.push_back(pixel(rightFirst ? w - 1 - c : c, topFirst ? r : h - 1 - r));
                auto put = [&](U4 p) {
                    Append(f, {int(p & 0xFF), int(p >> 8 & 0xFF), int(p >> 16 & 0xFF)});
                    if (bits == 32) Append(f, {0xEE});
                };
                if (type == 2) {
                    for (U4 p : stored) put(p);
                } else {
                    // A run of one, then one raw packet over the rest, across the row's end.
                    Append(f, {0x80});
                    put(stored[0]);
                    Append(f, {int(stored.size()) - 2});
                    for (std::size_t i = 1; i < stored.size(); ++i) put(stored[i]);
                }
                TDBitmap b;
                TTGAImage(b).LoadFromStream(f);
                EXPECT_EQ(Pixels(b), expected);
            }
}

TEST(TGAImage, FastPathKeepsFourthBytesDecoderClearsThem) {
    for (int descriptor : {0x00, 0x08}) {
        auto f = Header(2, 2, 1, 32, descriptor);
        Append(f, {1, 2, 3, 0xAA, 4, 5, 6, 0xBB});
        TDBitmap b;
        TTGAImage(b).LoadFromStream(f);
        if (descriptor == 0)
            EXPECT_EQ(Pixels(b), (std::vector<U4>{0xAA030201, 0xBB060504}));
        else
            EXPECT_EQ(Pixels(b), (std::vector<U4>{0x030201, 0x060504}));
    }
}

TEST(TGAImage, RunLengthPacketsAlsoAcrossRows) {
    // 3 x 2 picture, top row first: a run of 4 crosses into the second row,
    // then a raw packet of 2.
    auto f = Header(10, 3, 2, 24, 0x20);
    Append(f, {0x83, 9, 8, 7, 0x01, 1, 1, 1, 2, 2, 2});
    TDBitmap b;
    TTGAImage(b).LoadFromStream(f);
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x070809, 0x070809, 0x070809, 0x070809, 0x010101, 0x020202}));
    // A raw packet that crosses rows, 32 bits a pixel.
    f = Header(10, 1, 3, 32, 0x20);
    Append(f, {0x02, 1, 1, 1, 0xFF, 2, 2, 2, 0xFF, 3, 3, 3, 0xFF});
    TTGAImage(b).LoadFromStream(f);
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x010101, 0x020202, 0x030303}));
    // Data that ends early, inside a packet or between packets, is refused
    // as cut short, and nothing of it is kept.
    for (const std::vector<U1>& data : {std::vector<U1>{0x00, 5, 5, 5}, std::vector<U1>{0x81, 5, 5}}) {
        f = Header(10, 2, 1, 24, 0x20);
        f.insert(f.end(), data.begin(), data.end());
        try {
            TTGAImage(b).LoadFromStream(f);
            ADD_FAILURE() << "a cut file is read";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "File is truncated.");
        }
        EXPECT_TRUE(b.Empty());
    }
}

TEST(TGAImage, BadFilesFailClearly) {
    // Each refusal names what the file has that is not read; run-length files are read.
    const std::string trueColor = "Only true color tga image, uncompressed or run-length encoded, is supported.";
    const std::string depth = "Only 24/32 bit color tga image is supported.";
    const std::string colorMap = "Tga image with a color map is not supported.";
    auto mapped = [](int type) {
        auto f = Header(type, 1, 1, 24, 0);
        f[1] = 1;
        return f;
    };
    const struct {
        const char* Name;
        std::vector<U1> File;
        std::string Message;
    } cases[] = {
        {"colour-mapped", mapped(1), trueColor},
        {"run-length colour-mapped", mapped(9), trueColor},
        {"grey", Header(3, 1, 1, 8, 0), trueColor},
        {"run-length grey", Header(11, 1, 1, 8, 0), trueColor},
        {"no picture", Header(0, 1, 1, 24, 0), trueColor},
        {"16 bits", Header(2, 1, 1, 16, 0), depth},
        {"run-length 16 bits", Header(10, 1, 1, 16, 0), depth},
        {"run-length 15 bits", Header(10, 1, 1, 15, 0), depth},
        {"true colour with a colour map", mapped(2), colorMap},
        {"run-length true colour with a colour map", mapped(10), colorMap},
    };
    for (const auto& c : cases) EXPECT_EQ(Failure(c.File), c.Message) << c.Name;
    EXPECT_EQ(Failure({1, 2, 3}), "File is truncated.");
    // A huge picture claimed by a few bytes is refused before allocating.
    auto huge = Header(2, 65535, 65535, 32, 0);
    Append(huge, {1, 2, 3, 4});
    EXPECT_EQ(Failure(huge), "File is truncated.");
    auto hugeRle = Header(10, 65535, 65535, 32, 0);
    Append(hugeRle, {0xFF, 1, 2, 3, 4});
    EXPECT_EQ(Failure(hugeRle), "File is truncated.");
    EXPECT_EQ(Failure(Header(2, 1, 1, 24, 0, 5)), "File is truncated.");
}

TEST(TGAImage, SaveRoundTrips) {
    TDBitmap b;
    FillPixels(b, 3, 2, {0xAA010203, 0x00040506, 0x11070809, 0x000A0B0C, 0x220D0E0F, 0x00101112});
    for (TPixelFormat format : {pf32bit, pf24bit}) {
        std::vector<U1> out;
        TTGAImage image(b);
        image.PixelFormat = format;
        image.SaveToStream(out);
        const std::size_t bytes = format == pf32bit ? 4 : 3;
        ASSERT_EQ(out.size(), 18 + 6 * bytes);
        EXPECT_EQ(out[2], 2);
        EXPECT_EQ(out[12], 3);
        EXPECT_EQ(out[14], 2);
        EXPECT_EQ(out[16], bytes * 8);
        EXPECT_EQ(out[17], 0);
        // Bottom row first.
        EXPECT_EQ(out[18], 0x0C);
        TDBitmap back;
        TTGAImage(back).LoadFromStream(out);
        if (format == pf32bit) {
            EXPECT_EQ(Pixels(back), Pixels(b));
        } else {
            auto expected = Pixels(b);
            for (U4& p : expected) p &= 0xFFFFFF;
            EXPECT_EQ(Pixels(back), expected);
        }
    }
}

} // namespace
