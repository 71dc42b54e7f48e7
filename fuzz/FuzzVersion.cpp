// A version text of any bytes, as a server's "version.txt" or a status file
// holds it: it parses with and without a message list, the text written for
// the parsed version reads back as the same numbers (the suffix is written as
// a word, which is not read back), and comparing two texts is antisymmetric.
// Read whole, a text either fails with a reason and the empty version, or gives
// the lenient reading's numbers, and the written version reads back whole.
#include "FuzzCommon.h"

#include "evaluator/uParserMsg.h"
#include "evaluator/uProjectVersion.h"

namespace {

bool SameNumbers(const TProjectVersion& A, const TProjectVersion& B) {
    return A.Major == B.Major && A.Minor == B.Minor && A.Release == B.Release && A.Build == B.Build;
}

// Without the white space around it, which the whole reading allows.
std::string TrimmedOf(const std::string& Text) {
    const char* Blank = " \t\r\n\v\f";
    const size_t Begin = Text.find_first_not_of(Blank);
    if (Begin == std::string::npos) return {};
    return Text.substr(Begin, Text.find_last_not_of(Blank) - Begin + 1);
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

    TProjectVersion Whole;
    std::string Problem;
    if (ReadWholeProjectVersion(Text, Whole, Problem)) {
        Require(Problem.empty() && !IsEmptyVersion(Whole), "a whole version has no problem and is not empty");
        Require(SameNumbers(Whole, TextToProjectVersion(TrimmedOf(Text))), "read whole as read leniently");
        TProjectVersion Again;
        const std::string WrittenWhole = ProjectVersionToText(Whole);
        if (Whole.VersionSuffix == vsFinal)
            Require(ReadWholeProjectVersion(WrittenWhole, Again, Problem) && SameNumbers(Again, Whole),
                    "the written whole version reads back whole");
    } else {
        Require(!Problem.empty() && Problem.find('\n') == std::string::npos, "a failure says why on one line");
        Require(IsEmptyVersion(Whole), "a failure gives the empty version");
    }

    const size_t Break = Text.find('\n');
    if (Break != std::string::npos) {
        const std::string A = Text.substr(0, Break), B = Text.substr(Break + 1);
        Require(CompareVersionTexts(A, B) == -CompareVersionTexts(B, A), "comparing is antisymmetric");
    }
    return 0;
}
