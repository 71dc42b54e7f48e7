#pragma once

// Conversions between UTF-8 and UTF-16, between four single-byte character sets through a fixed
// table, and locale-aware upper-casing.

#include "base/uTypes.h"

#include <array>
#include <string>
#include <string_view>

enum TCharset : U1 { csASCII, csWindows1250, csIBM852, csISO8859_2, csUTF8 };

inline constexpr std::array<std::string_view, 5> CharsetNames{"ASCII", "windows-1250", "IBM852", "ISO-8859-2", "utf-8"};

// Target set (csASCII .. csISO8859_2) x source set (csWindows1250 .. csISO8859_2) x byte 0x80..0xFF:
// entry T * 384 + (S - 1) * 128 + (b - 128).
using TCharsetTable = std::array<U1, 1536>;
const TCharsetTable& CharsetTable();

// Invalid bytes decode to U+FFFD.
std::u16string Utf8ToUnicode(std::string_view Text);
// A lone surrogate encodes as U+FFFD.
std::string UnicodeToUtf8(std::u16string_view Text);

// 8-bit text from one set to another. From or To csUTF8 goes through windows-1250 (the code page
// the library takes as its 8-bit system set); characters windows-1250 lacks become "?".
void ConvertCharset(std::string& Text, TCharset From, TCharset To);
std::string ConvertCharsetCopy(std::string_view Text, TCharset From, TCharset To);

// Upper case by the Unicode rules of the process locale.
std::string UpperCaseText(std::string_view Text);
void UpperCaseInPlace(std::string& Text);
// No byte of the text is 0x80 or above.
bool IsAscii(std::string_view Text);
// A text whose upper case is the same in every locale's rules: ASCII without a
// small "i" (which some locales capitalise with a dot).
bool IsAsciiWithoutSmallI(std::string_view Text);

struct TCaseTable;

// Upper case of many texts by the rules of the process locale as it was when
// the caser was made: the locale and its capitals of the ASCII letters are
// looked up once, not for every text.
class TUpperCaser {
public:
    TUpperCaser();
    void Apply(std::string& Text) const;
    // Out := the upper case of Text.
    void Assign(std::string_view Text, std::string& Out) const;
    // The same for an ASCII text; false, with Out undefined, for another.
    bool AssignAscii(std::string_view Text, std::string& Out) const;
    // Where every ASCII letter's capital is one ASCII character: the upper case
    // of an ASCII text into To (Text.size() characters). False, To undefined,
    // for another text or locale.
    bool MapAscii(std::string_view Text, char* To) const;
    // The locale's name.
    const std::string& LocaleName() const;

private:
    const TCaseTable* FTable;
};
