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
        std::string Dir = InstallOld("app");
        WriteAll(Dir + "lib/x.so", "old library");
        WriteAll(Dir + "data.txt", "old data");
        SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
        WriteAll(Web / "app/version.txt", "1.3.0.0\n");
        SetModes({{1, "Auto"}});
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
    static std::vector<std::string> Lines(const std::string& Errors, const std::string& Letter) {
        std::vector<std::string> Found;
        for (std::size_t Start = 0; Start < Errors.size();) {
            std::size_t End = Errors.find('\n', Start);
            if (End == std::string::npos) End = Errors.size();
            const std::string Line = Errors.substr(Start, End - Start);
            if (Line.find("\t" + Letter + "\t") != std::string::npos) Found.push_back(Line);
            Start = End + 1;
        }
        return Found;
    }

    // The run's only error line holds every part.
    static void ExpectOneError(const std::string& Errors, const TArrayOfString& Parts) {
        const std::vector<std::string> Errs = Lines(Errors, "E");
        ASSERT_EQ(Errs.size(), 1u) << Errors;
        for (const std::string& Part : Parts)
            EXPECT_NE(Errs[0].find(Part), std::string::npos) << Part << "\n" << Errors;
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
    const std::string Fault = "RENOVO_TEST_RENAME_FAULT=1:2:-1:~app.install";
    for (int Run = 0; Run < 2; ++Run) {
        SCOPED_TRACE(Run);
        RunResult Result = Start({"AutoUpdate"}, {Fault});
        EXPECT_EQ(Result.ExitCode, 1);
        ExpectOneError(Result.Errors, {"The install of 'App' in '" + Dir +
                                           "' could neither be completed nor undone: "
                                           "Error Code 1 - Operation not permitted at '" +
                                           Dir,
                                       "The old program '" + Dir + "app' is in place and starts",
                                       "the next run completes the install from '" + Dir + "~app.install/'"});
        EXPECT_EQ(ReadAll(Dir + "app"), "old program");
    }
    RunResult Fixed = Start({"AutoUpdate"});
    EXPECT_EQ(Fixed.ExitCode, 0) << Fixed.Errors;
    EXPECT_EQ(Snapshot(Dir), NewFolder());
    EXPECT_NE(Fixed.Errors.find("The interrupted install of 'App' in '" + Dir + "' was completed."), std::string::npos)
        << Fixed.Errors;
    EXPECT_NE(StatusRow().find("\"Auto\",\"1.3.0.0\",\"1.3.0.0\""), std::string::npos) << StatusRow();
}

} // namespace
