// The list of entries an install writes before it changes the application: its writer and its
// reader share one rule for names (only the parts "." and ".." themselves are refused), so every
// list the writer makes reads back as it was, and an install of names with dots that is killed at
// any step is completed or undone by the next run ("renovo AutoUpdate" as a child, a loopback
// server, the real 7z).

#include <random>

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

TManifest ListOf(const std::vector<std::string>& Names) {
    TManifest Manifest;
    Manifest.Program = "app";
    Manifest.Backup = "~app_1.2.3.4";
    const TEntryKind Kinds[] = {TEntryKind::Folder, TEntryKind::NewFolder, TEntryKind::File, TEntryKind::Link};
    for (std::size_t I = 0; I < Names.size(); ++I) Manifest.Entries.push_back({Kinds[I % 4], Names[I]});
    return Manifest;
}

TEST(Manifest, OddNamesAreWrittenAndReadBackAsTheyAre) {
    const std::vector<std::string> Names = {"notes..txt", "..data",    "data..",        "...",
                                            ".hidden",    "a/.b/c",    "x..y/..z/...w", "..", // the last as a part
                                            " blank ",    "ü ber.txt", "back\\slash",   "%20%2",
                                            "#hash",      "-dash",     "~tilde",        "semi;colon,comma",
                                            "quote\"'"};
    std::vector<std::string> Stored;
    for (const std::string& Name : Names) {
        if (Name == "..") continue;
        Stored.push_back(Name);
        EXPECT_TRUE(StorableEntryName(Name)) << Name;
    }
    Stored.push_back("..x/y..");
    const TManifest Written = ListOf(Stored);
    TManifest Read;
    ASSERT_EQ(ParseManifest(ManifestText(Written), Read), TManifestRead::Whole) << ManifestText(Written);
    EXPECT_EQ(Read, Written);
    // Program and backup names with dots read back too.
    TManifest Dotted = ListOf({"a"});
    Dotted.Program = "my..app";
    Dotted.Backup = "~my.._1.2.3.4";
    TManifest ReadDotted;
    ASSERT_EQ(ParseManifest(ManifestText(Dotted), ReadDotted), TManifestRead::Whole);
    EXPECT_EQ(ReadDotted, Dotted);
}

// What leaves the application's folder or can not be stored is refused by both sides alike: the
// writer never stages it, and a list that holds it (written by hand) is damaged.
TEST(Manifest, OnlyDotPartsEmptyPartsAndSeparatorsAreRefusedByBothSides) {
    const std::vector<std::string> Refused = {
        "",       ".",    "..",   "./a", "a/.",       "a/./b",    "../a",     "a/..",
        "a/../b", "/abs", "a//b", "a/",  "tab\tname", "cr\rname", "lf\nname", std::string("nul\0name", 8)};
    for (const std::string& Name : Refused) {
        SCOPED_TRACE(testing::PrintToString(Name));
        EXPECT_FALSE(StorableEntryName(Name));
        if (Name.find_first_of("\n") != std::string::npos || Name.empty()) continue;
        TManifest Read;
        EXPECT_EQ(ParseManifest("Renovo install\nv\t1\np\tapp\t~app\nf\t" + Name + "\n", Read), TManifestRead::Damaged);
    }
}

// A property check: names drawn from the characters that matter here (dots, separators, blanks,
// escapes, bytes of UTF-8), as many lists as can be made in a moment. Every list of the names the
// writer's rule takes reads back whole and equal.
TEST(Manifest, EveryListTheWriterMakesReadsBack) {
    std::mt19937 Random(56);
    const std::string Alphabet = std::string("a./. .\\%~#-\t\r\n\xc3\xbc") + '\0';
    std::size_t Accepted = 0;
    for (int Round = 0; Round < 3000; ++Round) {
        std::vector<std::string> Names;
        const int Count = 1 + static_cast<int>(Random() % 8);
        for (int N = 0; N < Count; ++N) {
            std::string Name;
            const int Length = 1 + static_cast<int>(Random() % 10);
            for (int C = 0; C < Length; ++C) Name += Alphabet[Random() % Alphabet.size()];
            if (StorableEntryName(Name)) Names.push_back(Name);
        }
        Accepted += Names.size();
        const TManifest Written = ListOf(Names);
        TManifest Read;
        ASSERT_EQ(ParseManifest(ManifestText(Written), Read), TManifestRead::Whole)
            << testing::PrintToString(ManifestText(Written));
        ASSERT_EQ(Read, Written);
    }
    EXPECT_GT(Accepted, 1000u) << "the check met too few names the writer takes";
}

class DottedNames : public RenovoTest {};

// A package of names with dots, killed before each change of its install in turn: the next run
// (the row switched to Manual, so it only recovers) completes or undoes it, and the application is
// then wholly old or wholly new, never mixed and never stuck.
TEST_F(DottedNames, AnInstallKilledAtEveryStepIsCompletedOrUndone) {
    const std::string Dir = Root / "apps/app/";
    const auto InstallOldFiles = [&] {
        fs::remove_all(Dir);
        WriteAll(Dir + "app", "old program");
        WriteAll(Dir + "version.txt", "1.2.3.4\n");
        WriteAll(Dir + "notes..txt", "old notes");
        WriteAll(Dir + "data.txt", "old data");
        WriteAll(Dir + "..cfg/a..b", "old cfg");
    };
    InstallOldFiles();
    SetTable("1,App," + Dir + "app,," + Server->Url("/app/") + "\r\n");
    WriteAll(Web / "app/version.txt", "1.3.0.0\n");
    test::ZipWriter Zip;
    Zip.AddFile("app", "new program", 0100755);
    Zip.AddFile("version.txt", "1.3.0.0\n");
    Zip.AddFile("notes..txt", "new notes");
    Zip.AddFile("data.txt", "new data");
    Zip.AddFile("..cfg/a..b", "new cfg");
    Zip.AddFile("..cfg/...", "three dots");
    Zip.AddFile("x..y/..z", "deep");
    Zip.Write(Web / "app/app.zip");
    SetModes({{1, "Auto"}});
    const std::string Status = ReadAll(UserFolder() + "LastStatus.csv");
    std::string Manual = Status;
    Manual.replace(Manual.find("\"Auto\""), 6, "\"Manual\"");
    const std::map<std::string, std::string> Old = Snapshot(Dir);
    const std::map<std::string, std::string> New = {
        {"app", "new program"}, {"version.txt", "1.3.0.0\n"},   {"notes..txt", "new notes"}, {"data.txt", "new data"},
        {"..cfg", "/"},         {"..cfg/a..b", "new cfg"},      {"..cfg/...", "three dots"}, {"x..y", "/"},
        {"x..y/..z", "deep"},   {"~app_1.2.3.4", "old program"}};
    int Completed = 0, Undone = 0;
    const RunResult Last = KilledAtEveryStep(
        {},
        [&] {
            InstallOldFiles();
            WriteAll(UserFolder() + "LastStatus.csv", Status);
        },
        [&] {
            WriteAll(UserFolder() + "LastStatus.csv", Manual);
            const RunResult Next = Start({"AutoUpdate"});
            EXPECT_EQ(Next.ExitCode, 0) << Next.Errors;
            EXPECT_EQ(Next.Errors.find("damaged"), std::string::npos) << Next.Errors;
            const std::map<std::string, std::string> After = Snapshot(Dir);
            if (After == Old) {
                ++Undone;
            } else if (After == New) {
                ++Completed;
            } else {
                ADD_FAILURE() << "the application is mixed:\n" << testing::PrintToString(After) << "\n" << Next.Errors;
            }
            EXPECT_FALSE(fs::exists(Dir + "~app.install")) << "staging folder left";
        });
    EXPECT_EQ(Last.ExitCode, 0) << "the whole install ran\n" << Last.Errors;
    EXPECT_EQ(Snapshot(Dir), New);
    EXPECT_GT(Completed, 3);
    EXPECT_GT(Undone, 1);
}

} // namespace
