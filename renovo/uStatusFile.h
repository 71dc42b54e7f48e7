#pragma once

// Renovo's status file "LastStatus.csv": what the program knows of each row between runs (mode,
// both versions, package size, update time). It is keyed by Id, shared with other processes of the
// same user under a lock file, and written at a pace while results come in.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/uTypes.h"
#include "platform/os/FileHandle.h"

// Set by the program's entry.
TFileName& LastStatusFileName();

// The fields of a status line: Id, UpdateMode, Local Version, Remote Version, Size, Updated.
inline constexpr std::size_t StatusColumnCount = 6;
// A CSV reader's column count that gives each line with as many fields as it holds, so a
// line's own count can be checked against its file's.
inline constexpr int CsvAllFields = 0;
// Whether a line read with all its fields is a record of Count fields; empty fields after the
// last are dropped first (a spreadsheet pads short rows so).
bool IsRecordOf(TArrayOfString& Fields, std::size_t Count);

// Merges "LastStatus.csv" into the rows in the list and watches the file. A line that does not
// hold the six fields is not read; one warning names such lines, and they stay in the file.
void ReadLastStatus(const TFileName& FileName);
// Writes the status file (protected rewrite) and watches it. Under a lock file
// beside it ("LastStatus.csv.lock") the file is read again and only the fields
// this process changed are replaced (the first row of each Id); every other
// line and field stays as another process left it (also a line that does not hold
// the six fields), except the lines of rows this process had and removed. False
// when it could not be written (reported).
bool WriteLastStatus(const TFileName& FileName);
// Results that come in row after row (the published versions of a table) are written at most once
// every StatusWriteIntervalMs: at once when the last write is that old, else with a later call or
// FlushLastStatus, which a command calls when its rows are done.
inline constexpr int StatusWriteIntervalMs = 250;
void WriteLastStatusSoon();
// Writes what WriteLastStatusSoon left waiting once its interval has passed; called again and
// again while a transfer waits on its server (on the waiting thread), so a slow site holds no
// result back.
void WriteWaitingStatus();
// Writes what WriteLastStatusSoon left waiting; false when the latest write failed.
bool FlushLastStatus();
// Nothing waits to be written and the latest write succeeded (also when none was needed).
bool LastStatusSaved();
// A record kept beside the status file could not be written: from now on the status counts as
// not saved.
void NoteStatusRecordFailed();

// The status file's lines for the rows with these keys, quietly (the file was read at the start
// and its problems were reported then): a row that a table reload brought back starts as at the
// program's start.
void ApplyLastStatus(const std::vector<U8>& Keys);

// How long a write of the status file (or of a record beside it) waits for another process.
inline constexpr int StatusLockWaitMs = 10000;

// Holds the status file's lock file (the name with ".lock") while it lives; a lock that could not
// be taken within StatusLockWaitMs, or before a stop or the program's end cut the wait, is
// reported.
class TStatusLock {
public:
    explicit TStatusLock(const TFileName& FileName);
    ~TStatusLock();
    TStatusLock(const TStatusLock&) = delete;
    TStatusLock& operator=(const TStatusLock&) = delete;
    bool Held() const { return FHandle != platform::InvalidFileHandle; }

private:
    platform::TFileHandle FHandle = platform::InvalidFileHandle;
};

// A line as the status file's writer gives it: each field in double quotes (a quote inside
// doubled), separated by ",", ended by CR LF.
std::string QuotedCsvLine(const TArrayOfString& Fields);

// Rows of a file beside the status file that do not hold the fields of its lines: one warning for
// the file, naming the first few rows (as the CSV reader counts them) and the fields each has.
// What names the fields, as "Id, UpdateMode, ...".
struct TMalformedRows {
    std::size_t Count = 0;
    std::vector<std::pair<int, std::size_t>> First; // row, fields
    void Add(int Row, std::size_t Fields);
    void Warn(const TFileName& FileName, std::size_t Expected, const std::string& What) const;
};
