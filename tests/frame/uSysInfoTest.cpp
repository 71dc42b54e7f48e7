/*
 * Checks the system information figures, from fixed inputs wherever a result can be computed by
 * hand and by wide bounds where it comes from the running machine. Naming of systems and
 * processors is run over tables of versions and processor signatures. The usage and frequency
 * calculations take their counter values as arguments, so the tests can feed them zero, backward
 * and very large readings. The fixture resets the shared format settings, on which the separators
 * in the expected texts depend.
 */
#include "frame/uSysInfo.h"

#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "platform/os/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

class uSysInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = FormatSettings();
        FormatSettings() = TFormatSettings{};
    }
    void TearDown() override { FormatSettings() = Saved; }
    TFormatSettings Saved;
};

TEST_F(uSysInfoTest, OSNames) {
    struct Case {
        TOSVersionInfo OS;
        const char* Name;
    };
    // The build text keeps its space before the bracket when there is no service pack. In the
    // Windows 95 row just the low 16 bits of the build count: 0x03B6 is 950. The Linux row takes
    // its name from the last field.
    const Case Cases[] = {
        {{6, 1, 7601, VerPlatformWin32NT, "Service Pack 1", ""}, "Windows 7 (Build 6.1.7601 Service Pack 1)"},
        {{5, 0, 2195, VerPlatformWin32NT, "SP4", ""}, "Windows 2000 (Build 5.0.2195 SP4)"},
        {{5, 1, 2600, VerPlatformWin32NT, "", ""}, "Windows XP (Build 5.1.2600 )"},
        {{6, 0, 6000, VerPlatformWin32NT, "", ""}, "Windows Vista (Build 6.0.6000 )"},
        {{4, 0, 1381, VerPlatformWin32NT, "", ""}, "Windows NT (Build 4.0.1381 )"},
        {{4, 0, 0x040003B6, VerPlatformWin32Windows, "B", ""}, "Windows 95 (Build 4.0.950 B)"},
        {{4, 10, 2222, VerPlatformWin32Windows, "A", ""}, "Windows 98 (Build 4.10.2222 A)"},
        {{3, 1, 0, VerPlatformWin32s, "", ""}, "Win32 (Build 3.1.0 )"},
        {{4, 0, 0, VerPlatformWin32CE, "", ""}, "Windows CE (Build 4.0.0 )"},
        {{1, 0, 0, 7, "", ""}, "Unknown System 5 (Build 1.0.0 )"},
        {{6, 1, 0, VerPlatformLinux, "#1 SMP", "Linux"}, "Linux (Build 6.1.0 #1 SMP)"},
    };
    for (const Case& C : Cases) EXPECT_EQ(OSName(C.OS), C.Name);

    TOSVersionInfo Own = ReadOSVersion();
    // From here on the values come from the running system, so they are bounded and not compared
    // with fixed texts.
    EXPECT_EQ(Own.PlatformId, VerPlatformLinux);
    EXPECT_GE(Own.MajorVersion, 2u);
    EXPECT_LE(Own.CSDVersion.size(), 128u);
    EXPECT_TRUE(Windows98OrLater());
}

TEST_F(uSysInfoTest, ProcessorNames) {
    struct Case {
        const char* Vendor;
        U4 Family, Model;
        const char* Name;
    };
    // Vendor strings have twelve characters, hence the padded UMC one. Some rows end after the
    // vendor and keep its trailing space, others end in Unknown; the exact text is held in both
    // cases.
    const Case Cases[] = {
        {"AuthenticAMD", 5, 2, "AMD K5"},           {"AuthenticAMD", 5, 9, "AMD K6-III"},
        {"AuthenticAMD", 5, 12, "AMD Unknown"},     {"AuthenticAMD", 6, 1, "AMD Athlon"},
        {"AuthenticAMD", 6, 4, "AMD Thunderbird"},  {"AuthenticAMD", 6, 7, "AMD Duron"},
        {"AuthenticAMD", 15, 1, "AMD Unknown"},     {"GenuineIntel", 3, 0, "Intel "},
        {"GenuineIntel", 4, 3, "Intel i486DX2"},    {"GenuineIntel", 4, 5, "Intel Unknown"},
        {"GenuineIntel", 5, 7, "Intel Pentium"},    {"GenuineIntel", 5, 8, "Intel Pentium MMX"},
        {"GenuineIntel", 6, 5, "Intel Pentium II"}, {"GenuineIntel", 6, 8, "Intel Pentium III E"},
        {"GenuineIntel", 6, 14, "Intel Pentium 4"}, {"GenuineIntel", 6, 2, "Intel Dual Core"},
        {"GenuineIntel", 6, 15, "Intel Dual Core"}, {"GenuineIntel", 15, 6, "Intel Pentium(R) D CPU"},
        {"GenuineIntel", 15, 5, "Intel Pentium 4"}, {"GenuineIntel", 9, 0, "Intel Unknown"},
        {"CyrixInstead", 5, 0, "Cyrix "},           {"UMC UMC UMC ", 4, 0, "UMC "},
        {"HygonGenuine", 24, 0, "Unknown"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ProcessorTableName(C.Vendor, C.Family, C.Model), C.Name) << C.Vendor << C.Family << C.Model;

    TSysInfo Info;
    Info.CPUStr = "GenuineIntel";
    // Read by hex digit from the right: stepping 3, model 7, family 6.
    Info.CPU = 0x673;
    Info.LogicalProcessorCount = 4;
    EXPECT_EQ(ProcessorText(Info, "ignored"), "Intel Pentium III;Family: 6;Model: 7;Stepping: 3;Cores: 4");
    // A processor with extended fields is newer than the table: its own name and full model.
    Info.CPU = 0x50657;
    // Stepping 7, low model 5, family 6; the extended model digit 5 goes above the low one, 0x55,
    // which is 85.
    EXPECT_EQ(ProcessorText(Info, "Xeon(R) Gold"), "Xeon(R) Gold;Family: 6;Model: 85;Stepping: 7;Cores: 4");
    Info.CPUStr = "AuthenticAMD";
    Info.CPU = 0x00A20F10;
    FormatSettings().ListSeparator = ",";
    // Family 15 plus the extended 10 gives 25, and model digits 2 and 1 give 0x21, which is 33.
    // With no name from the processor the table's name is used, and the parts follow the list
    // separator set above.
    EXPECT_EQ(ProcessorText(Info, ""), "AMD Unknown,Family: 25,Model: 33,Stepping: 0,Cores: 4");
}

TEST_F(uSysInfoTest, FieldTexts) {
    // Usage is held in hundredths of a percent, so 10000 is the full load.
    EXPECT_EQ(CPUUsageText(1234), "12.34%");
    EXPECT_EQ(CPUUsageText(10000), "100.00%");
    EXPECT_EQ(HertzText(3000000000), "3,000,000,000 Hz");
}

TEST_F(uSysInfoTest, UsageSampling) {
    TCPUUsageMeter Meter;
    int Reads = 0;
    U8 Idle = 0;
    // Counts its calls, which lets the test see when the meter answers from its stored value.
    auto Read = [&] {
        ++Reads;
        return Idle;
    };
    // Counter at 1000 a second; idle time in 100-ns units.
    EXPECT_EQ(Meter.Sample(1000, 1000, 0, Read), 0);
    Idle = 2500000; // a quarter of one second idle
    // 1000 ticks are one second, or 10,000,000 idle units; 2,500,000 of them idle leaves 75
    // percent, 7500.
    EXPECT_EQ(Meter.Sample(2000, 1000, 0, Read), 7500);
    // Within the interval: the last value, nothing read.
    Idle = 0;
    // 100 ticks have passed, fewer than the interval of 500.
    EXPECT_EQ(Meter.Sample(2100, 1000, 500, Read), 7500);
    EXPECT_EQ(Reads, 2);
    // An idle figure that went back gives no new usage but a new start.
    EXPECT_EQ(Meter.Sample(3000, 1000, 0, Read), 7500);
    Idle = 20000000; // more idle than time: clamped
    // Measured from the new start at 3000, where idle was 0: 20,000,000 idle in 10,000,000 units
    // would be minus 100 percent.
    EXPECT_EQ(Meter.Sample(4000, 1000, 0, Read), 0);
    // A counter that went back restarts the interval there.
    EXPECT_EQ(Meter.Sample(100, 1000, 50, Read), 0);

    S4 A = GetCPUUsage(0);
    EXPECT_GE(A, 0);
    EXPECT_LE(A, 10000);
    // The interval of a hundred seconds makes both calls return the stored value, so they agree on
    // a busy machine too.
    EXPECT_EQ(GetCPUUsage(TimeCounterFrequency() * 100), GetCPUUsage(TimeCounterFrequency() * 100));
}

TEST_F(uSysInfoTest, FrequencyFigures) {
    S8 F = -1, P = -1;
    // No time has passed, so both figures become 0 instead of a division by zero.
    FrequencyFromSample(1000, 0, 1000000000, F, P);
    EXPECT_EQ(F, 0);
    EXPECT_EQ(P, 0);
    FrequencyFromSample(30000000, 10000000, 1000000000, F, P);
    // 10,000,000 ticks at 1,000,000,000 a second are 10 ms; 30,000,000 cycles in that time make 3
    // GHz.
    EXPECT_EQ(F, 3000000000);
    EXPECT_EQ(P, 1677721600);
    // A long run at a nanosecond counter leaves 64 bits in the product.
    FrequencyFromSample(300000000000, 100000000000, 1000000000, F, P);
    // Cycles times counter frequency is 3e20, while 64 bits end near 1.8e19.
    EXPECT_EQ(F, 3000000000);
    FrequencyFromSample(2, 3, 1, F, P);
    // Two thirds is rounded to the nearest whole number, not cut to 0.
    EXPECT_EQ(F, 1);

    // The argument is a power of two, and -1, no selection, counts as 14: 2^14 is 16384.
    EXPECT_EQ(MeasureTableEntries(-1), 16384u);
    EXPECT_EQ(MeasureTableEntries(14), 16384u);
    EXPECT_EQ(MeasureTableEntries(0), 1u);
    TArrayOfString Sizes = MeasureTableSizes(U8(1) << 30);
    ASSERT_EQ(Sizes.size(), 27u);
    // Index 14 means 16384 entries and shows as 65536 bytes, so an entry takes four.
    EXPECT_EQ(Sizes[14], ByteSizeToText(65536, ofDisplay));
    // 16384 times the memory adds a single size to the list, so its length has an upper bound.
    EXPECT_EQ(MeasureTableSizes(U8(16) << 40).size(), 28u);
}

TEST_F(uSysInfoTest, LiveRecordIsPlausible) {
    TSysInfo& Info = SysInfo();
    EXPECT_EQ(Info.CPUStr.size(), 12u);
    EXPECT_NE(Info.CPUStr, std::string(12, ' '));
    EXPECT_EQ(Info.LogicalProcessorCount, platform::AvailableProcessorCount());
    EXPECT_GT(Info.PerformanceFrequency, 0u);
    RefreshSysInfo(Info);
    // The bounds from here on are wide enough for very different machines and catch a missing
    // value or a wrong unit.
    EXPECT_GT(Info.MS.TotalPhys, 64ull << 20);
    EXPECT_LE(Info.MS.AvailPhys, Info.MS.TotalPhys);
    EXPECT_LE(Info.MS.MemoryLoad, 100u);
    EXPECT_LE(Info.CPUUsage, 10000);
    EXPECT_GT(Info.CPUFrequency, 100000000);
    EXPECT_LT(Info.CPUFrequency, 10000000000);
    EXPECT_GT(Info.CPUPower, 0);
}

} // namespace
