// A status file of any bytes merged into an applications table: the bytes
// before the first NUL are the table, the rest the status file (a fixed
// table when there is no NUL). The status is then written and read back:
// every row whose Id is its own gets the values that were written.
#include "FuzzCommon.h"

#include "base/uWatch.h"
#include "renovo/uCore.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr std::string_view FixedTable = "1,One,one/one.exe,2010-01-02 03:04:05,\r\n"
                                        "2,Two,two.exe,,http://example.invalid/two/\r\n"
                                        "7,Seven,seven.exe,,\r\n"
                                        "0,Added,added.exe,,\r\n";

bool SameNumbers(const TProjectVersion& A, const TProjectVersion& B) {
    return A.Major == B.Major && A.Minor == B.Minor && A.Release == B.Release && A.Build == B.Build;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Input = AsText(Data, Size);
    const size_t Nul = Input.find('\0');
    const std::string Table = WriteFuzzFile("Applications.csv", Nul == Input.npos ? FixedTable : Input.substr(0, Nul));
    const std::string Status = WriteFuzzFile("LastStatus.csv", Nul == Input.npos ? Input : Input.substr(Nul + 1));
    const std::string Written = FuzzFolder() + "Written.csv";
    std::vector<TMyApplication>& List = Applications();
    List.clear();
    ReadApplications(Table);
    ReadLastStatus(Status);
    for (TMyApplication& A : List) ComputeStatus(A);
    const std::vector<TMyApplication> Before = List;
    // A write merges into what the file holds: the one of the previous input must not be there.
    std::remove(Written.c_str());
    WriteLastStatus(Written);
    for (TMyApplication& A : List) {
        A.UpdateMode = umUnknown;
        A.LocalVersion = A.RemoteVersion = {};
        A.Size = 0;
        A.Updated = 0;
    }
    ReadLastStatus(Written);

    std::map<S4, int> Uses;
    for (const TMyApplication& A : List) ++Uses[A.Id];
    for (size_t I = 0; I < List.size(); ++I) {
        if (Uses[List[I].Id] != 1) continue;
        const TMyApplication& A = List[I];
        const TMyApplication& B = Before[I];
        Require(A.UpdateMode == B.UpdateMode, "the mode reads back");
        // The suffix is written as a word, which is not read back.
        Require(SameNumbers(A.LocalVersion, B.LocalVersion), "the local version reads back");
        Require(SameNumbers(A.RemoteVersion, B.RemoteVersion), "the remote version reads back");
        Require(A.Size == B.Size, "the size reads back");
        // Written to the millisecond.
        Require(std::fabs(A.Updated - B.Updated) <= 0.5001 / 86400000.0 + 1e-15 * std::fabs(B.Updated),
                "the update time reads back");
    }
    for (const std::string& Name : {Table, Status, Written}) RemoveWatchedFile(Name);
    List.clear();
    return 0;
}
