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
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/renovo-fh-XXXXXX";
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern + "/";
    }
    void TearDown() override {
        ClearFaults();
        std::filesystem::remove_all(Folder);
    }
    TFileHandle Create(const std::string& Name) {
        TFileHandle H = InvalidFileHandle;
        EXPECT_EQ(OpenFileHandle(Folder + Name, TFileAccess::ReadWrite, TFileCreation::CreateNew, false, H), 0);
        return H;
    }
    std::string Folder;
};

TEST_F(FileHandle, InterruptedCallsAreRepeatedAndPartialWritesReported) {
    TFileHandle H = Create("a");
    InjectFault({TFaultOp::Write, EINTR, 0, 2, 0, ""});
    std::size_t Moved = 0;
    EXPECT_EQ(WriteFileHandle(H, "hello", 5, Moved), 0);
    EXPECT_EQ(Moved, 5u);
    // A disk that fills up after 3 bytes of the next write.
    InjectFault({TFaultOp::Write, ENOSPC, 1, 1, 3, ""});
    EXPECT_EQ(WriteFileHandle(H, "world", 5, Moved), 0); // the first call is skipped
    EXPECT_EQ(WriteFileHandle(H, "abcdef", 6, Moved), ENOSPC);
    EXPECT_EQ(Moved, 3u);
    EXPECT_EQ(WriteFileHandle(H, "!", 1, Moved), 0); // the fault was used up
    std::int64_t Size = 0;
    EXPECT_EQ(FileHandleSize(H, Size), 0);
    EXPECT_EQ(Size, 14);

    InjectFault({TFaultOp::Read, EINTR, 0, 1, 0, ""});
    ASSERT_EQ(SeekFileHandle(H, 0), 0);
    char Buf[32];
    EXPECT_EQ(ReadFileHandle(H, Buf, sizeof Buf, Moved), 0);
    EXPECT_EQ(std::string(Buf, Moved), "helloworldabc!");
    EXPECT_EQ(CloseFileHandle(H), 0);
    EXPECT_EQ(FaultCalls(TFaultOp::Write), 6); // 2 interrupted + 1, then one call each
}

TEST_F(FileHandle, PathFaultsAndCreation) {
    TFileHandle H = Create("b");
    EXPECT_EQ(CloseFileHandle(H), 0);
    TFileHandle Again = InvalidFileHandle;
    EXPECT_EQ(OpenFileHandle(Folder + "b", TFileAccess::Write, TFileCreation::CreateNew, false, Again), EEXIST);
    EXPECT_EQ(OpenFileHandle(Folder, TFileAccess::Read, TFileCreation::OpenExisting, false, Again), EISDIR);
    InjectFault({TFaultOp::Open, EACCES, 0, -1, 0, "secret"});
    EXPECT_EQ(OpenFileHandle(Folder + "b", TFileAccess::Read, TFileCreation::OpenExisting, true, Again), 0);
    EXPECT_EQ(CloseFileHandle(Again), 0);
    EXPECT_EQ(OpenFileHandle(Folder + "secret", TFileAccess::Write, TFileCreation::CreateNew, false, Again), EACCES);
    EXPECT_EQ(Again, InvalidFileHandle);
    InjectFault({TFaultOp::ReplaceFile, EXDEV, 0, 1, 0, ""});
    EXPECT_EQ(ReplaceFileByRename(Folder + "b", Folder + "c"), EXDEV);
    EXPECT_EQ(ReplaceFileByRename(Folder + "b", Folder + "c"), 0);
    EXPECT_EQ(RemoveFileName(Folder + "c"), 0);
    EXPECT_EQ(RemoveFileName(Folder + "c"), ENOENT);
}

TEST_F(FileHandle, UniqueFilesNeverShareAName) {
    std::string First = Folder + "~data.txt.XXXXXX", Second = First;
    TFileHandle A = InvalidFileHandle, B = InvalidFileHandle;
    ASSERT_EQ(CreateUniqueFile(First, A), 0);
    ASSERT_EQ(CreateUniqueFile(Second, B), 0);
    EXPECT_NE(First, Second);
    EXPECT_TRUE(First.starts_with(Folder + "~data.txt.") && First.size() == Second.size());
    EXPECT_TRUE(std::filesystem::exists(First) && std::filesystem::exists(Second));
    std::size_t Moved = 0;
    EXPECT_EQ(WriteFileHandle(A, "x", 1, Moved), 0); // the handle writes
    EXPECT_EQ(CloseFileHandle(A), 0);
    EXPECT_EQ(CloseFileHandle(B), 0);
    std::string NoPattern = Folder + "plain";
    EXPECT_EQ(CreateUniqueFile(NoPattern, A), EINVAL);
    EXPECT_FALSE(std::filesystem::exists(NoPattern));
}

TEST_F(FileHandle, ALockFileIsHeldByOneHandleAtATime) {
    const std::string Name = Folder + "update.lock";
    TFileHandle First = InvalidFileHandle, Second = InvalidFileHandle;
    ASSERT_EQ(OpenLockFile(Name, First), 0);
    EXPECT_EQ(OpenLockFile(Name, Second), EWOULDBLOCK);
    ASSERT_NE(Second, InvalidFileHandle); // open, waiting for the lock
    EXPECT_EQ(TryLockFile(Second), EWOULDBLOCK);
    CloseLockFile(First);
    EXPECT_EQ(TryLockFile(Second), 0);
    CloseLockFile(Second);
}

TEST_F(FileHandle, PrivateFilesAreTheUsersWhateverTheUmask) {
    const mode_t Old = ::umask(0);
    std::string Name = Folder + "version.txt-XXXXXX";
    TFileHandle H = InvalidFileHandle;
    const int Error = CreatePrivateFile(Name, H);
    ::umask(Old);
    ASSERT_EQ(Error, 0);
    unsigned Mode = 0;
    EXPECT_EQ(FileHandleMode(H, Mode), 0);
    EXPECT_EQ(Mode, 0600u);
    EXPECT_TRUE(Name.starts_with(Folder + "version.txt-") && !Name.ends_with("XXXXXX"));
    EXPECT_EQ(CloseFileHandle(H), 0);
    std::string Missing = Folder + "no/such-XXXXXX";
    EXPECT_EQ(CreatePrivateFile(Missing, H), ENOENT);
    EXPECT_EQ(H, InvalidFileHandle);
}

TEST_F(FileHandle, AFolderLockIsHeldByOneHandleAtATimeAndNeverThroughALink) {
    const std::string Work = Folder + "work";
    std::filesystem::create_directory(Work);
    TFileHandle First = InvalidFileHandle, Second = InvalidFileHandle;
    ASSERT_EQ(OpenFolderLock(Work, false, First), 0);
    EXPECT_EQ(OpenFolderLock(Work, false, Second), EWOULDBLOCK);
    EXPECT_EQ(Second, InvalidFileHandle) << "a refused lock keeps no handle open";
    std::thread Waiter([&] { EXPECT_EQ(OpenFolderLock(Work, true, Second), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CloseLockFile(First);
    Waiter.join();
    CloseLockFile(Second);

    std::filesystem::create_directory_symlink(Work, Folder + "link");
    EXPECT_EQ(OpenFolderLock(Folder + "link", false, First), ENOTDIR);
    EXPECT_EQ(OpenFolderLock(Folder + "missing", false, First), ENOENT);
    EXPECT_EQ(First, InvalidFileHandle);
}

TEST_F(FileHandle, AHandleKeepsItsNameUntilTheNameIsGivenToAnotherFile) {
    const std::string Name = Folder + "update.lock";
    TFileHandle H = InvalidFileHandle;
    ASSERT_EQ(OpenLockFile(Name, H), 0);
    EXPECT_TRUE(FileHandleHasName(H, Name));
    ASSERT_EQ(RemoveFileName(Name), 0);
    EXPECT_FALSE(FileHandleHasName(H, Name));
    TFileHandle Other = Create("update.lock");
    EXPECT_FALSE(FileHandleHasName(H, Name)) << "a new file of the same name";
    EXPECT_TRUE(FileHandleHasName(Other, Name));
    std::filesystem::create_symlink(Name, Folder + "link");
    EXPECT_FALSE(FileHandleHasName(Other, Folder + "link")) << "a link is not the file it names";
    EXPECT_EQ(CloseFileHandle(Other), 0);
    CloseLockFile(H);
}

} // namespace
