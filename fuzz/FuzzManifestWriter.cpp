// The other direction of the list of entries: whatever names an install may stage (every name the
// writer's rule takes), the list it writes reads back whole and the same, so an interrupted
// install can always be completed or undone. The input is cut into names at each byte 0x01: the
// first two are the program and its backup, each further one an entry whose kind is its first
// byte.
#include "FuzzCommon.h"

#include "renovo/uManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(AsText(Data, Size));
    std::vector<std::string> Names;
    for (std::string::size_type Start = 0;;) {
        const std::string::size_type End = Text.find('\x01', Start);
        Names.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
        if (End == std::string::npos) break;
        Start = End + 1;
    }
    if (Names.size() < 2) return 0;
    const auto Plain = [](const std::string& Name) {
        return StorableEntryName(Name) && Name.find('/') == std::string::npos;
    };
    TManifest Manifest;
    Manifest.Program = Names[0];
    Manifest.Backup = Names[1];
    // An install refuses a program or backup name of another form before it writes a list.
    if (!Plain(Manifest.Program) || !Plain(Manifest.Backup)) return 0;
    const TEntryKind Kinds[] = {TEntryKind::Folder, TEntryKind::NewFolder, TEntryKind::File, TEntryKind::Link};
    for (std::size_t I = 2; I < Names.size(); ++I) {
        const std::string& Name = Names[I];
        if (Name.empty()) continue;
        const TEntryKind Kind = Kinds[static_cast<unsigned char>(Name[0]) % 4];
        const std::string Relative = Name.substr(1);
        // What the stager refuses is never written.
        if (!StorableEntryName(Relative)) continue;
        Manifest.Entries.push_back({Kind, Relative});
    }
    TManifest Read;
    Require(ParseManifest(ManifestText(Manifest), Read) == TManifestRead::Whole,
            "every list the writer makes reads back whole");
    Require(Read == Manifest, "and as it was written");
    return 0;
}
