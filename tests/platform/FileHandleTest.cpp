/*
 * Drives the file handle calls on real files and checks the exact error codes, with system
 * failures injected where a disk would not supply them. An injected fault waits for a matching
 * later call, so the fixture clears faults before and after each test and gives each one a new
 * folder. The later tests cover names and locks: who holds a lock, what a link leads to, and
 * whether a handle still belongs to its name.
 */
#include "platform/os/FileHandle.h"
#include "platform/os/FaultPoints.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace platform;

class FileHandle : public ::testing::Test {
protected:
    void SetUp() override {
        ClearFaults();
        const char* Base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's in Pattern,
        // and the slash added afterwards lets tests append a file name directly.
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/renovo-fh-XXXXXX";
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern + "/";
    }
    void TearDown() override {
        ClearFaults();
        std::filesystem::remove_all(Folder);
    }
    // The name must not exist yet. A failure is recorded without ending the test, which then goes
    // on with InvalidFileHandle.
    TFileHandle Create(const std::string& Name) {
        const Result<TFileHandle> H =
            OpenFileHandle(Folder + Name, TFileAccess::ReadWrite, TFileCreation::CreateNew, TFileOrder::Any);
        EXPECT_TRUE(H) << H.ErrorCode();
        return H.ValueOr(InvalidFileHandle);
    }
    std::string Folder;
};

TEST_F(FileHandle, InterruptedCallsAreRepeatedAndPartialWritesReported) {
    TFileHandle H = Create("a");
    // Both interruptions fall within the one WriteFileHandle call below: it tries three times and
    // the caller just sees 5 bytes written.
    InjectFault({TFaultOp::Write, EINTR, 0, 2, 0, ""});
    EXPECT_EQ(*WriteFileHandle(H, "hello", 5), 5u);
    // A disk that fills up after 3 bytes of the next write.
    InjectFault({TFaultOp::Write, ENOSPC, 1, 1, 3, ""});
    // The skip is counted from the injection, not from the start of the test: three write attempts
    // have already gone by.
    EXPECT_EQ(*WriteFileHandle(H, "world", 5), 5u); // the first call is skipped
    // The first 3 bytes reach the file before the error, and the failure carries that number, so a
    // caller can tell a partial write from one that moved nothing.
    const Result<std::size_t> Full = WriteFileHandle(H, "abcdef", 6);
    ASSERT_FALSE(Full);
    EXPECT_EQ(Full.ErrorCode(), ENOSPC);
    EXPECT_EQ(Full.Failure().Moved, 3u);
    EXPECT_TRUE(WriteFileHandle(H, "!", 1)); // the fault was used up
    // 5 + 5 + 3 + 1, with abc from the failed write included.
    EXPECT_EQ(*FileHandleSize(H), 14);

    InjectFault({TFaultOp::Read, EINTR, 0, 1, 0, ""});
    ASSERT_EQ(SeekFileHandle(H, 0), 0);
    char Buf[32];
    const Result<std::size_t> Read = ReadFileHandle(H, Buf, sizeof Buf);
    ASSERT_TRUE(Read);
    EXPECT_EQ(std::string(Buf, *Read), "helloworldabc!");
    InjectFault({TFaultOp::Read, EIO, 0, 1, 0, ""});
    EXPECT_EQ(ReadFileHandle(H, Buf, sizeof Buf).ErrorCode(), EIO);
    InjectFault({TFaultOp::Size, EIO, 0, 1, 0, ""});
    EXPECT_EQ(FileHandleSize(H).ErrorCode(), EIO);
    EXPECT_EQ(CloseFileHandle(H), 0);
    // Injecting a second fault did not reset the count, and the partial write with its error
    // counts as one call.
    EXPECT_EQ(FaultCalls(TFaultOp::Write), 6); // 2 interrupted + 1, then one call each
}

TEST_F(FileHandle, PathFaultsAndCreation) {
    TFileHandle H = Create("b");
    EXPECT_EQ(CloseFileHandle(H), 0);
    const Result<TFileHandle> Existing =
        OpenFileHandle(Folder + "b", TFileAccess::Write, TFileCreation::CreateNew, TFileOrder::Any);
    EXPECT_EQ(Existing.ErrorCode(), EEXIST);
    EXPECT_EQ(Existing.ErrorPath(), Folder + "b");
    // open(2) lets a folder be opened for reading, so the refusal has to come from OpenFileHandle
    // itself.
    EXPECT_EQ(OpenFileHandle(Folder, TFileAccess::Read, TFileCreation::OpenExisting, TFileOrder::Any).ErrorCode(),
              EISDIR);
    // The last field ties the fault to paths with this text: b still opens, and the fault is left
    // for the file named secret.
    InjectFault({TFaultOp::Open, EACCES, 0, -1, 0, "secret"});
    const Result<TFileHandle> Again =
        OpenFileHandle(Folder + "b", TFileAccess::Read, TFileCreation::OpenExisting, TFileOrder::Sequential);
    ASSERT_TRUE(Again);
    EXPECT_EQ(CloseFileHandle(*Again), 0);
    EXPECT_EQ(
        OpenFileHandle(Folder + "secret", TFileAccess::Write, TFileCreation::CreateNew, TFileOrder::Any).ErrorCode(),
        EACCES);
    InjectFault({TFaultOp::ReplaceFile, EXDEV, 0, 1, 0, ""});
    // A failed rename leaves b in place, which the successful repeat shows. These calls return the
    // error number itself, 0 for success.
    EXPECT_EQ(ReplaceFileByRename(Folder + "b", Folder + "c"), EXDEV);
    EXPECT_EQ(ReplaceFileByRename(Folder + "b", Folder + "c"), 0);
    EXPECT_EQ(RemoveFileName(Folder + "c"), 0);
    EXPECT_EQ(RemoveFileName(Folder + "c"), ENOENT);
}

TEST_F(FileHandle, UniqueFilesNeverShareAName) {
    const std::string Template = Folder + "~data.txt.XXXXXX";
    const Result<TNewFile> A = CreateUniqueFile(Template), B = CreateUniqueFile(Template);
    ASSERT_TRUE(A && B);
    EXPECT_NE(A->Path, B->Path);
    EXPECT_TRUE(A->Path.starts_with(Folder + "~data.txt.") && A->Path.size() == B->Path.size());
    EXPECT_TRUE(std::filesystem::exists(A->Path) && std::filesystem::exists(B->Path));
    EXPECT_EQ(*WriteFileHandle(A->Handle, "x", 1), 1u); // the handle writes
    EXPECT_EQ(CloseFileHandle(A->Handle), 0);
    EXPECT_EQ(CloseFileHandle(B->Handle), 0);
    // Without the X's there is nothing to make unique, so the call must refuse before it creates
    // anything.
    const std::string NoPattern = Folder + "plain";
    EXPECT_EQ(CreateUniqueFile(NoPattern).ErrorCode(), EINVAL);
    EXPECT_FALSE(std::filesystem::exists(NoPattern));
}

TEST_F(FileHandle, ALockFileIsHeldByOneHandleAtATime) {
    const std::string Name = Folder + "update.lock";
    const Result<TFileHandle> First = OpenLockFile(Name), Second = OpenLockFile(Name);
    ASSERT_TRUE(First && Second);
    EXPECT_EQ(TryLockFile(*First), 0);
    // Refused although both handles are in one process: the lock belongs to the open handle,
    // unlike fcntl's record locks, which belong to the process.
    EXPECT_EQ(TryLockFile(*Second), EWOULDBLOCK);
    CloseLockFile(*First);
    EXPECT_EQ(TryLockFile(*Second), 0);
    CloseLockFile(*Second);
    std::filesystem::create_symlink(Name, Folder + "link");
    EXPECT_EQ(OpenLockFile(Folder + "link").ErrorCode(), ELOOP) << "never through a link";
}

TEST_F(FileHandle, PrivateFilesAreTheUsersWhateverTheUmask) {
    // With a umask of 0 nothing is masked out, so the 0600 below must come from the call itself.
    // The umask is shared by the whole process and is put back before an assertion can leave the
    // test.
    const mode_t Old = ::umask(0);
    const Result<TNewFile> Made = CreatePrivateFile(Folder + "version.txt-XXXXXX");
    ::umask(Old);
    ASSERT_TRUE(Made) << Made.ErrorCode();
    EXPECT_EQ(*FileHandleMode(Made->Handle), 0600u);
    EXPECT_TRUE(Made->Path.starts_with(Folder + "version.txt-") && !Made->Path.ends_with("XXXXXX"));
    EXPECT_EQ(CloseFileHandle(Made->Handle), 0);
    const Result<TNewFile> Missing = CreatePrivateFile(Folder + "no/such-XXXXXX");
    EXPECT_EQ(Missing.ErrorCode(), ENOENT);
    EXPECT_TRUE(Missing.ErrorPath().starts_with(Folder + "no/such-") && !Missing.ErrorPath().ends_with("XXXXXX"))
        << "the name tried, not the pattern: " << Missing.ErrorPath();
}

TEST_F(FileHandle, AFolderLockIsHeldByOneHandleAtATimeAndNeverThroughALink) {
    const std::string Work = Folder + "work";
    std::filesystem::create_directory(Work);
    const Result<TFileHandle> First = OpenFolderLock(Work, TLockWait::NoWait);
    ASSERT_TRUE(First);
    EXPECT_EQ(OpenFolderLock(Work, TLockWait::NoWait).ErrorCode(), EWOULDBLOCK);
    TFileHandle Second = InvalidFileHandle;
    // The waiter blocks until First is closed, since the lock is still held by this thread.
    std::thread Waiter([&] {
        const Result<TFileHandle> Waited = OpenFolderLock(Work, TLockWait::Wait);
        EXPECT_TRUE(Waited);
        Second = Waited.ValueOr(InvalidFileHandle);
    });
    // Gives the waiter time to block. If it is slower than that it finds the lock free and the
    // test still passes, so the pause cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CloseLockFile(*First);
    // Second is written by the waiter, so it may be read only after the join.
    Waiter.join();
    CloseLockFile(Second);

    std::filesystem::create_directory_symlink(Work, Folder + "link");
    // ENOTDIR although the link leads to a folder: the link itself is judged. A lock file reached
    // through a link gives ELOOP instead.
    EXPECT_EQ(OpenFolderLock(Folder + "link", TLockWait::NoWait).ErrorCode(), ENOTDIR);
    EXPECT_EQ(OpenFolderLock(Folder + "missing", TLockWait::NoWait).ErrorCode(), ENOENT);
}

TEST_F(FileHandle, AHandleKeepsItsNameUntilTheNameIsGivenToAnotherFile) {
    const std::string Name = Folder + "update.lock";
    const TFileHandle H = *OpenLockFile(Name);
    EXPECT_TRUE(FileHandleHasName(H, Name));
    ASSERT_EQ(RemoveFileName(Name), 0);
    EXPECT_FALSE(FileHandleHasName(H, Name));
    // H is still open, which keeps the removed file alive, so the new file cannot receive its
    // inode number and pass for it.
    TFileHandle Other = Create("update.lock");
    EXPECT_FALSE(FileHandleHasName(H, Name)) << "a new file of the same name";
    EXPECT_TRUE(FileHandleHasName(Other, Name));
    std::filesystem::create_symlink(Name, Folder + "link");
    EXPECT_FALSE(FileHandleHasName(Other, Folder + "link")) << "a link is not the file it names";
    EXPECT_EQ(CloseFileHandle(Other), 0);
    CloseLockFile(H);
}

} // namespace
