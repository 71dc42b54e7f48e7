// An applications table of any bytes, read as at start and once more as after
// an outside change: the reload replaces the file's rows by the same rows.
#include "FuzzCommon.h"

#include "base/uWatch.h"
#include "renovo/uCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string FileName = WriteFuzzFile("Applications.csv", AsText(Data, Size));
    std::vector<TMyApplication>& List = Applications();
    List.clear();
    ReadApplications(FileName);
    const std::vector<TMyApplication> First = List;
    ReadApplications(FileName);
    Require(List.size() == First.size(), "a reload keeps the row count");
    for (size_t I = 0; I < List.size(); ++I) {
        Require(List[I].Id == First[I].Id && List[I].Name == First[I].Name, "a reload keeps the rows");
        Require(List[I].ExeFileName == First[I].ExeFileName && List[I].Web == First[I].Web, "a reload keeps the rows");
        ComputeStatus(List[I]);
    }
    RemoveWatchedFile(FileName);
    List.clear();
    return 0;
}
