// The main window on a fixture table, against a loopback server and the real
// archiver.

#include "renovo/uMain.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <utility>

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uParams.h"
#include "base/uWaitService.h"
#include "base/uWatch.h"
#include "controls/uDButton.h"
#include "frame/uCommon.h"
#include "frame/uStartup.h"
#include "frame/ufOptions.h"
#include "frame/ufStatus.h"
#include "platform/os/Autostart.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MenuWindowProbe.h"
#include "platform/ui/Timer.h"
#include "renovo/uCore.h"
#include "tests/renovo/ZipWriter.h"
#include "tests/support/DesktopEntryCheck.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

namespace {

using test::LoopbackServer;
using test::ZipWriter;

const std::string TableHeader = "#Id,Name,ExeFileName,Created,Web\r\n";
const std::string StatusHeader = "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";

std::string StatusLine(int Id, const std::string& Mode, const std::string& Local, const std::string& Remote) {
    return "\"" + std::to_string(Id) + "\",\"" + Mode + "\",\"" + Local + "\",\"" + Remote + "\",\"0\",\"\"\r\n";
}

class MainWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        InitializeTestFolders();
        for (const char* Candidate : {"/usr/bin/7z", "/usr/local/bin/7z", "/bin/7z"})
            if (access(Candidate, X_OK) == 0) SevenZip = Candidate;
        ASSERT_FALSE(SevenZip.empty()) << "the archiver 7z (p7zip-full) is needed";
        Server = std::make_unique<LoopbackServer>(Web.Path().substr(0, Web.Path().size() - 1));
        Applications().clear();
        TableFileName = Root / "Applications.csv";
        LastStatusFileName() = Root / "LastStatus.csv";
        UserApplicationsFileName() = TableFileName;
        FrameServices = MainWindowServices();
        MainWindowServices() = {};
        // The waits of a run serve the window, as the frame's start has them do.
        SetWaitService([] { return ServingMessages(); });
    }

    void TearDown() override {
        Form.reset();
        MainWindowServices() = FrameServices;
        SetWaitService({});
        RemoveWatchedFile(TableFileName);
        RemoveWatchedFile(LastStatusFileName());
        Applications().clear();
        WindowTest::TearDown();
    }

    // An installed program with its version file, and its newer package on the server.
    std::string Install(const std::string& Name, const std::string& Version = "1.2.3.4") {
        const std::string Dir = Root / ("apps/" + Name + "/");
        WriteAll(Dir + "app", "old program");
        WriteAll(Dir + "version.txt", Version);
        return Dir + "app";
    }
    void Publish(const std::string& Name) {
        std::filesystem::create_directories(Web / Name);
        ZipWriter Zip;
        Zip.AddFile("app", "new program " + Name);
        Zip.AddFile("version.txt", "1.3.0.0");
        Zip.Write(Web / (Name + "/app.zip"));
        WriteAll(Web / (Name + "/version.txt"), "1.3.0.0");
    }
    std::string Row(int Id, const std::string& Name) {
        return std::to_string(Id) + "," + Name + "," + Install(Name) + ",2020-01-02 03:04:05," +
               Server->Url("/" + Name + "/") + "\r\n";
    }

    // Reads the tables as the program's start does and opens the window.
    void Open(const std::string& Table, const std::string& Status = {}) {
        WriteAll(TableFileName, Table);
        if (!Status.empty()) WriteAll(LastStatusFileName(), Status);
        ReadApplications(TableFileName);
        if (!Status.empty()) ReadLastStatus(LastStatusFileName());
        Form = MakeForm<TfMain>();
        // The window read the default options.
        UnpackerFileName() = SevenZip;
        Form->Show();
        Application().ProcessMessages();
        // The published versions are fetched once the window has been drawn.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Form->StartupCheckDone() && std::chrono::steady_clock::now() < Deadline)
            Application().HandleMessage([this] { return Form->StartupCheckDone(); });
        ASSERT_TRUE(Form->StartupCheckDone());
    }

    std::string Cell(int Column, int Row) {
        std::string Text;
        Form->DView1GetData(Form->DView1, Text, Column, Row, {});
        return Text;
    }
    void Select(std::initializer_list<int> Rows) {
        Form->DView1->DeselectAll();
        for (int R : Rows) Form->DView1->SelectRow(R);
    }

    // While the message holding Trigger is up (answered with Answer), the table
    // file becomes NewTable and the watch list's check runs, its "Reload it?"
    // answered Yes: the user edited the table and came back to the program.
    void ChangeTableDuring(const std::string& Trigger, const std::string& NewTable, int Answer = -1) {
        SetMessageWindowHook([=, this, Done = false](const std::string& Text, const TArrayOfString& Params, bool Retry,
                                                     TMessageLevel Level, const TArrayOfString& Buttons, U2,
                                                     std::size_t) mutable {
            Messages.Posted.push_back({Text, Params, Retry, Level, Buttons});
            const std::string Full = ReplaceParams(Text, Params);
            if (Full.find("Reload it?") != std::string::npos) return 0;
            if (Done || Full.find(Trigger) == std::string::npos) return -1;
            Done = true;
            const auto Before = std::filesystem::last_write_time(TableFileName);
            WriteAll(TableFileName, NewTable);
            std::filesystem::last_write_time(TableFileName, Before + std::chrono::seconds(5));
            CheckWatchedFiles();
            return Answer;
        });
    }
    bool Asked(const std::string& Part) const {
        for (const TPostedMessage& M : Messages.Posted)
            if (ReplaceParams(M.Text, M.Params).find(Part) != std::string::npos) return true;
        return false;
    }
    std::vector<S4> Ids() const {
        std::vector<S4> Result;
        for (const TMyApplication& A : Applications()) Result.push_back(A.Id);
        return Result;
    }
    std::vector<S4> SelectedIds() const {
        std::vector<S4> Result;
        for (int R : Form->SelectedIndexes()) Result.push_back(Applications()[static_cast<std::size_t>(R)].Id);
        return Result;
    }

    TMessageScript Messages;
    TTempFolder Root;
    TTempFolder Web;
    std::unique_ptr<LoopbackServer> Server;
    std::string SevenZip;
    std::string TableFileName;
    TComponentPtr<TfMain> Form;
    TMainWindowServices FrameServices;
};

TEST_F(MainWindow, ListsTheTableWithVersionsModesAndStatus) {
    Open(TableHeader + Row(7, "alpha") + Row(8, "beta") + Row(9, "gamma"),
         StatusHeader + StatusLine(7, "Manual", "N/A", "N/A") + StatusLine(8, "Disabled", "N/A", "N/A"));
    ASSERT_EQ(Form->DView1->RowCount(), 3);
    EXPECT_EQ(Form->Caption(), "Renovo");
    EXPECT_EQ(Form->DView1->ColumnCount(), 12);
    EXPECT_EQ(Form->DView1->Columns()[3].Caption, "Executable File Name");

    // Creating the window fetched the published versions of all but the disabled row.
    EXPECT_EQ(Server->RequestCount("/alpha/version.txt"), 1u);
    EXPECT_EQ(Server->RequestCount("/beta/version.txt"), 0u);
    EXPECT_EQ(Server->RequestCount("/gamma/version.txt"), 1u) << "nothing published: a warning, no crash";
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(1, 0), "7");
    EXPECT_EQ(Cell(2, 0), "alpha");
    EXPECT_EQ(Cell(4, 0), "1.2.3.4");
    EXPECT_EQ(Cell(5, 0), "N/A");
    EXPECT_EQ(Cell(6, 0), "Manual");
    EXPECT_EQ(Cell(8, 0), "Error");
    EXPECT_EQ(Cell(6, 1), "Disabled");
    EXPECT_EQ(Cell(8, 1), "Disabled") << "never fetched: no error";
    EXPECT_EQ(Cell(8, 2), "Error");
    EXPECT_EQ(Cell(10, 0), "") << "never updated";
    EXPECT_GT(Applications()[0].Created, 43000);
    EXPECT_FALSE(Cell(11, 0).empty());

    Publish("alpha");
    Select({0});
    Form->ReloadRemoteVersion1Click(Form->ReloadRemoteVersion1);
    EXPECT_EQ(Cell(5, 0), "1.3.0.0");
    EXPECT_EQ(Cell(8, 0), "Local Older");
    // The grid shows the same as the cells give.
    EXPECT_NE(Form->DView1->SelectionText().find("Local Older"), std::string::npos);

    // The popup acts only on a selection; Add is always there.
    Form->DView1->DeselectAll();
    Form->PopupMenu1->OnPopup(Form->PopupMenu1);
    for (TMenuItem* Item : {Form->Update1, Form->ForceUpdate1, Form->UpdateMode1, Form->Auto1, Form->Run1,
                            Form->ReloadVersions1, Form->Delete1})
        EXPECT_FALSE(Item->Enabled) << Item->Caption;
    EXPECT_TRUE(Form->Add1->Enabled);
    Select({1});
    Form->PopupMenu1->OnPopup(Form->PopupMenu1);
    EXPECT_TRUE(Form->Update1->Enabled);
    EXPECT_TRUE(Form->Auto1->Enabled);

    // Update On Startup writes and removes the logon entry with the automatic run.
    EXPECT_FALSE(Form->UpdateOnStartup1->Checked);
    Form->UpdateOnStartup1Click(Form->UpdateOnStartup1);
    EXPECT_TRUE(Form->UpdateOnStartup1->Checked);
    EXPECT_TRUE(IsRunAtStartup(AutoUpdateStartParams));
    Form->UpdateOnStartup1Click(Form->UpdateOnStartup1);
    EXPECT_FALSE(Form->UpdateOnStartup1->Checked);
    EXPECT_FALSE(IsRunAtStartup(AutoUpdateStartParams));
}

// Runs the Global Options window of the frame: Change edits its controls, then OK.
void RunGlobalOptions(const std::function<void(TfOptions&)>& Change) {
    bool Seen = false;
    QueueMainThreadCall([&] {
        for (TForm* F : ScreenForms())
            if (auto* W = dynamic_cast<TfOptions*>(F); W && W->Visible()) {
                Seen = true;
                Change(*W);
                W->ButtonOk->Click();
            }
    });
    CommonMenu().GlobalOptions1Click(nullptr);
    EXPECT_TRUE(Seen);
}

void ChooseDefaults(TfOptions& W) {
    W.ComboBoxTemplate->SetItemIndex(1);
    W.ComboBoxTemplateChange(W.ComboBoxTemplate);
}

void SetRunAfterStartUp(TfOptions& W, bool On) {
    auto* Box = dynamic_cast<TCheckBox*>(W.OptionControl(goRunAfterStartUp));
    ASSERT_NE(Box, nullptr);
    Box->SetChecked(On);
}

// The name the desktop shows for the logon entry of the parameters.
std::string EntryName(const std::string& Params) {
    return test::DesktopEntryValue(platform::AutostartEntryPath(RunAtStartupEntryName(Params)), "Name");
}

// Update On Startup and the frame's Run After Start Up each keep an entry of
// their own: neither option, nor the options' defaults, removes the other's.
TEST_F(MainWindow, TheTwoLogonOptionsKeepTheirOwnEntriesInEitherOrder) {
    Open(TableHeader);
    for (const bool MenuFirst : {true, false}) {
        SCOPED_TRACE(MenuFirst ? "Update On Startup first" : "Run After Start Up first");
        GlobalOptionValues()[goRunAfterStartUp].Num = IsRunAtStartup() ? -1 : 0;
        ASSERT_FALSE(IsRunAtStartup());
        ASSERT_FALSE(IsRunAtStartup(AutoUpdateStartParams));
        auto ClickMenu = [&] { Form->UpdateOnStartup1Click(Form->UpdateOnStartup1); };
        auto TickOption = [&](bool On) { RunGlobalOptions([On](TfOptions& W) { SetRunAfterStartUp(W, On); }); };
        if (MenuFirst) {
            ClickMenu();
            // The defaults leave Run After Start Up off, as it was: nothing changes.
            RunGlobalOptions(ChooseDefaults);
            EXPECT_TRUE(IsRunAtStartup(AutoUpdateStartParams));
            EXPECT_TRUE(Form->UpdateOnStartup1->Checked);
            TickOption(true);
        } else {
            TickOption(true);
            ClickMenu();
        }
        EXPECT_TRUE(IsRunAtStartup());
        EXPECT_TRUE(IsRunAtStartup(AutoUpdateStartParams));
        EXPECT_TRUE(Form->UpdateOnStartup1->Checked);
        // The desktop's list of logon programs tells the two apart by their names.
        const std::string Own = EntryName(AutoUpdateStartParams), Frame = EntryName({});
        EXPECT_NE(Own, Frame);
        EXPECT_EQ(Own, Frame + " (update at logon)");
        if (MenuFirst) {
            // Off again through the defaults: only the option's own entry goes.
            RunGlobalOptions(ChooseDefaults);
            EXPECT_FALSE(IsRunAtStartup());
            EXPECT_TRUE(IsRunAtStartup(AutoUpdateStartParams));
            ClickMenu();
        } else {
            ClickMenu();
            EXPECT_TRUE(IsRunAtStartup()) << "the menu removes only its own entry";
            TickOption(false);
        }
        EXPECT_FALSE(IsRunAtStartup());
        EXPECT_FALSE(IsRunAtStartup(AutoUpdateStartParams));
        EXPECT_FALSE(Form->UpdateOnStartup1->Checked);
    }
}

// Two servers that cannot be reached: the window is on the screen, with its
// rows, before the check of the published versions reports both in one message.
TEST_F(MainWindow, TheWindowShowsBeforeTheStartUpCheckThatReportsAllFailuresAtOnce) {
    const std::string Table = TableHeader + "1,alpha," + Install("alpha") + ",,http://127.0.0.1:1/alpha/\r\n" +
                              "2,beta," + Install("beta") + ",,http://127.0.0.1:9/beta/\r\n" + "3,gamma," +
                              Install("gamma") + ",," + Server->Url("/gamma/") + "\r\n";
    WriteAll(TableFileName, Table);
    WriteAll(LastStatusFileName(), StatusHeader + StatusLine(3, "Disabled", "N/A", "N/A"));
    ReadApplications(TableFileName);
    ReadLastStatus(LastStatusFileName());
    Form = MakeForm<TfMain>();
    EXPECT_TRUE(Messages.Posted.empty()) << "creating the window fetches nothing";
    EXPECT_FALSE(Form->StartupCheckDone());

    struct TSeen {
        std::string Text;
        bool Shown = false;
        bool Drawn = false;
        int Rows = 0;
    };
    std::vector<TSeen> Seen;
    SetMessageWindowHook([&](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                             const TArrayOfString&, U2, std::size_t) {
        if (Level == mlWarning)
            Seen.push_back({ReplaceParams(Text, Params), FormVisible(Form.get()),
                            !Form->ReadPixels(0, 0, Form->ClientWidth(), Form->ClientHeight()).empty(),
                            Form->DView1->RowCount()});
        return -1;
    });
    Form->Show();
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Form->StartupCheckDone() && std::chrono::steady_clock::now() < Deadline)
        Application().HandleMessage([this] { return Form->StartupCheckDone(); });
    ASSERT_TRUE(Form->StartupCheckDone());
    ASSERT_EQ(Seen.size(), 1u) << "one message for all failures";
    EXPECT_TRUE(Seen[0].Shown);
    EXPECT_TRUE(Seen[0].Drawn) << "the window is on the screen before the message";
    EXPECT_EQ(Seen[0].Rows, 3);
    for (const char* Part : {"alpha: ", "127.0.0.1:1/alpha/version.txt", "beta: ", "127.0.0.1:9/beta/version.txt"})
        EXPECT_NE(Seen[0].Text.find(Part), std::string::npos) << Part << " in " << Seen[0].Text;
    EXPECT_EQ(Seen[0].Text.find("gamma"), std::string::npos) << "a disabled row is not checked";
    EXPECT_EQ(Server->RequestCount("/gamma/version.txt"), 0u);
    EXPECT_EQ(Cell(8, 0), "Error");
    EXPECT_EQ(Cell(8, 2), "Disabled");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, PopupUpdateInstallsTheSelectedRowsUntilStopped) {
    for (const char* Name : {"alpha", "beta", "gamma"}) Publish(Name);
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta") + Row(3, "gamma"),
         StatusHeader + StatusLine(1, "Manual", "N/A", "N/A") + StatusLine(2, "Auto", "N/A", "N/A") +
             StatusLine(3, "Unknown", "N/A", "N/A"));
    int Max = -1, Shown = 0, Closed = 0;
    bool Stop = false;
    MainWindowServices().ShowStatusWindow = [&] { ++Shown; };
    MainWindowServices().CloseStatusWindow = [&] { ++Closed; };
    MainWindowServices().SetStatusMax = [&](int M) { Max = M; };
    bool OfferedDuringRun = false;
    MainWindowServices().SetStatusProgress = [&](int P) {
        Stop = P >= 1;
        // Messages run between rows: the popup offers nothing and commands do not nest.
        Form->PopupMenu1->OnPopup(Form->PopupMenu1);
        OfferedDuringRun |= Form->Update1->Enabled || Form->Add1->Enabled;
        Form->Delete1Click(Form->Delete1);
    };
    MainWindowServices().StopRequested = [&] { return Stop; };

    // Stop after the first installed application; the unknown-mode row is never a candidate.
    Select({0, 1, 2});
    Form->Update1Click(Form->Update1);
    EXPECT_EQ(Max, 2);
    EXPECT_FALSE(OfferedDuringRun);
    EXPECT_TRUE(Messages.Posted.empty()) << "no delete question during the run";
    EXPECT_EQ(Applications().size(), 3u);
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(Closed, 1);
    EXPECT_EQ(ReadAll(Root / "apps/alpha/app"), "new program alpha");
    EXPECT_EQ(ReadAll(Root / "apps/alpha/~app_1.2.3.4"), "old program");
    EXPECT_EQ(ReadAll(Root / "apps/beta/app"), "old program") << "stopped before the second";
    EXPECT_EQ(ReadAll(Root / "apps/gamma/app"), "old program");
    EXPECT_EQ(Cell(4, 0), "1.3.0.0");
    EXPECT_EQ(Cell(8, 0), "Updated");
    EXPECT_NE(Cell(9, 0), "0 B");
    EXPECT_FALSE(Cell(10, 0).empty());
    EXPECT_EQ(Cell(8, 1), "Local Older");
    const std::string Status = ReadAll(LastStatusFileName());
    EXPECT_NE(Status.find("\"1\",\"Manual\",\"1.3.0.0\",\"1.3.0.0\",\""), std::string::npos) << Status;

    // Equal versions: Update installs nothing, Force Update installs again.
    MainWindowServices().StopRequested = nullptr;
    Select({0});
    Form->Update1Click(Form->Update1);
    EXPECT_EQ(Max, 0);
    EXPECT_FALSE(std::filesystem::exists(Root / "apps/alpha/~app_1.3.0.0"));
    Form->Update1Click(Form->ForceUpdate1);
    EXPECT_EQ(Max, 1);
    EXPECT_TRUE(std::filesystem::exists(Root / "apps/alpha/~app_1.3.0.0"));

    // Update All, with the frame's progress window, installs the older Auto row only.
    MainWindowServices() = FrameServices;
    Form->UpdateAll1Click(Form->UpdateAll1);
    EXPECT_EQ(ReadAll(Root / "apps/beta/app"), "new program beta");
    EXPECT_EQ(ReadAll(Root / "apps/gamma/app"), "old program");
    EXPECT_EQ(Cell(8, 1), "Updated");
    ASSERT_NE(StatusWindow(), nullptr);
    EXPECT_FALSE(FormVisible(StatusWindow())) << "closed after the run";
    FreeStatusWindow();
    EXPECT_TRUE(Errors.empty());
}

// A new row is Unknown: Update and Force Update on rows that no mode allows say why and how to
// change it, instead of doing nothing silently.
TEST_F(MainWindow, UpdateOnRowsWhoseModeForbidsItNamesTheModeAndTheWayToChangeIt) {
    for (const char* Name : {"alpha", "beta", "gamma"}) Publish(Name);
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta") + Row(3, "gamma"),
         StatusHeader + StatusLine(2, "Disabled", "N/A", "N/A") + StatusLine(3, "Manual", "N/A", "N/A"));
    const std::string How = " never updated. Choose Update Mode, then Manual or Auto, in the row menu.";
    const struct {
        std::vector<int> Rows;
        bool Force;
        std::string Said;
    } Cases[] = {
        {{0}, false, "No selected application can be updated: mode 'Unknown' is" + How},
        {{0}, true, "No selected application can be updated: mode 'Unknown' is" + How},
        {{1}, true, "No selected application can be updated: mode 'Disabled' is" + How},
        {{1, 0}, false, "No selected application can be updated: modes 'Unknown' and 'Disabled' are" + How},
        // One row that may be updated: the others are simply left out.
        {{0, 2}, false, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Said);
        Messages.Posted.clear();
        Form->DView1->DeselectAll();
        for (int R : C.Rows) Form->DView1->SelectRow(R);
        Form->Update1Click(C.Force ? Form->ForceUpdate1 : Form->Update1);
        if (C.Said.empty()) {
            EXPECT_TRUE(Messages.Posted.empty());
            continue;
        }
        ASSERT_EQ(Messages.Posted.size(), 1u);
        EXPECT_EQ(Messages.Posted[0].Level, mlInformation);
        EXPECT_EQ(ReplaceParams(Messages.Posted[0].Text, Messages.Posted[0].Params), C.Said);
    }
    EXPECT_EQ(ReadAll(Root / "apps/alpha/app"), "old program");
    EXPECT_EQ(ReadAll(Root / "apps/beta/app"), "old program");
    EXPECT_EQ(ReadAll(Root / "apps/gamma/app"), "new program gamma");
}

TEST_F(MainWindow, UpdateAllKeepsItsProgressWindowPainted) {
    for (const char* Name : {"alpha", "beta"}) Publish(Name);
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta"),
         StatusHeader + StatusLine(1, "Auto", "N/A", "N/A") + StatusLine(2, "Auto", "N/A", "N/A"));
    // The frame's own progress window, looked at after every step of the run.
    MainWindowServices() = FrameServices;
    std::vector<std::size_t> FacePixels;
    MainWindowServices().SetStatusProgress = [&](int P) {
        FrameServices.SetStatusProgress(P);
        TfStatus* W = StatusWindow();
        ASSERT_TRUE(W && W->Visible());
        const std::vector<std::uint32_t> Pixels = ReadShownPixels(*W);
        if (P > 0) FacePixels.push_back(std::size_t(std::count(Pixels.begin(), Pixels.end(), 0xD4D0C8u)));
    };
    Form->UpdateAll1Click(Form->UpdateAll1);
    ASSERT_EQ(FacePixels.size(), 2u);
    const std::size_t Area = std::size_t(StatusWindow()->ClientWidth()) * StatusWindow()->ClientHeight();
    for (const std::size_t Face : FacePixels) EXPECT_GT(Face, Area / 3) << "the progress window was not painted";
    EXPECT_EQ(ReadAll(Root / "apps/alpha/app"), "new program alpha");
    EXPECT_EQ(ReadAll(Root / "apps/beta/app"), "new program beta");
    EXPECT_FALSE(FormVisible(StatusWindow()));
    for (int I = 0; I < 20; ++I) Application().ProcessMessages();
    FreeStatusWindow();
    EXPECT_TRUE(Errors.empty());
}

// Update All is a run as Update is: while it goes on (the window is served inside it), the commands
// that would start another run are disabled, the row menu offers nothing, and a click that comes
// all the same starts no second run.
TEST_F(MainWindow, UpdateAllHoldsOffEveryCommandThatStartsAnotherRun) {
    for (const char* Name : {"alpha", "beta"}) Publish(Name);
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta"),
         StatusHeader + StatusLine(1, "Auto", "N/A", "N/A") + StatusLine(2, "Auto", "N/A", "N/A"));
    Select({0, 1});
    int Shown = 0, Steps = 0;
    bool Nested = false;
    std::vector<std::string> Offered;
    MainWindowServices().ShowStatusWindow = [&] { ++Shown; };
    MainWindowServices().SetStatusProgress = [&](int) {
        ++Steps;
        if (!Form->Running()) Offered.push_back("(no run under way)");
        Form->PopupMenu1->OnPopup(Form->PopupMenu1);
        for (TMenuItem* Item : {Form->UpdateAll1, Form->CustomWebAddress1, Form->Update1, Form->ForceUpdate1,
                                Form->Auto1, Form->ReloadVersions1, Form->ReloadRemoteVersion1, Form->Add1})
            if (Item->Enabled) Offered.push_back(Item->Caption);
        if (Nested) return;
        Nested = true;
        Form->UpdateAll1Click(Form->UpdateAll1);
        Form->ReloadVersions1Click(Form->ReloadVersions1);
        Nested = false;
    };
    Form->UpdateAll1Click(Form->UpdateAll1);
    EXPECT_GE(Steps, 2);
    EXPECT_TRUE(Offered.empty()) << testing::PrintToString(Offered);
    EXPECT_EQ(Shown, 1) << "a second run started inside the first";
    EXPECT_EQ(ReadAll(Root / "apps/alpha/app"), "new program alpha");
    EXPECT_EQ(ReadAll(Root / "apps/beta/app"), "new program beta");
    // After the run the commands are there again.
    EXPECT_TRUE(Form->UpdateAll1->Enabled);
    EXPECT_TRUE(Form->CustomWebAddress1->Enabled);
    Form->PopupMenu1->OnPopup(Form->PopupMenu1);
    EXPECT_TRUE(Form->Update1->Enabled);
    EXPECT_TRUE(Errors.empty());
}

// The window is served while the run waits on the server: a press on Stop made at the run's start
// is taken during the first row, which stays as it was, and the next row is not reached.
TEST_F(MainWindow, AStopPressedAtTheStartOfUpdateAllIsTakenDuringTheRun) {
    for (const char* Name : {"alpha", "beta"}) Publish(Name);
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta"),
         StatusHeader + StatusLine(1, "Auto", "N/A", "N/A") + StatusLine(2, "Auto", "N/A", "N/A"));
    MainWindowServices() = FrameServices;
    MainWindowServices().SetStatusProgress = [&](int P) {
        FrameServices.SetStatusProgress(P);
        TfStatus* W = StatusWindow();
        if (P == 0 && W && W->Visible()) QueueWindowClick(*W->ButtonStop, 10, 10);
    };
    Form->UpdateAll1Click(Form->UpdateAll1);
    EXPECT_EQ(ReadAll(Root / "apps/alpha/app"), "old program");
    EXPECT_EQ(ReadAll(Root / "apps/beta/app"), "old program");
    EXPECT_FALSE(FormVisible(StatusWindow()));
    FreeStatusWindow();
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, ModesAddAndDeleteChangeExactlyTheirRows) {
    const std::string Table = TableHeader + Row(1, "alpha") + Row(2, "beta") + Row(3, "gamma");
    for (const char* Name : {"alpha", "beta", "gamma"}) Publish(Name);
    Open(Table);
    Select({0, 2});
    Form->Unknown1Click(Form->Auto1);
    EXPECT_EQ(ReadAll(LastStatusFileName()), StatusHeader + StatusLine(1, "Auto", "1.2.3.4", "1.3.0.0") +
                                                 StatusLine(2, "Unknown", "1.2.3.4", "1.3.0.0") +
                                                 StatusLine(3, "Auto", "1.2.3.4", "1.3.0.0"));

    // Delete asks with the count; No keeps every row.
    Messages.Answer(1);
    Form->Delete1Click(Form->Delete1);
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_EQ(Messages.Posted[0].Text, "Delete 2 items?");
    EXPECT_EQ(Applications().size(), 3u);
    Messages.Answer(0);
    Form->Delete1Click(Form->Delete1);
    ASSERT_EQ(Applications().size(), 1u);
    EXPECT_EQ(Applications()[0].Name, "beta");
    EXPECT_EQ(Form->DView1->RowCount(), 1);
    EXPECT_EQ(Form->DView1->SelCount(), 0) << "no flag is left on the remaining row";
    Select({0});
    Messages.Answer(1);
    Form->Delete1Click(Form->Delete1);
    EXPECT_EQ(Messages.Posted.back().Text, "Delete 1 item?");

    // Add appends a row from the chosen program; the tables stay as they are.
    const std::string Added = Install("delta", "2.0.0.0");
    WebAddress() = Server->Url("");
    WriteAll(Web / "software/app/version.txt", "1.3.0.0");
    std::string Title;
    Form->OpenDialog1 = [&](std::string& FileName, const std::string& T) {
        Title = T;
        EXPECT_EQ(FileName, "");
        FileName = Added;
        return true;
    };
    Form->Add1Click(Form->Add1);
    EXPECT_EQ(Title, "Add Executable Application");
    ASSERT_EQ(Applications().size(), 2u);
    EXPECT_EQ(Form->DView1->RowCount(), 2);
    EXPECT_EQ(Cell(1, 1), "0");
    EXPECT_EQ(Cell(2, 1), "app");
    EXPECT_EQ(Cell(3, 1), Added);
    EXPECT_EQ(Cell(4, 1), "2.0.0.0");
    EXPECT_EQ(Cell(8, 1), "Local Newer") << "the default address was asked";
    EXPECT_FALSE(Cell(11, 1).empty());
    EXPECT_EQ(ReadAll(TableFileName), Table);
    EXPECT_EQ(ReadAll(LastStatusFileName()), StatusHeader + StatusLine(2, "Unknown", "1.2.3.4", "1.3.0.0") +
                                                 StatusLine(0, "Unknown", "2.0.0.0", "1.3.0.0"));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, BadTableRowsGiveMessagesAndLoseNothing) {
    const std::string Table = TableHeader + "1,Good," + Install("good") + ",,\r\n" + "2,Bad date," + Install("bad") +
                              ",2020-13-45,\r\n" + ",no id\r\n" + "x\"y,\"unterminated\r\n";
    Open(Table, StatusHeader + "\"99\",\"Auto\"\r\n\"1\",\"Nonsense\",\"not a version\",\"\",\"-5\",\"\"\r\n");
    std::string Texts;
    for (const TPostedMessage& M : Messages.Posted) Texts += M.Text + "\n";
    EXPECT_NE(Texts.find("Invalid date %1."), std::string::npos) << Texts;
    EXPECT_NE(Texts.find("Row %1 of %2 has 2 fields, not the 6 of a line of this file"), std::string::npos) << Texts;
    EXPECT_NE(Texts.find("%1: the mode %2 of Id %3 is none of"), std::string::npos) << Texts;
    ASSERT_GE(Form->DView1->RowCount(), 2);
    EXPECT_EQ(Cell(2, 0), "Good");
    EXPECT_EQ(Cell(6, 0), "Unknown");
    EXPECT_EQ(Cell(4, 0), "1.2.3.4");
    EXPECT_EQ(Cell(2, 1), "Bad date");
    EXPECT_EQ(Cell(11, 1), "");
    EXPECT_EQ(ReadAll(TableFileName), Table) << "the window never writes a table";
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, ClosingStoresLayoutPositionAndOptions) {
    const std::string IniFileName = Root / "Renovo.ini";
    MainIni() = std::make_unique<TDIniFile>(IniFileName);
    Open(TableHeader + Row(1, "alpha"));
    Form->DView1->SetColumnWidth(2, 155);
    WebAddress() = "http://127.0.0.1:1/custom";
    Form->SetBounds(40, 50, 500, 300);
    bool CanClose = false;
    Form->OnCloseQuery(Form.get(), CanClose);
    EXPECT_TRUE(CanClose);
    EXPECT_EQ(MainIni()->ReadString("Options", "WebAddress", ""), "http://127.0.0.1:1/custom");
    EXPECT_TRUE(MainIni()->ValueExists("Options", "UnpackerFileName"));
    EXPECT_TRUE(MainIni()->SectionExists("fMain.DView1"));
    EXPECT_TRUE(MainIni()->SectionExists("fMain"));

    // A new window starts from the stored layout.
    Form.reset();
    Form = MakeForm<TfMain>();
    EXPECT_EQ(Form->DView1->Columns()[2].Width, 155);
    EXPECT_EQ(Form->Width(), 500);
    EXPECT_EQ(WebAddress(), "http://127.0.0.1:1/custom");
    Form.reset();
    MainIni().reset();
}

// The first start (an options file with no window placement) opens as the window is designed:
// 368 x 323 units centred in the work area, every row selected (the start reloads them all), and
// each column as wide as its caption and its texts, so that the later columns are reached by the
// grid's scroll bar.
TEST_F(MainWindow, TheFirstStartOpensAtItsDesignedSizeWithEveryRowSelected) {
    MainIni() = std::make_unique<TDIniFile>(Root / "Renovo.ini");
    Publish("alpha");
    Publish("beta");
    Publish("gamma");
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta") + Row(3, "gamma"));
    EXPECT_EQ(Form->Width(), 368);
    EXPECT_EQ(Form->Height(), 323);
    const TRect Area = Form->MonitorWorkArea();
    EXPECT_EQ(Form->Left(), Area.Left + (Area.Right - Area.Left - Form->Width()) / 2);
    EXPECT_EQ(Form->Top(), Area.Top + (Area.Bottom - Area.Top - Form->Height()) / 2);
    EXPECT_EQ(Form->DView1->SelCount(), 3);
    EXPECT_EQ(SelectedIds(), (std::vector<S4>{1, 2, 3}));
    int Shown = 0, Sum = 0;
    for (int C = 0; C < Form->DView1->ColumnCount(); ++C) {
        const TColumn& Column = Form->DView1->Columns()[static_cast<std::size_t>(C)];
        SCOPED_TRACE(Column.Caption);
        if (!Column.Visible) continue;
        ++Shown;
        Sum += Column.Width;
        EXPECT_GE(Column.Width, Form->DView1->CellWidth(Column.Caption));
        for (int R = 0; R < 3; ++R) EXPECT_GE(Column.Width, Form->DView1->CellWidth(Cell(C, R)));
    }
    EXPECT_EQ(Shown, 11) << "all but Last Updated, empty in every row of a table never updated";
    EXPECT_GT(Sum, Form->ClientWidth()) << "the columns reach past the window";
    Form.reset();
    MainIni().reset();
}

// The pixels of the picture file that are not transparent, as 0x00RRGGBB by position.
std::vector<std::pair<TPoint, std::uint32_t>> OpaquePixels(const std::string& FileName) {
    std::vector<std::pair<TPoint, std::uint32_t>> Result;
    TDBitmap Picture;
    if (!Picture.LoadFromFileEx(FileName)) return Result;
    const U4 Key = Picture.Transparent ? Picture.ColorToRGBStack(Picture.TransparentColor).C & 0xFFFFFF : 0x1000000;
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X)
            if (const U4 C = Picture.GetPixelAddr(X, Y)->C & 0xFFFFFF; C != Key) Result.push_back({{X, Y}, C});
    return Result;
}

// True when every opaque pixel of the picture is at (Left, Top) + its place.
bool ShowsAt(const std::vector<std::pair<TPoint, std::uint32_t>>& Opaque, const std::vector<std::uint32_t>& Pixels,
             int Width, int Height, int Left, int Top) {
    for (const auto& [P, C] : Opaque) {
        const int X = Left + P.X, Y = Top + P.Y;
        if (X < 0 || Y < 0 || X >= Width || Y >= Height) return false;
        if ((Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)] & 0xFFFFFF) != C) return false;
    }
    return true;
}

TEST_F(MainWindow, ToolBarAndMenusShowTheShippedPictures) {
    const std::string Shipped = RENOVO_BIN_DIR "/Graphics/";
    ASSERT_TRUE(std::filesystem::exists(Shipped + "Images/UpdateAll.png"))
        << "the build ships the pictures from the Tango icon theme (tango-icon-theme)";
    struct TRestore {
        std::string Saved = std::exchange(GraphDir, RENOVO_BIN_DIR "/Graphics/");
        ~TRestore() {
            GraphDir = Saved;
            UnregisterAllParams();
        }
    } Restore;
    AppDataProgramDirExisted = true;
    WriteAll(TableFileName, TableHeader + Row(7, "alpha"));
    ReadApplications(TableFileName);
    Form = MakeForm<TfMain>();
    UnpackerFileName() = SevenZip;
    CommonForm(Form.get());
    Form->Show();
    Application().ProcessMessages();

    // One button for each pictured leaf item of File and Options, a bevel after each group.
    std::vector<std::string> Names;
    for (int I = 0; I < Form->PanelTool->ControlCount(); ++I) Names.push_back(Form->PanelTool->Controls(I)->Name());
    EXPECT_EQ(Names, (std::vector<std::string>{"UpdateAll1I", "UpdateOnStartup1I", "File1Bevel", "SelectUnpacker1I",
                                               "CustomWebAddress1I", "GlobalOptions1I", "Options1Bevel"}));
    EXPECT_TRUE(Form->PanelTool->Visible());
    EXPECT_EQ(Form->PanelTool->Top(), Form->MenuBar1->Height());
    EXPECT_EQ(Form->DView1->Top(), Form->PanelTool->Top() + 22);

    // Each button shows its item's picture: read the window back and find the
    // picture's opaque pixels in the button.
    const int W = Form->ClientWidth(), H = Form->ClientHeight();
    const std::vector<std::uint32_t> Window = Form->ReadPixels(0, 0, W, H);
    ASSERT_EQ(Window.size(), std::size_t(W) * std::size_t(H));
    int Buttons = 0, Compared = 0;
    for (int I = 0; I < Form->PanelTool->ControlCount(); ++I) {
        auto* Button = dynamic_cast<TDButton*>(Form->PanelTool->Controls(I));
        if (!Button) continue;
        ++Buttons;
        // The pointer of another test may brighten one button.
        if (Button->HighNow()) continue;
        const std::string Item = Button->Name().substr(0, Button->Name().size() - 2);
        const auto Opaque = OpaquePixels(Shipped + "Images/" + Item + ".png");
        ASSERT_GT(Opaque.size(), 20u) << Item;
        bool Found = false;
        for (int Dy = 0; Dy <= 6 && !Found; ++Dy)
            for (int Dx = 0; Dx <= 6 && !Found; ++Dx)
                Found = ShowsAt(Opaque, Window, W, H, Form->PanelTool->Left() + Button->Left() + Dx,
                                Form->PanelTool->Top() + Button->Top() + Dy);
        EXPECT_TRUE(Found) << Item;
        ++Compared;
    }
    EXPECT_EQ(Buttons, 5);
    EXPECT_GE(Compared, Buttons - 1);

    // The File menu draws its items' pictures at (1, Y0 + 1) of each item.
    std::vector<std::uint32_t> Menu;
    std::vector<TRect> Rows;
    int MenuWidth = 0, MenuHeight = 0;
    std::vector<std::string> Shown;
    // The start's check holds Update All disabled while it runs.
    for (int I = 0; I < 2000 && !(Form->StartupCheckDone() && !Form->Running()); ++I) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(Form->StartupCheckDone() && !Form->Running());
    QueueMainThreadCall([&] {
        Menu = MenuWindowPixels(MenuWidth, MenuHeight, &Rows);
        if (TMenuItem* Items = MenuWindowItems())
            for (int I = 0; I < Items->Count(); ++I)
                if (Items->Items(I)->Visible) Shown.push_back(Items->Items(I)->Name());
        MenuWindowKey(VK_ESCAPE);
    });
    Form->MenuBar1->OpenItem(0);
    ASSERT_EQ(Shown.size(), Rows.size());
    ASSERT_EQ(Shown, (std::vector<std::string>{"UpdateAll1", "UpdateOnStartup1", "", "Exit1"}));
    for (const auto& [Index, File] :
         {std::pair<int, const char*>{0, "UpdateAll"}, {1, "UpdateOnStartup"}, {3, "Exit"}}) {
        const TRect& R = Rows[std::size_t(Index)];
        const auto Opaque = OpaquePixels(Shipped + "Images/" + File + ".png");
        ASSERT_GT(Opaque.size(), 20u) << File;
        EXPECT_TRUE(ShowsAt(Opaque, Menu, MenuWidth, MenuHeight, R.Left + 1, R.Top + (R.Height() - 18) / 2 + 1))
            << File;
    }
}

// With the frame's items in place, F10 and Alt with the first letters of
// File, Options and Help open their menus; the keys come through the window
// system while the grid has the focus.
TEST_F(MainWindow, TheBarsMenusOpenFromTheKeyboard) {
    struct TRestore {
        ~TRestore() { UnregisterAllParams(); }
    } Restore;
    AppDataProgramDirExisted = true;
    WriteAll(TableFileName, TableHeader + Row(7, "alpha"));
    ReadApplications(TableFileName);
    Form = MakeForm<TfMain>();
    UnpackerFileName() = SevenZip;
    CommonForm(Form.get());
    Form->Show();
    Form->DView1->SetFocus();
    for (int I = 0; I < 20; ++I) Application().ProcessMessages();
    EXPECT_EQ(Form->File1->ShownCaption(), "&File");
    EXPECT_EQ(Form->Options1->ShownCaption(), "&Options");
    EXPECT_EQ(Form->Help1->ShownCaption(), "&Help");

    const std::vector<std::pair<std::uint16_t, TShiftState>> Keys = {
        {VK_F10, 0}, {'F', ssAlt}, {'O', ssAlt}, {'H', ssAlt}};
    std::vector<TMenuItem*> Opened;
    std::size_t Next = 0;
    TTimer Timer(nullptr);
    Timer.SetInterval(20);
    Timer.OnTimer = [&](TObject*) {
        if (TMenuItem* Items = MenuWindowItems()) {
            if (Opened.size() < Next) {
                Opened.push_back(Items);
                QueueWindowKey(*Form, VK_ESCAPE);
            }
        } else if (!MenuWindowOpen() && Next < Keys.size() && Opened.size() == Next) {
            QueueWindowKey(*Form, Keys[Next].first, Keys[Next].second);
            ++Next;
        }
    };
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while ((Opened.size() < Keys.size() || MenuWindowOpen()) && std::chrono::steady_clock::now() < Deadline)
        Application().HandleMessage([&] { return Opened.size() < Keys.size() || MenuWindowOpen(); });
    EXPECT_EQ(Opened, (std::vector<TMenuItem*>{Form->File1, Form->File1, Form->Options1, Form->Help1}));
    EXPECT_TRUE(Errors.empty());
}

// The table is changed outside while a command's message is up: the commands
// act on the rows chosen before, the reload follows when the command ends and
// the grid shows it at once.
TEST_F(MainWindow, DeleteRemovesOnlyTheRowsChosenBeforeTheQuestion) {
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta") + Row(3, "gamma"));
    Select({1, 2});
    ChangeTableDuring("Delete 2 items?", TableHeader + Row(1, "alpha") + Row(3, "gamma") + Row(4, "delta"), 0);
    Form->Delete1Click(Form->Delete1);
    EXPECT_TRUE(Asked("Reload it?"));
    // beta and gamma went; the reload then brought the table's rows, delta among them.
    EXPECT_EQ(Ids(), (std::vector<S4>{1, 3, 4}));
    EXPECT_EQ(Form->DView1->RowCount(), 3);
    EXPECT_EQ(Cell(2, 2), "delta");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, RemoteReloadAsksOnlyForTheChosenRows) {
    for (const char* Name : {"alpha", "gamma", "delta"}) Publish(Name);
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta") + Row(3, "gamma"));
    ASSERT_EQ(Server->RequestCount("/gamma/version.txt"), 1u);
    Select({1, 2});
    // beta publishes nothing: its warning is up while the table changes.
    ChangeTableDuring("beta/version.txt", TableHeader + Row(1, "alpha") + Row(3, "gamma") + Row(4, "delta"));
    Form->ReloadRemoteVersion1Click(Form->ReloadRemoteVersion1);
    EXPECT_TRUE(Asked("Reload it?"));
    EXPECT_EQ(Server->RequestCount("/gamma/version.txt"), 2u);
    EXPECT_EQ(Server->RequestCount("/delta/version.txt"), 0u) << "nobody chose delta";
    EXPECT_EQ(Ids(), (std::vector<S4>{1, 3, 4}));
    // The grid follows the reload at once; the selection follows its rows.
    EXPECT_EQ(Form->DView1->RowCount(), 3);
    EXPECT_EQ(SelectedIds(), (std::vector<S4>{3}));
    EXPECT_EQ(Cell(8, 1), "Local Older");
    EXPECT_TRUE(Errors.empty());
}

// The status file holds what Reload Remote Version found as soon as the command is done, while the
// window stays open (not only when it closes).
TEST_F(MainWindow, ReloadRemoteVersionWritesTheStatusFileAtItsEnd) {
    Open(TableHeader + Row(1, "alpha"), StatusHeader + StatusLine(1, "Manual", "N/A", "N/A"));
    Publish("alpha");
    Select({0});
    // A write just before: the command's result comes within the interval in which results wait.
    ASSERT_TRUE(WriteLastStatus(LastStatusFileName()));
    Form->ReloadRemoteVersion1Click(Form->ReloadRemoteVersion1);
    EXPECT_EQ(Cell(5, 0), "1.3.0.0");
    EXPECT_NE(ReadAll(LastStatusFileName()).find("\"1\",\"Manual\",\"1.2.3.4\",\"1.3.0.0\","), std::string::npos)
        << ReadAll(LastStatusFileName());
    EXPECT_TRUE(LastStatusSaved());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, UpdateInstallsOnlyTheChosenRows) {
    for (const char* Name : {"gamma", "delta"}) Publish(Name);
    // beta's package is broken: its error is up while the table changes.
    WriteAll(Web / "beta/version.txt", "1.3.0.0");
    WriteAll(Web / "beta/app.zip", std::string(4096, '\x17'));
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta") + Row(3, "gamma"),
         StatusHeader + StatusLine(1, "Manual", "N/A", "N/A") + StatusLine(2, "Manual", "N/A", "N/A") +
             StatusLine(3, "Manual", "N/A", "N/A"));
    Select({1, 2});
    ChangeTableDuring("Can not unpack archive", TableHeader + Row(1, "alpha") + Row(3, "gamma") + Row(4, "delta"));
    Form->Update1Click(Form->Update1);
    EXPECT_TRUE(Asked("Reload it?"));
    EXPECT_EQ(ReadAll(Root / "apps/gamma/app"), "new program gamma");
    EXPECT_EQ(ReadAll(Root / "apps/delta/app"), "old program") << "nobody chose delta";
    EXPECT_EQ(ReadAll(Root / "apps/alpha/app"), "old program");
    EXPECT_EQ(Server->RequestCount("/delta/app.zip"), 0u);
    EXPECT_EQ(Ids(), (std::vector<S4>{1, 3, 4}));
    EXPECT_EQ(Form->DView1->RowCount(), 3);
    EXPECT_EQ(Cell(8, 1), "Updated");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, AReloadAnsweredYesShowsTheNewRowAtOnce) {
    Open(TableHeader + Row(1, "alpha") + Row(2, "beta"));
    ASSERT_EQ(Form->DView1->RowCount(), 2);
    Select({1});
    ChangeTableDuring("no message", {});
    const auto Before = std::filesystem::last_write_time(TableFileName);
    WriteAll(TableFileName, TableHeader + Row(3, "gamma") + Row(1, "alpha") + Row(2, "beta"));
    std::filesystem::last_write_time(TableFileName, Before + std::chrono::seconds(5));
    CheckWatchedFiles();
    EXPECT_TRUE(Asked("Reload it?"));
    EXPECT_EQ(Form->DView1->RowCount(), 3);
    EXPECT_EQ(Cell(2, 0), "gamma");
    EXPECT_EQ(SelectedIds(), (std::vector<S4>{2})) << "the selection stays on beta";
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, AReloadKeepsTheSelectionOfRowsSharingAnIdAndReadsNewRows) {
    Open(TableHeader + Row(4, "alpha") + Row(4, "beta"));
    ASSERT_EQ(Form->DView1->RowCount(), 2);
    // The status file still knows gamma from before it left the table.
    const auto StatusTime = std::filesystem::last_write_time(LastStatusFileName());
    WriteAll(LastStatusFileName(), ReadAll(LastStatusFileName()) + StatusLine(9, "Disabled", "N/A", "2.0.0.0"));
    std::filesystem::last_write_time(LastStatusFileName(), StatusTime);
    Select({1});
    ChangeTableDuring("no message", {});
    const auto Before = std::filesystem::last_write_time(TableFileName);
    WriteAll(TableFileName, TableHeader + Row(4, "alpha") + Row(4, "beta") + Row(9, "gamma"));
    std::filesystem::last_write_time(TableFileName, Before + std::chrono::seconds(5));
    CheckWatchedFiles();
    ASSERT_TRUE(Asked("Reload it?"));
    ASSERT_EQ(Form->DView1->RowCount(), 3);
    EXPECT_EQ(Form->SelectedIndexes(), (std::vector<int>{1})) << "the second row of Id 4 keeps its selection";
    // The row new to the list reads as at a start: its version file and its status line.
    EXPECT_EQ(Cell(2, 2), "gamma");
    EXPECT_EQ(Cell(4, 2), "1.2.3.4");
    EXPECT_EQ(Cell(5, 2), "2.0.0.0");
    EXPECT_EQ(Cell(6, 2), "Disabled");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, RowsAddedByHandShareIdZeroButAreDeletedApart) {
    Open(TableHeader + Row(1, "alpha"));
    const std::string First = Install("first"), Second = Install("second");
    for (const std::string& Chosen : {First, Second}) {
        Form->OpenDialog1 = [Chosen](std::string& FileName, const std::string&) {
            FileName = Chosen;
            return true;
        };
        Form->Add1Click(Form->Add1);
    }
    ASSERT_EQ(Ids(), (std::vector<S4>{1, 0, 0}));
    Select({2});
    Messages.Answer(0);
    Form->Delete1Click(Form->Delete1);
    EXPECT_EQ(Messages.Posted.back().Text, "Delete 1 item?");
    ASSERT_EQ(Ids(), (std::vector<S4>{1, 0}));
    EXPECT_EQ(Applications()[1].ExeFileName, First);
    EXPECT_EQ(Form->DView1->RowCount(), 2);
}

// An install that a killed run left for a row in mode Manual or Disabled is completed (or undone)
// when the window opens, before any version is shown, and the window says so.
TEST_F(MainWindow, OpeningCompletesInterruptedInstallsOfEveryRow) {
    const std::string Manual = Install("manual"), Disabled = Install("disabled");
    const std::string Folder = Manual.substr(0, Manual.size() - 3);
    WriteAll(Folder + "~app.install/files/app", "new program manual");
    WriteAll(Folder + "~app.install/files/version.txt", "1.3.0.0");
    WriteAll(Folder + "~app.install/manifest", "Renovo install\np\tapp\t~app_1.2.3.4\nf\tapp\nf\tversion.txt\n");
    const std::string Unfinished = Disabled.substr(0, Disabled.size() - 3) + "~app.install/";
    WriteAll(Unfinished + "files/app", "half");
    Open(TableHeader + "1,Manual," + Manual + ",,\r\n2,Disabled," + Disabled + ",,\r\n",
         StatusHeader + StatusLine(1, "Manual", "1.2.3.4", "N/A") + StatusLine(2, "Disabled", "1.2.3.4", "N/A"));
    EXPECT_EQ(ReadAll(Manual), "new program manual");
    EXPECT_EQ(ReadAll(Folder + "~app_1.2.3.4"), "old program");
    EXPECT_FALSE(std::filesystem::exists(Folder + "~app.install"));
    EXPECT_EQ(ReadAll(Disabled), "old program");
    EXPECT_FALSE(std::filesystem::exists(Unfinished));
    EXPECT_TRUE(Asked("The interrupted install of 'Manual' in '" + Folder + "' was completed."));
    EXPECT_TRUE(Asked("The interrupted install of 'Disabled'"));
    EXPECT_EQ(Cell(4, 0), "1.3.0.0") << "the version shown is the installed one";
}

} // namespace
