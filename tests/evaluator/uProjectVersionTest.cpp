/*
 * Checks two ways of reading a four-part version text, and how versions are written, compared and
 * indexed. The lenient reading evaluates each part as an expression; without a message list it
 * stops at the first part that fails, and with one it reports the problem and goes on. The strict
 * reading takes plain digits and either gives a version or names a problem. Tables of texts are
 * run against versions built by a small helper, and a second helper spells out versions for
 * failure messages.
 */
#include "evaluator/uProjectVersion.h"

#include "evaluator/uParserMsg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TProjectVersion Version(S4 Major, S4 Minor, S4 Release, S4 Build, TVersionSuffix Suffix = vsFinal) {
    TProjectVersion V;
    V.Major = Major;
    V.Minor = Minor;
    V.Release = Release;
    V.Build = Build;
    V.VersionSuffix = Suffix;
    return V;
}

std::string Show(const TProjectVersion& V) {
    return std::to_string(V.Major) + "." + std::to_string(V.Minor) + "." + std::to_string(V.Release) + "." +
           std::to_string(V.Build) +
           (V.VersionSuffix == vsBeta    ? " beta"
            : V.VersionSuffix == vsAlpha ? " alpha"
                                         : "");
}

TEST(ProjectVersionTest, ParsesWithoutMessageList) {
    struct TCase {
        std::string Text;
        TProjectVersion Expected;
    };
    // Exactly two plus signs mean beta; one or three are dropped, as is other text after the
    // fourth part. Parts that are absent read as 0. In "2*3.1+1.0.$A" the dots split first, then
    // each part is computed: 2*3 is 6, 1+1 is 2, 0 stays 0 and hexadecimal A is 10.
    const TCase Cases[] = {
        {"1.2.3.4", Version(1, 2, 3, 4)},
        {"1.2.3.4++", Version(1, 2, 3, 4, vsBeta)},
        {"1.2.3.4+", Version(1, 2, 3, 4)},
        {"1.2.3.4+++", Version(1, 2, 3, 4)},
        {"1.2.3.4+x", Version(1, 2, 3, 4)},
        {"N/A", Version(0, 0, 0, 0)},
        {"", Version(0, 0, 0, 0)},
        {"1.2", Version(1, 2, 0, 0)},
        {"7", Version(7, 0, 0, 0)},
        {"1.2.3.4 beta", Version(1, 2, 3, 4)},
        {"1.2.3.4 alpha", Version(1, 2, 3, 4)},
        {"1.2.3.4\r\n", Version(1, 2, 3, 4)},
        {"1.2.3.4.5", Version(1, 2, 3, 4)},
        {"2*3.1+1.0.$A", Version(6, 2, 0, 10)},
        {" 1 . 2 . 3 . 4 ", Version(1, 2, 3, 4)},
        // A part that fails ends the parse; the parts before it stay.
        {"?", Version(0, 0, 0, 0)},
        {"1.?.3.4", Version(1, 0, 0, 0)},
        {"1.2.-3.4", Version(1, 2, 0, 0)},
        {"3000000000.1.1.1", Version(0, 0, 0, 0)},
        {"1/0.1", Version(0, 0, 0, 0)},
        {"9e9999.1", Version(0, 0, 0, 0)},
        {"1.ln(0).3", Version(1, 0, 0, 0)},
    };
    for (const TCase& C : Cases) {
        const TProjectVersion V = TextToProjectVersion(C.Text);
        EXPECT_EQ(C.Expected, V) << "'" << C.Text << "' gave " << Show(V);
    }
}

TEST(ProjectVersionTest, MessageListReceivesTheConversionMessages) {
    TParserMessages Messages;
    // Starts from nonzero parts and a suffix, so that a failed read is seen to overwrite the old
    // value rather than leave it.
    TProjectVersion V = Version(9, 9, 9, 9, vsBeta);
    TextToProjectVersion("?", &Messages, V);
    EXPECT_EQ(Version(0, 0, 0, 0), V);
    EXPECT_GT(Messages.Count(), 0);

    Messages.Clear();
    TextToProjectVersion("1.2.3.4", &Messages, V);
    EXPECT_EQ(Version(1, 2, 3, 4), V);
    EXPECT_EQ(0, Messages.Count()) << Messages.ToString();

    // With a list every part is read; a part out of range is clamped and reported.
    Messages.Clear();
    // Part 2 computes to -2 and becomes 0, yet 3 and 4 are still read. Without a list, "1.2.-3.4"
    // ends at the negative part and gives 1.2.0.0.
    TextToProjectVersion("1.-2.3.4", &Messages, V);
    EXPECT_EQ(Version(1, 0, 3, 4), V);
    EXPECT_EQ(1, Messages.Count()) << Messages.ToString();

    // A value a part cannot compute is a message, not an exception, and the part reads as 0.
    Messages.Clear();
    // The dots give three parts, 1, ln(0) and 3, so 3 lands in Release and Build stays 0. The same
    // text without a list gives 1.0.0.0.
    EXPECT_NO_THROW(TextToProjectVersion("1.ln(0).3", &Messages, V));
    EXPECT_EQ(Version(1, 0, 3, 0), V);
    EXPECT_EQ(1, Messages.Count()) << Messages.ToString();
}

TEST(ProjectVersionTest, BadTextsNeverEscape) {
    std::string Long;
    // Opens 20000 parentheses and closes none, which would exhaust the stack of a parser that
    // recursed on each without a limit.
    for (int I = 0; I < 10000; ++I) Long += "((1";
    std::string Bytes;
    // 131 is odd and so shares no factor with 256: each run of 256 indexes yields every byte value
    // once, zero included.
    for (int I = 0; I < 2000; ++I) Bytes += static_cast<char>((I * 131 + 7) % 256);
    // The explicit length 3 keeps the zero bytes; built from the literal alone, that string would
    // be empty.
    for (const std::string& Text : {Long, Bytes, std::string(10000, '9'), std::string(10000, '.'),
                                    std::string("\0\0\0", 3), std::string("1.2.3.4") + std::string(5000, '+')}) {
        TParserMessages Messages;
        TProjectVersion V;
        EXPECT_NO_THROW(TextToProjectVersion(Text, &Messages, V));
        EXPECT_NO_THROW(TextToProjectVersion(Text, nullptr, V));
    }
}

TEST(ProjectVersionTest, Text) {
    EXPECT_EQ("1.2.3.4", ProjectVersionToText(Version(1, 2, 3, 4)));
    EXPECT_EQ("1.2.0.0", ProjectVersionToText(Version(1, 2, 0, 0)));
    EXPECT_EQ("0.0.0.1", ProjectVersionToText(Version(0, 0, 0, 1)));
    // Only a version with all parts 0 is written as "N/A"; a 0 beside a nonzero part is written as
    // a digit.
    EXPECT_EQ("N/A", ProjectVersionToText(Version(0, 0, 0, 0)));
    EXPECT_EQ("2.0.0.0 beta", ProjectVersionToText(Version(2, 0, 0, 0, vsBeta)));
    EXPECT_EQ("2.0.0.0 alpha", ProjectVersionToText(Version(2, 0, 0, 0, vsAlpha)));
    EXPECT_EQ("2147483647.0.0.0", ProjectVersionToText(Version(2147483647, 0, 0, 0)));
    // The written beta reads back as the same numbers, without the suffix.
    EXPECT_EQ(Version(2, 1, 0, 5), TextToProjectVersion(ProjectVersionToText(Version(2, 1, 0, 5, vsBeta))));
    EXPECT_TRUE(IsEmptyVersion(TextToProjectVersion(ProjectVersionToText(TProjectVersion{}))));
}

TEST(ProjectVersionTest, Comparison) {
    struct TCase {
        const char* A;
        const char* B;
        int Expected;
    };
    const TCase Cases[] = {
        {"1.10.0.0", "1.9.9.9", 1},  {"1.9.9.9", "1.10.0.0", -1},
        {"2.0.0.0++", "2.0.0.0", 0}, {"1.0.0.1", "1.0.0.2", -1},
        {"1.2", "1.2.0.0", 0},       {"N/A", "", 0},
        {"0.0.0.1", "N/A", 1},       {"?", "1", -1},
        {"2", "1.99.99.99", 1},      {"1.2.3.4", "1.2.4.0", -1},
    };
    for (const TCase& C : Cases) EXPECT_EQ(C.Expected, CompareVersionTexts(C.A, C.B)) << C.A << " vs " << C.B;
    EXPECT_EQ(0, CompareProjectVersions(Version(2, 0, 0, 0, vsBeta), Version(2, 0, 0, 0)));
}

TEST(ProjectVersionTest, SubVersionsByIndex) {
    TProjectVersion V = Version(1, 2, 3, 4);
    for (std::size_t I = 0; I < SubVersionCount; ++I) EXPECT_EQ(static_cast<S4>(I + 1), V.SubVersion(I));
    // SubVersion returns a reference, so the assignment changes Build itself.
    V.SubVersion(3) = 40;
    EXPECT_EQ(40, V.Build);
    EXPECT_THROW(V.SubVersion(4), std::out_of_range);
    EXPECT_TRUE(IsEmptyVersion(TProjectVersion{}));
    EXPECT_FALSE(IsEmptyVersion(Version(0, 0, 0, 1)));
}

// A published text is read whole: what the lenient reading would take for another version fails.
TEST(ProjectVersionTest, WholeVersionsAndTheirProblems) {
    struct TCase {
        const char* Text;
        TProjectVersion Expected; // when Problem is empty
        const char* Problem;
    };
    // Blanks and line ends around the text are ignored, but a line break inside it is a problem
    // and is shown as a blank. After four parts one plus sign is dropped and two mean beta, while
    // "1.2++" with its two parts is refused. Digits end a part, so "0x10" reads 0 and then stops
    // at "x10", and "1+1" is not computed as it would be in the lenient reading.
    const TCase Cases[] = {
        {"1.2.3.4", Version(1, 2, 3, 4), ""},
        {" 1.2.3.4 \r\n\r\n", Version(1, 2, 3, 4), ""},
        {"\t1.2\n", Version(1, 2, 0, 0), ""},
        {"1.2.3.4+", Version(1, 2, 3, 4), ""},
        {"1.2.3.4++", Version(1, 2, 3, 4, vsBeta), ""},
        {"2147483647.0.0.1", Version(2147483647, 0, 0, 1), ""},
        {"007.1", Version(7, 1, 0, 0), ""},
        {"", {}, "it is empty"},
        {" \r\n", {}, "it is empty"},
        {"1.5.0.99999999999", {}, "part 4 is larger than 2147483647"},
        {"1.99999999999.0.0", {}, "part 2 is larger than 2147483647"},
        {"2147483648", {}, "part 1 is larger than 2147483647"},
        {"1.6.0.0.7", {}, "it has more than four parts"},
        {"1, 6, 0, 0", {}, "', 6, 0, 0' follows the version"},
        {"1+1.0.0.0", {}, "'+1.0.0.0' follows the version"},
        {"1.2.3.4 beta", {}, "' beta' follows the version"},
        {"1.2.3.4+++", {}, "'+++' follows the version"},
        {"1.2.3.4\n5", {}, "' 5' follows the version"},
        {"1..2", {}, "part 2 is not a number"},
        {"1.2.", {}, "part 3 is not a number"},
        {"v1.2", {}, "part 1 is not a number"},
        {"-1", {}, "part 1 is not a number"},
        {"N/A", {}, "part 1 is not a number"},
        {"0x10", {}, "'x10' follows the version"},
        {"1.2++", {}, "'++' follows the version"},
        {"0.0.0.0", {}, "every part is 0"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        // Both outputs start with leftovers: a failure must reset the version to zeros, and a
        // success must empty the problem text.
        TProjectVersion Read = Version(9, 9, 9, 9);
        std::string Problem = "stale";
        const bool Whole = ReadWholeProjectVersion(C.Text, Read, Problem);
        EXPECT_EQ(Problem, C.Problem);
        EXPECT_EQ(Whole, std::string(C.Problem).empty());
        // Comparing the spelled-out form makes the suffix count along with the numbers.
        EXPECT_EQ(Show(Read), Show(C.Expected));
    }
}

} // namespace
