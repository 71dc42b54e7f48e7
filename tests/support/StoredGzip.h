/*
 * Frames bytes as gzip without compressing them: a CRC-32 over the whole input, then header,
 * blocks, and a trailer of checksum and length.
 */
#pragma once

// A gzip member holding data in stored deflate blocks (65535 bytes each at the most), as a
// server's encoder may send it.

#include <algorithm>
#include <cstdint>
#include <string>

namespace test {

inline std::string StoredGzip(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        // The subtraction yields all ones when the low bit is set, else zero.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    std::size_t at = 0;
    // Runs once even for empty data, giving one final block of length 0.
    do {
        const std::size_t n = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + n == data.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        // The length's complement follows it: n = 5 gives 05 00 FA FF.
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out += data.substr(at, n);
        at += n;
    } while (at < data.size());
    // The cast keeps the size modulo 2^32.
    return out + le32(crc) + le32(static_cast<std::uint32_t>(data.size()));
}

} // namespace test
