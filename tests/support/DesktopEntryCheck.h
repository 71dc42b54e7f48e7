#pragma once

// Checks of a desktop entry file as a desktop reads it: a key's value, and
// what desktop-file-validate (desktop-file-utils) says of the file.

#include <gtest/gtest.h>

#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

// The value of Key in the file's [Desktop Entry] group, as written (escapes kept).
inline std::string DesktopEntryValue(const std::string& FileName, const std::string& Key) {
    std::ifstream File(FileName);
    std::string Line;
    while (std::getline(File, Line))
        if (Line.starts_with(Key + "=")) return Line.substr(Key.size() + 1);
    return {};
}

inline bool DesktopFileValidateInstalled() {
    return access("/usr/bin/desktop-file-validate", X_OK) == 0;
}

// Success when desktop-file-validate finds no error; its report otherwise.
inline ::testing::AssertionResult PassesDesktopFileValidate(const std::string& FileName) {
    if (!DesktopFileValidateInstalled())
        return ::testing::AssertionFailure() << "desktop-file-validate is missing (scripts/setup.sh installs it)";
    int Pipe[2];
    if (pipe(Pipe) != 0) return ::testing::AssertionFailure() << "no pipe";
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    std::string Program = "/usr/bin/desktop-file-validate", File = FileName;
    char* Argv[] = {Program.data(), File.data(), nullptr};
    pid_t Pid = 0;
    const int Error = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv, environ);
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    std::string Output;
    char Buffer[512];
    for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) Output.append(Buffer, static_cast<size_t>(N));
    close(Pipe[0]);
    if (Error != 0) return ::testing::AssertionFailure() << "desktop-file-validate could not be started";
    int Status = 0;
    waitpid(Pid, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Output.find("error:") != std::string::npos)
        return ::testing::AssertionFailure() << FileName << ": " << Output;
    return ::testing::AssertionSuccess();
}

} // namespace test
