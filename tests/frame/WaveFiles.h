#pragma once

// Builds the bytes of wave files for tests: chunks are appended one by one, and the RIFF size
// is set to the real size unless a test asks for another.

#include <cstdint>
#include <string>
#include <vector>

class TWaveBytes {
public:
    TWaveBytes& Riff(const std::string& Group = "RIFF", const std::string& Type = "WAVE") {
        FBytes = Group + "    " + Type;
        return *this;
    }
    TWaveBytes& Chunk(const std::string& Id, const std::string& Body, bool Pad = true) {
        return ChunkSized(Id, static_cast<std::uint32_t>(Body.size()), Body, Pad);
    }
    // A chunk whose size field may differ from the body that follows it.
    TWaveBytes& ChunkSized(const std::string& Id, std::uint32_t Size, const std::string& Body, bool Pad = true) {
        FBytes += Id + U32(Size) + Body;
        if (Pad && Body.size() % 2 == 1) FBytes += '\0';
        return *this;
    }
    TWaveBytes& Fmt(std::uint16_t Tag, std::uint16_t Channels, std::uint32_t Rate, std::uint16_t Bits) {
        const std::uint16_t Block = static_cast<std::uint16_t>(Channels * Bits / 8);
        return Chunk("fmt ", U16(Tag) + U16(Channels) + U32(Rate) + U32(Rate * Block) + U16(Block) + U16(Bits));
    }
    TWaveBytes& Raw(const std::string& Bytes) {
        FBytes += Bytes;
        return *this;
    }
    // The bytes with the RIFF size field set (the real size less 8 when none is given).
    std::string Bytes(std::int64_t RiffSize = -1) const {
        std::string B = FBytes;
        if (B.size() >= 8 && B.compare(0, 4, "RIFF") == 0)
            B.replace(4, 4, U32(static_cast<std::uint32_t>(RiffSize >= 0 ? RiffSize : std::int64_t(B.size()) - 8)));
        return B;
    }

    static std::string U16(std::uint16_t V) { return {char(V & 0xFF), char(V >> 8)}; }
    static std::string U32(std::uint32_t V) { return U16(std::uint16_t(V & 0xFFFF)) + U16(std::uint16_t(V >> 16)); }
    static std::string S16(const std::vector<int>& Samples) {
        std::string B;
        for (int S : Samples) B += U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(S)));
        return B;
    }
    static std::string U8s(const std::vector<int>& Samples) {
        std::string B;
        for (int S : Samples) B += char(S);
        return B;
    }

private:
    std::string FBytes;
};

// What SDL's disk driver wrote, from the first sound on: the device may write
// silent buffers before the first samples reach it. Frames are FrameBytes long.
inline std::string FromFirstSound(const std::string& Raw, std::size_t FrameBytes = 2) {
    for (std::size_t At = 0; At + FrameBytes <= Raw.size(); At += FrameBytes)
        if (Raw.find_first_not_of('\0', At) < At + FrameBytes) return Raw.substr(At);
    return {};
}
