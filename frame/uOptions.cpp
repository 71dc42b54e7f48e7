/*
 * Converts option values to and from text and moves a table of them to or from one section of the
 * options file. The routines branch on Typ, which decides whether Str, Num or Float of a parameter
 * counts. InitOptionNames has to run before ReadWriteOptions, because the names it derives are the
 * keys there. Typed text goes through TextToParam and fails by exception; stored text that cannot
 * be read becomes a warning and the default.
 */
#include "frame/uOptions.h"

#include "base/uDIniFile.h"
#include "base/uMsg.h"
#include "base/uOutputFormat.h"
#include "base/uStrings.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uParserMsg.h"
#include "graphics/uColor.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>

namespace {

// Keeps loops inside both tables: a count of 9 for tables of 5 and 7 entries gives 5, a negative
// count gives 0.
int Bounded(int Count, std::size_t A, std::size_t B) {
    return std::clamp(Count, 0, static_cast<int>(std::min(A, B)));
}

[[noreturn]] void InvalidType() {
    throw EOptionError("Invalid option type.");
}

// Splits at tabs, so Low, tab, High gives item 0 Low and item 1 High. Two tabs in a row give an
// empty item, which still takes up an index.
TArrayOfString ComboItems(const TOption& Option) {
    TArrayOfString Items;
    std::size_t Start = 0;
    for (;;) {
        const std::size_t Tab = Option.DefaultStr.find('\t', Start);
        Items.push_back(Option.DefaultStr.substr(Start, Tab - Start));
        if (Tab == std::string::npos) break;
        Start = Tab + 1;
    }
    return Items;
}

S4 ReadWhole(const TOption& Option, const std::string& Text) {
    return ParseInteger(Text, ifIO, Option.Minimum, Option.Default, Option.Maximum, 1, nullptr);
}

// A whole number as the options file stores it (digit groups of "," allowed).
bool StoredInteger(std::string Text, S8& Value) {
    RemoveChar(Text, ',');
    TrimWhite(Text);
    const char* First = Text.data();
    const char* Last = First + Text.size();
    // from_chars takes a minus but no plus, so a leading plus is skipped by hand.
    if (First != Last && *First == '+') ++First;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    // The whole text must be used up: "12x" parses as 12 but stops before the x and fails. Value
    // then already holds 12, which is why the caller sets it back to the default.
    return Error == std::errc() && End == Last && First != Last;
}

// Value goes in as the parser's default and changes only on success. Minimum and Maximum of the
// option are not applied to a stored float, unlike a typed one in TextToParam.
bool StoredFloat(const std::string& Text, double& Value) {
    try {
        TParserMessages Messages;
        const Extended X = ParseExtended(Text, ifIO, -DBL_MAX, Value, DBL_MAX, &Messages);
        if (!Messages.IsEmpty()) return false;
        Value = static_cast<double>(X);
        return true;
    } catch (const std::exception&) {
        // A floating-point error of the evaluation ("1/0") is a bad value too.
        return false;
    }
}

void ReportBadValue(const std::string& Section, const TOption& Option, const std::string& Text) {
    ReportWarningParams("Invalid value %1 of option %2 in section %3; the default is kept.",
                        {Text, Option.Name, Section});
}

} // namespace

// Typ has to be set beforehand, since the colour range depends on it. High is the last index, so
// -1 handles no entry.
void InitOptionNames(std::span<const std::string_view> Identifiers, std::span<TOption> Options, int High) {
    const int Count = Bounded(High + 1, Identifiers.size(), Options.size());
    for (int I = 0; I < Count; ++I) {
        TOption& Option = Options[I];
        const std::string_view Id = Identifiers[I];
        // An identifier opWidth gives Width; one shorter than two characters gives an empty name,
        // because min keeps substr from throwing out_of_range.
        Option.Name = std::string(Id.substr(std::min<std::size_t>(2, Id.size())));
        if (Option.Typ == vsColor) {
            // With Minimum and Maximum both left at 0, the clamp in ReadWriteOptions would turn a
            // stored colour into 0.
            Option.Minimum = INT_MIN;
            Option.Maximum = INT_MAX;
        }
    }
}

bool IsDefaultParam(const TOption& Option, const TParam& Param) {
    switch (Option.Typ) {
    // On can be -1 (from DefaultParam) or 1 (from ReadWriteOptions), so truth values are compared,
    // not numbers.
    case vsCheck: return (Param.Num != 0) == (Option.Default != 0);
    case vsFloat: return Param.Float == static_cast<double>(Option.Default);
    case vsButton: return true;
    case vsString:
    case vsFilename:
    case vsDirectory:
    case vsStrings: return Param.Str == Option.DefaultStr;
    case vsSpin:
    case vsCombo:
    case vsTime:
    case vsColor: return Param.Num == Option.Default;
    default: InvalidType();
    }
}

void DefaultParam(const TOption& Option, TParam& Param) {
    switch (Option.Typ) {
    case vsCheck: Param.Num = Option.Default != 0 ? -1 : 0; break;
    case vsFloat: Param.Float = Option.Default; break;
    case vsButton: break;
    case vsString:
    case vsFilename:
    case vsDirectory:
    case vsStrings: Param.Str = Option.DefaultStr; break;
    case vsSpin:
    case vsCombo:
    case vsTime:
    case vsColor: Param.Num = Option.Default; break;
    default: InvalidType();
    }
}

void DefaultParams(std::span<const TOption> Options, int Count, std::span<TParam> Params) {
    const int N = Bounded(Count, Options.size(), Params.size());
    for (int I = 0; I < N; ++I) DefaultParam(Options[I], Params[I]);
}

std::string ParamToText(const TOption& Option, const TParam& Param, bool ForEdit) {
    switch (Option.Typ) {
    case vsCheck: return std::string(FalseTrueTexts[Param.Num != 0]);
    case vsSpin:
    case vsTime: return std::to_string(Param.Num);
    case vsFloat: return ExtendedToText(Param.Float, ofIO);
    case vsCombo: {
        if (ForEdit) return std::to_string(Param.Num);
        const TArrayOfString Items = ComboItems(Option);
        // An index outside the items is written as a number, which TextToParam hands on to
        // ReadWhole.
        return Param.Num >= 0 && static_cast<std::size_t>(Param.Num) < Items.size() ? Items[Param.Num]
                                                                                    : std::to_string(Param.Num);
    }
    case vsString:
    case vsFilename:
    case vsDirectory:
    case vsStrings: return Param.Str;
    case vsColor: {
        // Eight digits of the 32 bits, system colours included.
        const bool Grouping = UseGroupSeparator();
        // Separators would break the eight-digit form, so grouping is off for this conversion and
        // then put back to the caller's setting.
        SetUseGroupSeparator(false);
        std::string Text;
        {
            TNumberBase Hex(16);
            Text = MaskedNumberToText("00000000", static_cast<U4>(SwapRedBlue(Param.Num)));
        }
        SetUseGroupSeparator(Grouping);
        return Text;
    }
    default: return {};
    }
}

// The new value is computed before it is assigned, so text that makes a conversion throw leaves
// Param as it was.
void TextToParam(const TOption& Option, const std::string& Text, TParam& Param) {
    switch (Option.Typ) {
    case vsCheck:
        if (Text == FalseTrueTexts[0])
            Param.Num = 0;
        else if (Text == FalseTrueTexts[1])
            Param.Num = -1;
        else
            throw EOptionError("Invalid parameter value.");
        break;
    case vsFloat:
        Param.Float = static_cast<double>(ParseExtended(Text, ifIO, Option.Minimum, Option.Default, Option.Maximum));
        break;
    case vsCombo: {
        const TArrayOfString Items = ComboItems(Option);
        const auto It = std::find(Items.begin(), Items.end(), Text);
        // Item text wins over an index: with the items 10 and 20, the text 20 selects index 1 and
        // is not read as a number. Of equal items the first is taken.
        Param.Num = It != Items.end() ? static_cast<S4>(It - Items.begin()) : ReadWhole(Option, Text);
        break;
    }
    case vsString:
    case vsFilename:
    case vsDirectory:
    case vsStrings: Param.Str = Text; break;
    case vsSpin:
    case vsTime: Param.Num = ReadWhole(Option, Text); break;
    case vsColor: Param.Num = SwapRedBlue(ReadWhole(Option, Text)); break;
    default: break;
    }
}

void ReadWriteOptions(std::span<const TOption> Options, int Count, std::span<TParam> Params, bool Save,
                      const std::string& Section, TDIniFile& IniFile) {
    const int N = Bounded(Count, Options.size(), Params.size());
    for (int I = 0; I < N; ++I) {
        const TOption& Option = Options[I];
        TParam& Param = Params[I];
        const std::string& Key = Option.Name;
        switch (Option.Typ) {
        case vsFloat:
            if (Save) {
                IniFile.RWNum(Section, Key, Param.Float, true);
            } else {
                Param.Float = Option.Default;
                const std::string Text = IniFile.ReadString(Section, Key, {});
                double Value = Param.Float;
                if (!Text.empty()) {
                    if (StoredFloat(Text, Value))
                        Param.Float = Value;
                    else
                        ReportBadValue(Section, Option, Text);
                }
            }
            break;
        case vsCombo:
            if (Save) {
                // The item's text is stored instead of its index, so a stored choice survives a
                // reordering of the items.
                IniFile.WriteString(Section, Key, ParamToText(Option, Param, false));
            } else {
                const std::string Text = IniFile.ReadString(Section, Key, {});
                try {
                    TextToParam(Option, Text, Param);
                } catch (const std::exception&) {
                    // TextToParam left Param with the caller's old value, so the default has to be
                    // set here.
                    Param.Num = Option.Default;
                    ReportBadValue(Section, Option, Text);
                }
            }
            break;
        case vsButton: break;
        case vsString:
        case vsFilename:
        case vsDirectory:
            if (!Save) Param.Str = Option.DefaultStr;
            IniFile.RWString(Section, Key, Param.Str, Save);
            break;
        case vsStrings:
            if (!Save) Param.Str = Option.DefaultStr;
            IniFile.RWMultilineString(Section, Key, Param.Str, Save);
            break;
        case vsCheck:
        case vsSpin:
        case vsTime:
        case vsColor:
            if (Save) {
                IniFile.RWNum(Section, Key, Param.Num, true);
            } else {
                const std::string Text = IniFile.ReadString(Section, Key, {});
                // The wide type lets a stored 3000000000 parse and then be clamped to Maximum,
                // where an S4 would reject it.
                S8 Value = Option.Default;
                if (!Text.empty() && !StoredInteger(Text, Value)) {
                    ReportBadValue(Section, Option, Text);
                    Value = Option.Default;
                }
                // Bit 0 decides for a check: a stored -1 or 1 gives 1, a stored 2 gives 0. For the
                // others, std::clamp needs a lower bound not above the upper one, so a table with
                // Minimum 5 and Maximum 0 yields 5.
                if (Option.Typ == vsCheck)
                    Param.Num = static_cast<S4>(Value & 1);
                else
                    Param.Num = static_cast<S4>(
                        std::clamp<S8>(Value, Option.Minimum, std::max(Option.Minimum, Option.Maximum)));
            }
            break;
        default: throw EOptionError("Invalid option visual style.");
        }
    }
}
