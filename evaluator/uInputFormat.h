#pragma once

// Typed input conversions. Numbers and durations are evaluated as expressions,
// clamped to a range and their problems reported as parser messages; dates and
// times are read in fixed machine forms (ifIO) or in the user's form (ifDisplay,
// from FormatSettings()), never as expressions.

#include "base/uTypes.h"

#include <stdexcept>
#include <string>

class TParserMessages;
class TLogger;

enum TInputFormat : U1 {
    ifIO,     // "." decimal, "," thousands, the machine date and time forms
    ifDisplay // the separators and forms of FormatSettings()
};

// A text that cannot be converted. Without a message list, the numeric routines
// raise it with the messages' text (one line per message).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// With Messages, problems are added to the list and the value is clamped (or
// DefVal when the text gives none). Without it, any problem raises EConvertError.
// A value the evaluation cannot compute (a logarithm of zero, an overflow) and an
// expression that gives no value (x, sum()) are problems like a syntax error: a
// message and DefVal.
Extended ParseExtended(const std::string& Text, TInputFormat InputFormat, Extended MinVal, Extended DefVal,
                       Extended MaxVal, TParserMessages* Messages = nullptr);
// Fixed-point values: the text is read as a number of 1/Denominator units (a
// positive scale), so with Denominator 10 the text 1.5 gives 15. Ties go to even.
S4 ParseInteger(const std::string& Text, TInputFormat InputFormat, S4 MinVal, S4 DefVal, S4 MaxVal, S4 Denominator = 1,
                TParserMessages* Messages = nullptr);
U4 ParseCardinal(const std::string& Text, TInputFormat InputFormat, U4 MinVal, U4 DefVal, U4 MaxVal, U4 Denominator = 1,
                 TParserMessages* Messages = nullptr);
S8 ParseInt64(const std::string& Text, TInputFormat InputFormat, S8 MinVal, S8 DefVal, S8 MaxVal, S8 Denominator = 1,
              TParserMessages* Messages = nullptr);
U1 ParseByte(const std::string& Text, TInputFormat InputFormat, U1 DefVal, TParserMessages* Messages = nullptr);

// A duration in milliseconds ("1:30", "2:00:00", "1:2:3:4" as days, hours,
// minutes and seconds, "1.5"); the input form comes after the range, which may
// be the whole unsigned one. Without Messages nothing is recorded and nothing raises.
U4 ParseMsTime(const std::string& Text, U4 MinVal, U4 DefVal, U4 MaxVal, TInputFormat InputFormat,
               TParserMessages* Messages = nullptr);

// ifIO: M/D/Y, Y-M-D, Y:M:D, D.M.Y, YYMMDD (below 30 is 20YY) or YYYYMMDD; a
// month above 50 counts 50 less. An invalid date gives 0 and reports "Invalid
// date %1." (to Logger as a warning when given, else as an error message);
// other texts give 0. ifDisplay: the user's date form; raises EConvertError.
// The empty text gives 0.
TDateTime ParseDate(const std::string& Text, TInputFormat InputFormat, TLogger* Logger = nullptr);
// ifIO: the date up to the first blank, then the time of day up to a carriage return.
TDateTime ParseDateTime(const std::string& Text, TInputFormat InputFormat);
// The time of day as a fraction of a day.
TDateTime ParseTimeOfDay(const std::string& Text, TInputFormat InputFormat);
// ifIO: [[[days:]hours:]minutes:]seconds[.fraction], lenient, never raises.
S4 ParseTimeMs(const std::string& Text, TInputFormat InputFormat);
// ifIO: lenient, never raises ("$FF" is 255, "12x" is 12; a sign counts only
// when the whole text was read). ifDisplay: strict, raises EConvertError.
S4 ParseIntByFormat(const std::string& Text, TInputFormat InputFormat);
