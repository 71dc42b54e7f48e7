// What users write by hand into the tables and the status file, met by the real program
// ("renovo AutoUpdate" as a child, a loopback server, the real 7z): program paths in a shell's
// form, modes spelt loosely, status lines of applications no table has, and version files beside
// a program that hold no whole version.

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class HandWrittenRows : public RenovoTest {
protected:
    // The names under Dir, so a test sees what appeared there.
    static std::vector<std::string> Names(const std::string& Dir) {
        std::vector<std::string> Result;
        for (const auto& Entry : fs::recursive_directory_iterator(Dir))
            Result.push_back(fs::relative(Entry.path(), Dir).string());
        std::sort(Result.begin(), Result.end());
        return Result;
    }

    // A status line as the program writes it, with the mode field as it stands in the file.
    static std::string StatusLine(int Id, const std::string& ModeField) {
        return "\"" + std::to_string(Id) + "\"," + ModeField + ",\"N/A\",\"N/A\",\"0\",\"\"\r\n";
    }

    void WriteStatus(const std::string& Lines) {
        WriteAll(UserFolder() + "LastStatus.csv",
                 "\xEF\xBB\xBF#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n" + Lines);
    }
};

// A program path that holds a variable the path rules do not expand would name a folder under
// Renovo's own: the row fails in one line that names it, nothing is fetched or installed anywhere,
// and the program the user meant stays as it was.
TEST_F(HandWrittenRows, AProgramPathWithAVariableThatIsNotExpandedFailsInOneLine) {
    // What "$HOME/apps/tool/app" means to a shell (the child's HOME is the test's home folder).
    const std::string Meant = Root / "home/apps/tool/";
    WriteAll(Meant + "app", "old program");
    WriteAll(Meant + "version.txt", "1.2.3.4\n");
    Publish("tool");
    SetTable("");
    SetModes({{1, "Auto"}});
    const struct {
        const char* Path;
        const char* Piece;
    } Cases[] = {
        {"$HOME/apps/tool/app", "holds the shell variable '$HOME', which is not expanded here"},
        {"${HOME}/apps/tool/app", "holds the shell variable '${HOME}', which is not expanded here"},
        {"~nobody/apps/tool/app", "begins with '~nobody', which is not expanded here (only ~/ is)"},
        {"%NO_SUCH_VAR%/apps/tool/app", "holds '%NO_SUCH_VAR%', which names no variable that is set"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Path);
        SetTable(std::string("1,Tool,") + C.Path + ",," + Server->Url("/tool/") + "\r\n");
        const std::vector<std::string> ProgramFolder = Names(ProgramDir);
        const RunResult Result = Start({"AutoUpdate"});
        EXPECT_EQ(Result.ExitCode, 1);
        const std::vector<std::string> Said = Lines(Result.Errors);
        ASSERT_EQ(Said.size(), 1u) << Result.Errors;
        EXPECT_NE(Said[0].find(std::string("\tE\t'Tool': the program '") + C.Path + "' " + C.Piece +
                               "; nothing is "
                               "installed."),
                  std::string::npos)
            << Said[0];
        EXPECT_EQ(ReadAll(Meant + "app"), "old program");
        EXPECT_EQ(Names(ProgramDir), ProgramFolder) << "nothing is made under Renovo's folder";
    }
    EXPECT_EQ(Server->RequestCount("/tool/version.txt"), 0u);
    EXPECT_EQ(Server->RequestCount("/tool/app.zip"), 0u);
    EXPECT_EQ(Names(Meant), (std::vector<std::string>{"app", "version.txt"}));
}

// The mode of a line in the status file is read in any letter case and with blanks around it;
// anything else is named in one warning (file, Id and the value as written) and the row is left
// alone, as is its line.
TEST_F(HandWrittenRows, ModesAreReadInAnyCaseAndOtherTextsAreNamed) {
    const struct {
        std::string Field; // as it stands in the file
        bool Updated;
        std::string Named; // how the warning names the value; empty: no warning
        std::string Kept;  // the field as the rewritten file holds it
    } Cases[] = {
        {"\"auto\"", true, "", "\"auto\""},
        {"\"Auto \"", true, "", "\"Auto \""},
        {"\" AUTO\t\"", true, "", "\" AUTO\t\""},
        {"aUtO", true, "", "\"aUtO\""},
        {"\"manual\"", false, "", "\"manual\""},
        {"\"Autox\"", false, "'Autox'", "\"Autox\""},
        {"\"Au to\"", false, "'Au to'", "\"Au to\""},
        {std::string("\"Auto\"\0", 7), false, "'Auto\\000'", std::string("\"Auto\0\"", 7)},
    };
    std::string Rows, Status, Warned;
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        const std::string Name = "m" + std::to_string(I + 1);
        Rows += std::to_string(I + 1) + "," + Name + "," + InstallOld(Name) + "app,," + Server->Url("/" + Name + "/") +
                "\r\n";
        Publish(Name);
        Status += StatusLine(static_cast<int>(I + 1), Cases[I].Field);
    }
    SetTable(Rows);
    SetModes({});
    WriteStatus(Status);
    const std::string StatusBefore = ReadAll(UserFolder() + "LastStatus.csv");

    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors;
    EXPECT_NE(Said[0].find("\tW\t'" + UserFolder() +
                           "LastStatus.csv': 3 lines have a mode that is none of Unknown, "
                           "Disabled, Manual and Auto ("),
              std::string::npos)
        << Said[0];
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        const auto& C = Cases[I];
        SCOPED_TRACE(C.Field);
        const std::string Dir = Root / ("apps/m" + std::to_string(I + 1) + "/");
        EXPECT_EQ(ReadAll(Dir + "app"), C.Updated ? "new program" : "old program");
        const std::string Id = "Id " + std::to_string(I + 1) + " ";
        EXPECT_EQ(Said[0].find(Id + C.Named) != std::string::npos, !C.Named.empty()) << Said[0];
    }
    // Every mode stays as written, also where it could not be read.
    const std::string After = ReadAll(UserFolder() + "LastStatus.csv");
    for (std::size_t I = 0; I < std::size(Cases); ++I)
        EXPECT_NE(After.find("\"" + std::to_string(I + 1) + "\"," + Cases[I].Kept + ","), std::string::npos) << After;
    EXPECT_NE(After, StatusBefore) << "the updated rows were written";
}

// 100,000 status lines of applications that no table has (a table that was cut down, at every
// logon): one line names the file, their number and the first Ids; the lines are kept.
TEST_F(HandWrittenRows, StatusLinesOfApplicationsNoTableHasGiveOneLine) {
    const std::string Dir = InstallOld("app");
    Publish("app");
    SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    SetModes({});
    std::string Stale;
    for (int Id = 1000; Id < 101000; ++Id) Stale += StatusLine(Id, "\"Auto\"");
    WriteStatus(StatusLine(1, "\"Auto\"") + Stale);

    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors.substr(0, 2000);
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors.substr(0, 2000);
    EXPECT_NE(Said[0].find("\tW\tUnknown application Ids in '" + UserFolder() +
                           "LastStatus.csv': 100000 lines (Ids 1000, 1001, 1002, 1003, 1004, ...) of applications "
                           "that no table has; they are kept."),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(ReadAll(Dir + "app"), "new program");
    // The run rewrote the file for its own row and kept the others' lines as they were.
    const std::string After = ReadAll(UserFolder() + "LastStatus.csv");
    EXPECT_NE(After.find(Stale), std::string::npos);
    EXPECT_NE(After.find("\"1\",\"Auto\",\"1.3.0.0\",\"1.3.0.0\","), std::string::npos);
}

// A status line written by hand without the six fields (here the mode alone, meant to switch a row
// to Auto) is named in one line and not read: its row keeps mode Unknown and is not updated, and
// the line stays in the file as it was written when the run rewrites the file for the other row.
TEST_F(HandWrittenRows, AStatusLineWithoutItsSixFieldsIsNamedAndKept) {
    const std::string One = InstallOld("one");
    const std::string Two = InstallOld("two");
    Publish("one");
    Publish("two");
    SetTable("1,One," + One + "app,," + Server->Url("/one/") + "\r\n2,Two," + Two + "app,," + Server->Url("/two/") +
             "\r\n");
    SetModes({});
    WriteStatus(StatusLine(1, "\"Auto\"") + "\"2\",\"Auto\"\r\n");

    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    const std::vector<std::string> Said = Lines(Result.Errors);
    ASSERT_EQ(Said.size(), 1u) << Result.Errors;
    EXPECT_NE(Said[0].find("\tW\tRow '2' of '" + UserFolder() +
                           "LastStatus.csv' has 2 fields, not the 6 of a line of this file (Id, UpdateMode, Local "
                           "Version, Remote Version, Size, Updated); it is not read and stays in the file as it is."),
              std::string::npos)
        << Said[0];
    EXPECT_EQ(ReadAll(One + "app"), "new program");
    EXPECT_EQ(ReadAll(Two + "app"), "old program");
    const std::string After = ReadAll(UserFolder() + "LastStatus.csv");
    EXPECT_NE(After.find("\r\n\"2\",\"Auto\"\r\n"), std::string::npos) << After;
    EXPECT_NE(After.find("\"1\",\"Auto\",\"1.3.0.0\",\"1.3.0.0\","), std::string::npos) << After;
}

// A version file beside a program without a version block is read whole, as the published one:
// a text that is no whole version leaves the installed version unknown, and the row fails in one
// line naming the file and what it holds; nothing is downloaded on a guess.
TEST_F(HandWrittenRows, AVersionFileThatHoldsNoWholeVersionFailsItsRow) {
    const struct {
        const char* Name;
        const char* Text;
        const char* Said; // empty: a whole version, the row is updated
    } Cases[] = {
        {"word", "v1.2\n", "holds no version number but 'v1.2' ('part 1 is not a number')"},
        {"page", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n",
         "holds no version number but '<!DOCTYPE html>' ('part 1 is not a number')"},
        {"empty", "", "is empty, not a version number"},
        {"fiveparts", "1.0.0.0.5\n", "holds no version number but '1.0.0.0.5' ('it has more than four parts')"},
        {"short", "1.2\r\n", ""},
    };
    std::string Rows;
    std::vector<std::pair<int, std::string>> Modes;
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        const std::string Dir = InstallOld(Cases[I].Name);
        WriteAll(Dir + "version.txt", Cases[I].Text);
        Publish(Cases[I].Name);
        Rows += std::to_string(I + 1) + "," + Cases[I].Name + "," + Dir + "app,," +
                Server->Url("/" + std::string(Cases[I].Name) + "/") + "\r\n";
        Modes.emplace_back(static_cast<int>(I + 1), "Auto");
    }
    SetTable(Rows);
    SetModes(Modes);

    const RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 1);
    std::size_t Failures = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Dir = Root / ("apps/" + std::string(C.Name) + "/");
        if (*C.Said == '\0') {
            EXPECT_EQ(ReadAll(Dir + "app"), "new program");
            continue;
        }
        ++Failures;
        EXPECT_TRUE(Untouched(Dir));
        EXPECT_EQ(Server->RequestCount("/" + std::string(C.Name) + "/app.zip"), 0u);
        EXPECT_EQ(LinesWith(Result.Errors, {"\tE\t'" + std::string(C.Name) + "': '" + Dir +
                                            "version.txt' beside the "
                                            "program " +
                                            C.Said +
                                            ", so its installed version is unknown and it is not "
                                            "updated."}),
                  1u)
            << Result.Errors;
    }
    EXPECT_EQ(Lines(Result.Errors).size(), Failures) << Result.Errors;
}

} // namespace
