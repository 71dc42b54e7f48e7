#pragma once
// The program itself as a child: "renovo" with a program folder, configuration and temporary
// folder of its own, against a loopback server and the real archiver.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/uExtProcess.h"
#include "base/uFiles.h"
#include "platform/os/FaultPoints.h"
#include "platform/os/ProcessSpawn.h"
#include "platform/os/Sanitizers.h"
#include "renovo/uInstall.h"
#include "tests/renovo/ZipWriter.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

namespace renovo_test {

namespace fs = std::filesystem;
using test::LoopbackServer;

// The window ends within 2 s of a close or a signal. AddressSanitizer runs the program several
// times slower, so its build gives the same steps more time.
inline constexpr std::chrono::milliseconds EndBound{platform::AddressSanitized ? 6000 : 2000};

// The shipped program, and its test build (the same units with the fault points that read these
// variables), which a run given one of them runs in its place.
inline std::string ShippedProgram() {
    return std::string(RENOVO_BIN_DIR) + "/renovo";
}
inline std::string TestBuildProgram() {
    return std::string(RENOVO_BIN_DIR) + "/../test-bin/renovo";
}
// The fault variables come from the registry (tests/support/ProgramWindow.h).
using test::ExpectKnownFaultVariables;
using test::FaultVariables;
using test::SetsFaultVariable;

// Every entry under Dir with its content ("/" for a folder, "-> target" for a link): a folder
// compared whole before and after a run, byte for byte.
inline std::map<std::string, std::string> Snapshot(const std::string& Dir) {
    std::map<std::string, std::string> Entries;
    // Named by their place, not by where a link among them leads.
    const fs::path Base = Dir.ends_with('/') ? fs::path(Dir).parent_path() : fs::path(Dir);
    for (const auto& Entry : fs::recursive_directory_iterator(Dir)) {
        std::string Name = Entry.path().lexically_relative(Base).string();
        if (Entry.is_symlink())
            Entries[Name] = "-> " + fs::read_symlink(Entry.path()).string();
        else if (Entry.is_directory())
            Entries[Name] = "/";
        else
            Entries[Name] = ReadAll(Entry.path());
    }
    return Entries;
}

struct RunResult {
    int ExitCode = -1;
    std::string Errors; // what the program wrote to standard error
    std::string Output; // and to standard output
};

class RenovoTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& Program : {ShippedProgram(), TestBuildProgram()})
            ASSERT_TRUE(fs::exists(Program)) << Program << " is not built";
        SevenZip = FindSevenZip();
        ASSERT_FALSE(SevenZip.empty()) << "the archiver 7z (p7zip-full) is needed";
        MakeProgramFolder(Root / "prog/");
        Server = std::make_unique<LoopbackServer>(Web.Path().substr(0, Web.Path().size() - 1));
    }

    static std::string FindSevenZip() {
        for (const char* Candidate : {"/usr/bin/7z", "/usr/local/bin/7z", "/bin/7z"})
            if (access(Candidate, X_OK) == 0) return Candidate;
        return {};
    }

    // The text's lines without their line ends, empty lines left out.
    static std::vector<std::string> Lines(const std::string& Text) {
        std::vector<std::string> Result;
        std::istringstream In(Text);
        for (std::string Line; std::getline(In, Line);) {
            if (Line.ends_with('\r')) Line.pop_back();
            if (!Line.empty()) Result.push_back(Line);
        }
        return Result;
    }

    // How many lines of the text hold every one of the parts.
    static std::size_t LinesWith(const std::string& Text, const TArrayOfString& Parts) {
        std::size_t Count = 0;
        for (const std::string& Line : Lines(Text))
            Count += std::all_of(Parts.begin(), Parts.end(),
                                 [&](const std::string& P) { return Line.find(P) != std::string::npos; });
        return Count;
    }

    // A child's files and windows are asked for every 20 ms.
    static bool WaitUntil(const std::function<bool()>& Condition,
                          std::chrono::milliseconds Limit = std::chrono::seconds(30)) {
        return test::WaitUntil(Condition, Limit, std::chrono::milliseconds(20));
    }
    static bool WaitFor(const std::function<bool()>& Condition, int Seconds) {
        return WaitUntil(Condition, std::chrono::seconds(Seconds));
    }

    static std::uintmax_t FolderBytes(const std::string& Dir) {
        std::uintmax_t Bytes = 0;
        for (const auto& Entry : fs::recursive_directory_iterator(Dir))
            if (Entry.is_regular_file()) Bytes += Entry.file_size();
        return Bytes;
    }

    void MakeProgramFolder(const std::string& Dir) {
        ProgramDir = Dir;
        fs::create_directories(Dir + "Defaults");
        fs::create_directories(Dir + "Unpackers");
        fs::copy_file(ShippedProgram(), Dir + "renovo", fs::copy_options::overwrite_existing);
        ProgramBuilds[Dir] = ShippedProgram();
        fs::create_symlink(SevenZip, Dir + "Unpackers/7z");
        WriteAll(Dir + "Defaults/User.csv", "#Id,Name,ExeFileName,Created,Web\r\n");
    }

    void SetTable(const std::string& Rows) {
        WriteAll(ProgramDir + "Defaults/Applications.csv", "#Id,Name,ExeFileName,Created,Web\r\n" + Rows);
    }

    void SetWebAddress(const std::string& Address) {
        WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Options]\r\nWebAddress=" + Address + "\r\n");
    }

    // A child's home and desktop folders are the test's own: a first windowed run makes a
    // Start-menu entry under XDG_DATA_HOME, and nothing may reach the real home.
    TArrayOfString ChildFolders() {
        for (const char* Name : {"home", "config", "data", "cache", "state", "tmp"})
            fs::create_directories(Root / Name);
        return {"HOME=" + Root / "home",
                "XDG_CONFIG_HOME=" + Root / "config",
                "XDG_DATA_HOME=" + Root / "data",
                "XDG_CACHE_HOME=" + Root / "cache",
                "XDG_STATE_HOME=" + Root / "state",
                "TMPDIR=" + Root / "tmp"};
    }

    // EnvOptions go to env before the assignments ("-u", "DISPLAY", or more variables).
    TArrayOfString Command(const TArrayOfString& Arguments, const TArrayOfString& EnvOptions,
                           const std::string& ErrorFile) {
        ExpectKnownFaultVariables(EnvOptions);
        const bool Faults = SetsFaultVariable(EnvOptions);
        UseBuild(Faults ? TestBuildProgram() : ShippedProgram());
        TArrayOfString Command = {"env"};
        // The faults' path parts are matched below the test's folder, wherever that lies.
        if (Faults) Command.push_back("RENOVO_TEST_FAULT_FOLDER=" + Root.Path());
        const TArrayOfString Folders = ChildFolders();
        Command.insert(Command.end(), Folders.begin(), Folders.end());
        Command.insert(Command.end(),
                       {"RENOVO_TEST_ERRORS=" + ErrorFile, "RENOVO_TEST_OUTPUT=" + ErrorFile + ".out", "sh", "-c",
                        "exec \"$0\" \"$@\" 2>\"$RENOVO_TEST_ERRORS\" >\"$RENOVO_TEST_OUTPUT\"",
                        ProgramDir + "renovo"});
        Command.insert(Command.begin() + 1, EnvOptions.begin(), EnvOptions.end());
        Command.insert(Command.end(), Arguments.begin(), Arguments.end());
        return Command;
    }

    // The program folder's "renovo" becomes a copy of Build (its tables and archiver stay). A
    // folder made otherwise holds a copy of the shipped program.
    void UseBuild(const std::string& Build) {
        std::string& Current = ProgramBuilds[ProgramDir];
        if (Current.empty()) Current = ShippedProgram();
        if (Current == Build) return;
        const std::string Program = ProgramDir + "renovo";
        fs::copy_file(Build, Program + ".new", fs::copy_options::overwrite_existing);
        fs::rename(Program + ".new", Program);
        Current = Build;
    }

    RunResult Start(const TArrayOfString& Arguments, const TArrayOfString& EnvOptions = {}) {
        std::string ErrorFile = Root / "stderr.txt";
        RunResult Result;
        TArrayOfString Run = RunAs;
        for (const std::string& A : Command(Arguments, EnvOptions, ErrorFile)) Run.push_back(A);
        Result.ExitCode = RunProcessAndWait(Run, Root.Path(), 0);
        Result.Errors = ReadAll(ErrorFile);
        Result.Output = ReadAll(ErrorFile + ".out");
        return Result;
    }

    // An install killed before each of its changes in turn, from the first, until a run gets
    // through unkilled, whose result is returned. Prepare sets up each run (the application as it
    // was and what the run reads); the run gets EnvOptions; Next runs and checks what follows each
    // kill.
    RunResult KilledAtEveryStep(const TArrayOfString& EnvOptions, const std::function<void()>& Prepare,
                                const std::function<void()>& Next, int MaxSteps = 60) {
        for (int Step = 1; Step <= MaxSteps; ++Step) {
            SCOPED_TRACE("killed at step " + std::to_string(Step));
            Prepare();
            TArrayOfString Options = EnvOptions;
            Options.push_back("RENOVO_TEST_KILL_AT_STEP=" + std::to_string(Step));
            RunResult Killed = Start({"AutoUpdate"}, Options);
            if (Killed.ExitCode != 128 + SIGKILL) return Killed;
            Next();
        }
        ADD_FAILURE() << "the install was still killed at step " << MaxSteps;
        return {};
    }

    // The per-user folder the program made (the one holding the copy of User.csv).
    std::string UserFolder() {
        for (const auto& Entry : fs::recursive_directory_iterator(Root / "config"))
            if (Entry.path().filename() == "Applications.csv") return Entry.path().parent_path().string() + "/";
        return {};
    }

    // Sets the update modes through the status file, as the window would.
    void SetModes(const std::vector<std::pair<int, std::string>>& Modes) {
        RunResult First = Start({"AutoUpdate"});
        ASSERT_EQ(First.ExitCode, 0) << First.Errors;
        std::string Folder = UserFolder();
        ASSERT_FALSE(Folder.empty());
        std::string Text = "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";
        for (const auto& [Id, Mode] : Modes)
            Text += "\"" + std::to_string(Id) + "\",\"" + Mode + "\",\"N/A\",\"N/A\",\"0\",\"\"\r\n";
        WriteAll(Folder + "LastStatus.csv", Text);
    }

    std::string InstallOld(const std::string& Name, const std::string& Version = "1.2.3.4") {
        std::string Dir = Root / ("apps/" + Name + "/");
        WriteAll(Dir + "app", "old program");
        WriteAll(Dir + "version.txt", Version + "\n");
        return Dir;
    }

    void Publish(const std::string& Name) {
        std::string Source = Root / ("source-" + Name + "/");
        WriteAll(Source + "app", "new program");
        WriteAll(Source + "version.txt", "1.3.0.0\n");
        WriteAll(Source + "sub/data.txt", "data");
        WriteAll(Web / (Name + "/version.txt"), "1.3.0.0\n");
        ASSERT_EQ(RunProcessAndWait({SevenZip, "a", "-tzip", "-bd", "-y", Web / (Name + "/app.zip"), "."}, Source, 0),
                  0);
    }

    // The row of the status file for Id 1; empty when the file is not whole.
    std::string StatusRow() {
        std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
        const std::string Header = "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";
        if (!Status.starts_with(Header) || !Status.ends_with("\r\n")) return {};
        std::string Row;
        for (std::size_t Start = Header.size(); Start < Status.size();) {
            std::size_t End = Status.find("\r\n", Start);
            std::string Line = Status.substr(Start, End - Start);
            if (std::count(Line.begin(), Line.end(), '"') != 12) return {};
            if (Line.starts_with("\"1\",")) Row = Line;
            Start = End + 2;
        }
        return Row;
    }

    // Snapshot of an application folder after Publish's package replaced InstallOld's program.
    static std::map<std::string, std::string> UpdatedFolder() {
        return {{"app", "new program"},
                {"version.txt", "1.3.0.0\n"},
                {"sub", "/"},
                {"sub/data.txt", "data"},
                {"~app_1.2.3.4", "old program"}};
    }

    bool Untouched(const std::string& Dir) {
        return ReadAll(Dir + "app") == "old program" && !fs::exists(Dir + "~app_1.2.3.4") && !fs::exists(Dir + "sub");
    }

    // What Start runs the program through (as another user: "setpriv", ...); nothing by default.
    TArrayOfString RunAs;
    TTempFolder Root;
    // What an earlier start with a window stored, so that a start is no first start (which opens
    // the global options); test::NotAFirstStartOptions() is the whole options text of such a start.
    static constexpr const char* EarlierWindowStart = test::EarlierWindowStartLine;
    // The window runs' XDG_RUNTIME_DIR, private as the instance sockets need it.
    void MakeRuntimeFolder() {
        fs::create_directories(Root / "run");
        fs::permissions(Root / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    // The program with its window on Display, in the background, its standard error in ErrorFile.
    // Prefix goes before the program's command (a mount namespace, another user), More after the
    // display's variables (more variables for env).
    platform::ChildProcess StartWindowRun(const std::string& Display, const std::string& ErrorFile,
                                          const TArrayOfString& Prefix = {}, const TArrayOfString& More = {}) {
        MakeRuntimeFolder();
        TArrayOfString Env = {"DISPLAY=" + Display, "XDG_RUNTIME_DIR=" + Root / "run"};
        Env.insert(Env.end(), More.begin(), More.end());
        TArrayOfString Run = Command({}, Env, ErrorFile);
        Run.insert(Run.begin(), Prefix.begin(), Prefix.end());
        platform::ChildProcess Window;
        EXPECT_EQ(Window.Start(Run, Root.Path()), 0);
        return Window;
    }
    TTempFolder Web;
    std::unique_ptr<LoopbackServer> Server;
    std::string ProgramDir;
    std::map<std::string, std::string> ProgramBuilds; // what each program folder's "renovo" copies
    std::string SevenZip;
};

} // namespace renovo_test
