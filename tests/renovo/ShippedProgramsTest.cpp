// The shipped programs read no test variable: none of the fault points' variable names is in
// their files (the names a test build reads are, which shows the scan finds them).

#include "tests/renovo/RenovoRun.h"

#include <gtest/gtest-spi.h>

namespace {

// The variable names, and the prefixes that any new one would carry.
TArrayOfString NamesToFind() {
    TArrayOfString Names = test::FaultVariables();
    Names.push_back("RENOVO_TEST_");
    Names.push_back("WEBUPDATE_TEST_");
    return Names;
}

TEST(ShippedPrograms, HoldNoTestVariable) {
    for (const std::string Program : {"renovo", "bmi"}) {
        const std::string File = std::string(RENOVO_BIN_DIR) + "/" + Program;
        SCOPED_TRACE(File);
        const std::string Bytes = ReadAll(File);
        ASSERT_GT(Bytes.size(), 100000u) << "not built";
        for (const std::string& Name : NamesToFind()) EXPECT_EQ(Bytes.find(Name), std::string::npos) << Name;
    }
    const std::string TestBuild = ReadAll(renovo_test::TestBuildProgram());
    ASSERT_GT(TestBuild.size(), 100000u) << "the test build is not built";
    for (const std::string& Name : test::FaultVariables()) EXPECT_NE(TestBuild.find(Name), std::string::npos) << Name;
}

// A run given a test variable that the registry does not read fails the test instead of running the
// program without the fault it names.
TEST(FaultVariables, AnUnknownNameFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(test::ExpectKnownFaultVariables({"RENOVO_TEST_KILL_AT_STEPS=2"}),
                            "RENOVO_TEST_KILL_AT_STEPS is no variable of the fault registry");
    EXPECT_NONFATAL_FAILURE(test::ExpectKnownFaultVariables({"WEBUPDATE_TEST_SECONDS=1"}),
                            "no variable of the fault registry");
    test::ExpectKnownFaultVariables({"RENOVO_TEST_KILL_AT_STEP=2", "DISPLAY=:9", "-u"});
    EXPECT_TRUE(test::SetsFaultVariable({"RENOVO_TEST_RENAME_FAULT=1:0:1"}));
    EXPECT_FALSE(test::SetsFaultVariable({"RENOVO_TEST_RENAME_FAULTS=1:0:1", "HOME=/x"}));
}

} // namespace
