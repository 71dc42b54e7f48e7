// The shipped programs read no test variable: none of the fault points' variable names is in
// their files (the names a test build reads are, which shows the scan finds them).

#include "tests/renovo/RenovoRun.h"

namespace {

using renovo_test::FaultVariables;

// The variable names, and the prefixes that any new one would carry.
TArrayOfString NamesToFind() {
    TArrayOfString Names = FaultVariables();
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
    for (const std::string& Name : FaultVariables()) EXPECT_NE(TestBuild.find(Name), std::string::npos) << Name;
}

} // namespace
