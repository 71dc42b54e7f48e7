/*
 * Translates output lines and whole files from English with the entries of a CSV language file.
 * The language comes from the ini or the environment, and its entries are read at the first
 * translation rather than at construction. Both texts of an entry are kept in UTF-16, the English
 * one upper-cased unit by unit, so that a position found in the upper-cased line also holds in the
 * original. Output reaches the current dictionary through the hook set in the constructor and the
 * holder returned by Dictionary().
 */
#include "base/uDictionary.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "base/uCSVFile.h"
#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uOutputFormat.h"
#include "base/uSorts.h"
#include "base/uStrings.h"

namespace {

std::u16string ToUtf16(const std::string& Text) {
    const icu::UnicodeString U = icu::UnicodeString::fromUTF8(Text);
    return std::u16string(U.getBuffer(), U.getBuffer() + U.length());
}

std::string ToUtf8(const std::u16string& Text) {
    std::string Result;
    icu::UnicodeString(Text.data(), static_cast<int32_t>(Text.size())).toUTF8String(Result);
    return Result;
}

// Simple (one unit to one unit) case mapping keeps positions.
char16_t UpperUnit(char16_t C) {
    if (C >= 0xD800 && C <= 0xDFFF) return C;
    const UChar32 U = u_toupper(C);
    return U <= 0xFFFF ? static_cast<char16_t>(U) : C;
}

std::u16string Upper(std::u16string Text) {
    for (auto& C : Text) C = UpperUnit(C);
    return Text;
}

bool SameName(const std::string& A, const std::string& B) {
    return icu::UnicodeString::fromUTF8(A).caseCompare(icu::UnicodeString::fromUTF8(B), U_FOLD_CASE_DEFAULT) == 0;
}

int FindLanguage(const std::vector<TFileName>& Languages, const std::string& Name) {
    for (size_t I = 0; I < Languages.size(); ++I)
        if (SameName(Languages[I], Name)) return static_cast<int>(I);
    return -1;
}

// A word character in the evaluator's sense: only ASCII letters and "_".
bool IsLetter(char16_t C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}

// Digits, spaces and most ASCII punctuation count as boundaries: "File" is accepted in "File2" but
// not in "Files" or "/File". Units from 128 up block a match on either side, since they may belong
// to a longer word.
bool StandsAlone(const std::u16string& Text, size_t Pos, size_t Length) {
    if (Pos > 0) {
        const char16_t Before = Text[Pos - 1];
        if (IsLetter(Before) || Before == '/' || Before >= 128) return false;
    }
    if (Pos + Length < Text.size()) {
        const char16_t After = Text[Pos + Length];
        if (IsLetter(After) || After >= 128) return false;
    }
    return true;
}

std::string LanguagesDir() {
    return WorkDir + "Languages/";
}

} // namespace

std::string SystemLanguageName() {
    std::string Id;
    // The first variable that is set and not empty decides. "de_DE.UTF-8" is cut to "de_DE", which
    // ICU names "German".
    for (const char* Name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* Value = std::getenv(Name);
        if (Value && *Value) {
            Id = Value;
            break;
        }
    }
    Id = Id.substr(0, Id.find_first_of(".@"));
    if (Id.empty() || Id == "C" || Id == "POSIX") return "English";
    icu::UnicodeString Display;
    icu::Locale(Id.c_str()).getDisplayLanguage(icu::Locale::getEnglish(), Display);
    std::string Name;
    Display.toUTF8String(Name);
    if (Name.empty()) return "English";
    return Name.substr(0, 260);
}

std::unique_ptr<TDictionary>& Dictionary() {
    static std::unique_ptr<TDictionary> Value;
    return Value;
}

std::string TranslateText(const std::string& Line) {
    const auto& D = Dictionary();
    return D ? D->Translate(Line) : Line;
}

TDictionary::TDictionary() {
    if (ExpandedDirectoryExists(LanguagesDir())) {
        ListFiles(AvailableLanguages, LanguagesDir(), true, false, false, true, {"csv"});
        for (auto& Name : AvailableLanguages) Name = RemoveFileExt(Name);
    }
    AvailableLanguageCount = static_cast<int>(AvailableLanguages.size());
    // The lambda holds no pointer to this object: it looks the dictionary up at each call, and
    // with no dictionary in the holder the text passes unchanged.
    SetOutputTranslateHook([](const std::string& Text) { return TranslateText(Text); });
    if (MainIni()) {
        FIni = MainIni().get();
        FIni->RegisterRW(TRWOptions::Of<&TDictionary::RWLanguage>(this));
    } else {
        RWLanguage(false);
    }
}

TDictionary::~TDictionary() {
    const auto Procedure = TRWOptions::Of<&TDictionary::RWLanguage>(this);
    // The stored pointer is compared with the current main ini before it is used, because that ini
    // may have been replaced or destroyed in the meantime.
    if (FIni && FIni == MainIni().get() && FIni->IsRegistered(Procedure)) FIni->UnregisterRW(Procedure);
}

void TDictionary::RWLanguage(bool Save) {
    if (Save) {
        std::string Name = LanguageIndex == -1 ? "English" : English() ? "Unknown" : AvailableLanguages[LanguageIndex];
        if (FIni) FIni->RWString("Options", "Language", Name, true);
        return;
    }
    const std::string System = SystemLanguageName();
    DefaultLanguageIndex = System == "English" ? -1 : FindLanguage(AvailableLanguages, System);
    // Here -1 stands for English and -2 for a system language that has no file.
    if (DefaultLanguageIndex == -1 && System != "English") DefaultLanguageIndex = -2;
    // Stands as the choice when there is no ini to read; a name without a file ends as index -1,
    // like English.
    std::string Value = System;
    if (FIni) FIni->RWString("Options", "Language", Value, false);
    LanguageIndex = FindLanguage(AvailableLanguages, Value);
    if (FCheckLanguageItem) FCheckLanguageItem();
}

void TDictionary::LoadEntries() {
    // While this state lasts, a Translate call made from within the loading returns its line
    // unchanged instead of starting another load.
    Loaded = loProcess;
    Entries.clear();
    TCSVFile Csv(2);
    if (Csv.Open(LanguagesDir() + AvailableLanguages[LanguageIndex] + ".csv")) {
        while (!Csv.Eof()) {
            TArrayOfString Row = Csv.ReadLine();
            if (Row[0].empty()) continue;
            Entries.push_back({std::move(Row[0]), std::move(Row[1])});
        }
        Csv.Close();
    }
    // A file that cannot be opened leaves zero entries but still counts as loaded, so it is not
    // tried again for each line.
    EntryCount = static_cast<int>(Entries.size());
    FUpperEn.resize(EntryCount);
    FOther.resize(EntryCount);
    AValue.resize(EntryCount);
    AIndex.resize(EntryCount);
    for (int I = 0; I < EntryCount; ++I) {
        FUpperEn[I] = Upper(ToUtf16(Entries[I].En));
        FOther[I] = ToUtf16(Entries[I].Other);
        AValue[I] = static_cast<U4>(FOther[I].size());
    }
    std::iota(AIndex.begin(), AIndex.end(), 0);
    // Longest translation first; the sort also reorders the keys.
    std::vector<U4> Keys = AValue;
    SortIndexByCardinals(false, true, AIndex.data(), EntryCount, Keys.data());
    Loaded = loYes;
}

std::string TDictionary::Translate(const std::string& Line) {
    if (English()) return Line;
    if (Loaded == loNo) LoadEntries();
    if (Loaded != loYes) return Line;
    // From here on the stripped form is what comes back, even when no entry matches.
    const std::string Stripped = StripAccelerator(Line);
    const std::u16string Text = ToUtf16(Stripped);
    const std::u16string UpperText = Upper(Text);
    // Every entry is matched against the line as given, never against a
    // translation put in by another entry: a language file is outside input, and
    // translations that hold other entries' texts would otherwise grow the line
    // without bound. A match that overlaps an earlier entry's is left alone.
    struct TMatch {
        size_t Pos;
        size_t Length;
        int Index;
    };
    std::vector<TMatch> Matches;
    std::vector<bool> Taken;
    // The order of AIndex sets the priority: an entry with a longer translation claims its text
    // first.
    for (const int Index : AIndex) {
        const std::u16string& En = FUpperEn[Index];
        // An entry without a translation is skipped.
        if (En.empty() || FOther[Index].empty()) continue;
        size_t Pos = 0;
        while (Pos + 1 < Text.size()) {
            const size_t Found = UpperText.find(En, Pos);
            if (Found == std::u16string::npos) break;
            // The search resumes after the whole hit, also when the hit is rejected below.
            Pos = Found + En.size();
            if (!StandsAlone(Text, Found, En.size())) continue;
            if (Taken.empty()) Taken.resize(Text.size());
            if (std::find(Taken.begin() + Found, Taken.begin() + Pos, true) != Taken.begin() + Pos) continue;
            std::fill(Taken.begin() + Found, Taken.begin() + Pos, true);
            Matches.push_back({Found, En.size(), Index});
        }
    }
    if (Matches.empty()) return Stripped;
    // Matches were collected entry by entry, but the copying below needs them from left to right.
    // They never overlap, so their positions are distinct.
    std::sort(Matches.begin(), Matches.end(), [](const TMatch& A, const TMatch& B) { return A.Pos < B.Pos; });
    // Translations may be longer than their English texts, but not without bound;
    // a translation that would pass the limit leaves its text in English.
    const size_t Limit = 8 * Text.size() + 4096;
    std::u16string Result;
    Result.reserve(Text.size());
    size_t Done = 0;
    bool Changed = false;
    for (const TMatch& M : Matches) {
        const std::u16string& Other = FOther[M.Index];
        Result.append(Text, Done, M.Pos - Done);
        // Adds up what is already built, the translation and the source text after the match, so
        // the finished line stays within the limit even if nothing more is translated. A line of
        // 100 units may reach 4896.
        if (Result.size() + Other.size() + (Text.size() - M.Pos - M.Length) > Limit) {
            Result.append(Text, M.Pos, M.Length);
        } else {
            Result += Other;
            Changed = true;
            // A line that does not start with a lower-case ASCII letter gets a capital at its
            // start: "File" with the translation "datei" becomes "Datei".
            if (M.Pos == 0 && Other[0] != Text[0] && !(Text[0] >= 'a' && Text[0] <= 'z'))
                Result[Result.size() - Other.size()] = UpperUnit(Other[0]);
        }
        Done = M.Pos + M.Length;
    }
    Result.append(Text, Done, std::u16string::npos);
    return Changed ? ToUtf8(Result) : Stripped;
}

void TDictionary::TranslateTexts(std::vector<std::string>& Texts) {
    if (English()) return;
    for (auto& T : Texts) T = Translate(T);
}

bool TDictionary::TranslateFile(const TFileName& FileName) {
    if (English()) return false;
    std::string Text;
    if (!TryReadFileText(FileName, Text)) return false;
    const size_t Slash = FileName.rfind('/');
    // The slash stays with the folder: "docs/Help.txt" splits into "docs/" and "Help.txt", and a
    // name without a slash gives an empty folder.
    const std::string Folder = Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
    const std::string Name = FileName.substr(Folder.size());
    // A language file may not choose a folder: only a plain name in the same folder.
    std::string Translated = RemoveInvalidFileNameChars(Translate(Name));
    if (Translated == Name || Translated.empty() || Translated == "." || Translated == "..") {
        const std::string Base = RemoveFileExt(Name);
        // A distinct name keeps the source file from being overwritten: "Help.txt" becomes
        // "HelpEn.txt".
        Translated = Base + "En" + Name.substr(Base.size());
    }
    // The text goes through as a single line, so the length limit applies to the file as a whole
    // and the capital rule only at its very start.
    return WriteFileTextIfChanged(Folder + Translated, Translate(Text), false, fcUTF8);
}
