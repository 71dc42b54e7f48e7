#pragma once

#include <optional>
#include <string>
#include <vector>

// The list of entries an install writes into its staging folder before it changes the application,
// so that an interrupted install can be completed or undone: its format's version, the program's
// and its backup's names, then every staged entry relative to the application's folder.
enum class TEntryKind : char {
    Folder = 'd',    // a folder that exists
    NewFolder = 'n', // a folder the install makes, also in place of a file
    File = 'f',
    Link = 'l',
};
// The letter of a kind in the list, and the kind of a letter (none for one no build wrote).
char KindLetter(TEntryKind Kind);
std::optional<TEntryKind> KindOfLetter(char Letter);

// The version of the list that this build writes. A list without a version line was written by an
// older build in the same format.
inline constexpr int ManifestVersion = 1;

struct TManifestEntry {
    TEntryKind Kind;
    std::string Relative;
    bool operator==(const TManifestEntry&) const = default;
};
struct TManifest {
    int Version = ManifestVersion;
    std::string Program; // names in the application folder
    std::string Backup;
    std::vector<TManifestEntry> Entries;
    bool operator==(const TManifest&) const = default;
};
// The one rule of the list's entry names, for its writer and its reader alike: a path relative to
// the application's folder whose parts are names ("notes..txt", "..data" and "..." are names;
// only the parts "." and ".." themselves, empty parts and a leading "/" are refused), without the
// tab and line ends that separate the list's fields.
bool StorableEntryName(const std::string& Relative);
std::string ManifestText(const TManifest& Manifest);
enum class TManifestRead {
    Whole,
    Damaged,      // no whole list: torn by a crash, or not ours
    OtherVersion, // a whole list of a version this build does not know
};
// Entry names of a whole list never leave the application folder.
TManifestRead ParseManifest(const std::string& Text, TManifest& Manifest);

// A name of the program or its backup in the application's folder, as the list of entries stores
// and reads it.
bool PlainEntryName(const std::string& Name);
