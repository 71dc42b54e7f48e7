/*
 * Checks how SplitCSVLine cuts one line into fields and how TCSVFile delivers the lines of a file.
 * The fixture writes exact bytes into a folder of the test's own and hands the path to Open; the
 * rows then come from ReadLine until Eof. The column count given to the reader decides whether
 * rows are padded and cut or keep the fields they have.
 */
#include "base/uCSVFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

class CSVFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("csvtest-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string Write(const std::string& Name, const std::string& Bytes) {
        const fs::path P = Dir / Name;
        std::ofstream(P, std::ios::binary) << Bytes;
        return P.string();
    }

    fs::path Dir;
};

struct SplitCase {
    const char* Line;
    int Columns;
    TArrayOfString Expected;
};

TEST(SplitCSVLine, SplitsLikeTheTables) {
    // Columns 3 pads "a,b" with an empty field and cuts the fourth one of "a,b,c,d"; 0 keeps the
    // number of fields found. A quote may open in the middle of a field and protects separators up
    // to its partner, and a doubled quote inside quotes gives one quote character.
    const SplitCase Cases[] = {
        {"a,b", 3, {"a", "b", ""}},
        {"a,b,c,d", 3, {"a", "b", "c"}},
        {"\"x,y\";z", 0, {"x,y", "z"}},
        {"a\"\"b", 0, {"ab"}},
        {"\"say \"\"hi\"\"\",x", 0, {"say \"hi\"", "x"}},
        {"a\tb;c,d", 0, {"a", "b", "c", "d"}},
        {"\"open, to the end", 0, {"open, to the end"}},
        {"a,", 0, {"a", ""}},
        {",,", 0, {"", "", ""}},
        {"ab\"c;d\"e", 0, {"abc;de"}},
        {"Größe;\"Über\"", 2, {"Größe", "Über"}},
        {"#remark,x", 0, {"#remark", "x"}},
    };
    for (const auto& C : Cases) EXPECT_EQ(SplitCSVLine(C.Line, C.Columns), C.Expected) << C.Line;
}

TEST_F(CSVFileTest, ReadsDataLinesAndSkipsEmptyAndRemarkLines) {
    const auto Name = Write("t.csv", "\xEF\xBB\xBF#Id,Name\r\n1,One\r\n\r\n2;\"T,wo\"\n#x\n3\tThree\r\n\r\n#end\r\n");
    TCSVFile Csv(2);
    ASSERT_TRUE(Csv.Open(Name));
    std::vector<TArrayOfString> Lines;
    while (!Csv.Eof()) Lines.push_back(Csv.ReadLine());
    // After the third data line an empty line and a remark are left, so Eof is still false. The
    // fourth ReadLine skips both, meets the end and returns two empty fields, which LineIndex does
    // not count: it stays at 3.
    const std::vector<TArrayOfString> Expected = {{"1", "One"}, {"2", "T,wo"}, {"3", "Three"}, {"", ""}};
    EXPECT_EQ(Lines, Expected);
    EXPECT_EQ(Csv.LineIndex(), 3);
    EXPECT_TRUE(Csv.Close());
    EXPECT_TRUE(Csv.Close()); // nothing open any more
}

TEST_F(CSVFileTest, AcceptRemarkReturnsRemarkLines) {
    const auto Name = Write("r.csv", "#Id,Name\n1,One");
    TCSVFile Csv(0);
    Csv.AcceptRemark = true;
    ASSERT_TRUE(Csv.Open(Name));
    EXPECT_EQ(Csv.ReadLine(), (TArrayOfString{"#Id", "Name"}));
    EXPECT_EQ(Csv.ReadLine(), (TArrayOfString{"1", "One"}));
    EXPECT_TRUE(Csv.Eof());
    EXPECT_EQ(Csv.ReadLine(), TArrayOfString{}); // column count 0: nothing at the end
    EXPECT_EQ(Csv.LineIndex(), 2);
}

TEST_F(CSVFileTest, MissingFileGivesEmptyLinesAndEof) {
    TCSVFile Csv(8);
    EXPECT_TRUE(Csv.Eof());
    // With no file open even eight columns give a row without fields, unlike the padded row at the
    // end of an open file.
    EXPECT_TRUE(Csv.ReadLine().empty());
    EXPECT_FALSE(Csv.Open((Dir / "missing.csv").string()));
    EXPECT_TRUE(Csv.Eof());
    EXPECT_TRUE(Csv.ReadLine().empty());
    EXPECT_TRUE(Csv.Close());
}

TEST_F(CSVFileTest, BinaryGarbageNeverCrashesAndKeepsTheColumnCount) {
    // The fixed seed makes the same 20000 bytes in every run, so a failure can be repeated.
    std::mt19937 Random(7);
    std::string Bytes(20000, '\0');
    for (auto& B : Bytes) B = static_cast<char>(Random());
    const auto Name = Write("g.csv", Bytes);
    TCSVFile Csv(8);
    ASSERT_TRUE(Csv.Open(Name));
    int Count = 0;
    while (!Csv.Eof()) {
        EXPECT_EQ(Csv.ReadLine().size(), 8u);
        ++Count;
    }
    EXPECT_GT(Count, 0);
}

} // namespace
