// A language file of any bytes, loaded by the dictionary and used to translate
// its own texts and a few of the library's. Translating never breaks a text
// apart: the result is whole UTF-8.
#include "FuzzCommon.h"

#include "base/uDictionary.h"
#include "base/uFiles.h"

#include <algorithm>

namespace {

bool WholeUtf8(const std::string& Text) {
    for (size_t I = 0; I < Text.size();) {
        const auto C = static_cast<unsigned char>(Text[I]);
        const size_t Length = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
        if (Length == 0 || I + Length > Text.size()) return false;
        for (size_t K = 1; K < Length; ++K)
            if ((static_cast<unsigned char>(Text[I + K]) & 0xC0) != 0x80) return false;
        I += Length;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    WorkDir = FuzzFolder();
    // Each run starts with a folder that holds only its own language file.
    std::filesystem::remove_all(WorkDir + "Languages");
    std::filesystem::create_directory(WorkDir + "Languages");
    WriteFuzzFile("Languages/Fuzz.csv", AsText(Data, Size));
    TDictionary D;
    const auto Found = std::find(D.AvailableLanguages.begin(), D.AvailableLanguages.end(), "Fuzz");
    Require(Found != D.AvailableLanguages.end(), "the language file is listed");
    D.LanguageIndex = static_cast<int>(Found - D.AvailableLanguages.begin());
    std::vector<std::string> Texts = {"&File", "Save As", "Open File", "Help", "%1 days", "OK"};
    Texts.push_back(D.Translate("Language"));
    for (const TDictEntry& E : D.Entries) {
        Texts.push_back(E.En);
        Texts.push_back(E.Other + " " + E.En);
        if (Texts.size() > 200) break;
    }
    for (const std::string& T : Texts) {
        const std::string Result = D.Translate(T);
        if (WholeUtf8(T)) Require(WholeUtf8(Result), "a whole text stays whole");
    }
    return 0;
}
