// The install's commit and undo in-process, through the fault points: a table of faults of the
// renames and hard links, each also with the install killed before each of its changes in turn (in
// a forked child, as a crash would end it) and the interrupted install finished afterwards. Every
// run leaves the application folder wholly as it was or wholly the new version, byte for byte.

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/os/FaultPoints.h"
#include "platform/os/FileHandle.h"
#include "renovo/uInstall.h"
#include "renovo/uRunWait.h"
#include "tests/renovo/RenovoRun.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::TFault;
using platform::TFaultOp;
using renovo_test::Snapshot;

enum class TWhole { Old, New };

class InstallTransaction : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ClearFaults();
        // The new version: changed files, a new folder, a folder where a file was, a file where a
        // folder was, and a link.
        WriteAll(Package + "app", "new program");
        WriteAll(Package + "version.txt", "1.3.0.0\n");
        WriteAll(Package + "lib/x.so", "new library");
        WriteAll(Package + "data.txt", "new data");
        WriteAll(Package + "sub/new.txt", "new file");
        WriteAll(Package + "conf/app.ini", "[Options]\n");
        WriteAll(Package + "share", "now a file");
        fs::create_symlink("x.so", Package + "lib/current");
        MakeOld();
        Old = Snapshot(App);
        ASSERT_TRUE(Install());
        New = Snapshot(App);
        ASSERT_NE(New, Old);
        ASSERT_EQ(New.at("~app_1.2.3.4"), "old program");
    }
    void TearDown() override { platform::ClearFaults(); }

    void MakeOld() {
        fs::remove_all(App);
        WriteOld();
    }

    // The old version's entries, into a folder without them.
    void WriteOld() {
        WriteAll(App + "app", "old program");
        WriteAll(App + "version.txt", "1.2.3.4\n");
        WriteAll(App + "lib/x.so", "old library");
        WriteAll(App + "data.txt", "old data");
        WriteAll(App + "conf", "a file");
        WriteAll(App + "share/readme", "a folder");
    }

    bool Install() {
        const TPackage Unpacked{"App", "http://updates.example.invalid/app.zip", [&](const std::string& Folder) {
                                    fs::copy(Package, Folder,
                                             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                                    return true;
                                }};
        return InstallPackage(Unpacked, App + "app", App + "~app_1.2.3.4");
    }

    // The install in a forked child that is killed at its Step-th change (0: never): true when it
    // was killed, else Installed tells its result.
    bool InstallKilledAt(int Step, bool& Installed) {
        const pid_t Child = fork();
        if (Child == 0) {
            platform::KillAtInstallChange(Step);
            _exit(Install() ? 0 : 1);
        }
        int Status = 0;
        EXPECT_EQ(waitpid(Child, &Status, 0), Child);
        Installed = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
        return WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL;
    }

    // What the application folder is now: wholly old, wholly new, or neither (a failure).
    std::optional<TWhole> Whole() {
        const std::map<std::string, std::string> Now = Snapshot(App);
        if (Now == Old) return TWhole::Old;
        if (Now == New) return TWhole::New;
        ADD_FAILURE() << "the application is mixed:\n" << testing::PrintToString(Now);
        return std::nullopt;
    }

    bool Staged() { return fs::exists(InstallStagingFolder(App + "app")); }

    // An install whose wait for the disk fails, the Skip+1-th of those for a folder that PathPart
    // matches: it installs nothing, says why once and leaves no staging folder.
    void ExpectAFailedWaitLeavesItOld(int Skip, const std::string& PathPart) {
        platform::ClearFaults();
        platform::InjectFault(Below({TFaultOp::Sync, EIO, Skip, 1, 0, PathPart}));
        Messages.Posted.clear();
        EXPECT_FALSE(Install());
        platform::ClearFaults();
        EXPECT_EQ(Messages.Posted.size(), 1u);
        for (const TPostedMessage& M : Messages.Posted)
            EXPECT_NE(M.Text.find("Input/output error"), std::string::npos) << M.Text;
        EXPECT_EQ(Whole(), TWhole::Old);
        EXPECT_FALSE(Staged());
    }

    // The old version, with Mount (a folder of the application that is a mount) emptied and kept.
    void MakeOldAround(const std::string& Mount) {
        for (const auto& Entry : fs::directory_iterator(App))
            if (Entry.path() != Mount) fs::remove_all(Entry.path());
        for (const auto& Entry : fs::directory_iterator(Mount)) fs::remove_all(Entry.path());
        WriteOld();
    }

    // The fault's path part matched below the test's folder.
    TFault Below(TFault Fault) const {
        Fault.Below = Root.Path();
        return Fault;
    }

    TTempFolder Root;
    const std::string App = Root / "apps/app/";
    const std::string Package = Root / "package/";
    std::map<std::string, std::string> Old, New;
    TMessageScript Messages;
};

// A fault of the renames or links into or out of the staging folder.
TFault Fault(TFaultOp Op, int Error, int Skip, int Times, const std::string& PathPart = "~app.install") {
    return {Op, Error, Skip, Times, 0, PathPart};
}

TEST_F(InstallTransaction, EveryFaultAndEveryKillLeavesTheApplicationWhole) {
    struct TCase {
        const char* Name;
        std::optional<TFault> DuringInstall;
        std::optional<TFault> DuringRecovery;
        TWhole Unkilled; // the install that ran to its end (after the run that finished it, if stuck)
        bool Stuck;      // that install could be neither completed nor undone
    };
    const TCase Cases[] = {
        {"no fault", {}, {}, TWhole::New, false},
        {"the first rename of the commit fails", Fault(TFaultOp::Rename, EXDEV, 0, 1), {}, TWhole::Old, false},
        {"a middle rename of the commit fails", Fault(TFaultOp::Rename, EXDEV, 3, 1), {}, TWhole::Old, false},
        {"the program's rename, the last, fails",
         Fault(TFaultOp::Rename, EXDEV, 0, 1, "~app.install/files/app"),
         {},
         TWhole::Old,
         false},
        {"no hard links", Fault(TFaultOp::Link, EPERM, 0, -1), {}, TWhole::New, false},
        {"renames keep failing in the commit and its undo",
         Fault(TFaultOp::Rename, EPERM, 1, -1),
         {},
         TWhole::New,
         true},
        {"the recovery's renames fail", {}, Fault(TFaultOp::Rename, EXDEV, 0, 1), TWhole::New, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        int OldAfterKill = 0, NewAfterKill = 0;
        for (int Step = 1;; ++Step) {
            SCOPED_TRACE("killed at change " + std::to_string(Step));
            ASSERT_LT(Step, 80) << "the install was still killed";
            MakeOld();
            platform::ClearFaults();
            if (C.DuringInstall) platform::InjectFault(Below(*C.DuringInstall));
            bool Installed = false;
            const bool Killed = InstallKilledAt(Step, Installed);
            platform::ClearFaults();
            if (!Killed) {
                EXPECT_EQ(Installed, C.Unkilled == TWhole::New && !C.Stuck);
                EXPECT_EQ(Staged(), C.Stuck);
            }
            // A later run finishes what is left: with the case's fault, then, when that is stuck, without.
            if (C.DuringRecovery) platform::InjectFault(Below(*C.DuringRecovery));
            TRecovery Outcome = TRecovery::Nothing;
            const bool Finished = FinishInterruptedInstall(App + "app", &Outcome, "App");
            platform::ClearFaults();
            if (!Finished) {
                EXPECT_TRUE(Killed || C.Stuck);
                EXPECT_TRUE(FinishInterruptedInstall(App + "app", &Outcome, "App"));
            }
            EXPECT_FALSE(Staged());
            const std::optional<TWhole> After = Whole();
            if (!Killed) {
                EXPECT_EQ(After, C.Unkilled);
                break;
            }
            ++(After == TWhole::New ? NewAfterKill : OldAfterKill);
        }
        // Killed before the list of entries was written, the install is removed; after, completed.
        EXPECT_GT(OldAfterKill, 0);
        if (!C.DuringRecovery) {
            EXPECT_GT(NewAfterKill, 0);
        }
    }
}

// The waits for the disk, one for the staged files and one for the commit's renames: a staging
// whose wait fails installs nothing, and a commit whose wait fails is undone, so no install is
// said to be done that may not be on the disk.
TEST_F(InstallTransaction, AFailedWaitForTheDiskLeavesTheApplicationOld) {
    for (const int Skip : {0, 1}) {
        SCOPED_TRACE(Skip == 0 ? "the staging's" : "the commit's");
        MakeOld();
        ExpectAFailedWaitLeavesItOld(Skip, "~app.install/");
    }
}

// The list of entries tells its version: a list of an older build (without the line) is completed
// as today's, one of a version this build does not know changes nothing and says so.
TEST_F(InstallTransaction, AListOfAnotherVersionIsLeftAsItIs) {
    const std::string Staging = InstallStagingFolder(App + "app");
    const auto Interrupted = [&](const std::string& VersionLine) {
        MakeOld();
        fs::create_directories(Staging + "files");
        fs::copy(Package + "data.txt", Staging + "files/data.txt");
        WriteAll(Staging + "manifest", "Renovo install\n" + VersionLine + "p\tapp\t~app_1.2.3.4\nf\tdata.txt\n");
    };
    for (const char* Line : {"", "v\t1\n"}) {
        SCOPED_TRACE(Line);
        Interrupted(Line);
        TRecovery Outcome = TRecovery::Nothing;
        EXPECT_TRUE(FinishInterruptedInstall(App + "app", &Outcome, "App"));
        EXPECT_EQ(Outcome, TRecovery::Completed);
        EXPECT_EQ(ReadAll(App + "data.txt"), "new data");
        EXPECT_FALSE(Staged());
    }
    Interrupted("v\t2\n");
    const std::map<std::string, std::string> Before = Snapshot(Root / "apps/");
    Messages.Posted.clear();
    TRecovery Outcome = TRecovery::Nothing;
    EXPECT_FALSE(FinishInterruptedInstall(App + "app", &Outcome, "App"));
    EXPECT_EQ(Outcome, TRecovery::Failed);
    EXPECT_EQ(Snapshot(Root / "apps/"), Before);
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_EQ(Messages.Posted[0].Level, mlError);
    EXPECT_NE(Messages.Posted[0].Text.find("could neither be completed nor undone"), std::string::npos);
    EXPECT_NE(Messages.Posted[0].Text.find("of a version this build does not know; nothing was changed"),
              std::string::npos);
}

} // namespace

namespace {

// A mount table that can not be read: a package that would move a folder aside (share/ becomes a
// file) is refused before anything moves, in one message that names the application and the
// cause; one that moves no folder aside installs.
TEST_F(InstallTransaction, AnUnreadableMountTableRefusesOnlyWhereAFolderWouldMove) {
    MakeOld();
    Messages.Posted.clear();
    platform::InjectFault({TFaultOp::Open, EACCES, 0, -1, 0, "mountinfo"});
    EXPECT_FALSE(Install());
    EXPECT_EQ(Whole(), TWhole::Old);
    EXPECT_FALSE(Staged());
    ASSERT_EQ(Messages.Posted.size(), 1u);
    const std::string Said = ReplaceParams(Messages.Posted[0].Text, Messages.Posted[0].Params);
    EXPECT_NE(Said.find("The package 'http://updates.example.invalid/app.zip' of 'App' is not installed: the folder '" +
                        App +
                        "share/', which the package replaces, would be moved aside, and the mount table "
                        "'/proc/self/mountinfo' can not be read (Error Code 13 - Permission denied) to tell whether "
                        "it holds a mount; nothing was changed."),
              std::string::npos)
        << Said;

    fs::remove(Package + "share");
    WriteAll(Package + "share/readme", "a folder");
    Messages.Posted.clear();
    EXPECT_TRUE(Install());
    EXPECT_TRUE(Messages.Posted.empty());
    EXPECT_EQ(ReadAll(App + "app"), "new program");
    EXPECT_EQ(ReadAll(App + "conf/app.ini"), "[Options]\n") << "a file that a folder replaces needs no mount table";
}

// A program whose folder can not be locked (a file stands where the folder would be) is said in
// one message that names the application, the package and the cause.
TEST_F(InstallTransaction, AnUpdateLockThatCanNotBeTakenIsSaidNamingTheApplication) {
    WriteAll(Root / "plain", "a file");
    Messages.Posted.clear();
    TUpdateLock Lock;
    EXPECT_FALSE(Lock.Acquire(Root / "plain/app", "App", "http://updates.example.invalid/app.zip"));
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_EQ(ReplaceParams(Messages.Posted[0].Text, Messages.Posted[0].Params),
              "'App': the update from 'http://updates.example.invalid/app.zip' can not be locked: Error Code 20 - "
              "Not a directory at '" +
                  Root / "plain/" + "'; nothing was changed.");
    EXPECT_EQ(ReadAll(Root / "plain"), "a file");
}

// Folders made for a lock go with it: also when the folder could be made only in part (the disk
// fails inside a folder made for it; the lock then holds the nearest folder, so the refusal comes
// from the install), and when the folder made can not be locked.
TEST_F(InstallTransaction, FoldersMadeForALockGoWithTheLock) {
    const struct {
        const char* What;
        platform::TFault Fault;
        bool Locked;
    } Cases[] = {
        {"made in part", {TFaultOp::MakeFolder, ENOSPC, 0, 1, 0, "/b", Root.Path()}, true},
        {"made, then not locked", {TFaultOp::Lock, EIO, 0, 1, 0, "/new/a/b", Root.Path()}, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        platform::ClearFaults();
        Messages.Posted.clear();
        platform::InjectFault(C.Fault);
        {
            TUpdateLock Lock;
            EXPECT_EQ(Lock.Acquire(Root / "new/a/b/app", "App"), C.Locked);
            if (C.Locked) {
                EXPECT_TRUE(fs::is_directory(Root / "new/a"));
                EXPECT_FALSE(fs::exists(Root / "new/a/b"));
            } else {
                ASSERT_EQ(Messages.Posted.size(), 1u);
                EXPECT_EQ(ReplaceParams(Messages.Posted[0].Text, Messages.Posted[0].Params),
                          "'App': the update of '" + Root / "new/a/b/app" +
                              "' can not be locked: Error Code 5 - Input/output error at '" + Root / "new/a/b/" +
                              "'; nothing was changed.");
            }
        }
        platform::ClearFaults();
        EXPECT_FALSE(fs::exists(Root / "new")) << "the folders made for the lock stay behind";
    }
}

// A run that waits for the lock of a folder that the holder made for its lock, and removes when it
// ends, locks the folder that is there afterwards (made again), never the one removed.
TEST_F(InstallTransaction, ARunWaitingForALockHoldsTheFolderThatIsThere) {
    const std::string Program = Root / "new/app";
    const std::string Ended = Root / "first-ended";
    // The first holds the lock of the folder it made, held where it is about to remove it.
    const pid_t First = fork();
    if (First == 0) {
        {
            TUpdateLock Lock;
            if (!Lock.Acquire(Program, "App")) _exit(2);
            platform::StopAtInstallChange(1);
        }
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(First, &Status, WUNTRACED), First);
    ASSERT_TRUE(WIFSTOPPED(Status));
    const pid_t Second = fork();
    if (Second == 0) {
        int Error = 0;
        {
            TUpdateLock Lock;
            if (!Lock.Acquire(Program, "App")) _exit(2);
            while (!fs::exists(Ended)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Held by this lock, a second handle of this process is refused.
            const platform::Result<platform::TFileHandle> Fd =
                platform::OpenFolderLock(Root / "new", platform::TLockWait::NoWait);
            Error = Fd.ErrorCode();
            if (Fd) platform::CloseLockFile(*Fd);
        }
        _exit(Error == EWOULDBLOCK ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(First, SIGCONT), 0);
    ASSERT_EQ(waitpid(First, &Status, 0), First);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    WriteAll(Ended, "");
    ASSERT_EQ(waitpid(Second, &Status, 0), Second);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the second run holds a folder that is gone";
    EXPECT_FALSE(fs::exists(Root / "new")) << "the second run's folder goes with its lock";
}

// A program path through a link that leads nowhere is said as such, naming the link and where it
// leads, and nothing is made where it points.
TEST_F(InstallTransaction, AProgramThroughADanglingLinkIsSaidAsOne) {
    fs::create_directories(Root / "x");
    fs::create_symlink(Root / "gone", Root / "x/app");
    Messages.Posted.clear();
    TUpdateLock Lock;
    EXPECT_FALSE(Lock.Acquire(Root / "x/app/app", "App", "http://updates.example.invalid/app.zip"));
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_EQ(ReplaceParams(Messages.Posted[0].Text, Messages.Posted[0].Params),
              "'App': the update from 'http://updates.example.invalid/app.zip' can not be locked: '" + Root / "x/app" +
                  "' is a link to '" + Root / "gone" + "', which does not exist; nothing was changed.");
    EXPECT_FALSE(fs::exists(Root / "gone"));
}

// A stop while a package is staged ends the staging at once: the files not yet checked are never
// opened, nothing is installed and no staging folder stays.
TEST_F(InstallTransaction, AStopCutsTheStagingShort) {
    MakeOld();
    constexpr int Files = 2000;
    for (int I = 0; I < Files; ++I) WriteAll(Package + "many/" + std::to_string(I), "x");
    platform::ClearFaults();
    // The stop comes once the staging has opened its first files.
    SetRunStopTest(
        [] { return platform::FaultCalls(TFaultOp::Sync) > 0 || platform::FaultCalls(TFaultOp::Open) > 20; });
    const bool Installed = Install();
    SetRunStopTest(nullptr);
    RunCancel().Reset();
    EXPECT_FALSE(Installed);
    EXPECT_LT(platform::FaultCalls(TFaultOp::Sync), Files / 2) << "the staging went on after the stop";
    EXPECT_EQ(Whole(), TWhole::Old);
    EXPECT_FALSE(Staged());
}

} // namespace

namespace {

// Writes Text into the file Path of /proc (a user namespace's maps).
bool WriteProcFile(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path);
    Out << Text;
    Out.close();
    return static_cast<bool>(Out);
}

// Makes the calling process (single-threaded: a forked child) a mount namespace of its own, with a
// user namespace for an ordinary user, and mounts a tmpfs at Folder. False when the system does
// not allow it.
bool MountTmpfsInOwnNamespace(const std::string& Folder) {
    const uid_t Uid = geteuid();
    const gid_t Gid = getegid();
    if (unshare(Uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (Uid != 0 && !(WriteProcFile("/proc/self/setgroups", "deny") &&
                      WriteProcFile("/proc/self/uid_map", std::to_string(Uid) + " " + std::to_string(Uid) + " 1") &&
                      WriteProcFile("/proc/self/gid_map", std::to_string(Gid) + " " + std::to_string(Gid) + " 1")))
        return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=1m") == 0;
}

// Runs Body in a forked child (single-threaded, so it may make namespaces) with a tmpfs at Folder
// in a mount namespace of its own; a failure in the child fails the test. Skipped, saying Skipped,
// where the system allows no such mount.
template <class TBody> void InChildWithTmpfsAt(const std::string& Folder, const char* Skipped, TBody Body) {
    const pid_t Child = fork();
    if (Child == 0) {
        if (!MountTmpfsInOwnNamespace(Folder)) _exit(77);
        Body();
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    if (WEXITSTATUS(Status) == 77) GTEST_SKIP() << Skipped;
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "see the failures above";
}

// The package writes into lib/, a tmpfs: what goes there is staged on it. Killed before each change
// in turn, the install is completed or removed by the next run (with the staging folder on the
// mount), and the application is wholly old or wholly new, the files on the mount included.
TEST_F(InstallTransaction, AnInstallOntoAMountIsWholeAfterEveryKill) {
    const std::string Lib = App + "lib";
    MakeOld();
    InChildWithTmpfsAt(Lib, "no mount namespace here, so no mount to install onto", [&] {
        int OldAfterKill = 0, NewAfterKill = 0;
        bool Left = false;
        for (int Step = 1; Step < 100 && !testing::Test::HasFailure(); ++Step) {
            SCOPED_TRACE("killed at change " + std::to_string(Step));
            MakeOldAround(Lib);
            bool Installed = false;
            const bool Killed = InstallKilledAt(Step, Installed);
            Left = Left || fs::exists(Lib + "/~app.install/files/lib/x.so");
            TRecovery Outcome = TRecovery::Nothing;
            EXPECT_TRUE(FinishInterruptedInstall(App + "app", &Outcome, "App"));
            EXPECT_FALSE(Staged());
            EXPECT_FALSE(fs::exists(Lib + "/~app.install")) << "the staging folder on the mount is left";
            const std::optional<TWhole> After = Whole();
            if (!Killed) {
                EXPECT_TRUE(Installed);
                EXPECT_EQ(After, TWhole::New);
                EXPECT_TRUE(Left) << "nothing was staged on the mount";
                EXPECT_GT(OldAfterKill, 0);
                EXPECT_GT(NewAfterKill, 0);
                return;
            }
            ++(After == TWhole::New ? NewAfterKill : OldAfterKill);
        }
        ADD_FAILURE() << "the install was still killed";
    });
}

// What goes onto the tmpfs lib/ is staged there, so its file system is waited for too: a failed wait
// for it, in the staging or in the commit, leaves the application old as one beside the program
// does, said once, and no staging folder stays on either.
TEST_F(InstallTransaction, AFailedWaitForTheDiskOfAMountLeavesTheApplicationOld) {
    const std::string Lib = App + "lib";
    MakeOld();
    InChildWithTmpfsAt(Lib, "no mount namespace here, so no mount to install onto", [&] {
        for (const int Skip : {0, 1}) {
            SCOPED_TRACE(Skip == 0 ? "the staging's" : "the commit's");
            MakeOldAround(Lib);
            ExpectAFailedWaitLeavesItOld(Skip, "app/lib");
            EXPECT_FALSE(fs::exists(Lib + "/~app.install"));
        }
    });
}

// A mount in a staging folder that an earlier install left is kept with everything on it, and the
// message names the application: also where the mount table can not be read and the mount is
// seen only by the walk that removes the folder.
TEST_F(InstallTransaction, AMountKeptInAStagingFolderIsNamedWithItsApplication) {
    const std::string Left = InstallStagingFolder(App + "app");
    for (const bool TableRead : {true, false}) {
        SCOPED_TRACE(TableRead ? "the mount table read" : "the mount table unreadable");
        fs::remove_all(Left);
        fs::create_directories(Left + "old/plugins/b");
        WriteAll(Left + "files/app", "half staged");
        // Each in a process of its own: a recovery that failed is not tried again in the process.
        InChildWithTmpfsAt(Left + "old/plugins/b", "no mount namespace here, so no mount to keep", [&] {
            WriteAll(Left + "old/plugins/b/keep.txt", "not the application's");
            platform::ClearFaults();
            if (!TableRead) platform::InjectFault({TFaultOp::Open, EACCES, 0, -1, 0, "mountinfo"});
            Messages.Posted.clear();
            TRecovery Outcome = TRecovery::Nothing;
            EXPECT_FALSE(FinishInterruptedInstall(App + "app", &Outcome, "App"));
            EXPECT_EQ(ReadAll(Left + "old/plugins/b/keep.txt"), "not the application's");
            EXPECT_FALSE(fs::exists(Left + "files"));
            EXPECT_FALSE(Messages.Posted.empty());
            for (const TPostedMessage& M : Messages.Posted)
                EXPECT_EQ(M.Params.empty() ? "" : M.Params[0], "App") << M.Text;
            EXPECT_EQ(ReadAll(App + "app"), "new program");
        });
        if (IsSkipped() || HasFatalFailure()) return;
    }
}

} // namespace
