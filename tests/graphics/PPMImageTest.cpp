/*
 * Checks the PPM reader and writer on small files built in memory as strings. Each test passes a
 * file through one shared loading helper, then compares packed pixel values, or the message of the
 * exception that a bad file raises. The save test runs the other way: it inspects the written
 * bytes, then loads them again and expects the same pixels.
 */
#include "tests/support/BitmapFixture.h"

#include "graphics/PPMImage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<U1> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

void Load(TDBitmap& b, const std::string& file) {
    auto bytes = Bytes(file);
    TPPMImage(b).LoadFromStream(bytes);
}

// Gives the message of the EInvalidGraphic that loading raises, or "no failure" when it loads. The
// check for an empty bitmap runs on each such failure, so every bad file also proves that nothing
// half read is left behind. Another exception type is not caught here and fails the test.
std::string Failure(const std::string& file) {
    TDBitmap b;
    try {
        Load(b, file);
    } catch (const EInvalidGraphic& e) {
        EXPECT_TRUE(b.Empty());
        return e.what();
    }
    return "no failure";
}

TEST(PPMImage, BinaryPixelsAreStoredBlueGreenRed) {
    TDBitmap b;
    // The length 6 is needed: without it the string would end at the first zero byte of the
    // pixels.
    Load(b, std::string("P6\n2 1\n255\n") + std::string("\xFF\0\0\0\0\xFF", 6));
    EXPECT_EQ(Pixels(b), (std::vector<U4>{0x00FF0000, 0x000000FF}));
}

TEST(PPMImage, TextFormWithCommentsReadsLikeWithout) {
    TDBitmap plain, commented;
    Load(plain, "P3 2 2 255 1 2 3 4 5 6 7 8 9 10 11 12");
    Load(commented, "P3 # a picture\n2 # width\n2\n# maximum follows\n255\n1 2 3 4 5 6\n7 8 9 10 11 12\n");
    EXPECT_EQ(Pixels(plain), Pixels(commented));
    // The fourth pixel holds samples 10, 11 and 12, red in the highest of the three bytes.
    EXPECT_EQ(Px(plain, 1, 1), 0x000A0B0Cu);
}

TEST(PPMImage, SamplesScaleToBytes) {
    struct Case {
        std::string Max;
        std::string Sample;
        U4 Pixel;
    };
    // A maximum above 255 means two bytes a sample, high byte first: of 1023, 0x01FF is 511, and
    // 511 * 255 / 1023 = 127.4 gives 0x7F. Of 100, 50 gives 127.5, which rounds up to 0x80.
    const Case cases[] = {
        {"65535", std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6), 0x00FFFFFF},
        {"1023", std::string("\x03\xFF\x00\x00\x01\xFF", 6), 0x00FF007F},
        {"1", std::string("\x01\x00\x01", 3), 0x00FF00FF},
        // Samples above the maximum count as the maximum.
        {"100", std::string("\xC8\x32\x00", 3), 0x00FF8000},
    };
    for (const Case& c : cases) {
        TDBitmap b;
        Load(b, "P6 1 1 " + c.Max + "\n" + c.Sample);
        EXPECT_EQ(Px(b, 0, 0), c.Pixel) << c.Max;
    }
    TDBitmap t;
    Load(t, "P3 1 1 100 200 50 0");
    EXPECT_EQ(Px(t, 0, 0), 0x00FF8000u);
}

TEST(PPMImage, BadFilesFailClearly) {
    EXPECT_EQ(Failure("P5 1 1 255 x"), "Only P3/P6 ppm picture is supported.");
    EXPECT_EQ(Failure(""), "Only P3/P6 ppm picture is supported.");
    EXPECT_NE(Failure("P6 1 1 0\n\x01\x02\x03").find("maximum"), std::string::npos);
    // Sizes far beyond the data fail before anything is allocated.
    EXPECT_EQ(Failure("P6 500000000 1000000000 255\nabc"), "File is truncated.");
    EXPECT_EQ(Failure("P6 2 1 255\n\x01\x02\x03"), "File is truncated.");
    EXPECT_EQ(Failure("P3 2 1 255 1 2 3 4 5"), "File is truncated.");
    // Any message will do here; only a successful load is wrong.
    EXPECT_NE(Failure("P3 1 1 255 1 x 3"), "no failure");
    // A header without its numbers, with a side of 0 or a maximum the format
    // does not have: no picture, and a message that says why.
    EXPECT_EQ(Failure("P6 x 1000000000 255\n"), "The ppm picture's width is not a number.");
    EXPECT_EQ(Failure("P6 abc 1 255\n"), "The ppm picture's width is not a number.");
    EXPECT_EQ(Failure("P6 0 1 255\n"), "The picture is empty.");
    EXPECT_EQ(Failure("P3 1 0 255\n"), "The picture is empty.");
    EXPECT_EQ(Failure("P6 1 1 65536\n\x01\x02\x03\x04\x05\x06"),
              "The ppm picture's maximum sample value is out of range.");
    EXPECT_EQ(Failure("P6 1 1 70000\n\x01\x02\x03"), "The ppm picture's maximum sample value is out of range.");
    for (const char* cut : {"P6", "P6 ", "P6 2", "P6 2 1", "P3 2 1\n"})
        EXPECT_EQ(Failure(cut), "File is truncated.") << cut;
}

TEST(PPMImage, SaveWritesHeaderLinesAndRowsFromTheTop) {
    TDBitmap b;
    Numbered(b, 3, 2);
    std::vector<U1> out;
    TPPMImage(b).SaveToStream(out);
    const std::string header = "P6\n3 2\n255\n";
    // 3 x 2 pixels of 3 bytes make 18; pixel (1, 1) starts at (1 * 3 + 1) * 3 = 12.
    ASSERT_EQ(out.size(), header.size() + 18);
    EXPECT_EQ(std::string(out.begin(), out.begin() + long(header.size())), header);
    // Pixel (1, 1): red byte 0x40, green 1 (row), blue 1 (column).
    EXPECT_EQ(out[header.size() + 12], 0x40);
    EXPECT_EQ(out[header.size() + 13], 1);
    EXPECT_EQ(out[header.size() + 14], 1);
    TDBitmap back;
    TPPMImage(back).LoadFromStream(out);
    EXPECT_EQ(Pixels(back), Pixels(b));
}

} // namespace
