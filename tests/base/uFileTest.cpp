/*
 * Exercises TFile on real files in a temporary folder, in part with system calls made to fail
 * through the platform's fault points. A protected rewrite goes to a temporary beside the target,
 * through a buffer window of up to 131072 bytes, and Close puts that temporary in the target's
 * place; tests therefore compare the target before and after Close. Messages land in Script, which
 * also supplies the answers, so what the user would be asked is checked too. The last tests start
 * further processes that write to the same target or are killed while doing so.
 */
#include "base/uFile.h"

#include "platform/os/FaultPoints.h"
#include "platform/os/FileHandle.h"
#include "platform/os/ProcessSpawn.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::TFault;
using platform::TFaultOp;

class File : public ::testing::Test {
protected:
    // The fault points are shared by the whole process; a fault left behind by one test would
    // strike in the next.
    void SetUp() override { platform::ClearFaults(); }
    void TearDown() override { platform::ClearFaults(); }
    std::string Name(const std::string& N = "data.txt") const { return Folder / N; }
    // The protected rewrite's temporary files ("~" + name + "." + six characters) in the folder.
    std::vector<std::string> Temporaries(const std::string& N = "data.txt") const {
        std::vector<std::string> Found;
        // The dot that ends the prefix leaves out a plain "~data.txt", which is not a name the
        // protected rewrite gives.
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path()))
            if (Entry.path().filename().string().starts_with("~" + N + ".")) Found.push_back(Entry.path());
        return Found;
    }
    static bool Exists(const std::string& N) {
        struct stat St {};
        return ::lstat(N.c_str(), &St) == 0;
    }
    // Reads until Readln reports the end and takes the charset while the file is still open. An
    // empty file gives no lines at all.
    std::vector<std::string> ReadLines(const std::string& FileName, TFileCharset* Charset = nullptr) {
        TFile F;
        std::vector<std::string> Result;
        EXPECT_TRUE(F.Open(FileName, fmReadOnly));
        std::string Line;
        while (F.Readln(Line)) Result.push_back(Line);
        if (Charset) *Charset = F.Charset();
        F.Close();
        return Result;
    }
    TTempFolder Folder;
    TMessageScript Script; // every question answers "no choice", which counts as Ignore
};

TEST_F(File, DetectsByteOrderMarks) {
    // Some literals are split after the mark because a hex escape takes in all hex digits that
    // follow: "\xBFabc" in one piece would be a single escape.
    const struct {
        std::string Bytes;
        TFileCharset Charset;
        // The size leaves out the mark: three bytes of mark and "abc" are 6 bytes on disk but 3
        // here. A mark cut short, such as EF BB, is plain data and counts in full.
        S8 DataSize;
    } Cases[] = {
        {"\xEF\xBB\xBF"
         "abc",
         fcUTF8, 3},
        {"\xFE\xFF"
         "ab",
         fcUTF16BE, 2},
        {"\xFF\xFE"
         "ab",
         fcUTF16LE, 2},
        {std::string("\xFF\xFE\x00\x00", 4) + "abcd", fcUTF16LE, 6}, // UTF-32LE: the shorter mark wins
        {std::string("\x00\x00\xFE\xFF", 4) + "abcd", fcUTF32BE, 4},
        {"\x2B\x2F\x76\x38"
         "a",
         fcUTF7a, 1},
        {"\x2B\x2F\x76\x2F", fcUTF7d, 0},
        {"\xF7\x64\x4C", fcUTF1, 0},
        {"\xDD\x73\x66\x73"
         "x",
         fcUTFEBCDIC, 1},
        {"\x0E\xFE\xFF"
         "x",
         fcSCSU, 1},
        {"\xFB\xEE\x28\xFF", fcBOCU1, 1},
        {"\x84\x31\x95\x33", fcGB18030, 0},
        {"abcdef", fcAnsi, 6},
        {"\xEF\xBB", fcAnsi, 2},
        {"", fcAnsi, 0},
    };
    for (const auto& C : Cases) {
        WriteAll(Name(), C.Bytes);
        TFile F;
        ASSERT_TRUE(F.Open(Name(), fmReadOnly));
        EXPECT_EQ(F.Charset(), C.Charset) << C.Bytes;
        EXPECT_EQ(F.FileSize(), C.DataSize) << C.Bytes;
        EXPECT_EQ(F.FilePos(), 0);
        EXPECT_TRUE(F.Close());
    }
    WriteAll(Name(), "\xEF\xBB\xBF"
                     "abc");
    TFile F;
    F.SetDefaultCharset(fcUTF8);
    ASSERT_TRUE(F.Open(Name(), fmReadOnly, FileFlagNoDetection));
    EXPECT_EQ(F.FileSize(), 6);
    EXPECT_EQ(F.Charset(), fcUTF8); // unchanged: nothing was detected
    F.Close();
    WriteAll(Name(), "plain");
    ASSERT_TRUE(F.Open(Name(), fmReadOnly));
    EXPECT_EQ(F.Charset(), fcUTF8); // the default set when there is no mark
    char Buf[3];
    ASSERT_TRUE(F.BlockRead(Buf, 3));
    EXPECT_EQ(std::string(Buf, 3), "pla");
    EXPECT_EQ(F.FilePos(), 3);
    F.Close();
}

TEST_F(File, RewriteWritesTheMarkOfItsSet) {
    const struct {
        TFileCharset Charset;
        U4 Flags;
        // Writeln adds CR LF by itself. In UTF-16 the six characters of "Line" and its line end
        // take 12 bytes, and the mark makes it 14.
        std::string Expected;
    } Cases[] = {
        {fcUTF8, FileFlagSequentialScan,
         "\xEF\xBB\xBF"
         "Line\r\n"},
        {fcAnsi, FileFlagSequentialScan, "Line\r\n"},
        {fcUTF8, FileFlagNoByteOrderMark, "Line\r\n"},
        {fcUTF16LE, FileFlagSequentialScan, std::string("\xFF\xFEL\0i\0n\0e\0\r\0\n\0", 14)},
    };
    for (const auto& C : Cases) {
        TFile F;
        F.SetCharset(C.Charset);
        ASSERT_TRUE(F.Open(Name(), fmRewrite, C.Flags));
        EXPECT_EQ(F.FilePos(), 0);
        EXPECT_TRUE(F.Writeln("Line"));
        EXPECT_TRUE(F.Close());
        EXPECT_EQ(ReadAll(Name()), C.Expected);
    }
    TFile F;
    F.SetCharset(fcUTF16BE);
    ASSERT_TRUE(F.Open(Name(), fmRewrite));
    // Opening succeeds with this set; it is the first conversion of text that fails and posts the
    // message.
    EXPECT_FALSE(F.Write("x"));
    EXPECT_EQ(Script.Posted.back().Text, "Unsupported charset in file %1");
    F.Close();
}

TEST_F(File, ReadsLinesOfEveryEnding) {
    const struct {
        std::string Bytes;
        // Only LF ends a line; a CR is dropped, so "one\rtwo" runs together as "onetwo". A last
        // line without LF still counts, and an LF at the very end adds no empty line.
        std::vector<std::string> Lines;
    } Cases[] = {
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"one\rtwo\rthree\r", {"onetwothree"}},
        {"x\ry\n", {"xy"}},
        {"\xEF\xBB\xBF"
         "\xC5\xBE\n\xFF\xFE",
         {"\xC5\xBE", "\xFF\xFE"}}, // invalid UTF-8 is kept as it is
        {std::string("\xFF\xFE"
                     "a\0\r\0\n\0\x7E\x01\n\0b\0",
                     14),
         {"a", "\xC5\xBE", "b"}},
        {"", {}},
    };
    for (const auto& C : Cases) {
        WriteAll(Name(), C.Bytes);
        EXPECT_EQ(ReadLines(Name()), C.Lines) << C.Bytes;
    }
    WriteAll(Name(), "\xFE\xFF"
                     "ab\n");
    // UTF-16 in this byte order is not converted: one empty line comes back along with the
    // message, and the next read reports the end.
    EXPECT_EQ(ReadLines(Name()), std::vector<std::string>{""});
    EXPECT_EQ(Script.Posted.back().Text, "Unsupported charset in file %1");
}

TEST_F(File, LineReadingGoesThroughOneWindow) {
    std::string Bytes;
    for (int I = 0; Bytes.size() < 300000; ++I) Bytes += "line " + std::to_string(I) + "\n";
    WriteAll(Name(), Bytes);
    TFile F;
    ASSERT_TRUE(F.Open(Name(), fmReadOnly));
    // Taken after Open, so whatever detecting the mark has read is left out of the counts.
    const U4 Count0 = ReadCount.load();
    const U8 Bytes0 = ReadBytes.load();
    std::string Line;
    ASSERT_TRUE(F.Readln(Line));
    EXPECT_EQ(Line, "line 0");
    EXPECT_EQ(ReadCount.load() - Count0, 1u);
    EXPECT_EQ(ReadBytes.load() - Bytes0, 131072u);
    int N = 1;
    while (F.FilePos() < 131072 && F.Readln(Line)) ++N;
    EXPECT_EQ(ReadCount.load() - Count0, 2u); // the line across the boundary needs the next window
    std::string Last;
    while (F.Readln(Line)) {
        Last = Line;
        ++N;
    }
    // Just over 300000 bytes fill two windows, 262144 bytes, and part of a third; finding the end
    // costs no further read.
    EXPECT_EQ(ReadCount.load() - Count0, 3u);
    EXPECT_EQ(ReadBytes.load() - Bytes0, Bytes.size());
    EXPECT_EQ(Last, "line " + std::to_string(N - 1));
    EXPECT_TRUE(F.Eof());
    EXPECT_FALSE(F.Readln(Line));
    F.Close();
}

TEST_F(File, ProtectedRewriteReplacesTheTargetOnlyAtClose) {
    WriteAll(Name(), "old");
    // The copy that replaces the target has to take over this mode, which is checked after Close.
    ASSERT_EQ(::chmod(Name().c_str(), 0640), 0);
    {
        TFile F;
        ASSERT_TRUE(F.Open(Name(), fmRewrite));
        EXPECT_EQ(Temporaries(), std::vector<std::string>{F.TempFileName()});
        EXPECT_EQ(F.TempFileName().size(), Name("~data.txt.").size() + 6);
        EXPECT_TRUE(F.Write("new"));
        EXPECT_TRUE(F.FlushFileBuffers());
        EXPECT_EQ(ReadAll(Name()), "old");
        EXPECT_TRUE(F.Close());
    }
    EXPECT_EQ(ReadAll(Name()), "\xEF\xBB\xBFnew");
    EXPECT_TRUE(Temporaries().empty());
    struct stat St {};
    ASSERT_EQ(::stat(Name().c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0640u);

    std::string Temporary;
    {
        TFile F;
        ASSERT_TRUE(F.Open(Name(), fmRewrite));
        Temporary = F.TempFileName();
        F.Write("lost");
    } // destroyed without Close: a forced close drops the changes
    EXPECT_EQ(ReadAll(Name()), "\xEF\xBB\xBFnew");
    EXPECT_FALSE(Exists(Temporary));
    ASSERT_FALSE(Script.Posted.empty());
    EXPECT_EQ(Script.Posted.back().Text, "Forcing close of file %1.");
    EXPECT_EQ(Script.Posted.back().Params, (TArrayOfString{Temporary}));

    // A file of the bare temporary name (another program's, or an old crash's) is not in the way.
    WriteAll(Name("~data.txt"), "stale");
    TFile F;
    ASSERT_TRUE(F.Open(Name(), fmRewrite));
    F.Write("fresh");
    ASSERT_TRUE(F.Close());
    EXPECT_EQ(ReadAll(Name()), "\xEF\xBB\xBF"
                               "fresh");
    EXPECT_EQ(ReadAll(Name("~data.txt")), "stale");
}

TEST_F(File, ProtectedWritingThroughALinkReplacesItsTarget) {
    WriteAll(Name("real.txt"), "old");
    ASSERT_EQ(::symlink(Name("real.txt").c_str(), Name("link.txt").c_str()), 0);
    TFile F;
    // This set has no mark, so the file will hold exactly the bytes of the text.
    F.SetCharset(fcAnsi);
    // Replacing the name "link.txt" itself would turn the link into a plain file, so the rewrite
    // has to follow the link and replace real.txt.
    ASSERT_TRUE(F.Open(Name("link.txt"), fmRewrite));
    F.Write("new");
    ASSERT_TRUE(F.Close());
    struct stat St {};
    ASSERT_EQ(::lstat(Name("link.txt").c_str(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    EXPECT_EQ(ReadAll(Name("real.txt")), "new");
}

TEST_F(File, ReadAndWriteChangesOnlyWhatWasWritten) {
    std::string Bytes(300000, 'a');
    WriteAll(Name(), Bytes);
    TFile F;
    ASSERT_TRUE(F.Open(Name(), fmReadAndWrite));
    // 200000 is more than one window away from 10, so the window has to move between the write and
    // the read, and the three written bytes must survive that.
    ASSERT_TRUE(F.Seek(200000));
    ASSERT_TRUE(F.WriteNoConversion("XYZ"));
    ASSERT_TRUE(F.Seek(10));
    std::string Line;
    ASSERT_TRUE(F.ReadlnNoConversion(Line)); // reads on through the written window
    EXPECT_EQ(Line.size(), Bytes.size() - 10);
    EXPECT_EQ(Line.substr(199990, 3), "XYZ");
    EXPECT_EQ(ReadAll(Name()), Bytes); // the target is untouched until Close
    ASSERT_TRUE(F.Close());
    Bytes.replace(200000, 3, "XYZ");
    EXPECT_EQ(ReadAll(Name()), Bytes);
}

// The window read from a small file is only as large as the file; writing on
// through it and past its end grows it.
TEST_F(File, WritingGrowsTheWindowOfASmallFileRead) {
    struct TCase {
        S8 SeekTo;
        std::size_t Written;
    };
    // The file has 11 bytes. The cases overwrite it from the start and go on, stay inside it,
    // begin at its last byte and run past a full window (10 + 200000), and write one window's
    // length from an offset (7 + 131072 = 131079).
    for (const TCase& C : {TCase{0, 5000}, TCase{4, 3}, TCase{10, 200000}, TCase{7, 131072}}) {
        SCOPED_TRACE(C.SeekTo);
        WriteAll(Name(), "ab\ncdefghij");
        TFile F;
        ASSERT_TRUE(F.Open(Name(), fmReadAndWrite));
        std::string Line;
        // This read loads the small window which the write then has to enlarge.
        ASSERT_TRUE(F.ReadlnNoConversion(Line));
        EXPECT_EQ(Line, "ab");
        ASSERT_TRUE(F.Seek(C.SeekTo));
        const std::string Bytes(C.Written, 'x');
        ASSERT_TRUE(F.WriteNoConversion(Bytes));
        ASSERT_TRUE(F.Close());
        std::string Expected = "ab\ncdefghij";
        // For {4, 3} the old size of 11 is the larger and "def" becomes "xxx"; for {0, 5000} the
        // file grows to 5000.
        Expected.resize(std::max(Expected.size(), static_cast<std::size_t>(C.SeekTo) + C.Written));
        Expected.replace(static_cast<std::size_t>(C.SeekTo), C.Written, Bytes);
        EXPECT_EQ(ReadAll(Name()), Expected);
    }
    // Many small writes grow the window step by step and across its full size.
    TFile F;
    ASSERT_TRUE(F.Open(Name(), fmRewrite, 8));
    std::string Expected;
    for (int I = 0; I < 300; ++I) {
        // 300 pieces of 997 bytes make 299100, past two full windows. The window size is no
        // multiple of 997, so pieces straddle the boundaries, and the changing letter shows a
        // piece lost or out of place.
        const std::string Piece(997, static_cast<char>('a' + I % 26));
        ASSERT_TRUE(F.WriteNoConversion(Piece));
        Expected += Piece;
    }
    ASSERT_TRUE(F.Close());
    EXPECT_EQ(ReadAll(Name()), Expected);
}

TEST_F(File, AppendAndUnprotectedModes) {
    {
        TFile F;
        ASSERT_TRUE(F.Open(Name(), fmAppend));
        // Appending to a missing file creates it, and its mark does not count in the size.
        EXPECT_EQ(F.FileSize(), 0);
        F.Writeln("one");
        ASSERT_TRUE(F.Close());
    }
    {
        TFile F;
        ASSERT_TRUE(F.Open(Name(), fmAppend));
        EXPECT_EQ(F.FilePos(), F.FileSize());
        F.Writeln("two");
        ASSERT_TRUE(F.Close());
    }
    EXPECT_EQ(ReadAll(Name()), "\xEF\xBB\xBFone\r\ntwo\r\n");

    TFile F;
    F.SetProtection(false);
    ASSERT_TRUE(F.Open(Name(), fmRewrite));
    // Without protection the file is written in place, so the temporary's name is the target's
    // own.
    EXPECT_EQ(F.TempFileName(), Name());
    F.Write("direct");
    // Position 2 counts from behind the mark, so the cut leaves the mark and "di".
    ASSERT_TRUE(F.Seek(2));
    ASSERT_TRUE(F.Truncate());
    EXPECT_EQ(F.FileSize(), 2);
    ASSERT_TRUE(F.Close());
    EXPECT_EQ(ReadAll(Name()), "\xEF\xBB\xBF"
                               "di");

    F.SetDeleteAfterClose(true);
    ASSERT_TRUE(F.Open(Name(), fmReadOnly));
    ASSERT_TRUE(F.Close());
    EXPECT_FALSE(Exists(Name()));

    WriteAll(Name(), "keep");
    TFile P;
    // In a protected rewrite the deletion applies to the temporary: the written text is dropped
    // and the old target stays.
    P.SetDeleteAfterClose(true);
    ASSERT_TRUE(P.Open(Name(), fmRewrite));
    P.Write("scratch");
    P.Close();
    EXPECT_EQ(ReadAll(Name()), "keep");
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(File, CloseTwiceWarns) {
    TFile F;
    ASSERT_TRUE(F.Open(Name(), fmRewrite));
    ASSERT_TRUE(F.Close());
    EXPECT_FALSE(F.Close());
    EXPECT_EQ(Script.Posted.back().Text, "Cannot again close file %1.");
    EXPECT_EQ(Script.Posted.back().Level, mlWarning);
}

TEST_F(File, FillWriteUsesBlocksOfTheBufferSize) {
    TFile F;
    F.SetCharset(fcAnsi);
    ASSERT_TRUE(F.Open(Name(), fmRewrite));
    EXPECT_TRUE(F.FillWrite(0));
    const U4 Writes0 = WriteCount.load();
    platform::ClearFaults(); // counts from here
    // 131072 + 131072 + 37856 bytes make three writes, both by TFile's own counter and by that of
    // the platform layer.
    EXPECT_TRUE(F.FillWrite(300000));
    EXPECT_EQ(WriteCount.load() - Writes0, 3u);
    EXPECT_EQ(platform::FaultCalls(TFaultOp::Write), 3);
    ASSERT_TRUE(F.Close());
    EXPECT_EQ(ReadAll(Name()), std::string(300000, '\0'));
}

TEST_F(File, MissingFileAsksAndFails) {
    TFile F;
    EXPECT_FALSE(F.Open(Name("missing.txt"), fmReadOnly));
    ASSERT_EQ(Script.Posted.size(), 1u);
    // The error is posted as a question with a retry; the script's answer counts as Ignore, so
    // Open gives up.
    EXPECT_TRUE(Script.Posted[0].Retry);
    EXPECT_EQ(Script.Posted[0].Text, "Error Code 2 - No such file or directory\n%1");
    EXPECT_EQ(Script.Posted[0].Params, (TArrayOfString{Name("missing.txt")}));
    EXPECT_FALSE(F.Opened());
}

// A full disk, an I/O error at close or a failed rename keeps the old file and reports False.
TEST_F(File, FailuresKeepTheOldFile) {
    const struct {
        const char* What;
        TFault Fault;
        // Counts the messages that offer a retry. Once an error is ignored, Close does not ask
        // about it again, and a failed close offers no retry because it must not be repeated.
        int Questions;
    } Cases[] = {
        {"full disk", {TFaultOp::Write, ENOSPC, 0, -1, 5, ""}, 1},
        {"sync", {TFaultOp::Sync, EIO, 0, -1, 0, ""}, 1},
        {"close", {TFaultOp::Close, EIO, 0, 1, 0, ""}, 0},
        {"rename", {TFaultOp::ReplaceFile, EXDEV, 0, -1, 0, ""}, 1},
    };
    const std::string Big(200000, 'n'); // more than one window, so a write happens before Close
    for (const auto& C : Cases) {
        WriteAll(Name(), "old content");
        platform::ClearFaults();
        Script.Posted.clear();
        TFile F;
        ASSERT_TRUE(F.Open(Name(), fmRewrite)) << C.What;
        // Set after Open, so the temporary is created normally and the failure falls on writing,
        // closing or replacing.
        platform::InjectFault(C.Fault);
        const int ClosesBefore = platform::FaultCalls(TFaultOp::Close);
        F.Write(Big);
        EXPECT_FALSE(F.Close()) << C.What;
        EXPECT_EQ(ReadAll(Name()), "old content") << C.What;
        EXPECT_TRUE(Temporaries().empty()) << C.What;
        int Questions = 0;
        for (const TPostedMessage& M : Script.Posted) Questions += M.Retry;
        EXPECT_EQ(Questions, C.Questions) << C.What;
        // On Linux close gives up the descriptor even when it reports an error, so a second call
        // could close one that another thread has since received.
        if (C.Fault.Op == TFaultOp::Close) {
            EXPECT_EQ(platform::FaultCalls(TFaultOp::Close) - ClosesBefore, 1) << "close is never repeated";
            ASSERT_FALSE(Script.Posted.empty());
            EXPECT_EQ(Script.Posted.back().Text, "Error Code 5 - Input/output error\n%1");
        }
    }
    EXPECT_EQ(Script.Posted.size() >= 1, true);
}

// The copy that replaces the target takes the target's mode, or the target is not replaced: a
// private file would else become readable to all, a program lose its execute bits. A target whose
// mode can not be read (its status read fails, as on a failing disk or a folder the user may no
// longer search) is no new file: the user is asked as when the mode can not be set.
TEST_F(File, ATargetsModeThatCanNotBeKeptIsToldAndTheTargetStays) {
    // The target's status is read once for its link, then for its mode: the second read fails.
    const TFault StatusFails{TFaultOp::Status, EIO, 1, 1, 0, "data.txt"};
    TFault StatusRefused = StatusFails;
    StatusRefused.Error = EACCES;
    const struct {
        const char* What;
        TFault Fault;
        int Retries; // answers of Retry before the script's Ignore
        // An ignored failure must make Open fail. After one retry the call goes through, because
        // each of these faults strikes once.
        bool Opens;
        const char* Said;
    } Cases[] = {
        {"a mode not set, ignored",
         {TFaultOp::SetMode, EIO, 0, 1, 0, ""},
         0,
         false,
         "Error Code 5 - Input/output error\n%1"},
        {"a mode not set, retried",
         {TFaultOp::SetMode, EIO, 0, 1, 0, ""},
         1,
         true,
         "Error Code 5 - Input/output error\n%1"},
        {"a status read failing, ignored", StatusFails, 0, false, "Error Code 5 - Input/output error\n%1"},
        {"a status read failing, retried", StatusFails, 1, true, "Error Code 5 - Input/output error\n%1"},
        {"a status read refused, ignored", StatusRefused, 0, false, "Error Code 13 - Permission denied\n%1"},
        {"a status read refused, retried", StatusRefused, 1, true, "Error Code 13 - Permission denied\n%1"},
    };
    for (const auto& C : Cases) {
        WriteAll(Name(), "old");
        // 0600 is tighter than the mode a new file usually gets, so a mode that was not carried
        // over shows below.
        ASSERT_EQ(::chmod(Name().c_str(), 0600), 0);
        platform::ClearFaults();
        Script.Posted.clear();
        Script.RetryTimes(C.Retries);
        platform::InjectFault(C.Fault);
        TFile F;
        EXPECT_EQ(F.Open(Name(), fmRewrite), C.Opens) << C.What;
        ASSERT_EQ(Script.Posted.size(), 1u) << C.What;
        EXPECT_TRUE(Script.Posted[0].Retry);
        EXPECT_EQ(Script.Posted[0].Text, C.Said) << C.What;
        EXPECT_EQ(Script.Posted[0].Params, (TArrayOfString{Name()})) << "the file the user asked for";
        if (C.Opens) {
            EXPECT_TRUE(F.Write("new"));
            EXPECT_TRUE(F.Close());
        }
        EXPECT_EQ(ReadAll(Name()), C.Opens ? "\xEF\xBB\xBFnew" : "old") << C.What;
        EXPECT_TRUE(Temporaries().empty()) << C.What;
        struct stat St {};
        ASSERT_EQ(::stat(Name().c_str(), &St), 0);
        EXPECT_EQ(St.st_mode & 0777, 0600u) << C.What;
    }
    // A new file has no mode to keep: nothing is asked.
    platform::ClearFaults();
    Script.Posted.clear();
    TFile F;
    ASSERT_TRUE(F.Open(Name("new.txt"), fmRewrite));
    EXPECT_TRUE(F.Close());
    EXPECT_TRUE(Script.Posted.empty());
    EXPECT_EQ(platform::FaultCalls(TFaultOp::SetMode), 0);
}

TEST_F(File, RetryRepeatsTheFailedCall) {
    WriteAll(Name(), "old");
    TFile F;
    F.SetCharset(fcAnsi);
    ASSERT_TRUE(F.Open(Name(), fmRewrite));
    // Two failures meet two retries, so the third attempt writes. The comparison below shows that
    // no byte is lost or doubled on the way.
    platform::InjectFault({TFaultOp::Write, ENOSPC, 0, 2, 7, ""});
    Script.RetryTimes(2);
    const std::string Big(150000, 'z');
    EXPECT_TRUE(F.Write(Big));
    EXPECT_TRUE(F.Close());
    EXPECT_EQ(ReadAll(Name()), Big);
    EXPECT_EQ(Script.Posted.size(), 2u);
}

TEST_F(File, InterruptedCallsAreRepeatedSilently) {
    const std::string Big(300000, 'q');
    WriteAll(Name(), Big);
    // Both faults are set before Open, so calls made during it can be interrupted too. EINTR means
    // that a signal broke off the call, not that the file is faulty, so the call is repeated
    // without a question.
    platform::InjectFault({TFaultOp::Read, EINTR, 0, 3, 0, ""});
    platform::InjectFault({TFaultOp::Write, EINTR, 0, 3, 0, ""});
    TFile F;
    F.SetCharset(fcAnsi);
    ASSERT_TRUE(F.Open(Name(), fmReadAndWrite));
    std::string Line;
    ASSERT_TRUE(F.ReadlnNoConversion(Line));
    EXPECT_EQ(Line, Big);
    ASSERT_TRUE(F.SeekBegin());
    ASSERT_TRUE(F.WriteNoConversion("W"));
    ASSERT_TRUE(F.Close());
    EXPECT_EQ(ReadAll(Name()), "W" + Big.substr(1));
    EXPECT_TRUE(Script.Posted.empty());
}

TEST_F(File, ReadErrorIgnoredEndsTheData) {
    WriteAll(Name(), std::string(1000, 'r') + "\n");
    TFile F;
    ASSERT_TRUE(F.Open(Name(), fmReadOnly));
    // Set after Open, since detecting the mark reads the file as well. The one question is
    // answered with Ignore, and from then on the file counts as ended.
    platform::InjectFault({TFaultOp::Read, EIO, 0, -1, 0, ""});
    std::string Line;
    EXPECT_FALSE(F.Readln(Line)); // no endless loop on an unreadable file
    EXPECT_TRUE(F.Eof());
    EXPECT_EQ(Script.Posted.size(), 1u);
    F.Close();
}

TEST_F(File, LocksExcludeOtherHandles) {
    WriteAll(Name(), "0123456789");
    TFile A, B;
    // With protection each handle would work on a temporary of its own, and the two would not
    // meet.
    A.SetProtection(false);
    B.SetProtection(false);
    ASSERT_TRUE(A.Open(Name(), fmReadAndWrite));
    ASSERT_TRUE(B.Open(Name(), fmReadAndWrite));
    EXPECT_TRUE(A.Lock(0, 10));
    // Byte 5 lies inside A's range of 0 to 9. Both handles belong to one process, so locks held
    // per process, like those of plain fcntl F_SETLK, would not exclude each other here.
    EXPECT_FALSE(B.Lock(5, 1));
    ASSERT_EQ(Script.Posted.size(), 1u);
    EXPECT_TRUE(Script.Posted[0].Retry);
    EXPECT_TRUE(A.UnLock(0, 10));
    EXPECT_TRUE(B.Lock(5, 1));
    A.Close();
    B.Close();
}

TEST_F(File, CountersAddUpAcrossThreads) {
    const U4 Writes0 = WriteCount.load();
    const U8 Bytes0 = WriteBytes.load();
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T)
        Threads.emplace_back([this, T] {
            // Each thread writes a file of its own; what they add to in common is the global
            // counters. A failed Open just returns, and the sums below then come out short.
            TFile F;
            F.SetCharset(fcAnsi);
            F.SetProtection(false);
            if (!F.Open(Name("t" + std::to_string(T)), fmRewrite)) return;
            for (int I = 0; I < 200; ++I) F.BlockWrite("0123456789", 10);
            F.Close();
        });
    for (std::thread& T : Threads) T.join();
    // 4 threads make 200 calls each, and each BlockWrite counts as one write of 10 bytes.
    EXPECT_EQ(WriteCount.load() - Writes0, 800u);
    EXPECT_EQ(WriteBytes.load() - Bytes0, 8000u);
}

// What one writer of the shared file puts in it: a status table of its own, more than a buffer
// window long so that every rewrite takes several system writes.
std::string WriterContent(const std::string& Mark) {
    std::string Text = "#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";
    // For the marks "A" and "B" the two contents have the same length and differ in each row, so a
    // file mixed from both equals neither.
    for (int I = 0; Text.size() < 150000; ++I)
        Text += "\"" + std::to_string(I) + "\",\"Auto\",\"" + Mark + "\",\"1.3.0.0\",\"0\",\"\"\r\n";
    return Text;
}

// The child side of the two-writer test: rewrites SHARED_FILE_TARGET 1,000 times with its own
// content and checks after each rewrite that the file holds one writer's whole content.
TEST(SharedFileWriter, DISABLED_Rewrite) {
    // An ordinary run leaves a disabled test out. The test below starts this same program again
    // with a filter for it and passes path and mark through the environment.
    const char* Target = std::getenv("SHARED_FILE_TARGET");
    const char* Mark = std::getenv("SHARED_FILE_MARK");
    ASSERT_NE(Target, nullptr);
    ASSERT_NE(Mark, nullptr);
    TMessageScript Script;
    const std::string Bom = "\xEF\xBB\xBF";
    const std::string Mine = WriterContent(Mark);
    const std::string Either[] = {Bom + WriterContent("A"), Bom + WriterContent("B")};
    int Failed = 0, Torn = 0;
    for (int I = 0; I < 1000; ++I) {
        TFile F;
        if (!F.Open(Target, fmRewrite) || !F.Write(Mine) || !F.Close()) ++Failed;
        // The other process may replace the file at this moment; a replacement by rename still
        // gives the reader one whole file.
        const std::string Now = ReadAll(Target);
        if (Now != Either[0] && Now != Either[1]) ++Torn;
    }
    EXPECT_EQ(Failed, 0);
    EXPECT_EQ(Torn, 0);
    // The text is fetched only when the check fails, that is, when Posted has an element.
    EXPECT_TRUE(Script.Posted.empty()) << Script.Posted.front().Text;
}

TEST_F(File, TwoProcessesRewritingOneFileEachReplaceItWhole) {
    const std::string Target = Name("LastStatus.csv");
    platform::ChildProcess Writers[2];
    const char* Marks[] = {"A", "B"};
    for (int I = 0; I < 2; ++I) {
        // The children inherit the environment as it is when they start.
        ::setenv("SHARED_FILE_TARGET", Target.c_str(), 1);
        ::setenv("SHARED_FILE_MARK", Marks[I], 1);
        // /proc/self/exe is the running test program. Both children are started before either is
        // waited for, so that their rewrites can overlap.
        ASSERT_EQ(Writers[I].Start({"/proc/self/exe", "--gtest_filter=SharedFileWriter.DISABLED_Rewrite",
                                    "--gtest_also_run_disabled_tests"},
                                   Folder.Path()),
                  0);
    }
    ::unsetenv("SHARED_FILE_TARGET");
    ::unsetenv("SHARED_FILE_MARK");
    for (platform::ChildProcess& Writer : Writers) {
        const platform::ProcessExit Exit = Writer.Wait();
        ASSERT_TRUE(Exit.Ok);
        EXPECT_FALSE(Exit.Signaled) << Exit.Signal;
        EXPECT_EQ(Exit.ExitCode, 0) << "a writer saw a failure or a torn file";
    }
    // Which writer finishes last is open, so either content will do as long as it is whole.
    const std::string Last = ReadAll(Target);
    EXPECT_TRUE(Last == "\xEF\xBB\xBF" + WriterContent("A") || Last == "\xEF\xBB\xBF" + WriterContent("B"));
    EXPECT_TRUE(Temporaries("LastStatus.csv").empty());
}

} // namespace

namespace {

// A child that opens Name protected, writes and then waits on Pipe until it is killed.
pid_t StartWriterThatHangs(const std::string& Name, int (&Pipe)[2]) {
    // Returns -1 on failure. Otherwise the caller holds the read end, Pipe[0], and has to close
    // it, and to kill and reap the child.
    if (::pipe(Pipe) != 0) return -1;
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        TFile F;
        // _exit runs none of the exit handlers copied from the test process, which belong to the
        // parent.
        if (!F.Open(Name, fmRewrite)) ::_exit(2);
        F.Write(std::string(300000, 'x'));
        F.FlushFileBuffers();
        // Sent once the temporary exists and holds data, so the parent can not kill the child too
        // early.
        const char Ready = 'r';
        if (::write(Pipe[1], &Ready, 1) != 1) ::_exit(3);
        while (true) ::pause();
    }
    ::close(Pipe[1]);
    char Ready = 0;
    // If the child exits early, the last write end closes and read returns 0. That works because
    // the parent has closed its own copy above.
    if (::read(Pipe[0], &Ready, 1) != 1) return -1;
    return Child;
}

} // namespace

// A writer killed with SIGKILL leaves its temporary; the next protected write of the file removes
// it, but never the temporary of a writer that still lives.
TEST_F(File, TemporariesOfKilledWritersGoAtTheNextWrite) {
    for (const char* Target : {"Renovo.ini", "LastStatus.csv"}) {
        WriteAll(Name(Target), "old");
        int Living[2], Killed[2];
        const pid_t Alive = StartWriterThatHangs(Name(Target), Living);
        const pid_t Dead = StartWriterThatHangs(Name(Target), Killed);
        ASSERT_GT(Alive, 0);
        ASSERT_GT(Dead, 0);
        // Two temporaries show that the second writer's Open has left the first one's alone.
        ASSERT_EQ(Temporaries(Target).size(), 2u);
        // SIGKILL can not be caught, so the child has no chance to remove its temporary; once
        // waitpid has returned, its descriptors are closed too.
        ASSERT_EQ(::kill(Dead, SIGKILL), 0);
        int Status = 0;
        ASSERT_EQ(::waitpid(Dead, &Status, 0), Dead);
        ASSERT_TRUE(WIFSIGNALED(Status));
        // An earlier version's temporary, which nothing ever held.
        WriteAll(Name(std::string("~") + Target + ".a1B2c3"), "stale");
        ASSERT_EQ(Temporaries(Target).size(), 3u);
        EXPECT_EQ(ReadAll(Name(Target)), "old");
        {
            TFile F;
            ASSERT_TRUE(F.Open(Name(Target), fmRewrite));
            // There were three: the dead writer's and the stale one go and the new one comes, 3 -
            // 2 + 1 = 2.
            EXPECT_EQ(Temporaries(Target).size(), 2u) << "only the living writer's temporary and this one stay";
            F.Write("new");
            EXPECT_TRUE(F.Close());
        }
        EXPECT_EQ(ReadAll(Name(Target)), "\xEF\xBB\xBFnew");
        EXPECT_EQ(Temporaries(Target).size(), 1u) << "the living writer's temporary stays";
        ASSERT_EQ(::kill(Alive, SIGKILL), 0);
        ASSERT_EQ(::waitpid(Alive, &Status, 0), Alive);
        ::close(Living[0]);
        ::close(Killed[0]);
        {
            TFile F;
            // Opening for reading and writing clears leftovers as a rewrite does; here that is the
            // temporary of the writer just killed.
            ASSERT_TRUE(F.Open(Name(Target), fmReadAndWrite));
            EXPECT_TRUE(F.Close());
        }
        EXPECT_TRUE(Temporaries(Target).empty());
    }
}
