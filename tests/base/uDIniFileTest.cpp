/*
 * Checks the settings store TDIniFile, from the parsing of its text to several processes saving
 * one file. The fixture gives a test its own folder; raw bytes go in with WriteFile, a store works
 * on them, and FileBytes or a second store on the same file shows the result. A store loads at its
 * first access and also saves when it is destroyed, so inner blocks end a store before the bytes
 * are compared. Message, conversion and fault hooks belong to the whole process and are reset
 * between tests.
 */
#include "base/uDIniFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uWatch.h"
#include "platform/os/FaultPoints.h"
#include "platform/os/FileHandle.h"
#include "platform/os/ListControls.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The UTF-8 byte order mark that a saved file begins with. Files without it load as well, which is
// why many tests leave it out of their input.
const std::string Bom = "\xEF\xBB\xBF";

class DIniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests that run at the same time out of each
        // other's folders.
        Dir = fs::temp_directory_path() / ("initest-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(Dir);
        Name = (Dir / "options.ini").string();
        SetIniConversions({});
    }
    // The installed hooks refer to local variables of the test that has just ended, so they have
    // to go before another test can call them.
    void TearDown() override {
        platform::ClearFaults();
        SetMessageWindowHook({});
        SetIniConversions({});
        // The folder gets its rights back before the file, because the file cannot be reached in a
        // folder without search permission, and remove_all cannot empty one without write
        // permission.
        fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(Name)) fs::permissions(Name, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(Dir);
    }

    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a store opens it.
    void WriteFile(const std::string& Bytes) { std::ofstream(Name, std::ios::binary) << Bytes; }
    // A file that does not exist gives an empty string, not an error.
    std::string FileBytes() const {
        std::ifstream In(Name, std::ios::binary);
        std::stringstream S;
        S << In.rdbuf();
        return S.str();
    }

    fs::path Dir;
    std::string Name;
};

TEST(IniText, ParsesLinesAsStored) {
    std::vector<TIniSection> Sections;
    // One text holds the odd cases together: a key before the first section is dropped, "[A"
    // without its bracket still opens A, and a lone CR ends a line like LF and CR LF. The first
    // "=" splits a line, so "k=v=w" has the value "v=w", and blanks around names and values stay.
    // A leading ";" makes no remark but a key with an empty value, and a second [A] stays a
    // section of its own.
    ParseIniText("orphan=1\r\n[A\r\nk=v=w\r\n\r\n a = b \r;note\n[]\n[A]\rk=second\n[B]]\nx", Sections);
    ASSERT_EQ(Sections.size(), 4u);
    EXPECT_EQ(Sections[0].Name, "A");
    ASSERT_EQ(Sections[0].KeyCount(), 3);
    EXPECT_EQ(Sections[0].Keys[0].Name, "k");
    EXPECT_EQ(Sections[0].Keys[0].Value, "v=w");
    EXPECT_EQ(Sections[0].Keys[1].Name, " a ");
    EXPECT_EQ(Sections[0].Keys[1].Value, " b ");
    EXPECT_EQ(Sections[0].Keys[2].Name, ";note");
    EXPECT_EQ(Sections[0].Keys[2].Value, "");
    EXPECT_EQ(Sections[1].Name, "");
    EXPECT_EQ(Sections[2].Name, "A");
    EXPECT_EQ(Sections[3].Name, "B]");
    // Writing normalises the form without losing entries: an empty line goes before each section,
    // the first one too, and a key that stood without "=" gets one, so ";note" becomes ";note=".
    EXPECT_EQ(BuildIniText(Sections),
              "\r\n[A]\r\nk=v=w\r\n a = b \r\n;note=\r\n\r\n[]\r\n\r\n[A]\r\nk=second\r\n\r\n[B]]\r\nx=\r\n");
}

TEST_F(DIniFileTest, SavesTheExactTextForm) {
    {
        // Save is called while the store is empty and gives the mark and one line end. The two
        // values written after it reach the file through the destructor, which is why the block
        // closes before the second comparison.
        TDIniFile Ini(Name);
        EXPECT_TRUE(Ini.Save());
        EXPECT_EQ(FileBytes(), Bom + "\r\n");
        Ini.WriteString("A", "k", "v");
        Ini.WriteString("B", "x", "y");
    }
    EXPECT_EQ(FileBytes(), Bom + "\r\n[A]\r\nk=v\r\n\r\n[B]\r\nx=y\r\n");
}

TEST_F(DIniFileTest, LoadsLazilyKeepsDuplicatesAndFindsTheFirst) {
    // Both duplicates matter here: lookups by name stop at the first section A and its first k,
    // giving "1", while the value "3" of the second A can be reached by index alone.
    WriteFile("\r\n[A]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n");
    TDIniFile Ini(Name);
    EXPECT_FALSE(Ini.InMemory());
    EXPECT_EQ(Ini.ReadString("A", "k", "d"), "1");
    EXPECT_TRUE(Ini.InMemory());
    EXPECT_EQ(Ini.SectionCount(), 2);
    EXPECT_EQ(Ini.ReadString("A", "missing", "d"), "d");
    EXPECT_EQ(Ini.ReadString("Z", "k", "d"), "d");
    TArrayOfString Lines;
    Ini.ReadSection("A", Lines);
    EXPECT_EQ(Lines, (TArrayOfString{"k=1", "k=2"}));
    // The result of a failed section lookup, an index of -1 or a null section, may be passed
    // straight on: the answer is -1 or an empty name, not an access outside the list.
    EXPECT_EQ(Ini.GetValueIndex(-1, "k"), -1);
    EXPECT_EQ(Ini.GetValueIndex(nullptr, "k"), -1);
    EXPECT_EQ(Ini.GetSectionName(-1), "");
    EXPECT_EQ(Ini.GetKeyValue(1, 0), "3");
}

TEST_F(DIniFileTest, MissingFileIsAnEmptyStoreCreatedByTheFirstSave) {
    TDIniFile Ini(Name);
    // A read that falls back to its default stores nothing: the store still counts as saved and no
    // file appears. The write of 8 is what marks it unsaved.
    EXPECT_EQ(Ini.ReadNum("S", "n", 7), 7);
    EXPECT_TRUE(Ini.FileSaved());
    EXPECT_FALSE(fs::exists(Name));
    Ini.WriteNum("S", "n", 8);
    EXPECT_FALSE(Ini.FileSaved());
    EXPECT_TRUE(Ini.Save());
    EXPECT_TRUE(Ini.FileSaved());
    EXPECT_EQ(FileBytes(), Bom + "\r\n[S]\r\nn=8\r\n");
}

TEST_F(DIniFileTest, WritingAnEqualValueMarksUnsavedButLeavesTheFileUntouched) {
    WriteFile(Bom + "\r\n[A]\r\nk=v\r\n");
    // Moving the file's time back by an hour makes a rewrite visible even where the file system
    // keeps coarse times.
    const auto Old = fs::last_write_time(Name) - std::chrono::hours(1);
    fs::last_write_time(Name, Old);
    {
        TDIniFile Ini(Name);
        Ini.WriteString("A", "k", "v");
        // The write marks the store unsaved although the value is the same. The comparison comes
        // later, in the save made by the destructor, which then leaves the file alone.
        EXPECT_FALSE(Ini.FileSaved());
    }
    EXPECT_EQ(fs::last_write_time(Name), Old);
}

TEST_F(DIniFileTest, IntegerReadsTakeTheLeadingNumber) {
    // Commas are skipped as thousands separators, so "1,234" gives 1234, and reading stops at the
    // first other character, so "12abc" gives 12. A text without a leading number gives 0 and not
    // the default 42, which is kept for a missing key or an empty value.
    WriteFile("[N]\nc=1,234\np=12abc\nw=abc\ne=\nn=-5\nbig=99,999,999,999\nb0=0\nb2=2\n");
    TDIniFile Ini(Name);
    const struct {
        const char* Key;
        int Expected;
    } Cases[] = {{"c", 1234}, {"p", 12}, {"w", 0}, {"e", 42}, {"missing", 42}, {"n", -5}};
    for (const auto& C : Cases) EXPECT_EQ(Ini.ReadNum("N", C.Key, 42), C.Expected) << C.Key;
    // The S8 default selects the 64-bit read; 99999999999 would not fit into an int.
    EXPECT_EQ(Ini.ReadNum("N", "big", S8(0)), 99999999999);
    EXPECT_FALSE(Ini.ReadBool("N", "b0", true));
    EXPECT_TRUE(Ini.ReadBool("N", "b2", false));
    EXPECT_TRUE(Ini.ReadBool("N", "missing", true));
}

TEST_F(DIniFileTest, DateTimeReadsDistinguishMissingEmptyAndTilde) {
    // The three states differ for ReadDateTime with the default 5.5: a missing key gives 0, an
    // empty value gives 5.5 and "~" gives 0. ReadTime does not share the first rule, as its
    // missing key gives the default 0.25.
    WriteFile("[D]\ne=\nt=~\n");
    TDIniFile Ini(Name);
    EXPECT_EQ(Ini.ReadDateTime("D", "missing", 5.5), 0);
    EXPECT_EQ(Ini.ReadDateTime("D", "e", 5.5), 5.5);
    EXPECT_EQ(Ini.ReadDateTime("D", "t", 5.5), 0);
    EXPECT_EQ(Ini.ReadDate("D", "e", 3), 3);
    EXPECT_EQ(Ini.ReadTime("D", "missing", 0.25), 0.25);
}

TEST_F(DIniFileTest, ConversionsComeFromTheInstalledHookAndFailuresGiveTheDefault) {
    WriteFile("[X]\ngood=2.5\nbad=1+\nd=2020-12-31\n");
    TDIniFile Ini(Name);
    EXPECT_EQ(Ini.ReadNum("X", "good", Extended(9)), 9); // nothing installed yet
    TIniConversions C;
    // A conversion reports bad text by throwing. The store catches it, so callers of the reads see
    // their default and no exception.
    C.ToExtended = [](const std::string& Text, Extended) -> Extended {
        if (Text == "2.5") return 2.5L;
        throw std::runtime_error("Expression expected");
    };
    C.ToDate = [](const std::string&) -> TDateTime { throw std::runtime_error("no date"); };
    SetIniConversions(C);
    EXPECT_EQ(Ini.ReadNum("X", "good", Extended(9)), 2.5L);
    EXPECT_EQ(Ini.ReadNum("X", "bad", Extended(9)), 9);
    EXPECT_EQ(Ini.ReadDate("X", "d", 4), 4);
    // The variable's own value serves as the default, so a failed conversion leaves 1.5 in place.
    double D = 1.5;
    Ini.RWNum("X", "bad", D, false);
    EXPECT_EQ(D, 1.5);
}

TEST_F(DIniFileTest, TypedWritesUseTheMachineForm) {
    TDIniFile Ini(Name);
    Ini.WriteNum("T", "i", -12345);
    Ini.WriteNum("T", "l", S8(-1234567890123));
    Ini.WriteNum("T", "x", Extended(0.5));
    Ini.WriteBool("T", "b", true);
    // A date of zero is stored as an empty text, which stands for no date, rather than as the day
    // that zero would be.
    Ini.WriteDate("T", "d0", 0);
    Ini.WriteDateTime("T", "dt0", 0);
    // The 250 milliseconds are written as ".25", without the trailing zero, and a time with no
    // milliseconds has no fraction at all: "08:00:00". WriteDate and WriteTime each take their own
    // part of this one value.
    const TDateTime Day = EncodeDateTime({2020, 12, 31, 12, 30, 15, 250});
    Ini.WriteDate("T", "d", Day);
    Ini.WriteTime("T", "t", Day);
    Ini.WriteTime("T", "t0", EncodeDateTime({2020, 12, 31, 8, 0, 0, 0}));
    Ini.WriteDateTime("T", "dt", Day);
    const struct {
        const char* Key;
        const char* Text;
    } Cases[] = {{"i", "-12345"},     {"l", "-1234567890123"},
                 {"x", "0.5"},        {"b", "1"},
                 {"d0", ""},          {"dt0", ""},
                 {"d", "2020-12-31"}, {"t", "12:30:15.25"},
                 {"t0", "08:00:00"},  {"dt", "2020-12-31 12:30:15.25"}};
    for (const auto& C : Cases) EXPECT_EQ(Ini.ReadString("T", C.Key, "?"), C.Text) << C.Key;
}

TEST_F(DIniFileTest, SectionAndValueEditing) {
    TDIniFile Ini(Name);
    Ini.WriteString("A", "a", "1");
    Ini.WriteString("A", "b", "2");
    Ini.WriteString("B", "c", "3");
    // Saved here so that FileSaved starts out true; otherwise the later check could not show that
    // deleting leaves it unchanged.
    EXPECT_TRUE(Ini.Save());
    Ini.DeleteValue("A", "a");
    EXPECT_FALSE(Ini.ValueExists("A", "a"));
    // Indexes are positions and move up after a deletion: b takes the place of a, and further down
    // B takes the place of A. An index kept across a deletion would name another entry.
    EXPECT_EQ(Ini.GetValueIndex(0, "b"), 0);
    Ini.EmptySection("A");
    EXPECT_TRUE(Ini.SectionExists("A"));
    EXPECT_EQ(Ini.GetSection("A")->KeyCount(), 0);
    Ini.DeleteSection("A");
    EXPECT_EQ(Ini.GetSectionIndex("B"), 0);
    EXPECT_TRUE(Ini.FileSaved()); // editing structure does not mark unsaved
    EXPECT_EQ(Ini.AddValue(Ini.AddSection("C"), "k"), 0);
    // A key added without a value exists with an empty text, so the default "d" is not used.
    EXPECT_EQ(Ini.ReadString("C", "k", "d"), "");
}

// Neither input has a line that opens a section: in the first one an encoded surrogate, which is
// not valid UTF-8, stands before the bracket. The store then works in memory with the load marked
// as failed, and Save, RWData(true) and the destructor all have to leave the bytes as they are.
TEST_F(DIniFileTest, DamagedFileIsNeverOverwritten) {
    // No section at all and bytes that are not text: not an options file.
    for (const std::string& Damaged : {"\xED\xA0\x80[A]\n"s, "\x7F"
                                                             "ELF\x02\x01\x01\0\0\0\xFF\xFE garbage"s}) {
        WriteFile(Damaged);
        {
            TDIniFile Ini(Name);
            EXPECT_EQ(Ini.ReadString("A", "k", "d"), "d");
            EXPECT_TRUE(Ini.LoadFailed());
            Ini.WriteString("A", "k", "new");
            EXPECT_FALSE(Ini.Save());
            Ini.RWData(true);
        }
        // Compared after the block so that the destructor's save is covered too.
        EXPECT_EQ(FileBytes(), Damaged);
    }
}

// The lines that are not text are reported once, kept with their bytes and saved escaped; the
// other settings read as they are and later changes are saved.
TEST_F(DIniFileTest, FileWithBadLinesKeepsEveryLineAndSavesLaterChanges) {
    struct TCase {
        std::string File;
        std::string Key, Value; // the bad line as read
    };
    // The bad bytes stand in a value, in a line without "=", which becomes a key with an empty
    // value, and in a two-byte sequence with a wrong second byte. Settings before and after the
    // bad line show that reading goes on past it.
    const TCase Cases[] = {
        {Bom + "\r\n[Options]\r\nWebAddress=http://caf\xE9.example\r\nUnpackerFileName=/usr/bin/7z\r\n"
               "\r\n[fMain]\r\nWidth=640\r\n",
         "WebAddress", "http://caf\xE9.example"},
        {"[Options]\nUnpackerFileName=/usr/bin/7z\n\0\xFF\xFE garbage\n[fMain]\nWidth=640\n"s, "\0\xFF\xFE garbage"s,
         ""},
        {"[Options]\nUnpackerFileName=/usr/bin/7z\nk=\xC3\x28\n[fMain]\nWidth=640\n", "k", "\xC3\x28"},
    };
    for (const TCase& C : Cases) {
        WriteFile(C.File);
        std::vector<std::string> Warnings;
        SetMessageWindowHook([&](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel,
                                 const TArrayOfString&, U2, std::size_t) {
            // The first parameter is appended because the file name arrives there and not in the
            // text.
            Warnings.push_back(Text + (Params.empty() ? "" : " " + Params[0]));
            return -1;
        });
        {
            TDIniFile Ini(Name);
            EXPECT_EQ(Ini.ReadString("Options", "UnpackerFileName", ""), "/usr/bin/7z");
            EXPECT_EQ(Ini.ReadNum("fMain", "Width", 0), 640);
            EXPECT_EQ(Ini.ReadString("Options", C.Key, "missing"), C.Value);
            EXPECT_FALSE(Ini.LoadFailed());
            Ini.WriteNum("fMain", "Width", 800);
            EXPECT_TRUE(Ini.Save());
            // A second save in a row must not repeat the warning; the count is checked after the
            // destructor has run as well.
            EXPECT_TRUE(Ini.Save());
        }
        ASSERT_EQ(Warnings.size(), 1u) << C.Key;
        EXPECT_NE(Warnings[0].find("not text"), std::string::npos) << Warnings[0];
        EXPECT_NE(Warnings[0].find(Name), std::string::npos) << Warnings[0];
        const std::string Saved = FileBytes();
        std::vector<int> BadLines;
        std::vector<TIniSection> Sections;
        ParseIniText(Saved, Sections, &BadLines);
        EXPECT_TRUE(BadLines.empty()) << "the writer writes only text";
        // A new store decodes the escaped line back to its original bytes. It has nothing to warn
        // about, since the saved file is now plain text throughout, so the count stays at one.
        TDIniFile Again(Name);
        EXPECT_EQ(Again.ReadString("Options", C.Key, "missing"), C.Value);
        EXPECT_EQ(Again.ReadNum("fMain", "Width", 0), 800);
        EXPECT_EQ(Again.ReadString("Options", "UnpackerFileName", ""), "/usr/bin/7z");
        EXPECT_EQ(Warnings.size(), 1u) << "reported once";
        // The hook holds a reference to Warnings, which ends with this pass of the loop.
        SetMessageWindowHook({});
    }
}

TEST_F(DIniFileTest, UnreadableFileIsNeverOverwrittenAndLoadsOnceReadable) {
    WriteFile("[A]\nk=old\n");
    // Every read fails, for root too.
    platform::InjectFault({platform::TFaultOp::Read, EIO, 0, -1, 0, ""});
    TDIniFile Ini(Name);
    EXPECT_EQ(Ini.ReadString("A", "k", "d"), "d");
    EXPECT_FALSE(Ini.InMemory()); // tried again on the next access
    // The write is accepted although the file could not be loaded. It waits in memory, and Save
    // refuses as long as the load fails, because writing j alone would wipe out k.
    Ini.WriteString("A", "j", "1");
    EXPECT_FALSE(Ini.Save());
    platform::ClearFaults();
    EXPECT_EQ(FileBytes(), "[A]\nk=old\n");
    // Save loads first and then puts the waiting change on top: k=old comes from the file and j=1
    // follows it.
    EXPECT_TRUE(Ini.Save()); // the load now succeeds, the file's keys are kept
    EXPECT_EQ(Ini.ReadString("A", "k", "d"), "old");
    EXPECT_EQ(Ini.ReadString("A", "j", "d"), "1");
    EXPECT_EQ(FileBytes(), Bom + "\r\n[A]\r\nk=old\r\nj=1\r\n");
}

// A unit with many settings, as the frame's own are.
struct TenValues {
    TDIniFile* Ini = nullptr;
    int Values[10] = {};
    // Ten accesses in one call: if a failed load were tried again at each of them, the user would
    // face ten questions instead of one.
    void RWOptions(bool Save) {
        for (int I = 0; I < 10; ++I) Ini->RWNum("Many", "V" + std::to_string(I), Values[I], Save);
    }
};

TEST_F(DIniFileTest, UnreadableFileIsAskedAboutOncePerLoadAttempt) {
    WriteFile("[Many]\nV0=5\nV9=7\n");
    int Questions = 0;
    SetMessageWindowHook([&](const std::string&, const TArrayOfString&, bool Retry, TMessageLevel,
                             const TArrayOfString&, U2, std::size_t) {
        EXPECT_TRUE(Retry);
        ++Questions;
        // The answer -1 closes the question without a retry, so the attempt ends with the file
        // still unread.
        return -1; // closed: no retry
    });
    platform::InjectFault({platform::TFaultOp::Open, EACCES, 0, -1, 0, "options.ini"});
    TDIniFile Ini(Name);
    TenValues U;
    U.Ini = &Ini;
    const auto Proc = TRWOptions::Of<&TenValues::RWOptions>(&U);
    struct TCase {
        const char* What;
        std::function<void()> Attempt;
    };
    // The order matters: the registration in the first case gives the two RWData cases a procedure
    // to run, and the fourth removes it again, which is why it is registered anew below.
    const TCase Cases[] = {
        {"a registration", [&] { Ini.RegisterRW(Proc); }},
        {"a reload of every procedure", [&] { Ini.RWData(false); }},
        {"the writing of every procedure and the save", [&] { Ini.RWData(true); }},
        {"an unregistration", [&] { Ini.UnregisterRW(Proc); }},
        {"one read outside a procedure", [&] { Ini.ReadString("Many", "V0", ""); }},
    };
    for (const TCase& C : Cases) {
        Questions = 0;
        C.Attempt();
        EXPECT_EQ(Questions, 1) << C.What;
    }
    // No attempt could load, so the values kept what they started with and not the 5 from the
    // file.
    EXPECT_EQ(U.Values[0], 0);
    platform::ClearFaults();
    Questions = 0;
    Ini.RegisterRW(Proc);
    // The values written meanwhile are newer than the file's; a reload reads the file's.
    Ini.RWData(false);
    EXPECT_EQ(Questions, 0);
    EXPECT_EQ(U.Values[0], 5) << "readable again, the next attempt loads";
    EXPECT_EQ(U.Values[9], 7);
    Ini.UnregisterRW(Proc);
}

struct Unit {
    int Reads = 0, Writes = 0;
    std::string Value = "initial";
    TDIniFile* Ini = nullptr;
    // Counts the direction of the call before passing it on, so the tests see how often the store
    // called and whether it asked for a read or a write.
    void RWOptions(bool Save) {
        (Save ? Writes : Reads)++;
        Ini->RWString("Unit", "Value", Value, Save);
    }
};

TEST_F(DIniFileTest, RegistryReadsAtOnceWritesOnUnregisterAndRemovesOnlyTheFirst) {
    TDIniFile Ini(Name);
    Unit U;
    U.Ini = &Ini;
    const auto Proc = TRWOptions::Of<&Unit::RWOptions>(&U);
    // An empty procedure is ignored, so the registry holds nothing that cannot be called.
    Ini.RegisterRW(TRWOptions());
    EXPECT_EQ(Ini.RegisteredCount(), 0);
    // Registering the same procedure twice gives two entries, and each registration reads at once,
    // hence two reads. There is no file yet, so the value stays "initial".
    Ini.RegisterRW(Proc);
    Ini.RegisterRW(Proc);
    EXPECT_EQ(U.Reads, 2);
    EXPECT_EQ(U.Value, "initial");
    U.Value = "changed";
    // Unregistering calls the procedure to write its last state and takes out one of the two
    // entries. RWData(true) then reaches the one left, which brings the writes to 2, and saves the
    // file.
    Ini.UnregisterRW(Proc);
    EXPECT_EQ(U.Writes, 1);
    EXPECT_EQ(Ini.RegisteredCount(), 1);
    Ini.RWData(true);
    EXPECT_EQ(U.Writes, 2);
    EXPECT_EQ(FileBytes(), Bom + "\r\n[Unit]\r\nValue=changed\r\n");
    Unit Other;
    Other.Ini = &Ini;
    Ini.UnregisterRW(TRWOptions::Of<&Unit::RWOptions>(&Other)); // unknown: called, nothing removed
    EXPECT_EQ(Other.Writes, 1);
    EXPECT_EQ(Ini.RegisteredCount(), 1);
}

TEST_F(DIniFileTest, ReloadReadsWhatAnotherProgramWrote) {
    TDIniFile Ini(Name);
    Unit U;
    U.Ini = &Ini;
    Ini.RegisterRW(TRWOptions::Of<&Unit::RWOptions>(&U));
    U.Value = "mine";
    // The periodic save collects the values of the registered procedures, writes the file and
    // notes its time on the watch list; a later difference from that time means that another
    // program wrote it.
    Ini.PeriodicSave();
    EXPECT_EQ(FileBytes(), Bom + "\r\n[Unit]\r\nValue=mine\r\n");
    const auto Watched = WatchedFiles();
    ASSERT_EQ(Watched.size(), 1u);
    EXPECT_NE(Watched[0].LastWriteTime, 0u);

    WriteFile(Bom + "\r\n[Unit]\r\nValue=theirs\r\n");
    // The time is pushed on by five seconds because two writes this close together could carry the
    // same time, and the change would go unnoticed.
    fs::last_write_time(Name, fs::last_write_time(Name) + std::chrono::seconds(5));
    int Questions = 0;
    SetMessageWindowHook([&](const std::string& Text, const TArrayOfString&, bool, TMessageLevel,
                             const TArrayOfString& Buttons, U2, std::size_t) {
        ++Questions;
        EXPECT_NE(Text.find("has been modified "), std::string::npos);
        EXPECT_EQ(Buttons.front(), "&Yes");
        // 0 is the index of the first button, "&Yes", so the answer is to reload. The reload runs
        // the registered procedure for reading, and that brings "theirs" into U.
        return 0;
    });
    CheckWatchedFiles();
    EXPECT_EQ(Questions, 1);
    EXPECT_EQ(U.Value, "theirs");
    Ini.UnregisterRW(TRWOptions::Of<&Unit::RWOptions>(&U));
}

TEST_F(DIniFileTest, DestroyingTakesTheFileOffTheWatchList) {
    {
        TDIniFile Ini(Name);
        Ini.PeriodicSave();
        EXPECT_EQ(WatchedFiles().size(), 1u);
    }
    EXPECT_TRUE(WatchedFiles().empty());
}

// An enumeration stored by name, as the forms' window state is.
enum TWindowState : U1 { wsNormal, wsMinimized, wsMaximized };
// The names stand in the order of the enumeration's values, because a position in this list is the
// number stored in the variable. The key in the file is the type name without its T: WindowState.
const TEnumInfo WindowStateInfo{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};

TEST_F(DIniFileTest, NeverSavedSettingsKeepTheirInitialValues) {
    TDIniFile Ini(Name);
    bool B = true;
    U1 Byte = 7;
    S8 Big = -9;
    double D = 2.5;
    TWindowState State = wsMaximized;
    TPoint P{3, 4};
    TDateTime Date = 44000, Time = 0.5, Stamp = 44000.25;
    std::string S = "s", M = "line1\nline2";
    TArrayOfString Lines{"a", "b"};
    {
        // With no file, each read has to hand back what the variable held. The date with time
        // keeps 44000.25 too, although ReadDateTime itself gives 0 for a missing key.
        Ini.RWBool("S", "B", B, false);
        Ini.RWNum("S", "Byte", Byte, false);
        Ini.RWNum("S", "Big", Big, false);
        Ini.RWNum("S", "D", D, false);
        Ini.RWEnum("S", WindowStateInfo, State, false);
        Ini.RWPoint("S", "P", P, false);
        Ini.RWDate("S", "Date", Date, false);
        Ini.RWTime("S", "Time", Time, false);
        Ini.RWDateTime("S", "Stamp", Stamp, false);
        Ini.RWString("S", "S", S, false);
        Ini.RWMultilineString("S", "M", M, false);
        Ini.RWStrings("Lines", Lines, false);
    }
    EXPECT_TRUE(B);
    EXPECT_EQ(Byte, 7);
    EXPECT_EQ(Big, -9);
    EXPECT_EQ(D, 2.5);
    EXPECT_EQ(State, wsMaximized);
    EXPECT_EQ(P, (TPoint{3, 4}));
    EXPECT_EQ(Date, 44000);
    EXPECT_EQ(Time, 0.5);
    EXPECT_EQ(Stamp, 44000.25);
    EXPECT_EQ(S, "s");
    EXPECT_EQ(M, "line1\nline2");
    EXPECT_EQ(Lines, (TArrayOfString{"a", "b"}));
    // These forms take the value to save and the default apart and return the result, so a read
    // gives the second of the two: "def", 2 and true.
    EXPECT_EQ(Ini.RWStringF("S", "F", "save", "def", false), "def");
    EXPECT_EQ(Ini.RWSGF("S", "F", 1, 2, false), 2);
    EXPECT_TRUE(Ini.RWBGF("S", "F", false, true, false));
}

TEST_F(DIniFileTest, SettingsRoundTrip) {
    TDIniFile Ini(Name);
    bool B = true;
    S1 Small = -100;
    U2 Word = 65535;
    U4 Card = 4000000000u;
    S8 Big = -1234567890123;
    float F = 0.25f;
    Extended X = 1.5L;
    TPoint P{-3, 40};
    std::string M = "two\r\nlines\tand a backslash \\ ü";
    std::vector<TFileName> Files{"a.txt", "Unpackers/7z"};
    for (bool Save : {true, false}) {
        if (!Save) {
            // The variables are overwritten before the reading pass, so what is compared
            // afterwards must come from the store. Files gets three entries where two were saved,
            // so the list has to shrink as well.
            B = false, Small = 0, Word = 0, Card = 0, Big = 0, F = 0, P = {}, M.clear(), Files = {"x", "y", "z"};
        }
        Ini.RWBool("R", "B", B, Save);
        Ini.RWNum("R", "Small", Small, Save);
        Ini.RWNum("R", "Word", Word, Save);
        Ini.RWNum("R", "Card", Card, Save);
        Ini.RWNum("R", "Big", Big, Save);
        Ini.RWNum("R", "F", F, Save);
        Ini.RWPoint("R", "P", P, Save);
        Ini.RWMultilineString("R", "M", M, Save);
        Ini.RWFileNames("Files", "", Files, Save);
        // Reading a real number needs a conversion, and none is installed here, so X is saved and
        // then checked by its stored text.
        if (Save) {
            EXPECT_EQ(Ini.RWFGF("R", "X", X, 0, true), X);
        }
    }
    EXPECT_TRUE(B);
    EXPECT_EQ(Small, -100);
    EXPECT_EQ(Word, 65535);
    EXPECT_EQ(Card, 4000000000u);
    EXPECT_EQ(Big, -1234567890123);
    EXPECT_EQ(P, (TPoint{-3, 40}));
    EXPECT_EQ(M, "two\r\nlines\tand a backslash \\ ü");
    EXPECT_EQ(Files, (std::vector<TFileName>{"a.txt", "Unpackers/7z"}));
    EXPECT_EQ(Ini.ReadString("R", "P", ""), "-3;40");
    // Multi-line texts are stored in one line: CR, LF, tab and backslash become two-character
    // escapes, and other characters such as the umlaut stay as they are.
    EXPECT_EQ(Ini.ReadString("R", "M", ""), "two\\r\\nlines\\tand a backslash \\\\ ü");
    EXPECT_EQ(Ini.ReadString("R", "X", ""), "1.5");
}

TEST_F(DIniFileTest, NumbersAreCutToTheValuesWidth) {
    WriteFile("[N]\nb=300\ns=40000\nhuge=1e300\n");
    TDIniFile Ini(Name);
    // Just the conversion for real numbers is installed; dates and times are not read here.
    SetIniConversions({[](const std::string& Text, Extended) { return std::stold(Text); }, {}, {}, {}});
    U1 B = 0;
    S2 S = 0;
    float F = 1;
    double D = 1;
    Ini.RWNum("N", "b", B, false);
    Ini.RWNum("N", "s", S, false);
    Ini.RWNum("N", "huge", F, false);
    Ini.RWNum("N", "huge", D, false);
    // Whole numbers keep their low bits: 300 - 256 = 44 in a U1, and 40000 - 65536 = -25536 in an
    // S2.
    EXPECT_EQ(B, 44);
    EXPECT_EQ(S, -25536);
    EXPECT_EQ(F, 1); // beyond a float's range: kept
    EXPECT_EQ(D, 1e300);
}

TEST_F(DIniFileTest, EnumerationsReadByNameOrNumber) {
    // Names match in either case and a number is taken as the position. The comma is skipped as in
    // other whole numbers, so "0,1" reads as 1, wsMinimized. A position outside the three names,
    // such as 9 or -1, must not end up in the variable.
    const struct {
        const char* Stored;
        TWindowState Expected;
    } Cases[] = {{"WSMAXIMIZED", wsMaximized},
                 {"wsminimized", wsMinimized},
                 {"2", wsMaximized},
                 {"9", wsNormal},
                 {"xyz", wsNormal},
                 {"0,1", wsMinimized},
                 {"-1", wsNormal},
                 {"", wsNormal}};
    for (const auto& C : Cases) {
        WriteFile("[E]\nWindowState="s + C.Stored + "\n");
        TDIniFile Ini(Name);
        TWindowState State = wsNormal;
        Ini.RWEnum("E", WindowStateInfo, State, false);
        EXPECT_EQ(State, C.Expected) << C.Stored;
    }
    TDIniFile Ini(Name);
    TWindowState State = wsMaximized;
    Ini.RWEnum("W", WindowStateInfo, State, true);
    EXPECT_EQ(Ini.ReadString("W", "WindowState", ""), "wsMaximized");
}

TEST_F(DIniFileTest, StringListsReplaceTheirLinesAndDropStaleKeys) {
    TDIniFile Ini(Name);
    TArrayOfString Five{"1", "2", "3", "4", "5"}, Three{"a", "b", "c"};
    // Five lines first and three after them: without removing the old keys, Line3 and Line4 would
    // stay in the section next to LineCount=3.
    Ini.RWStrings("L", Five, true);
    Ini.RWStrings("L", Three, true);
    TArrayOfString Keys;
    Ini.ReadSection("L", Keys);
    EXPECT_EQ(Keys, (TArrayOfString{"LineCount=3", "Line0=a", "Line1=b", "Line2=c"}));
    TArrayOfString Read{"old", "lines", "x", "y"};
    Ini.RWStrings("L", Read, false);
    EXPECT_EQ(Read, Three);
}

TEST_F(DIniFileTest, HandEditedCountsAreBoundedByTheStoredKeys) {
    // A count from the file is no measure for an allocation. The section F holds three keys, so
    // the list can have at most three entries, whatever Count says. A negative LineCount means an
    // empty list and replaces what the variable held.
    WriteFile("[F]\nCount=2000000000\n0=a\n1=b\n[L]\nLineCount=-5\nLine0=x\n");
    TDIniFile Ini(Name);
    std::vector<TFileName> Files;
    Ini.RWFileNames("F", "", Files, false);
    ASSERT_LE(Files.size(), 3u);
    EXPECT_EQ(Files[0], "a");
    EXPECT_EQ(Files[1], "b");
    TArrayOfString Lines{"keep"};
    Ini.RWStrings("L", Lines, false);
    EXPECT_TRUE(Lines.empty());
}

// A list view's columns as a control keeps them: identifiers in display order.
class TFakeListView : public TListViewColumns {
public:
    struct TCol {
        int Id;
        int Width;
    };
    std::vector<TCol> Cols{{0, 50}, {1, 60}, {2, 70}};
    // Stands for the control's setting that lets the user reorder columns; the store saves and
    // restores the order only when it is on.
    bool Dragging = true;
    std::string ListName() const override { return "ListViewApps"; }
    int ColumnCount() const override { return static_cast<int>(Cols.size()); }
    int ColumnWidth(int Index) const override { return Cols[static_cast<size_t>(Index)].Width; }
    void SetColumnWidth(int Index, int Width) override { Cols[static_cast<size_t>(Index)].Width = Width; }
    bool ColumnDragging() const override { return Dragging; }
    int ColumnId(int Index) const override { return Cols[static_cast<size_t>(Index)].Id; }
    // Position is where the column stands after the move, as it is inserted into the list without
    // it. Moving index 0 to position 2 in 0, 1, 2 leaves 1, 2 and then gives 1, 2, 0. The column
    // is copied first, because erasing would invalidate a reference to it.
    void MoveColumn(int Index, int Position) override {
        Position = std::clamp(Position, 0, ColumnCount() - 1);
        const TCol Col = Cols[static_cast<size_t>(Index)];
        Cols.erase(Cols.begin() + Index);
        Cols.insert(Cols.begin() + Position, Col);
    }
    std::vector<int> Ids() const {
        std::vector<int> R;
        for (const TCol& C : Cols) R.push_back(C.Id);
        return R;
    }
};

class TFakeListBox : public TListBoxItems {
public:
    std::vector<bool> Selected{false, true, false, false};
    std::string ListName() const override { return "ListBoxDrives"; }
    int ItemCount() const override { return static_cast<int>(Selected.size()); }
    bool ItemSelected(int Index) const override { return Selected[static_cast<size_t>(Index)]; }
    void SetItemSelected(int Index, bool Value) override { Selected[static_cast<size_t>(Index)] = Value; }
};

TEST_F(DIniFileTest, ListViewColumnsRoundTripWidthsAndOrder) {
    TFakeListView Fresh;
    {
        TDIniFile Ini(Name);
        Ini.RWListView(&Fresh, false); // never saved: unchanged
        EXPECT_EQ(Fresh.Ids(), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(Fresh.ColumnWidth(2), 70);
    }
    // Every order of four columns the user may drag, each with its own width.
    std::vector<int> Order{0, 1, 2, 3};
    do {
        for (const bool Dragging : {true, false}) {
            SCOPED_TRACE(testing::PrintToString(Order) + (Dragging ? " dragging" : " fixed"));
            // Each pass starts without a file, or the Index keys of a pass with dragging would
            // still be there in the one without.
            fs::remove(Name);
            {
                TFakeListView Used;
                Used.Dragging = Dragging;
                Used.Cols.clear();
                // The width carries the identifier, 102 for column 2, so a width given to the
                // wrong column shows.
                for (int Id : Order) Used.Cols.push_back({Id, 100 + Id});
                TDIniFile Ini(Name);
                Ini.RWListView(&Used, true);
                EXPECT_EQ(Ini.ValueExists("ListViewApps", "Index0"), Dragging);
                ASSERT_TRUE(Ini.Save());
            }
            TFakeListView Restored;
            Restored.Dragging = Dragging;
            // Begins in the natural order with widths of 1, which differ from the saved ones, so
            // both order and widths must come from the file.
            Restored.Cols = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
            TDIniFile Ini(Name);
            Ini.RWListView(&Restored, false);
            if (Dragging) {
                EXPECT_EQ(Restored.Ids(), Order);
                for (const auto& Col : Restored.Cols) EXPECT_EQ(Col.Width, 100 + Col.Id);
            } else {
                // Without dragging only the widths of the positions come back.
                EXPECT_EQ(Restored.Ids(), (std::vector<int>{0, 1, 2, 3}));
                // The saved widths go by position here: for the order 2, 0, 1, 3 the first column
                // gets 102 although its identifier is 0.
                for (size_t I = 0; I < Order.size(); ++I) EXPECT_EQ(Restored.Cols[I].Width, 100 + Order[I]);
            }
        }
    } while (std::next_permutation(Order.begin(), Order.end()));
}

TEST_F(DIniFileTest, ListBoxSelectionRoundTrips) {
    TFakeListBox Box;
    {
        TDIniFile Ini(Name);
        Ini.RWListBox(&Box, false);
        EXPECT_EQ(Box.Selected, (std::vector<bool>{false, true, false, false}));
        Box.Selected = {true, false, false, true};
        Ini.RWListBox(&Box, true);
        EXPECT_EQ(Ini.ReadString("ListBoxDrives", "Index0", ""), "1");
        EXPECT_EQ(Ini.ReadString("ListBoxDrives", "Index1", ""), "0");
        Ini.Save();
    }
    TFakeListBox Again;
    // Four items were saved and this box has five. The first four take the stored states, and the
    // fifth, without a key in the file, stays selected.
    Again.Selected.push_back(true); // an item the file does not know keeps its state
    TDIniFile Ini(Name);
    Ini.RWListBox(&Again, false);
    EXPECT_EQ(Again.Selected, (std::vector<bool>{true, false, false, true, true}));
}

} // namespace

namespace {

// A value that could break the line structure of the file, with the words that name it in a
// failure.
struct THostile {
    const char* What;
    std::string Value;
};

std::vector<THostile> HostileValues() {
    std::string Large;
    // Each piece brings a line break, a section header, an "=" and a trailing backslash, and
    // pieces are added until the text has reached 100 KB.
    for (int I = 0; Large.size() < 100 * 1024; ++I) Large += "line " + std::to_string(I) + "\r\n[fMain]\n=\\";
    return {
        {"line breaks that would begin a section", "http://a.example\r\n[fMain]\r\nWidth=1\r\n"},
        {"a lone LF", "a\nb"},
        {"a lone CR", "a\rb"},
        {"NUL", "a\0b"s},
        {"only NUL", "\0"s},
        {"a leading [", "[Options]"},
        {"= signs", "=a=b="},
        {"leading and trailing blanks", "  \t value  "},
        {"backslashes and escape look-alikes", "C:\\new\\x41\\\\u0041\\"},
        {"a backslash before a line break", "end\\\n"},
        {"bytes that are not UTF-8", "http://caf\xE9.example \xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80 \xFF"},
        {"UTF-8 text", "Grüße, 日本語, 🙂"},
        {"control characters", "\x01\x07\x1B\x7F\t"},
        {"empty", ""},
        {"100 KB of all of these", Large},
    };
}

} // namespace

// Whatever a value holds, it reads back byte for byte, and the keys around it stay where they were.
TEST_F(DIniFileTest, HostileValuesRoundTripAndNeverChangeTheStructure) {
    for (const THostile& H : HostileValues()) {
        fs::remove(Name);
        {
            TDIniFile Ini(Name);
            Ini.WriteString("Options", "Before", "1");
            std::string Value = H.Value;
            Ini.RWString("Options", "WebAddress", Value, true);
            Ini.WriteString("Options", "After", "2");
            // Keys go through the same escaping as values. Otherwise a line break or an "=" in the
            // name would cut it short or start another line.
            Ini.WriteString("Options", H.Value, "as a key"); // a key name may be just as hostile
            Ini.WriteString("fMain", "Width", "640");
            ASSERT_TRUE(Ini.Save()) << H.What;
        }
        const std::string Bytes = FileBytes();
        std::vector<TIniSection> Sections;
        std::vector<int> BadLines;
        // The raw text is parsed without a store, so the structure is judged from the bytes in the
        // file and not from what a store remembers.
        ParseIniText(Bytes, Sections, &BadLines);
        EXPECT_TRUE(BadLines.empty()) << H.What;
        ASSERT_EQ(Sections.size(), 2u) << H.What;
        EXPECT_EQ(Sections[0].Name, "Options");
        ASSERT_EQ(Sections[0].KeyCount(), 4) << H.What;
        EXPECT_EQ(Sections[0].Keys[0].Name, "Before");
        EXPECT_EQ(Sections[0].Keys[1].Name, "WebAddress");
        EXPECT_EQ(Sections[0].Keys[2].Name, "After");
        EXPECT_EQ(Sections[0].Keys[3].Name, H.Value) << H.What;
        EXPECT_EQ(Sections[1].Name, "fMain");
        EXPECT_EQ(Sections[1].KeyCount(), 1);
        // Nine lines: the empty first one, two section lines, five keys and the empty line between.
        EXPECT_EQ(std::count(Bytes.begin(), Bytes.end(), '\n'), 9) << H.What;
        // As many CR as LF, one pair for each line: a break inside a value was therefore escaped
        // and not written as it is.
        EXPECT_EQ(std::count(Bytes.begin(), Bytes.end(), '\r'), 9) << H.What;

        TDIniFile Again(Name);
        std::string Read = "default";
        Again.RWString("Options", "WebAddress", Read, false);
        EXPECT_EQ(Read, H.Value) << H.What;
        EXPECT_EQ(Again.ReadString("Options", H.Value, ""), "as a key") << H.What;
        EXPECT_EQ(Again.ReadString("Options", "After", ""), "2") << H.What;
        EXPECT_EQ(Again.ReadNum("fMain", "Width", 0), 640) << H.What;
    }
}

// Files as earlier versions wrote them (every value raw) read as they always did, and saving
// them unchanged leaves every byte as it was.
TEST_F(DIniFileTest, FilesOfEarlierVersionsReadAsBefore) {
    // The values contain what a newer reader could take for an escape or a structure: backslashes
    // in a pattern, brackets, further "=" signs, a tab and outer blanks. They have to be read
    // literally.
    const std::string Today =
        Bom + "\r\n[Options]\r\nUnpackerFileName=Unpackers/7z\r\nWebAddress=https://example.com/a?b=c&d=e\r\n"
              "Custom= two blanks  \r\nPattern=\\d+\\.\\d+ \\n not a break\r\nList=[a];[b]\r\n"
              "Tab=a\tb\r\nName=Grüße 日本\r\nEmpty=\r\n\r\n[fMain]\r\nWindowState=wsNormal\r\n"
              "Width=1024\r\n\r\n[Statistics]\r\nRunCount=12\r\n";
    WriteFile(Today);
    struct TExpect {
        const char* Section;
        const char* Key;
        std::string Value;
    };
    const TExpect Expected[] = {
        {"Options", "UnpackerFileName", "Unpackers/7z"},
        {"Options", "WebAddress", "https://example.com/a?b=c&d=e"},
        {"Options", "Custom", " two blanks  "},
        {"Options", "Pattern", "\\d+\\.\\d+ \\n not a break"},
        {"Options", "List", "[a];[b]"},
        {"Options", "Tab", "a\tb"},
        {"Options", "Name", "Grüße 日本"},
        {"Options", "Empty", ""},
        {"fMain", "WindowState", "wsNormal"},
        {"Statistics", "RunCount", "12"},
    };
    {
        TDIniFile Ini(Name);
        for (const TExpect& E : Expected) {
            std::string Value = "default";
            Ini.RWString(E.Section, E.Key, Value, false);
            EXPECT_EQ(Value, E.Value) << E.Key;
            // Writing back what was just read is what a unit does at a save. Equal values must not
            // be put into another form, or the file would change without a change of settings.
            Ini.RWString(E.Section, E.Key, Value, true);
        }
        std::string Multi;
        Ini.RWMultilineString("Options", "Pattern", Multi, false);
        // The multi-line reader turns \n into a line break and drops the backslash of an escape it
        // does not know, so \d becomes d. RWString read the same line with its backslashes.
        EXPECT_EQ(Multi, "d+.d+ \n not a break") << "multi-line settings keep their own escape";
        EXPECT_TRUE(Ini.Save());
    }
    EXPECT_EQ(FileBytes(), Today);
}

// Two stores on one file, as the window and an automatic run have: each save keeps what the
// other saved meanwhile, and a value written back unchanged never undoes the other's change.
TEST_F(DIniFileTest, SavesKeepWhatAnotherProcessSavedMeanwhile) {
    WriteFile(Bom +
              "\r\n[Options]\r\nUnpackerFileName=old\r\nWebAddress=http://a\r\n\r\n[Statistics]\r\nRunCount=5\r\n");
    TDIniFile Window(Name), Run(Name);
    std::string Unpacker = "x", Web = "x";
    U4 WindowCount = 0, RunCount = 0;
    // A counter is merged by its difference and not by its value, so both stores have to mark it
    // before they write it.
    for (TDIniFile* Ini : {&Window, &Run}) Ini->MarkCounter("Statistics", "RunCount");
    Window.RWString("Options", "UnpackerFileName", Unpacker, false);
    Window.RWNum("Statistics", "RunCount", WindowCount, false);
    Run.RWNum("Statistics", "RunCount", RunCount, false);
    ASSERT_EQ(Unpacker, "old");
    ASSERT_EQ(RunCount, 5u);

    // The run changes the address and counts itself; the window changes the unpacker.
    Run.WriteString("Options", "WebAddress", "http://b");
    ++RunCount;
    Run.RWNum("Statistics", "RunCount", RunCount, true);
    ASSERT_TRUE(Run.Save());
    Unpacker = "/usr/bin/7z";
    Window.RWString("Options", "UnpackerFileName", Unpacker, true);
    // Both stores started from 5 and both now say 6. The run's save has already put 6 into the
    // file, so the window's save must add its own step of 1 and arrive at 7, not write 6 again.
    ++WindowCount;
    Window.RWNum("Statistics", "RunCount", WindowCount, true);
    // The window's units write back what they read, as every periodic save does.
    std::string StaleWeb = "http://a";
    Window.RWString("Options", "WebAddress", StaleWeb, true);
    ASSERT_TRUE(Window.Save());
    EXPECT_EQ(Window.ReadString("Options", "WebAddress", ""), "http://b") << "the store follows the file";

    // Later saves of both: nothing written back unchanged undoes the other's values.
    Window.RWString("Options", "WebAddress", StaleWeb, true);
    Window.RWNum("Statistics", "RunCount", WindowCount, true);
    ASSERT_TRUE(Window.Save());
    std::string StaleUnpacker = "old";
    // The run loaded "old" before the window saved its new path, so this too is a value written
    // back unchanged.
    Run.RWString("Options", "UnpackerFileName", StaleUnpacker, true);
    Run.RWNum("Statistics", "RunCount", RunCount, true);
    ASSERT_TRUE(Run.Save());
    Run.DeleteValue("Options", "Gone"); // never had it: nothing to delete
    ASSERT_TRUE(Run.Save());

    TDIniFile After(Name);
    EXPECT_EQ(After.ReadString("Options", "UnpackerFileName", ""), "/usr/bin/7z");
    EXPECT_EQ(After.ReadString("Options", "WebAddress", ""), "http://b");
    // 5 from the start, one step from the run and one from the window; the repeated writes of both
    // add nothing.
    EXPECT_EQ(After.ReadNum("Statistics", "RunCount", 0), 7);
}

TEST_F(DIniFileTest, DeletionsReachTheFileAndOnlyForKeysThisStoreHad) {
    WriteFile(Bom + "\r\n[L]\r\nLineCount=3\r\nLine0=a\r\nLine1=b\r\nLine2=c\r\n\r\n[Old]\r\nk=1\r\n");
    TDIniFile Mine(Name), Other(Name);
    TArrayOfString Lines;
    // This read makes Mine load the file before Other saves. Mine therefore does not know the key
    // Theirs, and its later save may not treat that key as one it deleted.
    Mine.RWStrings("L", Lines, false);
    ASSERT_EQ(Lines.size(), 3u);
    Other.WriteString("L", "Theirs", "t");
    ASSERT_TRUE(Other.Save());
    Lines = {"z"};
    // Going from three lines to one deletes Line1 and Line2 in the store. The save carries these
    // deletions into the file, together with that of the section Old, and leaves Theirs alone.
    Mine.RWStrings("L", Lines, true);
    Mine.DeleteSection("Old");
    ASSERT_TRUE(Mine.Save());
    EXPECT_EQ(FileBytes(), Bom + "\r\n[L]\r\nLineCount=1\r\nLine0=z\r\nTheirs=t\r\n");
}

// Processes that save one file at once, many times: every count and every key of each survives.
TEST_F(DIniFileTest, ConcurrentProcessesLoseNoCountAndNoKey) {
    constexpr int Processes = 4, Rounds = 25;
    std::vector<pid_t> Children;
    for (int P = 0; P < Processes; ++P) {
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            for (int R = 0; R < Rounds; ++R) {
                TDIniFile Ini(Name);
                // Without the mark, two processes that both read 5 would both save 6 and one count
                // would be lost.
                Ini.MarkCounter("Statistics", "RunCount");
                U4 Count = 0;
                Ini.RWNum("Statistics", "RunCount", Count, false);
                ++Count;
                Ini.RWNum("Statistics", "RunCount", Count, true);
                Ini.WriteString("Process" + std::to_string(P), "Round" + std::to_string(R), "done");
                // The child reports by its exit code and leaves with _exit, so it does not go on
                // into the parent's remaining tests or its TearDown, which would delete the folder
                // the others still use.
                if (!Ini.Save()) ::_exit(2);
            }
            ::_exit(0);
        }
        Children.push_back(Child);
    }
    for (pid_t Child : Children) {
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        // WIFEXITED comes first because the exit code has a meaning only for a child that ended by
        // itself; one killed by a signal fails here too.
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    }
    TDIniFile Ini(Name);
    // Four processes with 25 rounds each make 100, which holds only if no save overwrote the count
    // of another.
    EXPECT_EQ(Ini.ReadNum("Statistics", "RunCount", 0), Processes * Rounds);
    for (int P = 0; P < Processes; ++P)
        for (int R = 0; R < Rounds; ++R)
            EXPECT_EQ(Ini.ReadString("Process" + std::to_string(P), "Round" + std::to_string(R), ""), "done");
    // With the children gone, no file with "~" in its name may be left next to the options file.
    for (const auto& Entry : fs::directory_iterator(Dir))
        EXPECT_EQ(Entry.path().filename().string().find('~'), std::string::npos) << Entry.path();
}
