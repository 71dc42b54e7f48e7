// Tables and status files as editors and hands leave them, read by the real program ("renovo
// AutoUpdate" as a child, a loopback server, the real 7z): line ends of CR alone, a NUL inside a
// program path, and two status lines for one Id.

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class Tables : public RenovoTest {
protected:
    static std::string StatusHeader() { return "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated"; }
    static std::string StatusLine(int Id, const std::string& Mode) {
        return "\"" + std::to_string(Id) + "\",\"" + Mode + "\",\"N/A\",\"N/A\",\"0\",\"\"";
    }
};

// A program path with a NUL in it would be cut there by the system and name another file (here
// the program itself, whose folder holds what an interrupted install left): the row is refused in
// one line, as an unexpanded path is, and nothing is read, fetched, removed or advised.
TEST_F(Tables, ANulInAProgramPathIsRefusedInOneLine) {
    const std::string Dir = InstallOld("foo");
    Publish("foo");
    const std::string Path = Dir + "app" + std::string(1, '\0') + "/../../outside/data1";
    WriteAll(ProgramDir + "Defaults/Applications.csv",
             "#Id,Name,ExeFileName,Created,Web\r\n1,My Foo," + Path + ",," + Server->Url("/foo/") + "\r\n");
    SetModes({{1, "Auto"}});
    // What a killed install of the real row would have left beside the program.
    WriteAll(Dir + "~app.install/files/app", "half staged");
    const std::map<std::string, std::string> Before = Snapshot(Dir);

    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 1);
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors;
    EXPECT_NE(Said[0].find("\tE\t'My Foo': the program '" + Dir +
                           "app\\000/../../outside/data1' holds a NUL "
                           "character, at which the system would end the path; nothing is installed."),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(Snapshot(Dir), Before);
    EXPECT_EQ(Server->RequestCount("/foo/version.txt"), 0u);
    EXPECT_EQ(Server->RequestCount("/foo/app.zip"), 0u);
    EXPECT_FALSE(fs::exists(Root / "outside"));
}

// An applications table and a status file with CR alone as line ends (as old Mac editors write
// them) are read as the lines they show: the row is known, its mode Auto, and it is updated.
TEST_F(Tables, TablesWithCarriageReturnsAloneAreReadAsLines) {
    const std::string Dir = InstallOld("cr");
    Publish("cr");
    WriteAll(ProgramDir + "Defaults/Applications.csv", "#Id,Name,ExeFileName,Created,Web\r1,Cr App," + Dir + "app,," +
                                                           Server->Url("/cr/") + "\r2,Other," + InstallOld("other") +
                                                           "app,,N/A\r");
    SetModes({});
    WriteAll(UserFolder() + "LastStatus.csv",
             StatusHeader() + "\r" + StatusLine(1, "Auto") + "\r" + StatusLine(2, "Manual") + "\r");
    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_EQ(Result.Errors, "");
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    // Rewritten with CR LF, both rows kept with their modes.
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    EXPECT_NE(Status.find("\"1\",\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << Status;
    EXPECT_NE(Status.find("\r\n\"2\",\"Manual\""), std::string::npos) << Status;
}

// Two lines of the status file for one Id: the first is read (the one the writer keeps), and one
// warning names the file, the Id and both lines; the file the run writes has one line for it, so
// the next run says nothing.
TEST_F(Tables, ADoubledStatusIdIsSaidOnce) {
    const std::string Dir = InstallOld("twice");
    Publish("twice");
    SetTable("1,Twice," + Dir + "app,," + Server->Url("/twice/") + "\r\n");
    SetModes({});
    const std::string File = UserFolder() + "LastStatus.csv";
    WriteAll(File, StatusHeader() + "\r\n" + StatusLine(1, "Auto") + "\r\n" + StatusLine(1, "Disabled") + "\r\n" +
                       StatusLine(1, "Manual") + "\r\n");
    const RunResult First = Start({"AutoUpdate"});
    EXPECT_EQ(First.ExitCode, 0) << First.Errors;
    const std::vector<std::string> Said = Lines(First.Errors);
    ASSERT_EQ(Said.size(), 1u) << First.Errors;
    EXPECT_NE(Said[0].find("\tW\t'" + File +
                           "' holds more than one line for an application (Id 1 in data lines 1 "
                           "and 2, Id 1 in data lines 1 and 3): the first line of each Id is read"),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(ReadAll(Dir + "app"), "new program") << "the first line's mode Auto holds";
    const std::string Status = ReadAll(File);
    EXPECT_EQ(LinesWith(Status, {"\"1\","}), 1u) << Status;

    const RunResult Next = Start({"AutoUpdate"});
    EXPECT_EQ(Next.ExitCode, 0) << Next.Errors;
    EXPECT_EQ(Next.Errors, "");
}

// From a read-only install (every file 444 and every folder 555, as packaged installs are), the
// first run's copy of Defaults/User.csv is the user's own table: its mode is that of a file the
// user makes (the umask's), so the user can add a row.
TEST_F(Tables, TheUsersTableCopiedFromAReadOnlyInstallIsTheUsers) {
    SetTable("");
    for (const auto& Entry : fs::recursive_directory_iterator(ProgramDir))
        if (!Entry.is_symlink())
            fs::permissions(Entry.path(), Entry.is_directory() ? fs::perms(0555) : fs::perms(0444));
    fs::permissions(ProgramDir + "renovo", fs::perms(0555));
    fs::permissions(ProgramDir, fs::perms(0555));
    // The test's folder is removed as its owner's, whatever failed.
    struct Writable {
        std::string Dir;
        ~Writable() {
            fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add);
            for (const auto& Entry : fs::recursive_directory_iterator(Dir))
                if (Entry.is_directory() && !Entry.is_symlink())
                    fs::permissions(Entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
    } Restore{ProgramDir};
    for (const mode_t Mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(Mask);
        fs::remove_all(Root / "config");
        const mode_t Saved = ::umask(Mask);
        const RunResult Result = Start({"AutoUpdate"});
        ::umask(Saved);
        EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
        const std::string Table = UserFolder() + "Applications.csv";
        ASSERT_TRUE(fs::exists(Table)) << Result.Errors;
        EXPECT_EQ(static_cast<unsigned>(fs::status(Table).permissions()), 0666u & ~Mask);
        EXPECT_EQ(ReadAll(Table), ReadAll(ProgramDir + "Defaults/User.csv"));
    }
}

} // namespace
