/*
 * Checks how text becomes numbers, durations, dates and times, in the machine form (ifIO) and in
 * the user's form (ifDisplay), which follows the global FormatSettings(). For most number parsers
 * a message list decides how problems surface: with one they add a message and return a default or
 * a bound, without one they raise EConvertError. Dates in machine form report to the message
 * window or to a logger and give 0, while dates in the user's form raise. The helper classes swap
 * the global hook and settings for one scope and put them back in their destructors, so they must
 * live as long as the parsing they observe.
 */
#include "evaluator/uInputFormat.h"

#include "base/uLogger.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "evaluator/uParserMsg.h"
#include "evaluator/uVector.h"
#include "tests/support/ProblemTexts.h"

#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>
#include <string>
#include <vector>

namespace {

// Collects what the message routines would show.
class MessageCapture {
public:
    // The hook captures this, so it must not outlive the object. The destructor sets it to nullptr
    // and not to an earlier hook, so two captures must not overlap.
    MessageCapture() {
        SetMessageWindowHook([this](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                                    const TArrayOfString&, U2, std::size_t) {
            Shown.push_back(ReplaceParams(Text, Params));
            Levels.push_back(Level);
            return -1;
        });
    }
    ~MessageCapture() { SetMessageWindowHook(nullptr); }
    std::vector<std::string> Shown;
    std::vector<TMessageLevel> Levels;
};

// Both Add overloads end in the same list; the one with a time drops it, so tests compare only
// text and level.
class CollectingLogger : public TLogger {
public:
    void Add(const std::string& Line, TMessageLevel Level) override { Lines.push_back({Line, Level}); }
    void Add(TDateTime, const std::string& Line, TMessageLevel Level) override { Add(Line, Level); }
    std::vector<std::pair<std::string, TMessageLevel>> Lines;
};

// Pins the user's form for a test and restores it afterwards.
class SettingsScope {
public:
    // Saved is initialised before the body runs, so it holds the old settings and not the new
    // ones.
    explicit SettingsScope(const TFormatSettings& Settings) : Saved(FormatSettings()) { FormatSettings() = Settings; }
    ~SettingsScope() { FormatSettings() = Saved; }

private:
    TFormatSettings Saved;
};

TFormatSettings GermanSettings() {
    TFormatSettings S;
    S.DecimalSeparator = ",";
    S.ThousandSeparator = ".";
    S.ShortDateFormat = "%d.%m.%Y";
    S.DateSeparator = ".";
    S.LongTimeFormat = "%H:%M:%S";
    return S;
}

// Separators keep the defaults of TFormatSettings; only the month-first date and the 12-hour clock
// with its AM/PM mark differ.
TFormatSettings AmericanSettings() {
    TFormatSettings S;
    S.ShortDateFormat = "%m/%d/%Y";
    S.LongTimeFormat = "%I:%M:%S %p";
    return S;
}

constexpr TDateTime Dec31_2020 = 44196; // days since 1899-12-30

// Numbers -------------------------------------------------------------------

TEST(InputFormatTest, ExtendedWithMessageList) {
    struct TCase {
        const char* Text;
        Extended Expected;
        const char* Message; // the one message expected ("" for any text), or nullptr for none
    };
    // The range is 0..10 and the default 5. A value outside goes to the nearer bound with a
    // message, so "20" gives 10, while blank text gives 5 silently. MIN and max name the bounds in
    // either case. "1/0" ends at the upper bound and not at the default.
    const TCase Cases[] = {
        {"2*3", 6, nullptr},
        {"20", 10, "Value 20 out of range 0..10"},
        {"-1", 0, "Value -1 out of range 0..10"},
        {"", 5, nullptr},
        {"   ", 5, nullptr},
        {"MIN", 0, nullptr},
        {"max", 10, nullptr},
        {"x", 5, "Expression has no value."}, // no value reads as a text that does not parse
        {"1/0", 10, ""},
        {"7 mod 4", 3, nullptr},
    };
    for (const TCase& C : Cases) {
        TParserMessages Messages;
        EXPECT_EQ(C.Expected, ParseExtended(C.Text, ifIO, 0, 5, 10, &Messages)) << C.Text;
        if (C.Message) {
            // ASSERT and not EXPECT, because Messages[0] below needs an entry.
            ASSERT_EQ(1, Messages.Count()) << C.Text << ": " << Messages.ToString();
            if (*C.Message) {
                EXPECT_EQ(C.Message, Messages[0].Text) << C.Text;
            }
        } else {
            EXPECT_EQ(0, Messages.Count()) << C.Text << ": " << Messages.ToString();
        }
    }
}

TEST(InputFormatTest, ExtendedWithoutListRaisesWithTheMessagesText) {
    try {
        ParseExtended("1+", ifIO, 0, 0, 10);
        FAIL() << "no exception";
    } catch (const EConvertError& E) {
        // The position is column 3, just past the two characters of "1+", where the missing
        // operand was expected.
        EXPECT_STREQ("[Error] (1, 3..3): Expression expected but '' found", E.what());
    }
    // Without a list a value out of range raises as well; it is not moved to the bound as in the
    // test above.
    EXPECT_THROW(ParseExtended("20", ifIO, 0, 0, 10), EConvertError);
    EXPECT_THROW(ParseExtended("abc", ifIO, 0, 0, 10), EConvertError);
    EXPECT_EQ(4, ParseExtended("4", ifIO, 0, 0, 10));
}

TEST(InputFormatTest, TextAfterTheExpression) {
    // Without a list the leftover is no problem and nothing is written anywhere.
    EXPECT_EQ(4, ParseExtended("4 beta", ifIO, 0, 0, 10));
    EXPECT_EQ(4, ParseExtended("4)", ifIO, 0, 0, 10));
    // A caller's list receives the final check of the parser.
    TParserMessages Messages;
    EXPECT_EQ(4, ParseExtended("4 beta", ifIO, 0, 0, 10, &Messages));
    ASSERT_EQ(1, Messages.Count());
    EXPECT_EQ("Line too long, unused chars", Messages[0].Text);
}

// Texts whose value cannot be computed, or that give none, read as texts that do
// not parse: with a list a message and the default, without one a conversion error.
TEST(InputFormatTest, ValuesThatCannotBeComputedAreProblemsOfTheText) {
    for (const test::TProblemText& C : test::ProblemTexts) {
        SCOPED_TRACE(C.Text);
        TParserMessages Messages;
        // The default 180 lies well inside the range, so getting it back shows that the default
        // was used and not a bound.
        EXPECT_EQ(180, ParseExtended(C.Text, ifDisplay, 0, 180, 2147483647, &Messages));
        ASSERT_EQ(1, Messages.Count()) << Messages.ToString();
        EXPECT_EQ(C.Message, Messages[0].Text);
        EXPECT_EQ(mlError, Messages[0].MsgType);
        // Messages pile up across calls, so the list is emptied before the next count.
        Messages.Clear();
        EXPECT_EQ(5, ParseInteger(C.Text, ifIO, 0, 5, 10, 1, &Messages));
        EXPECT_EQ(1, Messages.Count());
        try {
            ParseExtended(C.Text, ifIO, 0, 0, 10);
            // ADD_FAILURE lets the loop go on with the remaining texts, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& E) {
            EXPECT_NE(std::string(E.what()).find(C.Message), std::string::npos) << E.what();
        }
    }
}

TEST(InputFormatTest, IntegersWithDenominator) {
    struct TCase {
        const char* Text;
        S4 Min, Def, Max, Denominator;
        S4 Expected;
        int MessageCount;
    };
    // The value is multiplied by the denominator, then rounded, with halves going to the even
    // neighbour: 1.26 * 10 = 12.6 gives 13, 1.25 * 10 = 12.5 gives 12, and 3.5 gives 4. Min, Def
    // and Max are already in scaled units, so an empty text with default 15 gives 15 and not 150,
    // and "11" becomes 110 and is cut to 100.
    const TCase Cases[] = {
        {"1.26", 0, 0, 100, 10, 13, 0},
        {"1.25", 0, 0, 100, 10, 12, 0},
        {"1.5", 0, 0, 100, 10, 15, 0},
        {"42", 0, 7, 100, 1, 42, 0},
        {"", 0, 7, 100, 1, 7, 0},
        {"", 0, 15, 100, 10, 15, 0},
        {"2.5", 0, 0, 100, 1, 2, 0},
        {"3.5", 0, 0, 100, 1, 4, 0},
        {"11", 0, 0, 100, 10, 100, 1},
        {"-5", -10, 0, 10, 1, -5, 0},
        {"max", -10, 0, 10, 1, 10, 0},
        {"min", INT32_MIN, 0, INT32_MAX, 1, INT32_MIN, 0},
        {"1e20", INT32_MIN, 0, INT32_MAX, 1, INT32_MAX, 1},
        {"7", 0, 0, 100, 0, 7, 0}, // a scale of 0 counts as 1
    };
    for (const TCase& C : Cases) {
        TParserMessages Messages;
        EXPECT_EQ(C.Expected, ParseInteger(C.Text, ifIO, C.Min, C.Def, C.Max, C.Denominator, &Messages)) << C.Text;
        EXPECT_EQ(C.MessageCount, Messages.Count()) << C.Text << ": " << Messages.ToString();
    }
}

TEST(InputFormatTest, CardinalInt64AndByte) {
    TParserMessages Messages;
    EXPECT_EQ(0u, ParseCardinal("-1", ifIO, 0, 5, 100, 1, &Messages));
    EXPECT_EQ(1, Messages.Count());
    Messages.Clear();
    // This bound is above INT32_MAX, so it would be lost if the value passed through a signed
    // 32-bit integer on the way.
    EXPECT_EQ(4294967295u, ParseCardinal("max", ifIO, 0, 5, 4294967295u, 1, &Messages));
    EXPECT_EQ(4000000000u, ParseCardinal("4000000000", ifIO, 0, 5, 4294967295u, 1, &Messages));
    EXPECT_EQ(0, Messages.Count());

    // INT64_MAX needs 63 significant bits. A double in between would round it up to 2^63, which no
    // longer fits.
    EXPECT_EQ(INT64_MAX, ParseInt64("max", ifIO, INT64_MIN, 0, INT64_MAX, 1, &Messages));
    EXPECT_EQ(INT64_MIN, ParseInt64("min", ifIO, INT64_MIN, 0, INT64_MAX, 1, &Messages));
    EXPECT_EQ(1234567890123LL, ParseInt64("1234567890123", ifIO, INT64_MIN, 0, INT64_MAX, 1, &Messages));
    EXPECT_EQ(15LL, ParseInt64("1.5", ifIO, 0, 0, 1000, 10, &Messages));
    EXPECT_EQ(INT64_MIN, ParseInt64("-1e30", ifIO, INT64_MIN, 0, INT64_MAX, 1, &Messages));
    // The list was still empty before the Int64 calls, so this one message belongs to "-1e30" and
    // the four calls before it added none.
    EXPECT_EQ(1, Messages.Count());

    Messages.Clear();
    // ParseByte takes no bounds; its range is fixed at 0..255, and the 9 is the default. "$"
    // introduces a hexadecimal number, so "$10" below is 16.
    EXPECT_EQ(255, ParseByte("300", ifIO, 9, &Messages));
    ASSERT_EQ(1, Messages.Count());
    EXPECT_EQ("Value 300 out of range 0..255", Messages[0].Text);
    EXPECT_EQ(9, ParseByte("", ifIO, 9, &Messages));
    EXPECT_EQ(16, ParseByte("$10", ifIO, 9, &Messages));
    EXPECT_THROW(ParseByte("300", ifIO, 9), EConvertError);
}

TEST(InputFormatTest, UserSeparators) {
    SettingsScope Scope(GermanSettings());
    TParserMessages Messages;
    EXPECT_EQ(1.5L, ParseExtended("1,5", ifDisplay, 0, 0, 10, &Messages));
    EXPECT_EQ(3, ParseExtended("2*1,5", ifDisplay, 0, 0, 10, &Messages));
    // The user's comma and the denominator work together: 1,5 * 10 = 15.
    EXPECT_EQ(15, ParseInteger("1,5", ifDisplay, 0, 0, 100, 10, &Messages));
    EXPECT_EQ(0, Messages.Count()) << Messages.ToString();
    // The machine form keeps "." whatever the user's settings are.
    EXPECT_EQ(1.5L, ParseExtended("1.5", ifIO, 0, 0, 10, &Messages));
    // Arguments are separated by ";". Followed by a parenthesis, max is the function and gives 2;
    // as the name of the bound it would give 10.
    EXPECT_EQ(2, ParseExtended("max(1; 2)", ifIO, 0, 0, 10, &Messages));
}

TEST(InputFormatTest, Durations) {
    struct TCase {
        const char* Text;
        U4 Min, Def, Max;
        U4 Expected;
        int MessageCount;
    };
    // The results are milliseconds. Fields count from the right as seconds, minutes, hours and
    // days, so "1:2:3:4" is 86400 + 7200 + 180 + 4 = 93784 s, and a lone number is seconds, so
    // "1.5" is 1500. An empty text gives 0 even where the default is 7. Values outside the range
    // go to the nearer bound with one message.
    const TCase Cases[] = {
        {"1:30", 0, 0, 100000000, 90000, 0},
        {"2:00:00", 0, 0, 100000000, 7200000, 0},
        {"1 :30", 0, 0, 100000000, 90000, 0},
        {"1.5", 0, 0, 100000000, 1500, 0},
        {"", 0, 7, 100000000, 0, 0},
        {"1:30", 0, 0, 60000, 60000, 1},
        {"1:30", 100000, 0, 200000, 100000, 1},
        {"1:30 x", 0, 0, 100000000, 90000, 1},
        {"1:2:3:4", 0, 0, 4294967295u, 93784000, 0},
        {"1 : 2 : 3 : 4", 0, 0, 4294967295u, 93784000, 0},
        {"2:00:00:00", 0, 0, 4294967295u, 172800000, 0},
        {"3000000", 0, 0, 4294967295u, 3000000000u, 0},
        {"1e10", 0, 0, 4294967295u, 4294967295u, 1},
    };
    for (const TCase& C : Cases) {
        TParserMessages Messages;
        EXPECT_EQ(C.Expected, ParseMsTime(C.Text, C.Min, C.Def, C.Max, ifIO, &Messages)) << C.Text;
        EXPECT_EQ(C.MessageCount, Messages.Count()) << C.Text << ": " << Messages.ToString();
        // Unlike ParseExtended, ParseMsTime does not raise without a list: the same bounded value
        // comes back, only without a message.
        EXPECT_EQ(C.Expected, ParseMsTime(C.Text, C.Min, C.Def, C.Max, ifIO)) << C.Text;
    }
    TParserMessages Messages;
    ParseMsTime("1:30 x", 0, 0, 100000000, ifIO, &Messages);
    ASSERT_EQ(1, Messages.Count());
    EXPECT_EQ("Line too long, unused chars", Messages[0].Text);
}

TEST(InputFormatTest, BadTextNeverCrashes) {
    std::string Long;
    // A chain of 5000 additions plus a last 1 gives 5001, so a long text must be evaluated to its
    // end.
    for (int I = 0; I < 5000; ++I) Long += "1+";
    Long += "1";
    EXPECT_EQ(5001, ParseExtended(Long, ifIO, 0, 0, 1e9, nullptr));
    // Nested parentheses that are never closed test the depth of the parser: it has to end with a
    // message and not run out of stack.
    std::string Deep(10000, '(');
    TParserMessages Messages;
    EXPECT_NO_THROW(ParseExtended(Deep, ifIO, 0, 3, 10, &Messages));
    EXPECT_GT(Messages.Count(), 0);
    std::string Bytes;
    // 37 is odd and so shares no factor with 256; the products therefore visit each byte value
    // from 1 to 255 once, in scattered order, and no zero byte gets in.
    for (int I = 1; I < 256; ++I) Bytes += static_cast<char>(I * 37 % 256 ? I * 37 % 256 : 1);
    Messages.Clear();
    S4 Value = -1;
    EXPECT_NO_THROW(Value = ParseInteger(Bytes, ifIO, 0, 0, 10, 1, &Messages));
    EXPECT_GE(Value, 0);
    EXPECT_LE(Value, 10);
    EXPECT_GT(Messages.Count(), 0);
    // Without a list this text may raise or give a value. Both are accepted, but a value must lie
    // in the range.
    try {
        Value = ParseInteger(Bytes, ifIO, 0, 0, 10);
        EXPECT_GE(Value, 0);
        EXPECT_LE(Value, 10);
    } catch (const EConvertError&) {}
}

// Dates and times -----------------------------------------------------------

TEST(InputFormatTest, MachineDates) {
    struct TCase {
        const char* Text;
        TDateTime Expected;
    };
    // The order of the parts follows from the separators and the length. In the six-digit form the
    // years split at 30: "291231" is 2029, 3287 days after the end of 2020, and "301231" is 1930.
    // With separators a short year is taken as it stands, so "3-1-1" is the year 3. Month 62 reads
    // as 12. The last three texts give 0 without a report.
    const TCase Cases[] = {
        {"12/31/2020", Dec31_2020},
        {"2020-12-31", Dec31_2020},
        {"2020:12:31", Dec31_2020},
        {"31.12.2020", Dec31_2020},
        {"201231", Dec31_2020},
        {"20201231", Dec31_2020},
        {"2020-62-31", Dec31_2020},
        {"291231", Dec31_2020 + 3287},
        {"301231", 11323},
        {"1899-12-30", 0},
        {"1900-01-01", 2},
        {"1900-03-01", 61},
        {"2000-02-29", 36585},
        {"3-1-1", -692863},
        {"", 0},
        {"hello", 0},
        {"1234567", 0},
    };
    MessageCapture Capture;
    for (const TCase& C : Cases) EXPECT_EQ(C.Expected, ParseDate(C.Text, ifIO)) << C.Text;
    EXPECT_TRUE(Capture.Shown.empty());
}

TEST(InputFormatTest, InvalidMachineDatesAreReported) {
    MessageCapture Capture;
    // "abcdef" has the length of a six-digit date and is reported, whereas "hello" in the test
    // above is passed over silently.
    for (const char* Text : {"2020-13-01", "2021-02-29", "0-01-01", "10000-01-01", "2020-12-32", "abcdef"})
        EXPECT_EQ(0, ParseDate(Text, ifIO)) << Text;
    ASSERT_EQ(6u, Capture.Shown.size());
    EXPECT_EQ("Invalid date '2020-13-01'.", Capture.Shown[0]);
    EXPECT_EQ(mlError, Capture.Levels[0]);

    CollectingLogger Logger;
    // With a logger the report goes there as a warning instead of to the window as an error; the
    // window's count stays at six, as checked below.
    EXPECT_EQ(0, ParseDate("2020-13-01", ifIO, &Logger));
    ASSERT_EQ(1u, Logger.Lines.size());
    EXPECT_EQ("Invalid date '2020-13-01'.", Logger.Lines[0].first);
    EXPECT_EQ(mlWarning, Logger.Lines[0].second);
    EXPECT_EQ(6u, Capture.Shown.size());
}

TEST(InputFormatTest, MachineTimes) {
    struct TCase {
        const char* Text;
        S4 Ms;
    };
    // Fractions are cut and not rounded, so .1239 gives 123 ms, and both "." and "," start one.
    // With five fields the first adds nothing: 2:3:4:5 alone makes 183845 s. The long number stops
    // at 999999 s, and in "ab1c" the letters are skipped.
    const TCase Cases[] = {
        {"", 0},        {"1:30", 90000},          {"12:34:56", 45296000},     {"1:02:03:04", 93784000},
        {"5.25", 5250}, {"5,25", 5250},           {"12:00:00.123", 43200123}, {"12:00:00.1239", 43200123},
        {"10.", 10000}, {"1:2:3:4:5", 183845000}, {"99999999999", 999999000}, {"ab1c", 1000},
    };
    for (const TCase& C : Cases) EXPECT_EQ(C.Ms, ParseTimeMs(C.Text, ifIO)) << C.Text;
    EXPECT_EQ(0.5, ParseTimeOfDay("12:00:00", ifIO));
    EXPECT_EQ(Dec31_2020 + 0.5, ParseDateTime("2020-12-31 12:00:00", ifIO));
    // A line end left on the text does not disturb the time.
    EXPECT_EQ(Dec31_2020 + 0.5, ParseDateTime("2020-12-31 12:00:00\r\n", ifIO));
    EXPECT_EQ(Dec31_2020, ParseDateTime("2020-12-31", ifIO));
}

// The machine form of a date and time reads back as the encoding writes it,
// also before the epoch, where the time of day counts away from zero (the
// first case came from fuzzing the options file).
TEST(InputFormatTest, MachineDateTimesReadBackAsWritten) {
    // For 1899-12-29 06:00 the day is -1 and the time 0.25, which makes -1.25 and not -0.75.
    const struct {
        const char* Text;
        TDateTimeParts Parts;
    } Cases[] = {
        {"0001-05-02 15:56:52.875", {1, 5, 2, 15, 56, 52, 875}},
        {"1899-12-29 06:00:00.000", {1899, 12, 29, 6, 0, 0, 0}},
        {"1899-12-31 18:00:00.000", {1899, 12, 31, 18, 0, 0, 0}},
        {"2010-05-01 08:03:07.125", {2010, 5, 1, 8, 3, 7, 125}},
    };
    for (const auto& C : Cases) {
        const TDateTime Value = ParseDateTime(C.Text, ifIO);
        EXPECT_EQ(EncodeDateTime(C.Parts), Value) << C.Text;
        // Three decimals keep the milliseconds, so the written text must equal the one that was
        // read.
        EXPECT_EQ(DateTimeToText(Value, 3, ofIO), C.Text);
    }
}

TEST(InputFormatTest, UserDates) {
    {
        SettingsScope Scope(GermanSettings());
        EXPECT_EQ(Dec31_2020, ParseDate("31.12.2020", ifDisplay));
        // Blanks around the date are ignored, and a two-digit year is accepted although the format
        // asks for %Y.
        EXPECT_EQ(Dec31_2020, ParseDate(" 31.12.20 ", ifDisplay));
        EXPECT_EQ(Dec31_2020 + 0.5, ParseDateTime("31.12.2020 12:00:00", ifDisplay));
        EXPECT_EQ(Dec31_2020 + 0.75, ParseDateTime("31.12.2020 18:00", ifDisplay));
        EXPECT_EQ(0.5, ParseTimeOfDay("12:00", ifDisplay));
        // The fraction of a second follows the user's decimal separator, here the comma.
        EXPECT_EQ(45296789, ParseTimeMs("12:34:56,789", ifDisplay));
        // In the user's form a wrong order, a day or hour out of range, a missing year or trailing
        // text raises, where the machine form would fall back to 0.
        for (const char* Bad : {"12/31/2020", "32.12.2020", "31.12.", "31.12.2020 25:00", "heute", "31.12.2020x1"})
            EXPECT_THROW(ParseDateTime(Bad, ifDisplay), EConvertError) << Bad;
        // An hour alone is no time of day here; "12 PM" further down is accepted because of its
        // mark.
        EXPECT_THROW(ParseTimeOfDay("12", ifDisplay), EConvertError);
        EXPECT_THROW(ParseTimeOfDay("12:60", ifDisplay), EConvertError);
    }
    {
        SettingsScope Scope(AmericanSettings());
        EXPECT_EQ(Dec31_2020, ParseDate("12/31/2020", ifDisplay));
        EXPECT_THROW(ParseDate("31/12/2020", ifDisplay), EConvertError);
        // 1:30 PM is 13.5 hours. With a mark 12 counts as hour 0, so 12:00 am is 0 and 12 PM is
        // half a day, and hours above 12 are refused.
        EXPECT_EQ(13.5 / 24, ParseTimeOfDay("1:30 PM", ifDisplay));
        EXPECT_EQ(0, ParseTimeOfDay("12:00 am", ifDisplay));
        EXPECT_EQ(0.5, ParseTimeOfDay("12 PM", ifDisplay));
        EXPECT_THROW(ParseTimeOfDay("13:00 PM", ifDisplay), EConvertError);
    }
    {
        TFormatSettings Japanese;
        // The text between the fields is more than one byte per character and has to match as a
        // whole.
        Japanese.ShortDateFormat = "%Y年%m月%d日";
        SettingsScope Scope(Japanese);
        EXPECT_EQ(Dec31_2020, ParseDate("2020年12月31日", ifDisplay));
    }
    // All scopes have ended, so this runs with the original settings: an empty text gives 0 and
    // does not raise.
    EXPECT_EQ(0, ParseDate("", ifDisplay));
}

// The user's form as a real locale gives it (Debian's locales-all).
TFormatSettings SettingsOfLocale(const char* Name) {
    // newlocale builds a separate locale object, so the locale of the process and of the other
    // tests stays as it is.
    locale_t L = newlocale(LC_ALL_MASK, Name, static_cast<locale_t>(0));
    if (L == static_cast<locale_t>(0)) ADD_FAILURE() << "locale " << Name << " is not installed";
    TFormatSettings S;
    // ADD_FAILURE does not leave the function, and the fatal macros cannot be used in one that
    // returns a value, so the default settings are returned and a null locale never reaches
    // nl_langinfo_l.
    if (L == static_cast<locale_t>(0)) return S;
    S.DecimalSeparator = nl_langinfo_l(RADIXCHAR, L);
    S.ThousandSeparator = nl_langinfo_l(THOUSEP, L);
    S.ShortDateFormat = nl_langinfo_l(D_FMT, L);
    S.LongTimeFormat = nl_langinfo_l(T_FMT, L);
    S.TimeAMString = nl_langinfo_l(AM_STR, L);
    S.TimePMString = nl_langinfo_l(PM_STR, L);
    // The strings from nl_langinfo_l belong to L, so it is freed only after the last one is read.
    freelocale(L);
    return S;
}

TEST(InputFormatTest, DatesInRealLocales) {
    struct TCase {
        const char* Locale;
        const char* Date;
        const char* Number;
    };
    const TCase Cases[] = {
        {"de_DE.UTF-8", "31.12.2020", "2,5"}, {"en_US.UTF-8", "12/31/2020", "2.5"},
        {"en_GB.UTF-8", "31/12/20", "2.5"},   {"ja_JP.UTF-8", "2020年12月31日", "2.5"},
        {"sv_SE.UTF-8", "2020-12-31", "2,5"},
    };
    for (const TCase& C : Cases) {
        // The scope ends with each pass, so the next locale again starts from the original
        // settings.
        SettingsScope Scope(SettingsOfLocale(C.Locale));
        EXPECT_EQ(Dec31_2020, ParseDate(C.Date, ifDisplay)) << C.Locale << " " << FormatSettings().ShortDateFormat;
        // A time without an AM/PM mark has to read as noon in each of these locales, whatever
        // clock the locale's own format uses.
        EXPECT_EQ(Dec31_2020 + 0.5, ParseDateTime(std::string(C.Date) + " 12:00:00", ifDisplay)) << C.Locale;
        EXPECT_EQ(2.5L, ParseExtended(C.Number, ifDisplay, 0, 0, 10)) << C.Locale;
    }
}

TEST(InputFormatTest, IntegersByFormat) {
    struct TCase {
        const char* Text;
        S4 Expected;
    };
    // The lenient form keeps the leading part that reads as a number. Trailing text costs the
    // sign, so "-12x" gives 12. Decimal digits that would overflow are dropped, so 2147483648
    // becomes 214748364, while eight hexadecimal digits fill all 32 bits and $FFFFFFFF is -1.
    const TCase Lenient[] = {
        {"$FF", 255},
        {"12x", 12},
        {"", 0},
        {"-12", -12},
        {"-12x", 12},
        {"0x1F", 31},
        {"x10", 16},
        {"  7", 7},
        {"+5", 5},
        {"abc", 0},
        {"-", 0},
        {"$FFFFFFFF", -1},
        {"-$10", -16},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 214748364},
        {"7 ", 7},
    };
    for (const TCase& C : Lenient) EXPECT_EQ(C.Expected, ParseIntByFormat(C.Text, ifIO)) << C.Text;
    // The strict form still takes a sign, a hexadecimal prefix and a leading blank, but a trailing
    // blank or an overflow raises.
    const TCase Strict[] = {{"42", 42}, {"-42", -42}, {" 42", 42}, {"$ff", 255}, {"0x10", 16}};
    for (const TCase& C : Strict) EXPECT_EQ(C.Expected, ParseIntByFormat(C.Text, ifDisplay)) << C.Text;
    for (const char* Bad : {"", "abc", "42 ", "12x", "2147483648", "-", "$"})
        EXPECT_THROW(ParseIntByFormat(Bad, ifDisplay), EConvertError) << Bad;
}

} // namespace
