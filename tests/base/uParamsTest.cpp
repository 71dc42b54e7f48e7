/*
 * Feeds whole command lines to ReadCommandLine and checks where each argument ends up: with a
 * registered handler, in a posted message, or in the log. Record registers a handler that adds its
 * value to Got, while Script collects the posted messages, so a test compares those two and often
 * the returned bool as well. Registered parameters and hooks outlive a single test, so the fixture
 * empties the registry before and after each one. A test that sets the help hook or the main log
 * takes it away again itself.
 */
#include "base/uParams.h"

#include "base/uFiles.h"
#include "base/uLog.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override { UnregisterAllParams(); }
    void TearDown() override {
        UnregisterAllParams();
        // These hooks may hold lambdas that refer to a test's local counters, so they must be gone
        // before another test reads a command line.
        SetMinimizeMainFormHook(nullptr);
        SetTerminateApplicationHook(nullptr);
    }
    // Registers Name and records the values it gets.
    void Record(const std::string& Name) {
        // The handler keeps its own copy of Name but just a pointer to the fixture, so it has to
        // be unregistered before the fixture is destroyed; TearDown sees to that.
        RegisterParam(Name, Name + " description",
                      [this, Name](const std::string& V) { Got.push_back(Name + "=" + V); });
    }
    // One "Name=value" entry per handler call in call order, so a single comparison shows which
    // handlers ran, with what and in which order.
    std::vector<std::string> Got;
    TMessageScript Script;
};

TEST_F(ParamsTest, ArgumentsReachTheirHandler) {
    Record("Log");
    Record("Minimized");
    // The switch prefix is dropped, letter case is ignored, and one "=" between name and value is
    // removed if present: "LOG3" gives "3" and "-log==x" gives "=x", which Record writes as
    // "Log==x". A lone unknown character or a bare prefix is passed over without a message.
    const struct {
        const char* Line;
        std::vector<std::string> Expected;
    } Cases[] = {
        {"prog -log=3", {"Log=3"}},
        {"prog /Log=3", {"Log=3"}},
        {"prog LOG3", {"Log=3"}},
        {"prog Minimizedxyz", {"Minimized=xyz"}},
        {"prog \"-log=a b\"", {"Log=a b"}},
        {"prog -log=\"a b\"", {"Log=a b"}},
        {"prog  -log==x   -minimized", {"Log==x", "Minimized="}},
        {"-log=1", {}}, // the first token is the program
        {"prog x", {}},
        {"prog - /", {}},
    };
    for (const auto& C : Cases) {
        Got.clear();
        ReadCommandLine(C.Line);
        EXPECT_EQ(Got, C.Expected) << C.Line;
    }
    EXPECT_TRUE(Script.Posted.empty());
}

TEST_F(ParamsTest, UnknownArgumentsWarn) {
    Record("Log");
    ReadCommandLine("prog xy -zz");
    ASSERT_EQ(Script.Posted.size(), 2u);
    EXPECT_EQ(Script.Posted[0].Text, "Illegal %1 command line parameter.");
    EXPECT_EQ(Script.Posted[0].Params, (TArrayOfString{"xy"}));
    EXPECT_EQ(Script.Posted[0].Level, mlWarning);
    // Quoted as typed, prefix and all.
    EXPECT_EQ(Script.Posted[1].Params, (TArrayOfString{"-zz"}));
}

TEST_F(ParamsTest, HelpIsAskedForInTheUsualWaysAndRefusalsAreQuotedAsTyped) {
    Record("Log");
    RegisterDefaultParams();
    int Helps = 0;
    // The hook refers to the local Helps and the fixture does not reset it, so it is set back to
    // null before the test ends.
    SetParamHelpHook([&](const std::string&) { ++Helps; });
    // A double dash is accepted for help but not for Log: "--log=3" is refused although "-log=1"
    // is taken. One refused argument is enough to make the result for the whole line false.
    const struct {
        const char* Line;
        int Helps;
        bool Accepted;
        TArrayOfString Refused;
    } Cases[] = {
        {"prog --help", 1, true, {}},
        {"prog --HELP", 1, true, {}},
        {"prog -h", 1, true, {}},
        {"prog /h", 1, true, {}},
        {"prog -?", 1, true, {}},
        {"prog /?", 1, true, {}},
        {"prog help -Help", 2, true, {}},
        {"prog --helpme", 0, false, {"--helpme"}},
        {"prog --log=3", 0, false, {"--log=3"}},
        {"prog -hx", 0, false, {"-hx"}},
        {"prog \"-x y\"", 0, false, {"-x y"}},
        {"prog xy -log=1", 0, false, {"xy"}},
        {"prog -log=1", 0, true, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Line);
        Helps = 0;
        Script.Posted.clear();
        EXPECT_EQ(ReadCommandLine(C.Line), C.Accepted);
        EXPECT_EQ(Helps, C.Helps);
        TArrayOfString Refused;
        for (const TPostedMessage& M : Script.Posted) {
            EXPECT_EQ(M.Text, "Illegal %1 command line parameter.");
            Refused.insert(Refused.end(), M.Params.begin(), M.Params.end());
        }
        EXPECT_EQ(Refused, C.Refused);
    }
    SetParamHelpHook(nullptr);
}

TEST_F(ParamsTest, HelpAloneIsAskedForWhereNoOtherParameterIsKnown) {
    Record("AutoUpdate");
    RegisterHelpParam();
    std::string Shown;
    SetParamHelpHook([&](const std::string& Text) { Shown = Text; });
    EXPECT_TRUE(ReadCommandLine("prog AutoUpdate -h"));
    SetParamHelpHook(nullptr);
    EXPECT_EQ(Shown, ParamHelpText());
    EXPECT_EQ(Shown, "Parameter\tDescription\n" + std::string(78, '-') +
                         "\nAutoUpdate\t\tAutoUpdate description\nHelp\t\tDisplays this help dialog\n.");
    EXPECT_TRUE(Script.Posted.empty());
    // Exit is unknown here because RegisterHelpParam adds Help without the other default
    // parameters.
    EXPECT_FALSE(ReadCommandLine("prog AutoUpdate -Exit"));
    ASSERT_EQ(Script.Posted.size(), 1u);
    EXPECT_EQ(Script.Posted[0].Params, (TArrayOfString{"-Exit"}));
}

TEST_F(ParamsTest, FirstRegisteredPrefixWins) {
    Record("Log");
    Record("Logging");
    Record("Lo g2"); // blanks are removed from names
    // "-logging=5" matches Log first and leaves "ging=5" as its value, so a name that begins with
    // an earlier one is not reached.
    ReadCommandLine("prog -logging=5 -log2");
    EXPECT_EQ(Got, (std::vector<std::string>{"Log=ging=5", "Log=2"}));
    EXPECT_EQ(Params().Names[2], "Log2");
}

TEST_F(ParamsTest, HandlerErrorsAreLoggedAndTheRestGoesOn) {
    TTempFolder Folder;
    SetMainLog(std::make_unique<TLog>(Folder / "p.log", mlInformation, true));
    RegisterParam("Bad", "", [](const std::string&) { throw std::runtime_error("handler failed"); });
    Record("Good");
    ReadCommandLine("prog -bad -good=1");
    FreeMainLog();
    EXPECT_EQ(Got, (std::vector<std::string>{"Good=1"}));
    EXPECT_TRUE(Script.Posted.empty());
    const std::string Log = ReadAll(Folder / "p.log");
    EXPECT_NE(Log.find("\tI\tReading command line: prog -bad -good=1\r\n"), std::string::npos);
    EXPECT_NE(Log.find("\tF\thandler failed\r\n"), std::string::npos);
}

// The log's own parameter: a level it does not know is refused by name as typed, saying what it
// takes, and the arguments after it still reach their handlers.
TEST_F(ParamsTest, AValueTheHandlerRefusesIsARefusedArgument) {
    TTempFolder Folder;
    SetMainLog(std::make_unique<TLog>(Folder / "p.log", mlInformation, true));
    RegisterLogParam();
    Record("Good");
    EXPECT_FALSE(ReadCommandLine("prog -Log=Bogus -good=1"));
    EXPECT_EQ(Got, (std::vector<std::string>{"Good=1"}));
    ASSERT_EQ(Script.Posted.size(), 1u);
    // The placeholders are filled in first, so the check covers the sentence as a whole and not
    // how it is split into text and parameters.
    EXPECT_EQ(ReplaceParams(Script.Posted[0].Text, Script.Posted[0].Params),
              "Illegal '-Log=Bogus' command line parameter: the logging level is one of Confirmation, Debug, "
              "Information, Warning, Error, Fatal Error or None.");
    EXPECT_EQ(Script.Posted[0].Level, mlWarning);
    EXPECT_EQ(MainLog()->LoggingLevel(), mlInformation);
    EXPECT_TRUE(ReadCommandLine("prog \"/log=fatal error\""));
    EXPECT_EQ(MainLog()->LoggingLevel(), mlFatalError);
    FreeMainLog();
}

TEST_F(ParamsTest, HelpListsEveryParameter) {
    RegisterDefaultParams();
    Record("Extra");
    ReadCommandLine("prog -help");
    // With no help hook set, the help text arrives as a posted information message.
    ASSERT_EQ(Script.Posted.size(), 1u);
    EXPECT_EQ(Script.Posted[0].Level, mlInformation);
    EXPECT_EQ(Script.Posted[0].Text, "Parameter\tDescription\n" + std::string(78, '-') +
                                         "\nHelp\t\tDisplays this help dialog\nMinimized\t\tMinimizes application\n"
                                         "Exit\t\tExits program\nExtra\t\tExtra description\n.");
}

TEST_F(ParamsTest, MinimizedAndExitUseTheWindowHooks) {
    RegisterDefaultParams();
    ReadCommandLine("prog -minimized -exit"); // no hooks yet: nothing happens
    int Minimized = 0, Terminated = 0;
    SetMinimizeMainFormHook([&] { ++Minimized; });
    SetTerminateApplicationHook([&] { ++Terminated; });
    ReadCommandLine("prog -minimized /exit");
    EXPECT_EQ(Minimized, 1);
    EXPECT_EQ(Terminated, 1);
    EXPECT_TRUE(Script.Posted.empty());
}

TEST_F(ParamsTest, FileAndNumberArguments) {
    InitializeTestFolders();
    // An absolute path would lose its "/" as a switch prefix; use one under WorkDir.
    const std::string Relative = "io-param-file.txt";
    WriteAll(WorkDir + Relative, "x");
    // These two names stand for arguments without a switch. While both are registered a bare
    // argument is tried as a file under WorkDir, so even "42" is reported as a missing file and
    // not taken as a number.
    Record("--file");
    Record("--number");
    ReadCommandLine("prog " + Relative + " 42 missing.txt -" + Relative);
    std::remove((WorkDir + Relative).c_str());
    EXPECT_EQ(Got, (std::vector<std::string>{"--file=" + Relative}));
    ASSERT_EQ(Script.Posted.size(), 3u);
    EXPECT_EQ(Script.Posted[0].Text, "Command line file %1 not found.");
    EXPECT_EQ(Script.Posted[0].Params, (TArrayOfString{WorkDir + "42"}));
    EXPECT_EQ(Script.Posted[1].Params, (TArrayOfString{WorkDir + "missing.txt"}));
    // With a switch prefix an argument is never a file.
    EXPECT_EQ(Script.Posted[2].Text, "Illegal %1 command line parameter.");
    EXPECT_EQ(Script.Posted[2].Params, (TArrayOfString{"-" + Relative}));

    // With the number handler alone, "42" is taken, "abc" is refused, and "-7" is refused because
    // its dash counts as a switch prefix.
    UnregisterAllParams();
    Got.clear();
    Script.Posted.clear();
    Record("--number");
    ReadCommandLine("prog 42 abc -7");
    EXPECT_EQ(Got, (std::vector<std::string>{"--number=42"}));
    ASSERT_EQ(Script.Posted.size(), 2u);
    EXPECT_EQ(Script.Posted[0].Params, (TArrayOfString{"abc"}));
    EXPECT_EQ(Script.Posted[1].Params, (TArrayOfString{"-7"}));
    EXPECT_EQ(Params().NumberParamIndex, 0);
    EXPECT_EQ(Params().FileParamIndex, -1);
}

TEST_F(ParamsTest, JoinedArgvReadsBack) {
    Record("A");
    // Joining has to keep an argument with blanks in one piece, but not its quotation marks: a"b c
    // comes back as ab c. The empty argument must not swallow or shift the one after it.
    const struct {
        std::vector<const char*> Argv;
        std::vector<std::string> Expected;
    } Cases[] = {
        {{"/opt/my apps/renovo", "-A=1", "-A=x y"}, {"A=1", "A=x y"}},
        {{"prog", "-A=\"q r\""}, {"A=q r"}},
        {{"prog", "-A=a\"b c", "-A=2"}, {"A=ab c", "A=2"}},
        {{"prog", "", "-A=3"}, {"A=3"}},
        {{"prog", "-A=end\"", "-A=4"}, {"A=end", "A=4"}},
    };
    for (const auto& C : Cases) {
        Got.clear();
        const std::string Line = JoinCommandLine(static_cast<int>(C.Argv.size()), C.Argv.data());
        ReadCommandLine(Line);
        EXPECT_EQ(Got, C.Expected) << Line;
    }
    const char* Plain[] = {"renovo", "AutoUpdate"};
    EXPECT_EQ(JoinCommandLine(2, Plain), "renovo AutoUpdate");
}

} // namespace
