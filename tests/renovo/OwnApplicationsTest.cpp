// The README's worked example of one's own application, followed step by step with the files of
// demo/own/ that it quotes: the real program as a child, a loopback server and the real 7z.

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

const std::string Own = std::string(RENOVO_SOURCE_DIR) + "/demo/own/";

// The lines of a text, without their line ends.
std::vector<std::string> LinesOf(const std::string& Text) {
    std::vector<std::string> Lines;
    std::size_t Start = 0;
    while (Start < Text.size()) {
        std::size_t End = Text.find('\n', Start);
        if (End == std::string::npos) End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        Lines.push_back(Line);
        Start = End + 1;
    }
    return Lines;
}

class OwnApplication : public RenovoTest {
protected:
    // As an editor would: the example's data lines appended to a file that holds its header.
    static void AppendDataLines(const std::string& Example, const std::string& FileName) {
        std::string Text = ReadAll(FileName);
        if (!Text.empty() && !Text.ends_with('\n')) Text += "\r\n";
        for (const std::string& Line : LinesOf(ReadAll(Example)))
            if (!Line.empty() && Line.front() != '#') Text += Line + "\r\n";
        WriteAll(FileName, Text);
    }

    // The example's "[Options]" keys put under that section of the options file the first run wrote.
    void SetOptions(const std::string& FileName) {
        std::vector<std::string> Keys;
        for (const std::string& Line : LinesOf(ReadAll(Own + "Renovo.ini")))
            if (!Line.empty() && Line.front() != '[') {
                std::string Key = Line;
                const std::string Example = "http://127.0.0.1:8000";
                if (const std::size_t At = Key.find(Example); At != std::string::npos)
                    Key.replace(At, Example.size(), Address);
                Keys.push_back(Key);
            }
        std::string Text;
        bool Done = false;
        for (const std::string& Line : LinesOf(ReadAll(FileName))) {
            Text += Line + "\r\n";
            if (Line == "[Options]" || Line == "\xEF\xBB\xBF[Options]") {
                for (const std::string& Key : Keys) Text += Key + "\r\n";
                Done = true;
            }
        }
        if (!Done) {
            Text += "\r\n[Options]\r\n";
            for (const std::string& Key : Keys) Text += Key + "\r\n";
        }
        WriteAll(FileName, Text);
    }

    // The example's server folder: the published version and the zip made by the README's command.
    void PublishExample(const std::string& Package) {
        fs::create_directories(Web / "software/tool");
        fs::copy_file(Package + "version.txt", Web / "software/tool/version.txt", fs::copy_options::overwrite_existing);
        fs::remove(Web / "software/tool/tool.zip");
        ASSERT_EQ(RunProcessAndWait(
                      {SevenZip, "a", "-tzip", "-bd", "-y", Web / "software/tool/tool.zip", "tool.sh", "version.txt"},
                      Package, 0),
                  0);
    }

    std::string Address;
};

TEST_F(OwnApplication, TheReadmesWorkedExampleRunsAsWritten) {
    Address = Server->Url("");
    if (Address.ends_with('/')) Address.pop_back();
    SetTable("");

    // The application as installed: ~/apps/tool/ holds tool.sh and version.txt.
    const std::string Tool = Root / "home/apps/tool/";
    fs::create_directories(Tool);
    for (const char* Name : {"tool.sh", "version.txt"})
        fs::copy_file(Own + "installed/" + Name, Tool + Name, fs::copy_options::copy_symlinks);
    PublishExample(Own + "package/");

    // A first run makes the user's folder and table; no row is in mode Auto yet.
    RunResult Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_NE(Result.Errors.find("No application is in mode Auto"), std::string::npos) << Result.Errors;
    const std::string Folder = UserFolder();
    ASSERT_EQ(Folder, Root / "config/Tolvane/Renovo/");

    // The row, the server's address and the mode Auto.
    AppendDataLines(Own + "Applications.csv", Folder + "Applications.csv");
    SetOptions(Folder + "Renovo.ini");
    ASSERT_FALSE(fs::exists(Folder + "LastStatus.csv")) << "nothing was checked";
    fs::copy_file(Own + "LastStatus.csv", Folder + "LastStatus.csv");

    Result = Start({"AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_EQ(Result.Errors, "");
    EXPECT_EQ(Result.Output, "");
    EXPECT_EQ(ReadAll(Tool + "tool.sh"), ReadAll(Own + "package/tool.sh"));
    EXPECT_EQ(ReadAll(Tool + "version.txt"), ReadAll(Own + "package/version.txt"));
    EXPECT_EQ(ReadAll(Tool + "~tool_1.0.0.0.sh"), ReadAll(Own + "installed/tool.sh"));
    EXPECT_EQ(fs::status(Tool + "tool.sh").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(Server->RequestCount("/software/tool/version.txt"), 1u);
    EXPECT_EQ(Server->RequestCount("/software/tool/tool.zip"), 1u);
    const std::string Size = std::to_string(fs::file_size(Web / "software/tool/tool.zip"));
    const std::string Status = ReadAll(Folder + "LastStatus.csv");
    EXPECT_NE(Status.find("\"10\",\"Auto\",\"1.1.0.0\",\"1.1.0.0\",\"" + Size + "\",\"20"), std::string::npos)
        << Status;
    // Nothing of the update is left beside the application or in the temporary folder.
    EXPECT_EQ(Snapshot(Tool).size(), 3u);
    for (const auto& Entry : fs::recursive_directory_iterator(Root / "tmp"))
        EXPECT_FALSE(Entry.is_regular_file()) << Entry.path();

    // At logon the entry runs "renovo -AutoUpdate": current, nothing fetched but the version.
    Result = Start({"-AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_EQ(Result.Errors, "");
    EXPECT_EQ(Server->RequestCount("/software/tool/tool.zip"), 1u);

    // A newer version published later is installed at the next logon; the first backup stays.
    const std::string Newer = Root / "newer/";
    fs::create_directories(Newer);
    WriteAll(Newer + "tool.sh", "#!/bin/sh\necho \"My Tool 1.2\"\n");
    fs::permissions(Newer + "tool.sh", fs::perms::owner_all);
    WriteAll(Newer + "version.txt", "1.2\r\n");
    PublishExample(Newer);
    Result = Start({"-AutoUpdate"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Errors;
    EXPECT_EQ(ReadAll(Tool + "tool.sh"), ReadAll(Newer + "tool.sh"));
    EXPECT_EQ(ReadAll(Tool + "~tool_1.1.0.0.sh"), ReadAll(Own + "package/tool.sh"));
    EXPECT_EQ(ReadAll(Tool + "~tool_1.0.0.0.sh"), ReadAll(Own + "installed/tool.sh"));
}

} // namespace
