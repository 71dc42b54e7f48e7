#pragma once

// Four-part version numbers: parsed from version texts ("1.2.3.4", a trailing
// "++" marks a beta), written as text and compared. Every part is read as an
// expression by the typed conversions, so this unit lives with the evaluator.

#include "base/uTypes.h"

#include <cstddef>
#include <string>

class TParserMessages;

enum TVersionSuffix : U1 { vsFinal, vsAlpha, vsBeta };

struct TProjectVersion {
    TVersionSuffix VersionSuffix = vsFinal;
    S4 Major = 0;
    S4 Minor = 0;
    S4 Release = 0;
    S4 Build = 0;

    // The four numbers by index, 0 = Major .. 3 = Build.
    S4& SubVersion(std::size_t Index);
    S4 SubVersion(std::size_t Index) const;

    bool operator==(const TProjectVersion&) const = default;
};

inline constexpr std::size_t SubVersionCount = 4;

// All four numbers are 0.
bool IsEmptyVersion(const TProjectVersion& Version);

// Parses Major.Minor.Release.Build[+[+]]; "N/A" and the empty text give the empty
// version. Each part is an integer expression from 0 to 2147483647 (default 0).
// With Messages the problems of every part are added to the list; without it the
// first part that fails ends the parse and the parts read so far are kept. No
// error leaves the routine.
void TextToProjectVersion(const std::string& Text, TParserMessages* Messages, TProjectVersion& Version);
TProjectVersion TextToProjectVersion(const std::string& Text, TParserMessages* Messages = nullptr);

// A version text read as a whole, for texts from outside (a published "version.txt"), where a
// lenient reading would silently give another version: one to four parts of decimal digits, each
// at most 2147483647, separated by ".", then an optional "+" ("++" marks a beta), with nothing
// around it but white space and line ends. No part is an expression. False with the reason in
// Problem ("part 2 is larger than 2147483647") and the empty version otherwise.
bool ReadWholeProjectVersion(const std::string& Text, TProjectVersion& Version, std::string& Problem);

// "1.2.0.0", "N/A" for the empty version; " beta" or " alpha" follows for those.
std::string ProjectVersionToText(const TProjectVersion& Version);

// 1 when A is newer, -1 when older, 0 when equal; the suffix is not compared.
int CompareProjectVersions(const TProjectVersion& A, const TProjectVersion& B);
int CompareVersionTexts(const std::string& A, const std::string& B);
