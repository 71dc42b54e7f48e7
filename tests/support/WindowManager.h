#pragma once

// A window manager (openbox) on the test's display, for tests whose windows'
// placement depends on one: it frames, places and maps the windows. Its
// settings folder is the test's own. The test must fail, not pass, when
// Running() is false. Started as every window test starts it
// (tests/support/ProgramWindow.h).

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TWindowManager {
public:
    // Home: the folder openbox takes as HOME and its XDG folders' parent. It runs on DISPLAY.
    explicit TWindowManager(const std::string& Home) : FProcess(DisplayName(), Home) {}

    bool Running() const { return FProcess.Running(); }

private:
    static std::string DisplayName() {
        const char* Display = std::getenv("DISPLAY");
        return Display ? Display : "";
    }
    test::TWindowManagerProcess FProcess;
};

// A display of the test program's own (Xvfb of the given screen) under openbox, with
// folders of its own: for tests whose windows' place depends on a window manager.
class TManagedDisplay : public ::testing::Environment {
public:
    explicit TManagedDisplay(std::string Screen = "1280x1024x24") : FScreen(std::move(Screen)) {}
    void SetUp() override {
        for (const char* Name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            ::setenv(Name, (Home / Name).c_str(), 1);
        Server = std::make_unique<TPrivateXServer>(TPrivateXServer::TLifetime::Owner, FScreen);
        ASSERT_TRUE(Server->Running()) << "these tests start their own Xvfb; it could not be started";
        ASSERT_TRUE(Application().Initialize());
        Manager = std::make_unique<TWindowManager>(Home.Path());
        ASSERT_TRUE(Manager->Running()) << "these tests need openbox (scripts/setup.sh installs it)";
    }
    void TearDown() override { Manager.reset(); }

    TTempFolder Home;
    std::unique_ptr<TPrivateXServer> Server;
    std::unique_ptr<TWindowManager> Manager;

private:
    std::string FScreen;
};

// Runs the loop until the condition holds (five seconds at most).
inline bool LoopUntil(const std::function<bool()>& Done) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Done() && std::chrono::steady_clock::now() < Deadline) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Done();
}
