#include "frame/uStartup.h"

#include "base/ProgramFolders.h"
#include "base/uProjectInfo.h"
#include "platform/Autostart.h"

#include <gtest/gtest.h>

namespace {

class uStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeTestFolders();
        UnregisterRunAtStartup();
        Entry = platform::AutostartEntryPath(GetProjectInfo(piInternalName));
        ASSERT_FALSE(Entry.empty());
    }
    void TearDown() override { UnregisterRunAtStartup(); }

    std::string ExecLine() {
        std::string Text = ReadAll(Entry);
        std::size_t At = Text.find("\nExec=");
        if (At == std::string::npos) return {};
        At += 6;
        return Text.substr(At, Text.find('\n', At) - At);
    }
    std::string Entry;
};

TEST_F(uStartupTest, EmptyParametersStartMinimized) {
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_TRUE(RegisterRunAtStartup());
    EXPECT_TRUE(IsRunAtStartup());
    EXPECT_EQ(ExecLine(), "\"" + ExeFileName + "\" -Minimized");
}

TEST_F(uStartupTest, OwnParametersAreQuotedOneByOne) {
    EXPECT_TRUE(RegisterRunAtStartup("-AutoUpdate"));
    EXPECT_EQ(ExecLine(), "\"" + ExeFileName + "\" -AutoUpdate");
    EXPECT_TRUE(RunAtStartupAction(1, "-Log \"a b\" $(id)"));
    EXPECT_EQ(ExecLine(), "\"" + ExeFileName + "\" -Log \"a b\" \"\\\\$(id)\"");
}

TEST_F(uStartupTest, UnregisterWithoutEntryChangesNothing) {
    EXPECT_FALSE(UnregisterRunAtStartup());
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_TRUE(RegisterRunAtStartup());
    EXPECT_TRUE(UnregisterRunAtStartup());
    EXPECT_FALSE(IsRunAtStartup());
    EXPECT_FALSE(RunAtStartupAction(3, {}));
}

} // namespace
