/*
 * Checks how scaled integers, floating-point values, byte sizes, durations and dates become text.
 * The format argument picks the style: ofIO gives plain fixed output, ofDisplay adds digit
 * grouping, and ofLocale follows the process-wide record behind FormatSettings(). Tests change
 * that record through a reference and the fixture restores it, so they may run in any order.
 * Values that can't be shown give a fixed text instead of an exception.
 */
#include "base/uOutputFormat.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Installs known regional settings for one test and puts the process record back afterwards.
class OutputFormat : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = FormatSettings();
        FormatSettings() = TFormatSettings{};
    }
    // Also resets the grouping switch and the translate hook, which live outside the settings
    // record.
    void TearDown() override {
        FormatSettings() = Saved;
        SetUseGroupSeparator(true);
        SetOutputTranslateHook(nullptr);
    }
    TFormatSettings Saved;
};

// Value is an integer scaled by ten to the power of Decimals: 12345 with 2 is 123.45. A negative
// Decimals has the same scale but drops trailing zeros, so 1200 with -2 gives 12.
struct TInt64Case {
    S8 Value;
    int Decimals;
    TOutputFormat Format;
    const char* Expected;
};

TEST_F(OutputFormat, Int64ToTextCases) {
    // Both ends of the 64-bit range count as out of range, and their neighbours are the last
    // values printed. Display grouping also applies to the fraction, as in 12,345.678,91.
    const TInt64Case Cases[] = {
        {12345, 2, ofDisplay, "123.45"},
        {1234567, 0, ofDisplay, "1,234,567"},
        {5, 2, ofIO, "0.05"},
        {-1234, -2, ofDisplay, "-12.34"},
        {1200, -2, ofDisplay, "12"},
        {0, 2, ofDisplay, "0.00"},
        {0, -2, ofDisplay, "0"},
        {0, 0, ofIO, "0"},
        {1234567891, 5, ofDisplay, "12,345.678,91"},
        {-1234567, 0, ofIO, "-1234567"},
        {1234567, 3, ofIO, "1234.567"},
        {1050, -3, ofIO, "1.05"},
        {INT64_MAX, 0, ofIO, "Out of 64-bit range"},
        {INT64_MIN, 2, ofDisplay, "Out of 64-bit range"},
        {INT64_MAX - 1, 0, ofDisplay, "9,223,372,036,854,775,806"},
        {INT64_MIN + 1, 0, ofIO, "-9223372036854775807"},
    };
    for (const TInt64Case& C : Cases)
        EXPECT_EQ(Int64ToText(C.Value, C.Decimals, C.Format), C.Expected) << C.Value << " " << C.Decimals;
}

TEST_F(OutputFormat, LocaleSettingsShapeNumbers) {
    TFormatSettings& F = FormatSettings();
    F.DecimalSeparator = ",";
    F.ThousandSeparator = "\xC2\xA0"; // a no-break space, two bytes in UTF-8
    F.IntegerGroup = 3;
    F.FractionGroup = 2;
    // The literal is split because a hex escape takes in every hex digit that follows, so 345
    // would become part of it. The integer part groups by three, the fraction by two.
    EXPECT_EQ(Int64ToText(123456789, 4, ofLocale), "12\xC2\xA0"
                                                   "345,67\xC2\xA0"
                                                   "89");

    const struct {
        // Modes 0 to 4 place the sign; an unknown mode such as 9 gives the same result as mode 1.
        int Mode;
        const char* Expected;
    } Modes[] = {{0, "(1,5)"}, {1, "-1,5"}, {2, "- 1,5"}, {3, "1,5-"}, {4, "1,5 -"}, {9, "-1,5"}};
    for (const auto& M : Modes) {
        F.NegativeNumberMode = M.Mode;
        EXPECT_EQ(Int64ToText(-15, 1, ofLocale), M.Expected) << M.Mode;
        EXPECT_EQ(ExtendedToText(-1.5L, ofLocale), M.Expected) << M.Mode;
    }
    F.NegativeNumberMode = 1;
    F.LeadingZero = 0;
    EXPECT_EQ(Int64ToText(5, 1, ofLocale), ",5");
    // Dropping the leading zero must not leave a plain 0 as empty text.
    EXPECT_EQ(Int64ToText(0, 0, ofLocale), "0");
    F.LeadingZero = 1;
    EXPECT_EQ(Int64ToText(5, 1, ofLocale), "0,5");
}

TEST_F(OutputFormat, GroupSwitchAndIntegerWriters) {
    SetUseGroupSeparator(false);
    EXPECT_EQ(Int64ToText(1234567, 0, ofDisplay), "1234567");
    SetUseGroupSeparator(true);
    // Written as a subtraction because 2147483648 doesn't fit in an int, so the literal could not
    // simply be negated.
    EXPECT_EQ(IntegerToText(-2147483647 - 1, ofIO), "-2147483648");
    EXPECT_EQ(IntegerToText(1000, ofDisplay), "1,000");
    EXPECT_EQ(ScaledIntegerToText(1500, 3, ofIO), "1.500");
    EXPECT_EQ(ScaledIntegerToText(1500, -3, ofDisplay), "1.5");
}

TEST_F(OutputFormat, NumberBaseGuardRestoresAfterException) {
    EXPECT_EQ(NumberBase(), 10);
    try {
        // The guard's destructor puts base 10 back while the exception unwinds the block, which
        // the checks after the catch confirm.
        TNumberBase Hex(16);
        EXPECT_EQ(Int64ToText(255, 0, ofIO), "FF");
        EXPECT_EQ(MaskedNumberToText("0000", 0xAB), "00AB");
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(NumberBase(), 10);
    EXPECT_EQ(Int64ToText(255, 0, ofIO), "255");
}

TEST_F(OutputFormat, ExtendedToText) {
    EXPECT_EQ(ExtendedToText(1000, ofLocale), "1,000");
    EXPECT_EQ(ExtendedToText(12.5L, ofIO), "12.5");
    EXPECT_EQ(ExtendedToText(0.1L, ofIO), "0.1");
    EXPECT_EQ(ExtendedToText(0.1, ofIO), "0.1"); // a double's 0.1 is not exact in 80 bits either
    EXPECT_EQ(ExtendedToText(-0.25L, ofIO), "-0.25");
    EXPECT_EQ(ExtendedToText(0, ofIO), "0");
    EXPECT_EQ(ExtendedToText(1234567.125L, ofDisplay), "1,234,567.125");
    // Far above the 64-bit limit of about 9.2e18; infinity and NaN give the same text.
    EXPECT_EQ(ExtendedToText(1e30L, ofIO), "Out of 64-bit range");
    EXPECT_EQ(ExtendedToText(std::numeric_limits<Extended>::infinity(), ofIO), "Out of 64-bit range");
    EXPECT_EQ(ExtendedToText(std::numeric_limits<Extended>::quiet_NaN(), ofIO), "Out of 64-bit range");
}

TEST_F(OutputFormat, ByteSizeToText) {
    // Units step by 1024 and the number is rounded: 10239 / 1024 is 9.999 and shows as 10 KiB.
    // INT64_MIN has a magnitude that doesn't fit in S8 but must still give -8 EiB.
    const struct {
        S8 Value;
        TOutputFormat Format;
        const char* Expected;
    } Cases[] = {
        {0, ofIO, "0 bytes"},
        {1, ofIO, "1 byte"},
        {500, ofIO, "500 bytes"},
        {1023, ofIO, "1023 bytes"},
        {1023, ofDisplay, "1,023 bytes"},
        {1024, ofIO, "1 KiB"},
        {1536, ofIO, "1.5 KiB"},
        {10239, ofIO, "10 KiB"},
        {10240, ofIO, "10 KiB"},
        {131072, ofIO, "128 KiB"},
        {1048576, ofIO, "1 MiB"},
        {-1536, ofIO, "-1.5 KiB"},
        {S8(5) << 40, ofIO, "5 TiB"},
        {INT64_MAX, ofIO, "8 EiB"},
        {INT64_MIN, ofIO, "-8 EiB"},
        {(S8(1) << 60) + (S8(1) << 59), ofIO, "1.5 EiB"},
    };
    for (const auto& C : Cases) EXPECT_EQ(ByteSizeToText(C.Value, C.Format), C.Expected) << C.Value;
}

TEST_F(OutputFormat, MaskedNumberToText) {
    // The mask fixes the width and is filled from the right, so 123 in "00" loses its first digit.
    // A 0 prints a digit in any case, while an unused # turns into a space, after the point too:
    // 100 in "#.##" is 1 and three spaces. A minus in the mask shows for negative values and is
    // otherwise a space.
    const struct {
        const char* Mask;
        S8 Value;
        const char* Expected;
    } Cases[] = {
        {"0000", 2010, "2010"},
        {"00", 5, "05"},
        {"#,##0.00", 123456, "1,234.56"},
        {"00", 123, "23"},
        {"####", 5, "   5"},
        {"+000", -7, "-007"},
        {"-00", 7, " 07"},
        {"#,##0.00", 5, "    0.05"},
        {"#.##", 100, "1   "},
        {"#.##", 105, "1.05"},
        {"0000", INT64_MAX, "Out of 64-bit range"},
    };
    for (const auto& C : Cases) EXPECT_EQ(MaskedNumberToText(C.Mask, C.Value), C.Expected) << C.Mask;
}

TEST_F(OutputFormat, SplitMilliseconds) {
    // 25 hours plus 61001 ms, which is 1 minute, 1 second and 1 ms. The sign is dropped.
    const TSplitTime T = SplitMilliseconds(-(3600000LL * 25 + 61001));
    EXPECT_EQ(T.Hours, 25u);
    EXPECT_EQ(T.Minutes, 1);
    EXPECT_EQ(T.Seconds, 1);
    EXPECT_EQ(T.Milliseconds, 1);
    // This is about 1.19 million hours, so the result is capped at 999 hours with 999 ms.
    const TSplitTime Cap = SplitMilliseconds(4294967295000LL);
    EXPECT_EQ(Cap.Hours, 999u);
    EXPECT_EQ(Cap.Milliseconds, 999);
    EXPECT_EQ(SplitMilliseconds(INT64_MIN).Hours, 999u);
}

TEST_F(OutputFormat, DurationToText) {
    constexpr S8 Day = 86400000;
    // Mode 4 splits off larger units: 400 days are 365 plus 35, so 1 year and 5 weeks. Mode 0
    // shows bare seconds below one minute. Mode 1 leaves out zero hours, mode 2 keeps them and
    // mode 3 pads them to two digits. Negative Decimals trims zeros, so 5001 with -2 becomes 5.00
    // and then 5.
    const struct {
        S8 Ms;
        int Mode, Decimals;
        const char* Expected;
    } Cases[] = {
        {400 * Day, 4, 0, "1 year; 5 weeks; 0:00:00"},
        {90061500, 4, 3, "1 day; 1:01:01.500"},
        {2 * Day, 4, 0, "2 days; 0:00:00"},
        {59999, 0, -3, "59.999"},
        {60000, 0, -3, "1:00"},
        {5000, 0, 3, "5.000"},
        {5000, 0, -3, "5"},
        {5020, 0, -3, "5.02"},
        {5001, 0, -2, "5"},
        {303000, 1, 0, "5:03"},
        {3903000, 1, 0, "1:05:03"},
        {303000, 2, 0, "0:05:03"},
        {303000, 3, 0, "00:05:03"},
        {360000000, 3, 0, "100:00:00"},
        {-303000, 1, 0, "-5:03"},
        {1234, 3, 2, "00:00:01.23"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(DurationToText(C.Ms, C.Mode, C.Decimals, false, ofIO), C.Expected) << C.Ms << " mode " << C.Mode;
    // Padding fills to eight characters, the width of 00:05:03, so that columns line up.
    EXPECT_EQ(DurationToText(303000, 1, 0, true, ofIO), "    5:03");
    EXPECT_EQ(DurationToText(303000, 2, -3, true, ofIO), " 0:05:03");
}

TEST_F(OutputFormat, DurationWordsAndLocaleSeparators) {
    SetOutputTranslateHook([](const std::string& S) { return "<" + S + ">"; });
    TFormatSettings& F = FormatSettings();
    F.TimeSeparator = ".";
    F.DecimalSeparator = ",";
    F.ListSeparator = ";";
    EXPECT_EQ(DurationToText(86400000 + 1500, 4, 3, false, ofLocale), "1 <day>;0.00.01,500");
}

TEST_F(OutputFormat, DatesAndTimes) {
    // Day 0 stands for no date and gives empty text, but as a time of day 0 is midnight and gets
    // printed.
    EXPECT_EQ(DateTimeToText(0, 3, ofIO), "");
    EXPECT_EQ(DateToText(0, ofIO), "");
    EXPECT_EQ(TimeToText(0, 3, ofIO), "00:00:00.000");
    const TDateTime T = EncodeDateTime({2010, 5, 1, 8, 3, 7, 125});
    EXPECT_EQ(DateTimeToText(T, 3, ofIO), "2010-05-01 08:03:07.125");
    EXPECT_EQ(DateTimeToText(T, -3, ofIO), "2010-05-01 08:03:07.125");
    EXPECT_EQ(DateToText(T, ofIO), "2010-05-01");
    EXPECT_EQ(TimeToText(T, 0, ofIO), "08:03:07");
    // A time just before midnight that rounds up moves to the next day, never to 24:00.
    EXPECT_EQ(DateTimeToText(EncodeDateTime({2010, 5, 1}) + 0.99999999999, 3, ofIO), "2010-05-02 00:00:00.000");
    // Day 2 is 1900-01-01, so day 0 is 1899-12-30 and 0.5 is noon on that day.
    EXPECT_EQ(DateToText(2, ofIO), "1900-01-01");
    EXPECT_EQ(DateTimeToText(0.5, 0, ofIO), "1899-12-30 12:00:00");
    FormatSettings().ShortDateFormat = "%d.%m.%Y";
    FormatSettings().LongTimeFormat = "%H:%M:%S";
    EXPECT_EQ(DateToText(T, ofLocale), "01.05.2010");
    // The locale's time pattern has no fraction, so the three decimals asked for do not appear.
    EXPECT_EQ(TimeToText(T, 3, ofLocale), "08:03:07");
    FormatSettings().ShortDateFormat = "";
    EXPECT_EQ(DateToText(T, ofLocale), "unknown");
    EXPECT_EQ(DateToText(std::numeric_limits<double>::quiet_NaN(), ofIO), "unknown");
}

TEST_F(OutputFormat, CalendarRoundTrip) {
    // Covers day 0, a leap day in a century year and the last millisecond before midnight, where a
    // small error in the day fraction would change the date.
    for (const TDateTimeParts& P : {TDateTimeParts{1899, 12, 30}, TDateTimeParts{1900, 3, 1, 1, 2, 3, 4},
                                    TDateTimeParts{2000, 2, 29, 23, 59, 59, 999}, TDateTimeParts{2026, 12, 31}}) {
        const TDateTimeParts Q = DecodeDateTime(EncodeDateTime(P));
        EXPECT_EQ(std::tie(Q.Year, Q.Month, Q.Day, Q.Hour, Q.Minute, Q.Second, Q.Millisecond),
                  std::tie(P.Year, P.Month, P.Day, P.Hour, P.Minute, P.Second, P.Millisecond));
    }
    EXPECT_DOUBLE_EQ(EncodeDateTime({1970, 1, 1}), 25569.0);
    const TDateTime Now = LocalNow();
    EXPECT_GT(Now, EncodeDateTime({2020, 1, 1}));
}

TEST_F(OutputFormat, LocaleReadingKeepsDefaultsWhereTheLocaleIsSilent) {
    ReadLocaleFormat();
    const TFormatSettings& F = FormatSettings();
    // Separators depend on the machine's locale, so they are just checked for being present, while
    // the fields compared exactly must keep their defaults.
    EXPECT_FALSE(F.DecimalSeparator.empty());
    EXPECT_FALSE(F.ThousandSeparator.empty());
    EXPECT_GT(F.IntegerGroup, 0);
    EXPECT_EQ(F.FractionGroup, 0);
    EXPECT_EQ(F.NegativeNumberMode, 1);
    EXPECT_EQ(F.ListSeparator, ";");
    EXPECT_FALSE(F.TimeSeparator.empty());
}

} // namespace
