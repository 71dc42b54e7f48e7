#pragma once

// A program's identity from the version block of its file: 13 named strings. The block is an ELF
// section of its own (VersionBlockSectionName) that our build writes into each of our programs; any
// other file, or a damaged block, gives 13 empty values.
//
// Block layout: the text "VERSIONBLOCK" and a NUL, then NUL-terminated UTF-8 key and value strings
// in pairs, up to the end of the section or an empty key. Keys are
// "StringFileInfo/<language block>/<name>" (the block is eight hexadecimal digits: language and
// code page) and "VarFileInfo/Translation", whose value is those eight digits.

#include "base/uTypes.h"

#include <array>
#include <string>
#include <string_view>

enum TProjectInfoName : U1 {
    piFileVersion,
    piFileDescription,
    piLegalCopyright,
    piCompanyName,
    piInternalName,
    piLegalTrademarks,
    piOriginalFilename,
    piProductName,
    piProductVersion,
    piAuthor,
    piEMail,
    piRelease,
    piWeb
};

inline constexpr int ProjectInfoNameCount = piWeb + 1;

inline constexpr std::string_view VersionBlockSectionName = ".verinfo";
inline constexpr std::string_view VersionBlockMagic = "VERSIONBLOCK";
inline constexpr std::string_view DefaultLanguageBlock = "040904E4";

// The version-block key of each value: its identifier without "pi".
const TArrayOfString& ProjectInfoKeyNames();

class TProjectInfo {
public:
    // Reads the version block of the file (a stored path, expanded) at once.
    explicit TProjectInfo(const TFileName& ApplicationFileName);
    const std::string& GetProjectInfo(TProjectInfoName Name) const { return FProjectInfoNames[Name]; }
    const TFileName& ApplicationFileName() const { return FApplicationFileName; }

private:
    std::array<std::string, ProjectInfoNameCount> FProjectInfoNames;
    TFileName FApplicationFileName;
};

// The running program's value: its own file's block, with the maker's nickname as the default
// company name and the program file's name without folder and extension as the default internal name.
std::string GetProjectInfo(TProjectInfoName Name);
