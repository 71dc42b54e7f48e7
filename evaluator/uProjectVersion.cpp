/*
 * Reads version texts in two ways, writes them back and compares them. The lenient reading hands
 * each part to the expression parser and keeps what it could read, while the strict one scans
 * decimal digits itself and fills the result only on full success. Output and comparison walk the
 * numbers through SubVersion by index, so the order Major to Build is also the order of
 * significance.
 */
#include "evaluator/uProjectVersion.h"

#include "base/uStrings.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"

#include <cstdint>
#include <stdexcept>

S4& TProjectVersion::SubVersion(std::size_t Index) {
    switch (Index) {
    case 0: return Major;
    case 1: return Minor;
    case 2: return Release;
    case 3: return Build;
    default: throw std::out_of_range("version part index");
    }
}

S4 TProjectVersion::SubVersion(std::size_t Index) const {
    // The cast only shares the switch above; the reference is read at once and nothing is written
    // through it.
    return const_cast<TProjectVersion*>(this)->SubVersion(Index);
}

bool IsEmptyVersion(const TProjectVersion& Version) {
    return Version.Major == 0 && Version.Minor == 0 && Version.Release == 0 && Version.Build == 0;
}

void TextToProjectVersion(const std::string& Text, TParserMessages* Messages, TProjectVersion& Version) {
    Version = TProjectVersion{};
    if (Text == "N/A") return;
    static constexpr char Separators[SubVersionCount] = {'.', '.', '.', '+'};
    // One-based position in Text, advanced by ReadUntilChar; the substr below takes the 1 off
    // again.
    int Index = 1;
    for (std::size_t Part = 0; Part < SubVersionCount; ++Part) {
        const std::string PartText = ReadUntilChar(Text, Index, Separators[Part]);
        try {
            Version.SubVersion(Part) = ParseInteger(PartText, ifIO, 0, 0, 2147483647, 1, Messages);
        } catch (const EConvertError&) {
            // If the third part fails, Major and Minor keep their values, Release and Build stay 0
            // and the suffix is not looked at.
            return;
        }
    }
    // ReadUntilChar leaves the index just after the "+" that ended Build, or
    // beyond the end when there was none.
    const bool PlusFound = Index <= static_cast<int>(Text.size()) + 1;
    if (PlusFound && Text.substr(static_cast<std::size_t>(Index - 1)) == "+") Version.VersionSuffix = vsBeta;
}

TProjectVersion TextToProjectVersion(const std::string& Text, TParserMessages* Messages) {
    TProjectVersion Version;
    TextToProjectVersion(Text, Messages, Version);
    return Version;
}

bool ReadWholeProjectVersion(const std::string& Text, TProjectVersion& Version, std::string& Problem) {
    Version = TProjectVersion{};
    Problem.clear();
    const auto Blank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\v' || C == '\f'; };
    std::size_t Begin = 0, End = Text.size();
    while (Begin < End && Blank(Text[Begin])) ++Begin;
    while (End > Begin && Blank(Text[End - 1])) --End;
    const std::string Body = Text.substr(Begin, End - Begin);
    if (Body.empty()) {
        Problem = "it is empty";
        return false;
    }
    // The parts are gathered here and copied to Version only at the end, so an early return leaves
    // the caller with the empty version.
    TProjectVersion Read{};
    std::size_t At = 0;
    std::size_t Count = 0;
    // Left by the break once no dot follows a part. A dot demands another part: "1.2." fails
    // because part 3 is not a number, "1.2.3.4." because of a fifth part.
    for (std::size_t Part = 0;; ++Part) {
        if (Part == SubVersionCount) {
            Problem = "it has more than four parts";
            return false;
        }
        const std::size_t Start = At;
        // Wider than a part, so the limit can be tested after each digit before anything
        // overflows.
        std::int64_t Value = 0;
        for (; At < Body.size() && Body[At] >= '0' && Body[At] <= '9'; ++At) {
            Value = Value * 10 + (Body[At] - '0');
            if (Value > 2147483647) {
                Problem = "part " + std::to_string(Part + 1) + " is larger than 2147483647";
                return false;
            }
        }
        if (At == Start) {
            Problem = "part " + std::to_string(Part + 1) + " is not a number";
            return false;
        }
        Read.SubVersion(Part) = static_cast<S4>(Value);
        Count = Part + 1;
        if (At < Body.size() && Body[At] == '.') {
            ++At;
            continue;
        }
        break;
    }
    std::string Rest = Body.substr(At);
    // The suffix ends the fourth part only, as in the lenient reading.
    const bool AfterBuild = Count == SubVersionCount;
    if (AfterBuild && Rest == "++") {
        Read.VersionSuffix = vsBeta;
    } else if (!Rest.empty() && !(AfterBuild && Rest == "+")) {
        // Shown on one line.
        for (char& C : Rest)
            if (static_cast<unsigned char>(C) < ' ') C = ' ';
        Problem = "'" + (Rest.size() > 40 ? Rest.substr(0, 40) + "..." : Rest) + "' follows the version";
        return false;
    }
    if (IsEmptyVersion(Read)) {
        // The empty version stands for none ("N/A").
        Problem = "every part is 0";
        return false;
    }
    Version = Read;
    return true;
}

std::string ProjectVersionToText(const TProjectVersion& Version) {
    std::string Result;
    if (IsEmptyVersion(Version)) {
        Result = "N/A";
    } else {
        for (std::size_t Part = 0; Part < SubVersionCount; ++Part) {
            if (Part > 0) Result += '.';
            Result += std::to_string(Version.SubVersion(Part));
        }
    }
    if (Version.VersionSuffix == vsBeta) Result += " beta";
    if (Version.VersionSuffix == vsAlpha) Result += " alpha";
    return Result;
}

int CompareProjectVersions(const TProjectVersion& A, const TProjectVersion& B) {
    for (std::size_t Part = 0; Part < SubVersionCount; ++Part) {
        if (A.SubVersion(Part) > B.SubVersion(Part)) return 1;
        if (A.SubVersion(Part) < B.SubVersion(Part)) return -1;
    }
    return 0;
}

int CompareVersionTexts(const std::string& A, const std::string& B) {
    // Read without a message list, so a text that fails part-way is compared by the parts before
    // the failure, and "N/A" counts as 0.0.0.0.
    return CompareProjectVersions(TextToProjectVersion(A), TextToProjectVersion(B));
}
