/*
 * Switches display modes on a private X server and checks which mode the server is left in. One
 * server serves the whole suite, so each test adds its modes in SetUp and TearDown undoes the last
 * switch. To see what outlives a process, the binary also starts itself as a child: main
 * recognises the marker, switches to 800x600 and ends in the way asked, and the parent then reads
 * the mode.
 */
#include "platform/ui/DisplayModes.h"
#include "platform/ui/DisplayModeSetup.h"

#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using platform::TDisplayMode;

constexpr const char* ChildMarker = "-DisplayModeChild";

class DisplayModesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Server = std::make_unique<TPrivateXServer>(); }
    static void TearDownTestSuite() { Server.reset(); }
    void SetUp() override {
        ASSERT_TRUE(Server->Running()) << "these tests start their own Xvfb with RandR; it could not be started";
        // An earlier test may have added these to the shared server already, and the call has to
        // succeed then too.
        for (TDisplayMode M : {TDisplayMode{800, 600, 60}, TDisplayMode{800, 600, 75}, TDisplayMode{640, 480, 60}})
            ASSERT_TRUE(platform::AddDisplayMode(M.Width, M.Height, M.RefreshRate)) << M.Width;
    }
    void TearDown() override { platform::RestoreDisplayMode(); }

    // Runs this program as a child that switches to 800x600 and then ends the given way.
    static int RunChild(const char* How) {
        std::string Self = std::filesystem::read_symlink("/proc/self/exe").string();
        const char* Argv[] = {Self.c_str(), ChildMarker, How, nullptr};
        pid_t Pid = 0;
        // The result is the raw wait status, to be taken apart with the W macros. The -1 of a
        // failed start reads as neither an exit nor a death by signal, so it fails the caller's
        // check either way.
        if (posix_spawn(&Pid, Self.c_str(), nullptr, nullptr, const_cast<char**>(Argv), environ) != 0) return -1;
        int Status = 0;
        waitpid(Pid, &Status, 0);
        return Status;
    }

    static std::unique_ptr<TPrivateXServer> Server;
};
std::unique_ptr<TPrivateXServer> DisplayModesTest::Server;

TEST_F(DisplayModesTest, ListsTheOutputsModesWithTheirRates) {
    std::vector<TDisplayMode> Modes = platform::ListDisplayModes();
    for (TDisplayMode M : {TDisplayMode{800, 600, 60}, TDisplayMode{800, 600, 75}, TDisplayMode{640, 480, 60}})
        EXPECT_NE(std::find(Modes.begin(), Modes.end(), M), Modes.end()) << M.Width << "x" << M.Height;
    std::optional<TDisplayMode> Now = platform::CurrentDisplayMode();
    ASSERT_TRUE(Now);
    EXPECT_EQ(Now->Width, 1280u);
    EXPECT_EQ(Now->Height, 1024u);
}

TEST_F(DisplayModesTest, SwitchesToTheNearestRateAndRestores) {
    // 72 is 3 away from 75 and 12 away from 60, so 75 is taken.
    ASSERT_TRUE(platform::SetDisplayMode(800, 600, 72, false)) << platform::DisplayModeError();
    EXPECT_EQ(platform::CurrentDisplayMode(), (TDisplayMode{800, 600, 75}));
    ASSERT_TRUE(platform::SetDisplayMode(640, 480, 0, false));
    EXPECT_EQ(platform::CurrentDisplayMode(), (TDisplayMode{640, 480, 60}));
    // Without a rate the mode in use stays when it has the size.
    ASSERT_TRUE(platform::SetDisplayMode(800, 600, 60, false));
    // Choosing the highest rate would give 75 here.
    ASSERT_TRUE(platform::SetDisplayMode(800, 600, 0, false));
    EXPECT_EQ(platform::CurrentDisplayMode(), (TDisplayMode{800, 600, 60}));

    EXPECT_FALSE(platform::SetDisplayMode(1024, 768, 0, false));
    EXPECT_FALSE(platform::DisplayModeError().empty());
    EXPECT_EQ(platform::CurrentDisplayMode(), (TDisplayMode{800, 600, 60}));

    // The restore goes back to the mode before the first change.
    EXPECT_TRUE(platform::RestoreDisplayMode());
    EXPECT_EQ(platform::CurrentDisplayMode()->Width, 1280u);
    // With the mode already back, a further restore still succeeds, as TearDown's does after this.
    EXPECT_TRUE(platform::RestoreDisplayMode());
}

TEST_F(DisplayModesTest, TemporaryModeEndsWithTheProgram) {
    // The child makes no restoring call of its own in main, and two of these ends are by signal.
    for (const char* How : {"exit", "abort", "term"}) {
        int Status = RunChild(How);
        if (std::strcmp(How, "exit") == 0)
            EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << How;
        else
            EXPECT_TRUE(WIFSIGNALED(Status)) << How;
        std::optional<TDisplayMode> Now = platform::CurrentDisplayMode();
        ASSERT_TRUE(Now);
        EXPECT_EQ(Now->Width, 1280u) << How;
    }
    // A permanent change is what the program leaves.
    EXPECT_EQ(RunChild("permanent"), 0);
    EXPECT_EQ(platform::CurrentDisplayMode(), (TDisplayMode{800, 600, 60}));
    // The child's permanent change stays on the shared server, so the parent puts the size back
    // itself.
    ASSERT_TRUE(platform::SetDisplayMode(1280, 1024, 0, true));
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], ChildMarker) == 0) {
        const std::string How = argv[2];
        // A 2 fails the parent's check in each case: exit and permanent need 0, abort and term
        // need a signal.
        if (!platform::SetDisplayMode(800, 600, 60, How == "permanent")) return 2;
        if (How == "abort") std::abort();
        if (How == "term") raise(SIGTERM);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
