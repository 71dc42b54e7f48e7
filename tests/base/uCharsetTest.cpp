#include "base/uCharset.h"

#include <gtest/gtest.h>

#include <random>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

U1 Entry(TCharset Target, TCharset Source, U1 Byte) {
    return CharsetTable()[Target * 384 + (Source - 1) * 128 + (Byte - 128)];
}

TEST(Charset, Windows1250ToAsciiDropsCarons) {
    std::string Text = "Ab1 \xE8\x9A\x9E\xF8";
    ConvertCharset(Text, csWindows1250, csASCII);
    EXPECT_EQ(Text, "Ab1 cszr");
}

TEST(Charset, TableFollowsTheMappingRule) {
    // A set onto itself keeps every byte.
    for (TCharset S : {csWindows1250, csIBM852, csISO8859_2})
        for (int B = 0x80; B <= 0xFF; ++B) EXPECT_EQ(Entry(S, S, static_cast<U1>(B)), B);
    // The same letter between code pages: s with caron is 9A in windows-1250, E7 in IBM852, B9 in
    // ISO-8859-2.
    EXPECT_EQ(Entry(csIBM852, csWindows1250, 0x9A), 0xE7);
    EXPECT_EQ(Entry(csISO8859_2, csWindows1250, 0x9A), 0xB9);
    EXPECT_EQ(Entry(csWindows1250, csISO8859_2, 0xB9), 0x9A);
    EXPECT_EQ(Entry(csWindows1250, csIBM852, 0xE7), 0x9A);
    // Characters the target lacks take the ASCII substitute; the daggers become IBM852's cross.
    EXPECT_EQ(Entry(csIBM852, csWindows1250, 0x86), 0xC5);
    EXPECT_EQ(Entry(csIBM852, csWindows1250, 0x87), 0xC5);
    EXPECT_EQ(Entry(csISO8859_2, csWindows1250, 0x86), '+');
    EXPECT_EQ(Entry(csISO8859_2, csWindows1250, 0x80), 'E'); // the euro sign
    EXPECT_EQ(Entry(csIBM852, csWindows1250, 0x81), 0x81);   // undefined: "same"
    EXPECT_EQ(Entry(csASCII, csWindows1250, 0xA7), 0x15);
    EXPECT_EQ(Entry(csASCII, csWindows1250, 0xB6), 0x14);
    EXPECT_EQ(Entry(csASCII, csIBM852, 0xB3), '|');
    EXPECT_EQ(Entry(csASCII, csISO8859_2, 0x85), 0x85); // control characters stay
    EXPECT_EQ(Entry(csASCII, csISO8859_2, 0xA9), 'S');
    EXPECT_EQ(Entry(csASCII, csISO8859_2, 0xF8), 'r');
    EXPECT_EQ(Entry(csASCII, csIBM852, 0xFF), ' ');
}

TEST(Charset, Utf8RoundTripsThroughTheCodePages) {
    const std::string Czech = "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88";
    for (TCharset Set : {csWindows1250, csIBM852, csISO8859_2}) {
        const std::string Bytes = ConvertCharsetCopy(Czech, csUTF8, Set);
        EXPECT_EQ(Bytes.size(), 20u);
        EXPECT_EQ(ConvertCharsetCopy(Bytes, Set, csUTF8), Czech) << CharsetNames[Set];
    }
    EXPECT_EQ(ConvertCharsetCopy(Czech, csUTF8, csASCII), "Prilis zlutoucky kun");
    // windows-1250 lacks CJK: such characters become "?".
    EXPECT_EQ(ConvertCharsetCopy("a\xE4\xB8\xAD", csUTF8, csWindows1250), "a?");
    EXPECT_EQ(ConvertCharsetCopy("same", csIBM852, csIBM852), "same");
}

TEST(Charset, Utf8AndUtf16) {
    std::string Cjk;
    for (int I = 0; I < 10; ++I) Cjk += "\xE4\xB8\xAD";
    EXPECT_EQ(Utf8ToUnicode(Cjk).size(), 10u);
    EXPECT_EQ(UnicodeToUtf8(Utf8ToUnicode(Cjk)).size(), 30u);
    const std::string Emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf8ToUnicode(Emoji), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(UnicodeToUtf8(u"\xD83D\xDE00"), Emoji);
    EXPECT_EQ(UnicodeToUtf8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD"); // lone surrogate
    EXPECT_EQ(Utf8ToUnicode("a\xFF"
                            "b"),
              std::u16string(u"a\xFFFD"
                             "b"));
}

TEST(Charset, UpperCaseText) {
    EXPECT_EQ(UpperCaseText("abc \xC4\x8D\xC3\xA9"), "ABC \xC4\x8C\xC3\x89");
    EXPECT_EQ(UpperCaseText(""), "");
}

} // namespace

namespace {

// The locale's upper case through ICU, as the general path computes it.
std::string IcuUpper(const std::string& Text) {
    icu::UnicodeString U = icu::UnicodeString::fromUTF8(Text);
    U.toUpper(icu::Locale::getDefault());
    std::string Out;
    U.toUTF8String(Out);
    return Out;
}

// The byte-wise forms for ASCII texts give what the locale's rules give, also
// where "i" capitalises with a dot, and follow a change of the locale.
TEST(Charset, AsciiUpperCaseFollowsTheLocale) {
    std::mt19937 Random(31);
    const icu::Locale Before = icu::Locale::getDefault();
    for (const char* Name : {"en_US", "tr_TR", "de_DE", "az_AZ", "lt_LT", "en_US"}) {
        UErrorCode Status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(Name), Status);
        ASSERT_TRUE(U_SUCCESS(Status));
        for (int Round = 0; Round < 300; ++Round) {
            std::string Text;
            for (int K = static_cast<int>(Random() % 12); K > 0; --K) Text += static_cast<char>(Random() % 128);
            if (Round % 3 == 0) Text += "i";
            ASSERT_EQ(UpperCaseText(Text), IcuUpper(Text)) << Name;
            // The caser for many texts, on longer ones and on some that are
            // not ASCII, into a buffer holding an earlier text.
            const TUpperCaser Caser;
            std::string Long = Text;
            for (int K = static_cast<int>(Random() % 30); K > 0; --K) Long += static_cast<char>(Random() % 128);
            if (Round % 5 == 0) Long.insert(Random() % (Long.size() + 1), "\xC3\xA9");
            std::string Out = "an earlier text";
            Caser.Assign(Long, Out);
            ASSERT_EQ(Out, IcuUpper(Long)) << Name;
            Caser.Assign(Text, Out);
            ASSERT_EQ(Out, IcuUpper(Text)) << Name;
        }
        EXPECT_EQ(UpperCaseText("ice"), IcuUpper("ice")) << Name;
    }
    UErrorCode Status = U_ZERO_ERROR;
    icu::Locale::setDefault(Before, Status);
}

} // namespace
