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

// ctIllegal above code 255.
inline TCharType CharType(char16_t C, const TCharTable& Table) {
    return C > 255 ? ctIllegal : Table[C];
}
