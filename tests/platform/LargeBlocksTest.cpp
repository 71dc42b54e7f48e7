#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};

TEST(LargeBlocks, EverySizeIsAlignedAndWholeUsable) {
    constexpr std::size_t MB = std::size_t(1) << 20;
    struct Case {
        std::size_t Size;
        std::size_t Alignment;
    };
    // Small blocks, the bounds of the large ones, and an odd picture size.
    const Case cases[] = {{0, 64},
                          {1, 64},
                          {65, 64},
                          {8 * MB - 1, 64},
                          {8 * MB, 2 * MB},
                          {8 * MB + 1, 2 * MB},
                          {4000 * 3000 * 4, 2 * MB}};
    for (const Case& c : cases) {
        std::unique_ptr<void, Free> block(platform::AllocateBlock(c.Size));
        ASSERT_NE(block, nullptr) << c.Size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % c.Alignment, 0u) << c.Size;
        if (c.Size == 0) continue;
        auto* bytes = static_cast<unsigned char*>(block.get());
        std::memset(bytes, 0xA5, c.Size);
        EXPECT_EQ(bytes[0], 0xA5) << c.Size;
        EXPECT_EQ(bytes[c.Size - 1], 0xA5) << c.Size;
    }
}

TEST(LargeBlocks, ASizeThatCannotBeRoundedGivesNull) {
    EXPECT_EQ(platform::AllocateBlock(~std::size_t(0) - 100), nullptr);
}

} // namespace
