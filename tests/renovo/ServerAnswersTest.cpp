// "renovo AutoUpdate" as a child against answers that real servers give: encoded packages, texts
// that are no version, bodies longer than announced or without end, a trickle, and table slips;
// and two runs at once that share the status file.

#include <sstream>

#include "base/uProjectInfo.h"
#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

// The limits of the library's test hook: 2 s for a version text, a 2 s low-speed window.
const TArrayOfString ShortLimits = {"WEBUPDATE_TEST_VERSION_SECONDS=2", "WEBUPDATE_TEST_LOW_SPEED_SECONDS=2"};

class ServerAnswers : public RenovoTest {
protected:
    // A home and XDG folders of the test's own for the runs here, with more variables after them.
    TArrayOfString OwnHome(const TArrayOfString& More = {}) {
        TArrayOfString Variables;
        for (const char* Name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const std::string Dir = Root / ("home/" + std::string(Name));
            fs::create_directories(Dir);
            Variables.push_back(std::string(Name) + "=" + Dir);
        }
        Variables.insert(Variables.end(), More.begin(), More.end());
        return Variables;
    }

    // A table row for an installed "app" under apps/<Name>/, published under /<Name>/.
    std::string Row(int Id, const std::string& Name) {
        return std::to_string(Id) + "," + Name + "," + InstallOld(Name) + "app,," + Server->Url("/" + Name + "/") +
               "\r\n";
    }

    void SetOptions(const std::string& Lines) {
        WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Options]\r\n" + Lines);
    }

    // The status file's line of an Id; empty when there is none.
    std::string StatusLine(int Id) {
        const std::string Key = "\"" + std::to_string(Id) + "\",";
        for (const std::string& Line : Lines(ReadAll(UserFolder() + "LastStatus.csv")))
            if (Line.starts_with(Key)) return Line;
        return {};
    }

    // A package that finished leaves the status of the new version, its size and a time.
    std::string UpdatedLine(int Id, const std::string& Mode, const std::string& Package) {
        return "\"" + std::to_string(Id) + "\",\"" + Mode + "\",\"1.3.0.0\",\"1.3.0.0\",\"" +
               std::to_string(fs::file_size(Package)) + "\",\"20";
    }
};

TEST_F(ServerAnswers, APackageServedGzipEncodedArrivesAsTheZip) {
    Publish("app");
    const std::string Zip = Web / "app/app.zip";
    fs::copy_file(Zip, Root / "app.zip");
    ASSERT_EQ(RunProcessAndWait({"gzip", "-n", "-9", Root / "app.zip"}, Root.Path(), 0), 0);
    test::LoopbackServer::Answer Encoded;
    Encoded.Body = ReadAll(Root / "app.zip.gz");
    ASSERT_NE(Encoded.Body, ReadAll(Zip));
    Encoded.Headers = {{"Content-Type", "application/zip"}, {"Content-Encoding", "gzip"}};
    Server->SetAnswer("/app/app.zip", Encoded);
    SetTable(Row(1, "app"));
    SetModes({{1, "Auto"}});

    RunResult Result = Start({"AutoUpdate"}, OwnHome());
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Errors, "");
    const std::string Dir = Root / "apps/app/";
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    EXPECT_EQ(ReadAll(Dir + "sub/data.txt"), "data");
    EXPECT_EQ(ReadAll(Dir + "~app_1.2.3.4"), "old program");
    EXPECT_FALSE(fs::exists(Dir + "~app")) << "the gzip layer was unpacked as a file";
    // The size recorded is the package's, as decoded.
    EXPECT_NE(StatusLine(1).find(UpdatedLine(1, "Auto", Zip)), std::string::npos) << StatusLine(1);
}

TEST_F(ServerAnswers, RequestsNameTheProgramAndItsVersion) {
    Publish("app");
    SetTable(Row(1, "app"));
    SetModes({{1, "Auto"}});
    RunResult Result = Start({"AutoUpdate"}, OwnHome());
    ASSERT_EQ(Result.ExitCode, 0) << Result.Errors;
    const std::string Version = TProjectInfo(ProgramDir + "renovo").GetProjectInfo(piProductVersion);
    ASSERT_FALSE(Version.empty());
    const std::vector<std::string> Heads = Server->RequestHeads();
    ASSERT_EQ(Heads.size(), 2u) << "the version text and the package";
    for (const std::string& Head : Heads) {
        SCOPED_TRACE(Head);
        const std::size_t At = Head.find("\r\nUser-Agent: ");
        ASSERT_NE(At, std::string::npos);
        const std::size_t End = Head.find("\r\n", At + 2);
        EXPECT_EQ(Head.substr(At + 2, End == std::string::npos ? std::string::npos : End - At - 2),
                  "User-Agent: Renovo/" + Version);
    }
}

// Every failure that makes the exit code 1 is said naming the application and the address; the
// application stays as it was. The published versions that could not be read are one message (one
// line), "name: reason (address)" for each; a package's failure is a line of its own.
TEST_F(ServerAnswers, EveryFailureWritesOneLineNamingTheApplicationAndTheAddress) {
    std::string Unreachable;
    {
        test::LoopbackServer Gone;
        Unreachable = Gone.Url("/gone/");
    }
    struct Case {
        std::string Name;
        std::string Address; // the address the line names
        std::string Reason;  // a part of the line
    };
    std::vector<Case> Cases = {
        {"html", Server->Url("/html/version.txt"), "no version number but <!DOCTYPE html>"},
        {"nocontent", Server->Url("/nocontent/version.txt"), "204 No Content (only 200 is a whole answer)"},
        {"empty", Server->Url("/empty/version.txt"), "empty, not a version number"},
        {"prefixed", Server->Url("/prefixed/version.txt"), "no version number but v1.2"},
        {"spaces", Server->Url("/spaces/version.txt"), "empty, not a version number"},
        {"v404", Server->Url("/v404/version.txt"), "404 File not found"},
        {"p404", Server->Url("/p404/app.zip"), "404 File not found', can not download"},
        {"unreachable", Unreachable + "version.txt", "Failed to connect"},
    };
    Server->SetText("/html/version.txt", "<!DOCTYPE html>\n<html><body>1.3.0.0</body></html>\n");
    test::LoopbackServer::Answer NoContent;
    NoContent.Status = 204;
    NoContent.Reason = "No Content";
    Server->SetAnswer("/nocontent/version.txt", NoContent);
    Server->SetText("/empty/version.txt", "");
    Server->SetText("/prefixed/version.txt", "v1.2\n");
    Server->SetText("/spaces/version.txt", " \r\n\r\n");
    Server->SetStatus("/v404/version.txt", 404, "File not found");
    Server->SetText("/p404/version.txt", "1.3.0.0\n");
    Server->SetStatus("/p404/app.zip", 404, "File not found");
    std::string Rows;
    std::vector<std::pair<int, std::string>> Modes;
    for (std::size_t I = 0; I < Cases.size(); ++I) {
        const int Id = static_cast<int>(I) + 1;
        Rows += Cases[I].Name == "unreachable"
                    ? std::to_string(Id) + ",unreachable," + InstallOld("unreachable") + "app,," + Unreachable + "\r\n"
                    : Row(Id, Cases[I].Name);
        Modes.emplace_back(Id, "Auto");
    }
    SetTable(Rows);
    SetModes(Modes);

    RunResult Result = Start({"AutoUpdate"}, OwnHome(ShortLimits));
    EXPECT_EQ(Result.ExitCode, 1);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TArrayOfString Parts = C.Address.ends_with(".zip")
                                         ? TArrayOfString{"'" + C.Name + "'", "'" + C.Address + "'", C.Reason}
                                         : TArrayOfString{C.Name + ": ", C.Reason, "(" + C.Address + ")"};
        EXPECT_EQ(LinesWith(Result.Errors, Parts), 1u) << Result.Errors;
        EXPECT_TRUE(Untouched(Root / ("apps/" + C.Name + "/")));
    }
    EXPECT_EQ(Lines(Result.Errors).size(), 2u) << Result.Errors;
}

TEST_F(ServerAnswers, ABodyLongerThanItsDeclaredLengthIsRefused) {
    Publish("app");
    const std::string Zip = ReadAll(Web / "app/app.zip");
    test::LoopbackServer::Answer Longer;
    // The declared bytes alone are the whole package: only the refusal keeps it out.
    Longer.Body = Zip + std::string(200000, 'x');
    Longer.DeclaredLength = static_cast<std::int64_t>(Zip.size());
    Server->SetAnswer("/app/app.zip", Longer);
    SetTable(Row(1, "app"));
    SetModes({{1, "Auto"}});
    const std::uintmax_t TempBefore = FolderBytes(Root / "tmp");

    RunResult Result = Start({"AutoUpdate"}, OwnHome());
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(LinesWith(Result.Errors, {"'app'", "more than the " + std::to_string(Zip.size()) + " bytes it announced",
                                        "'" + Server->Url("/app/app.zip") + "'"}),
              1u)
        << Result.Errors;
    EXPECT_TRUE(Untouched(Root / "apps/app/"));
    EXPECT_EQ(FolderBytes(Root / "tmp"), TempBefore);
}

// Without a length, or with one above the limit, a package ends at the size limit (an option);
// nothing of it stays in the temporary folder.
TEST_F(ServerAnswers, AnEndlessOrOversizedBodyEndsAtTheSizeLimit) {
    struct Case {
        const char* What;
        bool NoLength;
    };
    const Case Cases[] = {{"an endless body without length", true}, {"a declared length above the limit", false}};
    Server->SetText("/app/version.txt", "1.3.0.0\n");
    SetTable(Row(1, "app"));
    SetModes({{1, "Auto"}});
    SetOptions("MaxPackageMiB=4\r\n");
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        test::LoopbackServer::Answer Big;
        Big.GeneratedBytes = C.NoLength ? std::uint64_t{1} << 40 : 5u << 20;
        Big.NoLength = C.NoLength;
        Server->SetAnswer("/app/app.zip", Big);
        const std::uintmax_t TempBefore = FolderBytes(Root / "tmp");
        const auto Started = std::chrono::steady_clock::now();
        RunResult Result = Start({"AutoUpdate"}, OwnHome(ShortLimits));
        // The size limit ends it long before its time limit (2 s + 4 MiB at 32 KiB/s).
        EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(60));
        EXPECT_EQ(Result.ExitCode, 1);
        EXPECT_EQ(
            LinesWith(Result.Errors, {"'app'", "larger than 4194304 bytes", "'" + Server->Url("/app/app.zip") + "'"}),
            1u)
            << Result.Errors;
        EXPECT_TRUE(Untouched(Root / "apps/app/"));
        EXPECT_EQ(FolderBytes(Root / "tmp"), TempBefore);
    }
}

// On a small disk an endless body stops while the work folder keeps its margin free
// (PackageKeepFreeBytes, 64 MiB): the temporary folder is a 96 MiB tmpfs in a mount namespace of
// the test's own.
TEST_F(ServerAnswers, AnEndlessBodyStopsBeforeTheWorkFolderRunsOutOfRoom) {
    if (RunProcessAndWait({"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", Root.Path()},
                          Root.Path(), 0) != 0)
        GTEST_SKIP() << "no mount namespace here; the size limit above bounds the body the same way";
    Server->SetText("/app/version.txt", "1.3.0.0\n");
    test::LoopbackServer::Answer Endless;
    Endless.GeneratedBytes = std::uint64_t{1} << 40;
    Endless.NoLength = true;
    Server->SetAnswer("/app/app.zip", Endless);
    SetTable(Row(1, "app"));
    SetModes({{1, "Auto"}});
    const std::string ErrorFile = Root / "stderr.txt";
    const std::string Script = "tmp=$1; left=$2; shift 2\n"
                               "mount -t tmpfs -o size=96m tmpfs \"$tmp\" || exit 90\n"
                               "\"$@\"; code=$?\n"
                               "du -sb \"$tmp\" | cut -f1 > \"$left\"\n"
                               "exit $code\n";
    TArrayOfString Arguments = {"unshare", "-rm", "sh", "-c", Script, "sh", Root / "tmp", Root / "left.txt"};
    for (const std::string& A : Command({"AutoUpdate"}, OwnHome(), ErrorFile)) Arguments.push_back(A);
    EXPECT_EQ(RunProcessAndWait(Arguments, Root.Path(), 0), 1);
    const std::string Errors = ReadAll(ErrorFile);
    EXPECT_EQ(LinesWith(Errors, {"'app'", "bytes would stay free beside", "'" + Server->Url("/app/app.zip") + "'"}), 1u)
        << Errors;
    EXPECT_TRUE(Untouched(Root / "apps/app/"));
    // Only the empty folder's own size is left (a few KiB at most).
    EXPECT_LT(std::stoll(ReadAll(Root / "left.txt")), 65536) << ReadAll(Root / "left.txt");
}

// Just above the lowest rate the package goes on, but not beyond its time limit: the 2 s window
// plus one second per 32 KiB of its declared size. Sent to the end it would take 20 s.
TEST_F(ServerAnswers, ATrickleJustAboveTheLowSpeedLimitEndsAtThePackageTimeLimit) {
    Server->SetText("/app/version.txt", "1.3.0.0\n");
    test::LoopbackServer::Answer Slow;
    Slow.GeneratedBytes = 32768;
    Slow.TrickleBytes = 160; // 1600 bytes a second, above the 1024 of the low-speed rule
    Slow.TrickleIntervalMs = 100;
    Server->SetAnswer("/app/app.zip", Slow);
    SetTable(Row(1, "app"));
    SetModes({{1, "Auto"}});
    const std::uintmax_t TempBefore = FolderBytes(Root / "tmp");
    const auto Started = std::chrono::steady_clock::now();
    RunResult Result = Start({"AutoUpdate"}, OwnHome(ShortLimits));
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(12));
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(
        LinesWith(Result.Errors, {"'app'", "Operation timed out after 3 s", "'" + Server->Url("/app/app.zip") + "'"}),
        1u)
        << Result.Errors;
    EXPECT_TRUE(Untouched(Root / "apps/app/"));
    EXPECT_EQ(FolderBytes(Root / "tmp"), TempBefore);
}

// Two automatic runs with tables of their own (two program folders, one user) update different
// applications at once: the status file ends with both outcomes and the line neither knows.
TEST_F(ServerAnswers, TwoRunsOnDifferentApplicationsKeepBothOutcomes) {
    Publish("one");
    Publish("two");
    const std::string First = ProgramDir;
    const std::string Second = Root / "prog-two/";
    MakeProgramFolder(Second);
    SetTable(Row(2, "two"));
    ProgramDir = First;
    SetTable(Row(1, "one"));
    SetModes({{1, "Auto"}, {2, "Auto"}, {3, "Manual"}});
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    for (int Round = 0; Round < 5; ++Round) {
        SCOPED_TRACE(Round);
        for (const char* Name : {"one", "two"}) {
            fs::remove_all(Root / ("apps/" + std::string(Name)));
            InstallOld(Name);
        }
        WriteAll(UserFolder() + "LastStatus.csv", Status);
        platform::ChildProcess Runs[2];
        for (int I = 0; I < 2; ++I) {
            ProgramDir = I == 0 ? First : Second;
            ASSERT_EQ(Runs[I].Start(Command({"AutoUpdate"}, OwnHome(), Root / ("stderr-" + std::to_string(I) + ".txt")),
                                    Root.Path()),
                      0);
        }
        ProgramDir = First;
        for (platform::ChildProcess& Run : Runs) {
            platform::ProcessExit Exit = Run.Wait();
            EXPECT_TRUE(Exit.Ok && !Exit.Signaled && Exit.ExitCode == 0) << Exit.ExitCode;
        }
        EXPECT_EQ(ReadAll(Root / "apps/one/app"), "new program");
        EXPECT_EQ(ReadAll(Root / "apps/two/app"), "new program");
        EXPECT_NE(StatusLine(1).find(UpdatedLine(1, "Auto", Web / "one/app.zip")), std::string::npos)
            << ReadAll(UserFolder() + "LastStatus.csv");
        EXPECT_NE(StatusLine(2).find(UpdatedLine(2, "Auto", Web / "two/app.zip")), std::string::npos)
            << ReadAll(UserFolder() + "LastStatus.csv");
        EXPECT_EQ(StatusLine(3), "\"3\",\"Manual\",\"N/A\",\"N/A\",\"0\",\"\"");
    }
}

// Slips in the tables get a message naming the rows, not a failure somewhere later.
TEST_F(ServerAnswers, TableSlipsGetMessagesNamingTheirRows) {
    SetTable("1,Alpha," + InstallOld("alpha") + "app,,\r\n" + "5,Epsilon,$HOME/apps/epsilon/app,,\r\n" + "6,Zeta," +
             InstallOld("zeta") + "app,,\r\n" + "6,Eta," + InstallOld("eta") + "app,,\r\n");
    // No mode: the run reads the tables and asks no server.
    SetModes({});
    // The user's table repeats Id 1 and has a name with a line break inside quotes.
    const std::string UserTable = UserFolder() + "Applications.csv";
    WriteAll(UserTable, "#Id,Name,ExeFileName,Created,Web\r\n1,Beta," + InstallOld("beta") +
                            "app,,\r\n"
                            "3,\"Gamma\r\nfor all users\",/opt/gamma/app,,\r\n");
    RunResult Result = Start({"AutoUpdate"}, OwnHome());
    const std::string Defaults = ProgramDir + "Defaults/Applications.csv";
    EXPECT_EQ(LinesWith(Result.Errors,
                        {"Id '1' of 'Beta' ('" + UserTable + "') is already the Id of 'Alpha' ('" + Defaults + "')"}),
              1u)
        << Result.Errors;
    EXPECT_EQ(LinesWith(Result.Errors, {"Id '6' of 'Eta' ('" + Defaults + "') is already the Id of 'Zeta'"}), 1u)
        << Result.Errors;
    // Both pieces of the broken row.
    for (const char* Row : {"Row '2' of '", "Row '3' of '"})
        EXPECT_EQ(LinesWith(Result.Errors, {Row + UserTable + "' has a quote that its line does not close"}), 1u)
            << Result.Errors;
    // A path a shell would expand is a failure where the row is updated; in no mode it never is.
    EXPECT_EQ(Result.Errors.find("Epsilon"), std::string::npos) << Result.Errors;
    EXPECT_EQ(Result.Errors.find("is a folder"), std::string::npos) << Result.Errors;
    EXPECT_EQ(Result.Errors.find("Gamma"), std::string::npos) << "the broken row is not used: " << Result.Errors;
}

} // namespace
