/*
 * Plays runs of the program against an options file and checks the run count, run time and file
 * counters. RWStatistics reads with false at the start of a run and writes with true at its end or
 * in between. The statistics live in process-wide state, so ResetStatistics stands for a new
 * process, and time moves when a test adds to Tick. Values reach the disk when the TDIniFile is
 * saved, which is why several tests open the file again to check them.
 */
#include "frame/Statistics.h"

#include "base/uDIniFile.h"
#include "base/uFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads the member at each call, so adding to Tick passes time without waiting.
        // It starts at 5000 rather than 0, so a run time taken from the bare tick instead of a
        // difference would show.
        StatisticsTickSource() = [this] { return Tick; };
        Tick = 5000;
        ResetStatistics();
    }
    void TearDown() override {
        // The clock function holds this, so it must not outlive the fixture.
        StatisticsTickSource() = nullptr;
        // These counters are global and a test may have set them; zeroed, they do not leak into
        // the next one.
        ReadCount = 0;
        ReadBytes = 0;
        WriteCount = 0;
        WriteBytes = 0;
    }

    // One run of the program: start (read), Ms milliseconds of work, end (write and save).
    void Run(S8 Ms, const std::function<void()>& During = {}) {
        // Tick is not set back, so a second run starts at a later time, as a real one would.
        ResetStatistics();
        auto Ini = std::make_unique<TDIniFile>(Folder / "Program.ini");
        RWStatistics(Ini.get(), false);
        Tick += static_cast<U8>(Ms);
        // Comes after the start read, so values set here are not changed by the stored ones being
        // taken in.
        if (During) During();
        RWStatistics(Ini.get(), true);
        // A failed ASSERT leaves Run but not the test that called it.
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
    // 1500 from the first run plus 2250 from this one.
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
    // The second save must replace the run's share, not add to it: adding 1000 and then 2000 would
    // give 3000.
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
        // Larger than 32 bits can hold, so a narrower counter or conversion on the way would show.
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
    // Ini was loaded before the counters are zeroed, so its own reading does not disturb the exact
    // comparisons below.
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

// The run's count and time reach the file once, whatever happens between the start and the end:
// periodic saves, a reload after an outside change (answered Yes), another run that saved its own
// count meanwhile.
TEST_F(StatisticsTest, ReloadsAndOtherRunsCountThisRunOnce) {
    const std::string File = Folder / "Program.ini";
    const auto OtherRun = [&] {
        // Another process of the program that ran 200 ms and saved, merging as the store does.
        TDIniFile Other(File);
        Other.MarkCounter("Statistics", "RunCount");
        Other.MarkCounter("Statistics", "RunTime");
        // Adds this process's own share, one run and 200 ms, to what the file holds at that
        // moment.
        Other.WriteNum("Statistics", "RunCount", Other.ReadNum("Statistics", "RunCount", S8{0}) + 1);
        Other.WriteNum("Statistics", "RunTime", Other.ReadNum("Statistics", "RunTime", S8{0}) + 200);
        ASSERT_TRUE(Other.Save());
    };
    const auto OutsideEdit = [&] {
        TDIniFile Other(File);
        // Changes the file but not the statistics, so the expected numbers stay the same.
        Other.WriteString("Options", "Edited", "1");
        ASSERT_TRUE(Other.Save());
    };
    enum TStep { Work, PeriodicSave, Reload, Other, Edit };
    // The file starts with 100 runs and 1000 ms. This run adds 1 and 1000 ms for each Work, the
    // other run 1 and 200 ms. With three Works and another run that is 102 runs and 1000 + 3000 +
    // 200 = 4200 ms.
    const struct {
        const char* Name;
        std::vector<TStep> Steps;
        U4 RunCount;
        S8 RunTime;
    } Cases[] = {
        {"a reload after a periodic save", {Work, PeriodicSave, Edit, Reload, Work}, 101, 3000},
        {"a reload before any save", {Work, Edit, Reload, Work}, 101, 3000},
        {"two reloads between saves", {Work, PeriodicSave, Edit, Reload, Work, PeriodicSave, Reload, Work}, 101, 4000},
        {"another run, then a reload", {Work, PeriodicSave, Other, Reload, Work}, 102, 3200},
        {"another run between two periodic saves", {Work, PeriodicSave, Other, Work, PeriodicSave, Work}, 102, 4200},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Written anew for each case, so no case builds on the totals of the one before.
        WriteAll(File, "\xEF\xBB\xBF\r\n[Statistics]\r\nRunCount=100\r\nRunTime=1000\r\n");
        ResetStatistics();
        auto Ini = std::make_unique<TDIniFile>(File);
        const TRWOptions Procedure(
            Ini.get(), [](void* Object, bool Save) { RWStatistics(static_cast<TDIniFile*>(Object), Save); });
        Ini->RegisterRW(Procedure);
        // No step has run yet, so registering must already have called the procedure to read: 100
        // stored runs plus this one.
        EXPECT_EQ(GetRunCount(), 101u);
        for (TStep Step : C.Steps) {
            switch (Step) {
            case Work: Tick += 1000; break;
            case PeriodicSave: Ini->RWData(true); break;
            case Reload: Ini->RWData(false); break;
            case Other: OtherRun(); break;
            case Edit: OutsideEdit(); break;
            }
        }
        // Every case ends with Work and no save after it. Its 1000 ms reach the file only if
        // unregistering has the procedure write once more, so this must come before Save.
        Ini->UnregisterRW(Procedure);
        ASSERT_TRUE(Ini->Save());
        Ini.reset();
        TDIniFile Stored(File);
        EXPECT_EQ(Stored.ReadString("Statistics", "RunCount", ""), std::to_string(C.RunCount));
        EXPECT_EQ(Stored.ReadString("Statistics", "RunTime", ""), std::to_string(C.RunTime));
    }
}

TEST_F(StatisticsTest, WithoutOptionsFileTheRunIsTheFirst) {
    // Without a file there is nothing to add to, so the run counts as number 1 and the total is
    // this run's time alone.
    RWStatistics(nullptr, false);
    EXPECT_EQ(GetRunCount(), 1u);
    EXPECT_TRUE(IsFirstRun());
    Tick += 700;
    RWStatistics(nullptr, true);
    EXPECT_EQ(GetTotalRunTime(), 700);
}

TEST_F(StatisticsTest, DamagedValuesKeepTheirStartValues) {
    // Neither value is a number. Both must count as 0 instead of failing the read, which leaves
    // this run as the first.
    WriteAll(Folder / "Program.ini", "\r\n[Statistics]\r\nRunCount=many\r\nRunTime=-\r\n");
    auto Ini = std::make_unique<TDIniFile>(Folder / "Program.ini");
    RWStatistics(Ini.get(), false);
    EXPECT_EQ(GetRunCount(), 1u);
    EXPECT_EQ(GetTotalRunTime(), 0);
}

} // namespace
