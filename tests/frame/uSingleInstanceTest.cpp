#include "frame/uSingleInstance.h"

#include "base/uParams.h"
#include "platform/ui/Application.h"
#include "tests/support/ProcessRuns.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// Started with this first argument, the test program plays a later start of the program.
constexpr const char* SecondStart = "-SecondStart";

// Runs the program (this test program as a later start) and gives its exit code, -1 when it failed.
// The main thread's queued calls run meanwhile: a hand-over is taken only once the main thread has it.
int RunStart(const std::string& Program, std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.begin(), SecondStart);
    return test::RunChild(Program, Arguments, RunQueuedMainThreadCalls);
}

class uSingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
        InitializeTestFolders();
        RegisterParam("SecondStart", "", [](const std::string&) {});
        RegisterParam("Open", "", [this](const std::string& V) { Opened.push_back(V); });
        ASSERT_TRUE(InitSingleInstance());
    }
    void TearDown() override {
        FreeSingleInstance();
        UnregisterAllParams();
    }
    // Runs the main thread's queued calls until Count files were opened or a time-out.
    void WaitForOpened(std::size_t Count) {
        auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Opened.size() < Count && std::chrono::steady_clock::now() < Until) {
            RunQueuedMainThreadCalls();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    TTempFolder Runtime;
    std::vector<std::string> Opened;
};

TEST_F(uSingleInstanceTest, LaterStartHandsOverItsArgumentsAndEnds) {
    EXPECT_EQ(RunStart(test::OwnProgram(), {"-Open=report.txt"}), 1);
    WaitForOpened(1);
    EXPECT_EQ(Opened, std::vector<std::string>{"report.txt"});

    // A link to the same program file is the same program.
    std::string Link = Runtime / "link-to-program";
    std::filesystem::create_symlink(test::OwnProgram(), Link);
    EXPECT_EQ(RunStart(Link, {"-Open=second.txt"}), 1);
    WaitForOpened(2);
    EXPECT_EQ(Opened, (std::vector<std::string>{"report.txt", "second.txt"}));
}

TEST_F(uSingleInstanceTest, CopyInAnotherFolderRunsOnItsOwn) {
    std::string Copy = Runtime / "copy-of-program";
    std::filesystem::copy_file(test::OwnProgram(), Copy);
    std::filesystem::permissions(Copy, std::filesystem::perms::owner_all);
    EXPECT_EQ(RunStart(Copy, {"-Open=x.txt"}), 0);
    RunQueuedMainThreadCalls();
    EXPECT_TRUE(Opened.empty());
}

// A start whose command line waits for the main thread when the program begins to end is not
// lost to that end: it waits for it and runs on its own.
TEST_F(uSingleInstanceTest, AStartWaitingForTheMainThreadAtTheEndRunsOnItsOwn) {
    const pid_t Pid = test::StartChild(test::OwnProgram(), {SecondStart, "-Open=late.txt"});
    ASSERT_NE(Pid, 0);
    // The hand-over has reached the listener, whose call waits in the main thread's queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    StopInstanceHandOvers();
    RunQueuedMainThreadCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    FreeSingleInstance();
    EXPECT_EQ(test::WaitForChild(Pid), 0) << "the start ran as the first instance";
    EXPECT_TRUE(Opened.empty()) << "taken by the instance that was ending";
}

TEST_F(uSingleInstanceTest, AfterTheEndTheNextStartIsFirst) {
    FreeSingleInstance();
    EXPECT_EQ(RunStart(test::OwnProgram(), {}), 0);
    EXPECT_TRUE(InitSingleInstance());
}

class uSingleInstanceWindowTest : public WindowTest {
protected:
    void TearDown() override {
        UnregisterAllParams();
        WindowTest::TearDown();
    }
};

TEST_F(uSingleInstanceWindowTest, MinimizedProgramHandlesTheCommandLineAndStaysMinimized) {
    std::vector<std::string> Opened;
    RegisterParam("Open", "", [&](const std::string& V) { Opened.push_back(V); });
    TForm* Main = Application().CreateForm<TForm>();
    Main->Show();
    Main->SetWindowState(wsMinimized);
    HandleInstanceMessage("prog -Open=a.txt -Open=b.txt");
    EXPECT_EQ(Opened, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(Main->WindowState(), wsMinimized);
    Main->SetWindowState(wsNormal);
    HandleInstanceMessage("prog -Open=c.txt");
    EXPECT_EQ(Opened.back(), "c.txt");
    EXPECT_TRUE(Main->Visible());
    Application().Finalize();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], SecondStart) == 0) {
        InitializeFolders();
        return InitSingleInstance() ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
