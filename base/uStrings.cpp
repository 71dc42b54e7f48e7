/*
 * Works on texts through byte positions and byte tests, so ASCII letters, digits and blanks are
 * recognised while the bytes of longer UTF-8 characters pass through the case and trim helpers as
 * they are. The parsing routines share one caller-owned Index: ReadUntilChar, ReadTextLine and the
 * integer parsers take it by reference and leave it where the next read starts, so calls can be
 * chained along a text. Most in-place routines do the work for a copying form that takes its text
 * by value. HashString is the exception to the byte view, as it first decodes through Utf8ToUtf16.
 */
#include "base/uStrings.h"

#include <algorithm>
#include <vector>

TCharSet MakeCharSet(std::string_view Chars) {
    TCharSet Set;
    // The cast matters where char is signed: a byte from 0x80 up would otherwise become a huge bit
    // number, and set would throw.
    for (char C : Chars) Set.set(static_cast<unsigned char>(C));
    return Set;
}

namespace {

int Length(std::string_view Text) {
    // The cap lies a little below the largest int, so positions such as Len + 2 cannot overflow.
    return static_cast<int>(std::min<size_t>(Text.size(), 0x7FFFFFF0));
}

bool IsSmall(char C) {
    return C >= 'a' && C <= 'z';
}
bool IsCapital(char C) {
    return C >= 'A' && C <= 'Z';
}
bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}
char ToUpperAscii(char C) {
    return IsSmall(C) ? static_cast<char>(C - 'a' + 'A') : C;
}
char ToLowerAscii(char C) {
    return IsCapital(C) ? static_cast<char>(C - 'A' + 'a') : C;
}

bool InSet(const TCharSet& Set, char C) {
    return Set.test(static_cast<unsigned char>(C));
}

// Shared by the 32- and 64-bit forms: unsigned arithmetic, so overflow wraps without undefined behaviour.
template <class Unsigned> Unsigned ParseUnsignedAt(std::string_view Text, int& Index, bool& Negative) {
    Negative = false;
    SkipTabsAndBlanks(Text, Index);
    int Len = Length(Text);
    while (Index >= 1 && Index <= Len && (Text[Index - 1] == '+' || Text[Index - 1] == '-')) {
        if (Text[Index - 1] == '-') Negative = !Negative;
        ++Index;
    }
    Unsigned Value = 0;
    while (Index >= 1 && Index <= Len && IsDigit(Text[Index - 1])) {
        Value = static_cast<Unsigned>(Value * 10u + static_cast<Unsigned>(Text[Index - 1] - '0'));
        ++Index;
    }
    return Value;
}

} // namespace

int FindFrom(std::string_view SubText, std::string_view Text, int FromIndex) {
    return FindFrom(SubText, Text, FromIndex, Length(Text));
}

// Tries each start position from FromIndex to ToIndex, both included, and runs backwards when
// FromIndex is the larger. Both are first clamped to the positions where SubText still fits. For
// "an" in "banana" from 6 to 1, Last is 5, so the search tries 5, then finds the match at 4.
int FindFrom(std::string_view SubText, std::string_view Text, int FromIndex, int ToIndex) {
    if (SubText.empty() || SubText.size() > Text.size()) return 0;
    int Last = Length(Text) - Length(SubText) + 1;
    FromIndex = std::clamp(FromIndex, 1, Last);
    ToIndex = std::clamp(ToIndex, 1, Last);
    int Step = FromIndex <= ToIndex ? 1 : -1;
    for (int I = FromIndex;; I += Step) {
        if (Text[I - 1] == SubText[0] && Text.substr(I - 1, SubText.size()) == SubText) return I;
        // Tested after the comparison, so ToIndex itself is tried and the same loop serves both
        // directions.
        if (I == ToIndex) break;
    }
    return 0;
}

// Leaves Index just behind the separator, or at Len + 2 when the text ended without one. The two
// ends differ: after "a;" is read to ';' Index is 3, which is Len + 1, and one more call yields
// the empty last field and moves Index to 4. A caller can therefore loop while Index <= Len + 1.
std::string ReadUntilChar(std::string_view Text, int& Index, char Separator) {
    int Len = Length(Text);
    if (Index < 1) Index = 1;
    if (Index > Len) {
        Index = Len + 2;
        return {};
    }
    size_t Found = Text.find(Separator, static_cast<size_t>(Index - 1));
    std::string Result;
    if (Found == std::string_view::npos) {
        Result.assign(Text.substr(Index - 1));
        Index = Len + 2;
    } else {
        Result.assign(Text.substr(Index - 1, Found - (Index - 1)));
        Index = static_cast<int>(Found) + 2;
    }
    return Result;
}

// Takes CR, LF or CR LF as one line end and moves Index behind it. A last line without an end
// leaves Index at Len + 1, the same value as after a final line end, so no extra empty line is
// signalled.
std::string ReadTextLine(std::string_view Text, int& Index) {
    int Len = Length(Text);
    if (Index < 1) Index = 1;
    int Start = Index;
    while (Index <= Len && Text[Index - 1] != '\r' && Text[Index - 1] != '\n') ++Index;
    // The empty view covers a start beyond the text, where substr could throw.
    std::string Result(Start <= Len ? Text.substr(Start - 1, Index - Start) : std::string_view{});
    if (Index <= Len) {
        if (Text[Index - 1] == '\r' && Index < Len && Text[Index] == '\n')
            Index += 2;
        else
            ++Index;
    }
    return Result;
}

void SkipTabsAndBlanks(std::string_view Text, int& Index) {
    // A position below 1 stays as it is, which makes the parsers return 0 for it.
    if (Index < 1) return;
    int Len = Length(Text);
    while (Index <= Len && (Text[Index - 1] == ' ' || Text[Index - 1] == '\t')) ++Index;
}

S4 ParseIntAt(std::string_view Text, int& Index) {
    if (Text.empty()) return 0;
    bool Negative;
    U4 Value = ParseUnsignedAt<U4>(Text, Index, Negative);
    // Negating while still unsigned keeps the lowest value reachable: "-2147483648" is read as
    // 2147483648, and its negation has the bit pattern of the smallest S4. Larger numbers wrap, so
    // "4294967297" gives 1.
    if (Negative) Value = 0u - Value;
    return static_cast<S4>(Value);
}

S8 ParseInt64At(std::string_view Text, int& Index) {
    if (Text.empty()) return 0;
    bool Negative;
    U8 Value = ParseUnsignedAt<U8>(Text, Index, Negative);
    if (Negative) Value = 0u - Value;
    return static_cast<S8>(Value);
}

S4 LeadingInteger(std::string_view Text) {
    int Index = 1;
    return ParseIntAt(Text, Index);
}

S8 LeadingInteger64(std::string_view Text) {
    int Index = 1;
    return ParseInt64At(Text, Index);
}

char CharAtOrZero(std::string_view Text, int Index) {
    // The result is also NUL when the text holds a NUL there, so it cannot tell the two cases
    // apart.
    if (Index < 1 || Index > Length(Text)) return '\0';
    return Text[Index - 1];
}

char FirstChar(std::string_view Text) {
    return Text.empty() ? '\0' : Text.front();
}
char LastChar(std::string_view Text) {
    return Text.empty() ? '\0' : Text.back();
}

bool BeginsWith(std::string_view Prefix, std::string_view Text) {
    return Text.starts_with(Prefix);
}

void RemoveChar(std::string& Text, char C) {
    std::erase(Text, C);
}

std::string RemoveCharF(std::string Text, char C) {
    RemoveChar(Text, C);
    return Text;
}

std::string DropFirstChars(std::string_view Text, int N) {
    // A zero or negative count keeps the whole text; a count of at least the length gives an empty
    // one.
    if (N <= 0) return std::string(Text);
    if (static_cast<size_t>(N) >= Text.size()) return {};
    return std::string(Text.substr(N));
}

std::string DropLastChars(std::string_view Text, int N) {
    if (N <= 0) return std::string(Text);
    if (static_cast<size_t>(N) >= Text.size()) return {};
    return std::string(Text.substr(0, Text.size() - N));
}

void TrimLeftSet(std::string& Text, const TCharSet& Set) {
    size_t I = 0;
    while (I < Text.size() && InSet(Set, Text[I])) ++I;
    Text.erase(0, I);
}

void TrimRightSet(std::string& Text, const TCharSet& Set) {
    size_t N = Text.size();
    while (N > 0 && InSet(Set, Text[N - 1])) --N;
    Text.resize(N);
}

void TrimRightChar(std::string& Text, char C) {
    size_t N = Text.size();
    while (N > 0 && Text[N - 1] == C) --N;
    Text.resize(N);
}

const TCharSet& WhiteSpaceChars() {
    // The explicit length is needed because the list starts with NUL, which would end it as a C
    // string.
    static const TCharSet Set = MakeCharSet(std::string_view("\0\t\n\v\r ", 6));
    return Set;
}

void TrimLeftWhite(std::string& Text) {
    TrimLeftSet(Text, WhiteSpaceChars());
}
void TrimRightWhite(std::string& Text) {
    TrimRightSet(Text, WhiteSpaceChars());
}

void TrimWhite(std::string& Text) {
    // Trimming the right end first leaves fewer characters for the erase at the front to move.
    TrimRightWhite(Text);
    TrimLeftWhite(Text);
}

std::string TrimWhiteF(std::string Text) {
    TrimWhite(Text);
    return Text;
}

// Removes at most one quote at each end, independently, so an unpaired quote goes too. The second
// emptiness test is needed for a text that is a single quote.
void UnquoteText(std::string& Text) {
    if (!Text.empty() && Text.front() == '"') Text.erase(0, 1);
    if (!Text.empty() && Text.back() == '"') Text.pop_back();
}

std::string UnquoteTextF(std::string Text) {
    UnquoteText(Text);
    return Text;
}

std::string QuoteText(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size() + 2);
    Result += '"';
    Result += Text;
    Result += '"';
    return Result;
}

// Builds the result in one pass and never searches inserted text again: "aaa" with "aa" replaced
// by "a" gives "aa". Text is changed only at the end.
void ReplaceAll(std::string& Text, std::string_view Find, std::string_view Replace) {
    if (Find.empty()) return;
    std::string Result;
    size_t From = 0;
    for (;;) {
        size_t Found = Text.find(Find, From);
        if (Found == std::string::npos) break;
        Result.append(Text, From, Found - From);
        Result += Replace;
        From = Found + Find.size();
    }
    // Find is not empty, so From is still 0 only when nothing was found, and the text can stay
    // untouched.
    if (From == 0) return;
    Result.append(Text, From, std::string::npos);
    Text = std::move(Result);
}

std::string ReplaceAllF(std::string Text, std::string_view Find, std::string_view Replace) {
    ReplaceAll(Text, Find, Replace);
    return Text;
}

// Advances one counter per search text with each character; the first search text to complete is
// replaced at once, and on a tie the earlier pair wins. With "abc" and "b" to find in "abc", "b"
// completes first, so replacing it by "x" gives "axc".
void ReplaceMultiple(std::string& Text, std::span<const std::string> Finds, std::span<const std::string> Replaces) {
    size_t Pairs = std::min(Finds.size(), Replaces.size());
    if (Pairs == 0) return;
    // Counters are 0-based here: the index within each search text of the character expected next.
    std::vector<size_t> Counters(Pairs, 0);
    for (size_t Pos = 0; Pos < Text.size(); ++Pos) {
        for (size_t K = 0; K < Pairs; ++K) {
            const std::string& Find = Finds[K];
            if (Find.empty()) continue;
            if (Text[Pos] == Find[Counters[K]]) {
                if (Counters[K] + 1 == Find.size()) {
                    size_t Start = Pos + 1 - Find.size();
                    Text.replace(Start, Find.size(), Replaces[K]);
                    // Continue behind the inserted text (Pos is incremented by the loop).
                    Pos = Start + Replaces[K].size() - 1;
                    // Clearing all counters keeps a match from joining characters before and after
                    // the replacement.
                    std::fill(Counters.begin(), Counters.end(), 0);
                    break;
                }
                ++Counters[K];
            } else {
                Counters[K] = 0;
            }
        }
    }
}

void RemoveMultiple(std::string& Text, std::span<const std::string> Finds) {
    // One empty replacement per search text is needed, since ReplaceMultiple ignores pairs beyond
    // the shorter list.
    std::vector<std::string> Empty(Finds.size());
    ReplaceMultiple(Text, Finds, Empty);
}

void EnsureTrailingBackslash(std::string& Folder) {
    // An empty folder stays empty, because adding the separator would turn it into the root
    // folder.
    if (!Folder.empty() && Folder.back() != '/') Folder += '/';
}

std::string EnsureTrailingBackslashF(std::string Folder) {
    EnsureTrailingBackslash(Folder);
    return Folder;
}

std::string Capitalize(std::string_view Text) {
    std::string Result(Text);
    if (Result.empty()) return Result;
    Result[0] = ToUpperAscii(Result[0]);
    for (size_t I = 1; I < Result.size(); ++I) Result[I] = ToLowerAscii(Result[I]);
    return Result;
}

// Drops single '&' marks, also one at the end, and turns "&&" into a literal '&': "&Save && E&xit"
// becomes "Save & Exit".
std::string StripAccelerator(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '&') {
            if (I + 1 < Text.size() && Text[I + 1] == '&') {
                Result += '&';
                ++I;
            }
            continue;
        }
        Result += Text[I];
    }
    return Result;
}

std::string CamelCaseToWords(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size() + 4);
    for (size_t I = 0; I < Text.size(); ++I) {
        // Only a small letter followed by a capital makes a split, so runs of capitals stay whole:
        // "FileURLName" gives "File URLName".
        if (I > 0 && IsCapital(Text[I]) && IsSmall(Text[I - 1])) Result += ' ';
        Result += Text[I];
    }
    return Result;
}

bool EqualsNoCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (ToUpperAscii(A[I]) != ToUpperAscii(B[I])) return false;
    return true;
}

std::string StripTrailingNumber(std::string_view Name) {
    size_t N = Name.size();
    while (N > 0 && IsDigit(Name[N - 1])) --N;
    // One underscore goes even when no digits followed it: "Edit_12" and "Edit_" both give "Edit".
    if (N > 0 && Name[N - 1] == '_') --N;
    return std::string(Name.substr(0, N));
}

// Cuts a known prefix in any ASCII case and otherwise falls back to cutting the trailing number.
// The two are not combined: "ButtonSave3" gives "Save3", while "Panel3" gives "Panel". ASCII case
// mapping keeps the length, so the prefix size found in Upper fits Name.
std::string StripControlPrefix(std::string_view Name) {
    std::string Upper(Name);
    for (char& C : Upper) C = ToUpperAscii(C);
    for (std::string_view Prefix : ControlPrefixes)
        if (Upper.starts_with(Prefix)) return std::string(Name.substr(Prefix.size()));
    return StripTrailingNumber(Name);
}

std::string MakeIdentifier(std::string_view Text) {
    std::string Result;
    for (char C : Text)
        if (IsSmall(C) || IsCapital(C) || IsDigit(C) || C == '_') Result += C;
    if (Result.empty()) return "N";
    // A leading digit gets an 'N' in front, so "2nd item" becomes "N2nditem".
    if (!(IsSmall(Result[0]) || IsCapital(Result[0]) || Result[0] == '_')) Result.insert(0, 1, 'N');
    return Result;
}

std::string PluralSuffix(S8 N) {
    return (N == 1 || N == -1) ? std::string() : std::string("s");
}

TArrayOfString EnumNameTable(std::span<const std::string_view> Identifiers) {
    TArrayOfString Table;
    Table.reserve(Identifiers.size());
    for (std::string_view Id : Identifiers) Table.push_back(CamelCaseToWords(DropFirstChars(Id, 2)));
    return Table;
}

TArrayOfString EnumShortNameTable(std::span<const std::string_view> Identifiers) {
    TArrayOfString Table;
    Table.reserve(Identifiers.size());
    for (std::string_view Id : Identifiers) Table.push_back(DropFirstChars(Id, 2));
    return Table;
}

// Decodes one sequence per round and writes one unit, or a surrogate pair from 0x10000 up. For
// example E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
std::u16string Utf8ToUtf16(std::string_view Text) {
    std::u16string Result;
    Result.reserve(Text.size());
    size_t I = 0;
    const size_t N = Text.size();
    auto Byte = [&](size_t K) { return static_cast<unsigned char>(Text[K]); };
    auto IsTrail = [&](size_t K) { return K < N && (Byte(K) & 0xC0) == 0x80; };
    while (I < N) {
        unsigned char B = Byte(I);
        // These defaults hold unless a branch accepts a whole sequence, so a bad byte yields one
        // U+FFFD and decoding resumes at the very next byte. An encoded surrogate such as ED A0 80
        // thus gives three.
        char32_t Code = 0xFFFD;
        size_t Used = 1;
        if (B < 0x80) {
            Code = B;
        } else if (B >= 0xC2 && B <= 0xDF && IsTrail(I + 1)) {
            Code = ((B & 0x1Fu) << 6) | (Byte(I + 1) & 0x3Fu);
            Used = 2;
        } else if (B >= 0xE0 && B <= 0xEF && IsTrail(I + 1) && IsTrail(I + 2)) {
            char32_t C = ((B & 0x0Fu) << 12) | ((Byte(I + 1) & 0x3Fu) << 6) | (Byte(I + 2) & 0x3Fu);
            // Rejects overlong forms and surrogates; the lead byte range starting at C2 does the
            // former for two-byte sequences.
            if (C >= 0x800 && (C < 0xD800 || C > 0xDFFF)) {
                Code = C;
                Used = 3;
            }
        } else if (B >= 0xF0 && B <= 0xF4 && IsTrail(I + 1) && IsTrail(I + 2) && IsTrail(I + 3)) {
            char32_t C = ((B & 0x07u) << 18) | ((Byte(I + 1) & 0x3Fu) << 12) | ((Byte(I + 2) & 0x3Fu) << 6) |
                         (Byte(I + 3) & 0x3Fu);
            if (C >= 0x10000 && C <= 0x10FFFF) {
                Code = C;
                Used = 4;
            }
        }
        if (Code >= 0x10000) {
            // Splits the remaining 20 bits into halves: 0x1F600 leaves 0xF600, giving D83D and
            // DE00.
            Code -= 0x10000;
            Result += static_cast<char16_t>(0xD800 + (Code >> 10));
            Result += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
        } else {
            Result += static_cast<char16_t>(Code);
        }
        I += Used;
    }
    return Result;
}

U4 HashString(std::string_view Text) {
    U4 H = 0;
    // For "ab" this is 97 * 31 + 98 = 3105.
    for (char16_t Unit : Utf8ToUtf16(Text)) H = H * 31u + Unit;
    return H;
}
