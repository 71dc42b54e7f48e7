// The program itself: "renovo AutoUpdate" run as a child with a program folder,
// configuration and temporary folder of its own, against a loopback server
// and the real archiver.

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

TEST_F(RenovoTest, AutoUpdateInstallsOnlyOlderAutoApplications) {
    std::string Auto = InstallOld("auto");
    std::string Newer = InstallOld("newer", "9.0.0.0");
    std::string Manual = InstallOld("manual");
    std::string Unknown = InstallOld("unknown");
    for (const char* Name : {"auto", "newer", "manual", "unknown"}) Publish(Name);
    SetWebAddress(Server->Url(""));
    SetTable("1,Auto,../apps/auto/app,,\r\n"
             "2,Newer," +
             Newer + "app,," + Server->Url("/newer/") +
             "\r\n"
             "3,Manual," +
             Manual + "app,," + Server->Url("/manual/") +
             "\r\n"
             "4,Unknown," +
             Unknown + "app,," + Server->Url("/unknown/") + "\r\n");
    // Row 1 has no address of its own: the default address of the options file applies.
    fs::create_directories(Web / "software");
    fs::create_directory_symlink(Web / "auto", Web / "software/app");
    SetModes({{1, "Auto"}, {2, "Auto"}, {3, "Manual"}});

    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Result.Errors, "");
    EXPECT_EQ(ReadAll(Auto + "app"), "new program");
    EXPECT_EQ(ReadAll(Auto + "~app_1.2.3.4"), "old program");
    EXPECT_EQ(ReadAll(Auto + "sub/data.txt"), "data");
    EXPECT_TRUE(Untouched(Newer));
    EXPECT_TRUE(Untouched(Manual));
    EXPECT_TRUE(Untouched(Unknown));
    EXPECT_EQ(Server->RequestCount("/software/app/app.zip"), 1u);
    EXPECT_EQ(Server->RequestCount("/newer/app.zip") + Server->RequestCount("/manual/version.txt") +
                  Server->RequestCount("/unknown/version.txt"),
              0u);
    // No work folder or package is left in the temporary folder.
    for (const auto& Entry : fs::recursive_directory_iterator(Root / "tmp"))
        EXPECT_NE(Entry.path().filename(), "~app.zip") << Entry.path();

    std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    std::string Size = std::to_string(fs::file_size(Web / "auto/app.zip"));
    EXPECT_TRUE(Status.starts_with("\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n"));
    EXPECT_NE(Status.find("\"1\",\"Auto\",\"1.3.0.0\",\"1.3.0.0\",\"" + Size + "\",\"20"), std::string::npos) << Status;
    EXPECT_NE(Status.find("\"2\",\"Auto\",\"9.0.0.0\",\"1.3.0.0\",\"0\",\"\""), std::string::npos) << Status;
    EXPECT_NE(Status.find("\"3\",\"Manual\",\"N/A\",\"N/A\",\"0\",\"\""), std::string::npos) << Status;

    // A second run finds everything up to date and installs nothing.
    Result = Start({"-AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_EQ(Server->RequestCount("/software/app/app.zip"), 1u);
}

TEST_F(RenovoTest, BadAnswersAndPackagesLeaveApplicationsAndTheRunGoesOn) {
    Publish("good");
    const std::string Valid = ReadAll(Web / "good/app.zip");
    Server->SetStatus("/v404/version.txt", 404, "File not found");
    Server->SetStatus("/v500/version.txt", 500, "Internal Server Error");
    Server->SetRedirect("/loop/version.txt", "/loop/version.txt");
    Server->SetText("/html/version.txt", "<html><body>Not a version</body></html>");
    test::LoopbackServer::Answer Huge;
    Huge.GeneratedBytes = 100u << 20;
    Server->SetAnswer("/huge/version.txt", Huge);
    for (const char* Name : {"truncated", "corrupt", "traversal", "etclink", "p404"})
        WriteAll(Web / (std::string(Name) + "/version.txt"), "1.3.0.0");
    Server->SetStatus("/p404/app.zip", 404, "File not found");
    WriteAll(Web / "truncated/app.zip", Valid.substr(0, Valid.size() / 2));
    WriteAll(Web / "corrupt/app.zip", std::string(4096, '\x17'));
    test::ZipWriter Traversal;
    Traversal.AddFile("../../../../escape.txt", "x");
    Traversal.AddFile(Root / "absolute.txt", "x");
    Traversal.AddFile("app", "new program");
    Traversal.Write(Web / "traversal/app.zip");
    test::ZipWriter EtcLink;
    EtcLink.AddLink("etc", "/etc");
    EtcLink.AddFile("app", "new program");
    EtcLink.Write(Web / "etclink/app.zip");
    std::string Unreachable;
    {
        test::LoopbackServer Gone;
        Unreachable = Gone.Url("/");
    }

    const std::vector<std::string> Bad = {"v404", "v500", "loop", "html", "huge", "truncated", "corrupt", "p404"};
    std::string Rows;
    std::vector<std::pair<int, std::string>> Modes;
    int Id = 1;
    for (const std::string& Name : Bad) {
        Rows +=
            std::to_string(Id) + "," + Name + "," + InstallOld(Name) + "app,," + Server->Url("/" + Name + "/") + "\r\n";
        Modes.emplace_back(Id++, "Auto");
    }
    Rows += std::to_string(Id) + ",unreachable," + InstallOld("unreachable") + "app,," + Unreachable + "\r\n";
    Modes.emplace_back(Id++, "Auto");
    Rows +=
        std::to_string(Id) + ",traversal," + InstallOld("traversal") + "app,," + Server->Url("/traversal/") + "\r\n";
    Modes.emplace_back(Id++, "Auto");
    Rows += std::to_string(Id) + ",etclink," + InstallOld("etclink") + "app,," + Server->Url("/etclink/") + "\r\n";
    Modes.emplace_back(Id++, "Auto");
    // A program that is not there yet gets its folder and files.
    Rows += std::to_string(Id) + ",missing," + Root / "apps/missing/app" + ",," + Server->Url("/good/") + "\r\n";
    Modes.emplace_back(Id++, "Auto");
    Rows += std::to_string(Id) + ",good," + InstallOld("good") + "app,," + Server->Url("/good/") + "\r\n";
    Modes.emplace_back(Id++, "Auto");
    Rows += "99,garbage \xff\xfe,\x01\x02,notadate,\r\n";
    SetTable(Rows);
    SetModes(Modes);

    RunResult Result = Start({"AutoUpdate"});
    // Some applications could not be checked or updated.
    EXPECT_EQ(Result.ExitCode, 1);
    for (const std::string& Name : Bad) {
        SCOPED_TRACE(Name);
        EXPECT_TRUE(Untouched(Root / ("apps/" + Name + "/")));
    }
    EXPECT_TRUE(Untouched(Root / "apps/unreachable/"));
    for (const std::string& Part : TArrayOfString{
             "404 File not found", "500 Internal Server Error", "redirect", "larger than", "Can not unpack archive",
             "unreachable: Failed to connect", "(" + Unreachable + "version.txt)", "The link 'etc' points to '/"})
        EXPECT_NE(Result.Errors.find(Part), std::string::npos) << Part << "\n" << Result.Errors;
    EXPECT_FALSE(fs::exists(Root / "escape.txt"));
    EXPECT_FALSE(fs::exists(Root / "absolute.txt"));
    EXPECT_FALSE(fs::is_symlink(Root / "apps/etclink/etc"));
    // The refused link refuses its package.
    EXPECT_TRUE(Untouched(Root / "apps/etclink/"));
    EXPECT_EQ(ReadAll(Root / "apps/missing/app"), "new program");
    EXPECT_EQ(ReadAll(Root / "apps/good/app"), "new program");
    EXPECT_EQ(ReadAll(Root / "apps/good/~app_1.2.3.4"), "old program");
    std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    EXPECT_NE(Status.find("\",\"1.3.0.0\",\"1.3.0.0\",\"" + std::to_string(Valid.size()) + "\",\"20"),
              std::string::npos)
        << Status;
}

TEST_F(RenovoTest, CommandLineChoosesTheRun) {
    SetTable("");
    // The word in lower case starts the window, which needs a display.
    RunResult Lower = Start({"autoupdate"}, {"-u", "DISPLAY"});
    EXPECT_EQ(Lower.ExitCode, 1);
    EXPECT_NE(Lower.Errors.find("cannot open the display"), std::string::npos) << Lower.Errors;

    RunResult Extra = Start({"AutoUpdate", "xyz", "x"});
    EXPECT_EQ(Extra.ExitCode, 2);
    EXPECT_NE(Extra.Errors.find("Illegal 'xyz' command line parameter."), std::string::npos) << Extra.Errors;
    EXPECT_EQ(Extra.Errors.find("'x'"), std::string::npos) << Extra.Errors;
    EXPECT_EQ(UserFolder(), "") << "a refused run reads no table";
    RunResult First = Start({"AutoUpdate"});
    EXPECT_EQ(First.ExitCode, 0) << First.Errors;
    // The first run made the user's table from User.csv.
    EXPECT_EQ(ReadAll(UserFolder() + "Applications.csv"), "#Id,Name,ExeFileName,Created,Web\r\n");

    // A program folder whose path holds the word starts the automatic run.
    MakeProgramFolder(Root / "AutoUpdate-tools/");
    SetTable("");
    RunResult ByPath = Start({});
    EXPECT_EQ(ByPath.ExitCode, 0) << ByPath.Errors;
}

// Each run mode answers a request for help with its own parameters, and refuses the others by
// name as typed; the automatic run then changes nothing and ends with 2.
TEST_F(RenovoTest, EachRunAnswersHelpAndRefusesWhatItDoesNotTake) {
    const std::string Dir = InstallOld("app");
    Publish("app");
    SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    SetModes({{1, "Auto"}});
    const std::string WindowList = "Parameter\tDescription\n" + std::string(78, '-') +
                                   "\nLog\t\tLogging level: Log[Confirmation|Debug|Information|Warning|Error|Fatal "
                                   "Error|None]\nAutoUpdate\t\tAutomatically update all applications and "
                                   "terminates.\nHelp\t\tDisplays this help dialog\nMinimized\t\tMinimizes "
                                   "application\nExit\t\tExits program\n.\n";
    const std::string AutoList = "Parameter\tDescription\n" + std::string(78, '-') +
                                 "\nAutoUpdate\t\tAutomatically update all applications and terminates.\n"
                                 "Help\t\tDisplays this help dialog\n.\n";
    const struct {
        TArrayOfString Arguments;
        int ExitCode;
        std::string Output;
        std::string Errors; // the whole of it, or (with a leading '~') a part of it
    } Cases[] = {
        // Without a display the window's list is the answer, on standard output.
        {{"Help"}, 0, WindowList, ""},
        {{"--help"}, 0, WindowList, ""},
        {{"-h"}, 0, WindowList, ""},
        {{"-?"}, 0, WindowList, ""},
        {{"-Minimized", "/?"}, 0, WindowList, ""},
        {{"--bogus"}, 1, "", "~W\tIllegal '--bogus' command line parameter.\n"},
        {{"-h", "--bogus"}, 0, WindowList, "~W\tIllegal '--bogus' command line parameter.\n"},
        // The log's parameter refuses a level it does not know, by name as typed.
        {{"-Log=Bogus"},
         1,
         "",
         "~W\tIllegal '-Log=Bogus' command line parameter: the logging level is one of Confirmation, Debug, "
         "Information, Warning, Error, Fatal Error or None.\n"},
        {{"-log=fatalerror", "-h"}, 0, WindowList, ""},
        // The automatic run prints with its other messages, on standard error.
        {{"AutoUpdate", "Help"}, 0, "", AutoList},
        {{"AutoUpdate", "--help"}, 0, "", AutoList},
        {{"-AutoUpdate", "-h"}, 0, "", AutoList},
        {{"AutoUpdate", "-Exit"}, 2, "", "~W\tIllegal '-Exit' command line parameter.\n"},
        {{"AutoUpdate", "-Minimized"}, 2, "", "~W\tIllegal '-Minimized' command line parameter.\n"},
        {{"AutoUpdate", "--log=3"}, 2, "", "~W\tIllegal '--log=3' command line parameter.\n"},
    };
    for (const auto& C : Cases) {
        std::string Name;
        for (const std::string& A : C.Arguments) Name += A + " ";
        SCOPED_TRACE(Name);
        const RunResult Result = Start(C.Arguments, {"-u", "DISPLAY"});
        EXPECT_EQ(Result.ExitCode, C.ExitCode) << Result.Errors;
        EXPECT_EQ(Result.Output, C.Output);
        if (C.Errors.starts_with('~'))
            EXPECT_NE(Result.Errors.find(C.Errors.substr(1)), std::string::npos) << Result.Errors;
        else
            EXPECT_EQ(Result.Errors, C.Errors);
    }
    // Neither help nor a refusal updated anything or asked the server.
    EXPECT_TRUE(Untouched(Dir));
    EXPECT_EQ(Server->RequestCount("/app/version.txt"), 0u);
    // The word alone still updates.
    const RunResult Run = Start({"AutoUpdate"});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Errors;
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
}

// The automatic run with no row in mode Auto says so in one line, asks nothing and writes no
// status file.
TEST_F(RenovoTest, AutoUpdateWithoutAnAutoRowSaysSoInOneLine) {
    const std::string Dir = InstallOld("app");
    Publish("app");
    SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n2,Other," + Dir + "app,," + Server->Url("/app/") +
             "\r\n");
    for (const std::vector<std::pair<int, std::string>>& Modes :
         {std::vector<std::pair<int, std::string>>{}, {{1, "Manual"}, {2, "Disabled"}}}) {
        SCOPED_TRACE(Modes.size());
        SetModes(Modes);
        const std::string Status = UserFolder() + "LastStatus.csv";
        const bool HadStatus = fs::exists(Status);
        const std::string Before = HadStatus ? ReadAll(Status) : std::string();
        const RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 0);
        EXPECT_EQ(std::count(Result.Errors.begin(), Result.Errors.end(), '\n'), 1) << Result.Errors;
        EXPECT_NE(Result.Errors.find("\tI\tNo application is in mode Auto, so none was checked or updated: in "
                                     "Renovo's window, right-click a row and choose Update Mode, Auto.\n"),
                  std::string::npos)
            << Result.Errors;
        EXPECT_EQ(fs::exists(Status), HadStatus);
        if (HadStatus) {
            EXPECT_EQ(ReadAll(Status), Before);
        }
    }
    EXPECT_EQ(Server->RequestCount("/app/version.txt"), 0u);
    EXPECT_TRUE(Untouched(Dir));
}

TEST_F(RenovoTest, WindowedRunTakesTheLibrarysExitParameter) {
    TPrivateXServer Display;
    ASSERT_TRUE(Display.Running()) << "Xvfb is needed";
    SetTable("");
    // No quiet self-update check: it would ask the maker's server.
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n");
    fs::create_directories(Root / "tmp");
    const auto Started = std::chrono::steady_clock::now();
    // A window that stays open is ended after 10 s (exit code 124).
    TArrayOfString Command = {"env"};
    const TArrayOfString Folders = ChildFolders();
    Command.insert(Command.end(), Folders.begin(), Folders.end());
    Command.insert(Command.end(),
                   {"DISPLAY=" + Display.Display(), "timeout", "-k", "5", "10", ProgramDir + "renovo", "-Exit"});
    const int ExitCode = RunProcessAndWait(Command, Root.Path(), 0);
    EXPECT_EQ(ExitCode, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(10));
    EXPECT_FALSE(UserFolder().empty()) << "the window run read and made its tables";
}

// Two automatic runs at once (the logon entry while the user runs it): one installs, the other
// waits for it and finds the application current.
TEST_F(RenovoTest, TwoAutomaticRunsAtOnceInstallOnce) {
    Publish("app");
    SetTable("1,App," + Root / "apps/app/app" + ",," + Server->Url("/app/") + "\r\n");
    SetModes({{1, "Auto"}});
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    for (int Round = 0; Round < 20; ++Round) {
        SCOPED_TRACE(Round);
        fs::remove_all(Root / "apps/app");
        std::string Dir = InstallOld("app");
        WriteAll(UserFolder() + "LastStatus.csv", Status);
        platform::ChildProcess Runs[2];
        std::string ErrorFiles[2];
        for (int I = 0; I < 2; ++I) {
            ErrorFiles[I] = Root / ("stderr-" + std::to_string(I) + ".txt");
            ASSERT_EQ(Runs[I].Start(Command({"AutoUpdate"}, {}, ErrorFiles[I]), Root.Path()), 0);
        }
        for (int I = 0; I < 2; ++I) {
            platform::ProcessExit Exit = Runs[I].Wait();
            EXPECT_TRUE(Exit.Ok && !Exit.Signaled && Exit.ExitCode == 0) << Exit.ExitCode;
            EXPECT_EQ(ReadAll(ErrorFiles[I]), "");
        }
        const std::map<std::string, std::string> Expected = UpdatedFolder();
        EXPECT_EQ(Snapshot(Dir), Expected);
        EXPECT_NE(StatusRow().find("\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << StatusRow();
    }
}

// A full disk, a folder that can not be read or a failing sync while the package is staged: nothing of the
// application changes, the status keeps the old version and the run ends with 1.
TEST_F(RenovoTest, AFailureWhileInstallingLeavesTheApplicationAsItWas) {
    Publish("app");
    SetTable("1,App," + Root / "apps/app/app" + ",," + Server->Url("/app/") + "\r\n");
    SetModes({{1, "Auto"}});
    const struct {
        const char* What;
        std::string Fault; // op:errno:skip:partial[:path part]
        const char* Message;
    } Cases[] = {
        {"disk full in the list of entries", "Write:28:0:2", "No space left on device"},
        {"no permission for a folder", "List:13:0:0:~app.install/files/sub/", "Permission denied"},
        {"a file that can not be synced", "Sync:5:1:0", "Input/output error"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps/app");
        std::string Dir = InstallOld("app");
        WriteAll(Dir + "sub/data.txt", "old data");
        const std::map<std::string, std::string> Before = Snapshot(Dir);
        RunResult Result = Start({"AutoUpdate"}, {"RENOVO_TEST_INSTALL_FAULT=" + C.Fault});
        EXPECT_EQ(Result.ExitCode, 1);
        EXPECT_NE(Result.Errors.find(C.Message), std::string::npos) << Result.Errors;
        EXPECT_EQ(Snapshot(Dir), Before);
        EXPECT_NE(StatusRow().find("\"Auto\",\"1.2.3.4\",\"1.3.0.0\""), std::string::npos) << StatusRow();
        EXPECT_EQ(StatusRow().find("\"20"), std::string::npos) << "no update time: " << StatusRow();
    }
    // Without the fault the same run installs.
    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_EQ(ReadAll(Root / "apps/app/sub/data.txt"), "data");
}

// The installing run killed at each step: the next run completes or undoes what it left, so the
// application is wholly old or wholly new, also when the package cannot be had again.
TEST_F(RenovoTest, AKilledInstallIsCompletedOrUndoneByTheNextRun) {
    Publish("app");
    SetTable("1,App," + Root / "apps/app/app" + ",," + Server->Url("/app/") + "\r\n");
    SetModes({{1, "Auto"}});
    const std::string Package = ReadAll(Web / "app/app.zip");
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    const std::map<std::string, std::string> New = UpdatedFolder();
    int OldAfter = 0, NewAfter = 0, Kills = 0;
    std::string Dir;
    std::map<std::string, std::string> Old;
    const RunResult Unkilled = KilledAtEveryStep(
        {},
        [&] {
            fs::remove_all(Root / "apps/app");
            Dir = InstallOld("app");
            Old = Snapshot(Dir);
            WriteAll(UserFolder() + "LastStatus.csv", Status);
            Server->SetText("/app/app.zip", Package);
        },
        [&] {
            ++Kills;
            Server->SetStatus("/app/app.zip", 404, "File not found");
            RunResult Next = Start({"AutoUpdate"});
            const std::map<std::string, std::string> After = Snapshot(Dir);
            if (After == Old) {
                ++OldAfter;
                EXPECT_EQ(Next.ExitCode, 1) << "the package was not there";
            } else {
                ++NewAfter;
                EXPECT_EQ(After, New);
                EXPECT_EQ(Next.ExitCode, 0) << Next.Errors;
                EXPECT_NE(StatusRow().find("\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << StatusRow();
            }

            Server->SetText("/app/app.zip", Package);
            RunResult Last = Start({"AutoUpdate"});
            EXPECT_EQ(Last.ExitCode, 0) << Last.Errors;
            EXPECT_EQ(Snapshot(Dir), New);
        });
    EXPECT_GE(Kills, 12) << "the install has at least twelve steps";
    EXPECT_EQ(Unkilled.ExitCode, 0) << Unkilled.Errors;
    EXPECT_EQ(Snapshot(Dir), New);
    // Both ends were met: killed before the list of entries was written, and after.
    EXPECT_GT(OldAfter, 0);
    EXPECT_GT(NewAfter, 0);
}

// A run that finds the program being updated by another waits a bounded time, then skips it with
// a warning and touches none of its files.
TEST_F(RenovoTest, ARunThatCannotHaveTheLockSkipsTheApplication) {
    Publish("app");
    std::string Dir = InstallOld("app");
    SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    SetModes({{1, "Auto"}});
    const std::map<std::string, std::string> Before = Snapshot(Dir);
    // The lock as another run holds it, whatever its configuration.
    TUpdateLock Held;
    ASSERT_TRUE(Held.Acquire(Dir + "app"));

    RunResult Result = Start({"AutoUpdate"}, {"RENOVO_TEST_LOCK_WAIT_MS=300"});
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_NE(Result.Errors.find("'App': '" + Dir + "app' is being updated by another run and is skipped."),
              std::string::npos)
        << Result.Errors;
    EXPECT_EQ(Snapshot(Dir), Before);
    EXPECT_EQ(Server->RequestCount("/app/app.zip"), 0u);
}

// The same on a real full disk: the application's folder is a 2 MiB tmpfs (in a mount namespace of
// the test's own) and the package needs more.
TEST_F(RenovoTest, ARealFullDiskLeavesTheApplicationAsItWas) {
    if (RunProcessAndWait({"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", Root.Path()},
                          Root.Path(), 0) != 0)
        GTEST_SKIP() << "no mount namespace here; the injected faults above stand in for a full disk";
    std::string Source = Root / "source-big/";
    WriteAll(Source + "app", "new program");
    WriteAll(Source + "version.txt", "1.3.0.0\n");
    std::mt19937 Random(14);
    std::string Big(3u << 20, '\0');
    for (char& C : Big) C = static_cast<char>(Random());
    WriteAll(Source + "big.bin", Big);
    WriteAll(Web / "big/version.txt", "1.3.0.0\n");
    ASSERT_EQ(RunProcessAndWait({SevenZip, "a", "-tzip", "-bd", "-y", Web / "big/app.zip", "."}, Source, 0), 0);
    std::string Dir = Root / "apps/big/";
    fs::create_directories(Dir);
    SetTable("1,Big," + Dir + "app,," + Server->Url("/big/") + "\r\n");
    SetModes({{1, "Auto"}});
    std::string Old = InstallOld("old-big");
    WriteAll(Old + "data.txt", "old data");
    const std::map<std::string, std::string> Before = Snapshot(Old);

    // Inside the namespace: the tmpfs over the application folder, the old files in it, the run,
    // and a copy of what the folder then holds.
    const std::string Script = "apps=$1; old=$2; result=$3; shift 3\n"
                               "mount -t tmpfs -o size=2m tmpfs \"$apps\" || exit 90\n"
                               "cp -a \"$old/.\" \"$apps/\" || exit 91\n"
                               "\"$@\"; code=$?\n"
                               "mkdir -p \"$result\" && cp -a \"$apps/.\" \"$result/\" || exit 92\n"
                               "exit $code\n";
    const std::string ErrorFile = Root / "stderr.txt";
    TArrayOfString Arguments = {"unshare", "-rm", "sh", "-c", Script, "sh", Dir, Old, Root / "result/"};
    for (const std::string& A : Command({"AutoUpdate"}, {}, ErrorFile)) Arguments.push_back(A);
    EXPECT_EQ(RunProcessAndWait(Arguments, Root.Path(), 0), 1);
    const std::string Errors = ReadAll(ErrorFile);
    EXPECT_NE(Errors.find("No space left on device"), std::string::npos) << Errors;
    // The message names the folder that is full, not the package in the temporary folder.
    EXPECT_NE(Errors.find("of 'Big' into '" + Dir + "~app.install/files/'"), std::string::npos) << Errors;
    EXPECT_EQ(Errors.find("~app.zip"), std::string::npos) << Errors;
    EXPECT_EQ(Snapshot(Root / "result/"), Before);
    EXPECT_NE(StatusRow().find("\"Auto\",\"1.2.3.4\",\"1.3.0.0\""), std::string::npos) << StatusRow();
}

} // namespace
