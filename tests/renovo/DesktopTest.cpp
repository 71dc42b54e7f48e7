// The program as a desktop sees it: the class of its windows, as the window
// manager takes them on, and the desktop entries its first run writes.

#include "tests/renovo/RenovoRun.h"

#include "platform/ClientWindows.h"
#include "platform/WindowManager.h"
#include "tests/frame/DesktopEntryCheck.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace renovo_test;

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

std::vector<TClientWindow> WindowsOf(const std::string& ClassName) {
    std::vector<TClientWindow> Found;
    for (const TClientWindow& W : ClientWindows())
        if (W.ClassName == ClassName || W.ManagedClassName == ClassName || W.InstanceName == "renovo")
            Found.push_back(W);
    return Found;
}

TEST_F(RenovoTest, WindowsAndEntriesNameTheProgram) {
    ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
    SetTable("");
    // No quiet self-update check: it would ask the maker's server.
    WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Global Options]\r\nAutomaticallyCheckForUpdate=0\r\n");
    fs::create_directories(ProgramDir + "Graphics");
    fs::copy_file(std::string(RENOVO_BIN_DIR) + "/Graphics/Renovo.png", ProgramDir + "Graphics/Renovo.png");
    platform::ChildProcess Child;
    ASSERT_EQ(
        Child.Start(Command({}, {"DISPLAY=" + std::string(std::getenv("DISPLAY"))}, Root / "stderr.txt"), Root.Path()),
        0);
    // The first run shows the main window and the Global Options over it.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (WindowsOf("Renovo").size() < 2 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(WindowsOf("Renovo").size(), 2u) << ReadAll(Root / "stderr.txt");
    bool SawDialog = false;
    for (const TClientWindow& W : WindowsOf("Renovo")) {
        SCOPED_TRACE(W.Title);
        EXPECT_EQ(W.InstanceName, "renovo");
        EXPECT_EQ(W.ClassName, "Renovo");
        EXPECT_EQ(W.ManagedClassName, "Renovo") << "the window manager took the window on with its class";
        if (W.Title == "Global Options") {
            SawDialog = true;
            EXPECT_GT(W.MaxWidth, 0);
            EXPECT_EQ(W.MinWidth, W.MaxWidth) << "a dialog of fixed size";
            EXPECT_EQ(W.MinHeight, W.MaxHeight);
        }
    }
    EXPECT_TRUE(SawDialog);

    // The Start-menu entry of the first run names the program's picture and window class.
    const std::string Entry = Root / "data/applications/Renovo/Renovo.desktop";
    ASSERT_TRUE(fs::exists(Entry));
    EXPECT_EQ(test::DesktopEntryValue(Entry, "Icon"), ProgramDir + "Graphics/Renovo.png");
    EXPECT_EQ(test::DesktopEntryValue(Entry, "StartupWMClass"), "Renovo");
    EXPECT_TRUE(test::PassesDesktopFileValidate(Entry));

    kill(Child.Pid(), SIGTERM);
    Child.Wait();
}

} // namespace
