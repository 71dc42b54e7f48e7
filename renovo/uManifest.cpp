/*
 * Turns the record of an install's staged entries into text and back, one line per item with tabs
 * between its fields. Writing gives a header, a version line, a "p" line with the two names and
 * then a line per entry. Reading wants the header first and the version line, if present, second;
 * the rest may come in any order. The name rules are applied only by the reader, so whoever fills
 * a TManifest checks its names before ManifestText.
 */
#include "renovo/uManifest.h"

#include <string_view>

#include "base/uTypes.h"

namespace {

constexpr const char* ManifestHeader = "Renovo install";
// The line after the header that tells the list's version.
constexpr const char* ManifestVersionTag = "v";

// N separators give N + 1 parts, empty ones included. Even an empty text gives one empty part, so
// Fields[0] in ParseManifest always exists.
TArrayOfString Split(const std::string& Text, char Separator) {
    TArrayOfString Parts;
    std::string::size_type Start = 0;
    for (;;) {
        std::string::size_type End = Text.find(Separator, Start);
        Parts.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
        if (End == std::string::npos) return Parts;
        Start = End + 1;
    }
}

// Line ends and tabs separate the fields of the list of entries.
bool StorableName(const std::string& Name) {
    // The explicit length 4 keeps the NUL in the set; as a plain C string it would end before it.
    return Name.find_first_of(std::string_view("\t\r\n\0", 4)) == std::string::npos;
}

// The version of a "v" line's number: digits without a leading zero, else none.
std::optional<int> VersionNumber(const std::string& Text) {
    // Nine digits at most (999999999) fit a 32-bit int, so stoi below can not overflow. "0"
    // passes, "01" does not.
    if (Text.empty() || Text.size() > 9 || (Text.size() > 1 && Text[0] == '0') ||
        Text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(Text);
}

} // namespace

char KindLetter(TEntryKind Kind) {
    return static_cast<char>(Kind);
}

std::optional<TEntryKind> KindOfLetter(char Letter) {
    // A kind missing from this list would be written but then refused when read.
    for (TEntryKind Kind : {TEntryKind::Folder, TEntryKind::NewFolder, TEntryKind::File, TEntryKind::Link})
        if (KindLetter(Kind) == Letter) return Kind;
    return std::nullopt;
}

bool StorableEntryName(const std::string& Relative) {
    if (Relative.empty() || !StorableName(Relative)) return false;
    // Looks at each part between slashes. "/a", "a//b" and "a/" each give an empty part and are
    // refused; "a/.b" passes.
    for (std::string::size_type Start = 0;;) {
        const std::string::size_type Slash = Relative.find('/', Start);
        const std::string_view Part =
            std::string_view(Relative).substr(Start, Slash == std::string::npos ? std::string::npos : Slash - Start);
        if (Part.empty() || Part == "." || Part == "..") return false;
        if (Slash == std::string::npos) return true;
        Start = Slash + 1;
    }
}

std::string ManifestText(const TManifest& Manifest) {
    std::string Text = std::string(ManifestHeader) + "\n";
    // Writes this build's constant, not Manifest.Version, since the text is in this build's format
    // whatever the object says.
    Text += std::string(ManifestVersionTag) + "\t" + std::to_string(ManifestVersion) + "\n";
    Text += "p\t" + Manifest.Program + "\t" + Manifest.Backup + "\n";
    for (const TManifestEntry& E : Manifest.Entries)
        Text += std::string(1, KindLetter(E.Kind)) + "\t" + E.Relative + "\n";
    return Text;
}

// Entries are appended, and what was read before a damaged line stays in Manifest, so pass a fresh
// object and use it only after Whole.
TManifestRead ParseManifest(const std::string& Text, TManifest& Manifest) {
    TArrayOfString Lines = Split(Text, '\n');
    if (Lines.empty() || Lines[0] != ManifestHeader) return TManifestRead::Damaged;
    std::size_t First = 1;
    // Lists of older builds have no version line: they are of the first version.
    Manifest.Version = 1;
    if (Lines.size() > 1 && Lines[1].starts_with(std::string(ManifestVersionTag) + "\t")) {
        const std::optional<int> Version =
            VersionNumber(Lines[1].substr(std::string_view(ManifestVersionTag).size() + 1));
        // With version 1 current, "v", tab, "2" is another version, while "02" or "1x" is no
        // number and means damage.
        if (!Version) return TManifestRead::Damaged;
        // A later build's list is not read on: its lines may mean something else.
        if (*Version != ManifestVersion) return TManifestRead::OtherVersion;
        Manifest.Version = *Version;
        First = 2;
    }
    bool HasProgram = false;
    for (std::size_t I = First; I < Lines.size(); ++I) {
        const std::string& Line = Lines[I];
        // The text ends in a line feed, so Split gives an empty last line.
        if (Line.empty()) continue;
        TArrayOfString Fields = Split(Line, '\t');
        // The size test also guards Fields[0][0] for a line that starts with a tab.
        const std::optional<TEntryKind> Kind =
            Fields[0].size() == 1 ? KindOfLetter(Fields[0][0]) : std::optional<TEntryKind>();
        if (Fields[0] == "p" && Fields.size() == 3 && PlainEntryName(Fields[1]) && PlainEntryName(Fields[2])) {
            Manifest.Program = Fields[1];
            Manifest.Backup = Fields[2];
            HasProgram = true;
        } else if (Fields.size() == 2 && Kind && StorableEntryName(Fields[1])) {
            Manifest.Entries.push_back({*Kind, Fields[1]});
        } else {
            return TManifestRead::Damaged;
        }
    }
    return HasProgram ? TManifestRead::Whole : TManifestRead::Damaged;
}

bool PlainEntryName(const std::string& Name) {
    return StorableEntryName(Name) && Name.find('/') == std::string::npos;
}
