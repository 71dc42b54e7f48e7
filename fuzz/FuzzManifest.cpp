// The list of entries of an interrupted install, as a crash may tear it or anyone with the
// application's folder may write it: a list that parses names the program and its backup as plain
// names, entries of the known kinds only inside the application's folder, and is of this build's
// version; writing it back gives a list that parses to the same.
#include "FuzzCommon.h"

#include "renovo/uManifest.h"

namespace {

// No part "." or "..", none empty, no leading "/": the entry stays inside the application's folder.
bool Inside(const std::string& Relative) {
    if (Relative.empty() || Relative.find_first_of("\t\n") != std::string::npos) return false;
    for (std::string::size_type Start = 0;;) {
        const std::string::size_type Slash = Relative.find('/', Start);
        const std::string Part = Relative.substr(Start, Slash == std::string::npos ? std::string::npos : Slash - Start);
        if (Part.empty() || Part == "." || Part == "..") return false;
        if (Slash == std::string::npos) return true;
        Start = Slash + 1;
    }
}

bool PlainName(const std::string& Name) {
    return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\t\n") == std::string::npos;
}

bool KnownKind(TEntryKind Kind) {
    switch (Kind) {
    case TEntryKind::Folder:
    case TEntryKind::NewFolder:
    case TEntryKind::File:
    case TEntryKind::Link: return KindOfLetter(KindLetter(Kind)) == Kind;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(AsText(Data, Size));
    TManifest Manifest;
    if (ParseManifest(Text, Manifest) != TManifestRead::Whole) return 0;
    Require(Manifest.Version == ManifestVersion, "a whole list is of this build's version");
    Require(PlainName(Manifest.Program) && PlainName(Manifest.Backup), "the program and backup are plain names");
    for (const TManifestEntry& E : Manifest.Entries) {
        Require(KnownKind(E.Kind), "a known kind");
        Require(Inside(E.Relative), "an entry stays inside the application's folder");
    }
    TManifest Again;
    Require(ParseManifest(ManifestText(Manifest), Again) == TManifestRead::Whole, "the written list parses");
    Require(Again == Manifest, "the written list reads back as it was");
    return 0;
}
