/*
 * Turns numbers, byte sizes, durations and dates into text for files (ofIO), the screen
 * (ofDisplay) or the user's regional settings (ofLocale). Numbers pass through Int64ToText, which
 * takes its digits from DigitsOf, its separators from SeparatorsFor and its sign from WithSign.
 * Dates are decoded into parts by DecodeDateTime and then written in a fixed form or by a locale
 * pattern. The number base belongs to each thread, while the regional settings, the group
 * separator switch and the translate hook are shared by the whole process.
 */
#include "base/uOutputFormat.h"

#include "base/uStrings.h"
#include "platform/os/Clock.h"
#include "platform/os/LocaleFormats.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

namespace {

constexpr char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The character that follows the first hour field of a strftime pattern ("%H:%M:%S" gives ":").
std::string SeparatorAfter(const std::string& Pattern, std::string_view Fields, const std::string& Default) {
    for (std::size_t I = 0; I + 2 < Pattern.size(); ++I) {
        if (Pattern[I] != '%') continue;
        std::size_t J = I + 1;
        while (J < Pattern.size() && (Pattern[J] == 'E' || Pattern[J] == 'O' || Pattern[J] == '-')) ++J;
        // Takes the first listed field with a literal behind it: "%d.%m.%Y" gives ".", and in
        // "%Y%m-%d" the year is passed over and the month gives "-". A pattern without such a
        // field, like "%T", keeps the default.
        if (J + 1 < Pattern.size() && Fields.find(Pattern[J]) != std::string_view::npos && Pattern[J + 1] != '%')
            return std::string(1, Pattern[J + 1]);
        I = J;
    }
    return Default;
}

// Whatever the locale leaves empty keeps the default of TFormatSettings.
TFormatSettings SettingsFromLocale() {
    TFormatSettings S;
    const std::optional<platform::TLocaleConventions> C = platform::LocaleConventions();
    if (!C) return S;
    if (!C->DecimalPoint.empty()) S.DecimalSeparator = C->DecimalPoint;
    if (!C->ThousandsSeparator.empty()) S.ThousandSeparator = C->ThousandsSeparator;
    if (C->GroupSize > 0) S.IntegerGroup = C->GroupSize;
    if (!C->DateFormat.empty()) S.ShortDateFormat = C->DateFormat;
    if (!C->TimeFormat.empty()) S.LongTimeFormat = C->TimeFormat;
    // The combined format and both separators derive from the two patterns, so they must come
    // after them.
    S.DateTimeFormat = S.ShortDateFormat + " " + S.LongTimeFormat;
    S.TimeSeparator = SeparatorAfter(S.LongTimeFormat, "HIkl", S.TimeSeparator);
    S.DateSeparator = SeparatorAfter(S.ShortDateFormat, "dmyYe", S.DateSeparator);
    if (!C->AMString.empty()) S.TimeAMString = C->AMString;
    if (!C->PMString.empty()) S.TimePMString = C->PMString;
    return S;
}

// Per thread, so a TNumberBase in one thread does not change the numbers another one writes; a new
// thread starts with base 10.
thread_local U1 CurrentBase = 10;
std::atomic<bool> GroupSeparatorOn{true};

std::mutex& TranslateMutex() {
    static std::mutex M;
    return M;
}
TTranslateHook& TranslateHook() {
    static TTranslateHook Hook;
    return Hook;
}

std::string Translate(const std::string& Text) {
    // The hook is copied under the lock and called outside it, so a translation may itself use or
    // replace the hook.
    TTranslateHook Hook;
    {
        std::lock_guard Lock(TranslateMutex());
        Hook = TranslateHook();
    }
    return Hook ? Hook(Text) : Text;
}

// Digits of an unsigned value in the current base; empty for 0.
std::string DigitsOf(U8 V) {
    std::string R;
    const U1 Base = CurrentBase;
    while (V != 0) {
        R.push_back(Digits[V % Base]);
        V /= Base;
    }
    std::reverse(R.begin(), R.end());
    return R;
}

U8 Magnitude(S8 Value) {
    // Subtracting in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has no S8
    // form.
    return Value < 0 ? U8(0) - static_cast<U8>(Value) : static_cast<U8>(Value);
}

struct TSeparators {
    std::string Decimal = ".";
    std::string Group;
    int IntegerGroup = 0;
    int FractionGroup = 0;
};

TSeparators SeparatorsFor(TOutputFormat Format) {
    TSeparators S;
    if (Format == ofDisplay) {
        S = TSeparators{".", ",", 3, 3};
    } else if (Format == ofLocale) {
        const TFormatSettings& F = FormatSettings();
        S.Decimal = F.DecimalSeparator;
        S.Group = F.ThousandSeparator;
        S.IntegerGroup = F.IntegerGroup;
        S.FractionGroup = F.FractionGroup;
    }
    // Group sizes of 0 turn grouping off in Int64ToText. ofIO ends here too, since its Group is
    // empty.
    if (!UseGroupSeparator()) S.IntegerGroup = S.FractionGroup = 0;
    if (S.Group.empty()) S.IntegerGroup = S.FractionGroup = 0;
    return S;
}

std::string WithSign(std::string Text, bool Negative, TOutputFormat Format) {
    if (!Negative) return Text;
    if (Format != ofLocale) return "-" + Text;
    const TFormatSettings& F = FormatSettings();
    // With the sign "-", the value -5 reads "(5)" in mode 0, "- 5" in mode 2, "5-" in mode 3, "5
    // -" in mode 4 and "-5" otherwise.
    switch (F.NegativeNumberMode) {
    case 0: return "(" + Text + ")";
    case 2: return F.NegativeSign + " " + Text;
    case 3: return Text + F.NegativeSign;
    case 4: return Text + " " + F.NegativeSign;
    default: return F.NegativeSign + Text;
    }
}

std::string TwoDigits(unsigned V) {
    char B[8];
    std::snprintf(B, sizeof B, "%02u", V % 100);
    return B;
}

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
S8 DaysFromCivil(S8 Y, unsigned M, unsigned D) {
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the year before. For 1970-01-01 this gives Y = 1969, Era = 4, Yoe = 369, Doy = 306 and Doe =
    // 135080; 584388 + 135080 - 719468 = 0.
    Y -= M <= 2;
    const S8 Era = (Y >= 0 ? Y : Y - 399) / 400;
    const unsigned Yoe = static_cast<unsigned>(Y - Era * 400);
    const unsigned Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return Era * 146097 + static_cast<S8>(Doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 gives Doe = 135080, Yoe = 369, Doy = 306 and Mp = 10, which
// is January 1; the year is raised by one for January and February, giving 1970.
void CivilFromDays(S8 Z, int& Y, int& M, int& D) {
    Z += 719468;
    const S8 Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const unsigned Doe = static_cast<unsigned>(Z - Era * 146097);
    const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const unsigned Mp = (5 * Doy + 2) / 153;
    D = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
    M = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
    Y = static_cast<int>(static_cast<S8>(Yoe) + Era * 400 + (M <= 2));
}

constexpr S8 UnixEpochDays = 25569; // 1970-01-01 as TDateTime
constexpr S8 MsPerDay = 86400000;

// Dates the calendar can represent; anything else is written as "unknown".
bool Representable(TDateTime V) {
    // The limit is about 8200 years either side of day 0, 1899-12-30. It also keeps the cast to S8
    // in DecodeDateTime within range.
    return std::isfinite(V) && std::fabs(V) < 3.0e6;
}

std::string LocaleFormat(const TDateTimeParts& P, const std::string& Pattern) {
    std::tm T{};
    T.tm_year = P.Year - 1900;
    T.tm_mon = P.Month - 1;
    T.tm_mday = P.Day;
    T.tm_hour = P.Hour;
    T.tm_min = P.Minute;
    T.tm_sec = P.Second;
    // Sunday is 0. Day 0 of 1970 gives 11 % 7 = 4, a Thursday; adding 11 keeps the sum positive
    // for days before 1970, whose remainder goes down to -6.
    T.tm_wday = static_cast<int>(((DaysFromCivil(P.Year, P.Month, P.Day) % 7) + 11) % 7);
    T.tm_isdst = -1;
    const std::string Text = platform::FormatLocaleTime(T, Pattern);
    return Text.empty() ? std::string("unknown") : Text;
}

std::string IODate(const TDateTimeParts& P) {
    char B[32];
    std::snprintf(B, sizeof B, "%04d-%02d-%02d", P.Year, P.Month, P.Day);
    return B;
}

S8 TimeOfDayMs(const TDateTimeParts& P) {
    return ((S8(P.Hour) * 60 + P.Minute) * 60 + P.Second) * 1000 + P.Millisecond;
}

} // namespace

TFormatSettings& FormatSettings() {
    // The locale is read once, on the first call; a later change of locale shows only after
    // ReadLocaleFormat. Callers get the shared object itself, so an edit affects all later output.
    static TFormatSettings Settings = SettingsFromLocale();
    return Settings;
}

void ReadLocaleFormat() {
    FormatSettings() = SettingsFromLocale();
}

U1 NumberBase() {
    return CurrentBase;
}

TNumberBase::TNumberBase(U1 Base) : FPrevious(CurrentBase) {
    // The limits match the Digits table; in DigitsOf base 0 would divide by zero and base 1 would
    // never end. The destructor puts the previous base back, so nested objects must end in reverse
    // order.
    CurrentBase = Base < 2 ? 2 : Base > 36 ? 36 : Base;
}

TNumberBase::~TNumberBase() {
    CurrentBase = FPrevious;
}

bool UseGroupSeparator() {
    return GroupSeparatorOn.load(std::memory_order_relaxed);
}
void SetUseGroupSeparator(bool Value) {
    GroupSeparatorOn.store(Value, std::memory_order_relaxed);
}

void SetOutputTranslateHook(TTranslateHook Hook) {
    std::lock_guard Lock(TranslateMutex());
    TranslateHook() = std::move(Hook);
}

std::string IntegerToText(S4 Value, TOutputFormat Format) {
    if (Format == ofIO && CurrentBase == 10) return std::to_string(Value);
    return Int64ToText(Value, 0, Format);
}

std::string ScaledIntegerToText(S4 Value, int Decimals, TOutputFormat Format) {
    if (Format == ofIO && CurrentBase == 10 && Decimals == 0) return std::to_string(Value);
    return Int64ToText(Value, Decimals, Format);
}

std::string Int64ToText(S8 Value, TOutputFormat Format) {
    return Int64ToText(Value, 0, Format);
}

// The last |Decimals| digits of Value are the fraction, and a negative count drops trailing zeros.
// 12345 with 2 gives "123.45"; 1500 with -3 splits into "1" and "500", skips two zeros and gives
// "1.5".
std::string Int64ToText(S8 Value, int Decimals, TOutputFormat Format) {
    // The two ends of the range stand for "out of range" and must be caught before the short path
    // below would print them as numbers.
    if (Value == INT64_MIN || Value == INT64_MAX) return std::string(OutOf64BitRange);
    if (Format == ofIO && CurrentBase == 10 && Decimals == 0) return std::to_string(Value);
    const TSeparators Sep = SeparatorsFor(Format);
    const bool DropZeros = Decimals < 0;
    const int FractionDigits = Decimals < 0 ? -Decimals : Decimals;
    std::string D = DigitsOf(Magnitude(Value));
    // Zeros in front make room for the whole fraction: 5 with 3 decimals becomes "005", an empty
    // integer part and, in the end, "0.005".
    if (static_cast<int>(D.size()) < FractionDigits) D.insert(0, FractionDigits - D.size(), '0');
    const std::string IntegerPart = D.substr(0, D.size() - FractionDigits);
    const std::string Fraction = D.substr(D.size() - FractionDigits);

    // Built right to left into a reversed text; separators go in reversed too.
    std::string R;
    // A separator may have several bytes, so it goes in backwards and the final reverse sets it
    // right.
    auto Put = [&R](std::string_view Sep) { R.append(Sep.rbegin(), Sep.rend()); };
    bool FractionWritten = false;
    bool Skipping = DropZeros;
    for (int Pos = FractionDigits; Pos >= 1; --Pos) { // Pos counts from the decimal point
        const char C = Fraction[Pos - 1];
        if (Skipping && C == '0') continue;
        Skipping = false;
        // Fraction groups count from the decimal point: the digits 12345 in ofDisplay give
        // ".123,45". No separator is written behind the last digit kept.
        if (Sep.FractionGroup > 0 && Pos % Sep.FractionGroup == 0 && FractionWritten) Put(Sep.Group);
        R.push_back(C);
        FractionWritten = true;
    }
    if (FractionWritten) Put(Sep.Decimal);
    const int N = static_cast<int>(IntegerPart.size());
    for (int I = N - 1, Count = 0; I >= 0; --I, ++Count) {
        if (Sep.IntegerGroup > 0 && Count > 0 && Count % Sep.IntegerGroup == 0) Put(Sep.Group);
        R.push_back(IntegerPart[I]);
    }
    // A bare fraction is written without its leading zero only where the regional setting says so;
    // a text with nothing else still gets its "0".
    if (IntegerPart.empty() && (Format != ofLocale || FormatSettings().LeadingZero == 1 || !FractionWritten))
        R.push_back('0');
    std::reverse(R.begin(), R.end());
    return WithSign(std::move(R), Value < 0, Format);
}

std::string ExtendedToText(Extended Value, TOutputFormat Format) {
    const U1 Base = CurrentBase;
    // Below this limit one more multiplication by the base still fits 64 bits.
    const Extended Limit = static_cast<Extended>(INT64_MAX / Base);
    Extended X = Value;
    Extended E = 5.6E-18L;
    int N = 0;
    // Shifts the point right until X is whole within the tolerance, which grows with X as the
    // error does. 0.25 passes 2.5 and reaches 25 with N = 2, and Int64ToText(25, 2) writes "0.25".
    while (std::isfinite(X) && std::fabs(X - std::truncl(X)) > E && std::fabs(X) < Limit) {
        X *= Base;
        E *= Base;
        ++N;
    }
    const Extended Rounded = std::nearbyintl(X);
    // Both ends of the 64-bit range count as out of range, as in Int64ToText.
    if (!std::isfinite(Rounded) || Rounded >= 9223372036854775807.0L || Rounded <= -9223372036854775807.0L)
        return std::string(OutOf64BitRange);
    std::string Text = Int64ToText(static_cast<S8>(Rounded), N, Format);
    const std::string DecimalSep = Format == ofLocale ? FormatSettings().DecimalSeparator : std::string(".");
    // Zeros are cut only from a text with a decimal separator; "100" must keep its own.
    if (!DecimalSep.empty() && Text.find(DecimalSep) != std::string::npos) {
        // The sign of a negative number may stand behind the digits in some regional modes.
        std::string Suffix;
        if (Format == ofLocale && Value < 0) {
            const TFormatSettings& F = FormatSettings();
            // The blank with the sign is tried before the bare sign, so mode 4 loses both. Set
            // aside this way, the ")" of "(1.50)" lets the zero go and comes back as "(1.5)".
            for (const std::string& S : {std::string(")"), " " + F.NegativeSign, F.NegativeSign}) {
                if (!S.empty() && Text.size() >= S.size() && Text.compare(Text.size() - S.size(), S.size(), S) == 0 &&
                    (F.NegativeNumberMode == 0 || F.NegativeNumberMode == 3 || F.NegativeNumberMode == 4)) {
                    Suffix = S;
                    Text.erase(Text.size() - S.size());
                    break;
                }
            }
        }
        while (!Text.empty() && Text.back() == '0') Text.pop_back();
        if (Text.size() >= DecimalSep.size() &&
            Text.compare(Text.size() - DecimalSep.size(), DecimalSep.size(), DecimalSep) == 0)
            Text.erase(Text.size() - DecimalSep.size());
        Text += Suffix;
    }
    return Text;
}

std::string ByteSizeToText(S8 Value, TOutputFormat Format) {
    // The sign is written separately, so INT64_MIN works as well: its magnitude 2^63 reads "-8
    // EiB".
    const U8 V = Magnitude(Value);
    const std::string Sign = Value < 0 ? "-" : "";
    if (V < 1024) return Sign + Int64ToText(static_cast<S8>(V), 0, Format) + " byte" + PluralSuffix(static_cast<S8>(V));
    using U16 = unsigned __int128;
    static constexpr char Units[] = "KMGTPE";
    for (int K = 1; K <= 6; ++K) {
        const U8 U = U8(1) << (10 * K);
        const bool Last = K == 6;
        // Rounds to the nearest step, in 128 bits because V * Scale can exceed 64. 1536 bytes give
        // (153600 + 512) / 1024 = 150, written with -2 decimals as "1.5 KiB".
        auto Quotient = [&](U8 Scale) { return static_cast<S8>((U16(V) * Scale + U / 2) / U); };
        std::string Number;
        // Two decimals below 10 units, one below 100, none below 1024, then the next unit. The
        // last unit takes whatever remains.
        if (V < 10 * static_cast<U16>(U) || Last)
            Number = Int64ToText(Quotient(100), -2, Format);
        else if (V < 100 * static_cast<U16>(U))
            Number = Int64ToText(Quotient(10), -1, Format);
        else if (V < 1024 * static_cast<U16>(U))
            Number = Int64ToText(Quotient(1), 0, Format);
        else
            continue;
        return Sign + Number + " " + Units[K - 1] + "iB";
    }
    return {};
}

// Fills the mask from right to left with the digits in the current base. "#,##0" turns 1234 into
// "1,234" and 42 into "   42", the unused places becoming blanks so columns line up. Digits for
// which the mask has no place are not written, so it must be wide enough.
std::string MaskedNumberToText(std::string_view Mask, S8 Value) {
    if (Value == INT64_MIN || Value == INT64_MAX) return std::string(OutOf64BitRange);
    std::string D = DigitsOf(Magnitude(Value));
    if (D.empty()) D.push_back('0');
    const bool Negative = Value < 0;
    // Without a point the whole mask counts as integer part.
    const std::size_t Point = std::min(Mask.find('.'), Mask.size());
    std::string R;
    int Next = static_cast<int>(D.size()) - 1; // next digit of D, from the right
    bool Written = false;
    for (int I = static_cast<int>(Mask.size()) - 1; I >= 0; --I) {
        const char M = Mask[I];
        const std::size_t Pos = static_cast<std::size_t>(I);
        char Out = 0;
        switch (M) {
        case '0':
        case '#':
            if (Next >= 0) {
                const char Digit = D[Next--];
                // A zero at the end of the fraction becomes a blank under "#": "0.##" turns 150
                // into "1.5 ". Once a digit to its right is written, a zero must stay.
                if (Digit != '0' || M == '0' || Pos < Point || Written) {
                    Out = Digit;
                    Written = true;
                } else {
                    Out = ' ';
                }
            } else if (M == '0') {
                Out = '0';
                // Zeros fill the gap between the point and the first digit: "0.##" turns 5 into
                // "0.05".
                Written = true;
            } else if (Pos >= Point && Written) {
                Out = '0';
            } else {
                Out = ' ';
            }
            break;
        case '.': Out = Written ? '.' : ' '; break;
        case ',': Out = Next >= 0 ? ',' : ' '; break;
        case ' ': Out = ' '; break;
        case '+': Out = Negative ? '-' : '+'; break;
        case '-': Out = Negative ? '-' : ' '; break;
        default: break;
        }
        if (Out != 0) R.push_back(Out);
    }
    std::reverse(R.begin(), R.end());
    return R;
}

TSplitTime SplitMilliseconds(S8 Ms) {
    const U8 A = Magnitude(Ms);
    // From 4294967295 seconds on the result is this fixed value. The sign is dropped, so callers
    // write it themselves.
    if (A >= 4294967295000ull) return {999, 59, 59, 999};
    const U8 Seconds = A / 1000;
    return {static_cast<U4>(Seconds / 3600), static_cast<U1>(Seconds / 60 % 60), static_cast<U1>(Seconds % 60),
            static_cast<U2>(A % 1000)};
}

// Mode 0 writes seconds alone, 1 adds hours only when there are some, 2 writes hours always, 3
// pads them to two digits and 4 puts years, weeks and days in front. Mode and Decimals outside
// their ranges are clamped.
std::string DurationToText(S8 Ms, int Mode, int Decimals, bool FixedWidth, TOutputFormat Format) {
    Mode = std::clamp(Mode, 0, 4);
    Decimals = std::clamp(Decimals, -3, 3);
    std::string TimeSep = ":", DecimalSep = ".", ListSep = "; ";
    if (Format == ofLocale) {
        const TFormatSettings& F = FormatSettings();
        TimeSep = F.TimeSeparator;
        DecimalSep = F.DecimalSeparator;
        ListSep = F.ListSeparator;
    }
    std::string R;
    U8 Rest = Magnitude(Ms);
    if (Ms < 0) R = "-";
    // Seconds alone would lose the minutes, so a minute or more moves to mode 1.
    if (Mode == 0 && Rest >= 60000) Mode = 1;
    if (Mode == 4) {
        const U8 Days = Rest / MsPerDay;
        Rest %= MsPerDay;
        // A year counts as 365 days: 400 days leave 35, so the text starts "1 year; 5 weeks; " and
        // the empty day count is left out.
        const U8 Counts[3] = {Days / 365, Days % 365 / 7, Days % 365 % 7};
        static constexpr const char* Words[3] = {"year", "week", "day"};
        for (int I = 0; I < 3; ++I) {
            if (Counts[I] == 0) continue;
            const S8 C = static_cast<S8>(Counts[I]);
            R += std::to_string(C) + " " + Translate(std::string(Words[I]) + PluralSuffix(C)) + ListSep;
        }
    }
    const TSplitTime T = SplitMilliseconds(static_cast<S8>(Rest));
    const std::string Seconds2 = TwoDigits(T.Seconds);
    switch (Mode) {
    case 0: R += std::to_string(T.Seconds); break;
    case 1:
        if (T.Hours != 0) {
            if (FixedWidth && T.Hours < 10) R += ' ';
            R += std::to_string(T.Hours) + TimeSep + TwoDigits(T.Minutes);
        } else {
            // Three blanks stand for a two-place hour and its separator, so minutes line up with
            // those of longer durations up to 99 hours.
            if (FixedWidth) R += "   ";
            if (FixedWidth && T.Minutes < 10) R += ' ';
            R += std::to_string(T.Minutes);
        }
        R += TimeSep + Seconds2;
        break;
    case 3:
        R += (T.Hours < 10 ? "0" : "") + std::to_string(T.Hours) + TimeSep + TwoDigits(T.Minutes) + TimeSep + Seconds2;
        break;
    default: // 2 and 4
        if (FixedWidth && T.Hours < 10) R += ' ';
        R += std::to_string(T.Hours) + TimeSep + TwoDigits(T.Minutes) + TimeSep + Seconds2;
        break;
    }
    if (Decimals != 0) {
        char B[8];
        std::snprintf(B, sizeof B, "%03u", static_cast<unsigned>(T.Milliseconds));
        // Takes the first digits, so the fraction is cut and not rounded: 1999 ms with one decimal
        // gives "1.9".
        std::string Fraction(B, static_cast<std::size_t>(Decimals < 0 ? -Decimals : Decimals));
        if (Decimals < 0) {
            // A fraction of zeros disappears together with its separator, even with FixedWidth;
            // this test also guarantees that the loop below meets a digit other than 0.
            if (Fraction.find_first_not_of('0') == std::string::npos)
                Fraction.clear();
            else if (!FixedWidth)
                while (Fraction.back() == '0') Fraction.pop_back();
        }
        if (!Fraction.empty()) R += DecimalSep + Fraction;
    }
    return R;
}

std::string DateToText(TDateTime Date, TOutputFormat Format) {
    // Day 0 means "no date" here and in DateTimeToText. TimeToText has no such test, because there
    // 0 is midnight.
    if (Date == 0) return {};
    if (!Representable(Date)) return "unknown";
    // The time is cut off first, so rounding just before midnight cannot move the date to the next
    // day.
    TDateTimeParts P = DecodeDateTime(std::trunc(Date));
    if (Format == ofLocale) return LocaleFormat(P, FormatSettings().ShortDateFormat);
    return IODate(P);
}

std::string TimeToText(TDateTime Time, int Decimals, TOutputFormat Format) {
    if (!Representable(Time)) return "unknown";
    // The time of day alone: a rounding up to midnight gives 00:00, never 24:00.
    const TDateTimeParts P = DecodeDateTime(Time);
    // The locale pattern alone decides the form; Decimals has no effect here.
    if (Format == ofLocale) return LocaleFormat(P, FormatSettings().LongTimeFormat);
    return DurationToText(TimeOfDayMs(P), 3, Decimals, false, Format);
}

std::string DateTimeToText(TDateTime DateTime, int Decimals, TOutputFormat Format) {
    if (DateTime == 0) return {};
    if (!Representable(DateTime)) return "unknown";
    // Date and time come from one decoding, so a time rounded up to midnight appears with the next
    // day's date.
    const TDateTimeParts P = DecodeDateTime(DateTime);
    if (Format == ofLocale) return LocaleFormat(P, FormatSettings().DateTimeFormat);
    return IODate(P) + " " + DurationToText(TimeOfDayMs(P), 3, Decimals, false, Format);
}

TDateTimeParts DecodeDateTime(TDateTime Value) {
    TDateTimeParts P;
    if (!Representable(Value)) return P;
    S8 Days = static_cast<S8>(std::trunc(Value));
    // The fraction is a time of day counted forward even for negative values: -1.25 is 06:00 on
    // 1899-12-29.
    S8 Ms = std::llround(std::fabs(Value - std::trunc(Value)) * MsPerDay);
    // Rounding can fill the day: 0.999999999 gives 86400000 ms, which becomes 00:00 of the next
    // day.
    if (Ms >= MsPerDay) {
        Ms -= MsPerDay;
        ++Days;
    }
    CivilFromDays(Days - UnixEpochDays, P.Year, P.Month, P.Day);
    P.Millisecond = static_cast<int>(Ms % 1000);
    P.Second = static_cast<int>(Ms / 1000 % 60);
    P.Minute = static_cast<int>(Ms / 60000 % 60);
    P.Hour = static_cast<int>(Ms / 3600000);
    return P;
}

TDateTime EncodeDateTime(const TDateTimeParts& P) {
    const S8 Days = DaysFromCivil(P.Year, static_cast<unsigned>(P.Month), static_cast<unsigned>(P.Day)) + UnixEpochDays;
    const double Fraction = static_cast<double>(TimeOfDayMs(P)) / MsPerDay;
    // Mirrors DecodeDateTime: before day 0 the time is subtracted, so day -1 at 06:00 is -1.25.
    return Days >= 0 ? static_cast<double>(Days) + Fraction : static_cast<double>(Days) - Fraction;
}

TDateTime UnixTimeToLocalDateTime(S8 Seconds, S8 Nanoseconds) {
    std::tm Local{};
    // A time that cannot be converted gives 0, which DateToText and DateTimeToText write as an
    // empty text.
    if (!platform::LocalCalendarTime(Seconds, Local)) return 0;
    TDateTimeParts P;
    P.Year = Local.tm_year + 1900;
    P.Month = Local.tm_mon + 1;
    P.Day = Local.tm_mday;
    P.Hour = Local.tm_hour;
    P.Minute = Local.tm_min;
    P.Second = Local.tm_sec;
    P.Millisecond = static_cast<int>(Nanoseconds / 1000000);
    return EncodeDateTime(P);
}

TDateTime LocalNow() {
    const platform::TWallTime Now = platform::WallClockNow();
    return UnixTimeToLocalDateTime(Now.Seconds, Now.Nanoseconds);
}
