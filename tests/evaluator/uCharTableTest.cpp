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
    for (const auto& [Chars, Type] : Cases)
        for (char C : Chars) EXPECT_EQ(T[static_cast<unsigned char>(C)], Type) << C;
    EXPECT_EQ(T[0], ctIllegal);
    EXPECT_EQ(T[233], ctIllegal);
    EXPECT_EQ(CharType(u'a', T), ctLetter);
    EXPECT_EQ(CharType(u'\u0101', T), ctIllegal); // above 255
    int Letters = 0;
    for (TCharType C : T) Letters += C == ctLetter;
    EXPECT_EQ(Letters, 53);
}

} // namespace
