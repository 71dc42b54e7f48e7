#include "platform/os/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

struct Free {
    std::size_t Size;
    void operator()(void* p) const { platform::ReleaseBlock(p, Size); }
};

constexpr std::size_t MB = std::size_t(1) << 20;

// Minor page faults the calling thread has taken so far.
long MinorFaults() {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return -1;
    return usage.ru_minflt;
}

TEST(LargeBlocks, EverySizeIsAlignedAndWholeUsable) {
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
        std::unique_ptr<void, Free> block(platform::AllocateBlock(c.Size), Free{c.Size});
        ASSERT_NE(block, nullptr) << c.Size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % c.Alignment, 0u) << c.Size;
        if (c.Size == 0) continue;
        auto* bytes = static_cast<unsigned char*>(block.get());
        std::memset(bytes, 0xA5, c.Size);
        EXPECT_EQ(bytes[0], 0xA5) << c.Size;
        EXPECT_EQ(bytes[c.Size - 1], 0xA5) << c.Size;
    }
}

TEST(LargeBlocks, TheLastLargeBlockReleasedServesTheNextOfItsSize) {
    struct Case {
        std::size_t Released, Asked;
        bool Again;
    };
    // The same size and one that rounds to the same large pages come again;
    // a larger size, a small block and one over the limit of keeping get
    // blocks of their own.
    const Case cases[] = {{4000 * 3000 * 4, 4000 * 3000 * 4, platform::KeepsReleasedBlocks},
                          {4000 * 3000 * 4, 4000 * 3000 * 4 - 100, platform::KeepsReleasedBlocks},
                          {4000 * 3000 * 4, 4000 * 3000 * 4 + 2 * MB, false},
                          {64 * 1024, 64 * 1024, false},
                          {300 * MB, 300 * MB, false}};
    for (const Case& c : cases) {
        void* first = platform::AllocateBlock(c.Released);
        ASSERT_NE(first, nullptr);
        // Its pages are in memory now.
        if (c.Again) std::memset(first, 0xA5, c.Released);
        platform::ReleaseBlock(first, c.Released);
        void* second = platform::AllocateBlock(c.Asked);
        ASSERT_NE(second, nullptr);
        if (c.Again) {
            EXPECT_EQ(second, first) << c.Released << " then " << c.Asked;
        }
        // Whatever block comes is the caller's whole: a kept one too small
        // would fault here.
        const long before = MinorFaults();
        std::memset(second, 0x5A, c.Asked);
        const long faults = MinorFaults() - before;
        ASSERT_GE(before, 0);
        // The kept block still has its pages, so touching it costs (next to)
        // no page faults; a block fresh from the system takes one per large
        // page at least.
        if (c.Again) {
            EXPECT_LT(faults, static_cast<long>(c.Asked / (2 * MB) / 4)) << c.Released << " then " << c.Asked;
        }
        platform::ReleaseBlock(second, c.Asked);
    }
}

// Threads that take and release blocks of one size at once never get the same
// block: each finds its own marks where it left them.
// A missing lock shows only under ThreadSanitizer, so this stays in its CI step.
TEST(LargeBlocks, ThreadsNeverShareABlock) {
    constexpr std::size_t Size = 8 * MB;
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &faults] {
            for (int round = 0; round < 50; ++round) {
                auto* p = static_cast<unsigned char*>(platform::AllocateBlock(Size));
                if (!p) {
                    ++faults[t];
                    continue;
                }
                for (std::size_t i = 0; i < Size; i += 4096) p[i] = static_cast<unsigned char>(t + round);
                std::this_thread::yield();
                for (std::size_t i = 0; i < Size; i += 4096)
                    if (p[i] != static_cast<unsigned char>(t + round)) {
                        ++faults[t];
                        break;
                    }
                platform::ReleaseBlock(p, Size);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(faults, std::vector<int>(4, 0));
}

TEST(LargeBlocks, PrefaultKeepsTheBytesAndTakesThePages) {
    constexpr std::size_t Size = 16 * MB;
    std::unique_ptr<void, Free> block(platform::AllocateBlock(Size), Free{Size});
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(block.get());
    std::memset(bytes, 0xA5, 4096);
    // An odd start and length: the pages around them are taken whole.
    const bool done = platform::PrefaultBlock(bytes + 100, Size - 200);
    for (std::size_t i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0xA5) << i;
    const long before = MinorFaults();
    std::memset(bytes, 0x5A, Size);
    const long faults = MinorFaults() - before;
    ASSERT_GE(before, 0);
    // Where the system prefaults, the writes find the pages there (under a
    // sanitizer the checks of the writes fault in shadow pages of their own).
    if (done && !platform::AddressSanitized && !platform::ThreadSanitized) {
        EXPECT_LT(faults, 4);
    }
    EXPECT_FALSE(platform::PrefaultBlock(nullptr, Size));
    EXPECT_FALSE(platform::PrefaultBlock(bytes, 0));
}

// The pages of a block taken on one thread while another writes it: every
// byte is the writer's.
TEST(LargeBlocks, PrefaultWhileAnotherThreadWrites) {
    constexpr std::size_t Size = 32 * MB;
    std::unique_ptr<void, Free> block(platform::AllocateBlock(Size), Free{Size});
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(block.get());
    std::thread prefault([bytes] {
        for (std::size_t at = 0; at < Size; at += 2 * MB) platform::PrefaultBlock(bytes + at, 2 * MB);
    });
    for (std::size_t i = 0; i < Size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    prefault.join();
    for (std::size_t i = 0; i < Size; ++i)
        if (bytes[i] != static_cast<unsigned char>(i * 7 + 3)) FAIL() << i;
}

TEST(LargeBlocks, ASizeThatCannotBeRoundedGivesNull) {
    EXPECT_EQ(platform::AllocateBlock(~std::size_t(0) - 100), nullptr);
}

} // namespace
