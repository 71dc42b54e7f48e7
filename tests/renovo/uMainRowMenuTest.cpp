// The main window's row menu from the keyboard, under a window manager: Shift+F10
// and the menu key open it at the focused row, Enter runs its default item
// (Update) on that row. The keys come through the window system.

#include "renovo/uMain.h"

#include "base/uFiles.h"
#include "base/uWaitService.h"
#include "base/uWatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MenuWindowProbe.h"
#include "platform/ui/Timer.h"
#include "renovo/uCore.h"
#include "tests/renovo/ZipWriter.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MessageScript.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

class RowMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
        Application().OnException = [this](TObject*, const std::exception& E) { Errors.push_back(E.what()); };
        InitializeTestFolders();
        for (const char* Candidate : {"/usr/bin/7z", "/usr/local/bin/7z", "/bin/7z"})
            if (access(Candidate, X_OK) == 0) SevenZip = Candidate;
        ASSERT_FALSE(SevenZip.empty()) << "the archiver 7z (p7zip-full) is needed";
        Server = std::make_unique<test::LoopbackServer>(Web.Path().substr(0, Web.Path().size() - 1));
        Applications().clear();
        TableFileName = Root / "Applications.csv";
        LastStatusFileName() = Root / "LastStatus.csv";
        UserApplicationsFileName() = TableFileName;
        Saved = MainWindowServices();
        MainWindowServices() = {};
        // The waits of a run serve the window, as the frame's start has them do.
        SetWaitService([] { return ServingMessages(); });
    }
    void TearDown() override {
        Form.reset();
        MainWindowServices() = Saved;
        SetWaitService({});
        RemoveWatchedFile(TableFileName);
        RemoveWatchedFile(LastStatusFileName());
        Applications().clear();
        Application().OnException = nullptr;
    }

    // Two installed programs, each with a newer package on the server, both updated by hand.
    void Open() {
        std::string Table = "#Id,Name,ExeFileName,Created,Web\r\n";
        std::string Status = "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";
        int Id = 1;
        for (const char* Name : {"alpha", "beta"}) {
            const std::string Dir = Root / (std::string("apps/") + Name + "/");
            WriteAll(Dir + "app", "old program");
            WriteAll(Dir + "version.txt", "1.2.3.4");
            std::filesystem::create_directories(Web / Name);
            test::ZipWriter Zip;
            Zip.AddFile("app", std::string("new program ") + Name);
            Zip.AddFile("version.txt", "1.3.0.0");
            Zip.Write(Web / (std::string(Name) + "/app.zip"));
            WriteAll(Web / (std::string(Name) + "/version.txt"), "1.3.0.0");
            Table += std::to_string(Id) + "," + Name + "," + Dir + "app,2020-01-02 03:04:05," +
                     Server->Url(std::string("/") + Name + "/") + "\r\n";
            Status += "\"" + std::to_string(Id) + "\",\"Manual\",\"N/A\",\"N/A\",\"0\",\"\"\r\n";
            ++Id;
        }
        WriteAll(TableFileName, Table);
        WriteAll(LastStatusFileName(), Status);
        ReadApplications(TableFileName);
        ReadLastStatus(LastStatusFileName());
        Form = MakeForm<TfMain>();
        UnpackerFileName() = SevenZip;
        Form->SetBounds(120, 90, 640, 360);
        Form->Show();
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Form->StartupCheckDone() && std::chrono::steady_clock::now() < Deadline)
            Application().HandleMessage([this] { return Form->StartupCheckDone(); });
        ASSERT_TRUE(Form->StartupCheckDone());
        ASSERT_TRUE(LoopUntil([this] { return Form->OnScreen() && Form->FrameExtents() != TRect{}; }));
        Form->DView1->SetFocus();
        ASSERT_TRUE(LoopUntil([this] { return Form->DView1->Focused(); }));
    }

    TTempFolder Root;
    TTempFolder Web;
    std::string SevenZip;
    std::unique_ptr<test::LoopbackServer> Server;
    TFileName TableFileName;
    TMainWindowServices Saved;
    TComponentPtr<TfMain> Form;
    TMessageScript Messages;
    std::vector<std::string> Errors;
};

// Pixels dark enough to be text on a menu's light face.
std::size_t DarkPixels(const std::vector<std::uint32_t>& Pixels) {
    std::size_t Dark = 0;
    for (const std::uint32_t P : Pixels)
        if (((P >> 16) & 0xFF) + ((P >> 8) & 0xFF) + (P & 0xFF) < 150) ++Dark;
    return Dark;
}

TEST_F(RowMenu, ShiftF10AndTheMenuKeyOpenItAtTheFocusedRowAndEnterUpdatesThatRow) {
    Open();
    // Down twice: the second row is the focused one, and the only one selected.
    struct TStep {
        std::uint16_t Key;
        TShiftState Shift;
        bool OpensMenu;
    };
    const std::vector<TStep> Script = {{VK_DOWN, 0, false},   {VK_DOWN, 0, false}, {VK_F10, ssShift, true},
                                       {VK_ESCAPE, 0, false}, {VK_APPS, 0, true},  {VK_ESCAPE, 0, false}};
    std::size_t Next = 0;
    bool Waiting = false;
    struct TShown {
        TRect Window;
        std::vector<std::uint32_t> Pixels;
        TMenuItem* Items;
    };
    std::vector<TShown> Shown;
    TTimer Timer(nullptr);
    Timer.SetInterval(20);
    Timer.OnTimer = [&](TObject*) {
        if (Waiting) {
            const std::vector<TRect> Popups = ShownPopupWindows();
            if (!MenuWindowItems() || Popups.size() != 1) return;
            // Drawn: the captions' text is on the screen (a loaded machine may show the window first).
            std::vector<std::uint32_t> Pixels = ReadScreenPixels(Popups[0]);
            if (DarkPixels(Pixels) <= 50) return;
            Shown.push_back({Popups[0], std::move(Pixels), MenuWindowItems()});
            Waiting = false;
        } else if (MenuWindowOpen() || Next >= Script.size()) {
            return;
        }
        QueueWindowKey(*Form, Script[Next].Key, Script[Next].Shift);
        Waiting = Script[Next].OpensMenu;
        ++Next;
    };
    const auto Busy = [&] { return Next < Script.size() || Waiting || MenuWindowOpen(); };
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Busy() && std::chrono::steady_clock::now() < Deadline) Application().HandleMessage(Busy);
    Timer.SetEnabled(false);
    ASSERT_FALSE(Busy()) << "step " << Next << " of the keys did not happen";
    EXPECT_EQ(Form->DView1->ActualRow(), 1);

    ASSERT_EQ(Shown.size(), 2u);
    const int RowHeight = Form->DView1->RowHeight();
    const TPoint Grid = Form->DView1->ClientToScreen({0, 0});
    for (const TShown& S : Shown) {
        EXPECT_EQ(S.Items, Form->PopupMenu1->Items()) << "the row menu, not a menu of the bar";
        // Below the focused row (the header, then rows 0 and 1), at the grid's left.
        EXPECT_EQ(S.Window.Top, Grid.Y + 3 * RowHeight);
        EXPECT_EQ(S.Window.Left, Grid.X);
        ASSERT_EQ(S.Pixels.size(), std::size_t(S.Window.Width()) * S.Window.Height());
        // The items are painted: the menu shows dark text pixels on its light face.
        EXPECT_GT(DarkPixels(S.Pixels), 50u) << "the menu's captions are drawn";
    }
    EXPECT_EQ(ReadAll(Root / "apps/alpha/app"), "old program") << "the menu was dismissed without a choice";
    EXPECT_EQ(ReadAll(Root / "apps/beta/app"), "old program");

    // Enter runs the default item, Update, on the focused row alone.
    QueueWindowKey(*Form, VK_RETURN);
    ASSERT_TRUE(LoopUntil([&] { return ReadAll(Root / "apps/beta/app") == "new program beta"; }));
    EXPECT_EQ(ReadAll(Root / "apps/alpha/app"), "old program");
    EXPECT_FALSE(MenuWindowOpen()) << "Enter runs the item without opening the menu";
    EXPECT_TRUE(Errors.empty());
}

} // namespace
