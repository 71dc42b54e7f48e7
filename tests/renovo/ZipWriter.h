/*
 * Collects entries in memory and lays them out as a zip image in the order they were added. The
 * Add methods only record; Bytes builds the whole image anew on each call, and Write puts that
 * image in a file. Names are neither checked nor changed, and duplicates stay separate entries.
 */
#pragma once

// Writes small zip files with stored entries, for packages that an archiver
// program cannot be asked to make: entries with "../" or absolute names,
// symbolic links, and damaged files.

#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

class ZipWriter {
public:
    void AddFile(const std::string& Name, const std::string& Data, std::uint32_t Mode = 0100644) {
        Entries_.push_back({Name, Data, Mode});
    }
    void AddLink(const std::string& Name, const std::string& Target) { Entries_.push_back({Name, Target, 0120777}); }
    // No slash is added, so the trailing "/" that marks a folder in a zip has to be in Name.
    void AddFolder(const std::string& Name) { Entries_.push_back({Name, "", 040755}); }

    std::string Bytes() const {
        std::string Out, Central;
        for (const Entry& E : Entries_) {
            // Taken before the local header is appended, since the central record must point at
            // that header's first byte.
            std::uint32_t Offset = static_cast<std::uint32_t>(Out.size());
            std::uint32_t Crc = Crc32(E.Data);
            Out += U32(0x04034b50) + U16(10) + U16(0) + U16(0) + U16(0) + U16(0x21) + U32(Crc) + U32(Size(E)) +
                   U32(Size(E)) + U16(static_cast<std::uint16_t>(E.Name.size())) + U16(0) + E.Name + E.Data;
            // The 3 in the high byte of 0x031e declares Unix attributes, so readers take the mode
            // from the upper 16 bits: 040755 gives 0x41ed0010, with 0x10 as the DOS folder flag.
            Central += U32(0x02014b50) + U16(0x031e) + U16(10) + U16(0) + U16(0) + U16(0) + U16(0x21) + U32(Crc) +
                       U32(Size(E)) + U32(Size(E)) + U16(static_cast<std::uint16_t>(E.Name.size())) + U16(0) + U16(0) +
                       U16(0) + U16(0) + U32(E.Mode << 16 | ((E.Mode & 040000) ? 0x10 : 0)) + U32(Offset) + E.Name;
        }
        std::uint32_t CentralOffset = static_cast<std::uint32_t>(Out.size());
        Out += Central;
        Out += U32(0x06054b50) + U16(0) + U16(0) + U16(static_cast<std::uint16_t>(Entries_.size())) +
               U16(static_cast<std::uint16_t>(Entries_.size())) + U32(static_cast<std::uint32_t>(Central.size())) +
               U32(CentralOffset) + U16(0);
        return Out;
    }

    void Write(const std::string& FileName) const {
        std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
        File << Bytes();
        if (!File) throw std::runtime_error("can not write " + FileName);
    }

private:
    struct Entry {
        std::string Name;
        std::string Data;
        std::uint32_t Mode;
    };
    static std::uint32_t Size(const Entry& E) { return static_cast<std::uint32_t>(E.Data.size()); }
    // Low byte first, as zip requires: 0x031e becomes 1e 03. The braces make a two-character
    // string, so zero bytes are kept.
    static std::string U16(std::uint16_t V) { return {static_cast<char>(V & 0xff), static_cast<char>(V >> 8)}; }
    static std::string U32(std::uint32_t V) {
        return U16(static_cast<std::uint16_t>(V & 0xffff)) + U16(static_cast<std::uint16_t>(V >> 16));
    }
    static std::uint32_t Crc32(const std::string& Data) {
        std::uint32_t Crc = 0xffffffffu;
        // Unsigned, because a sign-extended byte from 0x80 up would also flip the upper bits of
        // Crc.
        for (unsigned char C : Data) {
            Crc ^= C;
            for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xedb88320u & (0u - (Crc & 1u)));
        }
        return ~Crc;
    }

    std::vector<Entry> Entries_;
};

} // namespace test
