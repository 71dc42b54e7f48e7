#pragma once

// Free routines on texts.
//
// Positions: the routines that take or move an index (FindFrom, ReadUntilChar, ReadTextLine,
// SkipTabsAndBlanks, ParseIntAt, CharAtOrZero) use 1-based BYTE positions into the UTF-8 text, with
// 0 meaning "not found". This keeps the classic results (reading "a;b" up to ';' leaves the index at
// 3, then at 5) and, since UTF-8 never matches inside a character, a search finds the same
// occurrences as on the UTF-16 form. Every count of characters (DropFirstChars, DropLastChars) is a
// count of bytes too. HashString is computed on the UTF-16 form of the text, so its values match the
// function registry's documented hashes. Character sets and the Char routines work on single bytes;
// put only ASCII characters in a set.

#include "base/uTypes.h"

#include <array>
#include <bitset>
#include <span>
#include <string>
#include <string_view>

// A set of byte values (the old 256-bit character set).
using TCharSet = std::bitset<256>;

TCharSet MakeCharSet(std::string_view Chars);

inline constexpr std::array<std::string_view, 2> FalseTrueTexts{"false", "true"};
inline constexpr std::array<std::string_view, 2> NoYesTexts{"No", "Yes"};
inline constexpr std::array<std::string_view, 5> ControlPrefixes{"DBUTTON", "BUTTON", "COMBOBOX", "EDIT", "MEMO"};

namespace strings_detail {
constexpr std::array<U1, 256> MakeDigitValues() {
    std::array<U1, 256> Table{};
    for (int C = '0'; C <= '9'; ++C) Table[C] = static_cast<U1>(C - '0');
    for (int C = 'A'; C <= 'Z'; ++C) Table[C] = static_cast<U1>(C - 'A' + 10);
    for (int C = 'a'; C <= 'z'; ++C) Table[C] = static_cast<U1>(C - 'a' + 10);
    return Table;
}
} // namespace strings_detail

// Value of a character as a digit: '0'..'9' give 0..9, letters 10..35, anything else 0.
// Computed at compile time, so it is ready before any code runs.
inline constexpr std::array<U1, 256> DigitValues = strings_detail::MakeDigitValues();

// Searching and reading at a position (1-based byte positions, see above).
int FindFrom(std::string_view SubText, std::string_view Text, int FromIndex);
int FindFrom(std::string_view SubText, std::string_view Text, int FromIndex, int ToIndex);
std::string ReadUntilChar(std::string_view Text, int& Index, char Separator);
std::string ReadTextLine(std::string_view Text, int& Index);
void SkipTabsAndBlanks(std::string_view Text, int& Index);
S4 ParseIntAt(std::string_view Text, int& Index);
S8 ParseInt64At(std::string_view Text, int& Index);
S4 LeadingInteger(std::string_view Text);
S8 LeadingInteger64(std::string_view Text);
char CharAtOrZero(std::string_view Text, int Index);
char FirstChar(std::string_view Text);
char LastChar(std::string_view Text);
bool BeginsWith(std::string_view Prefix, std::string_view Text);

// Changing texts: the in-place form, and the form ending in F that returns a changed copy.
void RemoveChar(std::string& Text, char C);
std::string RemoveCharF(std::string Text, char C);
std::string DropFirstChars(std::string_view Text, int N);
std::string DropLastChars(std::string_view Text, int N);
void TrimLeftSet(std::string& Text, const TCharSet& Set);
void TrimRightSet(std::string& Text, const TCharSet& Set);
void TrimRightChar(std::string& Text, char C);
// White space: NUL, tab, line feed, vertical tab, carriage return and blank (not form feed).
const TCharSet& WhiteSpaceChars();
void TrimLeftWhite(std::string& Text);
void TrimRightWhite(std::string& Text);
void TrimWhite(std::string& Text);
std::string TrimWhiteF(std::string Text);
void UnquoteText(std::string& Text);
std::string UnquoteTextF(std::string Text);
std::string QuoteText(std::string_view Text);
void ReplaceAll(std::string& Text, std::string_view Find, std::string_view Replace);
std::string ReplaceAllF(std::string Text, std::string_view Find, std::string_view Replace);
// One left-to-right pass; Finds and Replaces have the same length and every Find is non-empty
// (pairs beyond the shorter list and empty Finds are ignored).
void ReplaceMultiple(std::string& Text, std::span<const std::string> Finds, std::span<const std::string> Replaces);
void RemoveMultiple(std::string& Text, std::span<const std::string> Finds);
// Folders end with the path separator "/" on this system; the name is kept from the library.
void EnsureTrailingBackslash(std::string& Folder);
std::string EnsureTrailingBackslashF(std::string Folder);
std::string Capitalize(std::string_view Text);
std::string StripAccelerator(std::string_view Text);
std::string CamelCaseToWords(std::string_view Text);
// Equal when ASCII letters are compared without regard to case.
bool EqualsNoCase(std::string_view A, std::string_view B);
std::string StripTrailingNumber(std::string_view Name);
std::string StripControlPrefix(std::string_view Name);
std::string MakeIdentifier(std::string_view Text);
std::string PluralSuffix(S8 N);

// Display names from the identifiers of an enumeration, listed by the caller in value order:
// the first two characters cut, then words split at inner capitals ("mlFatalError" gives
// "Fatal Error"). The short form only cuts the prefix ("piFileVersion" gives "FileVersion").
TArrayOfString EnumNameTable(std::span<const std::string_view> Identifiers);
TArrayOfString EnumShortNameTable(std::span<const std::string_view> Identifiers);

// h = h * 31 + code over the UTF-16 code units of the text, wrapping in 32 bits. Invalid UTF-8
// bytes count as U+FFFD.
U4 HashString(std::string_view Text);

// The UTF-16 code units of a UTF-8 text (invalid bytes become U+FFFD); for routines whose results
// are defined on UTF-16.
std::u16string Utf8ToUtf16(std::string_view Text);
