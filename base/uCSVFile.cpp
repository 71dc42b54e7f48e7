/*
 * Turns delimited text into arrays of fields. ReadLine skips empty lines and remarks and hands the
 * next line to SplitCSVLine, a scanner with two states, inside and outside quotes. The state ends
 * with the line, so an unclosed quote is only noted for QuoteLeftOpen and the next line starts
 * outside quotes.
 */
#include "base/uCSVFile.h"

#include "base/uFile.h"

TArrayOfString SplitCSVLine(std::string_view Line, int ColumnCount, bool* OpenQuote) {
    TArrayOfString Fields;
    if (ColumnCount > 0) Fields.reserve(ColumnCount);
    std::string Field;
    bool InQuotes = false;
    auto EndField = [&] {
        // Surplus fields are dropped but still scanned, so OpenQuote describes the whole line and
        // not just the fields kept.
        if (ColumnCount <= 0 || static_cast<int>(Fields.size()) < ColumnCount) Fields.push_back(std::move(Field));
        Field.clear();
    };
    for (size_t I = 0; I < Line.size(); ++I) {
        const char C = Line[I];
        if (InQuotes) {
            if (C != '"') {
                Field += C;
            } else if (I + 1 < Line.size() && Line[I + 1] == '"') {
                // A doubled quote inside quotes stands for one quote: "a""b" gives a"b.
                Field += '"';
                ++I;
            } else {
                InQuotes = false;
            }
        } else if (C == '\t' || C == ',' || C == ';') {
            EndField();
        } else if (C == '"') {
            // Opens a quoted section; the quote itself is never part of the field.
            InQuotes = true;
        } else {
            Field += C;
        }
    }
    // The last field has no separator behind it: "a," gives two fields, and an empty line gives
    // one empty field.
    EndField();
    if (ColumnCount > 0) Fields.resize(ColumnCount);
    if (OpenQuote) *OpenQuote = InQuotes;
    return Fields;
}

TCSVFile::TCSVFile(int ColumnCount) : FFile(std::make_unique<TFile>()), FColumnCount(ColumnCount) {}

TCSVFile::~TCSVFile() {
    Close();
}

bool TCSVFile::Open(const TFileName& FileName) {
    FLineIndex = 0;
    // Tables written with CR alone as line ends (old Mac editors) are read as the lines they show.
    FFile->SetCarriageReturnEndsLine(true);
    return FFile->Open(FileName, fmReadOnly);
}

bool TCSVFile::Eof() const {
    return !FFile->Opened() || FFile->Eof();
}

TArrayOfString TCSVFile::ReadLine() {
    FQuoteLeftOpen = false;
    if (!FFile->Opened()) return {};
    std::string Line;
    while (FFile->Readln(Line)) {
        if (Line.empty()) continue;
        if (Line.front() == '#' && !AcceptRemark) continue;
        // Skipped lines are not counted, so this is no line number of the file.
        ++FLineIndex;
        return SplitCSVLine(Line, FColumnCount, &FQuoteLeftOpen);
    }
    return TArrayOfString(FColumnCount > 0 ? FColumnCount : 0);
}

bool TCSVFile::Close() {
    if (!FFile->Opened()) return true;
    return FFile->Close();
}
