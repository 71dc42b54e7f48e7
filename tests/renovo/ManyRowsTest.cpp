// The commands that fetch the published versions of many rows, in the window and in the automatic
// run, against a server that counts how many requests are open at once: failures in one message in
// the rows' order, each row's own version, the servers asked together within the bound, and what a
// Stop or an end signal leaves.

#include <cstdlib>

#include "base/uMsg.h"
#include "base/uWatch.h"
#include "frame/uMsgDlg.h"
#include "frame/uWebUpdate.h"
#include "platform/os/Cancel.h"
#include "renovo/uCore.h"
#include "renovo/uInstall.h"
#include "renovo/uMain.h"
#include "tests/renovo/RenovoRun.h"
#include "tests/support/DictionaryFixture.h"
#include "tests/support/GatheringServer.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/WindowFixture.h"

namespace {

namespace fs = std::filesystem;
using test::GatheringServer;

const std::string TableHeader = "#Id,Name,ExeFileName,Created,Web\r\n";
const std::string StatusHeader = "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";

// What a row's server does with its version text.
enum class TServes { Version, Failure, Silence };

// Rows 1 to Count: every third fails (404), every third after it is silent, the others publish a
// version of their own, 1.3.<row>.0.
TServes ServesOf(int Row) {
    return Row % 3 == 2 ? TServes::Failure : Row % 3 == 0 ? TServes::Silence : TServes::Version;
}

std::string RowName(int Row) {
    char Name[8];
    std::snprintf(Name, sizeof Name, "row%02d", Row);
    return Name;
}

std::string OwnVersion(int Row) {
    return "1.3." + std::to_string(Row) + ".0";
}

// The places in Text at which the named rows appear ("rowNN: "), in order; npos for a row not there.
std::vector<std::size_t> Places(const std::string& Text, const std::vector<int>& Rows) {
    std::vector<std::size_t> Result;
    for (int Row : Rows) Result.push_back(Text.find(RowName(Row) + ": "));
    return Result;
}

// The warning of two failed rows, as posted, as the message window shows it and as standard error
// (and a run without a window) gets it: the rows are lines of the text, each named once, nothing
// quoted, and an address's percent-encoding ("%20", "%41") stays as it is.
TEST(GatheredWarning, TwoRowsAreLinesOfTheTextAndItemsOfTheStandardErrorLine) {
    TMessageScript Messages;
    const std::string Row1 = "app1: HTTP/1.1 404 Not Found (http://h/My%20App/version.txt)";
    const std::string Row2 = "my app3: Operation timed out after 2 s (http://h/%41pp3/version.txt)";
    ReportRemoteFailures({Row1, Row2});
    ASSERT_EQ(Messages.Posted.size(), 1u);
    const TPostedMessage& M = Messages.Posted[0];
    const std::string Text = "Can not receive the published version of:\n" + Row1 + "\n" + Row2;
    EXPECT_EQ(M.Text, Text);
    EXPECT_TRUE(M.Params.empty());
    EXPECT_EQ(M.Level, mlWarning);
    TIgnore Posted;
    Posted.Text = M.Text;
    Posted.Param = M.Params;
    Posted.LiteralFrom = M.LiteralFrom;
    const TMemoText Shown = MemoText(Posted);
    EXPECT_EQ(Shown.Text, Text);
    EXPECT_TRUE(Shown.ParamStart.empty()) << "nothing highlighted";
    const std::string Line = MessageLine(M.Text, M.Params, M.Level);
    const std::size_t Tab = Line.find("\tW\t");
    ASSERT_NE(Tab, std::string::npos) << Line;
    EXPECT_EQ(Line.substr(Tab + 3), "Can not receive the published version of: " + Row1 + "; " + Row2);
    // A row that holds a line break is still one line of the list.
    Messages.Posted.clear();
    ReportRemoteFailures({"a\r\nb: reason (http://h/)", "c: reason (http://h/c/)"});
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_EQ(Messages.Posted[0].Text,
              "Can not receive the published version of:\na  b: reason (http://h/)\nc: reason (http://h/c/)");
}

// In another language the warning's own words are translated and the rows are not: a row's name,
// a server's answer and an address's "&" stay as they were received.
class GatheredWarningTranslated : public DictionaryTest {};

TEST_F(GatheredWarningTranslated, OnlyTheWarningsOwnWordsAreTranslated) {
    Language("German", "Can not receive the published version of:,Nicht zu erhalten ist die Version von:\n"
                       "Not Found,Nicht gefunden\nFile,Datei\n");
    Dictionary() = std::make_unique<TDictionary>();
    ASSERT_FALSE(Dictionary()->English());
    TMessageScript Messages;
    const std::string Row = "File: HTTP/1.1 404 Not Found (http://h/File%20One/version.txt?a=1&b=2)";
    ReportRemoteFailures({Row});
    ASSERT_EQ(Messages.Posted.size(), 1u);
    TIgnore Posted;
    Posted.Text = Messages.Posted[0].Text;
    Posted.LiteralFrom = Messages.Posted[0].LiteralFrom;
    EXPECT_EQ(MemoText(Posted).Text, "Nicht zu erhalten ist die Version von:\n" + Row);
}

// The window on a table of many rows whose programs ask the program's web address (WebAddress, as
// Custom Web Address sets it), each under its own internal name.
class ManyRowsWindow : public WindowTest {
protected:
    static constexpr int Count = 12;

    void SetUp() override {
        WindowTest::SetUp();
        InitializeTestFolders();
        // A silent server costs 2 s here (the library's test limit).
        setenv("WEBUPDATE_TEST_VERSION_SECONDS", "2", 1);
        Applications().clear();
        TableFileName = Root / "Applications.csv";
        LastStatusFileName() = Root / "LastStatus.csv";
        UserApplicationsFileName() = TableFileName;
        FrameServices = MainWindowServices();
        MainWindowServices() = {};
        for (int Row = 1; Row <= Count; ++Row) Serve(Row, ServesOf(Row));
    }

    void TearDown() override {
        Form.reset();
        MainWindowServices() = FrameServices;
        RemoveWatchedFile(TableFileName);
        RemoveWatchedFile(LastStatusFileName());
        Applications().clear();
        unsetenv("WEBUPDATE_TEST_VERSION_SECONDS");
        unsetenv("RENOVO_TEST_LOCK_WAIT_MS");
        WindowTest::TearDown();
    }

    void Serve(int Row, TServes Serves) {
        const std::string Path = "/software/" + RowName(Row) + "/version.txt";
        switch (Serves) {
        case TServes::Version: Server.SetText(Path, OwnVersion(Row)); break;
        case TServes::Failure: Server.SetStatus(Path, 404, "File not found"); break;
        case TServes::Silence: Server.SetSilent(Path); break;
        }
    }
    std::vector<int> RowsServing(TServes Serves) const {
        std::vector<int> Rows;
        for (int Row = 1; Row <= Count; ++Row)
            if (ServesOf(Row) == Serves) Rows.push_back(Row);
        return Rows;
    }
    std::vector<int> FailingRows() const {
        std::vector<int> Rows;
        for (int Row = 1; Row <= Count; ++Row)
            if (ServesOf(Row) != TServes::Version) Rows.push_back(Row);
        return Rows;
    }

    // Rows of mode Mode, each program at 1.2.3.4; the window opens and its start's check ends.
    void Open(const std::string& Mode = "Unknown") {
        std::string Table = TableHeader, Status = StatusHeader;
        for (int Row = 1; Row <= Count; ++Row) {
            const std::string Dir = Root / ("apps/" + RowName(Row) + "/");
            WriteAll(Dir + RowName(Row), "old program");
            WriteAll(Dir + "version.txt", "1.2.3.4");
            Table += std::to_string(Row) + "," + RowName(Row) + "," + Dir + RowName(Row) + ",,\r\n";
            Status += "\"" + std::to_string(Row) + "\",\"" + Mode + "\",\"N/A\",\"N/A\",\"0\",\"\"\r\n";
        }
        WriteAll(TableFileName, Table);
        WriteAll(LastStatusFileName(), Status);
        ReadApplications(TableFileName);
        ReadLastStatus(LastStatusFileName());
        Form = MakeForm<TfMain>();
        // The window read the default options.
        WebAddress() = Server.Url("");
        Form->Show();
        ASSERT_TRUE(
            test::PumpUntil([&] { return Form->StartupCheckDone() && !Form->Running(); }, std::chrono::seconds(60)));
    }

    std::string Cell(int Column, int Row) {
        std::string Text;
        Form->DView1GetData(Form->DView1, Text, Column, Row - 1, {});
        return Text;
    }
    std::vector<TPostedMessage> Warnings() const {
        std::vector<TPostedMessage> Result;
        for (const TPostedMessage& M : Messages.Posted)
            if (M.Level == mlWarning) Result.push_back(M);
        return Result;
    }
    std::string AllMessages() const {
        std::string Text;
        for (const TPostedMessage& M : Messages.Posted) Text += ReplaceParams(M.Text, M.Params) + "\n";
        return Text;
    }

    // What one command over every row left: one warning naming the failed rows in their order, the
    // others with their own versions, every server asked once and all of them at the same time.
    void ExpectOneMessageAndOwnVersions(const std::size_t RequestsBefore) {
        const std::vector<TPostedMessage> Said = Warnings();
        ASSERT_EQ(Said.size(), 1u) << AllMessages();
        const std::string Text = ReplaceParams(Said[0].Text, Said[0].Params);
        EXPECT_TRUE(Text.starts_with("Can not receive the published version of:")) << Text;
        const std::vector<std::size_t> At = Places(Text, FailingRows());
        for (std::size_t I = 0; I < At.size(); ++I) {
            ASSERT_NE(At[I], std::string::npos) << RowName(FailingRows()[I]) << " in " << Text;
            if (I > 0) {
                EXPECT_LT(At[I - 1], At[I]) << "the rows' order: " << Text;
            }
        }
        for (int Row : RowsServing(TServes::Failure))
            EXPECT_NE(Text.find(RowName(Row) + ": HTTP/1.0 404 File not found (" + Server.Url("/software/") +
                                RowName(Row) + "/version.txt)"),
                      std::string::npos)
                << Text;
        for (int Row : RowsServing(TServes::Silence))
            EXPECT_NE(Text.find(RowName(Row) + ": Operation timed out after 2 s"), std::string::npos) << Text;
        for (int Row : RowsServing(TServes::Version)) {
            SCOPED_TRACE(RowName(Row));
            EXPECT_EQ(Text.find(RowName(Row)), std::string::npos);
            EXPECT_EQ(Cell(5, Row), OwnVersion(Row));
            EXPECT_EQ(Cell(8, Row), "Local Older");
        }
        for (int Row : FailingRows()) EXPECT_EQ(Cell(8, Row), "Error") << RowName(Row);
        EXPECT_EQ(Server.Requests() - RequestsBefore, std::size_t(Count)) << "every row's server once";
        EXPECT_EQ(Server.MostOpen(), Count) << "the servers are asked together";
    }

    TMessageScript Messages;
    TTempFolder Root;
    GatheringServer Server{Count};
    std::string TableFileName;
    TComponentPtr<TfMain> Form;
    TMainWindowServices FrameServices;
};

// Every command that fetches the versions of the selected rows, and the start's check of all of
// them, say their failures once, and ask every server at once.
TEST_F(ManyRowsWindow, EveryCommandOverManyRowsSaysItsFailuresInOneMessage) {
    Open();
    {
        SCOPED_TRACE("the start's check");
        ExpectOneMessageAndOwnVersions(0);
    }
    struct TCommand {
        const char* Name;
        std::function<void()> Run;
    };
    const TCommand Commands[] = {
        {"Reload Remote Version", [&] { Form->ReloadRemoteVersion1Click(Form->ReloadRemoteVersion1); }},
        {"Reload Versions", [&] { Form->ReloadVersions1Click(Form->ReloadVersions1); }},
        {"Custom Web Address",
         [&] {
             MainWindowServices().GetStr = [&](const std::string&, std::string& Value, const std::string&) {
                 Value = Server.Url("");
                 return true;
             };
             WebAddress() = "http://127.0.0.1:1";
             Form->CustomWebAddress1Click(Form->CustomWebAddress1);
         }},
        // The rows' mode allows no update: the reload alone, then a word on the mode.
        {"Update", [&] { Form->Update1Click(Form->Update1); }},
    };
    for (const TCommand& C : Commands) {
        SCOPED_TRACE(C.Name);
        // What the last command showed is gone, so this one's results are its own.
        for (TMyApplication& A : Applications()) {
            A.RemoteVersion = {};
            A.Status = asUnknown;
        }
        Messages.Posted.clear();
        Server.ResetMostOpen();
        const std::size_t Before = Server.Requests();
        Form->DView1->SelectAll();
        C.Run();
        ExpectOneMessageAndOwnVersions(Before);
    }
    EXPECT_TRUE(Errors.empty());
}

// A single row keeps its own warning.
TEST_F(ManyRowsWindow, ASingleRowKeepsItsOwnWarning) {
    Open();
    Messages.Posted.clear();
    Server.SetHoldUntil(1);
    Form->DView1->DeselectAll();
    Form->DView1->SelectRow(1);
    Form->ReloadRemoteVersion1Click(Form->ReloadRemoteVersion1);
    ASSERT_EQ(Warnings().size(), 1u) << AllMessages();
    EXPECT_EQ(ReplaceParams(Warnings()[0].Text, Warnings()[0].Params),
              "'row02': 'HTTP/1.0 404 File not found', can not receive project version from '" +
                  Server.Url("/software/row02/version.txt") + "'!");
}

// A Stop while silent servers hold the reload of Update or of Update All: the rows that answered
// show their answers, the silent ones stay as they were before the command (status and version),
// nothing is installed, and the command ends at once, long before the servers' time limit.
TEST_F(ManyRowsWindow, AStopDuringAReloadLeavesTheUnansweredRowsAsTheyWere) {
    // The silent rows answer at the start and fall silent afterwards; their time limit is the
    // program's own 30 s.
    for (int Row : RowsServing(TServes::Silence)) Serve(Row, TServes::Version);
    Open("Auto");
    for (int Row : RowsServing(TServes::Silence)) {
        ASSERT_EQ(Cell(8, Row), "Local Older");
        Serve(Row, TServes::Silence);
    }
    unsetenv("WEBUPDATE_TEST_VERSION_SECONDS");
    const std::size_t Silent = RowsServing(TServes::Silence).size();
    struct TCommand {
        const char* Name;
        std::function<void()> Run;
    };
    const TCommand Commands[] = {{"Update", [&] { Form->Update1Click(Form->Update1); }},
                                 {"Update All", [&] { Form->UpdateAll1Click(Form->UpdateAll1); }}};
    for (const TCommand& C : Commands) {
        SCOPED_TRACE(C.Name);
        // Stopped after one round of answers: what is not silent has answered, and the silent ones
        // are all open.
        const std::size_t Before = Server.Requests();
        std::chrono::steady_clock::time_point Stopped{};
        MainWindowServices().StopRequested = [&] {
            if (Stopped == std::chrono::steady_clock::time_point{} && Server.Requests() == Before + Count &&
                Server.Open() == static_cast<int>(Silent))
                Stopped = std::chrono::steady_clock::now();
            return Stopped != std::chrono::steady_clock::time_point{};
        };
        Messages.Posted.clear();
        Form->DView1->SelectAll();
        C.Run();
        ASSERT_NE(Stopped, std::chrono::steady_clock::time_point{}) << "the silent servers were never all asked";
        EXPECT_LT(std::chrono::steady_clock::now() - Stopped, renovo_test::EndBound);
        ASSERT_TRUE(test::PumpUntil([&] { return Server.Open() == 0; }, std::chrono::seconds(5)));
        for (int Row : RowsServing(TServes::Silence)) {
            SCOPED_TRACE(RowName(Row));
            EXPECT_EQ(Cell(8, Row), "Local Older");
            EXPECT_EQ(Cell(5, Row), OwnVersion(Row));
            EXPECT_EQ(AllMessages().find(RowName(Row)), std::string::npos) << AllMessages();
        }
        for (int Row : RowsServing(TServes::Version)) EXPECT_EQ(Cell(5, Row), OwnVersion(Row)) << RowName(Row);
        for (int Row : RowsServing(TServes::Failure)) EXPECT_EQ(Cell(8, Row), "Error") << RowName(Row);
        for (const TPostedMessage& M : Messages.Posted) EXPECT_NE(M.Level, mlError) << AllMessages();
        for (int Row = 1; Row <= Count; ++Row)
            EXPECT_EQ(ReadAll(Root / ("apps/" + RowName(Row) + "/" + RowName(Row))), "old program");
    }
    EXPECT_TRUE(Errors.empty());
}

// A Stop, or the program's end, once some rows have answered and others' answers have come in but
// are not yet applied: no late answer is applied (those rows keep what they showed), no update
// starts though packages wait for the rows, and at the program's end no gathered warning shows.
TEST_F(ManyRowsWindow, AStopOrTheEndAfterSomeAnswersAppliesNoLateOneAndStartsNoUpdate) {
    Open("Auto");
    const std::vector<int> Late = RowsServing(TServes::Version);
    const std::vector<int> Failing = RowsServing(TServes::Failure);
    for (int Row : Late) {
        ASSERT_EQ(Cell(5, Row), OwnVersion(Row));
        test::ZipWriter Zip;
        Zip.AddFile(RowName(Row), "new program");
        Server.SetText("/software/" + RowName(Row) + "/" + RowName(Row) + ".zip", Zip.Bytes(),
                       GatheringServer::Hold::AtOnce);
    }
    enum class TEnd { Stop, ProgramEnd };
    struct TCommand {
        const char* Name;
        std::function<void()> Run;
    };
    const TCommand Commands[] = {{"Update", [&] { Form->Update1Click(Form->Update1); }},
                                 {"Update All", [&] { Form->UpdateAll1Click(Form->UpdateAll1); }}};
    for (const TEnd End : {TEnd::Stop, TEnd::ProgramEnd})
        for (const TCommand& C : Commands) {
            SCOPED_TRACE(std::string(C.Name) + (End == TEnd::Stop ? ", Stop" : ", the program's end"));
            // The failures answer first; the rows that publish a version answer (a newer one) only
            // once the failures are shown, and their answers are in before the end comes.
            for (int Row : Late) Serve(Row, TServes::Silence);
            Server.SetHoldUntil(Count);
            const std::size_t Before = Server.Requests();
            const std::size_t Silent = RowsServing(TServes::Silence).size();
            int Phase = 0;
            MainWindowServices().StopRequested = [&] {
                if (Phase == 0 && Server.Requests() == Before + Count &&
                    Server.Open() == static_cast<int>(Silent + Late.size()))
                    Phase = 1;
                if (Phase == 1 &&
                    std::all_of(Failing.begin(), Failing.end(), [&](int Row) { return Cell(8, Row) == "Error"; })) {
                    for (int Row : Late) Server.SetText("/software/" + RowName(Row) + "/version.txt", "1.4.0.0");
                    Server.SetHoldUntil(0);
                    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (Server.Open() > static_cast<int>(Silent) && std::chrono::steady_clock::now() < Until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    // The fetches hand their answers over as soon as they have them.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    Phase = 2;
                    if (End == TEnd::ProgramEnd) platform::ProgramEnd().Cancel();
                }
                return End == TEnd::Stop && Phase == 2;
            };
            // The progress counted after its last maximum: Update counts each update it made.
            std::vector<int> Progress;
            MainWindowServices().SetStatusMax = [&](int) { Progress.clear(); };
            MainWindowServices().SetStatusProgress = [&](int P) { Progress.push_back(P); };
            Messages.Posted.clear();
            for (TMyApplication& A : Applications()) A.Status = asUnknown;
            Form->DView1->SelectAll();
            C.Run();
            platform::ProgramEnd().Reset();
            MainWindowServices() = {};
            if (std::string(C.Name) == "Update") {
                EXPECT_TRUE(std::all_of(Progress.begin(), Progress.end(), [](int P) { return P == 0; }))
                    << "an update was counted";
            }
            ASSERT_EQ(Phase, 2) << "the late rows never answered";
            ASSERT_TRUE(test::PumpUntil([&] { return Server.Open() == 0; }, std::chrono::seconds(5)));
            for (int Row : Late) {
                SCOPED_TRACE(RowName(Row));
                EXPECT_EQ(Cell(5, Row), OwnVersion(Row)) << "a late answer was applied";
                EXPECT_EQ(Server.RequestCount("/software/" + RowName(Row) + "/" + RowName(Row) + ".zip"), 0u);
            }
            for (int Row = 1; Row <= Count; ++Row)
                EXPECT_EQ(ReadAll(Root / ("apps/" + RowName(Row) + "/" + RowName(Row))), "old program");
            // No update began: none made its work folder.
            std::error_code Error;
            for (const fs::directory_entry& E : fs::directory_iterator(AppTempDir, Error))
                EXPECT_EQ(E.path().filename().string().find("row"), std::string::npos) << E.path();
            if (End == TEnd::ProgramEnd) {
                EXPECT_EQ(AllMessages().find("Can not receive"), std::string::npos) << AllMessages();
            } else {
                // What had come in is told; nothing of the rows that had not.
                for (int Row : Late) EXPECT_EQ(AllMessages().find(RowName(Row)), std::string::npos) << AllMessages();
            }
            for (const TPostedMessage& M : Messages.Posted) EXPECT_NE(M.Level, mlError) << AllMessages();
        }
    EXPECT_TRUE(Errors.empty());
}

// A Stop while Update waits for another run's lock of the program ends the wait and says nothing:
// the user asked for it.
TEST_F(ManyRowsWindow, AStopDuringTheWaitForAnotherRunsLockSaysNothing) {
    Open("Manual");
    // The package of the first row, which another run is updating.
    Server.SetText("/software/row01/row01.zip", "not reached", GatheringServer::Hold::AtOnce);
    const std::string Program = Root / "apps/row01/row01";
    TUpdateLock Held;
    ASSERT_TRUE(Held.Acquire(Program));
    Server.SetHoldUntil(1);
    bool UpdatesBegun = false;
    std::chrono::steady_clock::time_point Stopped{};
    MainWindowServices().SetStatusMax = [&](int) { UpdatesBegun = true; };
    MainWindowServices().StopRequested = [&] {
        if (Stopped == std::chrono::steady_clock::time_point{} && UpdatesBegun && RunWaitsUnderWay() > 0)
            Stopped = std::chrono::steady_clock::now();
        return Stopped != std::chrono::steady_clock::time_point{};
    };
    Messages.Posted.clear();
    Form->DView1->DeselectAll();
    Form->DView1->SelectRow(0);
    Form->Update1Click(Form->Update1);
    ASSERT_NE(Stopped, std::chrono::steady_clock::time_point{}) << "the update never waited";
    EXPECT_LT(std::chrono::steady_clock::now() - Stopped, renovo_test::EndBound) << "the wait is 60 s";
    EXPECT_EQ(AllMessages().find("is being updated by another run"), std::string::npos) << AllMessages();
    EXPECT_TRUE(Messages.Posted.empty()) << AllMessages();
    EXPECT_EQ(Server.RequestCount("/software/row01/row01.zip"), 0u);
    EXPECT_EQ(ReadAll(Program), "old program");
    EXPECT_TRUE(Errors.empty());
}

// "renovo AutoUpdate" as a child on a table of many rows in mode Auto.
class ManyRowsRun : public renovo_test::RenovoTest {
protected:
    // More rows than are asked at once.
    static constexpr int Count = static_cast<int>(RemoteFetchesAtOnce) + 8;

    // Rows 1 to Count of "app" installed at 1.2.3.4, published under /rowNN/ as Serves says, in
    // mode Auto. A row that publishes its version has a package that brings it.
    void Prepare(const std::function<TServes(int Row)>& Serves) {
        std::string Table;
        std::vector<std::pair<int, std::string>> Modes;
        for (int Row = 1; Row <= Count; ++Row) {
            const std::string Dir = InstallOld(RowName(Row));
            Table += std::to_string(Row) + "," + RowName(Row) + "," + Dir + "app,," +
                     Gathering.Url("/" + RowName(Row) + "/") + "\r\n";
            Modes.emplace_back(Row, "Auto");
            const std::string Path = "/" + RowName(Row) + "/";
            switch (Serves(Row)) {
            case TServes::Version: {
                Gathering.SetText(Path + "version.txt", OwnVersion(Row));
                test::ZipWriter Zip;
                Zip.AddFile("app", "new program " + RowName(Row));
                Zip.AddFile("version.txt", OwnVersion(Row));
                Gathering.SetText(Path + "app.zip", Zip.Bytes(), GatheringServer::Hold::AtOnce);
                break;
            }
            case TServes::Failure: Gathering.SetStatus(Path + "version.txt", 404, "File not found"); break;
            case TServes::Silence: Gathering.SetSilent(Path + "version.txt"); break;
            }
        }
        SetTable(Table);
        SetModes(Modes);
    }
    std::string Program(int Row) { return Root / ("apps/" + RowName(Row) + "/app"); }

    GatheringServer Gathering{static_cast<int>(RemoteFetchesAtOnce)};
};

// The versions of all rows are asked together, at most RemoteFetchesAtOnce at a time, so the
// silent servers cost about one time limit and not one each; the failures come in one message in
// the rows' order, and the updates follow, each row with its own package.
TEST_F(ManyRowsRun, AutoUpdateAsksTheServersTogetherAndSaysTheFailuresOnce) {
    // Most rows silent, so that the bound is reached however the answers interleave.
    const auto Serves = [](int Row) {
        return Row % 10 == 1 ? TServes::Version : Row % 10 == 6 ? TServes::Failure : TServes::Silence;
    };
    Prepare(Serves);
    const renovo_test::RunResult Result = Start({"AutoUpdate"}, {"WEBUPDATE_TEST_VERSION_SECONDS=2"});
    EXPECT_EQ(Result.ExitCode, 1) << "versions could not be read";
    EXPECT_EQ(Gathering.MostOpen(), static_cast<int>(RemoteFetchesAtOnce));
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors;
    EXPECT_NE(Said[0].find("\tW\tCan not receive the published version of: row"), std::string::npos) << Said[0];
    EXPECT_EQ(Said[0].find_first_of("'\\"), std::string::npos) << "nothing quoted or escaped: " << Said[0];
    std::vector<int> Failed;
    for (int Row = 1; Row <= Count; ++Row) {
        SCOPED_TRACE(RowName(Row));
        EXPECT_EQ(Gathering.RequestCount("/" + RowName(Row) + "/version.txt"), 1u);
        if (Serves(Row) == TServes::Version) {
            EXPECT_EQ(ReadAll(Program(Row)), "new program " + RowName(Row));
            EXPECT_EQ(ReadAll(Root / ("apps/" + RowName(Row) + "/version.txt")), OwnVersion(Row));
            EXPECT_EQ(Said[0].find(RowName(Row)), std::string::npos);
            continue;
        }
        Failed.push_back(Row);
        EXPECT_TRUE(Untouched(Root / ("apps/" + RowName(Row) + "/")));
        EXPECT_NE(Said[0].find(RowName(Row) +
                               (Serves(Row) == TServes::Failure ? ": HTTP/1.0 404 File not found ("
                                                                : ": Operation timed out after 2 s (") +
                               Gathering.Url("/" + RowName(Row) + "/version.txt") + ")"),
                  std::string::npos)
            << Said[0];
    }
    const std::vector<std::size_t> At = Places(Said[0], Failed);
    EXPECT_TRUE(std::is_sorted(At.begin(), At.end())) << "the rows' order: " << Said[0];
}

// A termination signal (also Ctrl+C or Ctrl+\ in a terminal) while the servers are silent ends
// the run at once, with 1 and no message (nobody waits for one).
TEST_F(ManyRowsRun, AnEndSignalWhileTheServersAreSilentEndsTheRunAtOnce) {
    Prepare([](int) { return TServes::Silence; });
    // SIGINT and SIGQUIT as a terminal sends them: to the foreground process group, which Renovo leads.
    for (const int Signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(platform::SignalName(Signal));
        const bool ToGroup = Signal == SIGINT || Signal == SIGQUIT;
        Gathering.ResetMostOpen();
        const std::string ErrorFile = Root / "stderr.txt";
        platform::ChildProcess Run;
        platform::SpawnOptions Leader;
        Leader.OwnGroup = true;
        // The program's own limit: 30 s for each silent server.
        ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, ErrorFile), Root.Path(), Leader), 0);
        ASSERT_TRUE(WaitUntil([&] { return Gathering.Open() == static_cast<int>(RemoteFetchesAtOnce); }))
            << ReadAll(ErrorFile);
        ASSERT_EQ(::kill(ToGroup ? -Run.Pid() : Run.Pid(), Signal), 0);
        const platform::ProcessExit Exit = Run.WaitLimited(static_cast<int>(renovo_test::EndBound.count()), nullptr, 0);
        ASSERT_FALSE(Exit.TimedOut);
        EXPECT_EQ(Exit.ExitCode, 1);
        EXPECT_EQ(ReadAll(ErrorFile).find("Can not receive"), std::string::npos) << ReadAll(ErrorFile);
        for (int Row = 1; Row <= Count; ++Row) EXPECT_TRUE(Untouched(Root / ("apps/" + RowName(Row) + "/")));
        EXPECT_TRUE(WaitUntil([&] { return Gathering.Open() == 0; }, std::chrono::seconds(5)));
    }
}

// The exit code is 1 exactly when a row was not brought up to date or an error was said: the
// result of every row and the messages agree with it.
class ExitCodes : public renovo_test::RenovoTest {};

TEST_F(ExitCodes, TheAutomaticRunsExitCodeFollowsItsRowsAndItsErrors) {
    struct TCase {
        const char* Name;
        std::function<void(const std::string& Dir)> Arrange;
        int ExitCode;
    };
    std::unique_ptr<TUpdateLock> Held;
    const TCase Cases[] = {
        {"current", [](const std::string&) {}, 0},
        {"package missing", [&](const std::string&) { fs::remove(Web / "app/app.zip"); }, 1},
        {"version missing", [&](const std::string&) { fs::remove(Web / "app/version.txt"); }, 1},
        {"unsupported unpacker",
         [&](const std::string&) {
             WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Options]\r\nUnpackerFileName=Unpackers/unzip\r\n");
         },
         1},
        {"another run holds the lock",
         [&](const std::string& Dir) {
             const std::string SavedFolder = AppDataProgramDir;
             AppDataProgramDir = UserFolder();
             Held = std::make_unique<TUpdateLock>();
             ASSERT_TRUE(Held->Acquire(Dir + "app"));
             AppDataProgramDir = SavedFolder;
         },
         1},
    };
    // The per-user folder of a first run; each case then sets the row's mode there itself.
    SetTable("");
    SetModes({});
    const std::string StatusFile = UserFolder() + "LastStatus.csv";
    ASSERT_FALSE(UserFolder().empty());
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::remove_all(Root / "apps");
        fs::remove_all(Web / "app");
        fs::remove(ProgramDir + "Renovo.ini");
        Publish("app");
        const std::string Dir = InstallOld("app");
        SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(StatusFile, "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n"
                             "\"1\",\"Auto\",\"N/A\",\"N/A\",\"0\",\"\"\r\n");
        C.Arrange(Dir);
        const renovo_test::RunResult Result = Start({"AutoUpdate"}, {"RENOVO_TEST_LOCK_WAIT_MS=300"});
        Held.reset();
        const bool Updated = ReadAll(Dir + "app") == "new program";
        const bool ErrorSaid = Result.Errors.find("\tE\t") != std::string::npos;
        EXPECT_EQ(Result.ExitCode, C.ExitCode) << Result.Errors;
        EXPECT_EQ(Result.ExitCode == 1, !Updated || ErrorSaid) << Result.Errors;
        EXPECT_EQ(Result.Errors.empty(), Result.ExitCode == 0) << Result.Errors;
    }
}

} // namespace
