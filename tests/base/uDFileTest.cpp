/*
 * Checks that TDFile saves itself periodically through the starter installed with
 * SetRepeatingCallStarter. The fake starter records the interval and the callback instead of
 * running a timer, so the test fires the save by hand. TCountingFile counts the RWData calls
 * rather than writing anything.
 */
#include "base/uDFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/uRepeatingCall.h"
#include "base/uWatch.h"
#include "tests/support/TempFolder.h"

namespace {

class TCountingFile : public TDFile {
public:
    using TDFile::TDFile;
    void RWData(bool Save) override { (Save ? Saves : Reads) += 1; }
    int Saves = 0;
    int Reads = 0;
};

class TFakeCall : public TRepeatingCall {
public:
    explicit TFakeCall(bool& Stopped) : FStopped(Stopped) {}
    // The destruction of the call object is what ends the repetition, so the flag shows that the
    // file let go of it.
    ~TFakeCall() override { FStopped = true; }

private:
    bool& FStopped;
};

TEST(DFile, ThePeriodicSaveRepeatsThroughTheInstalledStarterUntilTheFileGoes) {
    TTempFolder Folder;
    const std::string Name = Folder / "data.ini";
    std::vector<U4> Intervals;
    std::vector<std::function<void()>> Calls;
    bool Stopped = false;
    SetRepeatingCallStarter([&](U4 Interval, std::function<void()> Call) -> std::unique_ptr<TRepeatingCall> {
        Intervals.push_back(Interval);
        Calls.push_back(std::move(Call));
        return std::make_unique<TFakeCall>(Stopped);
    });
    {
        TCountingFile File(Name);
        ASSERT_EQ(Intervals, std::vector<U4>{60000});
        EXPECT_EQ(File.SaveInterval(), 60000u);
        EXPECT_EQ(File.Saves, 0); // nothing at once
        // Calls keeps the callback beyond the life of File, so it may be run only inside this
        // block.
        Calls[0]();
        Calls[0]();
        EXPECT_EQ(File.Saves, 2);
        EXPECT_EQ(File.Reads, 0);
        // Each save puts the file back on the watch list, once.
        ASSERT_EQ(WatchedFiles().size(), 1u);
        EXPECT_EQ(WatchedFiles()[0].FileName, Name);
        EXPECT_FALSE(Stopped);
    }
    EXPECT_TRUE(Stopped);
    EXPECT_TRUE(WatchedFiles().empty());

    // Without a starter (a program without an event loop) nothing repeats.
    SetRepeatingCallStarter({});
    // Intervals still holds one entry afterwards, as this file found no starter to ask.
    TCountingFile Quiet(Name);
    EXPECT_EQ(Intervals.size(), 1u);
    EXPECT_FALSE(StartRepeatingCall(10, [] {}));
}

} // namespace
