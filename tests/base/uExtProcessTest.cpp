/*
 * Runs real child processes through RunProcessAndWait and checks the returned code, the messages
 * shown and the lines logged. The fixture puts a log file and a message hook in place for each
 * test, so both can be read back afterwards. ArgumentsToText, which renders a command line as
 * text, is tested without a process.
 */
#include "base/uExtProcess.h"

#include <gtest/gtest.h>
#include <memory>

#include "base/uLog.h"
#include "base/uMsg.h"
#include "tests/support/TempFolder.h"

namespace {

// Captures the log and every message of one test.
class ExtProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMainLog(std::make_unique<TLog>(Folder / "test.log", mlDebug, true));
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                                    const TArrayOfString&, U2, std::size_t) {
            Messages.push_back({Level, ReplaceParams(Text, Params)});
            return -1;
        });
    }
    // The hook holds a pointer to this fixture and the log writes into Folder, so both must go
    // before the fixture is destroyed.
    void TearDown() override {
        SetMessageWindowHook({});
        SetMainLog(nullptr);
    }
    std::string Log() {
        // Lines still buffered would be missing from the file.
        MainLog()->Flush();
        return ReadAll(MainLog()->FileName());
    }

    TTempFolder Folder;
    std::vector<std::pair<TMessageLevel, std::string>> Messages;
};

TEST_F(ExtProcessTest, MissingProgramIsReportedAndGivesMinusOne) {
    EXPECT_EQ(RunProcessAndWait({"/no/such/program", "x"}, Folder.Path(), 0), -1);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].first, mlError);
    EXPECT_NE(Messages[0].second.find("Error Code 2 - "), std::string::npos) << Messages[0].second;
    EXPECT_NE(Messages[0].second.find("/no/such/program x"), std::string::npos);
    std::string Log = this->Log();
    EXPECT_NE(Log.find("CreateProcess: /no/such/program x"), std::string::npos);
    // No process ran, so there is no exit code to log.
    EXPECT_EQ(Log.find("ExitCode: "), std::string::npos);
}

TEST_F(ExtProcessTest, ExitCodesAreReturnedAndLogged) {
    struct Case {
        const char* Script;
        int Code;
        std::size_t MessageCount;
    };
    // A child ended by a signal gives 128 plus its number: 128 + 9 = 137. The case must stay last,
    // since its message is checked after the loop and "ExitCode: 1" would also be found in
    // "ExitCode: 137".
    const Case Cases[] = {{"exit 0", 0, 0}, {"exit 1", 1, 0}, {"exit 2", 2, 0}, {"kill -9 $$", 137, 1}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Script);
        Messages.clear();
        EXPECT_EQ(RunProcessAndWait({"sh", "-c", C.Script}, Folder.Path(), 0), C.Code);
        EXPECT_EQ(Messages.size(), C.MessageCount);
        EXPECT_NE(Log().find("ExitCode: " + std::to_string(C.Code)), std::string::npos);
    }
    EXPECT_NE(Messages.at(0).second.find("Terminated by signal 9"), std::string::npos);
}

TEST_F(ExtProcessTest, RunsInTheGivenFolder) {
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", "echo here > mark.txt"}, Folder.Path(), 0), 0);
    EXPECT_EQ(ReadAll(Folder / "mark.txt"), "here\n");
}

TEST(ExtProcess, ArgumentsToText) {
    EXPECT_EQ(ArgumentsToText({"/usr/bin/7z", "x", "-bd", "-y", "/tmp/a b/~p.zip"}),
              "/usr/bin/7z x -bd -y \"/tmp/a b/~p.zip\"");
    // An empty argument is quoted, or it would vanish from the text.
    EXPECT_EQ(ArgumentsToText({"a", ""}), "a \"\"");
}

} // namespace
