// The list of entries of an interrupted install, as a crash may tear it or anyone with the
// application's folder may write it: a list that parses names the program and its backup as plain
// names and only entries inside the application's folder, and writing it back gives a list that
// parses to the same.
#include "FuzzCommon.h"

#include "renovo/uInstall.h"

namespace {

bool Inside(const std::string& Relative) {
    return !Relative.empty() && !Relative.starts_with('/') && Relative.find("..") == std::string::npos &&
           Relative.find_first_of("\t\n") == std::string::npos;
}

bool PlainName(const std::string& Name) {
    return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\t\n") == std::string::npos;
}

bool Same(const TManifest& A, const TManifest& B) {
    if (A.Program != B.Program || A.Backup != B.Backup || A.Entries.size() != B.Entries.size()) return false;
    for (size_t I = 0; I < A.Entries.size(); ++I)
        if (A.Entries[I].Kind != B.Entries[I].Kind || A.Entries[I].Relative != B.Entries[I].Relative) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(AsText(Data, Size));
    TManifest Manifest;
    if (!ParseManifest(Text, Manifest)) return 0;
    Require(PlainName(Manifest.Program) && PlainName(Manifest.Backup), "the program and backup are plain names");
    for (const TManifestEntry& E : Manifest.Entries) {
        Require(E.Kind == 'd' || E.Kind == 'f' || E.Kind == 'l', "a known kind");
        Require(Inside(E.Relative), "an entry stays inside the application's folder");
    }
    TManifest Again;
    Require(ParseManifest(ManifestText(Manifest), Again), "the written list parses");
    Require(Same(Manifest, Again), "the written list reads back as it was");
    return 0;
}
