/*
 * Keeps one process-wide list of watched files and offers to reload those whose write time on disk
 * has changed. Both registration functions go through Add, which stamps an entry with the file's
 * current time. CheckWatchedFiles runs RunPass, which compares the stamps with the disk, asks the
 * user and hands a copy of the entry to Reload, where the entry's routines are called. The list
 * and the counter for nested checks share one static object, built on first use.
 */
#include "base/uWatch.h"

#include <algorithm>

#include "base/uFiles.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"

namespace {

struct TWatchState {
    std::vector<TWatchedFile> Files;
    // 0 idle, 1 a check runs, 2 one more check is due after it.
    int Reentry = 0;
};

TWatchState& State() {
    static TWatchState Value;
    return Value;
}

// A missing file and a failed query both give 0, which RunPass later takes as not seen yet.
U8 CurrentWriteTime(const TFileName& FileName) {
    U8 Time = 0;
    if (!ExpandedFileExists(FileName) || !GetLastWriteTime(FileName, Time)) return 0;
    return Time;
}

void Add(const TFileName& FileName, TWatchFileChanged OnChange, TWatchFileChanged OnChangeEx) {
    TWatchedFile Entry;
    Entry.LastWriteTime = CurrentWriteTime(FileName);
    Entry.FileName = FileName;
    Entry.OnChange = std::move(OnChange);
    Entry.OnChangeEx = std::move(OnChangeEx);
    auto& Files = State().Files;
    auto It = std::find_if(Files.begin(), Files.end(),
                           [&](const TWatchedFile& F) { return IsSameFile(F.FileName, FileName); });
    if (It != Files.end())
        *It = std::move(Entry);
    else
        Files.push_back(std::move(Entry));
}

void Reload(const TWatchedFile& Entry) {
    // Entry is a copy: the routines may change the list.
    for (const auto* Routine : {&Entry.OnChange, &Entry.OnChangeEx}) {
        if (!*Routine) continue;
        try {
            (*Routine)(Entry.FileName);
        } catch (const std::exception& E) {
            LogException(E);
        }
    }
}

void RunPass() {
    auto& Files = State().Files;
    // Entries that a routine appends wait for the next pass; the second bound in the loop covers
    // routines that remove some.
    const size_t Count = Files.size();
    bool YesToAll = false;
    for (size_t I = 0; I < Count && I < Files.size(); ++I) {
        U8 Time = 0;
        if (!ExpandedFileExists(Files[I].FileName) || !GetLastWriteTime(Files[I].FileName, Time)) continue;
        if (Files[I].LastWriteTime == 0) {
            Files[I].LastWriteTime = Time;
            continue;
        }
        if (Files[I].LastWriteTime == Time) continue;
        // Stored before the question, so that a refused change, or a check started while the
        // question is open, does not ask about the same time again.
        Files[I].LastWriteTime = Time;
        const TWatchedFile Entry = Files[I];
        if (!YesToAll) {
            std::string Text = Entry.FileName + "\nhas been modified " +
                               DateTimeToText(FileTimeToLocalDateTime(Time), 0, ofLocale) +
                               " outside of the application";
            if (Entry.Changed) Text += " and with the application";
            Text += "\nReload it?";
            const TDlgButton Answer = AskConfirmation(Text, {dbYes, dbYesToAll, dbNo, dbNoToAll});
            if (Answer == dbNoToAll) break;
            if (Answer == dbYesToAll) YesToAll = true;
            if (Answer != dbYes && Answer != dbYesToAll) continue;
        }
        Reload(Entry);
    }
}

} // namespace

void AddWatchedFile(const TFileName& FileName, TWatchFileChanged OnChange) {
    Add(FileName, std::move(OnChange), {});
}

void AddWatchedFileMethod(const TFileName& FileName, TWatchFileChanged OnChangeEx) {
    Add(FileName, {}, std::move(OnChangeEx));
}

void RemoveWatchedFile(const TFileName& FileName) {
    auto& Files = State().Files;
    auto It = std::find_if(Files.begin(), Files.end(),
                           [&](const TWatchedFile& F) { return IsSameFile(F.FileName, FileName); });
    if (It != Files.end()) Files.erase(It);
}

void CheckWatchedFiles() {
    TWatchState& S = State();
    // During a pass a call lifts 1 to 2 and returns; the loop below then counts down to 1, runs
    // again and ends at 0. Ten calls during one pass still give one extra pass.
    S.Reentry = std::min(S.Reentry + 1, 2);
    if (S.Reentry != 1) return;
    while (S.Reentry > 0) {
        RunPass();
        --S.Reentry;
    }
}

std::vector<TWatchedFile> WatchedFiles() {
    return State().Files;
}
