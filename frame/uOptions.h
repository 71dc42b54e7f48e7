#pragma once

// Tables of program options: descriptors (TOption: name, how the option is
// edited, default, range, item list) and, apart from them, the current values
// (TParam), so that one routine reads and writes a whole table in a section of
// the options file and one window edits any such table. Entry i of a values
// table belongs to entry i of its descriptor table.

#include "base/uTypes.h"

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TDIniFile;

// How an option is edited and which part of its value it uses.
enum TVisualStyle : U1 {
    vsCheck,     // Num: 0 off, anything else on
    vsSpin,      // Num in Minimum..Maximum
    vsFloat,     // Float
    vsCombo,     // Num: index into the tab-separated items of DefaultStr
    vsButton,    // an action, no value
    vsString,    // Str
    vsFilename,  // Str
    vsDirectory, // Str
    vsStrings,   // Str, several lines
    vsTime,      // Num: a time span
    vsColor,     // Num: a TColor
    vsUnknown    // not allowed in a table
};

struct TOption {
    std::string Name; // the key in the options file
    TVisualStyle Typ = vsUnknown;
    U1 Reserved = 0;
    S4 Default = 0; // numeric styles; for vsFloat the default as a whole number
    S4 Minimum = 0;
    S4 Maximum = 0;
    std::string DefaultStr; // text styles; for vsCombo the items separated by tabs
};

// One value: the text styles use Str, the numeric ones Num, vsFloat Float.
struct TParam {
    std::string Str;
    S4 Num = 0;
    double Float = 0;
    bool Bool() const { return Num != 0; }
};

using TOptions = std::vector<TOption>;
using TParams = std::vector<TParam>;
// Called for every option whose value the options window changed.
using TOptionChanged = std::function<void(int OptionIndex)>;

// The general failures of a table ("Invalid option type." and the like).
class EOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// For every entry 0..High: Name = identifier I without its first two
// characters; a vsColor entry also gets the whole Integer range, so that
// system colours (negative) are in range.
void InitOptionNames(std::span<const std::string_view> Identifiers, std::span<TOption> Options, int High);

bool IsDefaultParam(const TOption& Option, const TParam& Param);
// vsCheck: -1 when Default is not 0, else 0.
void DefaultParam(const TOption& Option, TParam& Param);
void DefaultParams(std::span<const TOption> Options, int Count, std::span<TParam> Params);

// The value as text: "false"/"true", a decimal number, the machine form of a
// float, the combo item (its index with ForEdit), eight hexadecimal digits of
// a colour with red first.
std::string ParamToText(const TOption& Option, const TParam& Param, bool ForEdit);
// The reverse. A check accepts only "false" and "true"; numbers are read as
// expressions in the machine form, a combo item by its text or its index.
// Throws EOptionError or the conversion error of the typed input.
void TextToParam(const TOption& Option, const std::string& Text, TParam& Param);

// Reads (Save false) or writes (Save true) the first Count options under their
// names in Section. Reading starts each value at its default; a stored value
// that is not a number of its style, or not an item of a combo, keeps the
// default after a warning; numbers are clamped to the range and a check keeps
// only the lowest bit. A vsUnknown entry throws "Invalid option visual style."
// after the entries before it have been handled.
void ReadWriteOptions(std::span<const TOption> Options, int Count, std::span<TParam> Params, bool Save,
                      const std::string& Section, TDIniFile& IniFile);
