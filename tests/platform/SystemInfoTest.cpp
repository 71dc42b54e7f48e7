/*
 * Checks the system figures in two ways: the parsers get fixed /proc text, so exact results can be
 * expected, while the live readers run on the real machine and are held only to bounds and
 * relations that vary little between hosts. The parsers return an optional that is empty when the
 * text lacks what they need, so each test asserts it before reading a field.
 */
#include "platform/os/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemInfo, MemInfoFigures) {
    const char* Text = "MemTotal:       16318480 kB\n"
                       "MemFree:         1101232 kB\n"
                       "MemAvailable:    9876544 kB\n"
                       "Buffers:          123456 kB\n"
                       "Cached:          7000000 kB\n"
                       "SwapTotal:       2097148 kB\n"
                       "CommitLimit:    10256388 kB\n"
                       "Committed_AS:   12000000 kB\n"
                       "HugePages_Total:       0\n";
    // Figures come out in bytes, hence the factor 1024. MemFree, Buffers and Cached add up to
    // 8224688 kB here, so 9876544 shows that MemAvailable itself was used.
    std::optional<platform::TMemoryFigures> M = platform::ParseMemInfo(Text);
    ASSERT_TRUE(M);
    EXPECT_EQ(M->TotalPhysical, 16318480ull * 1024);
    EXPECT_EQ(M->AvailablePhysical, 9876544ull * 1024);
    EXPECT_EQ(M->CommitLimit, 10256388ull * 1024);
    EXPECT_EQ(M->Committed, 12000000ull * 1024);

    // An old kernel without MemAvailable and the commit lines.
    M = platform::ParseMemInfo(
        "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\nSwapTotal: 500 kB\n");
    ASSERT_TRUE(M);
    // Estimated as free, buffers and cached: 100 + 50 + 250 = 400 kB.
    EXPECT_EQ(M->AvailablePhysical, 400u * 1024);
    // Memory plus swap stands in for the limit: 1000 + 500.
    EXPECT_EQ(M->CommitLimit, 1500u * 1024);
    // What is not available counts as committed: 1000 - 400.
    EXPECT_EQ(M->Committed, 600u * 1024);

    EXPECT_FALSE(platform::ParseMemInfo(""));
    EXPECT_FALSE(platform::ParseMemInfo("MemTotal: lots\nMemFree: 3 kB"));
}

TEST(SystemInfo, ProcStatIdleTime) {
    const char* Text = "cpu  4705 356 584 3699176 23060 0 277 0 0 0\n"
                       "cpu0 1393 280 287 924000 5000 0 200 0 0 0\n"
                       "cpu1 3312 76 297 2775176 18060 0 77 0 0 0\n"
                       "intr 114930548 113199788 3 0 5 263 0 4 [...]\n"
                       "ctxt 1990473\n";
    std::optional<platform::TProcessorTimes> T = platform::ParseProcStat(Text);
    ASSERT_TRUE(T);
    // Idle time is the fourth column plus the fifth, I/O wait, from the summary line alone; adding
    // the cpu0 and cpu1 lines would count it twice.
    EXPECT_EQ(T->IdleTicks, 3699176u + 23060u);
    EXPECT_EQ(T->Processors, 2);
    // Kernels before 2.6 have no I/O wait column.
    T = platform::ParseProcStat("cpu 1 2 3 400\n");
    ASSERT_TRUE(T);
    EXPECT_EQ(T->IdleTicks, 400u);
    // With no numbered cpu line the count is still one.
    EXPECT_EQ(T->Processors, 1);
    // Two columns end before the idle one, so there is no result.
    EXPECT_FALSE(platform::ParseProcStat("cpu 1 2\nctxt 5\n"));
    EXPECT_FALSE(platform::ParseProcStat("garbage"));
}

TEST(SystemInfo, LiveFiguresArePlausible) {
    platform::TMemoryFigures M = platform::ReadMemoryFigures();
    EXPECT_GT(M.TotalPhysical, 64ull << 20);
    EXPECT_GT(M.AvailablePhysical, 0u);
    EXPECT_LE(M.AvailablePhysical, M.TotalPhysical);
    EXPECT_GT(M.CommitLimit, 0u);

    std::optional<platform::TProcessorTimes> T = platform::ReadProcessorTimes();
    ASSERT_TRUE(T);
    // A process may be allowed fewer processors than the system has, so equality would be too
    // strict.
    EXPECT_GE(T->Processors, platform::AvailableProcessorCount());
    EXPECT_GE(platform::AvailableProcessorCount(), 1);
    EXPECT_GT(platform::ClockTicksPerSecond(), 0);

    EXPECT_EQ(platform::ReadSystemName().SystemName, "Linux");
    ASSERT_TRUE(platform::CpuidAvailable());
    platform::TCpuid Leaf0 = platform::Cpuid(0);
    // Leaf 0 reports the highest basic leaf in Eax.
    EXPECT_GE(Leaf0.Eax, 1u);
    // A leaf beyond that highest one must read as zero.
    EXPECT_EQ(platform::Cpuid(0xFFFF).Eax, 0u);
}

} // namespace
