/*
 * Checks how a parser message list formats, counts and clears its entries, and what it passes to
 * the message window. Each test fills a list, compares the resulting text exactly and then looks
 * at what is left. The number test changes the program-wide format settings and the last test
 * installs a message window hook, so both put that shared state back before they end.
 */
#include "evaluator/uParserMsg.h"

#include "base/uMsg.h"
#include "base/uOutputFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(uParserMsg, LineFormAndJoining) {
    TParserMessages List;
    EXPECT_EQ(List.ToString(), "");
    List.Add(0, 0, 4, 7, "Undeclared identifier 'abc'", mlError);
    List.Add(0, 0, 0, 0, "Compilation terminated; too many errors", mlFatalError);
    EXPECT_EQ(List.Count(), 2);
    EXPECT_EQ(List.ToString(), "[Error] (1, 5..8): Undeclared identifier 'abc'\r\n"
                               "[Fatal Error] (1, 1..1): Compilation terminated; too many errors");
    // The entry "old" shows that ToStrings replaces the array's content instead of appending to
    // it.
    TArrayOfString Lines = {"old"};
    List.ToStrings(Lines);
    EXPECT_EQ(Lines, (TArrayOfString{"[Error] (1, 5..8): Undeclared identifier 'abc'",
                                     "[Fatal Error] (1, 1..1): Compilation terminated; too many errors"}));
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_TRUE(List.Items().empty());
}

// A grouping separator would read as the comma between line and column.
TEST(uParserMsg, NumbersWithoutGrouping) {
    const TFormatSettings Saved = FormatSettings();
    for (const char* Separator : {",", "."}) {
        FormatSettings().ThousandSeparator = Separator;
        FormatSettings().IntegerGroup = 3;
        TParserMessages List;
        // The end column is the largest 32-bit value; adding 1 in 32 bits would wrap to 0, so the
        // expected 4294967296 needs a wider sum.
        List.Add(0, 1233, 1201, 4294967295u, "x", mlWarning);
        EXPECT_EQ(List.ToString(), "[Warning] (1234, 1202..4294967296): x") << Separator;
    }
    FormatSettings() = Saved;
}

struct TShown {
    int Calls = 0;
    std::string Text;
    TArrayOfString Params;
    TMessageLevel Level = mlNone;
};

TEST(uParserMsg, ShowAndClear) {
    TShown Shown;
    SetMessageWindowHook([&Shown](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                                  const TArrayOfString&, U2, std::size_t) {
        ++Shown.Calls;
        Shown.Text = Text;
        Shown.Params = Params;
        Shown.Level = Level;
        return 0;
    });
    TParserMessages List;
    // An empty list must not reach the window at all.
    List.ShowAndClear("a.txt");
    EXPECT_EQ(Shown.Calls, 0);

    List.Add(0, 0, 0, 1, "first", mlError);
    List.ShowAndClear("a.txt");
    EXPECT_EQ(Shown.Calls, 1);
    EXPECT_EQ(Shown.Level, mlError);
    EXPECT_EQ(Shown.Text, "Parsing file %1");
    EXPECT_EQ(Shown.Params, TArrayOfString{"a.txt\n[Error] (1, 1..2): first"});
    EXPECT_EQ(List.Count(), 0);

    List.Add(0, 0, 0, 1, "second", mlError);
    List.ShowAndClear("");
    EXPECT_EQ(Shown.Calls, 2);
    EXPECT_EQ(Shown.Text, "Parsing\n%1");
    EXPECT_EQ(Shown.Params, TArrayOfString{"[Error] (1, 1..2): second"});
    EXPECT_EQ(List.Count(), 0);
    // The hook holds a reference to Shown, so it has to go before Shown leaves scope.
    SetMessageWindowHook({});
}

} // namespace
