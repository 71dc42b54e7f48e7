#pragma once

// The one bound of the text fields (edits, memos, labeled edits, the line of a
// combo box): what a field holds is also what a paste, a key or a text set by
// the program may bring. Up to it a text is taken whole; a change that would
// take a field's text above it is refused with a message that names the
// figures, and the field keeps what it held.

#include <cstddef>
#include <string>

namespace platform {

// The most bytes of UTF-8 text a field holds; a field may take fewer from its
// user (its MaxLength).
inline constexpr std::size_t MaxTextBytes = 64 * 1024;

// A paste of Pasted bytes refused by a field that takes at most Limit bytes
// from its user and keeps Kept bytes of its own (its text but the selection
// the paste would replace).
std::string PasteTooLongText(std::size_t Pasted, std::size_t Kept, std::size_t Limit);
// A key whose text a field that takes at most Limit bytes cannot take.
std::string FieldFullText(std::size_t Limit);
// A text of Bytes bytes that the program gave a field.
std::string TextTooLongText(std::size_t Bytes);

// A number of bytes with its thousands grouped by commas ("65,536").
std::string GroupedBytes(std::size_t Bytes);

} // namespace platform
