/*
 * Keeps a CSV file in the status file's folder, keyed by program. A read sorts the rows into
 * records and others; a change takes the status file's lock, reads the file afresh, swaps the
 * program's record and rewrites the whole, so what another process wrote before the lock was taken
 * is carried over. While no status file name is set there is no file, and a change returns true
 * without doing anything.
 */
#include "renovo/uUnraisedInstalls.h"

#include <algorithm>

#include "base/uCSVFile.h"
#include "base/uFile.h"
#include "base/uFiles.h"
#include "platform/os/FileSystem.h"
#include "renovo/uStatusFile.h"

namespace {

constexpr const char* UnraisedInstallsName = "UnraisedInstalls.csv";
constexpr const char* UnraisedInstallsHeader =
    "#Program,Published Version,Installed Version,Address,Version Source\r\n";
constexpr const char* UnraisedInstallFieldNames = "Program, Published Version, Installed Version, Address, "
                                                  "Version Source";

// The file's records, and its other rows with all their fields.
struct TUnraisedInstallsFile {
    std::vector<TUnraisedInstall> Records;
    std::vector<TArrayOfString> Others;
};

TUnraisedInstallsFile ReadFile(const TFileName& FileName, TRowProblems Problems) {
    TUnraisedInstallsFile Read;
    if (FileName.empty() || !ExpandedFileExists(FileName)) return Read;
    TCSVFile Csv(CsvAllFields);
    if (!Csv.Open(FileName)) return Read;
    TMalformedRows Malformed;
    while (!Csv.Eof()) {
        TArrayOfString Fields = Csv.ReadLine();
        // Rows without a program are dropped here, so the next rewrite does not carry them over.
        if (Fields.empty() || Fields[0].empty()) continue;
        // The piece of a row that a line break inside quotes split; written again it would read as
        // a whole row.
        if (Csv.QuoteLeftOpen()) continue;
        if (!IsRecordOf(Fields, UnraisedInstallColumnCount)) {
            // The count is taken before the move below, which gives the fields away.
            Malformed.Add(Csv.LineIndex(), Fields.size());
            Read.Others.push_back(std::move(Fields));
            continue;
        }
        Read.Records.push_back({Fields[0], Fields[1], Fields[2], Fields[3], Fields[4]});
    }
    Csv.Close();
    if (Problems == TRowProblems::Report)
        Malformed.Warn(FileName, UnraisedInstallColumnCount, UnraisedInstallFieldNames);
    return Read;
}

} // namespace

TFileName UnraisedInstallsFileName() {
    return LastStatusFileName().empty() ? TFileName() : platform::FolderOf(LastStatusFileName()) + UnraisedInstallsName;
}

std::vector<TUnraisedInstall> ReadUnraisedInstalls(const TFileName& FileName, TRowProblems Problems) {
    return ReadFile(FileName, Problems).Records;
}

bool ChangeUnraisedInstall(const std::string& Program, const TUnraisedInstall* Record) {
    const TFileName FileName = UnraisedInstallsFileName();
    if (FileName.empty()) return true;
    // Held until the function returns, so another process that takes this lock can not write
    // between the read and the rewrite.
    const TStatusLock Lock(LastStatusFileName());
    if (!Lock.Held()) return false;
    TUnraisedInstallsFile File = ReadFile(FileName, TRowProblems::Quiet);
    std::vector<TUnraisedInstall>& List = File.Records;
    // Takes out each record of the program, duplicates too; a new one is added at the end, so its
    // place in the file can change.
    const auto Old =
        std::remove_if(List.begin(), List.end(), [&](const TUnraisedInstall& R) { return R.Program == Program; });
    const bool Had = Old != List.end();
    List.erase(Old, List.end());
    // Nothing to add or remove: the file is not rewritten, nor created where it is missing.
    if (!Record && !Had) return true;
    if (Record) List.push_back(*Record);
    // Without records or other rows only the header would be left, so the file itself goes.
    if (List.empty() && File.Others.empty()) return DeleteFileLogged(FileName);
    std::string Text = UnraisedInstallsHeader;
    // The other rows come first: a file with record A, a malformed row and record B is written as
    // the malformed row, A, B.
    for (const TArrayOfString& Other : File.Others) Text += QuotedCsvLine(Other);
    for (const TUnraisedInstall& R : List)
        Text += QuotedCsvLine({R.Program, R.Published, R.Installed, R.Address, R.Source});
    TFile Out;
    Out.SetCharset(fcUTF8);
    // Stops at the first step that fails; the close counts too, so true means that all three
    // succeeded.
    return Out.Open(FileName, fmRewrite) && Out.Write(Text) && Out.Close();
}

// The comparison is exact, and a source that matches none of the four gets the general last
// sentence.
std::string VersionSourceText(const std::string& Source) {
    if (Source == "program") return "The program it holds carries that version";
    if (Source == "none") return "The program carries no version and there is no version.txt beside it";
    if (Source == "no version.txt")
        return "The package holds no version.txt, from which the version is read beside the program";
    if (Source == "version.txt") return "The version.txt it holds says so";
    return "The package does not raise the version";
}
