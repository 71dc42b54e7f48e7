// The main window under a window manager of the test's own: coming back to it
// from another program's window runs the outside-change check.

#include "renovo/uMain.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "base/uExtProcess.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uWatch.h"
#include "controls/uEventLoopHooks.h"
#include "platform/ui/Application.h"
#include "renovo/uCore.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

// A program of the desktop, ended with the object.
class TChild {
public:
    explicit TChild(std::vector<std::string> Arguments) {
        std::vector<char*> Argv;
        for (std::string& A : Arguments) Argv.push_back(A.data());
        Argv.push_back(nullptr);
        if (posix_spawnp(&FPid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) FPid = 0;
    }
    ~TChild() {
        if (FPid <= 0) return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    bool Running() const { return FPid > 0; }

private:
    pid_t FPid = 0;
};

// Runs the loop until Done holds or the time is up.
bool RunUntil(const std::function<bool()>& Done, int Seconds = 10) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (!Done() && std::chrono::steady_clock::now() < Deadline) Application().HandleMessage(Done);
    return Done();
}

class MainWindowActivation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitializeTestFolders();
        // The window manager and the other program keep their settings here too.
        static TTempFolder Home;
        for (const char* Name : {"config", "data", "cache", "runtime"})
            std::filesystem::create_directories(Home / Name);
        ::setenv("HOME", Home.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (Home / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (Home / "runtime").c_str(), 1);
        // The server ends with its last client: the toolkit keeps its connection to the end.
        Display = new TPrivateXServer(TPrivateXServer::TLifetime::LastClient);
        // This process is the server's first client, so the server lives as long as it.
        if (!Display->Running() || !Application().Initialize()) return;
        WindowManager = new test::TWindowManagerProcess(Display->Display(), Home / "wm");
    }
    static void TearDownTestSuite() {
        delete WindowManager;
        WindowManager = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(Display->Running()) << "Xvfb is needed";
        ASSERT_TRUE(WindowManager && WindowManager->Running()) << "the window manager openbox (and xprop) is needed";
        ASSERT_TRUE(Application().Initialize());
        // The frame's start installs the check on activation; the window is made here without it.
        InstallEventLoopHooks();
        Applications().clear();
        TableFileName = Root / "Applications.csv";
        LastStatusFileName() = Root / "LastStatus.csv";
        MainWindowServices() = {};
    }
    void TearDown() override {
        Form.reset();
        SetMessageWindowHook({});
        RemoveWatchedFile(TableFileName);
        RemoveWatchedFile(LastStatusFileName());
        Applications().clear();
    }

    static TPrivateXServer* Display;
    static test::TWindowManagerProcess* WindowManager;
    TTempFolder Root;
    std::string TableFileName;
    TComponentPtr<TfMain> Form;
};

TPrivateXServer* MainWindowActivation::Display = nullptr;
test::TWindowManagerProcess* MainWindowActivation::WindowManager = nullptr;

TEST_F(MainWindowActivation, ComingBackFromAnotherProgramAsksAboutTheChangedTable) {
    test::LoopbackServer Server(Root.Path().substr(0, Root.Path().size() - 1));
    WriteAll(TableFileName, "#Id,Name,ExeFileName,Created,Web\r\n1,alpha,/nowhere/app,," + Server.Url("/") + "\r\n");
    ReadApplications(TableFileName);
    int Questions = 0;
    SetMessageWindowHook([&](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel,
                             const TArrayOfString&, U2, std::size_t) {
        if (ReplaceParams(Text, Params).find("Reload it?") != std::string::npos) ++Questions;
        return -1;
    });
    Form = MakeForm<TfMain>();
    Form->Show();
    ASSERT_TRUE(RunUntil([&] { return Form->StartupCheckDone(); }));
    // The window manager gives the new window the focus; a click on it does when not.
    if (!RunUntil([] { return Application().Active(); }, 2)) Form->BringToFront();
    ASSERT_TRUE(RunUntil([] { return Application().Active(); })) << "the window never got the focus";
    const struct {
        const char* Name;
        bool DialogFirst;
        bool DialogOver = false;
    } Cases[] = {{"straight from the window", false},
                 {"after a window of ours closed", true},
                 {"again", false},
                 {"a message of ours over the other program", false, true}};
    int Edit = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.DialogFirst) {
            auto Dialog = MakeForm<TForm>();
            Dialog->SetBounds(300, 300, 200, 100);
            Dialog->Show();
            ASSERT_TRUE(RunUntil([&] { return Dialog->Active(); }));
            Dialog->Hide();
            ASSERT_TRUE(RunUntil([&] { return Form->Active(); }));
        }
        // The keyboard goes to another program's window.
        TChild Other({"xlogo"});
        ASSERT_TRUE(Other.Running()) << "xlogo (x11-apps) is needed";
        ASSERT_TRUE(RunUntil([] { return !Application().Active(); }));
        if (C.DialogOver) {
            // A message of ours comes up over it and is answered there.
            auto Dialog = MakeForm<TForm>();
            Dialog->SetBounds(300, 300, 200, 100);
            Dialog->Show();
            Dialog->BringToFront();
            ASSERT_TRUE(RunUntil([&] { return Dialog->Active(); }));
            Dialog->Hide();
            Dialog.reset();
            // The focus goes back to the other program's window.
            ASSERT_TRUE(RunUntil([] { return !Application().Active(); }));
        }
        // Meanwhile the table is edited there.
        const auto Before = std::filesystem::last_write_time(TableFileName);
        WriteAll(TableFileName,
                 "#Id,Name,ExeFileName,Created,Web\r\n" + std::to_string(++Edit + 1) + ",beta,/nowhere/app,,\r\n");
        std::filesystem::last_write_time(TableFileName, Before + std::chrono::seconds(5));
        const int Asked = Questions;
        // The user comes back to the window.
        Form->BringToFront();
        EXPECT_TRUE(RunUntil([&] { return Questions > Asked; })) << "no check on coming back";
        EXPECT_EQ(Questions, Asked + 1);
    }
}

} // namespace
