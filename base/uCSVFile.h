#pragma once

// Reader of delimited text lines: tab, comma and semicolon separate fields
// (mixed freely), double quotes protect separators, "#" starts a remark line.
// Lines end at LF, CR LF or CR alone.

#include <memory>
#include <string_view>

#include "base/uTypes.h"

class TFile;

// One line split into fields. ColumnCount > 0 gives exactly that many fields
// (extra fields dropped, missing ones empty); 0 gives as many as the line holds.
// OpenQuote, when given, tells whether the line ended inside quotes (a field
// whose text was meant to go on over a line break).
TArrayOfString SplitCSVLine(std::string_view Line, int ColumnCount, bool* OpenQuote = nullptr);

class TCSVFile {
public:
    explicit TCSVFile(int ColumnCount);
    ~TCSVFile();
    TCSVFile(const TCSVFile&) = delete;
    TCSVFile& operator=(const TCSVFile&) = delete;

    // Read-only, sequential; the character set comes from the byte-order mark
    // (UTF-8 without one). False when the file cannot be opened (already reported).
    bool Open(const TFileName& FileName);
    // True at the end of the file and when no file is open.
    bool Eof() const;
    // The next data line split; ColumnCount empty fields when the file ends
    // before one is found, an empty array when no file is open.
    TArrayOfString ReadLine();
    // True when nothing was open.
    bool Close();

    // Data lines returned so far.
    int LineIndex() const { return FLineIndex; }
    // The last line returned ended inside quotes: quotes never span lines here.
    bool QuoteLeftOpen() const { return FQuoteLeftOpen; }
    int ColumnCount() const { return FColumnCount; }

    // Return lines beginning with "#" like other lines.
    bool AcceptRemark = false;

private:
    std::unique_ptr<TFile> FFile;
    int FColumnCount;
    int FLineIndex = 0;
    bool FQuoteLeftOpen = false;
};
