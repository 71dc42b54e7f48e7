/*
 * Reads a program's version details from a section of its ELF file and hands them out by
 * TProjectInfoName. The TProjectInfo constructor loads the section, ParseBlock turns it into a map
 * of keys and values, and ReadPass copies the known keys into the result array, first for the
 * default language block and then for the block the file itself names. The free function
 * GetProjectInfo does this once for the running program, substitutes a missing company or internal
 * name, and answers later calls from the stored copy. When the section cannot be read or parsed,
 * the object keeps its empty values.
 */
#include "base/uProjectInfo.h"

#include "base/uCustomUser.h"
#include "base/uFiles.h"
#include "base/uStrings.h"
#include "platform/os/ElfSection.h"
#include "platform/os/ProcessInfo.h"

#include <map>
#include <optional>
#include <vector>

namespace {

// The position of an entry has to equal its TProjectInfoName value, because the results are filled
// by position and read by enum value. The key names looked up in the section are derived from
// these texts, so renaming one changes the key that is searched for.
constexpr std::array<std::string_view, ProjectInfoNameCount> ProjectInfoIdentifiers{"piFileVersion",
                                                                                    "piFileDescription",
                                                                                    "piLegalCopyright",
                                                                                    "piCompanyName",
                                                                                    "piInternalName",
                                                                                    "piLegalTrademarks",
                                                                                    "piOriginalFilename",
                                                                                    "piProductName",
                                                                                    "piProductVersion",
                                                                                    "piAuthor",
                                                                                    "piEMail",
                                                                                    "piRelease",
                                                                                    "piWeb"};

// Limit handed to ReadElfSection; any result other than Found leaves the project info empty.
constexpr std::size_t MaxBlockSize = 64 * 1024;

using TBlockValues = std::map<std::string, std::string, std::less<>>;

// Applied both to the block in a parsed key and to the block named by the translation entry,
// because the map compares its keys byte by byte.
std::string UpperHex(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        if (C >= 'a' && C <= 'f') C = static_cast<char>(C - 'a' + 'A');
    return Result;
}

bool IsLanguageBlock(std::string_view Text) {
    if (Text.size() != 8) return false;
    for (char C : Text)
        if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F'))) return false;
    return true;
}

// The key and value pairs of a block; nullopt for a block that is not well formed.
std::optional<TBlockValues> ParseBlock(const std::vector<unsigned char>& Raw) {
    std::string_view Text(reinterpret_cast<const char*>(Raw.data()), Raw.size());
    std::string Magic(VersionBlockMagic);
    // The terminating zero is part of the test, so a longer word that merely begins with the magic
    // is not accepted.
    Magic += '\0';
    if (!Text.starts_with(Magic)) return std::nullopt;
    Text.remove_prefix(Magic.size());
    // Cuts the next zero-terminated string off the front of Text; nullopt means the data ended
    // before a zero. The result is a view into Raw, so it is copied before it is stored.
    auto NextString = [&Text]() -> std::optional<std::string_view> {
        std::size_t End = Text.find('\0');
        if (End == std::string_view::npos) return std::nullopt;
        std::string_view S = Text.substr(0, End);
        Text.remove_prefix(End + 1);
        return S;
    };
    TBlockValues Values;
    // The data is key, zero, value, zero, repeated. A key without a value rejects the whole block,
    // including the pairs already read, whereas an empty value is allowed. Of two equal keys the
    // later one wins.
    while (!Text.empty()) {
        std::optional<std::string_view> Key = NextString();
        if (!Key) return std::nullopt;
        if (Key->empty()) break; // padding after the last pair
        std::optional<std::string_view> Value = NextString();
        if (!Value) return std::nullopt;
        std::string Name(*Key);
        // Language blocks compare without regard to the case of their hexadecimal digits.
        constexpr std::string_view Strings = "StringFileInfo/";
        // The size test demands something after the eight digits. StringFileInfo/00ab00cd/Name
        // becomes StringFileInfo/00AB00CD/Name, and the part after the digits keeps its case.
        if (Name.starts_with(Strings) && Name.size() > Strings.size() + 8 &&
            IsLanguageBlock(std::string_view(Name).substr(Strings.size(), 8)))
            Name.replace(Strings.size(), 8, UpperHex(Name.substr(Strings.size(), 8)));
        Values[Name] = std::string(*Value);
    }
    return Values;
}

void ReadPass(const TBlockValues& Values, std::string_view Block, std::array<std::string, ProjectInfoNameCount>& Into) {
    const TArrayOfString& Keys = ProjectInfoKeyNames();
    for (int I = 0; I < ProjectInfoNameCount; ++I) {
        std::string Key = "StringFileInfo/" + std::string(Block) + "/" + Keys[I];
        // A key that is not found leaves its entry alone, which lets a second pass overlay the
        // first.
        if (auto Found = Values.find(Key); Found != Values.end()) Into[I] = Found->second;
    }
}

} // namespace

const TArrayOfString& ProjectInfoKeyNames() {
    static const TArrayOfString Names = EnumShortNameTable(ProjectInfoIdentifiers);
    return Names;
}

TProjectInfo::TProjectInfo(const TFileName& ApplicationFileName) : FApplicationFileName(ApplicationFileName) {
    std::vector<unsigned char> Raw;
    std::string Path = ExpandPath(ApplicationFileName);
    if (platform::ReadElfSection(Path, std::string(VersionBlockSectionName), Raw, MaxBlockSize) !=
        platform::ElfSectionResult::Found)
        return;
    std::optional<TBlockValues> Values = ParseBlock(Raw);
    if (!Values) return;
    // The default block goes first as a fallback, since the second pass replaces only the values
    // its block has. The constant is used as it stands, so hexadecimal letters in it must be upper
    // case like those of the parsed keys.
    ReadPass(*Values, DefaultLanguageBlock, FProjectInfoNames);
    std::string Block(DefaultLanguageBlock);
    // Without a usable translation entry Block stays the default, and the second pass repeats the
    // first with no effect.
    if (auto Translation = Values->find("VarFileInfo/Translation");
        Translation != Values->end() && IsLanguageBlock(Translation->second))
        Block = UpperHex(Translation->second);
    ReadPass(*Values, Block, FProjectInfoNames);
    ReplaceAll(FProjectInfoNames[piFileVersion], ", ", ".");
    ReplaceAll(FProjectInfoNames[piProductVersion], ", ", ".");
    // A bare build number is completed from the product version; an empty file version stays empty.
    std::string& FileVersion = FProjectInfoNames[piFileVersion];
    // A file version of 57 with a product version of 2.1 gives 2.1.57; if the product version has
    // no dot either, 57 stays as it is.
    const std::string& ProductVersion = FProjectInfoNames[piProductVersion];
    if (!FileVersion.empty() && FileVersion.find('.') == std::string::npos &&
        ProductVersion.find('.') != std::string::npos)
        FileVersion = ProductVersion + "." + FileVersion;
}

std::string GetProjectInfo(TProjectInfoName Name) {
    // Function-local statics are initialized once, even when several threads call. Own must stand
    // before Values, whose initializer reads it.
    static const TProjectInfo Own = [] {
        std::string Program = platform::ProcessFileName();
        TProjectInfo Info(Program);
        return Info;
    }();
    static const std::array<std::string, ProjectInfoNameCount> Values = [] {
        std::array<std::string, ProjectInfoNameCount> V;
        for (int I = 0; I < ProjectInfoNameCount; ++I) V[I] = Own.GetProjectInfo(static_cast<TProjectInfoName>(I));
        // The substitutes are made here and not in the constructor, so a TProjectInfo built for
        // another file keeps its missing names empty.
        if (V[piCompanyName].empty()) V[piCompanyName] = CustomUserNick;
        if (V[piInternalName].empty()) {
            // The internal name falls back on the program's file name without its extension,
            // taking the whole path when the last component comes out empty.
            std::string File = LastPathComponent(Own.ApplicationFileName());
            if (!File.empty() && File.front() == '/') File.erase(0, 1);
            if (File.empty()) File = Own.ApplicationFileName();
            V[piInternalName] = RemoveFileExt(File);
        }
        return V;
    }();
    // ProjectInfoNameCount and anything above it give an empty string instead of an index past the
    // array.
    if (Name >= ProjectInfoNameCount) return {};
    return Values[Name];
}
