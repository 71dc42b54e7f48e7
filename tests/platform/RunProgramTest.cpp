// Starting an application's program as the desktop starts programs: whatever its kind, an
// executable file runs itself in its own folder with its arguments; everything else goes to the
// opener.

#include "platform/os/Shell.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class RunProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string Opener = Folder / "opener.sh";
        WriteAll(Opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + Folder / "opened" + "'\n");
        fs::permissions(Opener, fs::perms::owner_all);
        platform::SetShellOpener(Opener);
    }
    void TearDown() override { platform::SetShellOpener({}); }

    std::string Make(const std::string& Name, const std::string& Text, bool Executable) {
        const std::string Path = Folder / Name;
        WriteAll(Path, Text);
        fs::permissions(Path, Executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return Path;
    }

    TTempFolder Folder;
};

// Each program writes the folder it runs in and its arguments to "ran" beside it.
TEST_F(RunProgram, ExecutableFilesOfEveryKindRunInTheirOwnFolder) {
    const std::string Report = "pwd >ran; for a in \"$@\"; do echo \"$a\" >>ran; done\n";
    struct TCase {
        const char* Name;
        std::string Text;
    } Cases[] = {{"tool.sh", "#!/bin/sh\n" + Report},
                 {"greet.py", "#!/usr/bin/env sh\n" + Report},
                 {"noextension", "#!/bin/sh\n" + Report},
                 {"sub dir/with space", "#!/bin/sh\n" + Report}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        fs::create_directories(fs::path(Folder / C.Name).parent_path());
        const std::string Program = Make(C.Name, C.Text, true);
        const std::string Dir = fs::path(Program).parent_path().string();
        EXPECT_TRUE(platform::IsExecutableFile(Program));
        EXPECT_EQ(platform::RunProgramAndWait(Program, {"-x", "a b"}), 0);
        EXPECT_EQ(ReadAll(Dir + "/ran"), Dir + "\n-x\na b\n");
        fs::remove(Dir + "/ran");
    }
    EXPECT_FALSE(fs::exists(Folder / "opened"));
}

TEST_F(RunProgram, ABinaryGivenByARelativeNameRunsInItsFolder) {
    fs::create_directories(Folder / "bin");
    fs::copy_file("/bin/sh", Folder / "bin/shell");
    const fs::path Was = fs::current_path();
    fs::current_path(Folder.Path());
    EXPECT_EQ(platform::RunProgramAndWait("bin/shell", {"-c", "pwd >here"}), 0);
    fs::current_path(Was);
    EXPECT_EQ(ReadAll(Folder / "bin/here"), Folder / "bin\n");
}

// A document, and a file whose execute bit the system cannot act on (no interpreter line), go to
// the opener as its one argument; a missing file too, which the opener reports.
TEST_F(RunProgram, WhatTheSystemCannotExecuteGoesToTheOpener) {
    const std::string Notes = Make("notes.txt", "#!/bin/sh\ntouch ran\n", false);
    const std::string Marked = Make("marked.txt", "just text\n", true);
    EXPECT_FALSE(platform::IsExecutableFile(Notes));
    EXPECT_EQ(platform::RunProgramAndWait(Notes, {"ignored"}), 0);
    EXPECT_EQ(platform::RunProgramAndWait(Marked, {}), 0);
    EXPECT_EQ(platform::RunProgramAndWait(Folder / "missing", {}), 0);
    EXPECT_EQ(ReadAll(Folder / "opened"), Notes + "\n" + Marked + "\n" + Folder / "missing\n");
    EXPECT_FALSE(fs::exists(Folder / "ran"));
    // A folder is no program either.
    EXPECT_FALSE(platform::IsExecutableFile(Folder.Path()));
}

} // namespace
