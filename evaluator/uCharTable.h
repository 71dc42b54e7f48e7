#pragma once

// Character classes of the tokenizer.

#include "base/uTypes.h"

#include <array>

enum TCharType : U1 {
    ctLetter,
    ctLastLetter, // taken and ends the identifier
    ctBlank,
    ctReturn,
    ctDollar,
    ctIllegal,
    ctNumber,
    ctNumberPrefix,
    ctPlus,
    ctMinus,
    ctExp,
    ctMul,
    ctDiv,
    ctOpen,
    ctClose,
    ctPoint,
    ctComma,
    ctSemicolon,
    ctPercent
};

// One class per character code 0..255.
using TCharTable = std::array<TCharType, 256>;

void FillStdCharTable(TCharTable& Table);
// The standard table, filled on first use and never changed.
const TCharTable& StdCharTable();

// Characters a text pasted from a document carries in place of plain ones.
inline constexpr char16_t MinusSign = 0x2212;          // read as "-"
inline constexpr char16_t NoBreakSpace = 0xA0;         // a blank, or a thousands separator in a number
inline constexpr char16_t NarrowNoBreakSpace = 0x202F; // read as the no-break space
inline constexpr char16_t MultiplicationSign = 0xD7;   // read as "*"
inline constexpr char16_t DivisionSign = 0xF7;         // read as "/"

// Above code 255 the minus sign takes the class of "-" and the narrow no-break
// space that of the no-break space; every other such character is ctIllegal.
inline TCharType CharType(char16_t C, const TCharTable& Table) {
    if (C <= 255) return Table[C];
    if (C == MinusSign) return Table['-'];
    if (C == NarrowNoBreakSpace) return Table[NoBreakSpace];
    return ctIllegal;
}
