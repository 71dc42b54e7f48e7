/*
 * Pins down which texts a TTextFilter accepts, when it reports a change and how it normalises
 * text. The matching rules sit in one table, and each row is run on a fresh filter. The other
 * tests use one filter from start to end, so a later check depends on the settings made before it.
 * The last test also changes ICU's default locale, which the whole process shares, and puts it
 * back when done.
 */
#include "controls/uTextFilter.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace {

// The three flags feed the filter's option setters. Whole words has no column here; the test after
// the table shows that switching it on leaves its two matches alone.
struct FilterCase {
    const char* Pattern;
    const char* Text;
    bool IgnoreCase;
    bool IgnoreMarks;
    bool Intelligent;
    bool Accepted;
};

// In the first row each letter meets the start of a further word of "this is my pen", while "a b
// c" fails on "ab bc" because no third word is left for the c. Spaces count too: two in the
// pattern need two in the text. An empty pattern accepts everything tried in intelligent mode, yet
// rejects "anything" without it.
const FilterCase FilterCases[] = {
    // word beginnings, inside the text, the order of words
    {"t i m p", "this is my pen", true, true, true, true},
    {"IS MY", "this is my pen", true, true, true, true},
    {"pen this", "this is my pen", true, true, true, false},
    {"a b c", "ab bc", true, true, true, false},
    {"t  i", "this  is", true, true, true, true},
    {"t  i", "this is", true, true, true, false},
    // one character: only the first one counts
    {"p", "this is my pen", true, true, true, false},
    {"T", "this is my pen", true, true, true, true},
    {"p", "", true, true, true, false},
    // without the intelligent mode only the beginning counts
    {"this", "this is my pen", true, true, false, true},
    {"pen", "this is my pen", true, true, false, false},
    {"t i m p", "this is my pen", true, true, false, false},
    // empty pattern
    {"", "anything", true, true, true, true},
    {"", "", true, true, true, true},
    {"", "anything", true, true, false, false},
    // letter case
    {"this", "This is my pen", false, true, true, false},
    {"this", "This is my pen", false, true, false, false},
    {"This", "This is my pen", false, true, false, true},
    {"žluť", "ŽLUŤOUČKÝ KŮŇ", true, false, true, true},
    {"мир", "МИР", true, true, true, true},
    // diacritic marks of windows-1250 and beyond
    {"cern", "Černý kůň", true, true, true, true},
    {"cern", "Černý kůň", true, false, true, false},
    {"kun", "Černý kůň", true, true, true, true},
    {"zlu", "žluťoučký", true, true, false, true},
    {"c", "Černý", true, true, true, true},
    {"č", "Černý", true, true, true, true},
    {"č", "Černý", true, false, true, true},
    {"ý", "Černý", true, false, true, false},
    {"nino", "El Niño", true, true, true, true},
    {"creme", "Crème brûlée", true, true, true, true},
    // characters outside windows-1250 keep their identity
    {"мир", "дом", true, true, true, false},
    {"日本", "日本語", true, true, true, true},
    {"中", "日本語", true, true, true, false},
};

TEST(TextFilter, AcceptsByTheCaseTable) {
    for (const FilterCase& C : FilterCases) {
        TTextFilter Filter;
        Filter.SetPattern(C.Pattern);
        Filter.SetIgnoreCaseSensitive(C.IgnoreCase);
        Filter.SetIgnoreDiacriticMarks(C.IgnoreMarks);
        Filter.SetIntelligentMode(C.Intelligent);
        // All rows fail on this same statement, so the message spells out the row's pattern, text
        // and options.
        EXPECT_EQ(Filter.Accept(C.Text), C.Accepted)
            << '"' << C.Pattern << "\" on \"" << C.Text << "\" case " << C.IgnoreCase << " marks " << C.IgnoreMarks
            << " intelligent " << C.Intelligent;
    }
}

TEST(TextFilter, DefaultsAndWholeWordsLeaveMatchingAlone) {
    TTextFilter Filter;
    EXPECT_TRUE(Filter.IsEmpty());
    EXPECT_TRUE(Filter.IgnoreCaseSensitive());
    EXPECT_TRUE(Filter.IgnoreDiacriticMarks());
    EXPECT_FALSE(Filter.WholeWords());
    EXPECT_TRUE(Filter.IntelligentMode());
    // Neither "t" nor "i" is a whole word in "this is" or "thin ice", so these matches would be
    // lost if the option took part in matching.
    Filter.SetPattern("t i");
    Filter.SetWholeWords(true);
    EXPECT_TRUE(Filter.WholeWords());
    EXPECT_TRUE(Filter.Accept("this is"));
    EXPECT_TRUE(Filter.Accept("thin ice"));
}

TEST(TextFilter, UpdateFiresOnlyOnChangesAndOnClear) {
    TTextFilter Filter;
    int Updates = 0;
    TObject* Sender = nullptr;
    // The handler counts the calls and keeps the last sender, which must be the filter itself.
    Filter.OnUpdate = [&](TObject* S) {
        ++Updates;
        Sender = S;
    };
    Filter.SetPattern("abc");
    Filter.SetPattern("abc");
    EXPECT_EQ(Updates, 1);
    EXPECT_EQ(Sender, &Filter);
    // These four values are the defaults, so the setters find nothing to change and the count
    // stays at 1.
    Filter.SetIgnoreCaseSensitive(true);
    Filter.SetIgnoreDiacriticMarks(true);
    Filter.SetWholeWords(false);
    Filter.SetIntelligentMode(true);
    EXPECT_EQ(Updates, 1);
    // Now each of the four options really changes, and each one fires on its own: 1 + 4 = 5.
    Filter.SetIgnoreCaseSensitive(false);
    Filter.SetIgnoreDiacriticMarks(false);
    Filter.SetWholeWords(true);
    Filter.SetIntelligentMode(false);
    EXPECT_EQ(Updates, 5);
    // Clear puts the pattern and all four options back, but reports it as a single update: 5 + 1 =
    // 6.
    Filter.Clear();
    EXPECT_EQ(Updates, 6);
    EXPECT_TRUE(Filter.IsEmpty());
    EXPECT_TRUE(Filter.IgnoreCaseSensitive());
    EXPECT_TRUE(Filter.IgnoreDiacriticMarks());
    EXPECT_FALSE(Filter.WholeWords());
    EXPECT_TRUE(Filter.IntelligentMode());
}

TEST(TextFilter, NormalisedForm) {
    TTextFilter Filter;
    // Both options are on at first, giving capitals without marks. They are then switched off one
    // after the other, so the case comes back first and the marks second.
    EXPECT_EQ(Filter.NormalizeText("Příliš žluťoučký kůň"), "PRILIS ZLUTOUCKY KUN");
    Filter.SetIgnoreCaseSensitive(false);
    EXPECT_EQ(Filter.NormalizeText("Příliš žluťoučký kůň"), "Prilis zlutoucky kun");
    Filter.SetIgnoreDiacriticMarks(false);
    EXPECT_EQ(Filter.NormalizeText("Příliš"), "Příliš");
    // This free function takes no options from the filter. It turns the euro sign into E but
    // leaves ø alone. In the check that follows, the literal is split because a hex escape would
    // otherwise swallow the b as one more digit.
    EXPECT_EQ(RemoveDiacriticMarks("€ dvě Ölfässer, ø"), "E dve Olfasser, ø");
    // bytes that are no UTF-8 stay as they are
    EXPECT_EQ(RemoveDiacriticMarks("a\xFF"
                                   "b"),
              "a\xFF"
              "b");
}

} // namespace

namespace {

// The normalised pattern is kept between calls but made again for a new
// pattern, new options or a locale whose capitals differ.
TEST(TextFilter, KeptPatternFollowsPatternOptionsAndLocale) {
    // A failed ASSERT in here leaves the lambda and not the test, so the steps after the call
    // still run.
    auto SetLocale = [](const char* Name) {
        UErrorCode Status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(Name), Status);
        ASSERT_TRUE(U_SUCCESS(Status));
    };
    const icu::Locale Before = icu::Locale::getDefault();
    TTextFilter Filter;
    SetLocale("en_US");
    Filter.SetPattern("ix");
    EXPECT_TRUE(Filter.Accept("IX"));
    SetLocale("tr_TR"); // "i" becomes a capital I with a dot
    EXPECT_FALSE(Filter.Accept("IX"));
    EXPECT_TRUE(Filter.Accept("ix"));
    SetLocale("en_US");
    EXPECT_TRUE(Filter.Accept("IX"));
    Filter.SetPattern("ox");
    EXPECT_FALSE(Filter.Accept("IX"));
    EXPECT_TRUE(Filter.Accept("OX"));
    Filter.SetIgnoreCaseSensitive(false);
    // Once case matters, the kept capitals "OX" must give way to "ox", which is then found inside
    // "box".
    EXPECT_FALSE(Filter.Accept("OX"));
    EXPECT_TRUE(Filter.Accept("box"));
    // Failed EXPECT checks do not end the test, so the old locale is put back after them as well.
    UErrorCode Status = U_ZERO_ERROR;
    icu::Locale::setDefault(Before, Status);
}

} // namespace
