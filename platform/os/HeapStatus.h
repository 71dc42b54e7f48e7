#pragma once

// The figures of the C library's heap (glibc's mallinfo2), in bytes unless
// named otherwise.

#include <cstdint>

namespace platform {

struct THeapFigures {
    // Space taken from the system by the main heap and by separately mapped blocks.
    std::uint64_t Arena = 0;
    std::uint64_t MappedBytes = 0;
    std::uint64_t MappedBlocks = 0;
    // In use by the program, and free inside the heap.
    std::uint64_t Allocated = 0;
    std::uint64_t Free = 0;
    // Free in the small-block lists.
    std::uint64_t FreeSmall = 0;
    // Free space at the top of the heap that can go back to the system.
    std::uint64_t Releasable = 0;
};

THeapFigures ReadHeapFigures();

} // namespace platform
