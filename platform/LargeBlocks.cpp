#include "platform/LargeBlocks.h"

#include <cstdlib>

#include <sys/mman.h>

namespace platform {

namespace {

constexpr std::size_t LargePage = std::size_t(2) << 20;
// Below this the rounding to whole large pages would waste too much.
constexpr std::size_t LargeBlock = 4 * LargePage;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) & ~(unit - 1);
}

} // namespace

void* AllocateBlock(std::size_t Size) {
    if (Size < LargeBlock) return std::aligned_alloc(64, RoundUp(Size == 0 ? 1 : Size, 64));
    if (Size > ~std::size_t(0) - LargePage) return nullptr;
    const std::size_t size = RoundUp(Size, LargePage);
    void* p = std::aligned_alloc(LargePage, size);
    // Only advice: a kernel without large pages keeps small ones.
    if (p) ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

} // namespace platform
