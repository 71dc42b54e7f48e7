// The install's commit and undo in-process, through the fault points: a table of faults of the
// renames and hard links, each also with the install killed before each of its changes in turn (in
// a forked child, as a crash would end it) and the interrupted install finished afterwards. Every
// run leaves the application folder wholly as it was or wholly the new version, byte for byte.

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/FaultPoints.h"
#include "renovo/uInstall.h"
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
        platform::ClearFaults();
        platform::InjectFault(Below(Fault(TFaultOp::Sync, EIO, Skip, 1, "~app.install/")));
        Messages.Posted.clear();
        EXPECT_FALSE(Install());
        platform::ClearFaults();
        ASSERT_EQ(Messages.Posted.size(), 1u);
        EXPECT_NE(Messages.Posted[0].Text.find("Input/output error"), std::string::npos) << Messages.Posted[0].Text;
        EXPECT_EQ(Whole(), TWhole::Old);
        EXPECT_FALSE(Staged());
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

// A lock whose folder can be made only in part (the disk fails inside a folder made for it) still
// locks, so the refusal comes from the install, and the folders made on the way go with the lock.
TEST_F(InstallTransaction, FoldersMadeForALockThatFailedHalfWayGoWithTheLock) {
    platform::InjectFault({platform::TFaultOp::MakeFolder, ENOSPC, 0, 1, 0, "/b", Root.Path()});
    {
        TUpdateLock Lock;
        EXPECT_TRUE(Lock.Acquire(Root / "new/a/b/app", "App"));
        EXPECT_TRUE(fs::is_directory(Root / "new/a"));
        EXPECT_FALSE(fs::exists(Root / "new/a/b"));
    }
    platform::ClearFaults();
    EXPECT_FALSE(fs::exists(Root / "new")) << "the folders made for the lock stay behind";
}

} // namespace
