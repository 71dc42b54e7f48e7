#include "renovo/uStatusFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/uCSVFile.h"
#include "base/uFile.h"
#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "base/uWatch.h"
#include "evaluator/uInputFormat.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ProcessSpawn.h"
#include "renovo/uApplication.h"
#include "renovo/uRunWait.h"
#include "renovo/uTableWatch.h"

namespace {

// The header's names of the six fields, for messages.
constexpr const char* StatusFieldNames = "Id, UpdateMode, Local Version, Remote Version, Size, Updated";

using TStatusFields = std::array<std::string, StatusColumnCount>;

TStatusFields StatusFieldsOf(const TMyApplication& A) {
    const TArrayOfString& Modes = UpdateModeNames();
    std::size_t Mode = A.UpdateMode < Modes.size() ? A.UpdateMode : 0;
    return {std::to_string(A.Id),
            Modes[Mode],
            ProjectVersionToText(A.LocalVersion),
            ProjectVersionToText(A.RemoteVersion),
            std::to_string(A.Size),
            A.Updated == 0 ? std::string() : DateTimeToText(A.Updated, 3, ofIO)};
}

// The Ids whose lines of a status file this process read into a row or wrote: such a line
// whose row is gone was deleted here; a line of any other Id belongs to another process.
std::unordered_set<S4>& StatusIdsSeen(const TFileName& FileName) {
    static std::unordered_map<TFileName, std::unordered_set<S4>> Seen;
    return Seen[FileName];
}

void StoreStatus(TMyApplication& A) {
    A.Stored = {A.UpdateMode, A.LocalVersion, A.RemoteVersion, A.Size, A.Updated};
}

// The row's fields where this process changed them, the file's elsewhere.
TArrayOfString MergedStatusFields(const TMyApplication& A, const TArrayOfString& OnDisk) {
    const TStatusFields Own = StatusFieldsOf(A);
    TArrayOfString Merged = OnDisk;
    Merged[0] = Own[0];
    if (A.UpdateMode != A.Stored.UpdateMode) Merged[1] = Own[1];
    if (A.LocalVersion != A.Stored.LocalVersion) Merged[2] = Own[2];
    if (A.RemoteVersion != A.Stored.RemoteVersion) Merged[3] = Own[3];
    if (A.Size != A.Stored.Size) Merged[4] = Own[4];
    if (A.Updated != A.Stored.Updated) Merged[5] = Own[5];
    return Merged;
}

// The lines of the status file in their order, each with all its fields (a line that does not
// hold the six stays as it is when the file is written); false when it exists but can not be
// read (reported).
bool ReadStatusLines(const TFileName& FileName, std::vector<TArrayOfString>& Lines) {
    Lines.clear();
    if (platform::GetPathStatus(FileName, platform::Follow::Links).ErrorCode() == ENOENT) return true;
    TCSVFile Csv(CsvAllFields);
    if (!Csv.Open(FileName)) return false;
    while (!Csv.Eof()) {
        TArrayOfString Fields = Csv.ReadLine();
        if (Fields.empty() || Fields[0].empty()) continue;
        IsRecordOf(Fields, StatusColumnCount);
        Lines.push_back(std::move(Fields));
    }
    Csv.Close();
    return true;
}

// A mode as a hand-edited status file may hold it: the name in any letter case, with blanks
// around it. False (and umUnknown) for any other text.
bool ReadUpdateMode(const std::string& Text, TUpdateMode& Mode) {
    Mode = umUnknown;
    const std::size_t Begin = Text.find_first_not_of(" \t");
    if (Begin == std::string::npos) return false;
    const std::string_view Name = std::string_view(Text).substr(Begin, Text.find_last_not_of(" \t") + 1 - Begin);
    const TArrayOfString& Names = UpdateModeNames();
    for (std::size_t I = 0; I < Names.size(); ++I)
        if (EqualsNoCase(Name, Names[I])) {
            Mode = static_cast<TUpdateMode>(I);
            return true;
        }
    return false;
}

// One status line (its six fields) into its row; false when its mode is none of the four (the
// row is then in mode Unknown).
bool ApplyStatusLine(TMyApplication& Application, const TArrayOfString& Fields) {
    const bool ModeRead = ReadUpdateMode(Fields[1], Application.UpdateMode);
    Application.LocalVersion = TextToProjectVersion(Fields[2]);
    Application.RemoteVersion = TextToProjectVersion(Fields[3]);
    // A hand-edited size that is not a number keeps 0.
    S8 Size = 0;
    try {
        Size = ParseInt64(Fields[4], ifIO, 0, 0, std::numeric_limits<S8>::max());
    } catch (const std::exception&) {
        Size = 0;
    }
    Application.Size = Size;
    Application.Updated = Fields[5].empty() ? 0 : ParseDateTime(Fields[5], ifIO);
    return ModeRead;
}

// How many of a file's lines to name in its one line of warning.
constexpr std::size_t NamedLines = 5;

// Lines of the status file whose Id no table has: one warning for all of them, naming the first
// few. The lines stay in the file.
void WarnOfStaleStatusLines(const TFileName& FileName, std::size_t Count, const std::vector<S4>& FirstIds) {
    if (Count == 0) return;
    if (Count == 1) {
        ReportWarningParams("Unknown application Id %1 in %2; its line is kept.",
                            {std::to_string(FirstIds.front()), FileName});
        return;
    }
    std::string Ids;
    for (S4 Id : FirstIds) Ids += (Ids.empty() ? "" : ", ") + std::to_string(Id);
    if (Count > FirstIds.size()) Ids += ", ...";
    ReportWarningParams("Unknown application Ids in %1: " + std::to_string(Count) + " lines (Ids " + Ids +
                            ") of applications that no table has; they are kept.",
                        {FileName});
}

// Lines of the status file for an Id that an earlier line has: one warning naming the file and
// the first few Ids with their lines.
void WarnOfDoubledIds(const TFileName& FileName, std::size_t Count,
                      const std::vector<std::pair<S4, std::pair<int, int>>>& First) {
    if (Count == 0) return;
    std::string Named;
    for (const auto& [Id, Lines] : First)
        Named += (Named.empty() ? "" : ", ") + std::string("Id ") + std::to_string(Id) + " in data lines " +
                 std::to_string(Lines.first) + " and " + std::to_string(Lines.second);
    if (Count > First.size()) Named += ", ...";
    ReportWarningParams("%1 holds more than one line for an application (" + Named +
                            "): the first line of each Id is read, and the later ones are dropped when the file is "
                            "written.",
                        {FileName});
}

// Lines of the status file whose mode is none of the four: one warning naming the file and, for
// the first few, the Id and the mode as written.
void WarnOfUnknownModes(const TFileName& FileName, std::size_t Count,
                        const std::vector<std::pair<S4, std::string>>& First) {
    if (Count == 0) return;
    std::string Names;
    const TArrayOfString& Modes = UpdateModeNames();
    for (std::size_t I = 0; I < Modes.size(); ++I)
        Names += (I == 0 ? "" : I + 1 == Modes.size() ? " and " : ", ") + Modes[I];
    if (Count == 1) {
        ReportWarningParams("%1: the mode %2 of Id %3 is none of " + Names + "; the application stays in mode Unknown.",
                            {FileName, First.front().second, std::to_string(First.front().first)});
        return;
    }
    std::string Listed;
    TArrayOfString Params{FileName};
    for (const auto& [Id, Mode] : First) {
        Params.push_back(Mode);
        Listed += (Listed.empty() ? "" : ", ") + std::string("Id ") + std::to_string(Id) + " %" +
                  std::to_string(Params.size());
    }
    if (Count > First.size()) Listed += ", ...";
    ReportWarningParams("%1: " + std::to_string(Count) + " lines have a mode that is none of " + Names + " (" + Listed +
                            "); those applications stay in mode Unknown.",
                        Params);
}

// The status file's writes: at most one every StatusWriteIntervalMs while versions come in, so a
// table of thousands of rows is not rewritten after each (every write reads and writes it whole).
struct TStatusWrites {
    std::chrono::steady_clock::time_point Last{};
    bool Pending = false;
    // The latest write failed.
    bool Failed = false;
    // A record of an install that did not raise the version could not be written.
    bool RecordFailed = false;
};

TStatusWrites& StatusWrites() {
    static TStatusWrites Writes;
    return Writes;
}

bool StatusWriteDue() {
    return std::chrono::steady_clock::now() - StatusWrites().Last >= std::chrono::milliseconds(StatusWriteIntervalMs);
}

std::string FieldCountText(std::size_t Count) {
    return std::to_string(Count) + (Count == 1 ? " field" : " fields");
}

} // namespace

TFileName& LastStatusFileName() {
    static TFileName Name;
    return Name;
}

bool IsRecordOf(TArrayOfString& Fields, std::size_t Count) {
    while (Fields.size() > Count && Fields.back().empty()) Fields.pop_back();
    return Fields.size() == Count;
}

void TMalformedRows::Add(int Row, std::size_t Fields) {
    if (First.size() < NamedLines) First.emplace_back(Row, Fields);
    ++Count;
}

void TMalformedRows::Warn(const TFileName& FileName, std::size_t Expected, const std::string& What) const {
    if (Count == 0) return;
    const std::string Kept = "; it is not read and stays in the file as it is. Correct or remove it.";
    if (Count == 1) {
        ReportWarningParams("Row %1 of %2 has " + FieldCountText(First.front().second) + ", not the " +
                                std::to_string(Expected) + " of a line of this file (" + What + ")" + Kept,
                            {std::to_string(First.front().first), FileName});
        return;
    }
    std::string Rows;
    for (const auto& [Row, Fields] : First)
        Rows += (Rows.empty() ? "row " : ", row ") + std::to_string(Row) + " (" + FieldCountText(Fields) + ")";
    if (Count > First.size()) Rows += ", ...";
    ReportWarningParams("%1: " + std::to_string(Count) + " rows do not have the " + std::to_string(Expected) +
                            " fields of a line of this file (" + What + "): " + Rows +
                            "; they are not read and stay in the file as they are. Correct or remove them.",
                        {FileName});
}

TStatusLock::TStatusLock(const TFileName& FileName) {
    const platform::Result<platform::TFileHandle> Opened = platform::OpenLockFile(FileName + ".lock");
    FHandle = Opened.ValueOr(platform::InvalidFileHandle);
    int Error = Opened ? platform::TryLockFile(FHandle) : Opened.ErrorCode();
    // Another process writes: the window goes on meanwhile, and a stop or the program's end cuts
    // the wait (what could not be saved then is said at the end).
    if (Error == EWOULDBLOCK)
        WaitUntilReady([&] { return (Error = platform::TryLockFile(FHandle)) != EWOULDBLOCK; }, 5, StatusLockWaitMs);
    if (Error != 0) {
        platform::CloseLockFile(FHandle);
        FHandle = platform::InvalidFileHandle;
        ReportErrorParams("Can not lock %1 (%2); it is not written.", {FileName, platform::ErrorText(Error)});
    }
}

TStatusLock::~TStatusLock() {
    platform::CloseLockFile(FHandle);
}

std::string QuotedCsvLine(const TArrayOfString& Fields) {
    std::string Line;
    for (std::size_t I = 0; I < Fields.size(); ++I) {
        if (I > 0) Line += ',';
        Line += '"';
        // A quote inside a field is doubled, as the reader expects.
        for (char C : Fields[I]) Line += C == '"' ? std::string("\"\"") : std::string(1, C);
        Line += '"';
    }
    return Line + "\r\n";
}

// The writer gives one line per row, so the n-th line of an Id belongs to the n-th row of it.
void ApplyLastStatus(const std::vector<U8>& Keys) {
    const TFileName& FileName = LastStatusFileName();
    if (FileName.empty() || !ExpandedFileExists(FileName)) return;
    std::unordered_map<S4, std::vector<TMyApplication*>> ById;
    for (TMyApplication& A : Applications()) ById[A.Id].push_back(&A);
    TCSVFile Csv(CsvAllFields);
    if (!Csv.Open(FileName)) return;
    std::unordered_map<S4, std::size_t> Seen;
    while (!Csv.Eof()) {
        TArrayOfString Fields = Csv.ReadLine();
        if (Fields.empty() || Fields[0].empty() || !IsRecordOf(Fields, StatusColumnCount)) continue;
        const S4 Id = ReadApplicationId(Fields[0]);
        auto Rows = ById.find(Id);
        if (Rows == ById.end()) continue;
        const std::size_t Index = Seen[Id]++;
        if (Index >= Rows->second.size()) continue;
        TMyApplication& Row = *Rows->second[Index];
        if (std::find(Keys.begin(), Keys.end(), Row.Key) == Keys.end()) continue;
        ApplyStatusLine(Row, Fields);
        // Read as at the start: the next write merges against what the file held.
        StoreStatus(Row);
        StatusIdsSeen(FileName).insert(Id);
    }
    Csv.Close();
}

void ReadLastStatus(const TFileName& FileName) {
    // Results not written yet would give way to what the file holds.
    if (FileName == LastStatusFileName() && StatusWrites().Pending) WriteLastStatus(FileName);
    WatchTable(FileName, ReadLastStatus);
    TCSVFile Csv(CsvAllFields);
    if (!Csv.Open(FileName)) return;
    // The first row of each Id, as FindApplication finds it, without a search per line.
    std::unordered_map<S4, TMyApplication*> ById;
    for (TMyApplication& A : Applications()) ById.try_emplace(A.Id, &A);
    // What is said of the file once it is read.
    std::size_t StaleLines = 0, UnknownModeLines = 0;
    std::vector<S4> StaleIds;
    std::vector<std::pair<S4, std::string>> UnknownModes;
    TMalformedRows Malformed;
    // The line each Id was read from: a later line of the same Id is not read (the writer keeps
    // only the first), and that is said once.
    std::unordered_map<S4, int> LineOfId;
    std::vector<std::pair<S4, std::pair<int, int>>> Doubled;
    std::size_t DoubledLines = 0;
    while (!Csv.Eof()) {
        TArrayOfString Fields = Csv.ReadLine();
        if (Fields.empty() || Fields[0].empty()) continue;
        if (!IsRecordOf(Fields, StatusColumnCount)) {
            Malformed.Add(Csv.LineIndex(), Fields.size());
            continue;
        }
        S4 Id = ReadApplicationId(Fields[0]);
        auto Found = ById.find(Id);
        TMyApplication* Application = Found == ById.end() ? nullptr : Found->second;
        if (!Application) {
            if (StaleIds.size() < NamedLines) StaleIds.push_back(Id);
            ++StaleLines;
            continue;
        }
        if (auto [First, New] = LineOfId.try_emplace(Id, Csv.LineIndex()); !New) {
            if (Doubled.size() < NamedLines) Doubled.push_back({Id, {First->second, Csv.LineIndex()}});
            ++DoubledLines;
            continue;
        }
        if (!ApplyStatusLine(*Application, Fields)) {
            if (UnknownModes.size() < NamedLines) UnknownModes.emplace_back(Id, Fields[1]);
            ++UnknownModeLines;
        }
        StoreStatus(*Application);
        StatusIdsSeen(FileName).insert(Id);
    }
    Csv.Close();
    Malformed.Warn(FileName, StatusColumnCount, StatusFieldNames);
    WarnOfStaleStatusLines(FileName, StaleLines, StaleIds);
    WarnOfUnknownModes(FileName, UnknownModeLines, UnknownModes);
    WarnOfDoubledIds(FileName, DoubledLines, Doubled);
}

bool WriteLastStatus(const TFileName& FileName) {
    RemoveWatchedFile(FileName);
    bool Written = false;
    {
        // Another process may have written since this one read: its lines and fields are kept.
        const TStatusLock Lock(FileName);
        std::vector<TArrayOfString> OnDisk;
        if (Lock.Held() && ReadStatusLines(FileName, OnDisk)) {
            // The first row of each Id owns its line.
            std::vector<TMyApplication*> Owners;
            std::unordered_map<S4, std::size_t> OwnerOf;
            for (TMyApplication& A : Applications())
                if (OwnerOf.try_emplace(A.Id, Owners.size()).second) Owners.push_back(&A);
            std::vector<bool> Done(Owners.size(), false);
            std::unordered_set<S4>& Seen = StatusIdsSeen(FileName);
            std::vector<TArrayOfString> Lines;
            for (const TArrayOfString& Line : OnDisk) {
                // Never read into a row, so nobody here changed it.
                if (Line.size() != StatusColumnCount) {
                    Lines.push_back(Line);
                    continue;
                }
                const S4 Id = ReadApplicationId(Line[0]);
                auto Owner = OwnerOf.find(Id);
                if (Owner == OwnerOf.end()) {
                    if (!Seen.contains(Id)) Lines.push_back(Line);
                    continue;
                }
                // A later line of the same Id would win when read; it goes.
                if (Done[Owner->second]) continue;
                Done[Owner->second] = true;
                Lines.push_back(MergedStatusFields(*Owners[Owner->second], Line));
            }
            for (std::size_t I = 0; I < Owners.size(); ++I)
                if (!Done[I]) {
                    const TStatusFields Fields = StatusFieldsOf(*Owners[I]);
                    Lines.emplace_back(Fields.begin(), Fields.end());
                }

            std::string Text = "#Id,UpdateMode,Local Version,Remote Version,Size,Updated\r\n";
            for (const TArrayOfString& Fields : Lines) Text += QuotedCsvLine(Fields);
            TFile File;
            File.SetCharset(fcUTF8);
            if (File.Open(FileName, fmRewrite) && File.Write(Text) && File.Close()) {
                Written = true;
                Seen.clear();
                for (TMyApplication* A : Owners) {
                    StoreStatus(*A);
                    Seen.insert(A->Id);
                }
            }
        }
    }
    WatchTable(FileName, ReadLastStatus);
    TStatusWrites& Writes = StatusWrites();
    if (FileName == LastStatusFileName()) Writes.Pending = false;
    Writes.Failed = !Written;
    Writes.Last = std::chrono::steady_clock::now();
    return Written;
}

void WriteLastStatusSoon() {
    if (StatusWriteDue()) {
        WriteLastStatus(LastStatusFileName());
        return;
    }
    StatusWrites().Pending = true;
}

void WriteWaitingStatus() {
    if (StatusWrites().Pending && StatusWriteDue()) WriteLastStatus(LastStatusFileName());
}

bool FlushLastStatus() {
    if (StatusWrites().Pending) WriteLastStatus(LastStatusFileName());
    return !StatusWrites().Failed && !StatusWrites().RecordFailed;
}

bool LastStatusSaved() {
    return !StatusWrites().Failed && !StatusWrites().RecordFailed && !StatusWrites().Pending;
}

void NoteStatusRecordFailed() {
    StatusWrites().RecordFailed = true;
}
