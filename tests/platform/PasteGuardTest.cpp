// Pasting into a text field a selection that its owner sends in pieces (the protocol for large
// selections), with the real BMI program as a child under a window manager and a selection owner
// of the test's own: a text a field takes arrives whole, a longer one is refused with a message,
// and the program lives on either way.

#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClientWindows.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/TextBound.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

[[maybe_unused]] ::testing::Environment* const Display = ::testing::AddGlobalTestEnvironment(new TManagedDisplay());

std::string Screen() {
    const char* Name = std::getenv("DISPLAY");
    return Name ? Name : "";
}

bool WaitFor(const std::function<bool()>& Done, std::chrono::seconds Limit) {
    const auto Deadline = std::chrono::steady_clock::now() + Limit;
    while (!Done() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(20ms);
    return Done();
}

bool Shown(const std::string& Title) {
    return !ViewableWindows(Screen(), Title).empty();
}

bool Alive(pid_t Pid) {
    return ::kill(Pid, 0) == 0 && ::waitpid(Pid, nullptr, WNOHANG) == 0;
}

class PasteGuard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WindowManagerRunning()) << "these tests need openbox";
        const std::string Program = RENOVO_BIN_DIR "/bmi";
        ASSERT_EQ(access(Program.c_str(), X_OK), 0) << Program;
        ASSERT_EQ(Child.Start({Program}, RENOVO_BIN_DIR), 0);
        ASSERT_TRUE(WaitFor([] { return Shown(Title); }, 30s)) << "the window did not open";
        std::this_thread::sleep_for(500ms);
        // The height field gets the focus.
        ASSERT_TRUE(SendOtherWindowClick(Screen(), Title, 50, 34));
        std::this_thread::sleep_for(300ms);
    }
    void TearDown() override {
        if (!Child.Running()) return;
        ::kill(Child.Pid(), SIGKILL);
        Child.Wait();
    }

    // The BMI field, which follows what the height field holds (and has no focus to draw).
    std::vector<std::uint32_t> Field() const { return ReadOtherWindowPixels(Screen(), Title, {194, 26, 271, 43}); }
    void Paste() const { ASSERT_TRUE(SendOtherWindowKey(Screen(), Title, 'V', ssCtrl)); }

    static constexpr const char* Title = "Body Mass Index";
    // The box of a message of the program carries the program's name.
    static constexpr const char* MessageTitle = "bmi";
    platform::ChildProcess Child;
};

TEST_F(PasteGuard, ALongTextInPiecesIsRefusedWithAMessage) {
    const std::vector<std::uint32_t> Before = Field();
    ASSERT_FALSE(Before.empty());
    TSelectionOwner Owner(Screen(), std::string(1 << 20, '7'), 64 * 1024);
    ASSERT_TRUE(Owner.Owning());
    Paste();
    ASSERT_TRUE(WaitFor([&] { return Owner.TransfersDone() > 0 || !Alive(Child.Pid()); }, 60s))
        << "the transfer did not end (pieces sent: " << Owner.PiecesSent() << ")";
    EXPECT_GT(Owner.PiecesSent(), 1);
    EXPECT_TRUE(WaitFor([] { return Shown(MessageTitle); }, 30s)) << "no message said why the paste was refused";
    ASSERT_TRUE(Alive(Child.Pid())) << "the program died in the paste";
    // The message goes with its OK, and the program goes on.
    ASSERT_TRUE(SendOtherWindowKey(Screen(), MessageTitle, VK_RETURN));
    EXPECT_TRUE(WaitFor([] { return !Shown(MessageTitle); }, 15s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(Field(), Before) << "the height field took a text it refused";
    EXPECT_TRUE(Alive(Child.Pid()));
}

TEST_F(PasteGuard, AShorterTextInPiecesArrivesWhole) {
    const std::vector<std::uint32_t> Before = Field();
    ASSERT_FALSE(Before.empty());
    // Selects the field's text, so that the paste replaces it.
    ASSERT_TRUE(SendOtherWindowKey(Screen(), Title, 'A', ssCtrl));
    TSelectionOwner Owner(Screen(), std::string(platform::MaxTextBytes - 3, '1') + "+25", 4096);
    ASSERT_TRUE(Owner.Owning());
    Paste();
    ASSERT_TRUE(WaitFor([&] { return Owner.TransfersDone() > 0 || !Alive(Child.Pid()); }, 60s))
        << "the transfer did not end (pieces sent: " << Owner.PiecesSent() << ")";
    EXPECT_GT(Owner.PiecesSent(), 10);
    EXPECT_TRUE(WaitFor([&] { return Field() != Before; }, 15s)) << "the height field did not take the text";
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(Shown(MessageTitle));
    EXPECT_TRUE(Alive(Child.Pid())) << "the program died in the paste";
}

} // namespace
