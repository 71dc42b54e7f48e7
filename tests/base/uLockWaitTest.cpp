// The wait for a lock another holder has: it ends once the lock is let go, after its limit, or at
// the program's end after the end's short share (spent once for every wait at the end).

#include "base/uLockWait.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class TWhen { LetGo, NeverLetGo, EndBefore, EndDuring };

struct TLockCase {
    const char* Name;
    TWhen When;
    TLockWaitResult Expected;
    std::chrono::milliseconds AtLeast, AtMost;
};

class LockWait : public ::testing::TestWithParam<TLockCase> {};

TEST_P(LockWait, EndsAsItsCaseSays) {
    const TLockCase& Case = GetParam();
    platform::ProgramEnd().Reset();
    TTempFolder Folder;
    const std::string Path = Folder.Path() + "held.lock";
    platform::TFileHandle Holder = *platform::OpenLockFile(Path);
    ASSERT_EQ(platform::TryLockFile(Holder), 0);
    if (Case.When == TWhen::EndBefore) platform::ProgramEnd().Cancel();
    std::thread Other([&] {
        std::this_thread::sleep_for(300ms);
        if (Case.When == TWhen::LetGo) platform::CloseLockFile(std::exchange(Holder, platform::InvalidFileHandle));
        if (Case.When == TWhen::EndDuring) platform::ProgramEnd().CancelFromSignal();
    });
    platform::TFileHandle Handle = platform::InvalidFileHandle;
    const auto Start = Clock::now();
    const TLockWaitResult Result = LockFileWaiting(Path, Handle, {1500, 400});
    const auto Took = Clock::now() - Start;
    Other.join();
    EXPECT_EQ(Result, Case.Expected);
    EXPECT_EQ(Handle != platform::InvalidFileHandle, Case.Expected == TLockWaitResult::Locked);
    EXPECT_GE(Took, Case.AtLeast);
    EXPECT_LE(Took, Case.AtMost);
    platform::CloseLockFile(Handle);
    platform::CloseLockFile(Holder);
    platform::ProgramEnd().Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockWait,
    ::testing::Values(TLockCase{"LetGo", TWhen::LetGo, TLockWaitResult::Locked, 250ms, 1400ms},
                      TLockCase{"NeverLetGo", TWhen::NeverLetGo, TLockWaitResult::TimedOut, 1450ms, 5000ms},
                      TLockCase{"EndBefore", TWhen::EndBefore, TLockWaitResult::CutByEnd, 350ms, 1400ms},
                      TLockCase{"EndDuring", TWhen::EndDuring, TLockWaitResult::CutByEnd, 650ms, 1400ms}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Every wait at the end shares one short bound: a second wait does not wait again in full.
TEST(LockWaitAtTheEnd, TheEndsShareIsSpentOnce) {
    platform::ProgramEnd().Reset();
    TTempFolder Folder;
    const std::string Path = Folder.Path() + "held.lock";
    platform::TFileHandle Holder = *platform::OpenLockFile(Path);
    ASSERT_EQ(platform::TryLockFile(Holder), 0);
    platform::ProgramEnd().Cancel();
    const auto Start = Clock::now();
    platform::TFileHandle Handle = platform::InvalidFileHandle;
    EXPECT_EQ(LockFileWaiting(Path, Handle, {10000, 600}), TLockWaitResult::CutByEnd);
    EXPECT_EQ(LockFileWaiting(Path, Handle, {10000, 600}), TLockWaitResult::CutByEnd);
    EXPECT_LT(Clock::now() - Start, 1100ms);
    platform::CloseLockFile(Holder);
    platform::ProgramEnd().Reset();
}

// A lock nobody holds is taken at once; a path that cannot be a lock file fails with its cause.
TEST(LockWaitAtOnce, AFreeLockIsTakenAndABadPathFails) {
    TTempFolder Folder;
    platform::TFileHandle Handle = platform::InvalidFileHandle;
    EXPECT_EQ(LockFileWaiting(Folder.Path() + "free.lock", Handle, {1000, 100}), TLockWaitResult::Locked);
    platform::CloseLockFile(Handle);
    int Error = 0;
    EXPECT_EQ(LockFileWaiting(Folder.Path() + "missing/x.lock", Handle, {1000, 100}, &Error), TLockWaitResult::Failed);
    EXPECT_EQ(Error, ENOENT);
    EXPECT_EQ(Handle, platform::InvalidFileHandle);
}

} // namespace
