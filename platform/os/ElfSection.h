#pragma once

// Reads one named section of an ELF file. The file is untrusted input: every offset, size and
// count is checked against the file before it is used, and nothing is read beyond MaxSize.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class ElfSectionResult { Found, NotElf, NoSection, Malformed, ReadError };

ElfSectionResult ReadElfSection(const std::string& Path, const std::string& SectionName,
                                std::vector<unsigned char>& Data, std::size_t MaxSize = 1 << 20);

} // namespace platform
