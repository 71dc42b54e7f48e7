#pragma once

// A window manager (openbox) on the test's display, for tests whose windows'
// placement depends on one: it frames, places and maps the windows. Its
// settings folder is the test's own. The test must fail, not pass, when
// Running() is false.

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

class TWindowManager {
public:
    // Home: the folder openbox takes as HOME and XDG_CONFIG_HOME's parent.
    // The display must be open (Application().Initialize()).
    explicit TWindowManager(const std::string& Home) {
        std::vector<std::string> Env;
        for (char** E = environ; *E; ++E) {
            const std::string Entry = *E;
            if (Entry.starts_with("HOME=") || Entry.starts_with("XDG_")) continue;
            Env.push_back(Entry);
        }
        Env.push_back("HOME=" + Home);
        Env.push_back("XDG_CONFIG_HOME=" + Home + "/.config");
        Env.push_back("XDG_DATA_HOME=" + Home + "/.local/share");
        Env.push_back("XDG_CACHE_HOME=" + Home + "/.cache");
        std::vector<char*> EnvP;
        for (std::string& E : Env) EnvP.push_back(E.data());
        EnvP.push_back(nullptr);
        const char* Argv[] = {"openbox", "--sm-disable", nullptr};
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&FPid, "openbox", &Actions, nullptr, const_cast<char**>(Argv), EnvP.data()) != 0) FPid = 0;
        posix_spawn_file_actions_destroy(&Actions);
        if (FPid <= 0) return;
        for (int I = 0; I < 500 && !WindowManagerRunning(); ++I) {
            Application().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FRunning = WindowManagerRunning();
        // It announces itself before it handles requests.
        if (FRunning) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~TWindowManager() {
        if (FPid <= 0) return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    bool Running() const { return FRunning; }

private:
    pid_t FPid = 0;
    bool FRunning = false;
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
