/*
 * Checks the path, environment, folder, copy, delete, listing and text functions of base/uFiles.h
 * against real files in temporary folders. Path tests set the global work folder and environment
 * table through a guard object that puts them back. Start-up tests run a copy of this test binary
 * as a child, which writes the folder globals to a report that the parent parses and compares.
 * File operation tests share a fixture whose message script answers the retry questions and
 * records their texts, while injected faults make chosen system operations fail. Faults are
 * global, so the fixture clears them after a test.
 */
#include "base/uFiles.h"

#include "base/uStrings.h"

#include "platform/os/FaultPoints.h"
#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "tests/support/MessageScript.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Sets the folder globals and the environment copy for one test and restores them afterwards.
class PathGlobals {
public:
    // The initializer list copies the two globals before the body overwrites them, so the old
    // values are what the destructor puts back. Keep the saving there: moved below the assignments
    // it would save the test's own values.
    PathGlobals(std::string Work, std::vector<TStringPair> Environment)
        : FWork(WorkDir), FEnvironment(EnvironmentTable) {
        WorkDir = std::move(Work);
        EnvironmentTable = std::move(Environment);
    }
    ~PathGlobals() {
        WorkDir = FWork;
        EnvironmentTable = FEnvironment;
    }
    // A copy would restore the globals a second time, possibly while another test's values are in
    // place.
    PathGlobals(const PathGlobals&) = delete;
    PathGlobals& operator=(const PathGlobals&) = delete;

private:
    std::string FWork;
    std::vector<TStringPair> FEnvironment;
};

struct Posix {
    // Returns the permission bits with set-id and sticky bits, following links. A failed stat
    // gives 0, so a missing path fails a comparison with 0700 and needs no check of its own.
    static unsigned Mode(const std::string& Path) {
        struct stat S;
        return ::stat(Path.c_str(), &S) == 0 ? (S.st_mode & 07777) : 0;
    }
    // Uses lstat, which looks at the link itself. A path ending in a slash makes the system
    // resolve the link first, so callers must pass the name without it.
    static bool IsLink(const std::string& Path) {
        struct stat S;
        return ::lstat(Path.c_str(), &S) == 0 && S_ISLNK(S.st_mode);
    }
    static timespec WriteTime(const std::string& Path) {
        // The braces zero the structure, so a path that cannot be read yields time 0 and not stack
        // garbage.
        struct stat S {};
        ::stat(Path.c_str(), &S);
        return S.st_mtim;
    }
    // Sets access and write time to the same whole second. Call it after the content is in place,
    // because a later write to the file, or a new entry in the folder, moves the write time to
    // now.
    static void SetWriteTime(const std::string& Path, time_t Seconds) {
        timespec Times[2] = {{Seconds, 0}, {Seconds, 0}};
        ::utimensat(AT_FDCWD, Path.c_str(), Times, 0);
    }
};

} // namespace

// The second argument limits the number of parts: 1 stops after the quoted program path, -1 takes
// the whole line and 0 gives nothing. Runs of blanks count as one separator, quotes are dropped
// while the blanks inside them stay, and a quote that is not closed runs to the end of the line.
TEST(SplitCommandLine, BlanksAndQuotes) {
    const std::string Line = "\"/opt/my app/tool\"  -x  \"y z\" last";
    EXPECT_EQ(SplitCommandLine(Line, 1), (TArrayOfString{"/opt/my app/tool"}));
    EXPECT_EQ(SplitCommandLine(Line, -1), (TArrayOfString{"/opt/my app/tool", "-x", "y z", "last"}));
    EXPECT_EQ(SplitCommandLine("\"open", -1), (TArrayOfString{"open"}));
    EXPECT_EQ(SplitCommandLine("   ", -1), TArrayOfString{});
    EXPECT_EQ(SplitCommandLine("a b", 0), TArrayOfString{});
}

// Expansion is a single pass from left to right, so %LOOP% gives the text %X% and not 1. When a
// name is unknown, its closing percent sign may still open the next name: in %FOO%TEMP% the part
// %FOO stays and %TEMP% becomes /t. A variable with an empty value is treated like an unknown one,
// and its text stays.
TEST(ExpandVariables, PercentSignsAndUnknownNames) {
    PathGlobals Globals("/w/", {{"TEMP", "/t"}, {"X", "1"}, {"LOOP", "%X%"}, {"EMPTY", ""}});
    struct Case {
        std::string_view In, Out;
    };
    const Case Cases[] = {
        {"%TEMP%/a", "/t/a"}, {"%FOO%TEMP%", "%FOO/t"}, {"a%%b", "a%%b"},
        {"a%%TEMP%", "a%/t"}, {"%LOOP%", "%X%"},        {"%EMPTY%/x", "%EMPTY%/x"},
        {"100%", "100%"},     {"%X%%X%", "11"},         {"", ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(ExpandVariables(C.In), C.Out) << C.In;
}

// Variables are expanded first, and a result that is still relative is put behind WorkDir. That is
// why %NOPE%/a lands in /apps/tool/ with its percent signs. A tilde means HOME just when it stands
// alone or before a slash; ~user/x is an ordinary relative name.
TEST(ExpandPath, CompleteRelativeAndHomePaths) {
    PathGlobals Globals("/apps/tool/", {{"TMPDIR", "/var/tmp"}, {"HOME", "/home/u"}});
    struct Case {
        std::string_view In, Out;
    };
    const Case Cases[] = {
        {"", "/apps/tool/"},
        {"Data/x.txt", "/apps/tool/Data/x.txt"},
        {"/x.txt", "/x.txt"},
        {"%TMPDIR%/a", "/var/tmp/a"},
        {"%NOPE%/a", "/apps/tool/%NOPE%/a"},
        {"~/notes", "/home/u/notes"},
        {"~", "/home/u/"},
        {"~user/x", "/apps/tool/~user/x"},
    };
    for (const Case& C : Cases) EXPECT_EQ(ExpandPath(C.In), C.Out) << C.In;
}

// A path below WorkDir loses that prefix; otherwise a folder variable may replace the start. PWD,
// the root folder in TMPDIR and XDG_SESSION_TYPE are set here as traps and must not be used. A
// match has to end at a folder boundary, so /opt/pfx/run is not taken for /opt/pf.
TEST(ShortenPath, ProgramFolderAndFixedFolderVariables) {
    PathGlobals Globals("/apps/tool/", {{"PWD", "/opt"},
                                        {"ProgramFiles", "/opt/pf/"},
                                        {"HOME", "/home/u"},
                                        {"XDG_DATA_HOME", "/home/u/.local/share"},
                                        {"TMPDIR", "/"},
                                        {"XDG_SESSION_TYPE", "/x11"}});
    struct Case {
        std::string_view In, Out;
    };
    const Case Cases[] = {
        {"/apps/tool/Unpackers/7z", "Unpackers/7z"},
        {"/apps/tool/", ""},
        {"/opt/pf/app/run", "%ProgramFiles%/app/run"},
        {"/opt/pf", "%ProgramFiles%"},
        {"/opt/pfx/run", "/opt/pfx/run"},
        // The earlier entry of the table wins.
        {"/home/u/.local/share/x", "%HOME%/.local/share/x"},
        {"/x11/y", "/x11/y"},
        {"/srv/data", "/srv/data"},
    };
    for (const Case& C : Cases) EXPECT_EQ(ShortenPath(C.In), C.Out) << C.In;
    // Expanding a shortened path names the same file but need not give the same text: the
    // variable's value ends in a slash and the remainder starts with one, hence the double slash.
    EXPECT_EQ(ExpandPath(ShortenPath("/opt/pf/app/run")), "/opt/pf//app/run");
}

// ParentDir changes its argument in place, and on failure returns false and leaves it alone, as
// with / or a/, which have no parent to give. A dot counts as the start of an extension just when
// it is in the last component and not its first character, so /a.b/c and .bashrc stay whole.
TEST(PathNames, ParentsExtensionsAndBackups) {
    struct Parent {
        std::string_view In;
        bool Ok;
        std::string_view Out;
    };
    for (const Parent& C : {Parent{"/a/b/", true, "/a/"}, Parent{"/a/", true, "/"}, Parent{"/", false, "/"},
                            Parent{"a/", false, "a/"}, Parent{"a/b/", true, "a/"}, Parent{"", false, ""}}) {
        std::string Dir(C.In);
        EXPECT_EQ(ParentDir(Dir), C.Ok) << C.In;
        EXPECT_EQ(Dir, C.Out) << C.In;
    }
    struct Pair {
        std::string_view In, Out;
    };
    for (const Pair& C : {Pair{"/a/b.tar.gz", "/a/b.tar"}, Pair{"/a.b/c", "/a.b/c"}, Pair{"/x/.bashrc", "/x/.bashrc"},
                          Pair{"name.", "name"}, Pair{"..", ".."}})
        EXPECT_EQ(RemoveFileExt(C.In), C.Out) << C.In;
    EXPECT_EQ(AddFileSuffix("/a/b.txt", "_1"), "/a/b_1.txt");
    EXPECT_EQ(AddFileSuffix("/a.d/b", "_1"), "/a.d/b_1");
    EXPECT_EQ(BackupFileName("/p/app.zip"), "/p/~app.zip");
    EXPECT_EQ(BackupFileName("app.zip"), "~app.zip");
    EXPECT_EQ(RemoveInvalidFileNameChars("a\\b/c:d*e?f\"g<h>i|j"), "abcdefghij");
    // The result includes the slash before it. Text without a slash gives an empty string, not the
    // whole name.
    EXPECT_EQ(LastPathComponent("/a/b"), "/b");
    EXPECT_EQ(LastPathComponent("/a/"), "/");
    EXPECT_EQ(LastPathComponent("ab"), "");
}

// Sets up one file with a symbolic link, a hard link and an unrelated file of equal content, so
// that IsSameFile has to compare identity and not bytes.
TEST(PathNames, NamesOnDiskAndSameFiles) {
    TTempFolder Temp;
    WriteAll(Temp / "File", "x");
    fs::create_symlink(Temp / "File", Temp / "Link");
    fs::create_hard_link(Temp / "File", Temp / "Hard");
    WriteAll(Temp / "Other", "x");
    EXPECT_EQ(GetNameOnDisk(Temp / "File"), "File");
    // The case differs from the stored name, so nothing is found; the function reports the name as
    // the folder holds it and does not echo its argument.
    EXPECT_EQ(GetNameOnDisk(Temp / "file"), "");
    EXPECT_EQ(GetNameOnDisk(Temp.Path()), fs::path(Temp.Path()).parent_path().filename().string());
    EXPECT_EQ(GetNameOnDisk(Temp / "missing"), "");
    EXPECT_EQ(GetLongFileName(Temp / "File"), Temp / "File");
    EXPECT_TRUE(IsSameFile(Temp / "File", Temp / "Link"));
    EXPECT_TRUE(IsSameFile(Temp / "File", Temp / "Hard"));
    EXPECT_FALSE(IsSameFile(Temp / "File", Temp / "Other"));
    // Neither file exists, so there is no identity to compare and equal names have to be enough. A
    // missing and an existing file are different.
    EXPECT_TRUE(IsSameFile(Temp / "gone", Temp / "gone"));
    EXPECT_FALSE(IsSameFile(Temp / "gone", Temp / "File"));

    PathGlobals Globals(Temp.Path(), {});
    fs::create_directories(Temp / "a/b");
    // The relative path is completed with WorkDir, then missing levels are dropped from the end: d
    // and c do not exist, so a/b/ is left, with its closing slash.
    EXPECT_EQ(NearestExistingDir("a/b/c/d/"), Temp / "a/b/");
    EXPECT_EQ(NearestExistingDir("a/b"), Temp / "a/b/");
    EXPECT_TRUE(ExpandedFileExists("File"));
    EXPECT_TRUE(ExpandedFileExists("Link"));
    EXPECT_FALSE(ExpandedFileExists("a"));
    EXPECT_TRUE(ExpandedDirectoryExists("a/b/"));
    EXPECT_FALSE(ExpandedDirectoryExists("File"));
}

// EnvironmentValue answers from the table that ReadEnvironment fills, so a change made with setenv
// shows after a new read. The value a=b proves the split is at the first equal sign, and the
// second read proves that removed variables leave the table.
TEST(Environment, ReadFromTheProcess) {
    ::setenv("FILES_TEST_VARIABLE", "a=b", 1);
    ReadEnvironment();
    EXPECT_EQ(EnvironmentValue("FILES_TEST_VARIABLE"), "a=b");
    EXPECT_EQ(EnvironmentValue("FILES_TEST_MISSING"), "");
    ::unsetenv("FILES_TEST_VARIABLE");
    ReadEnvironment();
    EXPECT_EQ(EnvironmentValue("FILES_TEST_VARIABLE"), "");
}

// The child side of the start-up tests below: started with FOLDERS_CHILD_OUTPUT set, it writes the
// folder globals there. Disabled, so it runs only when a test asks for it.
TEST(InitializeFoldersChild, DISABLED_Report) {
    const char* Output = std::getenv("FOLDERS_CHILD_OUTPUT");
    // Fails the child when it was started by hand without the variable; the parent would see this
    // as a nonzero exit status.
    ASSERT_NE(Output, nullptr);
    InitializeFolders();
    // Kept for comparison after the chdir below. If the second call worked out the start folder
    // again, StartDir would become / and SecondCallKept would report 0.
    const std::string FirstStart = StartDir;
    // A second call changes nothing.
    ASSERT_EQ(::chdir("/"), 0);
    InitializeFolders();
    std::string Text;
    // Writes one Name=Value entry per line, the format that Run takes apart. A value with a line
    // break would split into two entries.
    auto Line = [&Text](const char* Name, const std::string& Value) { Text += std::string(Name) + "=" + Value + "\n"; };
    Line("StartDir", StartDir);
    Line("SecondCallKept", FirstStart == StartDir ? "1" : "0");
    Line("ExeFileName", ExeFileName);
    Line("WorkDir", WorkDir);
    Line("GraphDir", GraphDir);
    Line("SoundsDir", SoundsDir);
    Line("DataDir", DataDir);
    Line("SysDir", SysDir);
    Line("WinDir", WinDir);
    Line("ProgramFilesDir", ProgramFilesDir);
    Line("TempDir", TempDir);
    Line("AppTempDir", AppTempDir);
    Line("AppDataDir", AppDataDir);
    Line("AppDataProgramDir", AppDataProgramDir);
    Line("AppDataProgramDirExisted", AppDataProgramDirExisted ? "1" : "0");
    Line("MainIniFileName", MainIniFileName);
    Line("MainLogFileName", MainLogFileName);
    // The child does not call ReadEnvironment itself, so finding the mark here shows that
    // InitializeFolders fills the table.
    Line("Environment.CHILD_MARK", EnvironmentValue("CHILD_MARK"));
    WriteAll(Output, Text);
}

namespace {

// Runs start-up in a separate process for each case, since InitializeFolders keeps the result of
// its first call and could not be tried twice within one process.
class InitializeFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Temp / "App Folder");
        fs::create_directories(Temp / "start");
        fs::create_directories(Temp / "home");
        fs::create_directories(Temp / "tmp");
        Program = Temp / "App Folder/foldertool";
        // The running test binary is copied under another name, so the program name, its folder
        // and the names derived from them are known to the test. The blank in App Folder also
        // checks that paths with blanks survive.
        fs::copy_file("/proc/self/exe", Program);
        fs::permissions(Program, fs::perms::owner_all);
        Uid = std::to_string(::getuid());
    }

    // Starts the program copy with exactly these variables (plus the sanitizers' options) in the
    // given folder and returns what it reported.
    std::map<std::string, std::string> Run(const std::string& Executable, const std::string& Folder,
                                           std::vector<std::string> Environment) {
        const std::string Output = Temp / "report.txt";
        const std::string ErrorsFile = Temp / "errors.txt";
        // Without this, a child that dies early would leave the report of an earlier run to be
        // read as its own.
        fs::remove(Output);
        Environment.push_back("FOLDERS_CHILD_OUTPUT=" + Output);
        Environment.push_back("CHILD_MARK=present");
        // The child gets no inherited environment, so sanitizer settings have to be handed on
        // explicitly when they are set.
        for (const char* Name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* Value = std::getenv(Name)) Environment.push_back(std::string(Name) + "=" + Value);
        std::vector<std::string> Arguments{Executable, "--gtest_filter=InitializeFoldersChild.DISABLED_Report",
                                           "--gtest_also_run_disabled_tests"};
        // These arrays point into the strings of Arguments and Environment. They are filled after
        // the last push_back, because growing a vector could move its strings, and both end in a
        // null pointer as execve requires.
        std::vector<char*> Argv, Envp;
        for (auto& A : Arguments) Argv.push_back(A.data());
        Argv.push_back(nullptr);
        for (auto& E : Environment) Envp.push_back(E.data());
        Envp.push_back(nullptr);
        pid_t Child = ::fork();
        if (Child == 0) {
            // From here to execve this is the child. Its standard output is dropped, and standard
            // error goes to a file so that the parent can check the messages.
            int Null = ::open("/dev/null", O_WRONLY);
            ::dup2(Null, 1);
            int Errors = ::open(ErrorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(Errors, 2);
            // The codes tell the failures apart: 126 for the folder, 127 for the start itself. The
            // parent prints the raw wait status, in which the exit code sits one byte up, so 126
            // shows as 32256 and 127 as 32512. The child leaves with _exit so that it does not run
            // the exit handlers or flush the buffers copied from the parent.
            if (::chdir(Folder.c_str()) != 0) ::_exit(126);
            ::execve(Executable.c_str(), Argv.data(), Envp.data());
            ::_exit(127);
        }
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "child status " << Status;
        std::map<std::string, std::string> Values;
        // Positions count from 1, so the loop runs while Index is at most the text size.
        // ReadTextLine moves Index past the line it returns, which is what ends the loop.
        int Index = 1;
        const std::string Text = ReadAll(Output);
        while (Index <= static_cast<int>(Text.size())) {
            std::string Entry = ReadTextLine(Text, Index);
            // The split is at the first equal sign, so a value may contain more of them.
            std::size_t Equal = Entry.find('=');
            if (Equal != std::string::npos) Values[Entry.substr(0, Equal)] = Entry.substr(Equal + 1);
        }
        // A missing key reads as an empty string through operator[], so an absent report is caught
        // here, before the tests give confusing mismatches.
        EXPECT_FALSE(Values.empty()) << "the child wrote no report";
        Errors = ReadAll(ErrorsFile);
        return Values;
    }

    // HOME and TMPDIR both point into the test's own folder, which keeps what the child creates
    // away from the real user's files.
    std::vector<std::string> BaseEnvironment() const { return {"HOME=" + (Temp / "home"), "TMPDIR=" + (Temp / "tmp")}; }

    TTempFolder Temp;
    std::string Program;
    std::string Uid;
    // What the last child wrote to standard error (the messages without a window).
    std::string Errors;
};

} // namespace

// Uses the least environment a start needs and checks the defaults. The modes are read after the
// child has ended, so the folders it made must still be there. The user number in the temporary
// folder's name keeps users of one /tmp apart: user 1000 gets _foldertool-1000.
TEST_F(InitializeFoldersTest, FoldersOfAFirstStart) {
    auto V = Run(Program, Temp / "start", BaseEnvironment());
    const std::string Work = Temp / "App Folder/";
    EXPECT_EQ(V["ExeFileName"], Program);
    EXPECT_EQ(V["WorkDir"], Work);
    EXPECT_EQ(V["GraphDir"], Work + "Graphics/");
    EXPECT_EQ(V["SoundsDir"], Work + "Sounds/");
    EXPECT_EQ(V["DataDir"], Work + "Data/");
    EXPECT_EQ(V["StartDir"], Temp / "start/");
    EXPECT_EQ(V["SecondCallKept"], "1");
    EXPECT_EQ(V["SysDir"], "/usr/lib/");
    EXPECT_EQ(V["WinDir"], "/");
    EXPECT_EQ(V["ProgramFilesDir"], "/opt/");
    EXPECT_EQ(V["TempDir"], Temp / "tmp/");
    EXPECT_EQ(V["AppTempDir"], Temp / ("tmp/_foldertool-" + Uid + "/"));
    EXPECT_EQ(Posix::Mode(V["AppTempDir"]), 0700u);
    EXPECT_EQ(V["AppDataDir"], Temp / "home/.config/");
    const std::string Data = Temp / "home/.config/Tolvane/foldertool/";
    EXPECT_EQ(V["AppDataProgramDir"], Data);
    EXPECT_EQ(V["AppDataProgramDirExisted"], "0");
    EXPECT_TRUE(fs::is_directory(Data));
    EXPECT_EQ(Posix::Mode(Data), 0700u);
    EXPECT_EQ(V["MainIniFileName"], Data + "foldertool.ini");
    EXPECT_EQ(V["MainLogFileName"], Data + "Log/foldertool.log");
    EXPECT_EQ(V["Environment.CHILD_MARK"], "present");

    // The next start finds its data folder.
    auto Again = Run(Program, Temp / "start", BaseEnvironment());
    EXPECT_EQ(Again["AppDataProgramDirExisted"], "1");
}

// An options file beside the program, even an empty one, moves the options and log files to the
// program's folder. The data folder is still worked out from XDG_CONFIG_HOME, and a folder given
// without a closing slash gets one.
TEST_F(InitializeFoldersTest, PortableOptionsFileAndVariables) {
    WriteAll(Temp / "App Folder/foldertool.ini", "");
    fs::create_directories(Temp / "config");
    auto V = Run(Program, Temp / "start",
                 {"HOME=" + (Temp / "home"), "XDG_CONFIG_HOME=" + (Temp / "config"), "ProgramFiles=/srv/programs",
                  "TMPDIR=" + (Temp / "tmp")});
    EXPECT_EQ(V["MainIniFileName"], Temp / "App Folder/foldertool.ini");
    EXPECT_EQ(V["MainLogFileName"], Temp / "App Folder/Log/foldertool.log");
    EXPECT_EQ(V["ProgramFilesDir"], "/srv/programs/");
    EXPECT_EQ(V["AppDataDir"], Temp / "config/");
    EXPECT_EQ(V["AppDataProgramDir"], Temp / "config/Tolvane/foldertool/");
}

// The program's other folders are looked up relative to WorkDir, so it must come from the link's
// target; bin/ holds nothing but the link.
TEST_F(InitializeFoldersTest, StartedThroughALinkFindsTheRealFolder) {
    fs::create_directories(Temp / "bin");
    fs::create_symlink(Program, Temp / "bin/tool");
    auto V = Run(Temp / "bin/tool", Temp / "start", BaseEnvironment());
    EXPECT_EQ(V["ExeFileName"], Program);
    EXPECT_EQ(V["WorkDir"], Temp / "App Folder/");
}

// A relative value would mean a different folder after a chdir, so both variables are ignored and
// the defaults apply: /tmp/ and .config below HOME.
TEST_F(InitializeFoldersTest, RelativeVariablesAreNotFolders) {
    auto V = Run(Program, Temp / "start", {"HOME=" + (Temp / "home"), "TMPDIR=relative/tmp", "XDG_CONFIG_HOME=cfg"});
    EXPECT_EQ(V["TempDir"], "/tmp/");
    EXPECT_EQ(V["AppDataDir"], Temp / "home/.config/");
    // This folder was made in the system's /tmp, outside Temp, so the test has to remove it.
    fs::remove(V["AppTempDir"]);
}

// A plain file named .config blocks the data folder, and TMPDIR names a folder that does not
// exist. The globals still receive the intended names, the failures go to standard error, and
// Run's own check of the exit status proves that start-up went on to the end.
TEST_F(InitializeFoldersTest, FoldersThatCannotBeMadeAreReportedAndTheStartGoesOn) {
    WriteAll(Temp / "home/.config", "a file where the folder belongs");
    auto V = Run(Program, Temp / "start", {"HOME=" + (Temp / "home"), "TMPDIR=" + (Temp / "missing")});
    EXPECT_EQ(V["AppTempDir"], Temp / ("missing/_foldertool-" + Uid + "/"));
    EXPECT_EQ(V["AppDataProgramDir"], Temp / "home/.config/Tolvane/foldertool/");
    EXPECT_EQ(V["AppDataProgramDirExisted"], "0");
    EXPECT_EQ(V["MainIniFileName"], Temp / "home/.config/Tolvane/foldertool/foldertool.ini");
    EXPECT_NE(Errors.find(Temp / ("missing/_foldertool-" + Uid)), std::string::npos) << Errors;
    EXPECT_NE(Errors.find(Temp / "home/.config/"), std::string::npos) << Errors;
}

TEST_F(InitializeFoldersTest, TheTemporaryFolderIsPrivate) {
    const std::string Expected = Temp / ("tmp/_foldertool-" + Uid);
    // A link planted under the expected name is not followed.
    fs::create_directories(Temp / "elsewhere");
    // The link has the right name and leads to a folder the user owns, so a check that followed
    // links would accept it.
    fs::create_directory_symlink(Temp / "elsewhere", Expected);
    auto V = Run(Program, Temp / "start", BaseEnvironment());
    EXPECT_NE(V["AppTempDir"], Expected + "/");
    EXPECT_TRUE(V["AppTempDir"].starts_with(Expected + "-")) << V["AppTempDir"];
    // The closing slash is cut off because lstat would otherwise follow a link and report its
    // target.
    EXPECT_FALSE(Posix::IsLink(V["AppTempDir"].substr(0, V["AppTempDir"].size() - 1)));
    EXPECT_EQ(Posix::Mode(V["AppTempDir"]), 0700u);
    EXPECT_TRUE(Posix::IsLink(Expected));

    // An own folder that others could read is taken and closed.
    fs::remove(Expected);
    fs::create_directory(Expected);
    ::chmod(Expected.c_str(), 0755);
    auto Own = Run(Program, Temp / "start", BaseEnvironment());
    EXPECT_EQ(Own["AppTempDir"], Expected + "/");
    EXPECT_EQ(Posix::Mode(Expected), 0700u);

    // Another user's folder is refused; only root can make one here.
    if (::geteuid() == 0) {
        // The previous run left the folder at mode 0700, so the owner is the one thing wrong with
        // it now. A different name with a further suffix must be chosen.
        ASSERT_EQ(::chown(Expected.c_str(), 65534, 65534), 0);
        auto Foreign = Run(Program, Temp / "start", BaseEnvironment());
        EXPECT_TRUE(Foreign["AppTempDir"].starts_with(Expected + "-")) << Foreign["AppTempDir"];
    }
}

// File operations.

namespace {

class FileOperations : public ::testing::Test {
protected:
    // Faults live in the process and not in the fixture; one left behind would make operations of
    // the next test fail.
    void TearDown() override { platform::ClearFaults(); }
    TTempFolder Temp;
    // Made anew for each test, so Posted starts empty. The sizes expected within one test are
    // running totals.
    TMessageScript Messages;
};

} // namespace

// The target is read-only and has other content, mode and time, so each of these must come from
// the source. Counting two regular files at the end shows that src and dst are the whole content
// of the folder.
TEST_F(FileOperations, CopyReplacesReadOnlyFilesAndKeepsModeAndTime) {
    WriteAll(Temp / "src", "new content");
    ::chmod((Temp / "src").c_str(), 0750);
    Posix::SetWriteTime(Temp / "src", 1000000000);
    WriteAll(Temp / "dst", "old");
    ::chmod((Temp / "dst").c_str(), 0444);
    EXPECT_TRUE(CopyFileWithRetry(Temp / "src", Temp / "dst", false));
    EXPECT_EQ(ReadAll(Temp / "dst"), "new content");
    EXPECT_EQ(Posix::Mode(Temp / "dst"), 0750u);
    EXPECT_EQ(Posix::WriteTime(Temp / "dst").tv_sec, 1000000000);
    EXPECT_TRUE(Messages.Posted.empty());
    // No temporary file is left beside the target.
    int Entries = 0;
    for (const auto& E : fs::directory_iterator(Temp.Path())) Entries += E.is_regular_file() ? 1 : 0;
    EXPECT_EQ(Entries, 2);
}

// Linux refuses to open the file of a running program for writing, so the copy must put a new file
// under the name instead of writing into the old one. The wait matters because between fork and
// exec the child still runs the test binary; it gives up after 200 steps of 10 ms, about 2
// seconds.
TEST_F(FileOperations, CopyOverARunningProgram) {
    fs::copy_file("/bin/sleep", Temp / "runner");
    pid_t Child = ::fork();
    if (Child == 0) {
        const std::string Runner = Temp / "runner";
        ::execl(Runner.c_str(), Runner.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the program really runs from that file.
    for (int I = 0; I < 200 && fs::read_symlink("/proc/" + std::to_string(Child) + "/exe").string() != Temp / "runner";
         ++I)
        ::usleep(10000);
    WriteAll(Temp / "update", "the new program");
    EXPECT_TRUE(CopyFileWithRetry(Temp / "update", Temp / "runner", false));
    EXPECT_EQ(ReadAll(Temp / "runner"), "the new program");
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
}

TEST_F(FileOperations, FailingCopyAsksUntilIgnored) {
    WriteAll(Temp / "src", "x");
    // The count of -1 keeps the fault in force for every copy attempt. The first attempt and three
    // retries make 4 calls and 4 messages, then answer 1 ends the loop with false.
    platform::InjectFault({platform::TFaultOp::Copy, EIO, 0, -1, 0, ""});
    Messages.RetryTimes(3);
    Messages.Answer(1);
    EXPECT_FALSE(CopyFileWithRetry(Temp / "src", Temp / "dst", false));
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::Copy), 4);
    ASSERT_EQ(Messages.Posted.size(), 4u);
    EXPECT_NE(Messages.Posted[0].Text.find("During copying file \n" + (Temp / "src") + "\nto\n" + (Temp / "dst")),
              std::string::npos)
        << Messages.Posted[0].Text;
    EXPECT_FALSE(fs::exists(Temp / "dst"));

    // An existing target with FailIfExists stays as it was.
    WriteAll(Temp / "dst", "kept");
    // The lasting fault must go first, or the copies below would fail because of it and prove
    // nothing about FailIfExists.
    platform::ClearFaults();
    EXPECT_FALSE(CopyFileWithRetry(Temp / "src", Temp / "dst", true));
    EXPECT_EQ(ReadAll(Temp / "dst"), "kept");
    EXPECT_TRUE(CopyFileWithRetry(Temp / "src", Temp / "new", true));
}

TEST_F(FileOperations, MoveReplacesTheTarget) {
    WriteAll(Temp / "a", "A");
    WriteAll(Temp / "b", "B");
    EXPECT_TRUE(MoveFileWithRetry(Temp / "a", Temp / "b"));
    EXPECT_EQ(ReadAll(Temp / "b"), "A");
    EXPECT_FALSE(fs::exists(Temp / "a"));
    // The first move took the source away, so this one fails. Its message must name source and
    // target in that order.
    EXPECT_FALSE(MoveFileWithRetry(Temp / "a", Temp / "c"));
    ASSERT_EQ(Messages.Posted.size(), 1u);
    EXPECT_NE(Messages.Posted[0].Text.find("\n" + (Temp / "a") + "\n" + (Temp / "c")), std::string::npos);
}

// A rename cannot cross file systems, so the move has to copy the content and mode and then delete
// the source.
TEST_F(FileOperations, MoveAcrossDevicesCopiesThenDeletes) {
    // /dev/shm is a memory file system; where it shares the device with the temporary folder there is
    // nothing to cross.
    struct stat A, B;
    ASSERT_EQ(::stat(Temp.Path().c_str(), &A), 0);
    if (::stat("/dev/shm", &B) != 0 || A.st_dev == B.st_dev) GTEST_SKIP() << "no second file system at /dev/shm";
    // The process number keeps test runs that go on at the same time from sharing a target.
    const std::string Target = "/dev/shm/files-test-move-" + std::to_string(::getpid());
    WriteAll(Temp / "a", "across");
    ::chmod((Temp / "a").c_str(), 0640);
    EXPECT_TRUE(MoveFileWithRetry(Temp / "a", Target));
    EXPECT_EQ(ReadAll(Target), "across");
    EXPECT_EQ(Posix::Mode(Target), 0640u);
    EXPECT_FALSE(fs::exists(Temp / "a"));
    // The target lies outside the temporary folder, so the test deletes it here.
    fs::remove(Target);
}

TEST_F(FileOperations, CreatingFolderTrees) {
    EXPECT_FALSE(CreateDirectoryIfMissing(""));
    EXPECT_TRUE(CreateDirectoryIfMissing(Temp.Path()));
    EXPECT_TRUE(CreateDirectoryTree(Temp / "a/b/c/"));
    EXPECT_TRUE(fs::is_directory(Temp / "a/b/c"));
    EXPECT_TRUE(CreateDirectoryTree(Temp / "a/b/c"));
    EXPECT_TRUE(Messages.Posted.empty());

    // A file in the way stops the tree at that level.
    WriteAll(Temp / "f", "");
    EXPECT_FALSE(CreateDirectoryTree(Temp / "f/x/y/"));
    EXPECT_EQ(Messages.Posted.size(), 1u);
    // The name exists but is a file, so existing alone must not count as success.
    EXPECT_FALSE(CreateDirectoryIfMissing(Temp / "f/"));
    // A failure in the middle: the deeper levels are not tried.
    platform::ClearFaults();
    // The fault hits one folder, q/r, below the temporary folder. Creating q succeeds, r fails and
    // s is not tried, which gives the 2 calls expected below.
    platform::InjectFault({platform::TFaultOp::MakeFolder, EIO, 0, 1, 0, "/q/r", Temp.Path()});
    EXPECT_FALSE(CreateDirectoryTree(Temp / "q/r/s/"));
    EXPECT_TRUE(fs::is_directory(Temp / "q"));
    EXPECT_FALSE(fs::exists(Temp / "q/r"));
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::MakeFolder), 2);
}

// The second argument decides about the top folder: false empties it and keeps it, true removes it
// too. The link inside the tree leads to a folder with a file that must survive, so links have to
// be removed as entries and not entered.
TEST_F(FileOperations, DeletingTreesNeverLeavesTheTree) {
    EXPECT_FALSE(DeleteDirectoryTree(Temp / "missing/", true));
    EXPECT_TRUE(Messages.Posted.empty());

    fs::create_directories(Temp / "outside");
    WriteAll(Temp / "outside/precious", "keep");
    fs::create_directories(Temp / "tree/sub/deeper");
    WriteAll(Temp / "tree/a", "");
    WriteAll(Temp / "tree/.hidden", "");
    WriteAll(Temp / "tree/sub/b", "");
    fs::create_directory_symlink(Temp / "outside", Temp / "tree/sub/link");
    EXPECT_TRUE(DeleteDirectoryTree(Temp / "tree/", false));
    EXPECT_TRUE(fs::is_directory(Temp / "tree"));
    EXPECT_TRUE(fs::is_empty(Temp / "tree"));
    EXPECT_EQ(ReadAll(Temp / "outside/precious"), "keep");
    EXPECT_TRUE(DeleteDirectoryTree(Temp / "tree", true));
    EXPECT_FALSE(fs::exists(Temp / "tree"));

    // One file that cannot go: the rest goes, it is reported, the folder stays.
    fs::create_directories(Temp / "t2/s");
    for (const char* Name : {"t2/x", "t2/stuck", "t2/s/y"}) WriteAll(Temp / Name, "");
    // The fault matches the name stuck and lasts. Its neighbours must still be deleted, so a
    // failure may not end the walk; the top folder then cannot go because it is not empty, which
    // adds the second message.
    platform::InjectFault({platform::TFaultOp::RemoveFile, EBUSY, 0, -1, 0, "stuck"});
    EXPECT_FALSE(DeleteDirectoryTree(Temp / "t2/", true));
    EXPECT_TRUE(fs::exists(Temp / "t2/stuck"));
    EXPECT_FALSE(fs::exists(Temp / "t2/x"));
    EXPECT_FALSE(fs::exists(Temp / "t2/s"));
    EXPECT_EQ(Messages.Posted.size(), 2u) << "the file, then the folder that is not empty";

    // A link given as the tree is removed itself, never entered.
    fs::create_directory_symlink(Temp / "outside", Temp / "linktree");
    // Emptying a link would mean deleting in its target, so it is refused. With true the link
    // itself goes. The closing slash in the argument would make the system follow the link, which
    // is the trap here.
    EXPECT_FALSE(DeleteDirectoryTree(Temp / "linktree/", false));
    EXPECT_TRUE(DeleteDirectoryTree(Temp / "linktree/", true));
    EXPECT_FALSE(Posix::IsLink(Temp / "linktree"));
    EXPECT_EQ(ReadAll(Temp / "outside/precious"), "keep");
}

TEST_F(FileOperations, CopyingTreesCopiesLinksAsLinks) {
    fs::create_directories(Temp / "outside");
    WriteAll(Temp / "outside/o", "o");
    fs::create_directories(Temp / "src/sub");
    WriteAll(Temp / "src/a", "A");
    WriteAll(Temp / "src/.hidden", "H");
    WriteAll(Temp / "src/sub/b", "B");
    fs::create_directory_symlink(Temp / "outside", Temp / "src/sub/out");
    // The relative target must be copied as text: dst/rel then leads to dst/a and not back into
    // the source.
    fs::create_symlink("a", Temp / "src/rel");
    // The times are set after the folders are filled, since adding an entry changes a folder's
    // write time. The copy has the same constraint: it must set a folder's time after its content
    // is written, or 1100000000 would not survive.
    Posix::SetWriteTime(Temp / "src/sub", 1200000000);
    Posix::SetWriteTime(Temp / "src", 1100000000);

    EXPECT_TRUE(CopyDirectoryTree(Temp / "src/", Temp / "dst/"));
    EXPECT_EQ(ReadAll(Temp / "dst/a"), "A");
    EXPECT_EQ(ReadAll(Temp / "dst/.hidden"), "H");
    EXPECT_EQ(ReadAll(Temp / "dst/sub/b"), "B");
    EXPECT_TRUE(Posix::IsLink(Temp / "dst/sub/out"));
    EXPECT_EQ(fs::read_symlink(Temp / "dst/rel"), "a");
    EXPECT_EQ(Posix::WriteTime(Temp / "dst").tv_sec, 1100000000);
    EXPECT_EQ(Posix::WriteTime(Temp / "dst/sub").tv_sec, 1200000000);
    EXPECT_TRUE(Messages.Posted.empty());

    // Overwriting copy onto an existing tree; one file that fails makes the result false.
    WriteAll(Temp / "src/a", "A2");
    // Only sub/b fails, yet a must arrive as A2, so one bad file spoils the result but does not
    // stop the rest.
    platform::InjectFault({platform::TFaultOp::Copy, EIO, 0, -1, 0, "sub/b"});
    EXPECT_FALSE(CopyDirectoryTree(Temp / "src/", Temp / "dst/"));
    EXPECT_EQ(ReadAll(Temp / "dst/a"), "A2");
    EXPECT_EQ(Messages.Posted.size(), 1u);

    // The fault for sub/b has not been cleared, and this call must still succeed. The last call
    // fails because its target src/a is a file.
    EXPECT_TRUE(CopyDirectoryWithTimes(Temp / "src/sub/", Temp / "copy/"));
    EXPECT_EQ(Posix::WriteTime(Temp / "copy").tv_sec, 1200000000);
    EXPECT_FALSE(CopyDirectoryWithTimes(Temp / "src/", Temp / "src/a/"));
}

// The folder holds traps beside the wanted files: a hidden file, another extension, a different
// case, a named pipe and a link to a folder. Extensions are compared without regard to case, and
// hidden files and the pipe are left out.
TEST_F(FileOperations, ListingFilesSortedAndRecursive) {
    for (const char* Name : {"b.csv", "A.csv", "c.txt", ".hidden.csv", "d.CSV"}) WriteAll(Temp / Name, "");
    fs::create_directories(Temp / "sub/deep");
    WriteAll(Temp / "sub/x.csv", "");
    WriteAll(Temp / "sub/deep/y.csv", "");
    fs::create_directories(Temp / "outside");
    WriteAll(Temp / "outside/z.csv", "");
    fs::create_directory_symlink(Temp / "outside", Temp / "linked");
    ::mkfifo((Temp / "pipe.csv").c_str(), 0600);

    TFileNames Names;
    ListFiles(Names, Temp.Path(), true, false, false, true, {"csv"});
    EXPECT_EQ(Names, (TFileNames{"A.csv", "b.csv", "d.CSV"}));

    // New names are added behind what the list already holds, and the sorting must not touch the
    // old part: sorted together, kept would come after d.CSV. Folders end in a slash and are not
    // filtered by extension. The link is listed as linked/ but not entered, while outside/ is.
    Names = {"kept"};
    ListFiles(Names, Temp.Path(), true, true, true, true, {"CSV"});
    EXPECT_EQ(Names, (TFileNames{"kept", "A.csv", "b.csv", "d.CSV", "linked/", "outside/", "outside/z.csv", "sub/",
                                 "sub/deep/", "sub/deep/y.csv", "sub/x.csv"}));

    Names.clear();
    ListFiles(Names, Temp.Path(), false, false, true, false);
    // The test sorts this result itself, so it does not depend on the order in which the system
    // returns folder entries.
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (TFileNames{"linked/", "outside/", "sub/"}));
    EXPECT_TRUE(Messages.Posted.empty());

    Names.clear();
    ListFiles(Names, Temp / "missing", true, false, false, true);
    EXPECT_TRUE(Names.empty());
    EXPECT_EQ(Messages.Posted.size(), 1u);
}

TEST_F(FileOperations, SizesAndTimes) {
    WriteAll(Temp / "f", "12345");
    EXPECT_EQ(GetFileSizeByName(Temp / "f"), 5);
    EXPECT_EQ(GetFileSizeByName(Temp / "missing"), -1);
    EXPECT_EQ(Messages.Posted.size(), 1u);
    int Fd = ::open((Temp / "f").c_str(), O_RDONLY);
    EXPECT_EQ(GetFileSizeByHandle(Fd), 5);
    EXPECT_EQ(GetFileSizeByHandle(-1), -1);
    EXPECT_EQ(Messages.Posted.size(), 2u);
    // A failed size read asks, and a retry reads the size.
    platform::ClearFaults();
    // This fault strikes once: the first read fails and asks, the scripted retry reads again and
    // gets 5. That makes 2 size calls and one more message.
    platform::InjectFault({platform::TFaultOp::Size, EIO, 0, 1, 0, ""});
    Messages.RetryTimes(1);
    EXPECT_EQ(GetFileSizeByHandle(Fd), 5);
    EXPECT_EQ(platform::FaultCalls(platform::TFaultOp::Size), 2);
    EXPECT_EQ(Messages.Posted.size(), 3u);
    ::close(Fd);

    // 2000-01-01 00:00:00 UTC as a file time.
    const TFileTime Y2K = 125911584000000000ull;
    // File times count steps of 100 ns, so 10000000 is one second. Access and write time get
    // different values to show a mix-up.
    EXPECT_TRUE(SetFileTimes(Temp / "f", 0, Y2K, Y2K + 10000000));
    TFileTime Creation = 1, Access = 1, Write = 1;
    EXPECT_TRUE(GetFileTimes(Temp / "f", Creation, Access, Write));
    EXPECT_EQ(Access, Y2K);
    EXPECT_EQ(Write, Y2K + 10000000);
    EXPECT_NE(Creation, 0u);
    EXPECT_EQ(GetLastWriteTimeOrZero(Temp / "f"), Y2K + 10000000);
    EXPECT_TRUE(SetFileTimes(Temp.Path(), 0, 0, Y2K));
    EXPECT_EQ(GetLastWriteTimeOrZero(Temp.Path()), Y2K);
    // After a failure the times are set to 0, so Write no longer holds the value of the earlier
    // call.
    EXPECT_FALSE(GetFileTimes(Temp / "missing", Creation, Access, Write));
    EXPECT_EQ(Write, 0u);

    const char* Zone = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. Zone itself is
    // later tested for null alone, to tell an unset variable from an empty one.
    std::string Saved = Zone ? Zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The result counts days, with the time of day as the fraction: six hours later gives
    // 36526.25. In the POSIX form CET-1 the sign is reversed and means one hour ahead of UTC,
    // hence the added 1/24.
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(Y2K), 36526.0);
    EXPECT_NEAR(FileTimeToLocalDateTime(Y2K + 6ull * 3600 * 10000000), 36526.25, 1e-9);
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    EXPECT_NEAR(FileTimeToLocalDateTime(Y2K), 36526.0 + 1.0 / 24, 1e-9);
    Zone ? ::setenv("TZ", Saved.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}

TEST_F(FileOperations, WholeFilesKeepEveryByte) {
    const std::string Bom = "\xEF\xBB\xBF";
    WriteAll(Temp / "bom", Bom + "a");
    std::vector<U1> Bytes;
    EXPECT_TRUE(ReadFileBytes(Temp / "bom", Bytes));
    EXPECT_EQ(Bytes, (std::vector<U1>{0xEF, 0xBB, 0xBF, 'a'}));
    // Bytes still holds four values from the read above, so a failed read has to empty it.
    EXPECT_FALSE(ReadFileBytes(Temp / "missing", Bytes));
    EXPECT_TRUE(Bytes.empty());

    // The block is full of zero bytes, so the write must go by the given length and not stop at a
    // terminator.
    std::string Header(44, '\0');
    Header.replace(0, 4, "RIFF");
    EXPECT_TRUE(WriteFileBlock(Temp / "wave", Header.data(), Header.size()));
    EXPECT_EQ(ReadAll(Temp / "wave"), Header);
    // The old file is longer than the new content; without truncation 97 of its bytes would
    // remain.
    WriteAll(Temp / "long", std::string(100, 'x'));
    EXPECT_TRUE(WriteFileBytes(Temp / "long", "\xEF\xBB\xBF", 3));
    EXPECT_EQ(ReadAll(Temp / "long"), Bom);
}

TEST_F(FileOperations, FailingWriteIsAFailureAndKeepsTheOldFile) {
    WriteAll(Temp / "target", "old");
    // A full disk is simulated for each write. The old content must survive, so the target may not
    // be emptied before the new bytes are written.
    platform::InjectFault({platform::TFaultOp::Write, ENOSPC, 0, -1, 0, ""});
    EXPECT_FALSE(WriteFileBytes(Temp / "target", "new", 3));
    EXPECT_EQ(ReadAll(Temp / "target"), "old");
    EXPECT_FALSE(WriteFileTextIfChanged(Temp / "target", "newer", false, fcUTF8));
    EXPECT_EQ(ReadAll(Temp / "target"), "old");
    EXPECT_FALSE(Messages.Posted.empty());
}

TEST_F(FileOperations, TextFilesInTheirCharacterSets) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Text;
    };
    // A byte order mark selects the character set and is not part of the text; without one the
    // bytes pass through, line ends included. In the little-endian case the bytes 7E 01 form
    // 0x017E, which is C5 BE in UTF-8. The lengths are given because the literals contain zero
    // bytes, and one literal is split so that the letter a is not read as part of the hex escape.
    const Case Cases[] = {
        {"utf8", "\xEF\xBB\xBFZa\xC5\xBE", "Za\xC5\xBE"},
        {"plain", "Za\xC5\xBE\r\n", "Za\xC5\xBE\r\n"},
        {"utf16le",
         std::string("\xFF\xFE"
                     "a\0\x7E\x01",
                     6),
         "a\xC5\xBE"},
        {"utf16be", std::string("\xFE\xFF\0a\x01\x7E", 6), "a\xC5\xBE"},
        {"empty", "", ""},
    };
    for (const Case& C : Cases) {
        WriteAll(Temp / C.Name, C.Bytes);
        // Starts with old text so that the empty file proves the output is replaced even when
        // there is nothing to read.
        std::string Text = "stale";
        EXPECT_TRUE(TryReadFileText(Temp / C.Name, Text)) << C.Name;
        EXPECT_EQ(Text, C.Text) << C.Name;
        EXPECT_EQ(ReadFileText(Temp / C.Name), C.Text) << C.Name;
    }
    EXPECT_TRUE(Messages.Posted.empty());
    std::string Text;
    EXPECT_FALSE(TryReadFileText(Temp / "missing", Text));
    EXPECT_EQ(ReadFileText(Temp / "missing"), "");
}

TEST_F(FileOperations, WriteTextOnlyWhenChanged) {
    const std::string Name = Temp / "t.txt";
    EXPECT_TRUE(WriteFileTextIfChanged(Name, "line\n", false, fcUTF8));
    EXPECT_EQ(ReadAll(Name), "\xEF\xBB\xBFline\n");
    // The file starts with a byte order mark that the compared text lacks, so the comparison has
    // to skip it. Otherwise an unchanged text would look different and be written again.
    EXPECT_TRUE(FileHoldsBytes(Name, "line\n"));
    // An old time makes a needless rewrite visible, since writing would set it to now.
    Posix::SetWriteTime(Name, 1000000000);
    EXPECT_TRUE(WriteFileTextIfChanged(Name, "line\n", false, fcUTF8));
    EXPECT_EQ(Posix::WriteTime(Name).tv_sec, 1000000000) << "the same text is not written again";
    // Appending goes behind the existing text and must not put a second byte order mark in the
    // middle.
    EXPECT_TRUE(WriteFileTextIfChanged(Name, "more\n", true, fcUTF8));
    EXPECT_EQ(ReadAll(Name), "\xEF\xBB\xBFline\nmore\n");
    EXPECT_TRUE(WriteFileTextIfChanged(Temp / "ansi.txt", "x", false, fcAnsi));
    EXPECT_EQ(ReadAll(Temp / "ansi.txt"), "x");
    EXPECT_TRUE(Messages.Posted.empty());

    // A set this library cannot write leaves the file alone.
    EXPECT_FALSE(WriteFileTextIfChanged(Name, "other", false, fcUTF16LE));
    EXPECT_EQ(ReadAll(Name), "\xEF\xBB\xBFline\nmore\n");
    EXPECT_EQ(EncodeText("x", fcUTF16BE), "");
    EXPECT_EQ(EncodeText("\xC5\xBE", fcAnsi), "\xC5\xBE");
    EXPECT_EQ(Messages.Posted.size(), 2u);
    EXPECT_EQ(Messages.Posted[0].Text, "Unsupported charset.");

    // A long file with a difference far in, at byte 200000, shows that the comparison does not
    // stop at the first part. One extra byte must count as a difference too, and a missing file is
    // not the same as an empty one.
    const std::string Big(300000, 'b');
    EXPECT_TRUE(WriteFileTextIfChanged(Temp / "big", Big, false, fcAnsi));
    EXPECT_TRUE(FileHoldsBytes(Temp / "big", Big));
    std::string Changed = Big;
    Changed[200000] = 'c';
    EXPECT_FALSE(FileHoldsBytes(Temp / "big", Changed));
    EXPECT_FALSE(FileHoldsBytes(Temp / "big", Big + "x"));
    EXPECT_FALSE(FileHoldsBytes(Temp / "missing", ""));
}

TEST_F(FileOperations, DialogStartsNearTheStoredPathAndStoresItShort) {
    PathGlobals Globals(Temp.Path(), {});
    std::string SeenName, SeenFolder;
    // Stands in for the user: it records what it was offered and chooses a full path below
    // WorkDir.
    auto Dialog = [&](std::string& FileName, const std::string& InitialDir) {
        SeenName = FileName;
        SeenFolder = InitialDir;
        FileName = Temp / "Unpackers/7z";
        return true;
    };
    std::string Stored = "Unpackers/7z";
    EXPECT_TRUE(ExecuteDialog(Dialog, Stored));
    // The stored path is split for the dialog into the bare name and a start folder. Unpackers
    // does not exist yet, so the nearest folder that does is offered, and the chosen full path is
    // stored relative to WorkDir again.
    EXPECT_EQ(SeenName, "7z");
    EXPECT_EQ(SeenFolder, Temp.Path());
    EXPECT_EQ(Stored, "Unpackers/7z");

    fs::create_directories(Temp / "Unpackers");
    std::string Again = "Unpackers/7z";
    // Now the folder exists and is offered itself. A cancelled dialog returns false and must leave
    // the stored path as it was.
    EXPECT_FALSE(ExecuteDialog(
        [&](std::string&, const std::string& Dir) {
            SeenFolder = Dir;
            return false;
        },
        Again));
    EXPECT_EQ(SeenFolder, Temp / "Unpackers/");
    EXPECT_EQ(Again, "Unpackers/7z");
}

TEST(FileFilters, EntriesAndPatterns) {
    // Two or more types get a combined entry in front; for a single type it would repeat the one
    // entry and is left out. The closing bar lets ExtensionsFilterWithAll add its own entry
    // directly behind.
    EXPECT_EQ(ExtensionsFilter({"bmp", "jpg"}, {"Bitmap", "JPEG"}),
              "Any (bmp, jpg)|*.bmp;*.jpg|Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg|");
    EXPECT_EQ(ExtensionsFilter({"bmp"}, {"Bitmap"}), "Bitmap (*.bmp)|*.bmp|");
    EXPECT_EQ(ExtensionsFilterWithAll({"png"}, {"PNG"}), "PNG (*.png)|*.png|All Files (*)|*");
    EXPECT_EQ(FileTypeFilter("Logs", {"log", "old.log"}), "Logs (*.log;old.log)|*.log;old.log");
    EXPECT_EQ(SoundWaveFilter(), "Sound Wave (*.wav)|*.wav");
    EXPECT_EQ(ExecutableFilesFilter(), "Executable files (*)|*");
}
