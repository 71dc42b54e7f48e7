/*
 * Holds an options file as ordered sections of text keys and merges its saves with those of other
 * processes. EnsureLoaded fills FSections on first access; writes also note in FChanges how a key
 * differs from FOwn, the values this process holds as stored. SaveToFile takes a lock file, reads
 * the file again, applies the noted changes and writes the result; under a new name it writes the
 * whole store. Registered procedures use the RW methods, whose Save flag picks the direction
 * between the caller's variable and the store.
 */
#include "base/uDIniFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <unicode/ustring.h>

#include "base/uEscape.h"
#include "base/uFiles.h"
#include "base/uLockWait.h"
#include "base/uLog.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "platform/os/FileHandle.h"
#include "platform/os/ListControls.h"
#include "platform/os/ProcessSpawn.h"

namespace {

// Being local, the static exists from its first use, whatever the order in which other statics are
// set up. While a conversion is not installed, the reads that need it return their default.
TIniConversions& Conversions() {
    static TIniConversions Value;
    return Value;
}

// Serials start at 1 and serve to tell registrations apart in the log; procedures are looked up by
// their pointer.
unsigned NextSerial() {
    static unsigned Serial = 0;
    return ++Serial;
}

// A line that holds NUL or bytes that are not UTF-8 cannot be stored as it is.
bool IsTextLine(std::string_view Line) {
    // Moves on by whole UTF-8 sequences; a length of 0 marks bytes that form none.
    for (size_t I = 0; I < Line.size();) {
        if (Line[I] == '\0') return false;
        const size_t Length = Utf8SequenceLength(Line, I);
        if (Length == 0) return false;
        I += Length;
    }
    return true;
}

// A line break would cut the value in two when the file is read again. An "=" needs no escape
// here, because ParseIniText splits at the first one, which ends the key.
bool ValueNeedsEscape(std::string_view Value) {
    return Value.find_first_of("\r\n") != std::string_view::npos || !IsTextLine(Value);
}

// A key that would read as a section, as an escaped line or as two parts.
bool KeyNeedsEscape(std::string_view Key) {
    return ValueNeedsEscape(Key) || Key.find('=') != std::string_view::npos ||
           (!Key.empty() && (Key.front() == '[' || Key.front() == '\\'));
}

// A plain name starting with a backslash would be read as escaped text. A "]" needs no care, since
// only the last one is taken off: the name "a]" is written as "[a]]" and read back as "a]".
bool SectionNeedsEscape(std::string_view Name) {
    return ValueNeedsEscape(Name) || (!Name.empty() && Name.front() == '\\');
}

// An "=" that AddByteEscape leaves in the key is written as \075, its code 61 in octal, so that
// the first "=" of the stored line is still the separator.
std::string EscapeKey(std::string_view Key) {
    std::string Out;
    for (char C : AddByteEscape(Key)) {
        if (C == '=')
            Out += "\\075";
        else
            Out += C;
    }
    return Out;
}

} // namespace

void SetIniConversions(TIniConversions Value) {
    Conversions() = std::move(Value);
}

// Lines that begin with a backslash (keys) or with "[\" (sections) hold escaped text; no
// earlier file has such a line, so those read as they always did.
void ParseIniText(const std::string& Text, std::vector<TIniSection>& Sections, std::vector<int>* BadLines) {
    TIniSection* Current = nullptr;
    size_t Pos = 0;
    const size_t N = Text.size();
    int LineNumber = 0;
    while (Pos < N) {
        size_t End = Text.find_first_of("\r\n", Pos);
        if (End == std::string::npos) End = N;
        const std::string_view Line(Text.data() + Pos, End - Pos);
        // Empty lines count too, so the numbers in BadLines match what an editor shows.
        ++LineNumber;
        // CR LF is one line end, and so is CR or LF alone. "a\r\n\nb" therefore holds three lines:
        // "a", an empty one and "b".
        Pos = End;
        if (Pos < N && Text[Pos] == '\r') ++Pos;
        if (Pos < N && Text[Pos] == '\n' && (Pos == End || Text[Pos - 1] == '\r')) ++Pos;
        if (Line.empty()) continue;
        if (BadLines && !IsTextLine(Line)) BadLines->push_back(LineNumber);
        if (Line.front() == '[') {
            std::string_view Name = Line.substr(1);
            // A missing "]" is accepted: "[Main" opens the section Main.
            if (!Name.empty() && Name.back() == ']') Name.remove_suffix(1);
            // Current points into Sections, which grows only here, where the pointer is also set
            // anew. A repeated section name gives a second entry; lookups by name find the first.
            Current = &Sections.emplace_back();
            if (!Name.empty() && Name.front() == '\\')
                Current->Name = RemoveByteEscape(Name.substr(1));
            else
                Current->Name = Name;
            continue;
        }
        // Lines ahead of the first section belong nowhere and are dropped, so a later save does
        // not write them back.
        if (!Current) continue;
        const bool Escaped = Line.front() == '\\';
        const std::string_view Body = Escaped ? Line.substr(1) : Line;
        // A line without "=" becomes a key with an empty value, and BuildIniText writes it back
        // with an "=" at its end.
        const size_t Eq = Body.find('=');
        const std::string_view Key = Body.substr(0, Eq);
        const std::string_view Value = Eq == std::string_view::npos ? std::string_view() : Body.substr(Eq + 1);
        // The line is split before the escapes are removed, so an escaped "=" inside the key
        // cannot be taken for the separator.
        if (Escaped)
            Current->Keys.push_back({RemoveByteEscape(Key), RemoveByteEscape(Value)});
        else
            Current->Keys.push_back({std::string(Key), std::string(Value)});
    }
}

std::string BuildIniText(const std::vector<TIniSection>& Sections) {
    // The text starts with an empty line, and another stands between sections. One section A with
    // the key k of value 1 gives "\r\n[A]\r\nk=1\r\n".
    std::string Text = "\r\n";
    for (size_t I = 0; I < Sections.size(); ++I) {
        if (I > 0) Text += "\r\n";
        const std::string& Name = Sections[I].Name;
        Text += SectionNeedsEscape(Name) ? "[\\" + AddByteEscape(Name) : "[" + Name;
        Text += "]\r\n";
        for (const auto& Key : Sections[I].Keys) {
            // Key and value are escaped together, even if only one needs it, because the leading
            // backslash makes ParseIniText unescape both.
            if (KeyNeedsEscape(Key.Name) || ValueNeedsEscape(Key.Value)) {
                Text += '\\';
                Text += EscapeKey(Key.Name);
                Text += '=';
                Text += AddByteEscape(Key.Value);
            } else {
                Text += Key.Name;
                Text += '=';
                Text += Key.Value;
            }
            Text += "\r\n";
        }
    }
    return Text;
}

// Returns the owning pointer by reference, so the program can set or release the object through
// it. It is null until set.
std::unique_ptr<TDIniFile>& MainIni() {
    static std::unique_ptr<TDIniFile> Ini;
    return Ini;
}

TDIniFile::TDIniFile(const TFileName& FileName) : TDFile(FileName) {}

TDIniFile::~TDIniFile() {
    // A save that failed with nothing written since would fail alike and say so again.
    if (!FFileSaved && !FSaveFailed) Save();
}

// One run of the registered procedures: a load that failed in it is not tried
// again until the outermost run ends, so the user is asked once, not per value.
class TDIniFile::TLoadRound {
public:
    explicit TLoadRound(TDIniFile& Ini) : FIni(Ini) {
        // Only the outermost round clears the flag; a nested one, such as a RegisterRW made by a
        // running procedure, keeps the failure already noted.
        if (FIni.FRoundDepth++ == 0) FIni.FRoundLoadFailed = false;
    }
    ~TLoadRound() { --FIni.FRoundDepth; }
    TLoadRound(const TLoadRound&) = delete;
    TLoadRound& operator=(const TLoadRound&) = delete;

private:
    TDIniFile& FIni;
};

// Called ahead of the accesses that need the file. A missing or damaged file also sets FInMemory,
// so of the failures only an unreadable file is tried again.
void TDIniFile::EnsureLoaded() {
    if (FInMemory) return;
    if (FRoundDepth > 0 && FRoundLoadFailed) return;
    // The second test leaves out the damaged file, which LoadFromFile reports as false but has
    // settled by setting FInMemory.
    if (!LoadFromFile() && !FInMemory && FRoundDepth > 0) FRoundLoadFailed = true;
}

namespace {

// A file with sections is an options file whatever else it holds; one without
// any that holds lines that are not text is something else and is left alone.
bool IsOptionsText(const std::vector<TIniSection>& Sections, const std::vector<int>& BadLines) {
    return BadLines.empty() || !Sections.empty();
}

std::string LineList(const std::vector<int>& Lines) {
    std::string Text;
    // Names ten lines at most: with 12 bad lines, ten numbers are followed by ", ...".
    for (size_t I = 0; I < Lines.size() && I < 10; ++I) Text += (I ? ", " : "") + std::to_string(Lines[I]);
    if (Lines.size() > 10) Text += ", ...";
    return Text;
}

// Finds the first key of that exact name, case included, in the first section of that name. With
// Add the missing section and key are appended, the key with an empty value; without it the result
// is null. The pointer goes into the vectors and holds only until they change.
TStringPair* FirstKey(std::vector<TIniSection>& Sections, const std::string& Section, const std::string& Ident,
                      bool Add) {
    auto S = std::find_if(Sections.begin(), Sections.end(), [&](const TIniSection& X) { return X.Name == Section; });
    if (S == Sections.end()) {
        if (!Add) return nullptr;
        S = Sections.insert(Sections.end(), TIniSection{Section, {}});
    }
    auto K = std::find_if(S->Keys.begin(), S->Keys.end(), [&](const TStringPair& X) { return X.Name == Ident; });
    if (K != S->Keys.end()) return &*K;
    if (!Add) return nullptr;
    S->Keys.push_back({Ident, {}});
    return &S->Keys.back();
}

// Commas are removed as digit grouping, so "1,234" counts as 1234.
S8 StoredNumber(const std::string& Text) {
    return LeadingInteger64(RemoveCharF(Text, ','));
}

// Held while the file is read and written again, so that the saves of several
// processes follow one another.
class TSaveLock {
public:
    // The lock is a file beside the options file, with ".lock" added to its name. Failing to get
    // it does not stop the save: each other outcome is logged and the constructor returns
    // normally.
    explicit TSaveLock(const std::string& FileName) {
        // Served and cut as every wait: the window goes on meanwhile, and at the program's end the
        // wait is short, after which the file is still saved (whole, through its temporary).
        int Error = 0;
        switch (LockFileWaiting(ExpandPath(FileName) + ".lock", FHandle, {10000, 1000}, &Error)) {
        case TLockWaitResult::Locked: break;
        case TLockWaitResult::TimedOut:
            MainLogAdd("Saving " + FileName + " without its lock: another program held it for 10 s", mlWarning);
            break;
        case TLockWaitResult::CutByEnd:
            MainLogAdd("Saving " + FileName + " at the program's end without its lock: another program holds it",
                       mlWarning);
            break;
        case TLockWaitResult::Failed:
            MainLogAdd("Saving " + FileName + " without its lock (" + platform::ErrorText(Error) + ")", mlWarning);
            break;
        }
    }
    // Runs after a failed attempt too, which is why FHandle starts as InvalidFileHandle.
    ~TSaveLock() { platform::CloseLockFile(FHandle); }
    TSaveLock(const TSaveLock&) = delete;
    TSaveLock& operator=(const TSaveLock&) = delete;

private:
    platform::TFileHandle FHandle = platform::InvalidFileHandle;
};

} // namespace

void TDIniFile::TakeOwnView(const std::vector<TIniSection>& Sections, bool Replace) {
    for (const auto& S : Sections)
        for (const auto& K : S.Keys) {
            // Without Replace, values already in FOwn stay. For a key that occurs twice the first
            // value then counts, which is also the one that FindKey returns.
            if (Replace)
                FOwn.insert_or_assign({S.Name, K.Name}, K.Value);
            else
                FOwn.try_emplace({S.Name, K.Name}, K.Value);
        }
}

// Notes the net difference of one key from FOwn; a null Value means the key was deleted. If FOwn
// holds 5, writing 7 notes a change to 7, and writing 5 again removes the note, so the next save
// leaves the key as the file has it.
void TDIniFile::Changed(const std::string& Section, const std::string& Ident, const std::string* Value) {
    const TKeyName Key{Section, Ident};
    const auto Own = FOwn.find(Key);
    if (Value && Own != FOwn.end() && Own->second == *Value) {
        FChanges.erase(Key); // back to what this process holds: nothing to store
        return;
    }
    if (!Value && Own == FOwn.end()) {
        FChanges.erase(Key); // a key this process never had stays as the file has it
        return;
    }
    FChanges[Key] = Value ? TChange{false, *Value} : TChange{true, {}};
}

// A marked key is merged by its growth and not by its value, so the increments of several
// processes add up. The mark has to be set before the save that should work this way.
void TDIniFile::MarkCounter(const std::string& Section, const std::string& Ident) {
    FCounters.insert({Section, Ident});
}

// Starts from what the file holds now, so outside the deleted sections a key this process did not
// change keeps the value another process gave it. The object itself is not altered, so the changes
// are still there if writing the result fails.
std::vector<TIniSection> TDIniFile::Merged(std::vector<TIniSection> Disk) const {
    for (const std::string& Name : FDeletedSections)
        std::erase_if(Disk, [&](const TIniSection& S) { return S.Name == Name; });
    for (const auto& Entry : FChanges) {
        if (!Entry.second.Deleted) continue;
        const TKeyName& Key = Entry.first;
        auto S = std::find_if(Disk.begin(), Disk.end(), [&](const TIniSection& X) { return X.Name == Key.first; });
        if (S == Disk.end()) continue;
        auto K =
            std::find_if(S->Keys.begin(), S->Keys.end(), [&](const TStringPair& X) { return X.Name == Key.second; });
        if (K != S->Keys.end()) S->Keys.erase(K);
    }
    // In the store's order, so that new sections and keys keep the order they were written in.
    std::set<TKeyName> Done;
    for (const auto& Section : FSections)
        for (const auto& Pair : Section.Keys) {
            const TKeyName Key{Section.Name, Pair.Name};
            const auto Change = FChanges.find(Key);
            // Done lets only the first key of a name take part. A duplicate further on in the
            // store would otherwise add a counter's growth a second time.
            if (Change == FChanges.end() || Change->second.Deleted || !Done.insert(Key).second) continue;
            TStringPair* Stored = FirstKey(Disk, Key.first, Key.second, true);
            if (FCounters.contains(Key)) {
                // The growth since this process last stored the counter is added to the file's
                // number. If FOwn holds 10, the new value is 13 and another process has meanwhile
                // stored 15, the growth is 3 and 18 is written. A counter not in FOwn grows from
                // 0.
                const auto Own = FOwn.find(Key);
                const S8 Grown =
                    StoredNumber(Change->second.Value) - (Own == FOwn.end() ? 0 : StoredNumber(Own->second));
                Stored->Value = std::to_string(StoredNumber(Stored->Value) + Grown);
            } else {
                Stored->Value = Change->second.Value;
            }
        }
    return Disk;
}

bool TDIniFile::LoadFromFile(const TFileName& FileName) {
    // An empty name means the file already set. Another name stays in FFileName and is used by
    // later loads and saves.
    if (!FileName.empty()) FFileName = FileName;
    if (!ExpandedFileExists(FFileName)) {
        // A missing file counts as an empty store that is loaded and saved, so reads give their
        // defaults and nothing is written until a value changes.
        FInMemory = true;
        FFileSaved = true;
        FLoadFailed = false;
        return true;
    }
    FFileSaved = true;
    std::string Text;
    if (!TryReadFileText(FFileName, Text)) {
        // Stays not loaded: the next access tries again.
        FLoadFailed = true;
        return false;
    }
    std::vector<TIniSection> Loaded;
    std::vector<int> BadLines;
    ParseIniText(Text, Loaded, &BadLines);
    if (!IsOptionsText(Loaded, BadLines)) {
        // Not an options file: kept as it is; the store serves defaults from memory.
        if (!FLoadFailed) ReportWarningParams("Options file %1 is damaged; it is left unchanged.", {FFileName});
        // Set after the warning, so that repeated loads of the damaged file do not warn again. It
        // also makes SaveToFile refuse to write over the file.
        FLoadFailed = true;
        // Marks the store as usable although nothing was loaded, so later accesses do not read the
        // damaged file again.
        FInMemory = true;
        return false;
    }
    if (!BadLines.empty())
        ReportWarningParams("Options file %1 holds lines that are not text (line %2); they are kept and saved escaped.",
                            {FFileName, LineList(BadLines)});
    if (FSections.empty()) {
        FSections = std::move(Loaded);
        FOwn.clear();
        TakeOwnView(FSections, false);
    } else {
        // Values written while the file could not be read are newer than the file's.
        TakeOwnView(Loaded, false);
        // The loop moves strings out of Loaded, so FOwn had to take its values first. If the store
        // already holds x=2 and the file has x=1 and y=3 in that section, x stays 2 and y is
        // added.
        for (auto& Section : Loaded) {
            auto Own = std::find_if(FSections.begin(), FSections.end(),
                                    [&](const TIniSection& S) { return S.Name == Section.Name; });
            if (Own == FSections.end()) {
                FSections.push_back(std::move(Section));
                continue;
            }
            for (auto& Key : Section.Keys)
                if (GetValueIndex(&*Own, Key.Name) < 0) Own->Keys.push_back(std::move(Key));
        }
    }
    FLoadFailed = false;
    FInMemory = true;
    return true;
}

bool TDIniFile::SaveToFile(const TFileName& FileName) {
    // The destructor runs on each way out, so every return below sets FSaveFailed from FFileSaved.
    // The object's destructor uses that flag to decide whether another attempt is worthwhile.
    struct TOutcome {
        TDIniFile& Ini;
        ~TOutcome() { Ini.FSaveFailed = !Ini.FFileSaved; }
    } Outcome{*this};
    if (!FileName.empty() && FileName != FFileName) {
        // Another file: the whole store goes there.
        FFileName = FileName;
        FLoadFailed = false;
        EnsureLoaded();
        FFileSaved = WriteFileTextIfChanged(FFileName, BuildIniText(FSections), false, fcUTF8);
        if (FFileSaved) {
            // The new file now holds exactly this store, so all of it becomes the own view and no
            // change is pending.
            FOwn.clear();
            TakeOwnView(FSections, true);
            FChanges.clear();
            FDeletedSections.clear();
        }
        return FFileSaved;
    }
    // Taken before the store is looked at: its wait serves the window, whose handlers may reload
    // or change the store meanwhile.
    TSaveLock Lock(FFileName);
    EnsureLoaded();
    // After a failed load the file's content is unknown or is no options text, so it is not
    // overwritten; the noted changes stay for a later attempt.
    if (FLoadFailed) {
        FFileSaved = false;
        return false;
    }
    std::vector<TIniSection> Disk;
    // The file is read again although the store is loaded, because another process may have saved
    // since then. It must also still pass as options text, or it is left alone.
    if (ExpandedFileExists(FFileName)) {
        std::string Text;
        std::vector<int> BadLines;
        if (!TryReadFileText(FFileName, Text)) {
            FFileSaved = false;
            return false;
        }
        ParseIniText(Text, Disk, &BadLines);
        if (!IsOptionsText(Disk, BadLines)) {
            FFileSaved = false;
            return false;
        }
    }
    std::vector<TIniSection> Result = Merged(std::move(Disk));
    FFileSaved = WriteFileTextIfChanged(FFileName, BuildIniText(Result), false, fcUTF8);
    if (!FFileSaved) return false; // the changes stay for the next attempt
    // A counter takes this process's own number here and not the merged one. In the example of 13
    // merged to 18, FOwn becomes 13, so when this process later writes 14 the growth is 1 and the
    // file goes from 18 to 19.
    for (const auto& [Key, Change] : FChanges) {
        if (Change.Deleted)
            FOwn.erase(Key);
        else
            FOwn.insert_or_assign(Key, Change.Value);
    }
    // Keys another process added become this one's; for the others this
    // process keeps what it holds, so writing that back changes nothing.
    TakeOwnView(Result, false);
    FChanges.clear();
    FDeletedSections.clear();
    // The merged result becomes the store, so keys and values stored by other processes can be
    // read from now on. Pointers to sections or keys taken before the save are no longer valid.
    FSections = std::move(Result);
    return true;
}

// Drops the store together with changes not yet saved; the counter marks stay. FInMemory becomes
// true, so the empty store counts as loaded and the file is not read. A caller that wants a reload
// has to clear that flag afterwards, as RWData does.
void TDIniFile::FreeData() {
    FSections.clear();
    FOwn.clear();
    FChanges.clear();
    FDeletedSections.clear();
    FInMemory = true;
    FFileSaved = false;
}

TIniSection* TDIniFile::FindSection(const std::string& Section) {
    EnsureLoaded();
    for (auto& S : FSections)
        if (S.Name == Section) return &S;
    return nullptr;
}

TStringPair* TDIniFile::FindKey(const std::string& Section, const std::string& Ident) {
    TIniSection* S = FindSection(Section);
    if (!S) return nullptr;
    for (auto& K : S->Keys)
        if (K.Name == Ident) return &K;
    return nullptr;
}

// Appends without looking for the name and without loading the file. Callers do both first, as
// WriteString does through GetSectionIndex; otherwise a second section of that name arises, which
// lookups do not find.
int TDIniFile::AddSection(const std::string& Section) {
    FSections.push_back({Section, {}});
    return static_cast<int>(FSections.size()) - 1;
}

void TDIniFile::EmptySection(const std::string& Section) {
    if (TIniSection* S = FindSection(Section)) {
        // The deletions are noted before the keys are cleared, because the names are read from
        // those keys. The section itself stays, without keys.
        for (const auto& K : S->Keys) Changed(Section, K.Name, nullptr);
        S->Keys.clear();
    }
}

void TDIniFile::DeleteSection(const std::string& Section) {
    const int I = GetSectionIndex(Section);
    if (I < 0) return;
    for (const auto& K : FSections[I].Keys) Changed(Section, K.Name, nullptr);
    // Noting the section as well makes Merged drop it whole from the file, including keys that
    // another process added and this one never saw.
    FDeletedSections.insert(Section);
    FSections.erase(FSections.begin() + I);
}

int TDIniFile::AddValue(int SectionIndex, const std::string& Ident) {
    if (SectionIndex < 0 || SectionIndex >= static_cast<int>(FSections.size())) return -1;
    auto& Keys = FSections[SectionIndex].Keys;
    Keys.push_back({Ident, {}});
    // A key added behind one of the same name is hidden by it, since lookups take the first. Only
    // a key that is now the one found is noted as a change.
    if (GetValueIndex(&FSections[SectionIndex], Ident) == static_cast<int>(Keys.size()) - 1)
        Changed(FSections[SectionIndex].Name, Ident, &Keys.back().Value);
    return static_cast<int>(Keys.size()) - 1;
}

void TDIniFile::DeleteValue(const std::string& Section, const std::string& Ident) {
    TIniSection* S = FindSection(Section);
    const int I = GetValueIndex(S, Ident);
    if (I < 0) return;
    S->Keys.erase(S->Keys.begin() + I);
    // A second key of the name is found from now on.
    const int Next = GetValueIndex(S, Ident);
    // Of the keys k=1 and k=2 the first is erased, and k then reads as 2. That is noted as a
    // change to 2 and not as a deletion; Changed gets null only when no key of the name is left.
    Changed(Section, Ident, Next >= 0 ? &S->Keys[Next].Value : nullptr);
}

std::string TDIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) {
    const TStringPair* K = FindKey(Section, Ident);
    // The default is only for a missing key. A key with an empty value gives the empty string,
    // unlike ReadNum, which takes an empty value as missing.
    return K ? K->Value : Default;
}

void TDIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    // Loading has to come before the flag is cleared, because LoadFromFile sets FFileSaved to true
    // and would hide that a write is pending.
    EnsureLoaded();
    FFileSaved = false;
    // New data makes another attempt worthwhile, so the destructor saves again even if the last
    // save failed.
    FSaveFailed = false;
    int S = GetSectionIndex(Section);
    if (S < 0) S = AddSection(Section);
    int K = GetValueIndex(S, Ident);
    if (K < 0) K = AddValue(S, Ident);
    FSections[S].Keys[K].Value = Value;
    // AddValue has noted a new key with an empty value; this call replaces that note with the real
    // one.
    Changed(Section, Ident, &Value);
}

bool TDIniFile::SectionExists(const std::string& Section) {
    return FindSection(Section) != nullptr;
}

bool TDIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
    return FindKey(Section, Ident) != nullptr;
}

int TDIniFile::SectionCount() {
    EnsureLoaded();
    return static_cast<int>(FSections.size());
}

int TDIniFile::GetSectionIndex(const std::string& Section) {
    EnsureLoaded();
    for (size_t I = 0; I < FSections.size(); ++I)
        if (FSections[I].Name == Section) return static_cast<int>(I);
    return -1;
}

// The index is checked only after loading, since the first access may fill FSections. An index
// from an earlier call no longer fits once sections were deleted or the store was reloaded or
// saved.
int TDIniFile::GetValueIndex(int SectionIndex, const std::string& Ident) {
    EnsureLoaded();
    if (SectionIndex < 0 || SectionIndex >= static_cast<int>(FSections.size())) return -1;
    return GetValueIndex(&FSections[SectionIndex], Ident);
}

int TDIniFile::GetValueIndex(const TIniSection* Section, const std::string& Ident) {
    if (!Section) return -1;
    for (size_t I = 0; I < Section->Keys.size(); ++I)
        if (Section->Keys[I].Name == Ident) return static_cast<int>(I);
    return -1;
}

// The pointer goes into FSections and is null for a missing section. It must not be kept while
// sections are added or deleted or the store is loaded or saved.
PIniSection TDIniFile::GetSection(const std::string& Section) {
    return FindSection(Section);
}

std::string TDIniFile::GetSectionName(int SectionIndex) {
    EnsureLoaded();
    if (SectionIndex < 0 || SectionIndex >= static_cast<int>(FSections.size())) return {};
    return FSections[SectionIndex].Name;
}

std::string TDIniFile::GetKeyValue(int SectionIndex, int ValueIndex) {
    EnsureLoaded();
    if (SectionIndex < 0 || SectionIndex >= static_cast<int>(FSections.size())) return {};
    const auto& Keys = FSections[SectionIndex].Keys;
    if (ValueIndex < 0 || ValueIndex >= static_cast<int>(Keys.size())) return {};
    return Keys[ValueIndex].Value;
}

void TDIniFile::ReadSection(const std::string& Section, TArrayOfString& Strings) {
    // Cleared before the lookup, so a missing section gives an empty list and not the caller's old
    // lines.
    Strings.clear();
    if (const TIniSection* S = FindSection(Section))
        for (const auto& K : S->Keys) Strings.push_back(K.Name + "=" + K.Value);
}

bool TDIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    // Every number but 0 reads as true, so a stored 2 is true as well.
    return ReadNum(Section, Ident, Default ? 1 : 0) != 0;
}

void TDIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

int TDIniFile::ReadNum(const std::string& Section, const std::string& Ident, int Default) {
    const TStringPair* K = FindKey(Section, Ident);
    // A missing and an empty value both give the default. Commas are dropped before the number is
    // read, so "1,234" gives 1234.
    if (!K || K->Value.empty()) return Default;
    return LeadingInteger(RemoveCharF(K->Value, ','));
}

S8 TDIniFile::ReadNum(const std::string& Section, const std::string& Ident, S8 Default) {
    const TStringPair* K = FindKey(Section, Ident);
    if (!K || K->Value.empty()) return Default;
    return LeadingInteger64(RemoveCharF(K->Value, ','));
}

Extended TDIniFile::ReadNum(const std::string& Section, const std::string& Ident, Extended Default) {
    const TStringPair* K = FindKey(Section, Ident);
    // Besides a missing or empty value, a conversion that is not installed gives the default.
    if (!K || K->Value.empty() || !Conversions().ToExtended) return Default;
    try {
        return Conversions().ToExtended(K->Value, Default);
    } catch (const std::exception&) {
        // Text that does not convert gives the default.
        return Default;
    }
}

void TDIniFile::WriteNum(const std::string& Section, const std::string& Ident, int Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

void TDIniFile::WriteNum(const std::string& Section, const std::string& Ident, S8 Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

void TDIniFile::WriteNum(const std::string& Section, const std::string& Ident, Extended Value) {
    WriteString(Section, Ident, ExtendedToText(Value, ofIO));
}

namespace {

// Gives the default when no conversion is installed or when it throws a std::exception; exceptions
// of other types pass through to the caller.
TDateTime ConvertOr(const std::function<TDateTime(const std::string&)>& Convert, const std::string& Text,
                    TDateTime Default) {
    if (!Convert) return Default;
    try {
        return Convert(Text);
    } catch (const std::exception&) {
        return Default;
    }
}

} // namespace

TDateTime TDIniFile::ReadDate(const std::string& Section, const std::string& Ident, TDateTime Default) {
    const TStringPair* K = FindKey(Section, Ident);
    if (!K || K->Value.empty()) return Default;
    return ConvertOr(Conversions().ToDate, K->Value, Default);
}

void TDIniFile::WriteDate(const std::string& Section, const std::string& Ident, TDateTime Value) {
    // A date of 0 stands for none and is stored as an empty value, which ReadDate answers with the
    // caller's default.
    WriteString(Section, Ident, Value == 0 ? std::string() : DateToText(Value, ofIO));
}

TDateTime TDIniFile::ReadTime(const std::string& Section, const std::string& Ident, TDateTime Default) {
    const TStringPair* K = FindKey(Section, Ident);
    if (!K || K->Value.empty()) return Default;
    return ConvertOr(Conversions().ToTimeOfDay, K->Value, Default);
}

void TDIniFile::WriteTime(const std::string& Section, const std::string& Ident, TDateTime Value) {
    // Unlike in WriteDate, 0 gets no special case and is written as the text of a time.
    WriteString(Section, Ident, TimeToText(Value, -3, ofIO));
}

TDateTime TDIniFile::ReadDateTime(const std::string& Section, const std::string& Ident, TDateTime Default) {
    const TStringPair* K = FindKey(Section, Ident);
    // Three cases differ here: a missing key or "~" gives 0, an empty value gives the default, and
    // other text is converted, with the default if that fails.
    if (!K || K->Value == "~") return 0;
    if (K->Value.empty()) return Default;
    return ConvertOr(Conversions().ToDateTime, K->Value, Default);
}

void TDIniFile::WriteDateTime(const std::string& Section, const std::string& Ident, TDateTime Value) {
    WriteString(Section, Ident, Value == 0 ? std::string() : DateTimeToText(Value, -3, ofIO));
}

void TDIniFile::RegisterRW(TRWOptions RWOptions) {
    if (!RWOptions) return;
    const unsigned Serial = NextSerial();
    MainLogAdd("RegisterRW " + std::to_string(Serial), mlDebug);
    // Entered in the list before it runs, so IsRegistered already answers true inside the
    // procedure. The call with false then lets it read its settings from the store at once.
    FRWList.push_back({RWOptions, Serial});
    TLoadRound Round(*this);
    RWOptions(false);
}

// Runs the procedure with true one last time, so its current values reach the store; the file is
// written only by a later save. This also happens for a procedure that is not in the list.
void TDIniFile::UnregisterRW(TRWOptions RWOptions) {
    if (!RWOptions) return;
    auto It =
        std::find_if(FRWList.begin(), FRWList.end(), [&](const TRegistration& R) { return R.Procedure == RWOptions; });
    MainLogAdd("UnregisterRW " + (It == FRWList.end() ? std::string("unknown") : std::to_string(It->Serial)), mlDebug);
    {
        TLoadRound Round(*this);
        RWOptions(true);
    }
    // The procedure may have changed the list.
    It = std::find_if(FRWList.begin(), FRWList.end(), [&](const TRegistration& R) { return R.Procedure == RWOptions; });
    if (It != FRWList.end()) FRWList.erase(It);
}

bool TDIniFile::IsRegistered(TRWOptions RWOptions) const {
    return std::any_of(FRWList.begin(), FRWList.end(),
                       [&](const TRegistration& R) { return R.Procedure == RWOptions; });
}

void TDIniFile::RWData(bool Save) {
    // Puts all procedures of this run into one round, so a file that cannot be read is tried once
    // and not again for each value.
    TLoadRound Round(*this);
    if (!Save) {
        FreeData();
        // FreeData has marked the empty store as loaded. Clearing the flag makes the first read of
        // a procedure fetch the file again.
        FInMemory = false;
    }
    // A procedure may register or unregister others; work on a copy.
    const auto List = FRWList;
    for (const auto& R : List) R.Procedure(Save);
    // Saved once at the end, when every procedure has put its values into the store.
    if (Save) this->Save();
}

// On loading, the variable's present value serves as the default, so a missing or empty key leaves
// it unchanged. The other RW methods that take a reference to one number or string also pass it as
// the default.
void TDIniFile::RWBool(const std::string& Section, const std::string& Ident, bool& Value, bool Save) {
    if (Save)
        WriteBool(Section, Ident, Value);
    else
        Value = ReadBool(Section, Ident, Value);
}

// U2 fits in an int and takes the narrow way; U4 has four bytes but no sign, so a value such as
// 3000000000 goes through S8. On loading, a number too large for the type loses its upper bits:
// 300 read into a U1 becomes 44.
template <class T>
void TDIniFile::RWInteger(const std::string& Section, const std::string& Ident, T& Value, bool Save) {
    // Up to 32 signed bits go through the Integer text, wider values through
    // Int64.
    constexpr bool Narrow = sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>);
    if (Save) {
        if constexpr (Narrow)
            WriteNum(Section, Ident, static_cast<int>(Value));
        else
            WriteNum(Section, Ident, static_cast<S8>(Value));
    } else {
        // Cut to the value's width, as the stored number may not fit.
        if constexpr (Narrow)
            Value = static_cast<T>(ReadNum(Section, Ident, static_cast<int>(Value)));
        else
            Value = static_cast<T>(ReadNum(Section, Ident, static_cast<S8>(Value)));
    }
}

template <class T> void TDIniFile::RWFloat(const std::string& Section, const std::string& Ident, T& Value, bool Save) {
    if (Save) {
        WriteNum(Section, Ident, static_cast<Extended>(Value));
        return;
    }
    // For a float, a stored 1e39 is above the largest value of about 3.4e38, so the variable keeps
    // what it had. Infinities and NaN are not finite, pass the test and are assigned.
    const Extended X = ReadNum(Section, Ident, static_cast<Extended>(Value));
    // A finite number beyond the type's range does not convert: keep the value.
    if (std::isfinite(X) && std::fabs(X) > static_cast<Extended>(std::numeric_limits<T>::max())) return;
    Value = static_cast<T>(X);
}

// The template bodies stand in this file, so code elsewhere reaches them through these overloads,
// one for each type.
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, S1& Value, bool Save) {
    RWInteger(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, U1& Value, bool Save) {
    RWInteger(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, S2& Value, bool Save) {
    RWInteger(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, U2& Value, bool Save) {
    RWInteger(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, S4& Value, bool Save) {
    RWInteger(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, U4& Value, bool Save) {
    RWInteger(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, S8& Value, bool Save) {
    RWInteger(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, float& Value, bool Save) {
    RWFloat(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, double& Value, bool Save) {
    RWFloat(Section, Ident, Value, Save);
}
void TDIniFile::RWNum(const std::string& Section, const std::string& Ident, Extended& Value, bool Save) {
    RWFloat(Section, Ident, Value, Save);
}

namespace {

bool SameTextAscii(std::string_view A, std::string_view B) {
    // The sizes are compared first, because std::equal reads as many characters from B as A has.
    // Only A to Z are folded, so the result does not depend on the locale.
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 32) : C; };
               return Lower(X) == Lower(Y);
           });
}

// The key comes from the type's name without its leading T, so TColor is stored under "Color". Two
// variables of one type in the same section would therefore share a key.
std::string EnumKey(const TEnumInfo& TypeInfo) {
    const std::string& Name = TypeInfo.TypeName;
    return (!Name.empty() && Name.front() == 'T') ? Name.substr(1) : Name;
}

} // namespace

void TDIniFile::RWEnum(const std::string& Section, const TEnumInfo& TypeInfo, U1& Value, bool Save) {
    const std::string Key = EnumKey(TypeInfo);
    if (Save) {
        // A value without a name is written as its number, so it is not lost in the file.
        WriteString(Section, Key, Value < TypeInfo.Names.size() ? TypeInfo.Names[Value] : std::to_string(Value));
        return;
    }
    const TStringPair* K = FindKey(Section, Key);
    if (!K) return;
    for (size_t I = 0; I < TypeInfo.Names.size(); ++I)
        if (SameTextAscii(K->Value, TypeInfo.Names[I])) {
            Value = static_cast<U1>(I);
            return;
        }
    // Names are tried first, then a number as position: "2" selects the third name. A number
    // outside the list leaves Value alone, so with three names a stored 7 is ignored.
    if (!K->Value.empty() && K->Value.front() >= '0' && K->Value.front() <= '9') {
        const S8 N = LeadingInteger64(RemoveCharF(K->Value, ','));
        if (N >= 0 && N < static_cast<S8>(TypeInfo.Names.size())) Value = static_cast<U1>(N);
    }
}

void TDIniFile::RWPoint(const std::string& Section, const std::string& Ident, TPoint& Value, bool Save) {
    if (Save) {
        WriteString(Section, Ident, std::to_string(Value.X) + ";" + std::to_string(Value.Y));
        return;
    }
    const TStringPair* K = FindKey(Section, Ident);
    if (!K) return;
    const std::string Text = K->Value;
    int Index = 1;
    Value.X = ParseIntAt(Text, Index);
    const size_t Semicolon = Text.find(';');
    if (Semicolon != std::string::npos) {
        // ParseIntAt counts from 1, while find counts from 0. In "12;34" the semicolon is found at
        // 2, and the "3" behind it is character 4, hence the 2 added. Without a semicolon, Y keeps
        // its value.
        Index = static_cast<int>(Semicolon) + 2;
        Value.Y = ParseIntAt(Text, Index);
    }
}

void TDIniFile::RWDate(const std::string& Section, const std::string& Ident, TDateTime& Value, bool Save) {
    if (Save)
        WriteDate(Section, Ident, Value);
    else
        Value = ReadDate(Section, Ident, Value);
}

void TDIniFile::RWTime(const std::string& Section, const std::string& Ident, TDateTime& Value, bool Save) {
    if (Save)
        WriteTime(Section, Ident, Value);
    else
        Value = ReadTime(Section, Ident, Value);
}

void TDIniFile::RWDateTime(const std::string& Section, const std::string& Ident, TDateTime& Value, bool Save) {
    if (Save)
        WriteDateTime(Section, Ident, Value);
    else if (ValueExists(Section, Ident)) // ReadDateTime gives 0 for a missing key; a setting keeps its value
        Value = ReadDateTime(Section, Ident, Value);
}

void TDIniFile::RWString(const std::string& Section, const std::string& Ident, std::string& Value, bool Save) {
    if (Save)
        WriteString(Section, Ident, Value);
    else
        Value = ReadString(Section, Ident, Value);
}

void TDIniFile::RWFileName(const std::string& Section, const std::string& Ident, TFileName& Value, bool Save) {
    RWString(Section, Ident, Value, Save);
}

// The text is escaped on saving and unescaped on loading, so both directions must go through this
// method: ReadString on such a key returns the escaped form. A missing key leaves Value unchanged.
void TDIniFile::RWMultilineString(const std::string& Section, const std::string& Ident, std::string& Value, bool Save) {
    if (Save) {
        WriteString(Section, Ident, AddEscape(Value, true));
        return;
    }
    if (const TStringPair* K = FindKey(Section, Ident)) Value = RemoveEscape(K->Value);
}

namespace {

// A stored count is trusted only as far as the section holds keys, so a
// hand-edited count cannot ask for more entries than the file has.
int BoundedCount(S8 Stored, const TIniSection* Section) {
    // If KeyCount gives 5, a stored 1000 becomes 5 and a stored -3 becomes 0. Without a section
    // the result is 0.
    const S8 Limit = Section ? Section->KeyCount() : 0;
    return static_cast<int>(std::clamp<S8>(Stored, 0, Limit));
}

} // namespace

void TDIniFile::RWFileNames(const std::string& Section, const std::string&, std::vector<TFileName>& Values, bool Save) {
    if (Save) {
        WriteNum(Section, "Count", static_cast<int>(Values.size()));
        // The keys are bare positions beside "Count", so a section can hold one such list. When
        // the list gets shorter, old entries stay in the section, but Count keeps them from being
        // read.
        for (size_t I = 0; I < Values.size(); ++I) WriteString(Section, std::to_string(I), Values[I]);
        return;
    }
    const int Count = BoundedCount(ReadNum(Section, "Count", S8(0)), FindSection(Section));
    Values.assign(Count, {});
    for (int I = 0; I < Count; ++I) Values[I] = ReadString(Section, std::to_string(I), {});
}

// Returns the value in both directions, so a caller can assign the result whatever Save is. Unlike
// in RWString, the default is given apart from the current value. The three functions below do the
// same for int, bool and Extended.
std::string TDIniFile::RWStringF(const std::string& Section, const std::string& Ident, const std::string& SaveVal,
                                 const std::string& DefVal, bool Save) {
    if (Save) {
        WriteString(Section, Ident, SaveVal);
        return SaveVal;
    }
    return ReadString(Section, Ident, DefVal);
}

int TDIniFile::RWSGF(const std::string& Section, const std::string& Ident, int SaveVal, int DefVal, bool Save) {
    if (Save) {
        WriteNum(Section, Ident, SaveVal);
        return SaveVal;
    }
    return ReadNum(Section, Ident, DefVal);
}

bool TDIniFile::RWBGF(const std::string& Section, const std::string& Ident, bool SaveVal, bool DefVal, bool Save) {
    if (Save) {
        WriteBool(Section, Ident, SaveVal);
        return SaveVal;
    }
    return ReadBool(Section, Ident, DefVal);
}

Extended TDIniFile::RWFGF(const std::string& Section, const std::string& Ident, Extended SaveVal, Extended DefVal,
                          bool Save) {
    if (Save) {
        WriteNum(Section, Ident, SaveVal);
        return SaveVal;
    }
    return ReadNum(Section, Ident, DefVal);
}

void TDIniFile::RWStrings(const std::string& Section, TArrayOfString& Val, bool Save) {
    if (Save) {
        WriteNum(Section, "LineCount", static_cast<int>(Val.size()));
        for (size_t I = 0; I < Val.size(); ++I) WriteString(Section, "Line" + std::to_string(I), Val[I]);
        // Removes lines left from a longer list: after saving three lines over five, Line3 and
        // Line4 are deleted. The loop ends at the first number without a key.
        for (size_t N = Val.size(); ValueExists(Section, "Line" + std::to_string(N)); ++N)
            DeleteValue(Section, "Line" + std::to_string(N));
        return;
    }
    if (!SectionExists(Section)) return;
    const TIniSection* S = FindSection(Section);
    // Without a stored count the present size of Val is used. The limit is the larger of the
    // section's key count and that size, so a present default list is not cut short.
    const int Count = static_cast<int>(std::clamp<S8>(ReadNum(Section, "LineCount", static_cast<S8>(Val.size())), 0,
                                                      std::max<S8>(S->KeyCount(), static_cast<S8>(Val.size()))));
    // Filled apart from Val, because the loop still reads Val for the lines the section lacks;
    // beyond its end they become empty.
    TArrayOfString Lines(Count);
    for (int I = 0; I < Count; ++I)
        Lines[I] = ReadString(Section, "Line" + std::to_string(I), I < static_cast<int>(Val.size()) ? Val[I] : "");
    Val = std::move(Lines);
}

void TDIniFile::RWListView(TListViewColumns* ListView, bool Save) {
    if (!ListView) return;
    const std::string Section = ListView->ListName();
    const int Count = ListView->ColumnCount();
    // The order first, so that each stored width meets the column it was stored for.
    if (ListView->ColumnDragging())
        for (int I = 0; I < Count; ++I) {
            const std::string Key = "Index" + std::to_string(I);
            if (Save) {
                // Stores which column stands at each position, by its id, and not where each
                // column stands.
                WriteNum(Section, Key, ListView->ColumnId(I));
                continue;
            }
            // The column that stood at position I goes back there.
            const int Id = ReadNum(Section, Key, ListView->ColumnId(I));
            // The search starts at I, so places already settled are not disturbed. With the ids 0,
            // 1, 2 on screen and 2, 0, 1 stored, the first pass brings 2 to the front and the
            // others end as 0, 1. An id that is no longer there moves nothing.
            for (int From = I; From < Count; ++From)
                if (ListView->ColumnId(From) == Id) {
                    if (From != I) ListView->MoveColumn(From, I);
                    break;
                }
        }
    for (int I = 0; I < Count; ++I) {
        S4 Width = ListView->ColumnWidth(I);
        // Width enters with the column's present width, so a column without a stored width keeps
        // it.
        RWNum(Section, "Width" + std::to_string(I), Width, Save);
        if (!Save) ListView->SetColumnWidth(I, Width);
    }
}

void TDIniFile::RWListBox(TListBoxItems* ListBox, bool Save) {
    if (!ListBox) return;
    const std::string Section = ListBox->ListName();
    // Selection is stored by position and not by the item's text, so the items must be in the
    // list, in the same order, before loading. An item without a stored key keeps its state.
    for (int I = 0; I < ListBox->ItemCount(); ++I) {
        bool Selected = ListBox->ItemSelected(I);
        RWBool(Section, "Index" + std::to_string(I), Selected, Save);
        if (!Save) ListBox->SetItemSelected(I, Selected);
    }
}
