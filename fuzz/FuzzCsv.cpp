// The CSV reader on a file of any bytes (the first byte chooses the column
// count and whether remarks are data). Every line has the column count asked
// for, and its fields written back quoted split into the same fields.
#include "FuzzCommon.h"

#include "base/uCSVFile.h"

namespace {

std::string Quoted(const TArrayOfString& Fields) {
    std::string Line;
    for (size_t I = 0; I < Fields.size(); ++I) {
        if (I > 0) Line += ",;\t"[I % 3];
        Line += '"';
        for (char C : Fields[I]) Line += C == '"' ? std::string("\"\"") : std::string(1, C);
        Line += '"';
    }
    return Line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0) return 0;
    const int ColumnCount = Data[0] % 9;
    TCSVFile Csv(ColumnCount);
    Csv.AcceptRemark = (Data[0] & 0x80) != 0;
    if (!Csv.Open(WriteFuzzFile("table.csv", AsText(Data + 1, Size - 1)))) return 0;
    int Lines = 0;
    while (!Csv.Eof()) {
        const int Before = Csv.LineIndex();
        const TArrayOfString Fields = Csv.ReadLine();
        Require(Csv.LineIndex() == Before || Csv.LineIndex() == Before + 1, "one data line at a time");
        if (ColumnCount > 0) Require(static_cast<int>(Fields.size()) == ColumnCount, "fixed column count");
        Require(Lines++ <= static_cast<int>(Size), "no more lines than bytes");
        if (Fields.empty()) continue;
        Require(SplitCSVLine(Quoted(Fields), ColumnCount) == Fields, "quoted fields read back");
    }
    Csv.Close();
    return 0;
}
