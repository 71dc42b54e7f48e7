#pragma once

// Memory blocks for large buffers such as bitmap pixels. A large block is
// placed on large-page boundaries and marked for large pages, so its first
// touch costs one page fault per 2 MB rather than one per 4 KB.

#include <cstddef>

namespace platform {

// At least Size bytes aligned to 64 bytes (to the large page for large
// blocks), or nullptr when there is no memory; released with std::free.
void* AllocateBlock(std::size_t Size);

} // namespace platform
