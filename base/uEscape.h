#pragma once

// Backslash escape sequences, so that a text with control characters fits on one line (log
// entries, multi-line settings) and reads back unchanged. Both routines work on the UTF-16 form of
// the UTF-8 text.

#include <string>
#include <string_view>

// 7..13 and 27 become \a \b \t \n \v \f \r \e, a backslash \\. Other characters outside 32..127
// stay when KeepNonAscii is set (but NUL, which becomes \000); otherwise a code unit above 255 becomes \uXXXX and one
// up to 255 a backslash and three octal digits.
std::string AddEscape(std::string_view Text, bool KeepNonAscii);
// HexBytes: \xHH gives the byte HH itself rather than the character U+00HH.
std::string RemoveEscape(std::string_view Text, bool HexBytes = false);

// Byte-exact escaping for one-line stores: as AddEscape keeping non-ASCII characters, and each byte
// that is not part of a valid UTF-8 sequence becomes \xHH, so the result is always valid UTF-8 text
// without NUL, CR or LF. RemoveByteEscape reverses it byte for byte (\xHH gives the byte itself).
std::string AddByteEscape(std::string_view Text);
std::string RemoveByteEscape(std::string_view Text);
// Length of the valid UTF-8 sequence at Text[Pos] (1 to 4), or 0 when the byte starts none.
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t Pos);
