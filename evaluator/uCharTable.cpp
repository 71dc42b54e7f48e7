/*
 * Builds the table of character classes by marking each code illegal and then overwriting the
 * codes a text may use, so a code not named here stays illegal.
 */
#include "evaluator/uCharTable.h"

void FillStdCharTable(TCharTable& Table) {
    Table.fill(ctIllegal);
    for (int C = 'A'; C <= 'Z'; ++C) Table[C] = ctLetter;
    for (int C = 'a'; C <= 'z'; ++C) Table[C] = ctLetter;
    Table['_'] = ctLetter;
    for (int C = '0'; C <= '9'; ++C) Table[C] = ctNumber;
    Table['\t'] = ctBlank;
    Table[' '] = ctBlank;
    Table[NoBreakSpace] = ctBlank;
    Table['\n'] = ctReturn;
    Table['\r'] = ctReturn;
    Table['#'] = ctNumberPrefix;
    Table['$'] = ctNumberPrefix;
    Table['%'] = ctPercent;
    Table['('] = ctOpen;
    Table[')'] = ctClose;
    Table['*'] = ctMul;
    Table[MultiplicationSign] = ctMul;
    Table['+'] = ctPlus;
    Table['-'] = ctMinus;
    Table[','] = ctComma;
    Table['.'] = ctPoint;
    Table[';'] = ctSemicolon;
    Table['/'] = ctDiv;
    Table[DivisionSign] = ctDiv;
    Table['^'] = ctExp;
}

const TCharTable& StdCharTable() {
    // The first call fills the table; later calls return the same one, so a parser that changes
    // classes needs its own copy.
    static const TCharTable Table = [] {
        TCharTable T;
        FillStdCharTable(T);
        return T;
    }();
    return Table;
}
