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
std::string RemoveEscape(std::string_view Text);
