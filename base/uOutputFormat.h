#pragma once

// Writers of numbers, byte sizes, durations, dates and times in three forms: the machine form for
// the library's own files, a fixed display form, and the user's regional form.

#include "base/uTypes.h"

#include <functional>
#include <string>
#include <string_view>

enum TOutputFormat : U1 { ofIO, ofDisplay, ofLocale };

// The user's regional settings. Filled once from the process locale by ReadLocaleFormat; tests
// replace the record through FormatSettings(). Whatever the locale does not say keeps the
// defaults below. The date and time forms are strftime/strptime patterns.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    int IntegerGroup = 3;  // digits per group left of the decimal separator (0: none)
    int FractionGroup = 0; // digits per group right of it (0: none)
    std::string NegativeSign = "-";
    int NegativeNumberMode = 1; // 0 "(1)", 1 "-1", 2 "- 1", 3 "1-", 4 "1 -"
    int LeadingZero = 1;        // 1: "0.5", anything else: ".5"
    std::string ListSeparator = ";";
    std::string TimeSeparator = ":";
    std::string DateSeparator = "/";
    std::string ShortDateFormat = "%m/%d/%y";
    std::string LongTimeFormat = "%H:%M:%S";
    std::string DateTimeFormat = "%m/%d/%y %H:%M:%S";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
};

// The one record of the process (main thread; tests may assign to it).
TFormatSettings& FormatSettings();
// Reads the record from the process locale (LC_ALL / LC_NUMERIC / LC_TIME of the environment).
void ReadLocaleFormat();

// The number base of the writers, 10 unless a TNumberBase guard is alive on this thread.
U1 NumberBase();
class TNumberBase {
public:
    explicit TNumberBase(U1 Base);
    ~TNumberBase();
    TNumberBase(const TNumberBase&) = delete;
    TNumberBase& operator=(const TNumberBase&) = delete;

private:
    U1 FPrevious;
};

// Group separators on (default) or off.
bool UseGroupSeparator();
void SetUseGroupSeparator(bool Value);

// The words "year", "week", "day" (with plural suffix) of DurationToText pass through this hook,
// which the dictionary installs; without one they stay English.
using TTranslateHook = std::function<std::string(const std::string&)>;
void SetOutputTranslateHook(TTranslateHook Hook);

inline constexpr std::string_view OutOf64BitRange = "Out of 64-bit range";

std::string IntegerToText(S4 Value, TOutputFormat Format);
std::string ScaledIntegerToText(S4 Value, int Decimals, TOutputFormat Format);
// Value is the number times 10^|Decimals|; negative Decimals drop trailing zeros of the fraction.
std::string Int64ToText(S8 Value, int Decimals, TOutputFormat Format);
std::string Int64ToText(S8 Value, TOutputFormat Format);
std::string ExtendedToText(Extended Value, TOutputFormat Format);
std::string ByteSizeToText(S8 Value, TOutputFormat Format);
std::string MaskedNumberToText(std::string_view Mask, S8 Value);

struct TSplitTime {
    U4 Hours;
    U1 Minutes;
    U1 Seconds;
    U2 Milliseconds;
};
TSplitTime SplitMilliseconds(S8 Ms);
// Mode 0..4 and Decimals -3..3 as the library uses them; out-of-range values are clamped.
std::string DurationToText(S8 Ms, int Mode, int Decimals, bool FixedWidth, TOutputFormat Format);

std::string DateToText(TDateTime Date, TOutputFormat Format);
std::string TimeToText(TDateTime Time, int Decimals, TOutputFormat Format);
std::string DateTimeToText(TDateTime DateTime, int Decimals, TOutputFormat Format);

// Calendar helpers for TDateTime (days since 1899-12-30, the fraction is the time of day).
struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// The time of day is rounded to the nearest millisecond.
TDateTimeParts DecodeDateTime(TDateTime Value);
TDateTime EncodeDateTime(const TDateTimeParts& Parts);
// The current local date and time.
TDateTime LocalNow();
// Seconds (and nanoseconds) since the Unix epoch as local date and time.
TDateTime UnixTimeToLocalDateTime(S8 Seconds, S8 Nanoseconds = 0);
