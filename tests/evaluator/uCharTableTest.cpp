/*
 * Checks the standard character table class by class, then that CharType sorts UTF-16 characters,
 * including those above 255, by the table it is given.
 */
#include "evaluator/uCharTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(uCharTable, StandardClasses) {
    const TCharTable& T = StdCharTable();
    const std::pair<std::string, TCharType> Cases[] = {
        {"AZaz_", ctLetter}, {"09", ctNumber},         {"\t ", ctBlank},
        {"\n\r", ctReturn},  {"#$", ctNumberPrefix},   {"%", ctPercent},
        {"(", ctOpen},       {")", ctClose},           {"*", ctMul},
        {"+", ctPlus},       {"-", ctMinus},           {",", ctComma},
        {".", ctPoint},      {";", ctSemicolon},       {"/", ctDiv},
        {"^", ctExp},        {"&!<>=:'\"", ctIllegal},
    };
    // Where char is signed, a code above 127 would become a negative index without the cast.
    for (const auto& [Chars, Type] : Cases)
        for (char C : Chars) EXPECT_EQ(T[static_cast<unsigned char>(C)], Type) << C;
    EXPECT_EQ(T[0], ctIllegal);
    EXPECT_EQ(T[233], ctIllegal);
    const std::pair<char16_t, TCharType> Typographic[] = {
        {u'a', ctLetter},   {u'\u00A0', ctBlank}, {u'\u202F', ctBlank},   {u'\u00D7', ctMul},
        {u'\u00F7', ctDiv}, {u'\u2212', ctMinus}, {u'\u2013', ctIllegal}, {u'\u0101', ctIllegal},
    };
    for (const auto& [C, Type] : Typographic) EXPECT_EQ(CharType(C, T), Type) << int(C);
    // Above 255 the classes follow the table's "-" and no-break space.
    TCharTable Letters = T;
    // Only the copy changes, so the count over T below still sees the standard classes.
    Letters['-'] = ctLetter;
    Letters[0xA0] = ctLetter;
    EXPECT_EQ(CharType(u'\u2212', Letters), ctLetter);
    EXPECT_EQ(CharType(u'\u202F', Letters), ctLetter);
    int LetterCount = 0;
    for (TCharType C : T) LetterCount += C == ctLetter;
    // 26 capitals, 26 small letters and the underscore; a letter class on any other code would
    // raise the count.
    EXPECT_EQ(LetterCount, 53);
}

} // namespace
