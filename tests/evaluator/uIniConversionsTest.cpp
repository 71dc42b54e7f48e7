/*
 * Writes a small options file to the temporary directory, installs the evaluator's conversions and
 * reads the values back through TDIniFile. The conversions and the message hook are set globally,
 * so both are cleared at the end, and the reader's own block closes before the file is removed.
 */
#include "evaluator/uIniConversions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/uDIniFile.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"

namespace {

namespace fs = std::filesystem;

TEST(IniConversions, OptionsFileReadsNumbersDatesAndTimesThroughTheEvaluator) {
    const auto Name = (fs::temp_directory_path() / ("iniconv-" + std::to_string(::getpid()) + ".ini")).string();
    std::ofstream(Name, std::ios::binary) << "[C]\nx=2*3.5\nbad=1+\nzero=1/0\nd=2020-12-31\nwrong=2020-13-01\n"
                                             "t=12:30:15.25\ndt=2020-12-31 12:00:00\n";
    // Invalid dates are reported; keep the report off the test's output.
    SetMessageWindowHook([](const std::string&, const TArrayOfString&, bool, TMessageLevel, const TArrayOfString&, U2,
                            std::size_t) { return -1; });
    InstallIniConversions();
    {
        TDIniFile Ini(Name);
        EXPECT_EQ(Ini.ReadNum("C", "x", Extended(0)), 7);
        // Neither "1+" nor "1/0" yields a value, so both give the caller's default 9 and raise
        // nothing.
        EXPECT_EQ(Ini.ReadNum("C", "bad", Extended(9)), 9);
        EXPECT_EQ(Ini.ReadNum("C", "zero", Extended(9)), 9);
        EXPECT_EQ(Ini.ReadDate("C", "d", 1), EncodeDateTime({2020, 12, 31}));
        // An invalid date gives 0, not the caller's default of 1.
        EXPECT_EQ(Ini.ReadDate("C", "wrong", 1), 0);
        EXPECT_NEAR(Ini.ReadTime("C", "t", 0), (12 * 3600 + 30 * 60 + 15.25) / 86400.0, 1e-9);
        EXPECT_EQ(Ini.ReadDateTime("C", "dt", 0), EncodeDateTime({2020, 12, 31}) + 0.5);
        double D = 1;
        // With false RWNum reads: D goes from 1 to 7.
        Ini.RWNum("C", "x", D, false);
        EXPECT_EQ(D, 7);
    }
    SetIniConversions({});
    SetMessageWindowHook({});
    fs::remove(Name);
}

} // namespace
