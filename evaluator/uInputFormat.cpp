/*
 * Turns text into numbers, dates and times, either in machine form (ifIO) with fixed separators or
 * in the user's form (ifDisplay) as FormatSettings describes it. Numbers go through a TDParser
 * that is given its separators and message list before it reads; scaled integers are parsed as
 * Extended and then rounded. Machine dates and times are read leniently, and an invalid date is
 * reported and becomes 0. The user's dates and times must match to the end of the text, otherwise
 * EConvertError is raised. Dates count days, and a time of day is a fraction of a day.
 */
#include "evaluator/uInputFormat.h"

#include "evaluator/uDParser.h"

#include "base/uLogger.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace {

constexpr S8 MsPerDay = 86400000;

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}
bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

std::string TrimBlanks(std::string_view Text) {
    std::size_t B = 0, E = Text.size();
    while (B < E && IsBlank(Text[B])) ++B;
    while (E > B && IsBlank(Text[E - 1])) --E;
    return std::string(Text.substr(B, E - B));
}

bool IsLeapYear(int Year) {
    return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int DaysInMonth(int Year, int Month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

bool IsValidDate(S8 Year, S8 Month, S8 Day) {
    // The month must be tested before the day, because DaysInMonth uses it as an index into twelve
    // entries.
    return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 &&
           Day <= DaysInMonth(static_cast<int>(Year), static_cast<int>(Month));
}

// Days since 1899-12-30 in the proleptic Gregorian calendar (valid dates only).
TDateTime EncodeValidDate(int Year, int Month, int Day) {
    // Years are counted from March, so that a leap day is the last day of its year. January 1900
    // therefore belongs to 1899 as month 10.
    const int Y = Month <= 2 ? Year - 1 : Year;
    const int Era = Y / 400;
    const int YearOfEra = Y - Era * 400;
    const int MonthFromMarch = Month > 2 ? Month - 3 : Month + 9;
    // (153 * M + 2) / 5 is the number of days before month M counted from March: 31 for April (M =
    // 1), 61 for May (M = 2).
    const int DayOfYear = (153 * MonthFromMarch + 2) / 5 + Day - 1;
    const int DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    const S8 DaysFrom0000 = static_cast<S8>(Era) * 146097 + DayOfEra; // 0000-03-01 is day 0
    // The day number of the epoch by the same formula: 4 * 146097 + 109511 = 693899. Hence
    // 1900-01-01 gives 2.
    constexpr S8 Day18991230 = 693899;
    return static_cast<TDateTime>(DaysFrom0000 - Day18991230);
}

// Text up to the Separator, as a number (the classic reading of a date part).
S8 ReadPart(std::string_view Text, int& Index, char Separator) {
    return LeadingInteger64(ReadUntilChar(Text, Index, Separator));
}

S8 Leading(std::string_view Text) {
    return LeadingInteger64(Text);
}

std::size_t Utf16Length(std::string_view Text) {
    return Utf8ToUtf16(Text).size();
}

void ReportInvalidDate(const std::string& Text, TLogger* Logger) {
    static const std::string Message = "Invalid date %1.";
    if (Logger)
        Logger->Add(ReplaceParams(Message, {Text}), mlWarning);
    else
        ReportErrorParams(Message, {Text});
}

TDateTime ParseDateIO(const std::string& Text, TLogger* Logger) {
    S8 Year = 0, Month = 0, Day = 0;
    // Index is carried from one ReadPart to the next, so the order of the calls is the order of
    // the parts in the text.
    int Index = 1;
    const std::string_view T = Text;
    // The separator decides the order of the parts: "3/4/2020" is March 4, but "3.4.2020" is April
    // 3. When several kinds occur, the first one tested here wins.
    if (T.find('/') != std::string_view::npos) {
        Month = ReadPart(T, Index, '/');
        Day = ReadPart(T, Index, '/');
        Year = ReadPart(T, Index, '/');
    } else if (T.find('-') != std::string_view::npos) {
        Year = ReadPart(T, Index, '-');
        Month = ReadPart(T, Index, '-');
        Day = ReadPart(T, Index, '-');
    } else if (T.find(':') != std::string_view::npos) {
        Year = ReadPart(T, Index, ':');
        Month = ReadPart(T, Index, ':');
        Day = ReadPart(T, Index, ':');
    } else if (T.find('.') != std::string_view::npos) {
        Day = ReadPart(T, Index, '.');
        Month = ReadPart(T, Index, '.');
        Year = ReadPart(T, Index, '.');
    } else if (Utf16Length(T) == 6) {
        Year = Leading(T.substr(0, 2));
        // In the six-digit form 29 means 2029 and 30 means 1930. Years read between separators are
        // taken as written.
        Year += Year < 30 ? 2000 : 1900;
        Month = Leading(T.substr(2, 2));
        Day = Leading(T.substr(4, 2));
    } else if (Utf16Length(T) == 8) {
        Year = Leading(T.substr(0, 4));
        Month = Leading(T.substr(4, 2));
        Day = Leading(T.substr(6, 2));
    } else {
        // A text in none of the forms gives 0 without a report, unlike a recognised form with an
        // impossible date.
        return 0;
    }
    // Months 51 to 62 count as 1 to 12, so "985314" reads as 1998-03-14.
    if (Month > 50) Month -= 50;
    if (!IsValidDate(Year, Month, Day)) {
        ReportInvalidDate(Text, Logger);
        return 0;
    }
    return EncodeValidDate(static_cast<int>(Year), static_cast<int>(Month), static_cast<int>(Day));
}

// ifIO time in milliseconds, read from the right (see ParseTimeMs).
S8 TimeMsIO(std::string_view Text) {
    // This return also protects the search below, where size() - 1 would wrap around for an empty
    // text.
    if (Text.empty()) return 0;
    // The last "," or "." before the last character.
    std::size_t Separator = std::string_view::npos;
    // The search begins before the last character, so a trailing separator starts no decimals:
    // "5." is 5 seconds.
    for (std::size_t I = Text.size() - 1; I-- > 0;)
        if (Text[I] == ',' || Text[I] == '.') {
            Separator = I;
            break;
        }
    S8 Total = 0;
    std::size_t WholeEnd = Text.size();
    if (Separator != std::string_view::npos) {
        S8 Weight = 100;
        for (std::size_t I = Separator + 1; I < Text.size(); ++I)
            if (IsDigit(Text[I])) {
                Total += (Text[I] - '0') * Weight;
                // The weights run 100, 10, 1 and then 0, so digits after the third are cut off
                // without rounding: ".2345" gives 234.
                Weight /= 10;
            }
        WholeEnd = Separator;
    }
    // The weights after the first, second and third colon from the right: minutes, hours and days.
    static constexpr S8 ColonWeights[3] = {60000, 3600000, 86400000};
    constexpr S8 Limit = 100000000;
    S8 Weight = 1000;
    int Colons = 0;
    for (std::size_t I = WholeEnd; I-- > 0;) {
        const char C = Text[I];
        if (IsDigit(C)) {
            // "1:02:03" adds 3000, 120000 and 3600000, which makes 3723000. Parts have no upper
            // limit of their own, so "1:90" is 60000 + 90000.
            Total += (C - '0') * Weight;
            // Once past the limit the sum is returned without the digits further left. Together
            // with the cap on Weight this keeps a long run of digits from overflowing.
            if (Total > Limit) return Total;
            if (Weight < Limit) Weight *= 10;
        } else if (C == ':') {
            if (Colons < 3) Weight = ColonWeights[Colons];
            ++Colons;
        }
    }
    return Total;
}

S4 SaturateToInt32(S8 Value) {
    return static_cast<S4>(std::clamp<S8>(Value, INT32_MIN, INT32_MAX));
}

// The user's forms ----------------------------------------------------------

enum TDateField { dfDay, dfMonth, dfYear };

// ReadDatePattern leaves exactly three different fields here, which ReadDisplayDate relies on when
// it indexes them.
struct TDatePattern {
    std::vector<TDateField> Fields; // in the order of the pattern
    std::string Leading, Trailing;  // literal text before the first and after the last field
};

TDatePattern ReadDatePattern(std::string Pattern) {
    // The combined forms are expanded first, so the loop has to know only single fields.
    ReplaceAll(Pattern, "%D", "%m/%d/%y");
    ReplaceAll(Pattern, "%F", "%Y-%m-%d");
    TDatePattern Result;
    std::string Literal;
    for (std::size_t I = 0; I < Pattern.size(); ++I) {
        if (Pattern[I] != '%' || I + 1 >= Pattern.size()) {
            Literal += Pattern[I];
            continue;
        }
        ++I;
        // Flags and modifiers are passed over, so "%-d" reads as "%d". The bound leaves at least
        // one character for the switch.
        while (I + 1 < Pattern.size() &&
               (Pattern[I] == '-' || Pattern[I] == '_' || Pattern[I] == '0' || Pattern[I] == 'E' || Pattern[I] == 'O'))
            ++I;
        TDateField Field;
        switch (Pattern[I]) {
        case 'd':
        case 'e': Field = dfDay; break;
        case 'm':
        case 'b':
        case 'B':
        case 'h': Field = dfMonth; break;
        case 'y':
        case 'Y':
        case 'C': Field = dfYear; break;
        case '%': Literal += '%'; continue;
        default: continue; // weekday names and the like are not read
        }
        // The first occurrence of a field fixes its place; repeats are ignored, so there can be no
        // more than three fields.
        if (std::find(Result.Fields.begin(), Result.Fields.end(), Field) != Result.Fields.end()) continue;
        if (Result.Fields.empty()) Result.Leading = Literal;
        // Text between fields is dropped, because ReadDisplayDate accepts any run of non-digits
        // there.
        Literal.clear();
        Result.Fields.push_back(Field);
    }
    Result.Trailing = Literal;
    // A pattern that lacks a day, month or year cannot place all three numbers, so the order falls
    // back to month, day, year.
    if (Result.Fields.size() != 3) Result.Fields = {dfMonth, dfDay, dfYear};
    return Result;
}

bool SkipText(std::string_view Text, std::size_t& Pos, std::string_view Literal) {
    // The literal is compared without its outer blanks, and one that is blank or empty matches
    // anything. Blanks skipped in Text stay skipped even when the comparison fails.
    const std::string L = TrimBlanks(Literal);
    while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
    if (L.empty()) return true;
    if (Text.substr(Pos, L.size()) != L) return false;
    Pos += L.size();
    return true;
}

// Reads a date in the user's form at Pos; false when the text is no such date.
bool ReadDisplayDate(std::string_view Text, std::size_t& Pos, TDateTime& Date) {
    const TDatePattern Pattern = ReadDatePattern(FormatSettings().ShortDateFormat);
    if (!SkipText(Text, Pos, Pattern.Leading)) return false;
    // Values is indexed by TDateField while the loop runs in pattern order, so the order matters
    // only while reading.
    S8 Values[3] = {0, 0, 0};
    for (std::size_t F = 0; F < 3; ++F) {
        if (F > 0) {
            // Any separator between the numbers, but not the end of the text.
            const std::size_t Start = Pos;
            while (Pos < Text.size() && !IsDigit(Text[Pos])) ++Pos;
            if (Pos == Start || Pos >= Text.size()) return false;
        }
        std::size_t Digits = 0;
        S8 Value = 0;
        while (Pos < Text.size() && IsDigit(Text[Pos])) {
            // Value stops growing after nine digits so that it cannot overflow; Digits counts on,
            // and the test below rejects the number.
            if (Digits < 9) Value = Value * 10 + (Text[Pos] - '0');
            ++Pos;
            ++Digits;
        }
        if (Digits == 0 || Digits > 4) return false;
        // Here 68 means 2068 and 69 means 1969, a different boundary from the one in ParseDateIO.
        if (Pattern.Fields[F] == dfYear && Digits <= 2) Value += Value < 69 ? 2000 : 1900;
        Values[Pattern.Fields[F]] = Value;
    }
    const std::size_t AfterNumbers = Pos;
    // The trailing text is optional. When it is missing, the position returns to the end of the
    // numbers, so that the caller sees a time that may follow.
    if (!SkipText(Text, Pos, Pattern.Trailing)) Pos = AfterNumbers;
    if (!IsValidDate(Values[dfYear], Values[dfMonth], Values[dfDay])) return false;
    Date = EncodeValidDate(static_cast<int>(Values[dfYear]), static_cast<int>(Values[dfMonth]),
                           static_cast<int>(Values[dfDay]));
    return true;
}

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
    // An empty prefix counts as no match; otherwise an empty AM or PM text in the settings would
    // fit every time.
    if (Prefix.empty() || Text.size() < Prefix.size()) return false;
    for (std::size_t I = 0; I < Prefix.size(); ++I)
        if (std::toupper(static_cast<unsigned char>(Text[I])) != std::toupper(static_cast<unsigned char>(Prefix[I])))
            return false;
    return true;
}

// Reads "h[:m[:s[.fff]]] [AM|PM]" (a lone hour needs AM or PM) from Pos to the
// end of the text; false when it is no such time.
bool ReadDisplayTime(std::string_view Text, std::size_t Pos, S8& Ms) {
    const TFormatSettings& Settings = FormatSettings();
    // ReadNumber stops at MaxDigits and leaves further digits in place. In "123:00" the hour is
    // 12, and the 3 then fails the test for the end of the text.
    auto ReadNumber = [&](S8& Value, std::size_t MaxDigits) {
        std::size_t Digits = 0;
        Value = 0;
        while (Pos < Text.size() && IsDigit(Text[Pos]) && Digits < MaxDigits) {
            Value = Value * 10 + (Text[Pos] - '0');
            ++Pos;
            ++Digits;
        }
        return Digits > 0;
    };
    auto SkipSeparator = [&](std::string_view Separator) {
        if (!Separator.empty() && Text.substr(Pos, Separator.size()) == Separator) {
            Pos += Separator.size();
            return true;
        }
        return false;
    };
    // The colon is accepted besides the separator of the settings, which is tried first.
    auto SkipTimeSeparator = [&] { return SkipSeparator(Settings.TimeSeparator) || SkipSeparator(":"); };
    auto SkipBlanks = [&] {
        while (Pos < Text.size() && IsBlank(Text[Pos])) ++Pos;
    };

    SkipBlanks();
    S8 Hour = 0, Minute = 0, Second = 0, Milli = 0;
    int Parts = 1;
    if (!ReadNumber(Hour, 2)) return false;
    if (SkipTimeSeparator()) {
        if (!ReadNumber(Minute, 2)) return false;
        ++Parts;
        if (SkipTimeSeparator()) {
            if (!ReadNumber(Second, 2)) return false;
            ++Parts;
            if (SkipSeparator(Settings.DecimalSeparator) || SkipSeparator(".")) {
                S8 Weight = 100;
                std::size_t Digits = 0;
                while (Pos < Text.size() && IsDigit(Text[Pos])) {
                    Milli += (Text[Pos] - '0') * Weight;
                    // As in TimeMsIO, digits after the third have weight 0 and are dropped.
                    Weight /= 10;
                    ++Pos;
                    ++Digits;
                }
                if (Digits == 0) return false;
            }
        }
    }
    SkipBlanks();
    int HalfDay = -1; // 0 AM, 1 PM
    // Rest stays fixed while the words are tried, and HalfDay lets only the first match move Pos.
    // The words of the settings come before the plain AM and PM.
    const std::string_view Rest = Text.substr(Pos);
    for (const auto& [Word, Half] :
         {std::pair<std::string_view, int>{Settings.TimeAMString, 0}, {Settings.TimePMString, 1}, {"AM", 0}, {"PM", 1}})
        if (HalfDay < 0 && StartsWithNoCase(Rest, Word)) {
            HalfDay = Half;
            Pos += Word.size();
        }
    SkipBlanks();
    if (Pos != Text.size()) return false;
    // A lone number is too ambiguous to be taken as an hour.
    if (Parts == 1 && HalfDay < 0) return false;
    if (HalfDay >= 0) {
        if (Hour < 1 || Hour > 12) return false;
        // The remainder turns 12 AM into 0 and 12 PM into 12, while 1 PM becomes 13.
        Hour = Hour % 12 + (HalfDay == 1 ? 12 : 0);
    }
    if (Hour > 23 || Minute > 59 || Second > 59) return false;
    // Ms is written only on success and stays below one day, since the hour is at most 23.
    Ms = ((Hour * 60 + Minute) * 60 + Second) * 1000 + Milli;
    return true;
}

[[noreturn]] void RaiseConvertError(const std::string& Text, std::string_view What) {
    throw EConvertError("'" + Text + "' is not a valid " + std::string(What));
}

TDateTime DisplayDate(const std::string& Text) {
    std::size_t Pos = 0;
    TDateTime Date = 0;
    if (!ReadDisplayDate(Text, Pos, Date)) RaiseConvertError(Text, "date");
    // Anything but blanks after the date must be a complete time, or the whole text is rejected as
    // a date.
    if (!TrimBlanks(std::string_view(Text).substr(Pos)).empty()) {
        // A time may follow the date.
        S8 Ms = 0;
        if (!ReadDisplayTime(Text, Pos, Ms)) RaiseConvertError(Text, "date");
        return Date + static_cast<TDateTime>(Ms) / MsPerDay;
    }
    return Date;
}

S8 DisplayTimeMs(const std::string& Text) {
    S8 Ms = 0;
    if (!ReadDisplayTime(Text, 0, Ms)) RaiseConvertError(Text, "time");
    return Ms;
}

// Integers as the run-time reads them: blanks, a sign, decimal digits or
// hexadecimal after "$", "x" or "0x". Reading stops at the first other character
// or at a digit that would leave the 32-bit range.
struct TIntScan {
    // Kept without the sign and in 64 bits, since hexadecimal digits may fill all 32 bits.
    S8 Magnitude = 0;
    bool Negative = false;
    bool Digits = false;
    bool Complete = false; // the whole text was read
};

TIntScan ScanInteger(std::string_view Text) {
    TIntScan Scan;
    std::size_t Pos = 0;
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t')) ++Pos;
    if (Pos < Text.size() && (Text[Pos] == '-' || Text[Pos] == '+')) Scan.Negative = Text[Pos++] == '-';
    int Base = 10;
    if (Pos < Text.size() && Text[Pos] == '$') {
        Base = 16;
        ++Pos;
    } else if (Pos < Text.size() && (Text[Pos] == 'x' || Text[Pos] == 'X')) {
        Base = 16;
        ++Pos;
    } else if (Pos + 1 < Text.size() && Text[Pos] == '0' && (Text[Pos + 1] == 'x' || Text[Pos + 1] == 'X')) {
        Base = 16;
        Pos += 2;
    }
    // Hexadecimal fills all 32 bits; decimal stops at the signed limit.
    const S8 Limit = Base == 16 ? 0xFFFFFFFFLL : (Scan.Negative ? 2147483648LL : 2147483647LL);
    while (Pos < Text.size()) {
        const unsigned char C = static_cast<unsigned char>(Text[Pos]);
        int Digit;
        if (C >= '0' && C <= '9')
            Digit = C - '0';
        else if (Base == 16 && std::isxdigit(C))
            Digit = std::toupper(C) - 'A' + 10;
        else
            break;
        const S8 Next = Scan.Magnitude * Base + Digit;
        // Digits are refused before they are added, so "2147483648" stops at 214748364 with
        // Complete false. Next itself fits, being at most 16 times a 32-bit value plus 15.
        if (Next > Limit) break;
        Scan.Magnitude = Next;
        Scan.Digits = true;
        ++Pos;
    }
    // Trailing blanks make the scan incomplete. An empty text is complete but has no digits, so
    // callers that need a number must test both.
    Scan.Complete = Pos == Text.size();
    return Scan;
}

S4 ScannedValue(const TIntScan& Scan, bool WithSign) {
    const S8 Value = WithSign && Scan.Negative ? -Scan.Magnitude : Scan.Magnitude;
    // "$FFFFFFFF" therefore gives -1.
    if (Value > INT32_MAX) return static_cast<S4>(static_cast<U4>(Value)); // a full 32-bit hexadecimal pattern
    return static_cast<S4>(Value);
}

// Numbers ------------------------------------------------------------------

void SetSeparators(TDParser& Parser, TInputFormat InputFormat) {
    // Must run before the parser reads a value, because the separators decide where a number ends.
    Parser.InputFormat = InputFormat;
    if (InputFormat == ifDisplay)
        Parser.SetSeparators(FormatSettings().DecimalSeparator, FormatSettings().ThousandSeparator);
    else
        Parser.SetSeparators(".", ",");
}

// Round(X * Denominator), ties to even, cut to the range of T.
template <class T> T ScaleToType(Extended X, Extended Denominator) {
    const Extended R = std::nearbyint(X * Denominator);
    constexpr Extended Low = static_cast<Extended>(std::numeric_limits<T>::min());
    constexpr Extended High = static_cast<Extended>(std::numeric_limits<T>::max());
    // Not-a-number and values beyond the range are settled before the cast, which is undefined for
    // them. The upper test includes equality because the maximum of T may round up when converted
    // to Extended.
    if (std::isnan(R)) return T{};
    if (std::isless(R, Low)) return std::numeric_limits<T>::min();
    if (std::isgreaterequal(R, High)) return std::numeric_limits<T>::max();
    return static_cast<T>(R);
}

// The limits and the default are given in scaled units. With denominator 100, "1.25" gives 125, a
// maximum of 1000 limits the typed number to 10, and a default of 7 goes in as 0.07 and is rounded
// back to 7.
template <class T>
T ParseScaled(const std::string& Text, TInputFormat InputFormat, T MinVal, T DefVal, T MaxVal, T Denominator,
              TParserMessages* Messages) {
    // A scale of 0 (or below) would divide the range by zero; it counts as 1.
    const Extended D = Denominator > 0 ? static_cast<Extended>(Denominator) : 1;
    const Extended X = ParseExtended(Text, InputFormat, static_cast<Extended>(MinVal) / D,
                                     static_cast<Extended>(DefVal) / D, static_cast<Extended>(MaxVal) / D, Messages);
    return ScaleToType<T>(X, D);
}

} // namespace

Extended ParseExtended(const std::string& Text, TInputFormat InputFormat, Extended MinVal, Extended DefVal,
                       Extended MaxVal, TParserMessages* Messages) {
    // Collects the problems when the caller passes no list, so that they can be raised together.
    // It is declared before the parser, which borrows it.
    TParserMessages Temporary;
    Extended Value;
    {
        TDParser Parser(Text);
        SetSeparators(Parser, InputFormat);
        Parser.Messages = Messages ? Messages : &Temporary;
        Value = Parser.ReadFA(MinVal, DefVal, MaxVal);
        // Without a caller's list, text left after the expression is not a problem
        // ("1.2.3.4 beta" reads as 4); the final checks then record nothing.
        if (!Messages) Parser.Messages = nullptr;
    }
    // With a caller's list nothing is raised here: the problems are in the list and Value is
    // already clamped or defaulted.
    if (!Messages && Temporary.Count() > 0) throw EConvertError(Temporary.ToString());
    return Value;
}

S4 ParseInteger(const std::string& Text, TInputFormat InputFormat, S4 MinVal, S4 DefVal, S4 MaxVal, S4 Denominator,
                TParserMessages* Messages) {
    return ParseScaled<S4>(Text, InputFormat, MinVal, DefVal, MaxVal, Denominator, Messages);
}

U4 ParseCardinal(const std::string& Text, TInputFormat InputFormat, U4 MinVal, U4 DefVal, U4 MaxVal, U4 Denominator,
                 TParserMessages* Messages) {
    return ParseScaled<U4>(Text, InputFormat, MinVal, DefVal, MaxVal, Denominator, Messages);
}

S8 ParseInt64(const std::string& Text, TInputFormat InputFormat, S8 MinVal, S8 DefVal, S8 MaxVal, S8 Denominator,
              TParserMessages* Messages) {
    return ParseScaled<S8>(Text, InputFormat, MinVal, DefVal, MaxVal, Denominator, Messages);
}

U1 ParseByte(const std::string& Text, TInputFormat InputFormat, U1 DefVal, TParserMessages* Messages) {
    // The range 0 to 255 is enforced by the parse, so the cast loses nothing.
    return static_cast<U1>(ParseCardinal(Text, InputFormat, 0, DefVal, 255, 1, Messages));
}

U4 ParseMsTime(const std::string& Text, U4 MinVal, U4 DefVal, U4 MaxVal, TInputFormat InputFormat,
               TParserMessages* Messages) {
    TDParser Parser(Text);
    SetSeparators(Parser, InputFormat);
    // Unlike in ParseExtended, a null list is passed on as it is: problems are then neither
    // recorded nor raised.
    Parser.Messages = Messages;
    return Parser.ReadMs(MinVal, DefVal, MaxVal);
}

TDateTime ParseDate(const std::string& Text, TInputFormat InputFormat, TLogger* Logger) {
    // An empty text means no date in both forms, while ParseDateTime raises for it in the user's
    // form.
    if (Text.empty()) return 0;
    if (InputFormat == ifDisplay) return DisplayDate(Text);
    return ParseDateIO(Text, Logger);
}

TDateTime ParseDateTime(const std::string& Text, TInputFormat InputFormat) {
    if (InputFormat == ifDisplay) {
        if (Text.empty()) RaiseConvertError(Text, "date and time");
        return DisplayDate(Text);
    }
    const std::size_t Blank = Text.find(' ');
    // Without a blank, Blank is npos and the whole text is the date; the empty time part then adds
    // 0.
    const std::string DatePart = Text.substr(0, Blank);
    std::string TimePart;
    if (Blank != std::string::npos) {
        TimePart = Text.substr(Blank + 1);
        TimePart = TimePart.substr(0, TimePart.find('\r'));
    }
    // Before the epoch the day count is negative and the time of day counts
    // away from zero, as the date-time encoding writes it.
    const TDateTime Date = ParseDate(DatePart, ifIO);
    // Day -1 with 06:00 gives -1 - 0.25 = -1.25, while day 1 gives 1.25.
    const TDateTime Time = ParseTimeOfDay(TimePart, ifIO);
    return Date < 0 ? Date - Time : Date + Time;
}

TDateTime ParseTimeOfDay(const std::string& Text, TInputFormat InputFormat) {
    // A machine time may exceed one day: "36:00:00" gives 129600000 ms and so 1.5.
    const S8 Ms = InputFormat == ifDisplay ? DisplayTimeMs(Text) : TimeMsIO(Text);
    return static_cast<TDateTime>(Ms) / MsPerDay;
}

S4 ParseTimeMs(const std::string& Text, TInputFormat InputFormat) {
    if (InputFormat == ifDisplay) return SaturateToInt32(DisplayTimeMs(Text));
    // "90:00:00:00" comes to 7776000000 ms and is cut to 2147483647.
    return SaturateToInt32(TimeMsIO(Text));
}

S4 ParseIntByFormat(const std::string& Text, TInputFormat InputFormat) {
    const TIntScan Scan = ScanInteger(Text);
    if (InputFormat == ifDisplay) {
        if (!Scan.Digits || !Scan.Complete) RaiseConvertError(Text, "integer value");
        return ScannedValue(Scan, true);
    }
    // Machine form does not raise: no digits give 0, and the sign counts only if the whole text
    // was read, so "-5" is -5 but "-5 kg" is 5.
    return ScannedValue(Scan, Scan.Complete);
}
