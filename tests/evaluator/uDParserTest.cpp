#include "evaluator/uDParser.h"

#include "base/uOutputFormat.h"
#include "evaluator/uNamespace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct TRead {
    Extended Value;
    std::vector<std::string> Messages;
};

// Reads Text as ReadFA does for a typed number, freeing the parser before the
// messages are read (its final checks add to them).
TRead Read(const std::string& Text, Extended MinVal = -1e300L, Extended DefVal = 0, Extended MaxVal = 1e300L,
           TInputFormat Format = ifIO) {
    TParserMessages List;
    TRead R;
    {
        TDParser P(Text);
        P.Messages = &List;
        if (Format == ifIO) P.SetSeparators(".", ",");
        R.Value = P.ReadFA(MinVal, DefVal, MaxVal);
    }
    for (const TParserMessage& M : List.Items()) R.Messages.push_back(M.Text);
    return R;
}

Extended Value(const std::string& Text) {
    return Read(Text).Value;
}

struct TValueCase {
    std::string Text;
    Extended Expected;
};

TEST(uDParser, Precedence) {
    const std::vector<TValueCase> Cases = {
        {"1+2*3", 7},     {"(1+2)*3", 9},  {"[1+2]*{3}", 9}, {"(1+2]", 3},       {"2^3*2", 16},    {"2**3", 8},
        {"3!", 6},        {"2^3!", 64},    {"-2^2", -4},     {"1-2-3", -4},      {"12/3/2", 2},    {"3 = 1 + 2", 2},
        {"1 + 2 = 3", 1}, {"2 <= 3", 1},   {"3 >= 4", 0},    {"2 < 3", 1},       {"3 > 2 > 1", 0}, {"7 mod 4", 3},
        {"12 and 10", 8}, {"1 shl 4", 16}, {"5 Max 9", 9},   {"2 * 3 mod 4", 2}, {"¬5", -6},       {"¬¬5", 5},
        {"-3", -3},       {"+3", 3},       {"2^-1", 0}, // the exponent is a factor and cannot carry a sign
    };
    for (const TValueCase& C : Cases) EXPECT_EQ(Value(C.Text), C.Expected) << C.Text;
}

TEST(uDParser, Functions) {
    const std::vector<TValueCase> Cases = {
        {"max(1; 2)", 2},       {"max(1, 2)", 2},
        {"max(1,2)", 12}, // the comma is a thousands separator inside a number
        {"max(1 2 3)", 3},      {"power(2; 10)", 1024},
        {"sqrt(16)", 4},        {"2*sin(PI/6)+sqrt(16)", 5},
        {"IfElse(0; 5; 6)", 6}, {"E", 2.7182818284590452354L},
    };
    for (const TValueCase& C : Cases) {
        TRead R = Read(C.Text);
        EXPECT_NEAR(static_cast<double>(R.Value), static_cast<double>(C.Expected), 1e-15) << C.Text;
        EXPECT_TRUE(R.Messages.empty()) << C.Text << ": " << R.Messages.front();
    }
}

} // namespace
