/*
 * Checks the log through the bytes it leaves on disk. Most tests write through a TLog in an inner
 * block, let its destructor add the closing entry, and then read the file back. The main log tests
 * do the same through program-wide functions, where FreeMainLog plays the destructor's part and
 * must come before the file is read. ProgramLog also covers the move of an older log into the new
 * place, under a lock shared between processes.
 */
#include "base/uLog.h"

#include "base/uFiles.h"
#include "base/uOutputFormat.h"
#include "base/uParams.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The UTF-8 byte order mark, three bytes long, which is why the tests skip it with substr(3).
const std::string Bom = "\xEF\xBB\xBF";
const std::string Header = ";Local Date Time\tType\tMessage\r\n";
// Matches a local time with milliseconds, such as 2010-05-01 08:03:07.125.
const std::string Stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";

// Splits at CR LF only, so a lone LF stays inside its line. A closing CR LF adds no empty last
// line: "a\r\nb\r\n" gives a and b. Text after the last CR LF is kept as a line.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> Result;
    std::size_t I = 0;
    while (I < Text.size()) {
        std::size_t End = Text.find("\r\n", I);
        if (End == std::string::npos) End = Text.size();
        Result.push_back(Text.substr(I, End - I));
        I = End + 2;
    }
    return Result;
}

// Each test gets a new Folder, so app.log does not exist until the test makes it.
class Log : public ::testing::Test {
protected:
    std::string Name() const { return Folder / "app.log"; }
    TTempFolder Folder;
    TMessageScript Script; // failures answer "no choice" (Ignore)
};

TEST_F(Log, NewFileGetsMarkHeaderAndFramingEntries) {
    { TLog L(Name(), mlInformation, true); }
    const std::string Text = ReadAll(Name());
    ASSERT_EQ(Text.substr(0, 3), Bom);
    const std::vector<std::string> L = Lines(Text.substr(3));
    ASSERT_EQ(L.size(), 3u);
    EXPECT_EQ(L[0] + "\r\n", Header);
    EXPECT_TRUE(std::regex_match(L[1], std::regex(Stamp + "\tI\tStarted Version .*"))) << L[1];
    EXPECT_TRUE(std::regex_match(L[2], std::regex(Stamp + "\tI\tFinished"))) << L[2];

    { TLog Again(Name(), mlInformation, true); }
    const std::string Twice = ReadAll(Name());
    EXPECT_EQ(Twice.substr(0, Text.size()), Text);
    EXPECT_EQ(Twice.find(Bom, 1), std::string::npos);
    EXPECT_EQ(Twice.find(Header, Header.size() + 3), std::string::npos);
    // The second run adds just its Started and Finished lines: 3 + 2 = 5.
    EXPECT_EQ(Lines(Twice.substr(3)).size(), 5u);
}

TEST_F(Log, EntryFormatAndEscapes) {
    {
        TLog L(Name(), mlInformation, true);
        // A fixed time makes each whole line predictable, down to the milliseconds.
        const TDateTime T = EncodeDateTime({2010, 5, 1, 8, 3, 7, 125});
        L.Add(T, "two\r\nlines", mlInformation);
        L.Add(T, "a\ttab \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD \xE4\xB8\xAD", mlWarning);
        L.Add(T, "", mlError);
        L.Add(T, "back\\slash \x01 \x1B", mlFatalError);
    }
    const std::string Text = ReadAll(Name());
    // CR, LF, tab, backslash and 0x1B become two-character escapes, so an entry stays on one line
    // with three fields. 0x01 and UTF-8 text pass through unchanged, and an empty message still
    // gets its tab and line end.
    for (const std::string& Line :
         {std::string("2010-05-01 08:03:07.125\tI\ttwo\\r\\nlines\r\n"),
          std::string("2010-05-01 08:03:07.125\tW\ta\\ttab \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD \xE4\xB8\xAD\r\n"),
          std::string("2010-05-01 08:03:07.125\tE\t\r\n"),
          std::string("2010-05-01 08:03:07.125\tF\tback\\\\slash \x01 \\e\r\n")})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line;
}

TEST_F(Log, LevelFilter) {
    {
        TLog L(Name(), mlWarning, true);
        L.Add("dropped", mlInformation);
        L.Add("kept", mlWarning);
    }
    std::string Text = ReadAll(Name());
    EXPECT_EQ(Text.find("dropped"), std::string::npos);
    EXPECT_NE(Text.find("\tW\tkept"), std::string::npos);
    // The framing entries are Information, so a log at Warning drops them as well.
    EXPECT_EQ(Text.find("Started"), std::string::npos);

    const std::string Other = Folder / "none.log";
    {
        TLog L(Other, mlNone, true);
        L.Add("error", mlFatalError);
        L.Add("only this", mlNone);
    }
    // The tail is taken from the same file, so this checks only that it starts with the mark and
    // the header.
    EXPECT_EQ(ReadAll(Other), Bom + Header + ReadAll(Other).substr(Bom.size() + Header.size()));
    const std::vector<std::string> L = Lines(ReadAll(Other).substr(3));
    // The header and one entry: mlNone drops even a fatal error, but an entry added with mlNone
    // itself passes.
    ASSERT_EQ(L.size(), 2u);
    EXPECT_TRUE(std::regex_match(L[1], std::regex(Stamp + "\tN\tonly this")));
}

TEST_F(Log, BufferedModeWritesAtFlush) {
    TLog L(Name(), mlInformation, false);
    L.Add("gathered", mlInformation);
    EXPECT_EQ(ReadAll(Name()), Bom); // the mark comes from the open, the rest waits
    L.Flush();
    const std::string Text = ReadAll(Name());
    EXPECT_NE(Text.find(Header), std::string::npos);
    EXPECT_NE(Text.find("\tI\tgathered\r\n"), std::string::npos);
}

TEST_F(Log, RotatesOnlyAboveFourMebibytes) {
    // The three-byte mark plus MaxFileSize - 3 is exactly MaxFileSize, which does not yet count as
    // above the limit. The entries of this run then push the file over it for the next step.
    WriteAll(Name(), Bom + std::string(TLog::MaxFileSize - 3, 'x'));
    { TLog L(Name(), mlInformation, true); }
    EXPECT_GT(ReadAll(Name()).size(), static_cast<std::size_t>(TLog::MaxFileSize)); // appended, not moved

    // Now above the limit: moved aside under today's date (closing stamps the time), a new file.
    { TLog L(Name(), mlInformation, true); }
    const std::string Dated = Folder / ("app_" + DateToText(LocalNow(), ofIO) + ".log");
    struct stat St {};
    ASSERT_EQ(::stat(Dated.c_str(), &St), 0);
    EXPECT_GT(St.st_size, TLog::MaxFileSize);
    const std::string Fresh = ReadAll(Name());
    EXPECT_EQ(Fresh.substr(0, 3 + Header.size()), Bom + Header);
    EXPECT_LT(Fresh.size(), 1000u);

    // A second rotation on the same day finds the dated name taken and keeps growing the file.
    WriteAll(Name(), std::string(TLog::MaxFileSize + 1, 'y'));
    { TLog L(Name(), mlInformation, true); }
    EXPECT_GT(ReadAll(Name()).size(), static_cast<std::size_t>(TLog::MaxFileSize));
    ASSERT_EQ(::stat(Dated.c_str(), &St), 0);
    // Index 3 is the first byte after the mark. An x there shows that the dated file still holds
    // the first rotation and was not replaced by the y content.
    EXPECT_EQ(ReadAll(Dated)[3], 'x');
}

TEST_F(Log, FallbackNames) {
    // A folder where the log should be makes the open fail; the next name is tried.
    ASSERT_EQ(::mkdir(Name().c_str(), 0700), 0);
    {
        TLog L(Name(), mlInformation, true);
        EXPECT_EQ(L.FileName(), Folder / "app1.log");
        EXPECT_TRUE(L.Opened());
    }
    // One message for the one name that failed; app1.log then opened.
    ASSERT_EQ(Script.Posted.size(), 1u);
    EXPECT_TRUE(Script.Posted[0].Retry);

    // Each retry adds the next digit to the name before it, from x to x12345678. With all nine
    // taken by folders, the log gives up and stays closed.
    const std::string Names[] = {"x.log",      "x1.log",      "x12.log",      "x123.log",     "x1234.log",
                                 "x12345.log", "x123456.log", "x1234567.log", "x12345678.log"};
    for (const std::string& N : Names) ASSERT_EQ(::mkdir((Folder / N).c_str(), 0700), 0);
    Script.Posted.clear();
    {
        TLog L(Folder / "x.log", mlInformation, true);
        EXPECT_FALSE(L.Opened());
        EXPECT_EQ(L.FileName(), "");
        // Add and Flush on a log that never opened do nothing and post no further message, so the
        // count below stays at nine.
        L.Add("dropped", mlError);
        L.Flush();
    }
    EXPECT_EQ(Script.Posted.size(), 9u);
    EXPECT_EQ(Script.Posted.back().Params, (TArrayOfString{Folder / "x12345678.log"}));
}

TEST_F(Log, ThreadsKeepEntriesWhole) {
    {
        TLog L(Name(), mlInformation, true);
        std::vector<std::thread> Threads;
        for (int T = 0; T < 4; ++T)
            Threads.emplace_back([&L, T] {
                for (int I = 0; I < 500; ++I)
                    L.Add("thread " + std::to_string(T) + " entry " + std::to_string(I), mlInformation);
            });
        // The threads hold a reference to L, so they must end before the block destroys it.
        for (std::thread& T : Threads) T.join();
    }
    const std::vector<std::string> L = Lines(ReadAll(Name()).substr(3));
    // Header, Started, 4 * 500 entries and Finished make 2003 lines.
    ASSERT_EQ(L.size(), 1u + 1 + 2000 + 1);
    const std::regex Entry(Stamp + "\tI\tthread [0-3] entry \\d+");
    int Entries = 0;
    // Skips the header and Started at the front and Finished at the end. The pattern must match
    // the whole line, so two entries mixed together would not count. The order between threads is
    // left open.
    for (std::size_t I = 2; I + 1 < L.size(); ++I) Entries += std::regex_match(L[I], Entry);
    EXPECT_EQ(Entries, 2000);
}

TEST(MainLog, AbsentLogAndReentry) {
    // The main log is shared by the whole program, so one left by an earlier test in this process
    // is dropped first.
    FreeMainLog();
    EXPECT_EQ(MainLog(), nullptr);
    EXPECT_FALSE(MainLogWrites(mlFatalError));
    MainLogAdd("nothing happens", mlError);

    TTempFolder Folder;
    // The main log takes ownership here; FreeMainLog later ends it, while Folder still exists.
    SetMainLog(std::make_unique<TLog>(Folder / "main.log", mlInformation, true));
    ASSERT_NE(MainLog(), nullptr);
    EXPECT_FALSE(MainLogWrites(mlDebug));
    EXPECT_TRUE(MainLogWrites(mlInformation));
    // At debug level the file class's own lines for the log's writes stay out of the log.
    MainLog()->SetLoggingLevel(mlDebug);
    MainLogAdd("entry", mlInformation);
    MainLogAdd("debug entry", mlDebug);
    FreeMainLog();
    EXPECT_EQ(MainLog(), nullptr);
    const std::string Text = ReadAll(Folder / "main.log");
    EXPECT_NE(Text.find("\tI\tentry\r\n"), std::string::npos);
    EXPECT_NE(Text.find("\tD\tdebug entry\r\n"), std::string::npos);
    EXPECT_EQ(Text.find("Writing"), std::string::npos);
    EXPECT_NE(Text.find("\tI\tFinished\r\n"), std::string::npos);
}

// A text that names no level is known as such (the "Log" parameter refuses it) and reads as
// Information.
TEST(MainLog, ParseMessageLevel) {
    // Names match in either case, and "Fatal Error" also without its space. A leading 0 means None
    // whatever follows, and an empty text counts as known. Single letters, other numbers and a
    // leading space are not accepted.
    const struct {
        const char* Text;
        TMessageLevel Level;
        bool Known;
    } Cases[] = {
        {"0", mlNone, true},
        {"0xyz", mlNone, true},
        {"", mlInformation, true},
        {"warning", mlWarning, true},
        {"WARNING", mlWarning, true},
        {"debug", mlDebug, true},
        {"none", mlNone, true},
        {"confirmation", mlConfirmation, true},
        {"ERROR", mlError, true},
        {"Fatal Error", mlFatalError, true},
        {"fatalerror", mlFatalError, true},
        {"W", mlInformation, false},
        {"unknown", mlInformation, false},
        {"Bogus", mlInformation, false},
        {"3", mlInformation, false},
        {" Debug", mlInformation, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(ParseMessageLevel(C.Text), C.Level);
        // Starts at a level that differs from the fallback, so the unknown texts show that
        // Information is written even when the result is false.
        TMessageLevel Found = mlNone;
        EXPECT_EQ(FindMessageLevel(C.Text, Found), C.Known);
        EXPECT_EQ(Found, C.Level);
    }
}

// The program's own log, with the folders of this test program under a private configuration
// folder, so every test (each may run in a process of its own) sees the same names.
class ProgramLog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitializeTestFolders(); }
    void SetUp() override {
        // rfind from position 0 is a starts-with test: the log must lie under the private
        // configuration folder.
        ASSERT_EQ(MainLogFileName.rfind(std::getenv("XDG_CONFIG_HOME"), 0), 0u) << MainLogFileName;
        OldName = WorkDir + RemoveFileExt(LastPathComponent(MainLogFileName).substr(1)) + ".log";
        // The old log's place beside the program is shared by test processes that run at once.
        LockFd = ::open((OldName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(LockFd, 0);
        // Waits until no other process holds the lock. It is kept through the test and let go when
        // TearDown closes the descriptor, after the files are removed.
        ASSERT_EQ(::flock(LockFd, LOCK_EX), 0);
        Clean();
    }
    void TearDown() override {
        // The log is closed before Clean deletes its file, and the parameters are dropped so that
        // the next test registers "Log" anew.
        FreeMainLog();
        UnregisterAllParams();
        Clean();
        if (LockFd >= 0) ::close(LockFd);
    }
    // Stays -1 if SetUp stops before the open, and TearDown then closes nothing.
    int LockFd = -1;
    // Runs before and after each test; a file that is not there is no error.
    void Clean() {
        std::remove(OldName.c_str());
        std::remove(MainLogFileName.c_str());
    }
    std::string OldName;
    TMessageScript Script;
};

TEST_F(ProgramLog, ConvertsAnOldFormatLog) {
    // In the old format S and F stand for Started and Finished, followed by a tab and the time.
    // The sample mixes CR LF with a lone LF, has an empty line, which yields no entry, and a line
    // without a tab, which is kept as a message with an empty time.
    WriteAll(OldName, "S\t2009-01-02 10:00:00\r\nF\t2009-01-02 11:00:00\n\nno tab line\r\n");
    InitializeMainLog();
    FreeMainLog();
    const std::vector<std::string> L = Lines(ReadAll(MainLogFileName).substr(3));
    ASSERT_GE(L.size(), 6u);
    EXPECT_EQ(L[0] + "\r\n", Header);
    EXPECT_EQ(L[1], "2009-01-02 10:00:00\tI\tStarted");
    EXPECT_EQ(L[2], "2009-01-02 11:00:00\tI\tFinished");
    EXPECT_EQ(L[3], "\tI\tno tab line");
    EXPECT_TRUE(std::regex_match(L[4], std::regex(Stamp + "\tI\tStarted Version .*")));
    struct stat St {};
    // A failing stat means the old log is gone once it has been converted.
    EXPECT_NE(::stat(OldName.c_str(), &St), 0);
}

TEST_F(ProgramLog, MovesANewFormatLogButNeverReplacesAnExistingOne) {
    WriteAll(OldName, Bom + Header + "2009-01-02 10:00:00\tI\tkept\r\n");
    InitializeMainLog();
    FreeMainLog();
    EXPECT_NE(ReadAll(MainLogFileName).find("\tI\tkept\r\n"), std::string::npos);

    const std::string Existing = ReadAll(MainLogFileName);
    WriteAll(OldName, "S\t2001-01-01 00:00:00\r\n");
    InitializeMainLog();
    FreeMainLog();
    // The existing text must remain as the start of the file; the new run only appends to it.
    EXPECT_EQ(ReadAll(MainLogFileName).substr(0, Existing.size()), Existing);
    EXPECT_EQ(ReadAll(OldName), "S\t2001-01-01 00:00:00\r\n"); // left where it was
}

TEST_F(ProgramLog, RegistersTheLogParameter) {
    InitializeMainLog();
    const TParamRegistry& P = Params();
    ASSERT_FALSE(P.Names.empty());
    // The last name is the newest registration, the one InitializeMainLog just made.
    EXPECT_EQ(P.Names.back(), "Log");
    EXPECT_EQ(P.Descriptions.back(),
              "Logging level: Log[Confirmation|Debug|Information|Warning|Error|Fatal Error|None]");
    ASSERT_NE(MainLog(), nullptr);
    EXPECT_EQ(MainLog()->LoggingLevel(), mlInformation);
    // The parameter changes the level of the log already open. It works with a dash, a slash or no
    // prefix, in either case, and without a value it goes back to Information, here from None.
    ReadCommandLine("prog -log=warning");
    EXPECT_EQ(MainLog()->LoggingLevel(), mlWarning);
    ReadCommandLine("prog /Log=0");
    EXPECT_EQ(MainLog()->LoggingLevel(), mlNone);
    ReadCommandLine("prog LOG");
    EXPECT_EQ(MainLog()->LoggingLevel(), mlInformation);
}

} // namespace
