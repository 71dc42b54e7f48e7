#pragma once

// Memory blocks for large buffers such as bitmap pixels. A large block is
// placed on large-page boundaries and marked for large pages, so its first
// touch costs one page fault per 2 MB rather than one per 4 KB. The large block
// released last is kept for the next request of the same size: a picture
// decoded again and again into a new bitmap of the same size then costs no page
// faults and no zeroing by the system.

#include <cstddef>

#include "platform/os/Sanitizers.h"

namespace platform {

// Under AddressSanitizer released blocks go back at once, so that a use after
// release is still caught.
inline constexpr bool KeepsReleasedBlocks = !AddressSanitized;

// The smallest block that is placed in large pages.
inline constexpr std::size_t LargeBlockSize = std::size_t(8) << 20;

// At least Size bytes aligned to 64 bytes (to the large page for large
// blocks), or nullptr when there is no memory. The bytes are not set.
void* AllocateBlock(std::size_t Size);

// Gives back a block of AllocateBlock with the Size it was asked for.
void ReleaseBlock(void* Block, std::size_t Size);

// Has the system give Size bytes from Block their pages now, ready for writing,
// so that a later write finds them cleared; the bytes already there are kept.
// False where the system cannot (before Linux 5.14): the first writes then take
// the pages as before. Safe while another thread writes the same bytes.
bool PrefaultBlock(void* Block, std::size_t Size);

} // namespace platform
