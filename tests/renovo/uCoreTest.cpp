#include "renovo/uCore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/uDIniFile.h"
#include "base/uExtProcess.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uWaitService.h"
#include "base/uWatch.h"
#include "evaluator/uInputFormat.h"
#include "platform/os/FaultPoints.h"
#include "platform/os/HttpClient.h"
#include "platform/os/ProcessSpawn.h"
#include "tests/renovo/ZipWriter.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/SilentServer.h"

#include "tests/support/TempFolder.h"
#include <future>

namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;

struct Message {
    TMessageLevel Level;
    std::string Text;
    TArrayOfString Params;
};

std::string FindProgram(const std::string& Name) {
    const char* Path = std::getenv("PATH");
    std::string Folders = Path ? Path : "/usr/bin:/bin";
    for (std::size_t Start = 0; Start <= Folders.size();) {
        std::size_t End = Folders.find(':', Start);
        if (End == std::string::npos) End = Folders.size();
        std::string Candidate = Folders.substr(Start, End - Start) + "/" + Name;
        if (access(Candidate.c_str(), X_OK) == 0) return Candidate;
        Start = End + 1;
    }
    return {};
}

TProjectVersion Version(const std::string& Text) {
    TProjectVersion V{};
    TextToProjectVersion(Text, nullptr, V);
    return V;
}

// Zips the files of Folder with the real archiver.
void ZipFolder(const std::string& SevenZip, const std::string& Folder, const std::string& ZipFile) {
    ASSERT_EQ(RunProcessAndWait({SevenZip, "a", "-tzip", "-bd", "-y", ZipFile, "."}, Folder, 0), 0);
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeTestFolders();
        // A temporary folder of this test's own, so tests running at once never share work folders.
        AppTempDir = Folder / "apptemp/";
        fs::create_directories(AppTempDir);
        SevenZip = FindProgram("7z");
        ASSERT_FALSE(SevenZip.empty()) << "the archiver 7z (p7zip-full) is needed";
        Applications().clear();
        LastStatusFileName() = Folder / "LastStatus.csv";
        UnpackerFileName() = SevenZip;
        WebAddress() = "http://127.0.0.1:9";
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                                    const TArrayOfString&, U2, std::size_t) {
            Messages.push_back({Level, Text, Params});
            return OnMessage ? OnMessage(ReplaceParams(Text, Params)) : -1;
        });
    }
    void TearDown() override {
        SetMessageWindowHook({});
        for (const TWatchedFile& Watched : WatchedFiles())
            if (Watched.FileName.starts_with(Folder.Path())) RemoveWatchedFile(Watched.FileName);
        Applications().clear();
    }

    bool HasMessage(TMessageLevel Level, const std::string& Part) const {
        for (const Message& M : Messages)
            if (M.Level == Level && ReplaceParams(M.Text, M.Params).find(Part) != std::string::npos) return true;
        return false;
    }
    std::string AllMessages() const {
        std::string All;
        for (const Message& M : Messages) All += ReplaceParams(M.Text, M.Params) + "\n";
        return All;
    }

    TMyApplication& Add(S4 Id, const std::string& ExeFileName, const std::string& Web = {}) {
        TMyApplication A;
        A.Id = Id;
        A.Name = "App " + std::to_string(Id);
        A.ExeFileName = ExeFileName;
        A.Web = Web;
        Applications().push_back(A);
        return Applications().back();
    }

    // An installed application "app" of version 1.2.3.4 in Folder/apps/<Name>/.
    std::string InstallOld(const std::string& Name) {
        std::string Dir = Folder / ("apps/" + Name + "/");
        WriteAll(Dir + "app", "old program");
        WriteAll(Dir + "version.txt", "1.2.3.4\n");
        return Dir;
    }

    // Publishes a package of version 1.3.0.0 under /<Name>/ of the web folder.
    void Publish(const std::string& Name, const std::string& Program = "new program") {
        std::string Source = Folder / ("source-" + Name + "/");
        WriteAll(Source + "app", Program);
        WriteAll(Source + "version.txt", "1.3.0.0\n");
        WriteAll(Source + "sub/data.txt", "data");
        WriteAll(Web / (Name + "/version.txt"), "1.3.0.0\n");
        ZipFolder(SevenZip, Source, Web / (Name + "/app.zip"));
    }

    // While the message holding Trigger is up, the table file becomes NewTable
    // and the watch list's check runs (its "Reload it?" answered Yes), as when
    // the user edits the table and switches back to the program.
    void ChangeTableDuring(const std::string& Trigger, const std::string& TableFileName, const std::string& NewTable) {
        OnMessage = [=, Done = false](const std::string& Text) mutable {
            if (Text.find("Reload it?") != std::string::npos) return 0;
            if (Done || Text.find(Trigger) == std::string::npos) return -1;
            Done = true;
            const auto Before = fs::last_write_time(TableFileName);
            WriteAll(TableFileName, NewTable);
            fs::last_write_time(TableFileName, Before + std::chrono::seconds(5));
            CheckWatchedFiles();
            return -1;
        };
    }
    std::string Table(const std::vector<std::pair<int, std::string>>& Rows, const std::string& Address) {
        std::string Text = "#Id,Name,ExeFileName,Created,Web\r\n";
        for (const auto& [Id, Name] : Rows)
            Text += std::to_string(Id) + "," + Name + "," + InstallOld(Name) + "app,," + Address + Name + "/\r\n";
        return Text;
    }
    std::vector<S4> Ids() const {
        std::vector<S4> Result;
        for (const TMyApplication& A : Applications()) Result.push_back(A.Id);
        return Result;
    }

    TTempFolder Folder;
    TTempFolder Web;
    std::string SevenZip;
    std::vector<Message> Messages;
    std::function<int(const std::string& Text)> OnMessage;
};

TEST(CoreNames, EnumerationDisplayNames) {
    EXPECT_EQ(UpdateModeNames(), (TArrayOfString{"Unknown", "Disabled", "Manual", "Auto"}));
    EXPECT_EQ(ApplicationStatusNames(),
              (TArrayOfString{"Unknown", "Updated", "Local Older", "Local Newer", "Error", "Delete Me"}));
    EXPECT_EQ(FindNameIndex("Auto", UpdateModeNames()), 3);
    EXPECT_EQ(FindNameIndex("auto", UpdateModeNames()), 0);
    EXPECT_EQ(SelectLongerText("1.2", "1.2.0.5"), "1.2.0.5");
    EXPECT_EQ(SelectLongerText("1.2.0.5", "1.2.0.6"), "1.2.0.5");
}

TEST_F(CoreTest, ReadsApplicationsTable) {
    std::string Table = Folder / "Applications.csv";
    WriteAll(Table, "#Id,Name,ExeFileName,Created,Web\r\n"
                    "1,First,/opt/a/a,2020-12-31 10:11:12,http://x/\r\n"
                    ",Skipped,/opt/b/b,,\r\n"
                    "2;\"Second, quoted\";%HOME%/b;;\r\n");
    TDateTime Before = LocalNow();
    ReadApplications(Table);
    ASSERT_EQ(Applications().size(), 2u);
    const TMyApplication& First = Applications()[0];
    EXPECT_EQ(First.Id, 1);
    EXPECT_EQ(First.Name, "First");
    EXPECT_EQ(First.ExeFileName, "/opt/a/a");
    EXPECT_EQ(First.Web, "http://x/");
    EXPECT_DOUBLE_EQ(First.Created, ParseDateTime("2020-12-31 10:11:12", ifIO));
    EXPECT_EQ(First.UpdateMode, umUnknown);
    EXPECT_EQ(First.Status, asUnknown);
    const TMyApplication& Second = Applications()[1];
    EXPECT_EQ(Second.Name, "Second, quoted");
    EXPECT_EQ(Second.ExeFileName, "%HOME%/b");
    EXPECT_GE(Second.Created, Before);
    EXPECT_LE(Second.Created, LocalNow());
    EXPECT_TRUE(Messages.empty()) << AllMessages();
    bool Watched = false;
    for (const TWatchedFile& W : WatchedFiles()) Watched |= W.FileName == Table;
    EXPECT_TRUE(Watched);
}

TEST_F(CoreTest, BadTablesGiveDefaultsAndNeverCrash) {
    struct Case {
        std::string Name;
        std::string Text;
        std::size_t Rows;
        std::string Message; // expected message part, empty for none
    };
    const Case Cases[] = {
        {"missing columns", "5\r\n6,Only name\r\n", 2, ""},
        {"unparsable id", "abc,Name,/x\r\n", 1, ""},
        {"bad date", "7,Name,/x,2020-13-01 00:00:00,\r\n", 1, "Invalid date"},
        {"invalid UTF-8", "8,Na\xff\xfeme,/x\xc3,,\r\n", 1, ""},
        // Two of its rows have the Id 0 that a text which is no number gives.
        {"binary", std::string("\x00\x01\x02,\xff\r\n\x7f\x80\x00;;;\n", 15) + std::string(300, '\x01'), 3,
         "is already the Id of"},
        {"empty", "", 0, ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Applications().clear();
        Messages.clear();
        std::string Table = Folder / "Bad.csv";
        WriteAll(Table, C.Text);
        ReadApplications(Table);
        EXPECT_EQ(Applications().size(), C.Rows);
        if (C.Message.empty())
            EXPECT_TRUE(Messages.empty()) << AllMessages();
        else
            EXPECT_TRUE(HasMessage(mlError, C.Message) || HasMessage(mlWarning, C.Message)) << AllMessages();
    }
    // The bad date became 0; the id that is not a number was read leniently.
    Applications().clear();
    WriteAll(Folder / "Bad.csv", "abc,Name,/x,2020-13-01 00:00:00,\r\n12x,Next,/y\r\n");
    ReadApplications(Folder / "Bad.csv");
    ASSERT_EQ(Applications().size(), 2u);
    EXPECT_EQ(Applications()[0].Id, 0);
    EXPECT_EQ(Applications()[0].Created, 0);
    EXPECT_EQ(Applications()[1].Id, 12);
    // A missing table adds nothing.
    Applications().clear();
    ReadApplications(Folder / "Missing.csv");
    EXPECT_TRUE(Applications().empty());
}

TEST_F(CoreTest, ReloadOfATableReplacesItsRowsKeepingTheirStatus) {
    std::string Defaults = Folder / "Defaults.csv";
    std::string User = Folder / "User.csv";
    WriteAll(Defaults, "1,One,/a\r\n2,Two,/b\r\n");
    WriteAll(User, "10,Ten,/t\r\n");
    ReadApplications(Defaults);
    ReadApplications(User);
    ASSERT_EQ(Applications().size(), 3u);
    Applications()[1].UpdateMode = umAuto;
    Applications()[1].Size = 5;
    Applications()[1].LocalVersion = Version("1.0");

    WriteAll(Defaults, "2,Two renamed,/b2\r\n3,Three,/c\r\n");
    ReadApplications(Defaults);
    ASSERT_EQ(Applications().size(), 3u);
    EXPECT_EQ(Applications()[0].Id, 2);
    EXPECT_EQ(Applications()[0].Name, "Two renamed");
    EXPECT_EQ(Applications()[0].ExeFileName, "/b2");
    EXPECT_EQ(Applications()[0].UpdateMode, umAuto);
    EXPECT_EQ(Applications()[0].Size, 5);
    EXPECT_EQ(ProjectVersionToText(Applications()[0].LocalVersion), "1.0.0.0");
    EXPECT_EQ(Applications()[1].Id, 3);
    EXPECT_EQ(Applications()[1].UpdateMode, umUnknown);
    EXPECT_EQ(Applications()[2].Id, 10);
}

// Rows sharing an Id: each old row hands its status and key to one new row,
// in the order of the file.
TEST_F(CoreTest, AReloadMatchesRowsSharingAnIdInOrder) {
    const std::string Defaults = Folder / "Defaults.csv";
    const struct {
        const char* Table;
        std::vector<int> Keys; // index of the old key each row gets, -1 a new one
        std::vector<TUpdateMode> Modes;
    } Cases[] = {
        {"5,First,/a\r\n5,Second,/b\r\n", {0, 1}, {umAuto, umDisabled}},
        {"5,First,/a\r\n5,Second,/b\r\n5,Third,/c\r\n", {0, 1, -1}, {umAuto, umDisabled, umUnknown}},
        {"5,Second,/b\r\n", {0}, {umAuto}},
        {"6,Other,/o\r\n5,First,/a\r\n5,Second,/b\r\n", {-1, 0, 1}, {umUnknown, umAuto, umDisabled}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Table);
        Applications().clear();
        WriteAll(Defaults, "5,First,/a\r\n5,Second,/b\r\n");
        ReadApplications(Defaults);
        ASSERT_EQ(Applications().size(), 2u);
        Applications()[0].UpdateMode = umAuto;
        Applications()[1].UpdateMode = umDisabled;
        const std::vector<U8> Old{Applications()[0].Key, Applications()[1].Key};
        ASSERT_NE(Old[0], Old[1]);

        WriteAll(Defaults, C.Table);
        ReadApplications(Defaults);
        ASSERT_EQ(Applications().size(), C.Keys.size());
        std::vector<U8> Keys;
        for (std::size_t I = 0; I < C.Keys.size(); ++I) {
            const TMyApplication& A = Applications()[I];
            Keys.push_back(A.Key);
            EXPECT_EQ(A.UpdateMode, C.Modes[I]) << I;
            if (C.Keys[I] >= 0)
                EXPECT_EQ(A.Key, Old[static_cast<std::size_t>(C.Keys[I])]) << I;
            else
                EXPECT_TRUE(A.Key != Old[0] && A.Key != Old[1] && A.Key != 0) << I;
        }
        std::sort(Keys.begin(), Keys.end());
        EXPECT_EQ(std::adjacent_find(Keys.begin(), Keys.end()), Keys.end()) << "keys stay unique";
    }
}

// A row that a reload brings back starts as at the program's start: mode and
// versions from the status file, its installed version read.
TEST_F(CoreTest, AReloadedNewRowTakesTheStatusFileAndItsInstalledVersion) {
    const std::string Defaults = Folder / "Defaults.csv";
    const std::string Dir = InstallOld("back");
    WriteAll(Defaults, "1,One,/a\r\n");
    WriteAll(LastStatusFileName(), "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n"
                                   "\"1\",\"Manual\",\"N/A\",\"N/A\",\"0\",\"\"\r\n"
                                   "\"3\",\"Disabled\",\"1.0.0.0\",\"2.0.0.0\",\"77\",\"2021-02-03 04:05:06.000\"\r\n");
    ReadApplications(Defaults);
    ReadLastStatus(LastStatusFileName());
    ASSERT_EQ(Applications().size(), 1u);
    ASSERT_TRUE(HasMessage(mlWarning, "Unknown application Id '3'")) << AllMessages();
    Messages.clear();

    WriteAll(Defaults, "1,One,/a\r\n3,Back," + Dir + "app\r\n");
    ReadApplications(Defaults);
    ASSERT_EQ(Applications().size(), 2u);
    EXPECT_EQ(Applications()[0].UpdateMode, umManual) << "a kept row keeps its mode";
    const TMyApplication& Back = Applications()[1];
    EXPECT_EQ(Back.UpdateMode, umDisabled);
    EXPECT_EQ(ProjectVersionToText(Back.LocalVersion), "1.2.3.4") << "read from its version.txt";
    EXPECT_EQ(ProjectVersionToText(Back.RemoteVersion), "2.0.0.0");
    EXPECT_EQ(Back.Status, asLocalOlder);
    EXPECT_EQ(Back.Size, 77);
    EXPECT_GT(Back.Updated, 0);
    EXPECT_TRUE(Messages.empty()) << AllMessages();

    // The next status write keeps what the row came back with.
    WriteLastStatus(LastStatusFileName());
    EXPECT_NE(ReadAll(LastStatusFileName()).find("\"3\",\"Disabled\",\"1.2.3.4\",\"2.0.0.0\",\"77\","),
              std::string::npos)
        << ReadAll(LastStatusFileName());
}

TEST_F(CoreTest, WritesTheStatusFileExactly) {
    TMyApplication& A = Add(3, "/x");
    A.UpdateMode = umManual;
    A.LocalVersion = Version("1.0.0.0");
    A.Size = 1234;
    WriteLastStatus(LastStatusFileName());
    EXPECT_EQ(ReadAll(LastStatusFileName()), "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n"
                                             "\"3\",\"Manual\",\"1.0.0.0\",\"N/A\",\"1234\",\"\"\r\n");
    // The program's own write is watched with its new time, so it raises no question.
    bool Watched = false;
    for (const TWatchedFile& W : WatchedFiles())
        if (W.FileName == LastStatusFileName()) Watched = W.LastWriteTime != 0;
    EXPECT_TRUE(Watched);
}

TEST_F(CoreTest, StatusFileReadsBack) {
    TMyApplication& A = Add(1, "/a");
    A.UpdateMode = umAuto;
    A.LocalVersion = Version("1.2.3.4++");
    A.RemoteVersion = Version("1.2.4");
    A.Size = 9223372036854775807;
    A.Updated = ParseDateTime("2024-02-29 23:59:58", ifIO) + 0.123 / 86400;
    TMyApplication& B = Add(2, "/b");
    B.UpdateMode = umDisabled;
    std::vector<TMyApplication> Written = Applications();
    WriteLastStatus(LastStatusFileName());
    for (TMyApplication& X : Applications()) {
        X.UpdateMode = umUnknown;
        X.LocalVersion = X.RemoteVersion = TProjectVersion{};
        X.Size = 7;
        X.Updated = 1;
    }
    ReadLastStatus(LastStatusFileName());
    ASSERT_EQ(Applications().size(), 2u);
    for (std::size_t I = 0; I < 2; ++I) {
        SCOPED_TRACE(I);
        const TMyApplication& Got = Applications()[I];
        EXPECT_EQ(Got.UpdateMode, Written[I].UpdateMode);
        EXPECT_EQ(CompareProjectVersions(Got.LocalVersion, Written[I].LocalVersion), 0);
        EXPECT_EQ(CompareProjectVersions(Got.RemoteVersion, Written[I].RemoteVersion), 0);
        EXPECT_EQ(Got.Size, Written[I].Size);
        EXPECT_NEAR(Got.Updated, Written[I].Updated, 0.002 / 86400);
    }
    // A beta reads back as its four numbers, final.
    EXPECT_EQ(Applications()[0].LocalVersion.VersionSuffix, vsFinal);
    EXPECT_TRUE(Messages.empty()) << AllMessages();
}

TEST_F(CoreTest, BadStatusLinesAreSkippedOrDefaulted) {
    Add(1, "/a");
    Add(2, "/b");
    Add(3, "/c");
    WriteAll(LastStatusFileName(), "#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n"
                                   "\"7\",\"Auto\",\"1.0\",\"1.0\",\"1\",\"\"\r\n"
                                   "\"1\",\"auto\",\"x.y\",\"?\",\"not a number\",\"2020-13-01 00:00:00\"\r\n"
                                   "2\r\n"
                                   "\"3\",\"Manual\",\"\xff\xfe\",\"2.0\",\"-5\",\"garbage\"\r\n"
                                   "\x01\x02\x03\xff\r\n");
    ReadLastStatus(LastStatusFileName());
    // One line for the line of an Id no table has, one for the lines that are no status line (the
    // bare Id and the garbage); the mode of a line that is not read is not named.
    EXPECT_TRUE(
        HasMessage(mlWarning, "Unknown application Id '7' in '" + LastStatusFileName() + "'; its line is kept."))
        << AllMessages();
    EXPECT_TRUE(HasMessage(mlWarning, "'" + LastStatusFileName() +
                                          "': 2 rows do not have the 6 fields of a line of this file (Id, UpdateMode, "
                                          "Local Version, Remote Version, Size, Updated): row 3 (1 field), row 5 (1 "
                                          "field); they are not read"))
        << AllMessages();
    const TMyApplication& One = Applications()[0];
    EXPECT_EQ(One.UpdateMode, umAuto) << "a mode in any letter case";
    EXPECT_TRUE(IsEmptyVersion(One.LocalVersion));
    EXPECT_EQ(One.Size, 0);
    EXPECT_EQ(One.Updated, 0);
    EXPECT_EQ(Applications()[1].UpdateMode, umUnknown);
    // Reading went on after the hand-edited lines.
    const TMyApplication& Three = Applications()[2];
    EXPECT_EQ(Three.UpdateMode, umManual);
    EXPECT_EQ(ProjectVersionToText(Three.RemoteVersion), "2.0.0.0");
    EXPECT_EQ(Three.Size, 0);
    EXPECT_EQ(Three.Updated, 0);
}

TEST_F(CoreTest, LocalVersionFromVersionTextAndStatus) {
    std::string Dir = Folder / "tool/";
    WriteAll(Dir + "tool.sh", "#!/bin/sh\n");
    WriteAll(Dir + "version.txt", "2.0\r\n");
    TMyApplication& A = Add(1, Dir + "tool.sh");
    A.RemoteVersion = Version("2.0.0.1");
    ReloadLocalVersion(A);
    EXPECT_EQ(ProjectVersionToText(A.LocalVersion), "2.0.0.0");
    EXPECT_EQ(A.InternalName, "tool");
    EXPECT_EQ(A.Status, asLocalOlder);

    TMyApplication& Missing = Add(2, Folder / "none/prog");
    ReloadLocalVersion(Missing);
    EXPECT_TRUE(IsEmptyVersion(Missing.LocalVersion));
    EXPECT_EQ(Missing.InternalName, "prog");
    EXPECT_EQ(Missing.Status, asError);
}

TEST_F(CoreTest, LocalVersionAndInternalNameFromTheVersionBlock) {
    // Our own program carries a version block: its versions win over a
    // "version.txt" beside it, and its internal name over the file name.
    std::string Dir = Folder / "prog/";
    fs::create_directories(Dir);
    fs::copy_file(std::string(RENOVO_BIN_DIR) + "/renovo", Dir + "renovo");
    WriteAll(Dir + "version.txt", "7.0");
    TMyApplication& A = Add(1, Dir + "renovo");
    ReloadLocalVersion(A);
    EXPECT_EQ(A.InternalName, "Renovo");
    EXPECT_FALSE(IsEmptyVersion(A.LocalVersion));
    EXPECT_NE(A.LocalVersion.Major, 7);
}

TEST(CoreBackup, BackupNameHoldsTheOldVersion) {
    struct Case {
        const char* Exe;
        const char* Version;
        const char* Backup;
    };
    const Case Cases[] = {{"/p/app.exe", "1.2.3.4", "/p/~app_1.2.3.4.exe"},
                          {"/p/app.exe", "", "/p/~app_NA.exe"},
                          {"/p/DemoApp", "1.0", "/p/~DemoApp_1.0.0.0"},
                          {"/p.d/tool.sh", "2.0.0.0++", "/p.d/~tool_2.0.0.0 beta.sh"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Exe);
        EXPECT_EQ(ProgramBackupFileName(C.Exe, Version(C.Version)), C.Backup);
    }
}

TEST(CoreStatus, ComputeStatus) {
    struct Case {
        const char* Local;
        const char* Remote;
        TApplicationStatus Status;
    };
    const Case Cases[] = {{"1.0.0.0", "1.0.0.1", asLocalOlder},
                          {"1.0.0.1", "1.0.0.1", asUpdated},
                          {"1.10", "1.9.9.9", asLocalNewer},
                          {"1.0", "", asError},
                          {"", "1.0", asLocalOlder}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Local) + " " + C.Remote);
        TMyApplication A;
        A.LocalVersion = Version(C.Local);
        A.RemoteVersion = Version(C.Remote);
        ComputeStatus(A);
        EXPECT_EQ(A.Status, C.Status);
    }
}

TEST_F(CoreTest, ApplicationAddressAndArchiverArguments) {
    TMyApplication& Own = Add(1, "/x", "http://own/");
    EXPECT_EQ(GetApplicationURL(Own), "http://own/");
    TMyApplication& Default = Add(2, Folder / "Foo");
    Default.InternalName = "Foo";
    WebAddress() = "https://maker.example";
    EXPECT_EQ(GetApplicationURL(Default), "https://maker.example/software/Foo/");

    struct Case {
        std::string Unpacker;
        TArrayOfString Arguments;
    };
    const Case Cases[] = {{"/usr/bin/7z", {"/usr/bin/7z", "x", "-bd", "-y", "/t/~a.zip"}},
                          {"/w/7Z.EXE", {"/w/7Z.EXE", "x", "-bd", "-y", "/t/~a.zip"}},
                          {"/w/wzunzip", {"/w/wzunzip", "-d", "-o", "/t/~a.zip"}},
                          {"/w/WZUNZIP.exe", {"/w/WZUNZIP.exe", "-d", "-o", "/t/~a.zip"}},
                          {"/usr/bin/unzip", {}}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Unpacker);
        EXPECT_EQ(UnpackerArguments(C.Unpacker, "/t/~a.zip"), C.Arguments);
    }
    EXPECT_TRUE(Messages.empty()) << AllMessages();
}

TEST_F(CoreTest, CoreOptionsReadWithDefaultsAndWrite) {
    std::string IniFile = Folder / "Renovo.ini";
    WriteAll(IniFile, "\xEF\xBB\xBF\r\n[Options]\r\nWebAddress=http://127.0.0.1:8080\r\n");
    MainIni() = std::make_unique<TDIniFile>(IniFile);
    UnpackerFileName() = "/somewhere/else/7z";
    RWCoreOptions(false);
    EXPECT_EQ(UnpackerFileName(), "Unpackers/7z");
    EXPECT_EQ(WebAddress(), "http://127.0.0.1:8080");
    UnpackerFileName() = "/opt/tools/wzunzip";
    RWCoreOptions(true);
    EXPECT_EQ(MainIni()->ReadString("Options", "UnpackerFileName", ""), "/opt/tools/wzunzip");
    EXPECT_EQ(MainIni()->ReadString("Options", "WebAddress", ""), "http://127.0.0.1:8080");
    MainIni().reset();
    // Without an options file both are their defaults.
    RWCoreOptions(false);
    EXPECT_EQ(UnpackerFileName(), "Unpackers/7z");
    EXPECT_EQ(WebAddress(), "https://tolvane.example");
}

TEST_F(CoreTest, UnpackArchiveExpandsTheArchiverPathAndGivesItsExitCode) {
    std::string Source = Folder / "src/";
    WriteAll(Source + "f.txt", "f");
    ZipFolder(SevenZip, Source, Folder / "p.zip");
    WriteAll(Folder / "bad.zip", "this is not an archive");
    setenv("RENOVO_TEST_TOOLS", fs::path(SevenZip).parent_path().c_str(), 1);
    ReadEnvironment();
    UnpackerFileName() = "%RENOVO_TEST_TOOLS%/7z";
    fs::create_directories(Folder / "out");
    EXPECT_EQ(UnpackArchive(Folder / "p.zip", Folder / "out/"), 0);
    EXPECT_EQ(ReadAll(Folder / "out/f.txt"), "f");
    EXPECT_EQ(UnpackArchive(Folder / "bad.zip", Folder / "out/"), 2);
    UnpackerFileName() = "/usr/bin/unzip";
    EXPECT_EQ(UnpackArchive(Folder / "p.zip", Folder / "out/"), -1);
    EXPECT_TRUE(HasMessage(mlError, "Unsupported file unpacker '/usr/bin/unzip'. Please select 7-zip (7z) or Winzip "
                                    "(wzunzip)."))
        << AllMessages();
}

TEST_F(CoreTest, UpdateInstallsPackageWithBackup) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    std::string Dir = InstallOld("one");
    Publish("one");
    TMyApplication& A = Add(1, Dir + "app", Server.Url("/one/"));
    ReloadVersions(A);
    ASSERT_EQ(A.Status, asLocalOlder) << AllMessages();
    UpdateApplication(A);
    EXPECT_TRUE(Messages.empty()) << AllMessages();
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_EQ(ReadAll(Dir + "~app_1.2.3.4"), "old program");
    EXPECT_EQ(ReadAll(Dir + "sub/data.txt"), "data");
    EXPECT_FALSE(fs::exists(Dir + "~app.zip"));
    EXPECT_EQ(ProjectVersionToText(A.LocalVersion), "1.3.0.0");
    EXPECT_EQ(A.Status, asUpdated);
    EXPECT_EQ(A.Size, static_cast<S8>(fs::file_size(Web / "one/app.zip")));
    EXPECT_GT(A.Updated, 0);
    // Neither the work folder nor the staging folder is left.
    EXPECT_TRUE(fs::is_empty(AppTempDir));
    EXPECT_FALSE(fs::exists(Dir + "~app.install"));
    EXPECT_NE(ReadAll(LastStatusFileName()).find("\"1\",\"Unknown\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos);
}

TEST_F(CoreTest, FailedUpdatesLeaveTheApplicationAsItWas) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    Publish("good");
    std::string Valid = ReadAll(Web / "good/app.zip");
    WriteAll(Web / "corrupt/app.zip", std::string(Valid.size(), '\x55'));
    WriteAll(Web / "truncated/app.zip", Valid.substr(0, Valid.size() / 2));
    Server.SetStatus("/missing/app.zip", 404, "File not found");
    Server.SetStatus("/error/app.zip", 500, "Internal Server Error");
    struct Case {
        std::string Path;
        std::string Message;
    };
    const Case Cases[] = {{"/missing/", "404"},
                          {"/error/", "500"},
                          {"/corrupt/", "Can not unpack archive '" + Server.Url("/corrupt/app.zip") + "' of 'App 1'"},
                          {"/truncated/", "Can not unpack archive"}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Path);
        Messages.clear();
        Applications().clear();
        fs::remove(LastStatusFileName());
        std::string Dir = InstallOld("fail");
        TMyApplication& A = Add(1, Dir + "app", Server.Url(C.Path));
        ReloadLocalVersion(A);
        UpdateApplication(A);
        EXPECT_TRUE(HasMessage(mlError, C.Message)) << AllMessages();
        EXPECT_EQ(ReadAll(Dir + "app"), "old program");
        EXPECT_FALSE(fs::exists(Dir + "~app_1.2.3.4"));
        EXPECT_FALSE(fs::exists(Dir + "sub"));
        EXPECT_EQ(A.Updated, 0);
        EXPECT_TRUE(fs::is_empty(AppTempDir));
        EXPECT_FALSE(fs::exists(LastStatusFileName()));
    }
}

// A status that can not be read (a folder this user may not search, an I/O error) is said, naming
// the application and the path, and never taken for an entry that is not there.
TEST_F(CoreTest, AStatusThatCanNotBeReadIsSaidNotTakenForAMissingEntry) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    struct Case {
        std::string Name;
        std::string Entry; // the path's end whose status read fails
        int Skip;          // calls on it that pass first
        std::string Said;
        bool Downloaded;
    };
    const Case Cases[] = {
        // The program's location, looked for before anything else.
        {"program", "app", 0, "the program %1 can not be looked at (Error Code 13 - Permission denied)", false},
        // The old entry that a package's entry replaces (the staged one's status comes with its
        // folder's list).
        {"entry", "sub/data.txt", 0, "is not installed: Error Code 13 - Permission denied at %2", true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Messages.clear();
        Applications().clear();
        const std::string Dir = InstallOld(C.Name);
        WriteAll(Dir + "sub/data.txt", "old data");
        Publish(C.Name);
        TMyApplication& A = Add(1, Dir + "app", Server.Url("/" + C.Name + "/"));
        ReloadLocalVersion(A);
        platform::ClearFaults();
        platform::InjectFault({platform::TFaultOp::Status, EACCES, C.Skip, 1, 0, C.Entry});
        EXPECT_FALSE(UpdateApplication(A));
        platform::ClearFaults();
        EXPECT_TRUE(HasMessage(mlError, ReplaceParams(C.Said, {Dir + "app", Dir + "sub/data.txt"}))) << AllMessages();
        EXPECT_EQ(ReadAll(Dir + "app"), "old program");
        EXPECT_EQ(ReadAll(Dir + "sub/data.txt"), "old data");
        EXPECT_FALSE(fs::exists(Dir + "~app.install"));
        EXPECT_EQ(Server.RequestCount("/" + C.Name + "/app.zip"), C.Downloaded ? 1u : 0u);
    }
}

// Each step of an automatic run looks for the program once and reads its version block once: the
// run's recovery and version read, the published version's address, then the update (its look,
// its version before and after the install, the install's look, the staging's and the commit's,
// the old program's second name and the rename of the new one).
TEST_F(CoreTest, AnAutomaticUpdateNamesItsProgramInAFewFileCalls) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    const std::string Dir = InstallOld("calls");
    Publish("calls");
    Add(1, Dir + "app", Server.Url("/calls/")).UpdateMode = umAuto;
    platform::ClearFaults();
    platform::CountCallsNaming(Dir + "app");
    EXPECT_TRUE(UpdateAutoApplications()) << AllMessages();
    const int Calls = platform::CallsNaming();
    platform::ClearFaults();
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_LE(Calls, 12);
}

// A program path that is a link (bin/app -> ../app-1.0/app) has its version file beside the file it
// leads to: a package that brings no version.txt is said to have left the one read there.
TEST_F(CoreTest, AnUnraisingPackageOfALinkedProgramNamesTheVersionFileBesideItsFile) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    const std::string Dir = InstallOld("app-1.0");
    fs::create_directories(Folder / "apps/bin");
    fs::create_symlink("../app-1.0/app", Folder / "apps/bin/app");
    WriteAll(Web / "linked/version.txt", "1.3.0.0\n");
    test::ZipWriter Zip;
    Zip.AddFile("app", "new program", 0100755);
    Zip.Write(Web / "linked/app.zip");
    TMyApplication& A = Add(1, Folder / "apps/bin/app", Server.Url("/linked/"));
    ReloadVersions(A);
    ASSERT_EQ(A.Status, asLocalOlder) << AllMessages();
    EXPECT_FALSE(UpdateApplication(A));
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_TRUE(HasMessage(mlError, "The package holds no version.txt, from which the version is read beside the "
                                    "program"))
        << AllMessages();
}

TEST_F(CoreTest, AProgramPathNamingAFolderIsRefused) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    std::string Dir = InstallOld("folder");
    fs::create_directories(Dir + "app.d");
    Publish("folder");
    TMyApplication& A = Add(1, Dir + "app.d", Server.Url("/folder/"));
    A.InternalName = "app";
    UpdateApplication(A);
    EXPECT_TRUE(HasMessage(mlError, "is a folder, not a program.")) << AllMessages();
    EXPECT_TRUE(fs::is_directory(Dir + "app.d"));
    EXPECT_EQ(ReadAll(Dir + "app"), "old program");
    EXPECT_EQ(Server.RequestCount("/folder/app.zip"), 0u);
}

TEST_F(CoreTest, PackageContentNeverReachesOutside) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    std::string Outside = Folder / "outside/";
    fs::create_directories(Outside);
    struct Case {
        std::string Name;
        std::function<void(test::ZipWriter&)> Fill;
    };
    const Case Cases[] = {
        {"traversal",
         [&](test::ZipWriter& Zip) {
             Zip.AddFile("../../../escape.txt", "x");
             Zip.AddFile(Outside + "absolute.txt", "x");
         }},
        {"escaping link", [&](test::ZipWriter& Zip) { Zip.AddLink("up", "../../outside"); }},
        {"write through link",
         [&](test::ZipWriter& Zip) {
             Zip.AddLink("out", Outside);
             Zip.AddFile("out/through.txt", "x");
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Messages.clear();
        Applications().clear();
        std::string Dir = InstallOld("evil");
        test::ZipWriter Zip;
        C.Fill(Zip);
        Zip.AddFile("app", "new program", 0100755);
        fs::create_directories(Web / "evil");
        Zip.Write(Web / "evil/app.zip");
        TMyApplication& A = Add(1, Dir + "app", Server.Url("/evil/"));
        ReloadLocalVersion(A);
        UpdateApplication(A);
        EXPECT_TRUE(fs::is_empty(Outside));
        EXPECT_FALSE(fs::exists(Folder / "escape.txt"));
        EXPECT_FALSE(fs::exists(fs::path(Folder.Path()).parent_path().parent_path() / "escape.txt"));
        for (const auto& Entry : fs::recursive_directory_iterator(Dir))
            EXPECT_FALSE(Entry.is_symlink()) << Entry.path();
    }
}

// A refused entry refuses the package: the application keeps all of its old files.
TEST_F(CoreTest, LinksOutsideTheApplicationFolderAreNotInstalled) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    std::string Dir = InstallOld("links");
    test::ZipWriter Zip;
    Zip.AddLink("etc", "/etc");
    Zip.AddLink("env", "/usr/bin/env");
    Zip.AddFolder("sub/");
    Zip.AddFile("sub/data.txt", "data");
    Zip.AddLink("inner", "sub/data.txt");
    Zip.AddFile("app", "new program", 0100755);
    fs::create_directories(Web / "links");
    Zip.Write(Web / "links/app.zip");
    TMyApplication& A = Add(1, Dir + "app", Server.Url("/links/"));
    ReloadLocalVersion(A);
    UpdateApplication(A);
    for (const char* Link : {"etc", "env"}) {
        SCOPED_TRACE(Link);
        EXPECT_FALSE(fs::is_symlink(Dir + Link));
    }
    // One line: the first refused entry, naming the package and the application.
    ASSERT_EQ(Messages.size(), 1u) << AllMessages();
    EXPECT_TRUE(HasMessage(mlError, "The package '" + Server.Url("/links/app.zip") +
                                        "' of 'App 1' is not installed: The link 'env' points to"))
        << AllMessages();
    EXPECT_FALSE(fs::exists(Dir + "inner"));
    EXPECT_FALSE(fs::exists(Dir + "sub"));
    EXPECT_EQ(ReadAll(Dir + "app"), "old program");
    EXPECT_FALSE(fs::exists(Dir + "~app_1.2.3.4"));
    EXPECT_EQ(A.Updated, 0);
    EXPECT_TRUE(fs::is_empty(AppTempDir));
    EXPECT_FALSE(fs::exists(Dir + "~app.install"));

    // Without the refused links the same package installs, a link inside the folder with it.
    test::ZipWriter Good;
    Good.AddFolder("sub/");
    Good.AddFile("sub/data.txt", "data");
    Good.AddLink("inner", "sub/data.txt");
    Good.AddFile("app", "new program", 0100755);
    Good.Write(Web / "links/app.zip");
    EXPECT_TRUE(UpdateApplication(A)) << AllMessages();
    EXPECT_TRUE(fs::is_symlink(Dir + "inner"));
    EXPECT_EQ(ReadAll(Dir + "inner"), "data");
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_NE(fs::status(Dir + "app").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(CoreTest, CopyNeverFollowsLinksInTheApplicationFolder) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    std::string Dir = InstallOld("links");
    std::string Outside = Folder / "outside/";
    WriteAll(Outside + "keep.txt", "keep");
    fs::create_directory_symlink(Outside, Dir + "sub");
    Publish("links");
    TMyApplication& A = Add(1, Dir + "app", Server.Url("/links/"));
    ReloadLocalVersion(A);
    EXPECT_FALSE(UpdateApplication(A));
    EXPECT_EQ(ReadAll(Dir + "app"), "old program");
    EXPECT_FALSE(fs::exists(Outside + "data.txt"));
    EXPECT_EQ(ReadAll(Outside + "keep.txt"), "keep");
    EXPECT_TRUE(HasMessage(mlError, "Not a folder")) << AllMessages();
    EXPECT_EQ(A.Updated, 0);
}

TEST_F(CoreTest, ReplacesARunningProgram) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    std::string Dir = InstallOld("busy");
    std::string Sleep = FindProgram("sleep");
    ASSERT_FALSE(Sleep.empty());
    fs::copy_file(Sleep, Dir + "app", fs::copy_options::overwrite_existing);
    platform::ChildProcess Running;
    ASSERT_EQ(Running.Start({Dir + "app", "30"}, Dir), 0);
    Publish("busy", "#!/bin/sh\necho new\n");
    TMyApplication& A = Add(1, Dir + "app", Server.Url("/busy/"));
    ReloadLocalVersion(A);
    UpdateApplication(A);
    EXPECT_TRUE(Messages.empty()) << AllMessages();
    EXPECT_EQ(ReadAll(Dir + "app"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(fs::file_size(Dir + "~app_1.2.3.4"), fs::file_size(Sleep));
    EXPECT_GT(A.Updated, 0);
}

TEST_F(CoreTest, AutoRunUpdatesOnlyOlderAutoApplications) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    std::vector<std::string> Dirs;
    for (const char* Name : {"manual", "auto", "newer", "na"}) {
        Dirs.push_back(InstallOld(Name));
        Publish(Name);
    }
    WriteAll(Dirs[2] + "version.txt", "9.0\n");
    Add(1, Dirs[0] + "app", Server.Url("/manual/")).UpdateMode = umManual;
    Add(2, Dirs[1] + "app", Server.Url("/auto/")).UpdateMode = umAuto;
    Add(3, Dirs[2] + "app", Server.Url("/newer/")).UpdateMode = umAuto;
    Add(4, Dirs[3] + "app", "N/A").UpdateMode = umAuto;
    int Max = -1, Progress = -1;
    SetProgressHooks({[&](int M) { Max = M; }, [&](int P) { Progress = P; }, {}});
    UpdateAutoApplications();
    SetProgressHooks({});
    EXPECT_TRUE(Messages.empty()) << AllMessages();
    EXPECT_EQ(Max, 4);
    EXPECT_EQ(Progress, 4);
    EXPECT_EQ(Server.RequestCount("/auto/app.zip"), 1u);
    EXPECT_EQ(Server.RequestCount("/manual/version.txt") + Server.RequestCount("/manual/app.zip"), 0u);
    EXPECT_EQ(Server.RequestCount("/newer/version.txt"), 1u);
    EXPECT_EQ(Server.RequestCount("/newer/app.zip"), 0u);
    EXPECT_EQ(ReadAll(Dirs[0] + "app"), "old program");
    EXPECT_EQ(ReadAll(Dirs[1] + "app"), "new program");
    EXPECT_EQ(ReadAll(Dirs[2] + "app"), "old program");
    EXPECT_EQ(ReadAll(Dirs[3] + "app"), "old program");
    EXPECT_EQ(Applications()[1].Status, asUpdated);
    EXPECT_EQ(Applications()[2].Status, asLocalNewer);
    // "N/A" turns the remote check off.
    EXPECT_EQ(Applications()[3].Status, asUnknown);
    EXPECT_TRUE(IsEmptyVersion(Applications()[3].RemoteVersion));
}

// What of a row a run may change: its versions, status, size and time.
std::string RowState(const TMyApplication& A) {
    return ProjectVersionToText(A.LocalVersion) + "|" + ProjectVersionToText(A.RemoteVersion) + "|" +
           std::to_string(static_cast<int>(A.Status)) + "|" + std::to_string(A.Size) + "|" + std::to_string(A.Updated);
}

// The window's wait runs the work on a thread of its own while the window goes on: the work only
// fetches, downloads and unpacks, and the rows are written on the calling thread (once it is back,
// or between its rounds as the answers of rows asked together arrive).
TEST_F(CoreTest, WorkWaitedForOnAThreadOfItsOwnLeavesTheRowsToTheCallingThread) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    const std::string Dir = InstallOld("auto");
    Publish("auto");
    Add(1, Dir + "app", Server.Url("/auto/")).UpdateMode = umAuto;
    Add(2, "/nowhere/app", "http://127.0.0.1:1/").UpdateMode = umAuto;
    int Waits = 0, Meanwhiles = 0;
    bool VersionsAskedTogether = false;
    std::vector<std::string> Changed;
    const std::thread::id Caller = std::this_thread::get_id();
    // Each wait: the rows as they were when it began, compared once its work has ended (on the
    // work's thread, while this thread only serves and writes no row).
    SetWaitService([&]() -> platform::WaitOptions {
        EXPECT_EQ(std::this_thread::get_id(), Caller);
        ++Waits;
        auto Before = std::make_shared<std::vector<std::string>>();
        for (const TMyApplication& A : Applications()) Before->push_back(RowState(A));
        platform::WaitOptions Options;
        Options.serve = [&](const std::function<bool()>& Waiting) {
            ++Meanwhiles;
            if (Waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        // The versions asked together are applied on this thread between the rounds, as they
        // arrive: that wait is not compared.
        if (std::exchange(VersionsAskedTogether, false)) return Options;
        Options.wake = [&, Before] {
            for (std::size_t I = 0; I < Before->size(); ++I)
                if (RowState(Applications()[I]) != (*Before)[I])
                    Changed.push_back((*Before)[I] + " -> " + RowState(Applications()[I]));
        };
        return Options;
    });
    ReloadRemoteVersion(Applications()[0]);
    EXPECT_TRUE(Changed.empty()) << "the work wrote a row: " << testing::PrintToString(Changed);
    EXPECT_EQ(ProjectVersionToText(Applications()[0].RemoteVersion), "1.3.0.0");
    Applications()[0].RemoteVersion = {};
    OnMessage = [](const std::string&) { return -1; };
    // The run's first wait asks the versions of both rows.
    VersionsAskedTogether = true;
    UpdateAutoApplications();
    SetWaitService({});
    EXPECT_TRUE(Changed.empty()) << "the work wrote a row: " << testing::PrintToString(Changed);
    // The lone row's version; both rows' versions together, then the package's download and the
    // archiver.
    EXPECT_GE(Waits, 4);
    EXPECT_GT(Meanwhiles, 0);
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_EQ(Applications()[0].Status, asUpdated);
    EXPECT_EQ(Applications()[1].Status, asError);
}

// A stop set before the run: the rows of other modes are done at once, no server is asked, no
// row is updated, and the run says it did not bring them up to date.
TEST_F(CoreTest, StopFlagEndsTheRun) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    const std::string Dir = InstallOld("auto");
    Publish("auto");
    Add(1, "/a").UpdateMode = umManual;
    Add(2, Dir + "app", Server.Url("/auto/")).UpdateMode = umAuto;
    int Progress = -1;
    SetProgressHooks({{}, [&](int P) { Progress = P; }, [] { return true; }});
    EXPECT_FALSE(UpdateAutoApplications());
    SetProgressHooks({});
    EXPECT_EQ(Progress, 1);
    EXPECT_TRUE(Server.Requests().empty());
    EXPECT_EQ(ReadAll(Dir + "app"), "old program");
    EXPECT_TRUE(Messages.empty()) << AllMessages();
}

TEST_F(CoreTest, ATableReloadDuringARemoteVersionWarningWaitsForTheReload) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    for (const char* Name : {"alpha", "gamma", "delta"}) Publish(Name);
    const std::string TableFile = Folder / "Applications.csv";
    WriteAll(TableFile, Table({{1, "alpha"}, {2, "beta"}, {3, "gamma"}}, Server.Url("/")));
    ReadApplications(TableFile);
    // beta publishes nothing: its warning is up while the user's table loses it and gains delta.
    ChangeTableDuring("beta/version.txt", TableFile,
                      Table({{1, "alpha"}, {3, "gamma"}, {4, "delta"}}, Server.Url("/")));
    ReloadRemoteVersion(Applications()[1]);
    EXPECT_TRUE(HasMessage(mlConfirmation, "Reload it?")) << AllMessages();
    EXPECT_EQ(Ids(), (std::vector<S4>{1, 3, 4})) << "the reload was carried out after the command";
    // Only beta was asked for; the rows that came with the reload were left alone.
    EXPECT_EQ(Server.Requests(), (std::vector<std::string>{"/beta/version.txt"}));
    for (const TMyApplication& A : Applications()) {
        // A row new to the list reads its installed version, as at a start.
        if (A.Id == 4)
            EXPECT_EQ(ProjectVersionToText(A.LocalVersion), "1.2.3.4");
        else
            EXPECT_EQ(A.Status, asUnknown) << A.Id;
        EXPECT_TRUE(IsEmptyVersion(A.RemoteVersion)) << A.Id;
    }
}

TEST_F(CoreTest, TheAutomaticRunUpdatesTheRowsItStartedWith) {
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    for (const char* Name : {"alpha", "gamma", "delta"}) Publish(Name);
    const std::string TableFile = Folder / "Applications.csv";
    WriteAll(TableFile, Table({{1, "alpha"}, {2, "beta"}, {3, "gamma"}}, Server.Url("/")));
    ReadApplications(TableFile);
    for (TMyApplication& A : Applications()) A.UpdateMode = umAuto;
    ChangeTableDuring("beta/version.txt", TableFile,
                      Table({{3, "gamma"}, {4, "delta"}, {1, "alpha"}}, Server.Url("/")));
    UpdateAutoApplications();
    EXPECT_TRUE(HasMessage(mlConfirmation, "Reload it?")) << AllMessages();
    EXPECT_EQ(Ids(), (std::vector<S4>{3, 4, 1}));
    EXPECT_EQ(ReadAll(Folder / "apps/alpha/app"), "new program");
    EXPECT_EQ(ReadAll(Folder / "apps/gamma/app"), "new program");
    EXPECT_EQ(ReadAll(Folder / "apps/delta/app"), "old program") << "delta came after the run started";
    EXPECT_EQ(Server.RequestCount("/delta/version.txt") + Server.RequestCount("/delta/app.zip"), 0u);
    // The reloaded rows kept what the run found out.
    EXPECT_EQ(Applications()[0].Status, asUpdated);
    EXPECT_EQ(Applications()[2].Status, asUpdated);
}

TEST_F(CoreTest, TheProgramPublishesTheAddressItsOwnPackageHasByDefault) {
    const TProjectInfo Own(std::string(RENOVO_BIN_DIR) + "/renovo");
    WebAddress() = DefaultWebAddress();
    TMyApplication Self;
    Self.ExeFileName = Folder / "missing/renovo";
    Self.InternalName = Own.GetProjectInfo(piInternalName);
    EXPECT_EQ(Self.InternalName, "Renovo");
    EXPECT_FALSE(Own.GetProjectInfo(piWeb).empty());
    EXPECT_EQ(Own.GetProjectInfo(piWeb), GetApplicationURL(Self));
}

// A server that answers and then sends a byte now and then must not hold the
// program: the version text has a total limit, a package a lowest rate. The
// library's test hook shortens both to 2 s; the bodies are short enough that a
// client without the limit gets them whole within seconds and fails the bound.
class SlowServer : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        setenv("WEBUPDATE_TEST_VERSION_SECONDS", "2", 1);
        setenv("WEBUPDATE_TEST_LOW_SPEED_SECONDS", "2", 1);
    }
    void TearDown() override {
        unsetenv("WEBUPDATE_TEST_VERSION_SECONDS");
        unsetenv("WEBUPDATE_TEST_LOW_SPEED_SECONDS");
        CoreTest::TearDown();
    }
};

TEST_F(SlowServer, AStatusResultThatWaitsIsWrittenWhileTheNextTransferWaits) {
    test::SilentServer Server;
    Add(1, "/a");
    Add(2, "/b", Server.Url() + "b/");
    ASSERT_TRUE(WriteLastStatus(LastStatusFileName()));
    Applications()[0].RemoteVersion = Version("1.5");
    WriteLastStatusSoon();
    ASSERT_FALSE(LastStatusSaved()) << "written again at once; the test needs the second call within "
                                    << StatusWriteIntervalMs << " ms";
    // The second row's fetch waits on a server that never answers, until its limit (2 s); the file
    // is looked at meanwhile from another thread.
    std::atomic<bool> Fetching{true};
    auto WrittenMeanwhile = std::async(std::launch::async, [&] {
        while (Fetching) {
            if (ReadAll(LastStatusFileName()).find("\"1\",\"Unknown\",\"N/A\",\"1.5.0.0\"") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    });
    std::string Failure;
    ReloadRemoteVersion(Applications()[1], &Failure);
    Fetching = false;
    EXPECT_FALSE(Failure.empty());
    EXPECT_TRUE(WrittenMeanwhile.get()) << "the first row's result waited for the second row's transfer";
}

TEST_F(SlowServer, AVersionTextSentByteByByteFailsWithinItsLimit) {
    LoopbackServer Server;
    LoopbackServer::Answer Slow;
    // Whole after 6 s.
    Slow.Body = "1.2.3.4\r\n\r\n\r\n";
    Slow.TrickleBytes = 1;
    Slow.TrickleIntervalMs = 500;
    Server.SetAnswer("/slow/version.txt", Slow);
    const std::string Dir = InstallOld("slow");
    TMyApplication& A = Add(1, Dir + "app", Server.Url("/slow/"));
    ReloadLocalVersion(A);
    const auto Started = std::chrono::steady_clock::now();
    ReloadRemoteVersion(A);
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(5));
    EXPECT_TRUE(
        HasMessage(mlWarning, "'App 1': 'Operation timed out after 2 s', can not receive project version from '" +
                                  Server.Url("/slow/version.txt") + "'"))
        << AllMessages();
    EXPECT_EQ(A.Status, asError);
    EXPECT_EQ(ReadAll(Dir + "app"), "old program");
    EXPECT_EQ(ProjectVersionToText(A.LocalVersion), "1.2.3.4");
}

TEST_F(SlowServer, APackageTrickledAt100BytesASecondFails) {
    LoopbackServer Server;
    LoopbackServer::Answer Slow;
    // Without a length its time limit is that of the size limit, hours: only the low-speed
    // rule ends it. Whole after 15 s.
    Slow.GeneratedBytes = 1500;
    Slow.NoLength = true;
    Slow.TrickleBytes = 10;
    Slow.TrickleIntervalMs = 100;
    Server.SetAnswer("/slow/app.zip", Slow);
    const std::string Dir = InstallOld("slow");
    TMyApplication& A = Add(1, Dir + "app", Server.Url("/slow/"));
    ReloadLocalVersion(A);
    const auto Started = std::chrono::steady_clock::now();
    UpdateApplication(A);
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(8));
    EXPECT_TRUE(HasMessage(mlError, "Operation too slow: less than 1024 bytes/s over the last 2 s")) << AllMessages();
    EXPECT_EQ(ReadAll(Dir + "app"), "old program");
    EXPECT_FALSE(fs::exists(Dir + "~app_1.2.3.4"));
    EXPECT_EQ(A.Updated, 0);
    EXPECT_FALSE(fs::exists(LastStatusFileName()));
}

// Another process (a second run, or the window) wrote the status file after this one read it:
// a write here changes only the fields this process changed, and keeps the rest.
TEST_F(CoreTest, WritingTheStatusFileKeepsWhatAnotherWriterChanged) {
    const std::string Header = "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";
    WriteAll(LastStatusFileName(), Header + "\"1\",\"Auto\",\"1.0.0.0\",\"1.1.0.0\",\"10\",\"\"\r\n"
                                            "\"2\",\"Auto\",\"2.0.0.0\",\"2.1.0.0\",\"20\",\"\"\r\n");
    Add(1, "/a");
    Add(2, "/b");
    ReadLastStatus(LastStatusFileName());
    // Meanwhile: Id 1 set to Manual, Id 2 updated by another run, and a row this process does not know.
    WriteAll(LastStatusFileName(), Header +
                                       "\"2\",\"Auto\",\"2.1.0.0\",\"2.1.0.0\",\"21\",\"2026-01-02 03:04:05.000\"\r\n"
                                       "\"1\",\"Manual\",\"1.0.0.0\",\"1.1.0.0\",\"10\",\"\"\r\n"
                                       "\"9\",\"Disabled\",\"N/A\",\"N/A\",\"0\",\"\"\r\n");
    // Here: a new remote version of Id 1 (the reload question was answered No: Id 2 is stale here).
    Applications()[0].RemoteVersion = Version("1.2");
    WriteLastStatus(LastStatusFileName());
    const std::string Expected = Header +
                                 "\"2\",\"Auto\",\"2.1.0.0\",\"2.1.0.0\",\"21\",\"2026-01-02 03:04:05.000\"\r\n"
                                 "\"1\",\"Manual\",\"1.0.0.0\",\"1.2.0.0\",\"10\",\"\"\r\n"
                                 "\"9\",\"Disabled\",\"N/A\",\"N/A\",\"0\",\"\"\r\n";
    EXPECT_EQ(ReadAll(LastStatusFileName()), Expected);
    // The rows here are as they were: nothing was reloaded.
    EXPECT_EQ(Applications()[0].UpdateMode, umAuto);
    EXPECT_EQ(Applications()[1].Size, 20);
    // A second write changes nothing more; a change of mode here then wins over the file's.
    WriteLastStatus(LastStatusFileName());
    EXPECT_EQ(ReadAll(LastStatusFileName()), Expected);
    Applications()[1].UpdateMode = umDisabled;
    WriteLastStatus(LastStatusFileName());
    EXPECT_NE(ReadAll(LastStatusFileName()).find("\"2\",\"Disabled\",\"2.1.0.0\",\"2.1.0.0\",\"21\",\"2026"),
              std::string::npos)
        << ReadAll(LastStatusFileName());
    // A row new to the file is added at its end; the lock file stays beside it for the next writer.
    Add(4, "/d").Size = 4;
    WriteLastStatus(LastStatusFileName());
    EXPECT_TRUE(ReadAll(LastStatusFileName()).ends_with("\"4\",\"Unknown\",\"N/A\",\"N/A\",\"4\",\"\"\r\n"));
    EXPECT_TRUE(fs::exists(LastStatusFileName() + ".lock"));
    // A row removed here takes its line along; the line of the row never known here stays.
    Applications().erase(Applications().begin());
    WriteLastStatus(LastStatusFileName());
    const std::string After = ReadAll(LastStatusFileName());
    EXPECT_EQ(After.find("\"1\","), std::string::npos) << After;
    EXPECT_NE(After.find("\"9\",\"Disabled\""), std::string::npos) << After;
    EXPECT_TRUE(Messages.empty()) << AllMessages();
}

// "~/" is the home folder; other shell forms, and a %NAME% that is not set, would name a folder
// under the program's own: reading the table says nothing (the row may never be updated), and an
// update of the row is one error that says what to write instead, with nothing downloaded or made.
TEST_F(CoreTest, AProgramPathThatHoldsAVariableThatIsNotExpandedIsNeverUpdated) {
    const std::string Table = Folder / "Shell.csv";
    LoopbackServer Server(Web.Path().substr(0, Web.Path().size() - 1));
    const struct {
        const char* Path;
        std::string Said; // empty: a usable path
    } Cases[] = {
        {"~/apps/tool.sh", ""},
        {"~", ""},
        {"%HOME%/apps/tool.sh", ""},
        {"apps/tool.sh", ""},
        {"/opt/50%/tool.sh", ""},
        {"/opt/a$/tool.sh", ""},
        {"~user/apps/tool.sh", "'Tool': the program '~user/apps/tool.sh' begins with '~user', which is not expanded "
                               "here (only ~/ is); nothing is installed. Write the full path or %HOME%."},
        {"$HOME/apps/tool.sh", "'Tool': the program '$HOME/apps/tool.sh' holds the shell variable '$HOME', which is "
                               "not expanded here; nothing is installed. Write the full path or %HOME% (any "
                               "variable as %NAME%)."},
        {"/opt/${APP}/tool", "'Tool': the program '/opt/${APP}/tool' holds the shell variable '${APP}', which is not "
                             "expanded here"},
        {"%NO_SUCH_VAR%/tool", "'Tool': the program '%NO_SUCH_VAR%/tool' holds '%NO_SUCH_VAR%', which names no "
                               "variable that is set; nothing is installed."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        Messages.clear();
        Applications().clear();
        WriteAll(Table, std::string("1,Tool,") + C.Path + ",," + Server.Url("/tool/") + "\r\n");
        ReadApplications(Table);
        RemoveWatchedFile(Table);
        EXPECT_TRUE(Messages.empty()) << AllMessages();
        if (C.Said.empty()) continue;
        ASSERT_EQ(Applications().size(), 1u);
        Applications()[0].RemoteVersion = Version("2.0");
        EXPECT_FALSE(UpdateApplication(Applications()[0], TUpdateKind::Forced));
        ASSERT_EQ(Messages.size(), 1u) << AllMessages();
        EXPECT_EQ(Messages[0].Level, mlError);
        EXPECT_EQ(ReplaceParams(Messages[0].Text, Messages[0].Params).find(C.Said), 0u) << AllMessages();
    }
    EXPECT_EQ(Server.RequestCount("/tool/tool.zip"), 0u);
    EXPECT_FALSE(fs::exists(WorkDir + "~user")) << "nothing made under the program's folder";
    EXPECT_FALSE(fs::exists(WorkDir + "$HOME"));
}

// Results that come in right after a write wait for the next one: a flush writes them, and so does
// a reload of the file after an outside change, which would otherwise replace them by the file's.
TEST_F(CoreTest, StatusResultsThatWaitAreWrittenByAFlushOrBeforeAReload) {
    const std::string Header = "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";
    Add(1, "/a");
    Add(2, "/b");
    ASSERT_TRUE(WriteLastStatus(LastStatusFileName()));
    EXPECT_TRUE(LastStatusSaved());
    const std::string Written = ReadAll(LastStatusFileName());
    Applications()[0].RemoteVersion = Version("1.5");
    WriteLastStatusSoon();
    ASSERT_FALSE(LastStatusSaved()) << "written again at once; the test needs the second call within "
                                    << StatusWriteIntervalMs << " ms";
    EXPECT_EQ(ReadAll(LastStatusFileName()), Written);
    EXPECT_TRUE(FlushLastStatus());
    EXPECT_TRUE(LastStatusSaved());
    EXPECT_NE(ReadAll(LastStatusFileName()).find("\"1\",\"Unknown\",\"N/A\",\"1.5.0.0\""), std::string::npos);

    // Another process sets a mode meanwhile; the waiting result and its change both survive the reload.
    Applications()[1].RemoteVersion = Version("2.5");
    WriteLastStatusSoon();
    ASSERT_FALSE(LastStatusSaved());
    WriteAll(LastStatusFileName(), Header + "\"1\",\"Manual\",\"N/A\",\"1.5.0.0\",\"0\",\"\"\r\n"
                                            "\"2\",\"Unknown\",\"N/A\",\"N/A\",\"0\",\"\"\r\n");
    ReadLastStatus(LastStatusFileName());
    EXPECT_EQ(Applications()[0].UpdateMode, umManual);
    EXPECT_EQ(ProjectVersionToText(Applications()[1].RemoteVersion), "2.5.0.0");
    EXPECT_EQ(ReadAll(LastStatusFileName()), Header + "\"1\",\"Manual\",\"N/A\",\"1.5.0.0\",\"0\",\"\"\r\n"
                                                      "\"2\",\"Unknown\",\"N/A\",\"2.5.0.0\",\"0\",\"\"\r\n");
    EXPECT_TRUE(LastStatusSaved());
    EXPECT_TRUE(Messages.empty()) << AllMessages();
}

// A result waiting for its write does not wait for the next row's slow server: it is written while
// that transfer waits.
TEST_F(CoreTest, ASecondRowWithAnIdOrABrokenQuoteIsNamedInAWarning) {
    const std::string Defaults = Folder / "Defaults.csv";
    const std::string User = Folder / "User.csv";
    WriteAll(Defaults, "1,One,/a\r\n2,Two,/b\r\n2,Deux,/b2\r\n");
    WriteAll(User, "1,Uno,/u\r\n3,\"Three\r\nthe third\",/c\r\n4,Four,~four/app\r\n");
    ReadApplications(Defaults);
    ReadApplications(User);
    EXPECT_TRUE(HasMessage(mlWarning, "Id '2' of 'Deux' ('" + Defaults + "') is already the Id of 'Two' ('" + Defaults))
        << AllMessages();
    EXPECT_TRUE(HasMessage(mlWarning, "Id '1' of 'Uno' ('" + User + "') is already the Id of 'One' ('" + Defaults))
        << AllMessages();
    EXPECT_TRUE(HasMessage(mlWarning, "Row '2' of '" + User + "' has a quote that its line does not close"))
        << AllMessages();
    EXPECT_TRUE(HasMessage(mlWarning, "Row '3' of '" + User + "' has a quote that its line does not close"))
        << AllMessages();
    EXPECT_EQ(Messages.size(), 4u) << AllMessages();
    // The pieces of the broken row are not rows.
    EXPECT_EQ(Ids(), (std::vector<S4>{1, 2, 2, 1, 4}));
    // Reading a table again is no second row of its Ids.
    Messages.clear();
    WriteAll(Defaults, "1,One,/a\r\n2,Two,/b\r\n");
    ReadApplications(Defaults);
    EXPECT_EQ(Messages.size(), 1u) << AllMessages();
    EXPECT_TRUE(HasMessage(mlWarning, "Id '1' of 'Uno'")) << AllMessages();
}

} // namespace
