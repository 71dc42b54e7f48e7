// The update run as an administrator meets it, through the real program ("renovo AutoUpdate" as a
// child, a loopback server, the real 7z): packages that do not raise the version, published
// version texts that are no whole version, server answers that are not the file, names that must
// be encoded in an address, what killed runs leave, and files that can not be saved.

#include <sstream>

#include "platform/os/FileHandle.h"
#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class UpdateRun : public RenovoTest {
protected:
    // An installed "app" under apps/<Name>/ at version 1.2.3.4 (read from its version.txt), in
    // mode Auto, published under /<Name>/ as Published.
    std::string AutoRow(int Id, const std::string& Name, const std::string& Published = "1.3.0.0\n") {
        WriteAll(Web / (Name + "/version.txt"), Published);
        return std::to_string(Id) + "," + Name + "," + InstallOld(Name) + "app,," + Server->Url("/" + Name + "/") +
               "\r\n";
    }

    // The program's private temporary folder (under TMPDIR), once a run has made it.
    std::string AppTemp() {
        for (const auto& Entry : fs::directory_iterator(Root / "tmp"))
            if (Entry.is_directory() && Entry.path().filename().string().starts_with("_Renovo-"))
                return Entry.path().string() + "/";
        return {};
    }

    static std::vector<std::string> Names(const std::string& Dir) {
        std::vector<std::string> Result;
        if (Dir.empty() || !fs::exists(Dir)) return Result;
        for (const auto& Entry : fs::recursive_directory_iterator(Dir))
            Result.push_back(fs::relative(Entry.path(), Dir).string());
        std::sort(Result.begin(), Result.end());
        return Result;
    }

    // A mount namespace of the test's own can be had (as root, or with user namespaces).
    bool CanMount() {
        return RunProcessAndWait({"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"", Root.Path()},
                                 Root.Path(), 0) == 0;
    }

    // Runs Arguments with Mounted (a folder of the test) as a tmpfs of SizeKiB in a mount namespace
    // of its own, filled with a copy of Source and then with zeros until it is full.
    RunResult RunOnFullDisk(const std::string& Source, const std::string& Mounted, int SizeKiB,
                            const TArrayOfString& Arguments) {
        RunResult Result;
        fs::create_directories(Mounted);
        const std::string ErrorFile = Root / "stderr.txt";
        const std::string Script = "src=$1; dst=$2; size=$3; shift 3\n"
                                   "mount -t tmpfs -o size=${size}k tmpfs \"$dst\" || exit 90\n"
                                   "cp -a \"$src\"/. \"$dst\"/ || exit 91\n"
                                   "dd if=/dev/zero of=\"$dst/fill\" bs=4k 2>/dev/null\n"
                                   "\"$@\"\n";
        TArrayOfString Command = {"unshare", "-rm", "sh", "-c", Script, "sh", Source, Mounted, std::to_string(SizeKiB)};
        for (const std::string& A : this->Command(Arguments, {}, ErrorFile)) Command.push_back(A);
        Result.ExitCode = RunProcessAndWait(Command, Root.Path(), 0);
        Result.Errors = ReadAll(ErrorFile);
        return Result;
    }
};

// The package brings a program that reads as the old version: the first run installs it and fails;
// the next runs neither download it again nor install it over the backup of the real old program,
// and say so in one line. A new published version is tried again.
TEST_F(UpdateRun, APackageThatDoesNotRaiseTheVersionIsDownloadedOnce) {
    struct Case {
        const char* Name;
        bool WithVersionFile; // the package holds a version.txt (still the old version)
        const char* Reason;
    };
    const Case Cases[] = {
        {"onlyprogram", false, "The package holds no version.txt, from which the version is read beside the program"},
        {"oldversion", true, "The version.txt it holds says so"},
    };
    std::string Rows;
    for (int I = 0; I < 2; ++I) {
        const Case& C = Cases[I];
        Rows += AutoRow(I + 1, C.Name);
        test::ZipWriter Zip;
        Zip.AddFile("app", std::string("new program of ") + C.Name, 0100755);
        if (C.WithVersionFile) Zip.AddFile("version.txt", "1.2.3.4\n");
        Zip.Write(Web / (std::string(C.Name) + "/app.zip"));
    }
    SetTable(Rows);
    SetModes({{1, "Auto"}, {2, "Auto"}});

    for (int Run = 1; Run <= 3; ++Run) {
        SCOPED_TRACE(Run);
        RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 1);
        for (const Case& C : Cases) {
            SCOPED_TRACE(C.Name);
            const std::string Dir = Root / ("apps/" + std::string(C.Name) + "/");
            const std::string Package = Server->Url("/" + std::string(C.Name) + "/app.zip");
            EXPECT_EQ(Server->RequestCount("/" + std::string(C.Name) + "/app.zip"), 1u);
            EXPECT_EQ(ReadAll(Dir + "~app_1.2.3.4"), "old program") << "the backup holds the real old program";
            EXPECT_EQ(ReadAll(Dir + "app"), std::string("new program of ") + C.Name);
            const std::string Said =
                Run == 1 ? "'" + std::string(C.Name) + "' is still at version '1.2.3.4' after installing '" + Package +
                               "', which is published as '1.3.0.0'. " + C.Reason +
                               "; it is not downloaded again while '1.3.0.0' is published."
                         : "'" + std::string(C.Name) + "': '" + Package +
                               "' was installed before and left version '1.2.3.4', which is published as '1.3.0.0'. " +
                               C.Reason + "; it is not downloaded again while '1.3.0.0' is published.";
            EXPECT_EQ(LinesWith(Result.Errors, {Said}), 1u) << Result.Errors;
        }
        EXPECT_EQ(Lines(Result.Errors).size(), 2u) << Result.Errors;
        // The status file keeps its six columns.
        EXPECT_NE(ReadAll(UserFolder() + "LastStatus.csv").find("\"1\",\"Auto\",\"1.2.3.4\",\"1.3.0.0\","),
                  std::string::npos);
    }

    // A new version is published: its package is fetched.
    WriteAll(Web / "onlyprogram/version.txt", "1.4.0.0\n");
    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Server->RequestCount("/onlyprogram/app.zip"), 2u);
    EXPECT_EQ(Server->RequestCount("/oldversion/app.zip"), 1u);
}

// The package that did not raise the version is skipped only at its own address: moved to another
// address with the same published version, it is fetched from there.
TEST_F(UpdateRun, AnUnraisingPackageMovedToANewAddressIsFetchedThere) {
    const std::string Dir = InstallOld("app");
    for (const char* Folder : {"old", "new"}) {
        WriteAll(Web / (std::string(Folder) + "/version.txt"), "1.3.0.0\n");
        test::ZipWriter Zip;
        Zip.AddFile("app", std::string("program from ") + Folder, 0100755);
        Zip.Write(Web / (std::string(Folder) + "/app.zip"));
    }
    SetTable("1,App," + Dir + "app,," + Server->Url("/old/") + "\r\n");
    SetModes({{1, "Auto"}});
    for (int Run = 0; Run < 2; ++Run) EXPECT_EQ(Start({"AutoUpdate"}).ExitCode, 1);
    ASSERT_EQ(Server->RequestCount("/old/app.zip"), 1u) << "skipped at its own address";

    SetTable("1,App," + Dir + "app,," + Server->Url("/new/") + "\r\n");
    const RunResult Moved = Start({"AutoUpdate"});
    EXPECT_EQ(Moved.ExitCode, 1);
    EXPECT_EQ(Server->RequestCount("/new/app.zip"), 1u) << Moved.Errors;
    EXPECT_EQ(ReadAll(Dir + "app"), "program from new");
    EXPECT_EQ(LinesWith(Moved.Errors,
                        {"'App' is still at version '1.2.3.4' after installing '" + Server->Url("/new/app.zip") + "'"}),
              1u)
        << Moved.Errors;
}

// A published text that is no whole version is a failure naming the application, the address
// and what is wrong; nothing is downloaded. Whole versions with white space around them update.
TEST_F(UpdateRun, PublishedVersionsThatAreNoWholeVersionFail) {
    struct Case {
        const char* Name;
        const char* Text;
        const char* Reason; // empty: a whole version, the update runs
    };
    const Case Cases[] = {
        {"overflowbuild", "1.5.0.99999999999\n", "part 4 is larger than 2147483647"},
        {"overflowminor", "1.99999999999.0.0\n", "part 2 is larger than 2147483647"},
        {"commas", "1, 6, 0, 0\n", "', 6, 0, 0' follows the version"},
        {"expression", "1+1.0.0.0\n", "'+1.0.0.0' follows the version"},
        {"fiveparts", "1.6.0.0.7\n", "it has more than four parts"},
        {"word", "1.6.0.0 beta\n", "' beta' follows the version"},
        {"secondline", "1.6.0.0\n2.0.0.0\n", "'\n2.0.0.0' follows the version"},
        {"whole", " 1.3.0.0 \r\n\r\n", ""},
        {"short", "1.3\n", ""},
    };
    std::string Rows;
    std::vector<std::pair<int, std::string>> Modes;
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        Rows += AutoRow(static_cast<int>(I) + 1, Cases[I].Name, Cases[I].Text);
        Modes.emplace_back(static_cast<int>(I) + 1, "Auto");
        Publish(Cases[I].Name);
        WriteAll(Web / (std::string(Cases[I].Name) + "/version.txt"), Cases[I].Text);
    }
    SetTable(Rows);
    SetModes(Modes);

    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 1);
    std::size_t Failures = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Dir = Root / ("apps/" + std::string(C.Name) + "/");
        std::string Reason = C.Reason;
        // Shown on one line.
        std::replace(Reason.begin(), Reason.end(), '\n', ' ');
        if (Reason.empty()) {
            EXPECT_EQ(ReadAll(Dir + "app"), "new program");
            continue;
        }
        ++Failures;
        EXPECT_TRUE(Untouched(Dir));
        EXPECT_EQ(Server->RequestCount("/" + std::string(C.Name) + "/app.zip"), 0u);
        // One message for all rows, each with its name, what is wrong and the address.
        EXPECT_EQ(
            LinesWith(Result.Errors, {std::string(C.Name) + ": no version number but ",
                                      Reason + ") (" + Server->Url("/" + std::string(C.Name) + "/version.txt") + ")"}),
            1u)
            << Result.Errors;
    }
    EXPECT_GT(Failures, 1u);
    EXPECT_EQ(Lines(Result.Errors).size(), 1u) << Result.Errors;
}

// Only a 200 is the file: a part that was never asked for, or a redirect that leads nowhere, is a
// failure naming the status, not a package that fails to unpack or a version read from a part.
TEST_F(UpdateRun, AnswersOtherThan200AreFailuresNamingTheStatus) {
    Publish("partial");
    Publish("nolocation");
    Publish("partialversion");
    Publish("found");
    const std::string Zip = ReadAll(Web / "partial/app.zip");
    test::LoopbackServer::Answer Partial;
    Partial.Status = 206;
    Partial.Reason = "Partial Content";
    Partial.Body = Zip.substr(0, Zip.size() / 2);
    Partial.Headers = {
        {"Content-Range", "bytes 0-" + std::to_string(Zip.size() / 2 - 1) + "/" + std::to_string(Zip.size())}};
    Server->SetAnswer("/partial/app.zip", Partial);
    test::LoopbackServer::Answer NoLocation;
    NoLocation.Status = 302;
    NoLocation.Reason = "Found";
    NoLocation.Body = "<html><body>Moved</body></html>";
    Server->SetAnswer("/nolocation/app.zip", NoLocation);
    test::LoopbackServer::Answer PartialVersion = Partial;
    PartialVersion.Body = "1.3";
    PartialVersion.Headers = {{"Content-Range", "bytes 0-2/8"}};
    Server->SetAnswer("/partialversion/version.txt", PartialVersion);
    NoLocation.Body = "1.3.0.0\n";
    Server->SetAnswer("/found/version.txt", NoLocation);
    SetTable(AutoRow(1, "partial") + AutoRow(2, "nolocation") + AutoRow(3, "partialversion") + AutoRow(4, "found"));
    SetModes({{1, "Auto"}, {2, "Auto"}, {3, "Auto"}, {4, "Auto"}});

    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 1);
    struct Expected {
        const char* Name;
        std::string Address;
        const char* Status;
    };
    // A package's failure is the row's own error; the published versions' failures are one
    // message ("name: reason (address)").
    const Expected Lines[] = {{"partial", Server->Url("/partial/app.zip"), "206 Partial Content"},
                              {"nolocation", Server->Url("/nolocation/app.zip"), "302 Found"},
                              {"partialversion", Server->Url("/partialversion/version.txt"), "206 Partial Content"},
                              {"found", Server->Url("/found/version.txt"), "302 Found"}};
    for (const Expected& E : Lines) {
        SCOPED_TRACE(E.Name);
        const bool Package = std::string_view(E.Address).ends_with(".zip");
        const TArrayOfString Parts =
            Package ? TArrayOfString{"'" + std::string(E.Name) + "'", "'" + E.Address + "'", E.Status}
                    : TArrayOfString{std::string(E.Name) + ": HTTP/1.0 " + E.Status, "(" + E.Address + ")"};
        EXPECT_EQ(LinesWith(Result.Errors, Parts), 1u) << Result.Errors;
        EXPECT_TRUE(Untouched(Root / ("apps/" + std::string(E.Name) + "/")));
    }
    EXPECT_EQ(Result.Errors.find("CRC"), std::string::npos) << Result.Errors;
    EXPECT_EQ(Result.Errors.find("not archive"), std::string::npos) << Result.Errors;
    EXPECT_EQ(UpdateRun::Lines(Result.Errors).size(), 3u) << Result.Errors;
}

// A program named with a space gets an address with the space encoded, both under a Web column
// (here without its final "/") and under the default address.
TEST_F(UpdateRun, AProgramNamedWithASpaceIsUpdated) {
    for (const char* Name : {"own", "default"}) {
        const std::string Source = Root / ("source-" + std::string(Name) + "/");
        WriteAll(Source + "My App", "new program");
        WriteAll(Source + "version.txt", "1.3.0.0\n");
        ASSERT_EQ(RunProcessAndWait({SevenZip, "a", "-tzip", "-bd", "-y", Root / (std::string(Name) + ".zip"), "."},
                                    Source, 0),
                  0);
        const std::string Dir = Root / ("apps/" + std::string(Name) + "/");
        WriteAll(Dir + "My App", "old program");
        WriteAll(Dir + "version.txt", "1.2.3.4\n");
    }
    Server->SetText("/own/version.txt", "1.3.0.0\n");
    Server->SetText("/own/My%20App.zip", ReadAll(Root / "own.zip"));
    Server->SetText("/software/My%20App/version.txt", "1.3.0.0\n");
    Server->SetText("/software/My%20App/My%20App.zip", ReadAll(Root / "default.zip"));
    SetWebAddress(Server->Url(""));
    SetTable("1,Own," + Root / "apps/own/My App" + ",," + Server->Url("/own") + "\r\n" + "2,Default," +
             Root / "apps/default/My App" + ",,\r\n");
    SetModes({{1, "Auto"}, {2, "Auto"}});

    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_EQ(Result.Errors, "");
    for (const char* Name : {"own", "default"}) {
        SCOPED_TRACE(Name);
        const std::string Dir = Root / ("apps/" + std::string(Name) + "/");
        EXPECT_EQ(ReadAll(Dir + "My App"), "new program");
        EXPECT_EQ(ReadAll(Dir + "~My App_1.2.3.4"), "old program");
    }
}

// A run killed while a version text comes in leaves its fetch folder; the next run removes it.
TEST_F(UpdateRun, WhatAKillDuringAVersionFetchLeavesIsRemovedByTheNextRun) {
    test::LoopbackServer::Answer Slow;
    Slow.Body = "1.3.0.0\n";
    Slow.TrickleBytes = 1;
    Slow.TrickleIntervalMs = 2000;
    Server->SetAnswer("/slow/version.txt", Slow);
    SetTable("1,Slow," + InstallOld("slow") + "app,," + Server->Url("/slow/") + "\r\n");
    SetModes({{1, "Auto"}});

    platform::ChildProcess Run;
    ASSERT_EQ(Run.Start(Command({"AutoUpdate"}, {}, Root / "stderr.txt"), Root.Path()), 0);
    // The body has begun: its part file is there.
    const bool Fetching = WaitFor(
        [&] {
            for (const std::string& Name : Names(AppTemp()))
                if (Name.find(".part-") != std::string::npos) return true;
            return false;
        },
        20);
    kill(Run.Pid(), SIGKILL);
    Run.Wait();
    ASSERT_TRUE(Fetching) << "the fetch did not begin";
    const std::string Temp = AppTemp();
    ASSERT_FALSE(Names(Temp).empty());
    for (const std::string& Name : Names(Temp)) EXPECT_TRUE(Name.starts_with("version.")) << Name;

    Server->SetText("/slow/version.txt", "1.2.3.4\n");
    RunResult Next = Start({"AutoUpdate"});
    EXPECT_EQ(Next.ExitCode, 0) << Next.Errors;
    EXPECT_EQ(Names(Temp), std::vector<std::string>{});
}

// The lock file of an update that no run holds (of an application no longer in the table) is
// removed by the next run; one that a run holds stays.
TEST_F(UpdateRun, UnheldUpdateLocksAreRemovedAndHeldOnesStay) {
    SetTable("1,Some," + InstallOld("some") + "app,,\r\n");
    SetModes({});
    const std::string Folder = UserFolder();
    ASSERT_FALSE(Folder.empty());
    const std::string Gone = Folder + "~Update_0123456789abcdef.lock";
    const std::string Held = Folder + "~Update_fedcba9876543210.lock";
    WriteAll(Gone, "");
    platform::TFileHandle Handle = platform::InvalidFileHandle;
    ASSERT_EQ(platform::OpenLockFile(Held, Handle), 0);

    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_FALSE(fs::exists(Gone));
    EXPECT_TRUE(fs::exists(Held));
    platform::CloseLockFile(Handle);
}

// A run whose status file or options file can not be saved (a full disk) ends with 1; the files
// keep what they held.
TEST_F(UpdateRun, ARunThatCanNotSaveItsStatusOrSettingsFails) {
    if (!CanMount()) GTEST_SKIP() << "no mount namespace here, so no full disk to try";
    // The status file on a full disk: the options beside the program (a portable copy).
    SetWebAddress("http://127.0.0.1:1");
    SetTable(AutoRow(1, "current", "1.2.3.4\n"));
    SetModes({{1, "Auto"}});
    const std::string Config = Root / "config";
    fs::rename(Config, Root / "config-source");
    RunResult Full = RunOnFullDisk(Root / "config-source", Config, 256, {"AutoUpdate"});
    EXPECT_EQ(Full.ExitCode, 1) << Full.Errors;
    EXPECT_NE(Full.Errors.find("Error Code 28"), std::string::npos) << Full.Errors;
    // The same run with room saves it and ends with 0.
    fs::remove_all(Config);
    fs::rename(Root / "config-source", Config);
    RunResult Room = Start({"AutoUpdate"});
    EXPECT_EQ(Room.ExitCode, 0) << Room.Errors;
    EXPECT_NE(ReadAll(UserFolder() + "LastStatus.csv").find("\"1\",\"Auto\",\"1.2.3.4\",\"1.2.3.4\""),
              std::string::npos);

    // The options file on a full disk: the program's folder (with its portable copy) is full, the
    // status file has room. Nothing is there to check, so the status file is not written.
    SetModes({});
    const std::string Source = ProgramDir;
    const std::string FullProgram = Root / "prog-full/";
    ProgramDir = FullProgram;
    // Room for the program folder's copy (a sanitizer build's program is large), then filled.
    const int SizeKiB = static_cast<int>(FolderBytes(Source) / 1024) + 2048;
    RunResult FullIni = RunOnFullDisk(Source, FullProgram, SizeKiB, {"AutoUpdate"});
    EXPECT_EQ(FullIni.ExitCode, 1) << FullIni.Errors;
    EXPECT_NE(FullIni.Errors.find("Renovo.ini"), std::string::npos) << FullIni.Errors;
    ProgramDir = Source;
}

} // namespace
