#include "renovo/uStatusFile.h"

#include <gtest/gtest.h>

#include "base/uMsg.h"
#include "base/uWatch.h"
#include "renovo/uCore.h"
#include "renovo/uUnraisedInstalls.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr const char* StatusHeader = "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";

// Lines written by hand into the status file and the record of unraised installs, which both
// keep a fixed number of fields per line.
class HandWrittenStatusRows : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeTestFolders();
        Applications().clear();
        LastStatusFileName() = Folder / "LastStatus.csv";
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                                    const TArrayOfString&, U2, std::size_t) {
            Said.push_back((Level == mlWarning ? "W: " : "?: ") + ReplaceParams(Text, Params));
            return -1;
        });
    }
    void TearDown() override {
        SetMessageWindowHook({});
        for (const TWatchedFile& Watched : WatchedFiles())
            if (Watched.FileName.starts_with(Folder.Path())) RemoveWatchedFile(Watched.FileName);
        Applications().clear();
        LastStatusFileName().clear();
    }
    TMyApplication& Add(S4 Id) {
        TMyApplication A;
        A.Id = Id;
        A.Name = "App " + std::to_string(Id);
        A.ExeFileName = "/nowhere/app" + std::to_string(Id);
        Applications().push_back(A);
        return Applications().back();
    }

    TTempFolder Folder;
    std::vector<std::string> Said;
};

// A line that does not hold the six fields is not read into its row (a short one would otherwise
// read its missing fields as empty, a long one lose what follows the sixth): one warning names
// each such row with its number of fields, and a write keeps the line as it stands. Empty fields
// after the sixth (a spreadsheet's padding) carry nothing and are read.
TEST_F(HandWrittenStatusRows, AStatusLineWithoutItsSixFieldsIsNamedNotReadAndKept) {
    for (S4 Id : {1, 2, 3, 4}) Add(Id);
    const std::string Short = "\"2\",\"Auto\"\r\n";
    const std::string Long = "\"3\",\"Manual\",\"1.0.0.0\",\"2.0.0.0\",\"5\",\"\",\"note\"\r\n";
    WriteAll(LastStatusFileName(), std::string(StatusHeader) + "\"1\",\"Auto\",\"1.0.0.0\",\"2.0.0.0\",\"5\",\"\"\r\n" +
                                       Short + Long + "\"4\",\"Disabled\",\"N/A\",\"N/A\",\"9\",\"\",,\r\n");
    ReadLastStatus(LastStatusFileName());
    ASSERT_EQ(Said.size(), 1u) << ::testing::PrintToString(Said);
    EXPECT_EQ(Said[0], "W: '" + LastStatusFileName() +
                           "': 2 rows do not have the 6 fields of a line of this file (Id, UpdateMode, Local Version, "
                           "Remote Version, Size, Updated): row 2 (2 fields), row 3 (7 fields); they are not read and "
                           "stay in the file as they are. Correct or remove them.");
    const std::vector<TMyApplication>& Rows = Applications();
    EXPECT_EQ(Rows[0].UpdateMode, umAuto);
    EXPECT_EQ(Rows[1].UpdateMode, umUnknown) << "the short line is not read";
    EXPECT_EQ(Rows[2].UpdateMode, umUnknown) << "the long line is not read";
    EXPECT_EQ(Rows[2].Size, 0);
    EXPECT_EQ(Rows[3].UpdateMode, umDisabled) << "padding after the sixth field is read";
    EXPECT_EQ(Rows[3].Size, 9);

    Applications()[0].Size = 6;
    ASSERT_TRUE(WriteLastStatus(LastStatusFileName()));
    const std::string After = ReadAll(LastStatusFileName());
    EXPECT_NE(After.find("\"1\",\"Auto\",\"1.0.0.0\",\"2.0.0.0\",\"6\",\"\"\r\n"), std::string::npos) << After;
    EXPECT_NE(After.find("\r\n" + Short), std::string::npos) << After;
    EXPECT_NE(After.find("\r\n" + Long), std::string::npos) << After;

    // One such row is named alone; the rewritten file reads back with only it named.
    Said.clear();
    ReadLastStatus(LastStatusFileName());
    ASSERT_EQ(Said.size(), 1u) << ::testing::PrintToString(Said);
    EXPECT_NE(Said[0].find("2 rows do not have the 6 fields"), std::string::npos) << Said[0];
    WriteAll(LastStatusFileName(), std::string(StatusHeader) + Short);
    Said.clear();
    ReadLastStatus(LastStatusFileName());
    ASSERT_EQ(Said.size(), 1u) << ::testing::PrintToString(Said);
    EXPECT_EQ(Said[0], "W: Row '1' of '" + LastStatusFileName() +
                           "' has 2 fields, not the 6 of a line of this file (Id, UpdateMode, Local Version, Remote "
                           "Version, Size, Updated); it is not read and stays in the file as it is. Correct or remove "
                           "it.");
}

// The record of unraised installs keeps five fields a line: a row with another number of fields is
// no record, is named when the record is read, and stays as it is when a change of the record
// rewrites the file.
TEST_F(HandWrittenStatusRows, AnUnraisedInstallRowWithoutItsFiveFieldsIsNamedAndKept) {
    const std::string FileName = UnraisedInstallsFileName();
    ASSERT_EQ(FileName, Folder / "UnraisedInstalls.csv");
    const std::string FieldNames = " (Program, Published Version, Installed Version, Address, Version Source); it is "
                                   "not read and stays in the file as it is. Correct or remove it.";
    const struct {
        const char* Row;
        std::string Warning; // after "W: Row '2' of '<file>' "
    } Cases[] = {
        {"\"/opt/b/app\",\"1.3.0.0\",\"1.2.3.4\",\"http://x/b/app.zip\"",
         "has 4 fields, not the 5 of a line of this file" + FieldNames},
        {"\"/opt/c/app\",\"1.3.0.0\",\"1.2.3.4\",\"http://x/c/app.zip\",\"program\",\"more\"",
         "has 6 fields, not the 5 of a line of this file" + FieldNames},
    };
    const std::string Good = "\"/opt/a/app\",\"1.3.0.0\",\"1.2.3.4\",\"http://x/a/app.zip\",\"program\"\r\n";
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Row);
        Said.clear();
        WriteAll(FileName,
                 "#Program,Published Version,Installed Version,Address,Version Source\r\n" + Good + C.Row + "\r\n");
        const std::vector<TUnraisedInstall> Records = ReadUnraisedInstalls(FileName);
        ASSERT_EQ(Records.size(), 1u);
        EXPECT_EQ(Records[0].Program, "/opt/a/app");
        EXPECT_EQ(Records[0].Source, "program");
        ASSERT_EQ(Said.size(), 1u) << ::testing::PrintToString(Said);
        EXPECT_EQ(Said[0], "W: Row '2' of '" + FileName + "' " + C.Warning);

        // Removing the only record keeps the file for the row that is none.
        Said.clear();
        ASSERT_TRUE(ChangeUnraisedInstall("/opt/a/app", nullptr));
        EXPECT_TRUE(Said.empty()) << ::testing::PrintToString(Said);
        const std::string After = ReadAll(FileName);
        EXPECT_EQ(After.find("/opt/a/app"), std::string::npos) << After;
        const std::string Kept = C.Row;
        EXPECT_NE(After.find(Kept.substr(0, Kept.find(",\"1.3"))), std::string::npos) << After;
        EXPECT_TRUE(ReadUnraisedInstalls(FileName, TRowProblems::Quiet).empty());
    }
}

} // namespace
