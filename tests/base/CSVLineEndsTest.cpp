// The CSV reader's line ends: LF, CR LF and CR alone (old Mac editors) each end a line, in every
// character set, also where a CR LF pair is split between two buffer windows of the file class.

#include "base/uCSVFile.h"
#include "base/uFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class CSVLineEnds : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("csvlineends-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Write(const std::string& Bytes) {
        const fs::path P = Dir / "table.csv";
        std::ofstream(P, std::ios::binary) << Bytes;
        return P.string();
    }

    // The first field of every data line.
    std::vector<std::string> FirstFields(const std::string& FileName) {
        std::vector<std::string> Fields;
        TCSVFile Csv(2);
        EXPECT_TRUE(Csv.Open(FileName));
        while (!Csv.Eof()) {
            const TArrayOfString Line = Csv.ReadLine();
            if (!Line.empty() && !Line[0].empty()) Fields.push_back(Line[0] + "|" + Line[1]);
        }
        return Fields;
    }

    fs::path Dir;
};

TEST_F(CSVLineEnds, EachLineEndEndsALine) {
    const struct {
        const char* What;
        std::string Bytes;
    } Cases[] = {
        {"LF", "#h\n1,a\n2,b\n"},
        {"CR LF", "#h\r\n1,a\r\n2,b\r\n"},
        {"CR alone", "#h\r1,a\r2,b\r"},
        {"CR alone without a last one", "#h\r1,a\r2,b"},
        {"mixed, with empty lines", "#h\r\r\n1,a\n\r2,b\r\n\r"},
        {"UTF-8 mark, CR alone", "\xEF\xBB\xBF#h\r1,a\r2,b\r"},
        {"UTF-16 mark, CR alone", std::string("\xFF\xFE#\0h\0\r\0"
                                              "1\0,\0a\0\r\0"
                                              "2\0,\0b\0\r\0",
                                              24)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(FirstFields(Write(C.Bytes)), (std::vector<std::string>{"1|a", "2|b"}));
    }
}

// A CR at the very end of one buffer window and its LF at the start of the next count as one end.
TEST_F(CSVLineEnds, ACarriageReturnAndLineFeedAcrossTwoWindowsAreOneEnd) {
    std::string Bytes = "1," + std::string(static_cast<std::size_t>(FileBufferSize) - 3, 'x') + "\r\n2,b\r3,c\n";
    ASSERT_EQ(Bytes[static_cast<std::size_t>(FileBufferSize) - 1], '\r');
    const std::vector<std::string> Fields = FirstFields(Write(Bytes));
    ASSERT_EQ(Fields.size(), 3u);
    EXPECT_EQ(Fields[1], "2|b");
    EXPECT_EQ(Fields[2], "3|c");
}

// Other readers of the file class keep their rule: a CR is dropped, only LF ends a line.
TEST_F(CSVLineEnds, TheFileClassDropsCarriageReturnsUnlessAsked) {
    TFile File;
    ASSERT_TRUE(File.Open(Write("a\rb\r\nc\n"), fmReadOnly));
    std::string Line;
    ASSERT_TRUE(File.Readln(Line));
    EXPECT_EQ(Line, "ab");
    ASSERT_TRUE(File.Readln(Line));
    EXPECT_EQ(Line, "c");
    File.Close();
}

} // namespace
