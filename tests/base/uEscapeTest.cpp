/*
 * Checks that escaping and unescaping text undo each other, with fixed tables for the exact forms
 * and with random texts for the round trip. AddEscape and RemoveEscape work on characters, and
 * their flag decides whether non-ASCII text stays as it is. AddByteEscape and RemoveByteEscape
 * also carry bytes that are not valid UTF-8. One test takes an escaped value through a saved
 * options file and back.
 */
#include "base/uEscape.h"

#include <gtest/gtest.h>

#include <random>

#include "base/uDIniFile.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(Escape, AddEscape) {
    const struct {
        // In is a std::string because it may hold a NUL; the escaped form has none, so a plain
        // literal will do for Out.
        std::string In;
        bool Keep;
        const char* Out;
    } Cases[] = {
        {"a\tb\rc\nd", true, "a\\tb\\rc\\nd"},
        {"C:\\Temp", true, "C:\\\\Temp"},
        {std::string("\a\b\v\f\x1B", 5), true, "\\a\\b\\v\\f\\e"},
        {"\"quoted\" 'single'", false, "\"quoted\" 'single'"},
        {"\xC3\xA9", false, "\\351"},
        {"\xE2\x82\xAC", false, "\\u20AC"},
        {"\xC3\xA9\xE2\x82\xAC", true, "\xC3\xA9\xE2\x82\xAC"},
        {std::string("\x01\x1F\x7F", 3), false, "\\001\\037\x7F"},
        {std::string("\x01", 1), true, "\x01"},
        {std::string("a\0"
                     "1",
                     3),
         true, "a\\0001"},
        {"\xF0\x9F\x98\x80", false, "\\uD83D\\uDE00"},
    };
    for (const auto& C : Cases) EXPECT_EQ(AddEscape(C.In, C.Keep), C.Out) << C.In;
}

// A multi-line setting read from "\0" holds a NUL; written raw it made the
// saved options file unreadable as text (found by fuzzing the options file).
TEST(Escape, MultilineSettingWithNulReadsBackFromTheSavedFile) {
    TTempFolder Folder;
    const std::string FileName = Folder / "Options.ini";
    WriteAll(FileName, "\r\n[Options7.5\r\nLines=one\\r\\0\r\n");
    TMessageScript Script;
    // The length is given because a plain literal would end at the NUL.
    const std::string Expected("one\r\0", 5);
    {
        TDIniFile Ini(FileName);
        ASSERT_TRUE(Ini.LoadFromFile());
        std::string Value;
        Ini.RWMultilineString("Options7.5", "Lines", Value, false);
        ASSERT_EQ(Value, Expected);
        // Written under another section, so the value read back below has passed through the
        // escaping of this object; a second TDIniFile then reads it from disk.
        Ini.RWMultilineString("Copy", "Lines", Value, true);
        ASSERT_TRUE(Ini.Save());
    }
    TDIniFile Again(FileName);
    EXPECT_TRUE(Again.LoadFromFile());
    EXPECT_FALSE(Again.LoadFailed());
    std::string Value;
    Again.RWMultilineString("Copy", "Lines", Value, false);
    EXPECT_EQ(Value, Expected);
    EXPECT_TRUE(Script.Posted.empty());
}

TEST(Escape, RemoveEscape) {
    // Octal takes at most three digits, so "\12345" is octal 123, "S", followed by "45". With no
    // hex digits after it, "\x" gives a NUL, a lone surrogate gives U+FFFD, and a backslash at the
    // very end is dropped.
    const struct {
        const char* In;
        std::string Out;
    } Cases[] = {
        {"\\101", "A"},
        {"\\x41", "A"},
        {"\\u0041", "A"},
        {"\\q", "q"},
        {"\\1x", "\x01x"},
        {"\\777", "\xC3\xBF"}, // 511 mod 256 = 255
        {"\\x", std::string(1, '\0')},
        {"\\uZ", std::string(1, '\0') + "Z"},
        {"\\x4g", "\x04g"},
        {"\\X41", "X41"},
        {"end\\", "end"},
        {"\\\\\\\"\\'\\?", "\\\"'?"},
        {"\\a\\b\\f\\n\\r\\t\\v\\e\\E", "\a\b\f\n\r\t\v\x1B\x1B"},
        {"\\u20ac", "\xE2\x82\xAC"},
        {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {"\\uD83Dx", "\xEF\xBF\xBDx"},
        {"\\\xC3\xA9", "\xC3\xA9"},
        {"\\12345", "S45"},
    };
    for (const auto& C : Cases) EXPECT_EQ(RemoveEscape(C.In), C.Out) << C.In;
}

TEST(Escape, RoundTripForEveryKindOfText) {
    std::string All;
    for (int C = 0; C < 128; ++C) All += static_cast<char>(C);
    // The text ends in two backslashes and the letter n, which must not come back as a line break.
    All += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\\\\n";
    for (const std::string& T : {All, std::string(), std::string("\\"), std::string("plain")}) {
        EXPECT_EQ(RemoveEscape(AddEscape(T, true)), T);
        EXPECT_EQ(RemoveEscape(AddEscape(T, false)), T);
    }
    // With KeepNonAscii even invalid UTF-8 comes back byte for byte.
    const std::string Invalid = "a\xFF\xFE\\b";
    EXPECT_EQ(RemoveEscape(AddEscape(Invalid, true)), Invalid);
    const std::string Escaped = AddEscape(All, true);
    EXPECT_EQ(Escaped.find('\n'), std::string::npos);
    EXPECT_EQ(Escaped.find('\r'), std::string::npos);
}

TEST(Escape, RoundTripOfRandomTexts) {
    std::mt19937 Random(12345);
    // One range for each UTF-8 length, with the three-byte one split to leave out the surrogates
    // D800 to DFFF, which have no valid UTF-8 form.
    const char32_t Ranges[][2] = {{0, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
    for (int Round = 0; Round < 2000; ++Round) {
        std::u32string Points;
        const int Length = static_cast<int>(Random() % 12);
        for (int I = 0; I < Length; ++I) {
            const auto& R = Ranges[Random() % 5];
            Points += static_cast<char32_t>(R[0] + Random() % (R[1] - R[0] + 1));
        }
        std::string Text;
        for (char32_t C : Points) {
            // Encodes by hand: U+20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
            if (C < 0x80) {
                Text += static_cast<char>(C);
            } else if (C < 0x800) {
                Text += static_cast<char>(0xC0 | (C >> 6));
                Text += static_cast<char>(0x80 | (C & 0x3F));
            } else if (C < 0x10000) {
                Text += static_cast<char>(0xE0 | (C >> 12));
                Text += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
                Text += static_cast<char>(0x80 | (C & 0x3F));
            } else {
                Text += static_cast<char>(0xF0 | (C >> 18));
                Text += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
                Text += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
                Text += static_cast<char>(0x80 | (C & 0x3F));
            }
        }
        ASSERT_EQ(RemoveEscape(AddEscape(Text, false)), Text);
        ASSERT_EQ(RemoveEscape(AddEscape(Text, true)), Text);
    }
}

// The byte form gives valid UTF-8 without NUL or line breaks, and every byte comes back.
TEST(Escape, ByteEscapeKeepsEveryByte) {
    const struct {
        // Valid sequences stay and each byte of an invalid one is escaped: C3 before "(" lacks its
        // second byte, and F4 90 80 80 would be U+110000, above the last code point.
        std::string Text, Escaped;
    } Cases[] = {
        {"caf\xE9", "caf\\xE9"},
        {"\xC3\xA9\xC3\x28", "\xC3\xA9\\xC3("},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"}, // a surrogate is not UTF-8
        {"\xF0\x9F\x99\x82\xF4\x90\x80\x80", "\xF0\x9F\x99\x82\\xF4\\x90\\x80\\x80"},
        {std::string("a\0"
                     "1\r\n\\",
                     6),
         "a\\0001\\r\\n\\\\"},
        {"\\x41", "\\\\x41"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(AddByteEscape(C.Text), C.Escaped);
        EXPECT_EQ(RemoveByteEscape(AddByteEscape(C.Text)), C.Text);
    }
    std::mt19937 Random(7);
    for (int I = 0; I < 2000; ++I) {
        std::string Text(Random() % 40, '\0');
        for (char& B : Text) B = static_cast<char>(Random());
        const std::string Escaped = AddByteEscape(Text);
        ASSERT_EQ(Escaped.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
        // A length of 0 marks an invalid sequence; the assertion then leaves the test, where the
        // loop would otherwise stand still.
        for (size_t P = 0; P < Escaped.size(); P += Utf8SequenceLength(Escaped, P))
            ASSERT_NE(Utf8SequenceLength(Escaped, P), 0u);
        ASSERT_EQ(RemoveByteEscape(Escaped), Text);
    }
}

} // namespace
