#include "platform/os/LargeBlocks.h"

#include "platform/os/FaultPoints.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t LargePage = std::size_t(2) << 20;
// Below this the rounding to whole large pages would waste too much.
constexpr std::size_t LargeBlock = LargeBlockSize;
static_assert(LargeBlock % LargePage == 0);
// A larger block released is given back to the system at once rather than held
// while unused.
constexpr std::size_t KeptLimit = std::size_t(256) << 20;

std::size_t RoundUp(std::size_t size, std::size_t unit) {
    return (size + unit - 1) & ~(unit - 1);
}

// The one kept block and its rounded size; bitmaps are made and dropped on
// worker threads too.
std::mutex KeptLock;
void* Kept = nullptr;
std::size_t KeptSize = 0;

// The kept block when it has size bytes, else nullptr; a kept block of another
// size is given back, as the program has moved on to other sizes.
void* TakeKept(std::size_t size) {
    void* stale = nullptr;
    {
        const std::lock_guard<std::mutex> lock(KeptLock);
        if (!Kept) return nullptr;
        if (KeptSize == size) {
            void* p = Kept;
            Kept = nullptr;
            return p;
        }
        stale = Kept;
        Kept = nullptr;
    }
    std::free(stale);
    return nullptr;
}

} // namespace

void* AllocateBlock(std::size_t Size) {
    if (CheckFault(TFaultOp::Allocate)) return nullptr;
    if (Size < LargeBlock) return std::aligned_alloc(64, RoundUp(Size == 0 ? 1 : Size, 64));
    if (Size > ~std::size_t(0) - LargePage) return nullptr;
    const std::size_t size = RoundUp(Size, LargePage);
    if (void* kept = TakeKept(size)) return kept;
    void* p = std::aligned_alloc(LargePage, size);
    // Only advice: a kernel without large pages keeps small ones. Where the
    // system compacts memory inside the fault of an advised block, the fault
    // may wait for it; without the advice, PictureBench's fills of 8 to 256 MB
    // take three to seven times as long and its 8000 x 8000 JPEG a fifth longer.
    if (p) ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void ReleaseBlock(void* Block, std::size_t Size) {
    if (!Block) return;
    const std::size_t size = RoundUp(Size, LargePage);
    if (!KeepsReleasedBlocks || Size < LargeBlock || size > KeptLimit) {
        std::free(Block);
        return;
    }
    void* stale = nullptr;
    {
        const std::lock_guard<std::mutex> lock(KeptLock);
        stale = Kept;
        Kept = Block;
        KeptSize = size;
    }
    std::free(stale);
}

bool PrefaultBlock(void* Block, std::size_t Size) {
#ifdef MADV_POPULATE_WRITE
    // Once refused, the system will refuse again; later calls are not made.
    static std::atomic<bool> refused{false};
    if (!Block || Size == 0 || refused.load(std::memory_order_relaxed)) return false;
    // madvise wants a page-aligned start; the bytes before Block on its page
    // are kept as they are too.
    static const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(Block) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(Block) + Size;
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0) return true;
    if (errno == EINVAL) refused.store(true, std::memory_order_relaxed);
    return false;
#else
    (void)Block;
    (void)Size;
    return false;
#endif
}

} // namespace platform
