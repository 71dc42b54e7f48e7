/*
 * Checks the text helpers call by call, mostly with tables of an input and the result expected for
 * it. Positions in these helpers count bytes from 1, and 0 means not found or outside the text.
 * The readers and parsers take an index by reference and move it past what they used, so one call
 * goes on where the last one stopped. Other helpers either return a new text or change the one
 * they are given. The last tests cover lookup tables, a hash over UTF-16 units and the UTF-8
 * decoding of malformed bytes.
 */
#include "base/uStrings.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FindFrom, SearchesUpAndDownWithClampedBounds) {
    struct Case {
        std::string_view Sub, Text;
        int From, To, Expected;
    };
    // A From above To searches downwards: from 4 to 1 the "b" at 4 is met first, from 3 to 1 the
    // one at 2. Bounds outside the text are clamped, so -5 to 99 searches all of "abcb". An empty
    // Sub, or one longer than the text, gives 0.
    const Case Cases[] = {
        {"b", "abcb", 4, 1, 4},  {"b", "abcb", 3, 1, 2}, {"b", "abcb", 1, 4, 2},   {"b", "abcb", 3, 3, 0},
        {"b", "", 1, 1, 0},      {"", "abc", 1, 3, 0},   {"abcd", "abc", 1, 3, 0}, {"cb", "abcb", -5, 99, 3},
        {"b", "abcb", 99, 0, 4}, {"x", "abcb", 1, 4, 0},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(FindFrom(C.Sub, C.Text, C.From, C.To), C.Expected) << C.Sub << " in " << C.Text << " " << C.From;
    // Without To the search runs up to the end of the text.
    EXPECT_EQ(FindFrom("b", "abcb", 3), 4);
    // Byte positions: a multi-byte character before the match moves it by its byte count.
    EXPECT_EQ(FindFrom("x", "\xC3\xA9x", 1), 3);
}

TEST(ReadAtIndex, UntilCharAndLines) {
    // Index ends behind the separator, so "a" moves it from 1 to 3. The last piece has no
    // separator but is counted as if one followed: "b" at 3 leaves 5, which is the size plus 2.
    // From there each read gives an empty text and Index stays.
    int Index = 1;
    EXPECT_EQ(ReadUntilChar("a;b", Index, ';'), "a");
    EXPECT_EQ(Index, 3);
    EXPECT_EQ(ReadUntilChar("a;b", Index, ';'), "b");
    EXPECT_EQ(Index, 5);
    EXPECT_EQ(ReadUntilChar("a;b", Index, ';'), "");
    EXPECT_EQ(Index, 5);

    const std::string Text = "a\r\nb\nc";
    std::vector<std::string> Lines;
    // The loop ends only because reading the last line, which has no line end, also moves Index
    // beyond the size. CR LF must be taken as one line end, or an empty line would appear between
    // "a" and "b".
    Index = 1;
    while (Index <= static_cast<int>(Text.size())) Lines.push_back(ReadTextLine(Text, Index));
    EXPECT_EQ(Lines, (std::vector<std::string>{"a", "b", "c"}));

    // LF CR counts as two line ends; a lone CR is one.
    const std::string Mixed = "a\n\rb\rc";
    Lines.clear();
    Index = 1;
    while (Index <= static_cast<int>(Mixed.size())) Lines.push_back(ReadTextLine(Mixed, Index));
    EXPECT_EQ(Lines, (std::vector<std::string>{"a", "", "b", "c"}));
}

TEST(ParseIntAt, SignsBlanksAndWrapping) {
    struct Case {
        std::string_view Text;
        S4 Value;
        int EndIndex;
    };
    // Blanks and any run of signs come before the digits, and each minus flips the sign: "--12" is
    // 12 and "-+-7" is 7. EndIndex is the first byte not used, here the "x" at 7. A lone "+" is
    // used up although no digit follows. 4294967297 is 2^32 + 1 and wraps to 1.
    const Case Cases[] = {
        {"  --12x", 12, 7}, {" -+-7", 7, 6}, {"\t-3", -3, 4},       {"x", 0, 1},
        {"", 0, 1},         {"+", 0, 2},     {"4294967297", 1, 11},
    };
    for (const Case& C : Cases) {
        int Index = 1;
        EXPECT_EQ(ParseIntAt(C.Text, Index), C.Value) << C.Text;
        EXPECT_EQ(Index, C.EndIndex) << C.Text;
    }
    int Index = 1;
    // The digits without their sign are one more than INT64_MAX, so this value breaks a parser
    // that builds a positive number in S4-like signed steps and negates it last.
    EXPECT_EQ(ParseInt64At("-9223372036854775808", Index), INT64_MIN);
    EXPECT_EQ(LeadingInteger("  42 apples"), 42);
    EXPECT_EQ(LeadingInteger64("12345678901"), 12345678901LL);
}

TEST(CharAccess, ZeroOutsideTheText) {
    EXPECT_EQ(CharAtOrZero("ab", 0), '\0');
    EXPECT_EQ(CharAtOrZero("ab", 2), 'b');
    EXPECT_EQ(CharAtOrZero("ab", 3), '\0');
    EXPECT_EQ(FirstChar(""), '\0');
    EXPECT_EQ(LastChar("xyz"), 'z');
    // The first argument is the beginning looked for, the second the text. An empty beginning fits
    // every text, and case counts.
    EXPECT_TRUE(BeginsWith("", "abc"));
    EXPECT_TRUE(BeginsWith("ab", "abc"));
    EXPECT_FALSE(BeginsWith("abcd", "abc"));
    EXPECT_FALSE(BeginsWith("A", "abc"));
}

TEST(ChangeTexts, TrimsQuotesAndDrops) {
    EXPECT_EQ(TrimWhiteF("\f\f"), "\f\f");
    // The length is given because the text holds zero bytes; without it the string would end
    // before the "x". Zero bytes are trimmed like blanks, while the form feeds above are kept.
    EXPECT_EQ(TrimWhiteF(std::string(" \t\r\n\v\0x\0 ", 9)), "x");
    std::string Zeros = "1.500";
    TrimRightChar(Zeros, '0');
    EXPECT_EQ(Zeros, "1.5");
    std::string Set = "--a-b--";
    // The set functions change their argument in place and only at one end, so the dash between
    // "a" and "b" stays.
    TrimLeftSet(Set, MakeCharSet("-"));
    EXPECT_EQ(Set, "a-b--");
    TrimRightSet(Set, MakeCharSet("-"));
    EXPECT_EQ(Set, "a-b");

    EXPECT_EQ(UnquoteTextF("\"a\""), "a");
    EXPECT_EQ(UnquoteTextF("\"a"), "a");
    EXPECT_EQ(UnquoteTextF("a\""), "a");
    // A lone quote is both the first and the last character and must be removed only once.
    EXPECT_EQ(UnquoteTextF("\""), "");
    EXPECT_EQ(QuoteText("a b"), "\"a b\"");
    EXPECT_EQ(RemoveCharF("a-b-c", '-'), "abc");
    EXPECT_EQ(DropFirstChars("abc", 2), "c");
    EXPECT_EQ(DropFirstChars("abc", 5), "");
    EXPECT_EQ(DropLastChars("abc", 1), "ab");
    EXPECT_EQ(DropLastChars("abc", 3), "");
    // An empty path stays empty: a separator added to it would turn it into the root directory.
    EXPECT_EQ(EnsureTrailingBackslashF(""), "");
    EXPECT_EQ(EnsureTrailingBackslashF("/a"), "/a/");
    EXPECT_EQ(EnsureTrailingBackslashF("/a/"), "/a/");
}

TEST(ReplaceAll, InsertedTextIsNotSearchedAgain) {
    // Searching the inserted text again would never end here, since each "aa" contains another
    // "a".
    EXPECT_EQ(ReplaceAllF("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAllF("a, b, c", ", ", "."), "a.b.c");
    // An empty search text would match at every position, so it leaves the text as it is.
    EXPECT_EQ(ReplaceAllF("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAllF("abab", "ab", ""), "");
}

TEST(ReplaceMultiple, OnePassEarlierListEntryWins) {
    struct Case {
        std::string Text;
        std::vector<std::string> Finds, Replaces;
        std::string Expected;
    };
    // Finds and Replaces belong together by position. In "aab" the match begun at the first "a"
    // fails at the second one, which is not tried as a new beginning, so "ab" is missed.
    const Case Cases[] = {
        {"%1 and %2", {"%1", "%2"}, {"one", "two"}, "one and two"},
        {"a<b>c", {"<", ">"}, {"", ""}, "abc"},
        // Inserted text is not searched.
        {"ab", {"a", "b"}, {"b", "a"}, "ba"},
        // Both end on the same character: the earlier one wins.
        {"xab", {"ab", "b"}, {"1", "2"}, "x1"},
        {"xab", {"b", "ab"}, {"2", "1"}, "xa2"},
        // An occurrence overlapping a failed partial match is not found.
        {"aab", {"ab"}, {"X"}, "aab"},
        {"", {"a"}, {"b"}, ""},
    };
    for (const Case& C : Cases) {
        // The replacement works in place, so it gets a copy and the table keeps the input for the
        // failure message.
        std::string Text = C.Text;
        ReplaceMultiple(Text, C.Finds, C.Replaces);
        EXPECT_EQ(Text, C.Expected) << C.Text;
    }
    std::string Name = "a:b*c?";
    const std::vector<std::string> Forbidden{":", "*", "?"};
    RemoveMultiple(Name, Forbidden);
    EXPECT_EQ(Name, "abc");
}

TEST(NameHelpers, CaseAcceleratorsAndComponentNames) {
    EXPECT_EQ(Capitalize("wARNING"), "Warning");
    EXPECT_EQ(Capitalize("x"), "X");
    EXPECT_EQ(Capitalize(""), "");
    // A single ampersand marks the accelerator and goes; a doubled one stands for one real
    // ampersand.
    EXPECT_EQ(StripAccelerator("&File && Edit"), "File & Edit");
    EXPECT_EQ(CamelCaseToWords("LocalOlder"), "Local Older");
    // A capital that follows another capital starts no new word, so "FD" is not split.
    EXPECT_EQ(CamelCaseToWords("FDiagonal"), "FDiagonal");
    struct Case {
        std::string_view In, Out;
    };
    // The underscore before the number goes with it, and also when no digits follow. A name of
    // digits only becomes empty.
    for (const Case& C : {Case{"Edit_12", "Edit"}, Case{"Label3", "Label"}, Case{"Edit_", "Edit"}, Case{"123", ""},
                          Case{"Plain", "Plain"}})
        EXPECT_EQ(StripTrailingNumber(C.In), C.Out) << C.In;
    // The prefix is found in any case. Where only a number would be left, as in "CheckBox2", the
    // prefix stays and the number goes instead.
    for (const Case& C : {Case{"ButtonSave1", "Save1"}, Case{"CheckBox2", "CheckBox"}, Case{"DButtonOk", "Ok"},
                          Case{"editName", "Name"}, Case{"ComboBoxLang", "Lang"}})
        EXPECT_EQ(StripControlPrefix(C.In), C.Out) << C.In;
    // Characters that an identifier cannot hold are dropped. "N" is put in front when the rest
    // starts with a digit or is empty, as with "--".
    for (const Case& C :
         {Case{"3 dogs", "N3dogs"}, Case{"--", "N"}, Case{"_x-y", "_xy"}, Case{"Fatal Error", "FatalError"}})
        EXPECT_EQ(MakeIdentifier(C.In), C.Out) << C.In;
    EXPECT_EQ(PluralSuffix(0), "s");
    EXPECT_EQ(PluralSuffix(-1), "");
    EXPECT_EQ(PluralSuffix(1), "");
    EXPECT_EQ(PluralSuffix(2), "s");
}

TEST(EnumTables, NamesFromIdentifiers) {
    constexpr std::string_view Levels[] = {"mlConfirmation", "mlDebug",      "mlInformation", "mlWarning",
                                           "mlError",        "mlFatalError", "mlNone"};
    // The lower-case prefix is cut off and the words are spaced, so "mlFatalError" gives "Fatal
    // Error". The short table below cuts the prefix but leaves "FileVersion" in one piece.
    EXPECT_EQ(EnumNameTable(Levels),
              (TArrayOfString{"Confirmation", "Debug", "Information", "Warning", "Error", "Fatal Error", "None"}));
    constexpr std::string_view Info[] = {"piFileVersion", "piEMail"};
    EXPECT_EQ(EnumShortNameTable(Info), (TArrayOfString{"FileVersion", "EMail"}));
}

TEST(Tables, DigitValuesAndTexts) {
    EXPECT_EQ(DigitValues['0'], 0);
    EXPECT_EQ(DigitValues['9'], 9);
    EXPECT_EQ(DigitValues['A'], 10);
    EXPECT_EQ(DigitValues['z'], 35);
    // Characters that are no digits also give 0, so a caller cannot tell "-" from "0" by this
    // table alone.
    EXPECT_EQ(DigitValues['-'], 0);
    EXPECT_EQ(DigitValues[0xFF], 0);
    EXPECT_EQ(FalseTrueTexts[1], "true");
    EXPECT_EQ(NoYesTexts[0], "No");
}

TEST(HashString, OnUtf16CodeUnits) {
    EXPECT_EQ(HashString(""), 0u);
    // Each unit is added to 31 times the hash so far: 65 * 31 + 66 = 2081.
    EXPECT_EQ(HashString("AB"), 2081u);
    // U+00E9 is one UTF-16 unit (0xE9) although two UTF-8 bytes.
    EXPECT_EQ(HashString("\xC3\xA9"), 0xE9u);
    // U+1F600 is a surrogate pair D83D DE00.
    EXPECT_EQ(HashString("\xF0\x9F\x98\x80"), 0xD83Du * 31u + 0xDE00u);
    // Invalid bytes count as U+FFFD each.
    EXPECT_EQ(HashString("\xFF"), 0xFFFDu);
    // Wraps in 32 bits without trouble.
    EXPECT_NE(HashString(std::string(1000, 'z')), 0u);
}

TEST(Utf8ToUtf16, RejectsOverlongAndSurrogateForms) {
    EXPECT_EQ(Utf8ToUtf16("a\xC3\xA9"), (std::u16string{u'a', u'\u00E9'}));
    // Every byte of a malformed sequence gives its own U+FFFD. C0 AF is an overlong "/", ED A0 80
    // would be the surrogate D800, and E2 82 is a three-byte form cut short.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), (std::u16string{u'\uFFFD', u'\uFFFD'}));
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), (std::u16string{u'\uFFFD', u'\uFFFD', u'\uFFFD'}));
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), (std::u16string{u'\uFFFD', u'\uFFFD'}));
}
