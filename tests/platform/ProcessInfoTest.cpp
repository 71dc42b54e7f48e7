/*
 * Compares what the platform layer reports about the running process with what /proc, the C
 * library and std::filesystem say, and checks the clocks. One test runs a copy of this test
 * program as a child and replaces the copy's file; the disabled test is that child's side, and the
 * two meet through environment variables and a signal file. Tests that change HOME or the creation
 * mask put the old value back.
 */
#include "platform/os/ProcessInfo.h"
#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ProcessInfo, ProgramFolderAndEnvironment) {
    EXPECT_EQ(platform::ProcessFileName(), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(platform::CurrentFolder(), fs::current_path().string());
    ::setenv("PROCESS_INFO_TEST", "x=1", 1);
    // The value itself holds "=", so a lookup has to split an entry at its first one only.
    auto Entries = platform::EnvironmentEntries();
    ASSERT_TRUE(Entries.has_value());
    EXPECT_NE(std::find(Entries->begin(), Entries->end(), "PROCESS_INFO_TEST=x=1"), Entries->end());
    EXPECT_EQ(platform::EnvironmentVariable("PROCESS_INFO_TEST"), "x=1");
    ::unsetenv("PROCESS_INFO_TEST");
    EXPECT_FALSE(platform::EnvironmentVariable("PROCESS_INFO_TEST").has_value());
    EXPECT_EQ(platform::UserId(), ::getuid());
}

TEST(ProcessInfo, HomeFolderFallsBackToTheUserDatabase) {
    const char* Saved = std::getenv("HOME");
    // Copied because the setenv calls below may invalidate the pointer getenv gave.
    std::string Home = Saved ? Saved : "";
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(platform::HomeFolder(), "/home/someone");
    ::setenv("HOME", "relative", 1);
    // A relative HOME is not accepted; the result is then an absolute path or empty.
    std::string FromDatabase = platform::HomeFolder();
    EXPECT_TRUE(FromDatabase.empty() || FromDatabase.front() == '/') << FromDatabase;
    EXPECT_NE(FromDatabase, "relative");
    Saved ? ::setenv("HOME", Home.c_str(), 1) : ::unsetenv("HOME");
}

// The child side of the test below: reports its program file once its file has been replaced.
TEST(ProcessInfoChild, DISABLED_ReportAfterReplacement) {
    const char* Signal = std::getenv("PROCESS_INFO_SIGNAL");
    const char* Output = std::getenv("PROCESS_INFO_OUTPUT");
    ASSERT_TRUE(Signal && Output);
    // Waits up to about 10 s (1000 times 10 ms).
    for (int I = 0; I < 1000 && !fs::exists(Signal); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The temporary stream is closed at the end of this statement, so the text is written before
    // the child exits.
    std::ofstream(Output) << platform::ProcessFileName();
}

TEST(ProcessInfo, ProgramFileReplacedWhileRunningKeepsItsName) {
    std::string Pattern = (fs::temp_directory_path() / "process-info-XXXXXX").string();
    // mkdtemp writes the final name into Pattern, so Folder may be taken only afterwards.
    ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
    const fs::path Folder = Pattern;
    const std::string Program = (Folder / "program").string();
    fs::copy_file("/proc/self/exe", Program);
    fs::permissions(Program, fs::perms::owner_all);
    const std::string Signal = (Folder / "go").string(), Output = (Folder / "out").string();
    pid_t Child = ::fork();
    if (Child == 0) {
        ::setenv("PROCESS_INFO_SIGNAL", Signal.c_str(), 1);
        ::setenv("PROCESS_INFO_OUTPUT", Output.c_str(), 1);
        ::execl(Program.c_str(), Program.c_str(), "--gtest_filter=ProcessInfoChild.DISABLED_ReportAfterReplacement",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Replace the file the way an update does: a new file renamed over it.
    fs::copy_file("/proc/self/exe", Folder / "new");
    // Linux adds " (deleted)" to the /proc/self/exe link of a program whose file was replaced; the
    // name reported must come without it.
    fs::rename(Folder / "new", Program);
    // Created only after the rename, so that the child reports on the replaced file.
    std::ofstream(Signal) << "";
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    // A failed exec would give 127 here.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    std::ifstream In(Output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), Program);
    fs::remove_all(Folder);
}

TEST(Clock, MonotonicAndTimeStampCounters) {
    EXPECT_EQ(platform::MonotonicFrequency(), 1000000000);
    std::uint64_t A = platform::MonotonicNanoseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::uint64_t B = platform::MonotonicNanoseconds();
    // The sleep lasts at least 2 ms, which is 2000000 ns.
    EXPECT_GE(B - A, 2000000u);
    // The added 1 allows for the two clocks being read at slightly different moments.
    EXPECT_LE(platform::TickCountMilliseconds(), platform::MonotonicNanoseconds() / 1000000 + 1);
#if defined(__x86_64__)
    std::uint64_t T1 = platform::ReadTimeStampCounter();
    std::uint64_t T2 = platform::ReadTimeStampCounter();
    EXPECT_GT(T2, T1);
#endif
}

TEST(ProcessInfo, TheFileCreationMaskIsReadWithoutChangingIt) {
    const mode_t Old = ::umask(027);
    // Asked twice, since a first call that altered the mask would show in the second. The last
    // umask call restores the old mask and returns the one in force until then.
    EXPECT_EQ(platform::FileCreationMask(), 027u);
    EXPECT_EQ(platform::FileCreationMask(), 027u);
    EXPECT_EQ(::umask(Old), 027u);
}
