#include "frame/Statistics.h"

#include "base/TempFolder.h"
#include "base/uDIniFile.h"
#include "base/uFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        StatisticsTickSource() = [this] { return Tick; };
        Tick = 5000;
        ResetStatistics();
    }
    void TearDown() override {
        StatisticsTickSource() = nullptr;
        ReadCount = 0;
        ReadBytes = 0;
        WriteCount = 0;
        WriteBytes = 0;
    }

    // One run of the program: start (read), Ms milliseconds of work, end (write and save).
    void Run(S8 Ms, const std::function<void()>& During = {}) {
        ResetStatistics();
        auto Ini = std::make_unique<TDIniFile>(Folder / "Program.ini");
        RWStatistics(Ini.get(), false);
        Tick += static_cast<U8>(Ms);
        if (During) During();
        RWStatistics(Ini.get(), true);
        ASSERT_TRUE(Ini->Save());
    }

    U8 Tick = 0;
    TTempFolder Folder;
};

TEST_F(StatisticsTest, RunsCountAndRunTimeAccumulateAcrossRuns) {
    Run(1500);
    EXPECT_EQ(GetRunCount(), 1u);
    EXPECT_TRUE(IsFirstRun());
    EXPECT_EQ(GetTotalRunTime(), 1500);

    Run(2250);
    EXPECT_EQ(GetRunCount(), 2u);
    EXPECT_FALSE(IsFirstRun());
    EXPECT_EQ(GetTotalRunTime(), 3750);

    TDIniFile Ini(Folder / "Program.ini");
    EXPECT_EQ(Ini.ReadString("Statistics", "RunCount", ""), "2");
    EXPECT_EQ(Ini.ReadString("Statistics", "RunTime", ""), "3750");
    EXPECT_TRUE(Ini.ValueExists("Statistics", "Version"));
}

TEST_F(StatisticsTest, PeriodicSavesDoNotCountTheRunTwice) {
    auto Ini = std::make_unique<TDIniFile>(Folder / "Program.ini");
    RWStatistics(Ini.get(), false);
    Tick += 1000;
    RWStatistics(Ini.get(), true);
    Tick += 1000;
    RWStatistics(Ini.get(), true);
    EXPECT_EQ(GetTotalRunTime(), 2000);
    EXPECT_EQ(GetNowRunTime(), 2000);
    EXPECT_EQ(Ini->ReadString("Statistics", "RunTime", ""), "2000");
    EXPECT_EQ(GetRunCount(), 1u);
}

TEST_F(StatisticsTest, FileCountersAreKeptAcrossRuns) {
    // The options file's own reading and writing counts as well, so the stored
    // values are at least what the run set.
    Run(10, [] {
        ReadCount = 3;
        ReadBytes = 5000000000;
        WriteCount = 4;
        WriteBytes = 70;
    });
    TDIniFile Ini(Folder / "Program.ini");
    const std::string Stored[] = {
        Ini.ReadString("Statistics", "ReadCount", ""), Ini.ReadString("Statistics", "ReadBytes", ""),
        Ini.ReadString("Statistics", "WriteCount", ""), Ini.ReadString("Statistics", "WriteBytes", "")};
    EXPECT_EQ(Stored[0], "3");
    EXPECT_EQ(Stored[1], "5000000000");
    EXPECT_GE(std::stoull(Stored[2]), 4u);
    EXPECT_GE(std::stoull(Stored[3]), 70u);

    // The next run goes on from the stored counts.
    ReadCount = 0;
    ReadBytes = 0;
    WriteCount = 0;
    WriteBytes = 0;
    ResetStatistics();
    RWStatistics(&Ini, false);
    EXPECT_EQ(std::to_string(ReadCount.load()), Stored[0]);
    EXPECT_EQ(std::to_string(ReadBytes.load()), Stored[1]);
    EXPECT_EQ(std::to_string(WriteCount.load()), Stored[2]);
    EXPECT_EQ(std::to_string(WriteBytes.load()), Stored[3]);
}

TEST_F(StatisticsTest, WithoutOptionsFileTheRunIsTheFirst) {
    RWStatistics(nullptr, false);
    EXPECT_EQ(GetRunCount(), 1u);
    EXPECT_TRUE(IsFirstRun());
    Tick += 700;
    RWStatistics(nullptr, true);
    EXPECT_EQ(GetTotalRunTime(), 700);
}

TEST_F(StatisticsTest, DamagedValuesKeepTheirStartValues) {
    WriteAll(Folder / "Program.ini", "\r\n[Statistics]\r\nRunCount=many\r\nRunTime=-\r\n");
    auto Ini = std::make_unique<TDIniFile>(Folder / "Program.ini");
    RWStatistics(Ini.get(), false);
    EXPECT_EQ(GetRunCount(), 1u);
    EXPECT_EQ(GetTotalRunTime(), 0);
}

} // namespace
