#include "platform/ProcessSpawn.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/base/TempFolder.h"

namespace {

using platform::ChildProcess;
using platform::ProcessExit;

ProcessExit RunShell(const std::string& script, const std::string& folder = {}) {
    ChildProcess child;
    int error = child.Start({"sh", "-c", script}, folder);
    EXPECT_EQ(error, 0) << platform::ErrorText(error);
    return child.Wait();
}

TEST(ProcessSpawn, ExitCodesAndSignals) {
    struct Case {
        const char* Script;
        bool Signaled;
        int Code;
    };
    const Case cases[] = {{"exit 0", false, 0},
                          {"exit 1", false, 1},
                          {"exit 2", false, 2},
                          {"exit 255", false, 255},
                          {"kill -9 $$", true, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Script);
        ProcessExit exit = RunShell(c.Script);
        ASSERT_TRUE(exit.Ok);
        EXPECT_EQ(exit.Signaled, c.Signaled);
        EXPECT_EQ(c.Signaled ? exit.Signal : exit.ExitCode, c.Code);
    }
}

TEST(ProcessSpawn, StartFailuresGiveTheError) {
    TTempFolder folder;
    ChildProcess child;
    EXPECT_EQ(child.Start({"/no/such/program"}, {}), ENOENT);
    EXPECT_EQ(child.Start({"no-such-program-on-path"}, {}), ENOENT);
    EXPECT_EQ(child.Start({}, {}), ENOENT);
    EXPECT_EQ(child.Start({"sh", "-c", "exit 0"}, folder / "missing"), ENOENT);
    EXPECT_FALSE(child.Running());
    EXPECT_FALSE(child.Wait().Ok);
}

TEST(ProcessSpawn, ArgumentsAreNotReadByAShell) {
    TTempFolder folder;
    // The argument with blanks, quotes and $ reaches the child as one word.
    std::string tricky = "a b \"c\" $HOME; touch hacked";
    ChildProcess child;
    ASSERT_EQ(child.Start({"sh", "-c", "printf '%s' \"$1\" > arg.txt", "sh", tricky}, folder.Path()), 0);
    ASSERT_TRUE(child.Wait().Ok);
    EXPECT_EQ(ReadAll(folder / "arg.txt"), tricky);
    EXPECT_FALSE(std::filesystem::exists(folder / "hacked"));
}

TEST(ProcessSpawn, ChildGetsFolderNullStreamsAndNoInheritedDescriptors) {
    TTempFolder folder;
    int leaked = dup2(open("/dev/zero", O_RDONLY), 57);
    ASSERT_EQ(leaked, 57);
    ProcessExit exit = RunShell("pwd > pwd.txt; readlink /proc/$$/fd/0 > in.txt; readlink /proc/$$/fd/2 > err.txt;"
                                " [ -e /proc/$$/fd/57 ] && echo yes > leaked.txt; exit 0",
                                folder.Path());
    close(57);
    ASSERT_TRUE(exit.Ok);
    std::string here = folder.Path().substr(0, folder.Path().size() - 1);
    EXPECT_EQ(ReadAll(folder / "pwd.txt"), std::filesystem::canonical(here).string() + "\n");
    EXPECT_EQ(ReadAll(folder / "in.txt"), "/dev/null\n");
    EXPECT_EQ(ReadAll(folder / "err.txt"), "/dev/null\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "leaked.txt"));
}

TEST(ProcessSpawn, DestructorEndsAChildNotWaitedFor) {
    pid_t pid;
    {
        ChildProcess child;
        ASSERT_EQ(child.Start({"sleep", "30"}, {}), 0);
        pid = child.Pid();
    }
    EXPECT_NE(kill(pid, 0), 0);
}

} // namespace
