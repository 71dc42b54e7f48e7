// The commit of an install on the real path: "renovo AutoUpdate" as a child against a loopback
// server with the real 7z. Destinations that can not take a rename refuse the package before
// anything changes; a rename that fails anyway is undone; what can be neither completed nor undone
// is said once, plainly; and every failure is one line naming the application and the address.

#include <sys/stat.h>

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class InstallTest : public RenovoTest {
protected:
    // "App" (Id 1, mode Auto) at apps/app/app, version 1.2.3.4, with an old library and data file;
    // version 1.3.0.0 is published.
    std::string SetUpApp() {
        std::string Dir = MakeOldApp();
        SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(Web / "app/version.txt", "1.3.0.0\n");
        SetModes({{1, "Auto"}});
        return Dir;
    }

    std::string MakeOldApp() {
        std::string Dir = InstallOld("app");
        WriteAll(Dir + "lib/x.so", "old library");
        WriteAll(Dir + "data.txt", "old data");
        return Dir;
    }

    static test::ZipWriter NewZip() {
        test::ZipWriter Zip;
        Zip.AddFile("app", "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        Zip.AddFile("lib/x.so", "new library");
        Zip.AddFile("data.txt", "new data");
        Zip.AddFile("sub/new.txt", "new file");
        return Zip;
    }

    void PublishZip(const test::ZipWriter& Zip) { Zip.Write(Web / "app/app.zip"); }

    static std::map<std::string, std::string> NewFolder() {
        return {{"app", "new program"},      {"version.txt", "1.3.0.0\n"},   {"lib", "/"},
                {"lib/x.so", "new library"}, {"data.txt", "new data"},       {"sub", "/"},
                {"sub/new.txt", "new file"}, {"~app_1.2.3.4", "old program"}};
    }

    std::string Address() { return Server->Url("/app/app.zip"); }

    // The lines of a run's messages at the level Letter ("E", "W").
    static std::vector<std::string> MessageLines(const std::string& Errors, const std::string& Letter) {
        std::vector<std::string> Found;
        for (const std::string& Line : Lines(Errors))
            if (Line.find("\t" + Letter + "\t") != std::string::npos) Found.push_back(Line);
        return Found;
    }

    // The run's only error line holds every part.
    static void ExpectOneError(const std::string& Errors, const TArrayOfString& Parts) {
        const std::vector<std::string> Errs = MessageLines(Errors, "E");
        ASSERT_EQ(Errs.size(), 1u) << Errors;
        for (const std::string& Part : Parts)
            EXPECT_NE(Errs[0].find(Part), std::string::npos) << Part << "\n" << Errors;
    }

    // Root passes every permission check, so tests of them run the program as the user nobody,
    // who is given everything under Root. False when nobody can not reach Root.
    void GiveRootToNobody() {
        ASSERT_EQ(RunProcessAndWait({"chown", "-R", "65534:65534", Root.Path()}, Root.Path(), 0), 0);
    }

    // The install with Env killed at every step: each next run (the package gone meanwhile) leaves
    // the application folder Dir wholly as Prepare made it or wholly New, with no staging; both
    // are met, and the run that is not killed installs New. Check looks further after each next
    // run (given its result and whether it found the new version).
    void ExpectWholeAfterEveryKill(const std::string& Dir, const TArrayOfString& Env,
                                   const std::function<void()>& Prepare, const std::map<std::string, std::string>& New,
                                   const std::function<void(const RunResult& Next, bool IsNew)>& Check = {}) {
        const std::string Package = ReadAll(Web / "app/app.zip");
        const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
        std::map<std::string, std::string> Old;
        int OldAfter = 0, NewAfter = 0;
        const RunResult Last = KilledAtEveryStep(
            Env,
            [&] {
                WriteAll(UserFolder() + "LastStatus.csv", Status);
                Server->SetText("/app/app.zip", Package);
                Prepare();
                Old = Snapshot(Dir);
            },
            [&] {
                Server->SetStatus("/app/app.zip", 404, "File not found");
                RunResult Next = Start({"AutoUpdate"}, Env);
                const std::map<std::string, std::string> After = Snapshot(Dir);
                const bool IsNew = After != Old;
                ++(IsNew ? NewAfter : OldAfter);
                if (IsNew) {
                    EXPECT_EQ(After, New) << Next.Errors;
                }
                EXPECT_EQ(Next.ExitCode, IsNew ? 0 : 1) << Next.Errors;
                EXPECT_FALSE(fs::exists(Dir + "~app.install")) << Next.Errors;
                if (Check) Check(Next, IsNew);
            });
        EXPECT_EQ(Last.ExitCode, 0) << Last.Errors;
        EXPECT_EQ(Snapshot(Dir), New);
        EXPECT_GT(OldAfter, 0);
        EXPECT_GT(NewAfter, 0);
    }

    bool Unchanged(const std::string& Dir, const std::map<std::string, std::string>& Before) {
        return Snapshot(Dir) == Before && StatusRow().find("\"Auto\",\"1.2.3.4\",\"1.3.0.0\"") != std::string::npos;
    }
};

// A rename of the commit that fails, at each rename in turn (as a mount point or a refused entry
// does where the checks can not see it), is undone in the same run: the application is wholly old,
// the program back under its name, no staging left, and one line says why.
TEST_F(InstallTest, ARenameThatFailsDuringTheCommitIsUndone) {
    const std::string Dir = SetUpApp();
    PublishZip(NewZip());
    const std::map<std::string, std::string> Before = Snapshot(Dir);
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    int Failed = 0;
    for (int Skip = 0;; ++Skip) {
        SCOPED_TRACE(Skip);
        ASSERT_LT(Skip, 12) << "the commit never got through";
        RunResult Result =
            Start({"AutoUpdate"}, {"RENOVO_TEST_RENAME_FAULT=18:" + std::to_string(Skip) + ":1:~app.install"});
        if (Result.ExitCode == 0) {
            EXPECT_EQ(Snapshot(Dir), NewFolder());
            break;
        }
        ++Failed;
        EXPECT_EQ(Result.ExitCode, 1);
        EXPECT_TRUE(Unchanged(Dir, Before)) << Result.Errors;
        ExpectOneError(Result.Errors, {"The package '" + Address() + "' of 'App' could not be installed and was undone",
                                       "Error Code 18 - Invalid cross-device link at '" + Dir});
        WriteAll(UserFolder() + "LastStatus.csv", Status);
    }
    // Every file of the package was renamed once.
    EXPECT_EQ(Failed, 5);
}

// Renames that keep failing, in the commit and in its undo: the program keeps its name (the old
// one, as it is renamed last), one line says what blocks the install and what to do, a later run
// that meets the same cause says it once again, and the run after the cause is gone completes it.
TEST_F(InstallTest, ACommitThatCanNeitherBeCompletedNorUndoneIsSaidOnceARun) {
    const std::string Dir = SetUpApp();
    PublishZip(NewZip());
    const std::string Fault = "RENOVO_TEST_RENAME_FAULT=1:1:-1:~app.install";
    for (int Run = 0; Run < 2; ++Run) {
        SCOPED_TRACE(Run);
        RunResult Result = Start({"AutoUpdate"}, {Fault});
        EXPECT_EQ(Result.ExitCode, 1);
        // The commit stops at one entry and its undo at the one put in place before it: the first
        // run's at lib/x.so and data.txt, the second's (which put data.txt in place again) one later.
        const std::string Commit = Dir + (Run == 0 ? "lib/x.so" : "sub/new.txt");
        const std::string Undo = Dir + (Run == 0 ? "data.txt" : "lib/x.so");
        ExpectOneError(Result.Errors,
                       {"The install of 'App' in '" + Dir +
                            "' could neither be completed nor undone: Error Code 1 - Operation not permitted at '" +
                            Commit + "'; its undo: Error Code 1 - Operation not permitted at '" + Undo + "'. ",
                        "The old program '" + Dir + "app' is in place and starts",
                        "Fix or remove '" + Commit + "' and the next run completes the install from '" + Dir +
                            "~app.install/', or fix or remove '" + Undo + "' and it undoes the install."});
        EXPECT_EQ(ReadAll(Dir + "app"), "old program");
    }
    RunResult Fixed = Start({"AutoUpdate"});
    EXPECT_EQ(Fixed.ExitCode, 0) << Fixed.Errors;
    EXPECT_EQ(Snapshot(Dir), NewFolder());
    EXPECT_NE(Fixed.Errors.find("The interrupted install of 'App' in '" + Dir + "' was completed."), std::string::npos)
        << Fixed.Errors;
    EXPECT_NE(StatusRow().find("\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << StatusRow();
}

// The run whose commit fails and is undone, killed at every step (also in the middle of the undo):
// the next run leaves the application wholly old or wholly new, and no staging.
TEST_F(InstallTest, AnUndoKilledAtAnyStepIsFinishedByTheNextRun) {
    const std::string Dir = SetUpApp();
    PublishZip(NewZip());
    const std::string Package = ReadAll(Web / "app/app.zip");
    const std::map<std::string, std::string> Old = Snapshot(Dir);
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    int OldAfter = 0, NewAfter = 0;
    const RunResult Last = KilledAtEveryStep(
        {"RENOVO_TEST_RENAME_FAULT=18:3:1:~app.install"},
        [&] {
            fs::remove_all(Dir);
            MakeOldApp();
            WriteAll(UserFolder() + "LastStatus.csv", Status);
            Server->SetText("/app/app.zip", Package);
        },
        [&] {
            Server->SetStatus("/app/app.zip", 404, "File not found");
            RunResult Next = Start({"AutoUpdate"});
            const std::map<std::string, std::string> After = Snapshot(Dir);
            if (After == Old) {
                ++OldAfter;
            } else {
                ++NewAfter;
                EXPECT_EQ(After, NewFolder()) << Next.Errors;
            }
            EXPECT_FALSE(fs::exists(Dir + "~app.install")) << Next.Errors;
        });
    // The whole run, undo included, came before that step.
    EXPECT_EQ(Last.ExitCode, 1) << Last.Errors;
    EXPECT_EQ(Snapshot(Dir), Old);
    EXPECT_GT(OldAfter, 0);
    EXPECT_GT(NewAfter, 0);
}

// A file that becomes a folder in the new version, or a folder that becomes a file, is installed
// in the same step as everything else: the old entry is set aside and comes back when the install
// is undone. Killed at every step, the next run leaves the application wholly old or wholly new;
// a commit that fails at its last rename is undone in the same run.
class EntryKindChangeTest : public InstallTest {
protected:
    // Make gives the old version its entry of the other kind where the package has Entry.
    void ExpectInstalledWhole(const std::function<void(const std::string& Dir)>& Make, const std::string& Entry,
                              const std::string& Content) {
        const std::string Dir = SetUpApp();
        // A small package: each entry adds steps.
        test::ZipWriter Zip;
        Zip.AddFile("app", "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        Zip.AddFile(Entry, Content);
        PublishZip(Zip);
        std::map<std::string, std::string> New = {
            {"app", "new program"},      {"version.txt", "1.3.0.0\n"}, {"lib", "/"},
            {"lib/x.so", "old library"}, {"data.txt", "old data"},     {"~app_1.2.3.4", "old program"}};
        New[Entry] = Content;
        const auto Prepare = [&] {
            fs::remove_all(Dir);
            MakeOldApp();
            Make(Dir);
        };
        // The program's rename, the last of the commit, fails: everything comes back.
        Prepare();
        const std::map<std::string, std::string> Old = Snapshot(Dir);
        RunResult Undone = Start({"AutoUpdate"}, {"RENOVO_TEST_RENAME_FAULT=18:0:1:~app.install/files/app"});
        EXPECT_EQ(Undone.ExitCode, 1);
        EXPECT_EQ(Snapshot(Dir), Old) << Undone.Errors;
        ExpectOneError(Undone.Errors, {"could not be installed and was undone, the application is as it was"});
        ExpectWholeAfterEveryKill(Dir, {}, Prepare, New);
    }
};

TEST_F(EntryKindChangeTest, AFileThatBecomesAFolderIsInstalledWhole) {
    ExpectInstalledWhole(
        [](const std::string& Dir) {
            fs::remove_all(Dir + "lib");
            WriteAll(Dir + "lib", "a file");
        },
        "lib/x.so", "new library");
}

TEST_F(EntryKindChangeTest, AFolderThatBecomesAFileIsInstalledWhole) {
    ExpectInstalledWhole(
        [](const std::string& Dir) {
            fs::remove(Dir + "data.txt");
            WriteAll(Dir + "data.txt/inner/old.txt", "old inner");
        },
        "data.txt", "new data");
}

// A folder of the application that is another file system or another mount of the same one (a
// bind mount, a data volume) gets what the package writes into it staged on that mount: each file
// is still replaced in one step, nothing is left on the mount or beside the program, and a rename
// that fails undoes the install whole, the files on the mount included.
TEST_F(InstallTest, AMountPointThatThePackageWritesIntoInstalls) {
    // As root a mount namespace of its own; otherwise one with a user namespace.
    const TArrayOfString Unshare = geteuid() == 0 ? TArrayOfString{"unshare", "-m"} : TArrayOfString{"unshare", "-rm"};
    TArrayOfString Probe = Unshare;
    for (const char* A : {"sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", ""}) Probe.push_back(A);
    Probe.back() = Root.Path();
    if (RunProcessAndWait(Probe, Root.Path(), 0) != 0)
        GTEST_SKIP() << "no mount namespace here (unshare -m and mount -t tmpfs fail)";
    const struct {
        const char* What;
        std::string Mount; // mounts over "$app/lib", which holds its old files again afterwards
        bool ProgramRenameFails;
    } Cases[] = {
        {"a tmpfs", "mount -t tmpfs -o size=1m tmpfs \"$app/lib\"", false},
        {"a bind mount", "mkdir -p \"$result.bind\" && mount --bind \"$result.bind\" \"$app/lib\"", false},
        {"a tmpfs, the program's rename failing", "mount -t tmpfs -o size=1m tmpfs \"$app/lib\"", true},
        {"a bind mount, the program's rename failing",
         "mkdir -p \"$result.bind\" && mount --bind \"$result.bind\" \"$app/lib\"", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config");
        fs::remove_all(Root / "result");
        fs::remove_all(Root / "result.lib");
        fs::remove_all(Root / "result.bind");
        const std::string Dir = SetUpApp();
        test::ZipWriter Zip = NewZip();
        Zip.AddFile("lib/sub/y.so", "a new library in a new folder on the mount");
        PublishZip(Zip);
        const std::map<std::string, std::string> Before = Snapshot(Dir);
        // Inside the namespace: the mount over lib/ with its old files, the run, and a copy of what
        // the application folder then holds.
        const std::string Script = "app=$1; result=$2; shift 2\n"
                                   "cp -a \"$app/lib/.\" \"$result.lib\" || exit 90\n" +
                                   C.Mount + " || exit 91\n" +
                                   "cp -a \"$result.lib/.\" \"$app/lib/\" || exit 92\n"
                                   "\"$@\"; code=$?\n"
                                   "mkdir -p \"$result\" && cp -a \"$app/.\" \"$result/\" || exit 93\n"
                                   "exit $code\n";
        const std::string ErrorFile = Root / "stderr.txt";
        TArrayOfString Arguments = Unshare;
        for (const std::string& A : TArrayOfString{"sh", "-c", Script, "sh", Dir, Root / "result"})
            Arguments.push_back(A);
        const TArrayOfString Env = C.ProgramRenameFails
                                       ? TArrayOfString{"RENOVO_TEST_RENAME_FAULT=18:0:1:~app.install/files/app"}
                                       : TArrayOfString{};
        for (const std::string& A : Command({"AutoUpdate"}, Env, ErrorFile)) Arguments.push_back(A);
        const int Code = RunProcessAndWait(Arguments, Root.Path(), 0);
        const std::string Errors = ReadAll(ErrorFile);
        if (C.ProgramRenameFails) {
            EXPECT_EQ(Code, 1);
            EXPECT_EQ(Snapshot(Root / "result/"), Before) << "the files on the mount came back too";
            ExpectOneError(Errors, {"The package '" + Address() + "' of 'App' could not be installed and was undone"});
        } else {
            EXPECT_EQ(Code, 0) << Errors;
            EXPECT_EQ(Errors, "");
            std::map<std::string, std::string> Installed = NewFolder();
            Installed["lib/sub"] = "/";
            Installed["lib/sub/y.so"] = "a new library in a new folder on the mount";
            EXPECT_EQ(Snapshot(Root / "result/"), Installed) << "nothing is left on the mount";
            EXPECT_NE(StatusRow().find("\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << StatusRow();
        }
        if (std::string(C.What).starts_with("a bind mount")) {
            EXPECT_EQ(ReadAll(Root / "result.bind/x.so"), C.ProgramRenameFails ? "old library" : "new library")
                << "written on the folder bound";
        }
    }
}

// What the next run says of an install killed before any of its changes is true: "undone; the
// application is as it was" only where it is (killed before the commit, or after an undo), and
// "completed" only where it is new: also where the killed run had finished and was removing its
// staging folder. Nothing is left, and the application is wholly old or wholly new.
TEST_F(InstallTest, WhatTheNextRunSaysOfAKilledInstallIsTrue) {
    const struct {
        const char* What;
        TArrayOfString Env;
    } Cases[] = {
        {"installed", {}},
        {"undone, the program's rename failing", {"RENOVO_TEST_RENAME_FAULT=18:0:1:~app.install/files/app"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Dir = SetUpApp();
        test::ZipWriter Zip;
        Zip.AddFile("app", "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        Zip.AddFile("data.txt", "new data");
        PublishZip(Zip);
        const std::string Package = ReadAll(Web / "app/app.zip");
        const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
        std::map<std::string, std::string> Old, New;
        int Undone = 0, Completed = 0;
        KilledAtEveryStep(
            C.Env,
            [&] {
                fs::remove_all(Root / "apps");
                MakeOldApp();
                Old = Snapshot(Dir);
                New = Old;
                New["app"] = "new program";
                New["version.txt"] = "1.3.0.0\n";
                New["data.txt"] = "new data";
                New["~app_1.2.3.4"] = "old program";
                WriteAll(UserFolder() + "LastStatus.csv", Status);
                Server->SetText("/app/app.zip", Package);
            },
            [&] {
                // Nothing is downloaded again: what the next run says is of what the killed one left.
                Server->SetStatus("/app/app.zip", 404, "File not found");
                const RunResult Next = Start({"AutoUpdate"});
                const std::map<std::string, std::string> After = Snapshot(Dir);
                const bool IsNew = After == New;
                if (!IsNew) {
                    EXPECT_EQ(After, Old) << Next.Errors;
                }
                EXPECT_FALSE(fs::exists(Dir + "~app.install")) << Next.Errors;
                const std::size_t SaidUndone =
                    LinesWith(Next.Errors, {"'App'", "was undone; the application is as it was."});
                const std::size_t SaidCompleted = LinesWith(Next.Errors, {"'App'", "was completed."});
                if (IsNew) {
                    EXPECT_EQ(SaidUndone, 0u) << "undone, but new:\n" << Next.Errors;
                } else {
                    EXPECT_EQ(SaidCompleted, 0u) << "completed, but old:\n" << Next.Errors;
                }
                Undone += SaidUndone > 0;
                Completed += SaidCompleted > 0;
            });
        EXPECT_GT(Undone, 0);
        EXPECT_GT(Completed, 0);
    }
}

// Folders this user may not write in: a root-owned lib/ (one part installed with sudo) refuses the
// package before anything changes, and so does a root-owned application folder, where not even
// the staging folder can be made. Root passes every permission check, so as root the run is
// started as the user nobody, who owns the rest.
TEST_F(InstallTest, AFolderThisUserMayNotWriteInRefusesThePackage) {
    const bool AsRoot = geteuid() == 0;
    if (AsRoot && !NobodyReachesRoot())
        GTEST_SKIP() << "running as root, and the user nobody (setpriv) can not reach " << Root.Path();
    const struct {
        const char* What;
        std::string Folder; // relative to the application folder: made unwritable
        bool Linked;        // the table names the program through "bin/app -> ../app"
        std::string Message;
        bool Downloaded; // the refusal comes after the download (a folder the package brings files to)
    } Cases[] = {
        {"a root-owned lib/", "lib/", false,
         "is not installed: this user may not write in the folder '%Dir%lib/' (Error Code 13", true},
        {"a root-owned application folder", "", false,
         "is not installed: this user may not write in the folder '%Dir%' (Error Code 13 - Permission denied); "
         "nothing was changed.",
         false},
        {"a root-owned folder of a linked program", "", true,
         "is not installed: this user may not write in the folder '%Dir%' (Error Code 13 - Permission denied); "
         "nothing was changed.",
         false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config");
        const std::string Dir = SetUpApp();
        if (C.Linked) {
            fs::create_directories(Dir + "bin");
            fs::create_symlink("../app", Dir + "bin/app");
            SetTable("1,App," + Dir + "bin/app,," + Server->Url("/app/") + "\r\n");
        }
        PublishZip(NewZip());
        const std::map<std::string, std::string> Before = Snapshot(Dir);
        const std::string Locked = Dir + C.Folder;
        if (AsRoot) {
            GiveRootToNobody();
            ASSERT_EQ(chown(Locked.c_str(), 0, 0), 0);
            fs::permissions(Locked, static_cast<fs::perms>(0755));
        } else {
            fs::permissions(Locked, static_cast<fs::perms>(0555));
        }
        const std::size_t Requests = Server->RequestCount("/app/app.zip");
        const std::string ErrorFile = Root / "stderr.txt";
        TArrayOfString Arguments = AsRoot ? AsNobody() : TArrayOfString{};
        for (const std::string& A : Command({"AutoUpdate"}, {}, ErrorFile)) Arguments.push_back(A);
        EXPECT_EQ(RunProcessAndWait(Arguments, Root.Path(), 0), 1);
        fs::permissions(Locked, static_cast<fs::perms>(0755));
        const std::string Errors = ReadAll(ErrorFile);
        EXPECT_TRUE(Unchanged(Dir, Before)) << Errors;
        std::string Message = C.Message;
        Message.replace(Message.find("%Dir%"), 5, Dir);
        ExpectOneError(Errors, {"The package '" + Address() + "' of 'App' " + Message});
        EXPECT_EQ(Server->RequestCount("/app/app.zip") > Requests, C.Downloaded);
    }
}

// A linked program ("bin/app -> ../app") whose install is killed at any step where hard links are
// refused, so that each old entry is renamed aside, not given a second name: the next run finds the
// install beside the file the link names, completes or undoes it, and the link leads to a program
// again. The kernel refuses hard links to a user for another user's files (run as root, the program
// runs as nobody on files of root); elsewhere an injected refusal stands for it.
TEST_F(InstallTest, ALinkedProgramKilledWhereHardLinksAreRefusedIsRepaired) {
    struct Refusal {
        const char* What;
        bool Kernel; // run as nobody on files of root, the kernel's hard links protected
        TArrayOfString Env;
    };
    const Refusal R = geteuid() == 0 && ReadAll("/proc/sys/fs/protected_hardlinks") == "1\n" && NobodyReachesRoot()
                          ? Refusal{"the kernel's protected hard links", true, {}}
                          : Refusal{"an injected refusal", false, {"RENOVO_TEST_RENAME_FAULT=Link:1:0:-1"}};
    SCOPED_TRACE(R.What);
    const std::string Dir = Root / "apps/app/";
    SetTable("1,App," + Dir + "bin/app,," + Server->Url("/app/") + "\r\n");
    WriteAll(Web / "app/version.txt", "1.3.0.0\n");
    SetModes({{1, "Auto"}});
    // A small package: each entry adds steps.
    test::ZipWriter Zip;
    Zip.AddFile("app", "new program", 0100755);
    Zip.AddFile("version.txt", "1.3.0.0\n");
    Zip.AddFile("data.txt", "new data");
    PublishZip(Zip);
    const std::map<std::string, std::string> New = {
        {"app", "new program"}, {"version.txt", "1.3.0.0\n"}, {"data.txt", "new data"},
        {"lib", "/"},           {"lib/x.so", "old library"},  {"~app_1.2.3.4", "old program"},
        {"bin", "/"},           {"bin/app", "-> ../app"}};
    RunAs = R.Kernel ? AsNobody() : TArrayOfString{};
    ExpectWholeAfterEveryKill(
        Dir, R.Env,
        [&] {
            fs::remove_all(Root / "apps");
            MakeOldApp();
            fs::create_directories(Dir + "bin");
            fs::create_symlink("../app", Dir + "bin/app");
            if (!R.Kernel) return;
            GiveRootToNobody();
            for (const char* File : {"app", "version.txt", "lib/x.so", "data.txt"})
                ASSERT_EQ(chown((Dir + File).c_str(), 0, 0), 0) << File;
        },
        New,
        [&](const RunResult&, bool IsNew) {
            EXPECT_EQ(ReadAll(Dir + "bin/app"), IsNew ? "new program" : "old program") << "the link leads to it";
        });
}

// A program path that is a link (the layout of versioned folders) is followed: the application is
// updated where the program lives, its version read there, and the link stays as it was. A link
// that leads nowhere, or into a loop of links, refuses its row in one line that says which and
// names the package, which is not fetched.
TEST_F(InstallTest, AProgramThatIsALinkIsUpdatedWhereItLives) {
    const std::string Dir = Root / "apps/app/";
    const std::string Real = InstallOld("app/app-1.2");
    WriteAll(Real + "lib/x.so", "old library");
    WriteAll(Real + "data.txt", "old data");
    fs::create_directories(Dir + "bin");
    fs::create_symlink("../app-1.2/app", Dir + "bin/app");
    fs::create_symlink("../nowhere/app", Dir + "bin/gone");
    fs::create_symlink("loop2", Dir + "bin/loop");
    fs::create_symlink("loop", Dir + "bin/loop2");
    SetTable("1,App," + Dir + "bin/app,," + Server->Url("/app/") + "\r\n" + "2,Gone," + Dir + "bin/gone,," +
             Server->Url("/app/") + "\r\n" + "3,Loop," + Dir + "bin/loop,," + Server->Url("/app/") + "\r\n");
    WriteAll(Web / "app/version.txt", "1.3.0.0\n");
    SetModes({{1, "Auto"}, {2, "Auto"}, {3, "Auto"}});
    PublishZip(NewZip());
    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 1) << "the links that lead nowhere";
    EXPECT_EQ(Snapshot(Real), NewFolder());
    EXPECT_EQ(fs::read_symlink(Dir + "bin/app"), "../app-1.2/app");
    EXPECT_EQ(fs::read_symlink(Dir + "bin/gone"), "../nowhere/app");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir + "bin"), fs::directory_iterator()), 4);
    EXPECT_NE(StatusRow().find("\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << StatusRow();
    std::vector<std::string> Errors;
    for (const std::string& Line : MessageLines(Result.Errors, "E"))
        Errors.push_back(Line.substr(Line.find("\tE\t") + 3));
    EXPECT_EQ(Errors,
              (std::vector<std::string>{
                  "'Gone': the program '" + Dir + "bin/gone' is a link that leads to no file ('../nowhere/app'); " +
                      "the package '" + Server->Url("/app/gone.zip") + "' is not installed.",
                  "'Loop': the program '" + Dir + "bin/loop' is a link in a loop of links (Error Code 40 - Too many " +
                      "levels of symbolic links); the package '" + Server->Url("/app/loop.zip") + "' is not installed.",
              }))
        << Result.Errors;
    EXPECT_EQ(Server->RequestCount("/app/app.zip"), 1u);
    EXPECT_EQ(Server->RequestCount("/app/gone.zip"), 0u);
    EXPECT_EQ(Server->RequestCount("/app/loop.zip"), 0u);
}

// A program must be a file with content: an empty one, or a pipe (which the archiver writes as an
// empty file), refuses the package.
TEST_F(InstallTest, AnEmptyProgramIsRefused) {
    const struct {
        const char* What;
        std::uint32_t Mode;
    } Cases[] = {{"an empty file", 0100755}, {"a pipe", 010644}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config");
        const std::string Dir = SetUpApp();
        test::ZipWriter Zip;
        Zip.AddFile("app", "", C.Mode);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        PublishZip(Zip);
        const std::map<std::string, std::string> Before = Snapshot(Dir);
        RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 1);
        EXPECT_TRUE(Unchanged(Dir, Before)) << Result.Errors;
        ExpectOneError(Result.Errors,
                       {"The package '" + Address() + "' of 'App' holds an empty program 'app' (0 bytes)"});
        EXPECT_FALSE(fs::exists(Dir + "~app.install"));
    }
}

// A backup that is there already (a file, or a folder of that name) is never replaced: the old
// program goes to the next free name, which keeps the program's extension.
TEST_F(InstallTest, AnExistingBackupIsNeverReplaced) {
    const struct {
        const char* What;
        std::string Program;
        std::map<std::string, std::string> Kept; // made before the run ("/" a folder with keep.txt)
        std::string NewBackup;
    } Cases[] = {
        {"a backup file", "app", {{"~app_1.2.3.4", "the original program"}}, "~app_1.2.3.4-2"},
        {"a folder of the backup's name", "app", {{"~app_1.2.3.4", "/"}}, "~app_1.2.3.4-2"},
        {"two backups",
         "app",
         {{"~app_1.2.3.4", "the original program"}, {"~app_1.2.3.4-2", "the second"}},
         "~app_1.2.3.4-3"},
        {"a backup of a program with an extension",
         "tool.sh",
         {{"~tool_1.2.3.4.sh", "the original program"}},
         "~tool_1.2.3.4-2.sh"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config");
        const std::string Dir = SetUpApp();
        if (C.Program != "app") {
            fs::rename(Dir + "app", Dir + C.Program);
            SetTable("1,App," + Dir + C.Program + ",," + Server->Url("/app/") + "\r\n");
        }
        for (const auto& [Name, Content] : C.Kept)
            WriteAll(Dir + Name + (Content == "/" ? "/keep.txt" : ""), Content == "/" ? "keep" : Content);
        test::ZipWriter Zip;
        Zip.AddFile(C.Program, "new program", 0100755);
        Zip.AddFile("version.txt", "1.3.0.0\n");
        Zip.Write(Web / ("app/" + RemoveFileExt(C.Program) + ".zip"));
        RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
        std::map<std::string, std::string> Expected = {
            {C.Program, "new program"},  {"version.txt", "1.3.0.0\n"}, {"lib", "/"},
            {"lib/x.so", "old library"}, {"data.txt", "old data"},     {C.NewBackup, "old program"}};
        for (const auto& [Name, Content] : C.Kept) {
            Expected[Name] = Content;
            if (Content == "/") Expected[Name + "/keep.txt"] = "keep";
        }
        EXPECT_EQ(Snapshot(Dir), Expected);
    }
}

// A package that does not raise the version (it carries only the program, while the version is
// read from the "version.txt" beside it) fails its version check; whatever a second run does, the
// backup of the original program stays as it was.
TEST_F(InstallTest, ANonRaisingPackageRunTwiceKeepsTheOriginalBackup) {
    const std::string Dir = SetUpApp();
    test::ZipWriter Zip;
    Zip.AddFile("app", "new program", 0100755);
    PublishZip(Zip);
    for (int Run = 0; Run < 2; ++Run) {
        SCOPED_TRACE(Run);
        RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 1);
        EXPECT_EQ(ReadAll(Dir + "~app_1.2.3.4"), "old program") << Result.Errors;
        EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    }
}

// Every refusal of a package is one line naming the package's address, the application, the
// cause and the path it concerns, and says that nothing changed.
TEST_F(InstallTest, ARefusedPackageSaysWhyInOneLine) {
    const struct {
        const char* What;
        std::function<void(test::ZipWriter& Zip, const std::string& Dir)> Make;
        std::string Message; // %Dir% is the application folder
    } Cases[] = {
        {"a link to /etc/passwd",
         [](test::ZipWriter& Zip, const std::string&) { Zip.AddLink("passwd", "/etc/passwd"); },
         "is not installed: The link 'passwd' points to '/etc/passwd' outside the application folder; nothing was "
         "changed."},
        {"a link where the package has a folder",
         [](test::ZipWriter&, const std::string& Dir) {
             fs::rename(Dir + "lib", Dir + "lib.real");
             fs::create_symlink("lib.real", Dir + "lib");
         },
         "is not installed: Not a folder: '%Dir%lib'; nothing was changed."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        fs::remove_all(Root / "apps");
        fs::remove_all(Root / "config");
        const std::string Dir = SetUpApp();
        test::ZipWriter Zip = NewZip();
        C.Make(Zip, Dir);
        PublishZip(Zip);
        const std::map<std::string, std::string> Before = Snapshot(Dir);
        RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 1);
        EXPECT_TRUE(Unchanged(Dir, Before)) << Result.Errors;
        std::string Message = C.Message;
        if (std::size_t At = Message.find("%Dir%"); At != std::string::npos) Message.replace(At, 5, Dir);
        ExpectOneError(Result.Errors, {"The package '" + Address() + "' of 'App' " + Message});
        EXPECT_FALSE(fs::exists(Dir + "~app.install"));
    }
}

} // namespace
