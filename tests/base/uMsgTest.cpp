/*
 * Checks how a message travels: parameters are put into its text, a line goes to the main log, and
 * the text is then posted to a window hook whose return value picks a button. TMessageScript
 * supplies the scripted answers and collects what was posted in Posted. Without a window hook the
 * message goes to standard error, and calls from other threads pass through a main-thread hook
 * when one is set. The hooks are process-wide, so a test that leaves its own in place would affect
 * those after it.
 */
#include "base/uMsg.h"

#include "base/uLog.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <thread>

namespace {

// Each button is one bit of the set, so two buttons add up: 258 is 256 + 2 and 24 is 16 + 8. A
// change to the button values stops the build here.
static_assert(TDlgButtons{dbOK}.Bits == 1);
static_assert(TDlgButtons{dbYes, dbNo}.Bits == 258);
static_assert(TDlgButtons{dbRetry, dbIgnore}.Bits == 24);

TEST(Msg, ReplaceParams) {
    // The text is scanned once and parameters are quoted as they go in. A number without a
    // parameter stays, as %3 does with two given. One digit is read, so %10 is parameter 1
    // followed by a 0, and a doubled percent sign is no escape.
    const struct {
        const char* Text;
        TArrayOfString Params;
        const char* Expected;
    } Cases[] = {
        {"Copy %1 to %2", {"a", "b"}, "Copy 'a' to 'b'"},
        {"Copy %1 to %2 and %3", {"a", "b"}, "Copy 'a' to 'b' and %3"},
        {"%1 %1", {"x"}, "'x' 'x'"},
        // A parameter's text is never searched: an address's "%20" stays as it is.
        {"First %1", {"holds %2", "b"}, "First 'holds %2'"},
        {"Can not unpack %1 of %2",
         {"http://h/My%20Foo%2.zip", "Foo"},
         "Can not unpack 'http://h/My%20Foo%2.zip' of 'Foo'"},
        {"%2 before %1", {"a%2", "b%1"}, "'b%1' before 'a%2'"},
        {"100% %0 %%1", {"x"}, "100% %0 %'x'"},
        {"Inserted %1", {"%1"}, "Inserted '%1'"},
        {"%10", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "'a'0"},
        {"none", {}, "none"},
    };
    for (const auto& C : Cases) EXPECT_EQ(ReplaceParams(C.Text, C.Params), C.Expected) << C.Text;
}

TEST(Msg, SystemErrorText) {
    EXPECT_EQ(SystemErrorText(2), "Error Code 2 - No such file or directory");
    EXPECT_EQ(SystemErrorText(28), "Error Code 28 - No space left on device");
    // The code is printed as unsigned 32-bit, so -1 shows as 4294967295. Searching backwards from
    // position 0 makes this a test of the prefix, leaving the system's wording for an unknown code
    // open.
    EXPECT_EQ(SystemErrorText(-1).rfind("Error Code 4294967295 - ", 0), 0u);
    EXPECT_EQ(SystemErrorText(platform::Error{2, "/x/y"}), "Error Code 2 - No such file or directory at '/x/y'");
    // An error that carries its own text shows that in place of the code and system message; the
    // path is still added.
    EXPECT_EQ(SystemErrorText(platform::Error{16, "/x/y", 0, "Holds a mount"}), "Holds a mount at '/x/y'");
}

// Gives each test a main log in a fresh temporary folder. TearDown runs before the members are
// destroyed, so the log is freed while Folder still exists.
class MsgWithLog : public ::testing::Test {
protected:
    void SetUp() override { SetMainLog(std::make_unique<TLog>(Folder / "test.log", mlConfirmation, true)); }
    void TearDown() override { FreeMainLog(); }
    // Reads the file while the log is still open, so it relies on each line having reached the
    // file when the report call returns.
    std::string LogText() { return ReadAll(Folder / "test.log"); }
    TTempFolder Folder;
};

TEST_F(MsgWithLog, ReportsLogFirstThenShow) {
    TMessageScript Script;
    std::string LogAtShow;
    // Replaces the script's hook to read the log file at the moment of showing. Reading it after
    // the call would not prove that logging came first.
    SetMessageWindowHook([&](const std::string& Text, const TArrayOfString& Params, bool Retry, TMessageLevel Level,
                             const TArrayOfString& Buttons, U2 TimeLeft, std::size_t) {
        LogAtShow = LogText();
        Script.Posted.push_back({Text, Params, Retry, Level, Buttons});
        EXPECT_EQ(TimeLeft, 15);
        return 0;
    });
    ReportWarningParams("Copy %1 to %2", {"a", "b"});
    EXPECT_NE(LogAtShow.find("\tW\tCopy 'a' to 'b'\r\n"), std::string::npos);
    ASSERT_EQ(Script.Posted.size(), 1u);
    // The window gets the raw text and its parameters apart, while the log line has them joined.
    EXPECT_EQ(Script.Posted[0].Text, "Copy %1 to %2");
    EXPECT_EQ(Script.Posted[0].Params, (TArrayOfString{"a", "b"}));
    EXPECT_EQ(Script.Posted[0].Level, mlWarning);
    EXPECT_EQ(Script.Posted[0].Buttons, (TArrayOfString{"OK"}));
    EXPECT_FALSE(Script.Posted[0].Retry);

    ReportInformation("info");
    ReportError("bad");
    ReportErrorParams("bad %1", {"x"});
    ReportMessageParams(mlDebug, "dbg %1", {"y"});
    const std::string Log = LogText();
    for (const char* Line : {"\tI\tinfo\r\n", "\tE\tbad\r\n", "\tE\tbad 'x'\r\n", "\tD\tdbg 'y'\r\n"})
        EXPECT_NE(Log.find(Line), std::string::npos) << Line;
    // One warning and the four reports after it; the debug message is posted like the others.
    EXPECT_EQ(Script.Posted.size(), 5u);
}

// Lines reported beside a text: the window gets the whole text and where the lines begin; the log
// has them as they are, "%20" and "%1" included.
TEST_F(MsgWithLog, WarningLinesAreLoggedAndPostedAsTheyAre) {
    TMessageScript Script;
    ReportWarningLines("Rows:", {"a (http://h/My%20App)", "b %1\r\nc"});
    ASSERT_EQ(Script.Posted.size(), 1u);
    // The CR and the LF inside a line each become a space, hence two before c, so one reported
    // line can't turn into two.
    const std::string Text = "Rows:\na (http://h/My%20App)\nb %1  c";
    EXPECT_EQ(Script.Posted[0].Text, Text);
    // 5 is the length of "Rows:", the offset at which the literal part starts with its line break.
    EXPECT_EQ(Script.Posted[0].LiteralFrom, 5u);
    EXPECT_TRUE(Script.Posted[0].Params.empty());
    EXPECT_EQ(Script.Posted[0].Level, mlWarning);
    EXPECT_EQ(Script.Posted[0].Buttons, (TArrayOfString{"OK"}));
    EXPECT_NE(LogText().find("a (http://h/My%20App)"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("b %1  c"), std::string::npos) << LogText();
    // Other messages show no lines of their own.
    ReportWarning("plain %1");
    ASSERT_EQ(Script.Posted.size(), 2u);
    EXPECT_EQ(Script.Posted[1].LiteralFrom, std::string::npos);
}

TEST_F(MsgWithLog, SystemErrorAndExceptions) {
    TMessageScript Script;
    // Code 0 means no error, so nothing may be shown.
    ReportSystemError(0);
    EXPECT_TRUE(Script.Posted.empty());
    ReportSystemError(2);
    ASSERT_EQ(Script.Posted.size(), 1u);
    EXPECT_EQ(Script.Posted[0].Text, "Error Code 2 - No such file or directory");
    EXPECT_EQ(Script.Posted[0].Level, mlError);

    LogException(std::runtime_error("Boom"), "TDTimer");
    LogException(std::runtime_error("Plain"));
    EXPECT_EQ(Script.Posted.size(), 1u); // exceptions are only logged
    const std::string Log = LogText();
    EXPECT_NE(Log.find("\tF\tBoom in class 'TDTimer'\r\n"), std::string::npos);
    EXPECT_NE(Log.find("\tF\tPlain\r\n"), std::string::npos);
}

TEST(Msg, QuestionsMapAnswers) {
    // Each question takes the next answer: an index into its buttons, or -1 for none. The nine
    // serve three groups of three calls, so a question added in between shifts the later answers
    // and the Posted indexes.
    TMessageScript Script({0, 1, -1, 0, 1, -1, 0, -1, 1});
    EXPECT_EQ(AskConfirmation("Sure?", {dbYes, dbNo}), dbYes);
    EXPECT_EQ(AskConfirmation("Sure?", {dbYes, dbNo}), dbNo);
    // No answer maps to dbCancel even though that button wasn't offered.
    EXPECT_EQ(AskConfirmation("Sure?", {dbYes, dbNo}), dbCancel);
    EXPECT_EQ(Script.Posted[0].Buttons, (TArrayOfString{"&Yes", "&No"}));
    EXPECT_EQ(Script.Posted[0].Level, mlConfirmation);

    EXPECT_TRUE(AskErrorQuestion("again?"));
    EXPECT_FALSE(AskErrorQuestion("again?"));
    EXPECT_FALSE(AskErrorQuestion("again?"));
    EXPECT_EQ(Script.Posted[3].Buttons, (TArrayOfString{"&Retry", "&Ignore"}));
    // The Retry flag marks I/O retries, not the presence of a Retry button; this question has the
    // button but not the flag.
    EXPECT_FALSE(Script.Posted[3].Retry);

    EXPECT_TRUE(AskIOErrorRetry("/x/y", 2));
    EXPECT_FALSE(AskIOErrorRetry("/x/y", 2));
    EXPECT_FALSE(AskIOErrorTextRetry("/x/y", "Some error"));
    const TPostedMessage& Io = Script.Posted[6];
    EXPECT_TRUE(Io.Retry);
    EXPECT_EQ(Io.Text, "Error Code 2 - No such file or directory\n%1");
    // The path travels as a parameter and is not pasted into the text, so a percent sign in a file
    // name is not taken for a placeholder.
    EXPECT_EQ(Io.Params, (TArrayOfString{"/x/y"}));
    EXPECT_EQ(Io.Buttons, (TArrayOfString{"&Retry", "&Ignore"}));

    ReportIOError("/x/z", 13);
    EXPECT_EQ(Script.Posted.back().Text, "Error Code 13 - Permission denied\n%1");
    EXPECT_EQ(Script.Posted.back().Buttons, (TArrayOfString{"OK"}));
    EXPECT_FALSE(Script.Posted.back().Retry);
}

TEST(Msg, DefaultHookWritesTheLogLineToStandardErrorAndNeverRetries) {
    SetMessageWindowHook(nullptr);
    ::testing::internal::CaptureStderr();
    const bool Retry = AskIOErrorRetry("/no/such", 2);
    const TDlgButton Answer = AskConfirmation("Line one\nline %1", {dbYes, dbNo});
    const std::string Err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Retry);
    EXPECT_EQ(Answer, dbCancel);
    // The time stamps vary, so they are matched by shape. regex_match must cover the whole output,
    // which makes any extra line a failure.
    const std::regex Lines(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\tE\tError Code 2 - No such file or directory: '/no/such'\n)"
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\tC\tLine one: line %1\n)");
    EXPECT_TRUE(std::regex_match(Err, Lines)) << Err;
}

// A message on standard error is one line that reads as a sentence: the text's line breaks become
// separators, while a line break inside a parameter (a file name holding one) stays an escape.
TEST(Msg, AMessageOnStandardErrorIsOneReadableLine) {
    // The first line break becomes a colon and a later one a semicolon, but after a colon or full
    // stop a space is enough. Blank lines and the spaces around a break collapse, and breaks at
    // either end vanish. Tabs and backslashes are escaped.
    const struct {
        const char* Text;
        TArrayOfString Params;
        const char* Line;
    } Cases[] = {
        {"Error Code 13 - Permission denied\n%1",
         {"/a/~app.install/files/"},
         "Error Code 13 - Permission denied: '/a/~app.install/files/'"},
        {"Can not unpack archive %1:\n%2\n%3",
         {"p.zip", "ERROR: Disk full", "Sub items Errors: 1"},
         "Can not unpack archive 'p.zip': 'ERROR: Disk full'; 'Sub items Errors: 1'"},
        {"First.\r\n\r\nSecond \n  third", {}, "First. Second; third"},
        {"\nLeading and trailing\n\n", {}, "Leading and trailing"},
        {"Tab\tand \\ stay escaped", {}, "Tab\\tand \\\\ stay escaped"},
        {"The file %1 is missing.", {"new\nline"}, "The file 'new\\nline' is missing."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        const std::string Line = MessageLine(C.Text, C.Params, mlError);
        const std::size_t Tab = Line.find("\tE\t");
        ASSERT_NE(Tab, std::string::npos) << Line;
        // Skips the time stamp, which differs on each run, and the three characters of the level
        // marker.
        EXPECT_EQ(Line.substr(Tab + 3), C.Line);
    }
}

TEST(Msg, AFailingWindowCountsAsNoAnswer) {
    // An exception from the hook must have the same effect as the answer -1: no retry for I/O
    // errors and dbCancel for a confirmation.
    SetMessageWindowHook([](const std::string&, const TArrayOfString&, bool, TMessageLevel, const TArrayOfString&, U2,
                            std::size_t) -> int { throw std::runtime_error("no window"); });
    EXPECT_FALSE(AskIOErrorRetry("/x", 2));
    EXPECT_EQ(AskConfirmation("?", {dbYes, dbNo}), dbCancel);
    EXPECT_NO_THROW(ReportError("shown nowhere"));
    SetMessageWindowHook(nullptr);
}

TEST(Msg, OtherThreadsGoThroughTheMainThreadHook) {
    TMessageScript Script;
    int HookCalls = 0;
    SetMainThreadCallHook([&](const std::function<void()>& Call) {
        ++HookCalls;
        Call();
    });
    ReportWarning("on main");
    EXPECT_EQ(HookCalls, 0);
    // Joining at once orders the worker's changes before the checks, so a plain int is enough for
    // the counter.
    std::thread([] { ReportWarning("from worker"); }).join();
    EXPECT_EQ(HookCalls, 1);
    EXPECT_EQ(Script.Posted.size(), 2u);
    // The hook refers to the local HookCalls, so it must be removed before this test returns.
    // Without it the worker's report is still posted.
    SetMainThreadCallHook(nullptr);
    std::thread([] { ReportWarning("direct"); }).join();
    EXPECT_EQ(HookCalls, 1);
    EXPECT_EQ(Script.Posted.size(), 3u);
}

} // namespace
