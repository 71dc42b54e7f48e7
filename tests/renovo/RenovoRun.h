#pragma once
// The program itself as a child: "renovo" with a program folder, configuration and temporary
// folder of its own, against a loopback server and the real archiver.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "platform/ui/InputSimulation.h"
#include "renovo/uInstall.h"
#include "renovo/uMain.h"
#include "tests/renovo/ZipWriter.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/OtherUser.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ProcessRuns.h"
#include "tests/support/ProgramWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

namespace renovo_test {

namespace fs = std::filesystem;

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
    // Root passes every permission check: a refusal is tested with the program run as nobody,
    // where that user can reach the test's folder.
    static TArrayOfString AsNobody() { return test::AsNobody(); }
    bool NobodyReachesRoot() { return test::NobodyReaches(Root.Path()); }
    void SetUp() override {
        for (const std::string& Program : {ShippedProgram(), TestBuildProgram()})
            ASSERT_TRUE(fs::exists(Program)) << Program << " is not built";
        SevenZip = FindSevenZip();
        ASSERT_FALSE(SevenZip.empty()) << "the archiver 7z (p7zip-full) is needed";
        MakeProgramFolder(Root / "prog/");
        Server = std::make_unique<test::LoopbackServer>(Web.Path().substr(0, Web.Path().size() - 1));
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
                "XDG_CONFIG_HOME=" + (ConfigHome.empty() ? Root / "config" : ConfigHome),
                "XDG_DATA_HOME=" + Root / "data",
                "XDG_CACHE_HOME=" + Root / "cache",
                "XDG_STATE_HOME=" + Root / "state",
                "TMPDIR=" + Root / "tmp"};
    }

    // EnvOptions go to env before the assignments ("-u", "DISPLAY", or more variables).
    TArrayOfString Command(const TArrayOfString& Arguments, const TArrayOfString& EnvOptions,
                           const std::string& ErrorFile) {
        test::ExpectKnownFaultVariables(EnvOptions);
        const bool Faults = test::SetsFaultVariable(EnvOptions);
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
        for (const auto& Entry : fs::recursive_directory_iterator(ConfigHome.empty() ? Root / "config" : ConfigHome))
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

    // The configuration folder of the runs started next; empty for the test's own "config".
    std::string ConfigHome;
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
    std::unique_ptr<test::LoopbackServer> Server;
    std::string ProgramDir;
    std::map<std::string, std::string> ProgramBuilds; // what each program folder's "renovo" copies
    std::string SevenZip;
};

// The window of the program as a child, on an X server of the test's own under openbox, its
// desktop at Dpi: the one application "app" installed old, its row in mode Auto (Modes), and an
// options file of a start that is no first start.
class RenovoWindowTest : public RenovoTest {
protected:
    // The window's size after the resize made during a wait.
    static constexpr int ResizedWidth = 700, ResizedHeight = 560;

    void TearDown() override {
        for (platform::ChildProcess* P : {&Window, &Holder})
            if (P->Running()) {
                ::kill(P->Pid(), SIGKILL);
                P->Wait();
            }
        Display.reset();
    }

    void PrepareWindowRun(const std::vector<std::pair<int, std::string>>& Modes = {{1, "Auto"}}) {
        SetTable("");
        MakeRuntimeFolder();
        SetModes(Modes);
        AppDir = InstallOld("app");
        WriteAll(ProgramDir + "Renovo.ini", test::NotAFirstStartOptions());
    }
    // The display with the window manager on it; at another Dpi than 96 the desktop's resources
    // say so before the window manager comes.
    void StartDisplay(int Dpi = 96) {
        Scale = Dpi / 96.0;
        test::TProgramDisplay::TPrepare SetDpi;
        if (Dpi != 96)
            SetDpi = [Dpi](const std::string& Screen) -> std::string {
                return RunProcessAndWait({"xprop", "-display", Screen, "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                                          "RESOURCE_MANAGER", "Xft.dpi:\t" + std::to_string(Dpi) + "\n"},
                                         "/", 0) == 0
                           ? std::string()
                           : "xprop (x11-utils) is needed";
            };
        Display = std::make_unique<test::TProgramDisplay>(Root / "wm", "1280x1024x24", SetDpi);
        ASSERT_TRUE(Display->Running()) << Display->Problem();
        ScreenName = Display->Display();
    }

    const std::string& Screen() const { return ScreenName; }
    std::string ErrorsName() { return Root / "window-errors.txt"; }
    std::string Errors() { return ReadAll(ErrorsName()); }
    int Px(int Units) const { return static_cast<int>(std::lround(Units * Scale)); }

    // The program's own model of its main window (made, never shown), which names the commands
    // the test reaches by their captions.
    TfMain& MainModel() {
        if (!FMainModel) FMainModel.reset(new TfMain(nullptr));
        return *FMainModel;
    }

    // The window starts (Env: more variables for it) and shows its main window.
    void StartWindow(const TArrayOfString& Env = {}) {
        Window = StartWindowRun(Screen(), ErrorsName(), {}, Env);
        ASSERT_TRUE(Window.Running());
        ASSERT_TRUE(WaitUntil([&] { return MainWindowShown(); })) << Errors();
    }
    // The main window (a message box of the same title is lower).
    bool MainWindowShown() {
        for (const auto& [W, H] : ViewableWindows(Screen(), "Renovo"))
            if (W > 1 && H >= Px(test::MainWindowMinHeight)) return true;
        return false;
    }

    // Gives a command from the keyboard until Started says it runs (each try waits Each): the
    // start's check may still hold the commands disabled when the first keys come.
    bool GiveCommand(const std::function<void()>& Give, const std::function<bool()>& Started,
                     std::chrono::milliseconds Each = std::chrono::seconds(3)) {
        for (int Attempt = 0; Attempt < 3; ++Attempt) {
            Give();
            if (WaitUntil(Started, Each)) return true;
            SaveShot("command-" + std::to_string(Attempt));
            SendOtherWindowKey(Screen(), "Renovo", VK_ESCAPE);
        }
        return false;
    }
    // File > Update All from the keyboard (F10 opens the File menu).
    void ChooseUpdateAll() {
        EXPECT_TRUE(test::ChooseMenuCommand(
            Screen(), "Renovo", test::TMenuOpening::FromBar,
            [&] { return SendOtherWindowKey(Screen(), "Renovo", VK_F10); }, *MainModel().File1, "Update All"));
    }
    // File > Update All until Started says the run began.
    bool UpdateAll(const std::function<bool()>& Started, std::chrono::milliseconds Each = std::chrono::seconds(3)) {
        return GiveCommand([&] { ChooseUpdateAll(); }, Started, Each);
    }

    // Grows the window and waits until the area it gained shows the grid as its old part does:
    // the window is painted while the program waits.
    void ExpectRepaintAfterResize() {
        ASSERT_TRUE(ResizeOtherWindow(Screen(), "Renovo", ResizedWidth, ResizedHeight));
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const auto& [W, H] : ViewableWindows(Screen(), "Renovo"))
                    if (W == ResizedWidth && H == ResizedHeight) return true;
                return false;
            },
            std::chrono::seconds(5)))
            << "the window manager did not resize the window";
        // Below the one row, at the left and in the gained corner (above the grid's scroll bar).
        const TRect Old{8, 240, 24, 256},
            Gained{ResizedWidth - 60, ResizedHeight - 90, ResizedWidth - 30, ResizedHeight - 60};
        std::vector<std::uint32_t> Reference, Corner;
        const bool Painted = WaitUntil(
            [&] {
                Reference = ReadOtherWindowPixels(Screen(), "Renovo", Old);
                Corner = ReadOtherWindowPixels(Screen(), "Renovo", Gained);
                if (Reference.empty() || Corner.empty()) return false;
                const std::uint32_t Grid = Reference.front();
                return std::all_of(Reference.begin(), Reference.end(), [&](std::uint32_t P) { return P == Grid; }) &&
                       std::all_of(Corner.begin(), Corner.end(), [&](std::uint32_t P) { return P == Grid; });
            },
            std::chrono::seconds(5));
        SaveShot("resized");
        EXPECT_TRUE(Painted) << "the area the window gained was not painted while the program waits (corner "
                             << std::hex << (Corner.empty() ? 0u : Corner.front()) << ", grid "
                             << (Reference.empty() ? 0u : Reference.front()) << ")";
    }

    // Another process holds the lock file until the test ends: the holder is the sleep itself
    // (no fork), so the kill that ends it lets go of the lock.
    void HoldLock(const std::string& FileName) {
        ASSERT_EQ(Holder.Start({"flock", "--no-fork", "-x", FileName, "sleep", "300"}, Root.Path()), 0);
        // Taken once a second flock of the file fails at once.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return RunProcessAndWait({"flock", "-n", "-x", FileName, "true"}, "/", 0) != 0;
            },
            std::chrono::seconds(10)));
    }
    // Whether the process has File open (a wait for a lock holds the lock file open).
    static bool HoldsOpen(pid_t Pid, const std::string& File) {
        std::error_code Error;
        const fs::path Wanted = fs::weakly_canonical(File, Error);
        for (const auto& Entry : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Error)) {
            std::error_code LinkError;
            if (fs::read_symlink(Entry.path(), LinkError) == Wanted) return true;
        }
        return false;
    }

    // With RENOVO_WINDOW_SHOTS naming a folder, the screen as an xwd picture there.
    void SaveShot(const std::string& Name) {
        const char* Folder = std::getenv("RENOVO_WINDOW_SHOTS");
        if (!Folder || !*Folder) return;
        RunProcessAndWait({"sh", "-c", "xwd -display \"$0\" -root -silent >\"$1\"", Screen(),
                           std::string(Folder) + "/" + Name + ".xwd"},
                          "/", 0);
    }

    // The package's answer trickles (2 KB a second of 4 MB): a download that lasts.
    void TricklePackage() {
        test::LoopbackServer::Answer Slow;
        Slow.GeneratedBytes = 4 << 20;
        Slow.TrickleBytes = 2048;
        Slow.TrickleIntervalMs = 1000;
        Server->SetAnswer("/app/app.zip", Slow);
    }

    // A SIGTERM ends the program within the bound, with exit code 0.
    void ExpectSigtermEnds() {
        ASSERT_EQ(::kill(Window.Pid(), SIGTERM), 0);
        const platform::ProcessExit Exit = Window.WaitLimited(static_cast<int>(EndBound.count()), nullptr, 0);
        ASSERT_FALSE(Exit.TimedOut);
        EXPECT_EQ(Exit.ExitCode, 0) << Errors();
    }

    // A work folder of a package is under way in the program's temporary folder.
    bool PackageUnderWay() {
        if (!fs::exists(Root / "tmp")) return false;
        for (const auto& Entry : fs::recursive_directory_iterator(Root / "tmp"))
            if (Entry.is_directory() && Entry.path().filename().string().starts_with("app.")) return true;
        return false;
    }

    // An archiver that starts a helper in its group and waits: neither ends by itself.
    void InstallSlowArchiver() {
        const std::string Script = ProgramDir + "Unpackers/7z";
        fs::remove(Script);
        WriteAll(Script, "#!/bin/sh\n" + test::InBackground("sleep 300", ArchiverChildFile()) + "\nwait\n");
        fs::permissions(Script, fs::perms::owner_all);
    }
    std::string ArchiverChildFile() { return Root / "archiver-child.pid"; }
    pid_t ArchiverChild() {
        const std::string Text = ReadAll(ArchiverChildFile());
        return Text.empty() ? 0 : static_cast<pid_t>(std::atoi(Text.c_str()));
    }
    // A process that ended (a zombie no one has reaped yet counts as ended).
    static bool Ended(pid_t Pid) {
        std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
        std::string Line;
        if (!std::getline(Stat, Line)) return true;
        const std::size_t Paren = Line.rfind(')');
        return Paren != std::string::npos && Paren + 2 < Line.size() && Line[Paren + 2] == 'Z';
    }

    double Scale = 1;
    std::string AppDir;
    std::unique_ptr<test::TProgramDisplay> Display;
    std::string ScreenName;
    platform::ChildProcess Window;
    platform::ChildProcess Holder;

private:
    TComponentPtr<TfMain> FMainModel;
};

} // namespace renovo_test
