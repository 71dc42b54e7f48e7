// Failures of the update run as an administrator reads them on standard error of the real program
// ("renovo AutoUpdate" as a child, a loopback server, the real 7z): each is one line, without a
// line break written as "\n", that names the application and the package's address.

#include "tests/renovo/RenovoRun.h"

namespace {

namespace fs = std::filesystem;
using namespace renovo_test;

class OneLineMessages : public RenovoTest {};

// Every case gets an application folder and a web folder named after it, so nothing left by one
// failure can influence the next. The program runs once per case, and its standard error must be a
// single line holding all the parts the case expects.
TEST_F(OneLineMessages, EachFailureIsOneLineNamingTheApplicationAndTheAddress) {
    // A program name too long for the name of its work folder.
    const std::string Long(250, 'l');
    // Prepare and Said are functions because the folder and the package address are only known
    // inside the loop. Said returns pieces of the line, not the whole of it, so text that varies
    // between them is left unchecked.
    struct Case {
        const char* Name;
        std::string Program; // file name of the program
        std::function<void(const std::string& Dir)> Prepare;
        TArrayOfString Environment;
        std::function<TArrayOfString(const std::string& Dir, const std::string& Address)> Said;
        bool Downloaded;
    };
    // Top is put before each entry name: "top/" gives top/app and top/version.txt, a single folder
    // to unwrap, while "" puts both at the root.
    const auto Zip = [&](const std::string& Name, const std::string& Top) {
        test::ZipWriter Package;
        Package.AddFile(Top + "app", "new program", 0100755);
        Package.AddFile(Top + "version.txt", "1.3.0.0\n");
        Package.Write(Web / (Name + "/app.zip"));
    };
    const Case Cases[] = {
        {"unwrap",
         "app",
         [&](const std::string&) { Zip("unwrap", "top/"); },
         {"RENOVO_TEST_RENAME_FAULT=13:0:1:~app.install/wrapper"},
         [](const std::string& Dir, const std::string& Address) -> TArrayOfString {
             // The 13 comes from the rename fault in this case's environment, so no folder needs
             // its permissions changed.
             return {"\tE\tThe package '" + Address +
                     "' of 'unwrap' is not installed: its top folder could not be "
                     "unwrapped (Error Code 13 - Permission denied at '" +
                     Dir +
                     "~app.install/files/'); nothing "
                     "was changed."};
         },
         true},
        {"workfolder",
         Long,
         [&](const std::string&) { Zip("workfolder", ""); },
         {},
         [&](const std::string&, const std::string& Address) -> TArrayOfString {
             // The 250 letters alone fit the usual 255-byte limit for a file name, so the program
             // itself can be written; the work folder adds a dot and more. Its parent path and its
             // ending are left open.
             return {"\tE\t'workfolder': the work folder for '" + Address +
                         "' can not be made: Error Code 36 - File "
                         "name too long at '",
                     "/" + Long + ".", "; nothing was downloaded."};
         },
         false},
        {"unpacker",
         "app",
         [&](const std::string&) {
             // A good package is in place, so a request count of 0 means the run stopped before
             // asking for it.
             Zip("unpacker", "");
             WriteAll(ProgramDir + "Renovo.ini", "\xEF\xBB\xBF\r\n[Options]\r\nUnpackerFileName=Unpackers/unzip\r\n");
         },
         {},
         [&](const std::string&, const std::string& Address) -> TArrayOfString {
             return {"\tE\t'unpacker': the file unpacker '" + ProgramDir +
                     "Unpackers/unzip' is not supported "
                     "(UnpackerFileName), so '" +
                     Address +
                     "' is not downloaded. Please select 7-zip (7z) or "
                     "Winzip (wzunzip)."};
         },
         false},
        {"archiver",
         "app",
         [&](const std::string&) { WriteAll(Web / "archiver/app.zip", std::string(4096, '\x17')); },
         {},
         [](const std::string& Dir, const std::string& Address) -> TArrayOfString {
             // The archiver's own lines follow on the same line.
             return {"\tE\tCan not unpack archive '" + Address + "' of 'archiver' into '" + Dir +
                         "~app.install/files/': '",
                     "Is not archive"};
         },
         true},
    };
    // Each case's row is Id 1 in mode Auto.
    SetTable("");
    SetModes({{1, "Auto"}});
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Dir = Root / ("apps/" + std::string(C.Name) + "/");
        WriteAll(Dir + C.Program, "old program");
        WriteAll(Dir + "version.txt", "1.2.3.4\n");
        WriteAll(Web / (std::string(C.Name) + "/version.txt"), "1.3.0.0\n");
        SetTable(std::string("1,") + C.Name + "," + Dir + C.Program + ",," +
                 Server->Url("/" + std::string(C.Name) + "/") + "\r\n");
        C.Prepare(Dir);
        // The address is the row's web folder plus the program's file name and ".zip", as in
        // /unwrap/app.zip.
        const std::string Address = Server->Url("/" + std::string(C.Name) + "/" + C.Program + ".zip");

        const RunResult Result = Start({"AutoUpdate"}, C.Environment);
        EXPECT_EQ(Result.ExitCode, 1);
        const std::vector<std::string> Said = Lines(Result.Errors);
        // Fatal, because Said[0] is read next; a failure here also ends the remaining cases.
        ASSERT_EQ(Said.size(), 1u) << Result.Errors;
        // Looks for a backslash followed by the letter n; real line breaks are covered by the
        // count above.
        EXPECT_EQ(Said[0].find("\\n"), std::string::npos) << Said[0];
        for (const std::string& Part : C.Said(Dir, Address)) EXPECT_NE(Said[0].find(Part), std::string::npos) << Part;
        EXPECT_EQ(ReadAll(Dir + C.Program), "old program");
        EXPECT_EQ(Server->RequestCount("/" + std::string(C.Name) + "/" + C.Program + ".zip"), C.Downloaded ? 1u : 0u);
        // Otherwise the unsupported unpacker would still be set when the archiver case runs.
        // Removing a file that does not exist is no error.
        fs::remove(ProgramDir + "Renovo.ini");
    }
}

} // namespace
