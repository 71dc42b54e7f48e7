// A version text of any bytes, as a server's "version.txt" or a status file
// holds it: it parses with and without a message list, the text written for
// the parsed version reads back as the same numbers (the suffix is written as
// a word, which is not read back), and comparing two texts is antisymmetric.
#include "FuzzCommon.h"

#include "evaluator/uParserMsg.h"
#include "evaluator/uProjectVersion.h"

namespace {

bool SameNumbers(const TProjectVersion& A, const TProjectVersion& B) {
    return A.Major == B.Major && A.Minor == B.Minor && A.Release == B.Release && A.Build == B.Build;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(AsText(Data, Size));
    const TProjectVersion Parsed = TextToProjectVersion(Text);
    TParserMessages Messages;
    const TProjectVersion Listed = TextToProjectVersion(Text, &Messages);
    (void)Messages.ToString();
    for (size_t Part = 0; Part < SubVersionCount; ++Part) Require(Parsed.SubVersion(Part) >= 0, "no negative part");

    const std::string Written = ProjectVersionToText(Parsed);
    Require(SameNumbers(TextToProjectVersion(Written), Parsed), "the written version reads back");
    Require(CompareVersionTexts(Written, Written) == 0, "a version equals itself");
    Require(CompareProjectVersions(Parsed, Listed) == -CompareProjectVersions(Listed, Parsed), "antisymmetric");

    const size_t Break = Text.find('\n');
    if (Break != std::string::npos) {
        const std::string A = Text.substr(0, Break), B = Text.substr(Break + 1);
        Require(CompareVersionTexts(A, B) == -CompareVersionTexts(B, A), "comparing is antisymmetric");
    }
    return 0;
}
