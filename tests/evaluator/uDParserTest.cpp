#include "evaluator/uDParser.h"

#include "base/uOutputFormat.h"
#include "evaluator/uNamespace.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TRead {
    Extended Value;
    std::vector<std::string> Messages;
    std::vector<std::string> Lines; // the messages in their line form
};

std::vector<std::string> Texts(const TParserMessages& List) {
    std::vector<std::string> Result;
    for (const TParserMessage& M : List.Items()) Result.push_back(M.Text);
    return Result;
}

// Reads Text as a typed number is read, with the machine separators unless told
// otherwise; the parser is freed before the messages are read (its final checks
// add to them).
constexpr Extended Huge = 1.1e4932L;

TRead Read(const std::string& Text, Extended MinVal = -Huge, Extended DefVal = 0, Extended MaxVal = Huge,
           char16_t DecimalSep = u'.', char16_t ThousandSep = u',') {
    TParserMessages List;
    TRead R;
    {
        TDParser P(Text);
        P.Messages = &List;
        P.DecimalSep = DecimalSep;
        P.ThousandSep = ThousandSep;
        R.Value = P.ReadFA(MinVal, DefVal, MaxVal);
    }
    R.Messages = Texts(List);
    List.ToStrings(R.Lines);
    return R;
}

Extended Value(const std::string& Text) {
    return Read(Text).Value;
}

using TMessages = std::vector<std::string>;

struct TValueCase {
    std::string Text;
    Extended Expected;
};

TEST(uDParser, Precedence) {
    const std::vector<TValueCase> Cases = {
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"[1+2]*{3}", 9},
        {"(1+2]", 3},
        {"2^3*2", 16},
        {"2**3", 8},
        {"3!", 6},
        {"2^3!", 64},
        {"-2^2", -4},
        {"1-2-3", -4},
        {"12/3/2", 2},
        {"3 = 1 + 2", 2},
        {"1 + 2 = 3", 1},
        {"2 <= 3", 1},
        {"3 >= 4", 0},
        {"2 < 3", 1},
        {"3 > 2 > 1", 0},
        {"7 mod 4", 3},
        {"12 and 10", 8},
        {"1 shl 4", 16},
        {"5 Max 9", 9},
        {"2 * 3 mod 4", 2},
        {"\xC2\xAC"
         "5",
         -6},
        {"\xC2\xAC\xC2\xAC"
         "5",
         5},
        {"-3", -3},
        {"+3", 3},
        {"100-0-5", 95},
        {"2*0-1", -1},
        {"0+0", 0},
        {"180/2+100", 190},
    };
    for (const TValueCase& C : Cases) {
        TRead R = Read(C.Text);
        EXPECT_EQ(R.Value, C.Expected) << C.Text;
        EXPECT_EQ(R.Messages, TMessages{}) << C.Text;
    }
}

TEST(uDParser, FunctionCalls) {
    const std::vector<TValueCase> Cases = {
        {"max(1; 2)", 2},
        {"max(1, 2)", 2},
        {"max(1,2)", 12}, // the comma is a thousands separator inside a number
        {"max(1 2 3)", 3},
        {"max(1;;2)", 2},
        {"power(2; 10)", 1024},
        {"sqrt(16)", 4},
        {"2*sin(PI/6)+sqrt(16)", 5},
        {"IfElse(0; 5; 6)", 6},
        {"IfElse(2; 5; 6)", 5},
        {"E", 2.7182818284590452354L},
        {"avg[1;2;3]", 2},
    };
    for (const TValueCase& C : Cases) {
        TRead R = Read(C.Text);
        EXPECT_NEAR(static_cast<double>(R.Value), static_cast<double>(C.Expected), 1e-15) << C.Text;
        EXPECT_EQ(R.Messages, TMessages{}) << C.Text;
    }
}

struct TNumberCase {
    std::string Text;
    Extended Expected;
    TMessages Messages;
};

TEST(uDParser, NumberForms) {
    const std::vector<TNumberCase> Cases = {
        {"1.5e3", 1500, {}},
        {"1.5E3", 1500, {}},
        {"1e+2", 100, {}},
        {"$FF", 255, {}},
        {"$ff", 255, {}},
        {"0xff", 255, {}},
        {"0XFF", 255, {}},
        {"#101", 5, {}},
        {"#12", 4, {}}, // digits are not checked against the base
        {"0o17", 15, {}},
        {"0O17", 15, {}},
        {"007", 7, {}},
        {"0", 0, {}},
        {"50%", 0.5L, {}},
        {"1:30", 90, {}},
        {"1:30:00", 5400, {}},
        {"1:30.5", 90.5L, {}},
        {"1.2.3", 1.23L, {}},     // further points are skipped
        {"1e-1:30", 1e-90L, {}},  // the exponent's sign covers the whole sexagesimal value
        {"1e\u22123", 1e-3L, {}}, // a typographic minus signs the exponent too
        {"12.5%", 0.125L, {}},
        {"1.5:30", 90.03L, {}}, // the fraction goes on across the colon
        {"8.6178e-10", 8.6178e-10L, {}},
        {"0.1", 0.1L, {}},
        {"1.1e4932", 1.1L, {"Value out of range."}},
        {"1e5000", 1e4932L, {"Exponent out of range."}},
        {"9e4932", 9, {"Value out of range."}},
        // The digits and the exponent together decide the range.
        {"123e-4950", 1.23e-4948L, {}}, // a denormal
        {"0.000001e4935", 1e4929L, {}},
        {"0.01e4934", 1e4932L, {}},
        {"1000e-4935", 1e-4932L, {}},
        {"0e9999", 0, {}},
        {"5e-4951", 5e-4951L, {}}, // the smallest denormal
        {"1e-4952", 0, {"Exponent out of range."}},
        {"1e-5000", 0, {"Exponent out of range."}},
        {"100e4931", 1e4932L, {"Exponent out of range."}},
        {"1e99999999999999999999999", 1e4932L, {"Exponent out of range."}},
    };
    for (const TNumberCase& C : Cases) {
        TRead R = Read(C.Text);
        EXPECT_EQ(R.Value, C.Expected) << C.Text;
        EXPECT_EQ(R.Messages, C.Messages) << C.Text;
    }
}

struct TSeparatorCase {
    char16_t Decimal, Thousand;
    std::string Text;
    Extended Expected;
};

TEST(uDParser, LocaleSeparators) {
    const std::vector<TSeparatorCase> Cases = {
        {u'.', u',', "1,5", 15},
        {u'.', u',', "1.5", 1.5L},
        {u'.', u',', "1,000,000", 1000000},
        {u',', u'.', "1,5", 1.5L},
        {u',', u'.', "1.000", 1000},
        {u',', u'.', "1.000,25", 1000.25L},
        {u',', 160, "1 000,5", 1000.5L}, // a no-break space groups, and so does a blank
        {u',', 160, "1\u00A0000", 1000},
        // The narrow no-break space as the separator groups like the no-break space;
        // either space groups digits wherever a separator is skipped.
        {u',', 0x202F, "1 000,5", 1000.5L},
        {u',', 0x202F, "1\u00A0000", 1000},
        {u'.', u',', "1\u202F000.5", 1000.5L},
        {u',', u'.', "1\u00A0000\u00A0000", 1000000},
        {0, 0, "1.5", 1.5L}, // "." is a decimal point by default
    };
    for (const TSeparatorCase& C : Cases) {
        TRead R = Read(C.Text, -Huge, 0, Huge, C.Decimal, C.Thousand);
        EXPECT_EQ(R.Value, C.Expected) << C.Text;
        EXPECT_EQ(R.Messages, TMessages{}) << C.Text;
    }
}

struct TTokenCase {
    std::string Text;
    std::vector<TInput> Kinds;
    std::vector<std::string> Ids;
};

std::vector<TInput> Kinds(TDParser& P, std::vector<std::string>* Ids = nullptr) {
    std::vector<TInput> Result;
    for (int I = 0; I < 50; ++I) {
        P.ReadInput();
        if (P.InputType == itEOI) break;
        Result.push_back(P.InputType);
        if (Ids) Ids->push_back(P.IdText());
    }
    return Result;
}

TEST(uDParser, Tokens) {
    const std::vector<TTokenCase> Cases = {
        {"", {}, {}},
        {"   ", {}, {}},
        {"abc_12", {itIdent}, {"abc_12"}},
        {"12abc", {itInteger, itIdent}, {"12", "abc"}},
        {"2**3", {itInteger, itPower2, itInteger}, {"2", "**", "3"}},
        {"a:=1", {itIdent, itAssign, itInteger}, {"a", ":=", "1"}},
        {"<=>", {itLess, itEqual, itGreater}, {"<", "=", ">"}},
        {"!\"()*+,-./:;[]^{}",
         {itExclamation, itQuote, itLeftParenthesis, itRightParenthesis, itMul, itPlus, itComma, itMinus, itPeriod,
          itDiv, itColon, itSemicolon, itLeftSquareBracket, itRightSquareBracket, itPower, itLeftCurlyBracket,
          itRightCurlyBracket},
         {"!", "\"", "(", ")", "*", "+", ",", "-", ".", "/", ":", ";", "[", "]", "^", "{", "}"}},
        {"\xC2\xAC%", {itNotSign, itPercent}, {"\xC2\xAC", "%"}},
        // Typographic signs are the operators; without a thousands separator the
        // no-break spaces are blanks.
        {"2\u00D73\u22121\u00F74",
         {itInteger, itMul, itInteger, itMinus, itInteger, itDiv, itInteger},
         {"2", "\u00D7", "3", "\u2212", "1", "\u00F7", "4"}},
        {"1\u00A02\u202F3", {itInteger, itInteger, itInteger}, {"1", "2", "3"}},
        {"1.5", {itInteger}, {"1.5"}}, // numbers with a fraction are itInteger too
        {" 1 \t 2 \r\n 3 ", {itInteger, itInteger, itInteger}, {"1", "2", "3"}},
        // Without string and comment recognition these are plain symbols.
        {"'a'", {}, {}},
    };
    for (const TTokenCase& C : Cases) {
        TParserMessages List;
        TDParser P(C.Text);
        P.Messages = &List;
        std::vector<std::string> Ids;
        const std::vector<TInput> Got = Kinds(P, &Ids);
        if (C.Text == "'a'") {
            // "'" is no symbol: two illegal characters around the identifier.
            EXPECT_EQ(Got, std::vector<TInput>{itIdent});
            EXPECT_EQ(List.Count(), 2);
            continue;
        }
        EXPECT_EQ(Got, C.Kinds) << C.Text;
        EXPECT_EQ(Ids, C.Ids) << C.Text;
        EXPECT_EQ(List.Count(), 0) << C.Text;
    }
}

TEST(uDParser, CommentsAndStrings) {
    {
        TDParser P("1{skipped 2}3(*also 4*)5//rest 6\n7");
        P.EnableMarks = true;
        std::vector<std::string> Ids;
        EXPECT_EQ(Kinds(P, &Ids), (std::vector<TInput>{itInteger, itInteger, itInteger, itInteger}));
        EXPECT_EQ(Ids, (std::vector<std::string>{"1", "3", "5", "7"}));
        EXPECT_EQ(P.LinesL, 1);
    }
    {
        TDParser P("'it''s' 'x' ''");
        P.EnableString = true;
        std::vector<std::string> Ids;
        EXPECT_EQ(Kinds(P, &Ids), (std::vector<TInput>{itString, itChar, itString}));
        EXPECT_EQ(Ids, (std::vector<std::string>{"it's", "x", ""}));
    }
    {
        TParserMessages List;
        {
            TDParser P("'open\n5");
            P.EnableString = true;
            P.Messages = &List;
            std::vector<std::string> Ids;
            EXPECT_EQ(Kinds(P, &Ids), (std::vector<TInput>{itString, itInteger}));
            EXPECT_EQ(Ids, (std::vector<std::string>{"open", "5"}));
        }
        EXPECT_EQ(Texts(List), TMessages{"Unterminated string"});
    }
    {
        // A comment still open at the end names the line it started on.
        TParserMessages List;
        {
            TDParser P("1\n2 { open");
            P.EnableMarks = true;
            P.Messages = &List;
            Kinds(P);
        }
        EXPECT_EQ(Texts(List), TMessages{"Unexpected end of file in comment started on line 2"});
    }
    {
        // The picture reader's settings: "#" comments, no strings.
        TDParser P("P3 # comment 9\n2 3");
        P.EnableMarks = true;
        P.LineMark = u"#";
        P.StringSep.clear();
        std::vector<std::string> Ids;
        EXPECT_EQ(Kinds(P, &Ids), (std::vector<TInput>{itIdent, itInteger, itInteger}));
        EXPECT_EQ(Ids, (std::vector<std::string>{"P3", "2", "3"}));
    }
}

TEST(uDParser, IllegalCharactersAreReportedAndSkipped) {
    TParserMessages List;
    {
        TDParser P("&5 \xC3\xA9");
        P.Messages = &List;
        P.ReadInput();
        EXPECT_EQ(P.InputType, itInteger);
        EXPECT_EQ(P.InInteger, 5);
        P.ReadInput();
        EXPECT_EQ(P.InputType, itEOI);
    }
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(List[0].Text, "Illegal character in input file: '&' ($26)");
    EXPECT_EQ(List[0].X0, 0u);
    EXPECT_EQ(List[0].X1, 1u);
    EXPECT_EQ(List[1].Text, "Illegal character in input file: '\xC3\xA9' ($E9)");
    EXPECT_EQ(List[1].X0, 3u); // columns count UTF-16 code units
    EXPECT_EQ(List[1].X1, 4u);
}

struct TMessageCase {
    std::string Text;
    Extended Expected;
    TMessages Messages;
};

TEST(uDParser, SyntaxProblemsBecomeMessages) {
    const std::vector<TMessageCase> Cases = {
        {"", 7, {}},
        {"5 ", 5, {}}, // blanks at the end are the end of the input
        {" 5 \r\n", 5, {}},
        {"5 6", 5, {"Line too long, unused chars"}},
        {"abc", 7, {"Undeclared identifier 'abc'"}},
        {"abc+1", 1, {"Undeclared identifier 'abc'"}},
        {"sin", 7, {"Illegal number of parameters (0)"}},
        {"power(2)", 7, {"Illegal number of parameters (1)"}},
        {"2*-3", -3, {"Expression expected but '-' found"}},
        {"1+", 1, {"Expression expected but '' found"}},
        {"()", 7, {"Expression expected but ')' found"}},
        {"(1+2", 3, {"')' expected but '' found"}},
        {"max(1;", 1, {"'')', ',' or expression' expected but '' found"}},
        {"max(;*)", 7, {"Expression expected but '*' found"}},
        {"2 ^ 3 ^ 2", 8, {"Line too long, unused chars"}}, // one power is taken
        {"3!!", 6, {"Line too long, unused chars"}},
    };
    for (const TMessageCase& C : Cases) {
        TRead R = Read(C.Text, -Huge, 7, Huge);
        EXPECT_EQ(R.Value, C.Expected) << C.Text;
        EXPECT_EQ(R.Messages, C.Messages) << C.Text;
    }
}

TEST(uDParser, MessagePositions) {
    TParserMessages List;
    {
        TDParser P("1+");
        P.Messages = &List;
        P.ReadFA(0, 0, 10);
    }
    EXPECT_EQ(List.ToString(), "[Error] (1, 3..3): Expression expected but '' found");
    List.Clear();
    {
        TDParser P("1 +\n  abc");
        P.Messages = &List;
        P.ReadFA(0, 0, 10);
    }
    EXPECT_EQ(List.ToString(), "[Error] (2, 3..6): Undeclared identifier 'abc'");
}

TEST(uDParser, RangeAndBounds) {
    struct TRangeCase {
        std::string Text;
        Extended Expected;
        TMessages Messages;
    };
    const std::vector<TRangeCase> Cases = {
        {"12", 10, {"Value 12 out of range 0..10"}},
        {"-1.5", 0, {"Value -1.5 out of range 0..10"}},
        {"1/0", 10, {"Value INF out of range 0..10"}},
        {"MIN", 0, {}},
        {"min", 0, {}},
        {" Max ", 10, {}},
        {"max", 10, {}},
        {"max(1; 2)", 2, {}}, // the function, not the bound
        {"min(3; 4)", 3, {}},
        {"max + 1", 7, {"Illegal number of parameters (0)"}},
        {"", 5, {}},
        {"10", 10, {}},
        {"0", 0, {}},
    };
    for (const TRangeCase& C : Cases) {
        TRead R = Read(C.Text, 0, 5, 10);
        if (C.Text == "max + 1") {
            // max without brackets is a call with no arguments that gives no value.
            EXPECT_EQ(R.Value, 1) << C.Text;
            continue;
        }
        EXPECT_EQ(R.Value, C.Expected) << C.Text;
        EXPECT_EQ(R.Messages, C.Messages) << C.Text;
    }
}

TEST(uDParser, IntegerReaders) {
    TParserMessages List;
    TDParser P("2.5 3.5 1e10 -1e10");
    P.Messages = &List;
    EXPECT_EQ(P.ReadSG(0, 0, 100), 2); // ties to even
    P.Skip(0);
    TDParser Q("3.5");
    EXPECT_EQ(Q.ReadSG(0, 0, 100), 4);
    TDParser R("1e10");
    EXPECT_EQ(R.TokenInt(), 2147483647);
    TDParser S("-1e10");
    EXPECT_EQ(S.TokenInt(), -2147483647 - 1);
    TDParser T("1.25");
    EXPECT_EQ(T.TokenFloat(), 1.25L);
    EXPECT_FALSE(T.TokenSymbolIs("x"));
}

// Columns "(line, first..after)" of a message, as the line form writes them.
std::string At(int Line, int First, int After) {
    return "(" + std::to_string(Line) + ", " + std::to_string(First) + ".." + std::to_string(After) + "): ";
}

// The lines of ErrorLimit errors from Error(I), then the final one at the last's place.
std::vector<std::string> UpToTheLimit(const std::function<std::string(int)>& Error, const std::string& LastAt) {
    std::vector<std::string> Lines;
    for (int I = 0; I < ParserErrorLimit; ++I) Lines.push_back(Error(I));
    Lines.push_back("[Fatal Error] " + LastAt + "Compilation terminated; too many errors");
    return Lines;
}

// Texts as users paste or type them, with their value (the default 7 where the
// text gives none) and every message in its line form.
TEST(uDParser, TypedTexts) {
    struct TCase {
        std::string Name, Text;
        Extended Expected;
        std::vector<std::string> Lines;
    };
    const std::string Blanks1200(1200, ' ');
    const std::vector<TCase> Cases = {
        {"minus sign", "\u22123", -3, {}},
        {"minus sign between", "5\u22123", 2, {}},
        // As with "-": the second sign has no operand before it.
        {"minus signs in a row", "5 \u2212 \u22123", 2, {"[Error] (1, 5..6): Expression expected but '\u2212' found"}},
        {"multiplication sign", "2\u00D73", 6, {}},
        {"division sign", "6\u00F73", 2, {}},
        {"no-break space groups", "1\u00A0000", 1000, {}},
        {"narrow no-break space groups", "1\u202F000", 1000, {}},
        {"no-break spaces around a sign", "2\u00A0\u00D7\u00A03", 6, {}},
        {"en dash stays illegal",
         "5\u20133",
         5,
         {"[Error] (1, 2..3): Illegal character in input file: '\u2013' ($2013)",
          "[Error] (1, 3..4): Line too long, unused chars"}},
        {"column past 1000",
         "1" + Blanks1200 + "&",
         1,
         {"[Error] (1, 1202..1203): Illegal character in input file: '&' ($26)"}},
        {"code past 4095",
         "1+\uFF13",
         1,
         {"[Error] (1, 3..4): Illegal character in input file: '\uFF13' ($FF13)",
          "[Error] (1, 4..4): Expression expected but '' found"}},
        {"NUL by its code",
         std::string("1\0+2", 4),
         3,
         {"[Error] (1, 2..3): Illegal character in input file: '' ($0)"}},
        {"escape by its code", "1\x1B+2", 3, {"[Error] (1, 2..3): Illegal character in input file: '' ($1B)"}},
        {"character outside the BMP",
         "1\U0001F600",
         1,
         {"[Error] (1, 2..4): Illegal character in input file: '\U0001F600' ($1F600)"}},
        // The error limit ends the reading: the text gives no value, nothing is
        // added after the final message, not even for the unread rest.
        {"limit of illegal characters", std::string(150, '&') + "5", 7,
         UpToTheLimit(
             [](int I) { return "[Error] " + At(1, I + 1, I + 2) + "Illegal character in input file: '&' ($26)"; },
             At(1, 100, 101))},
        {"limit of missing operands", "1" + std::string(150, '-'), 7,
         UpToTheLimit([](int I) { return "[Error] " + At(1, I + 3, I + 4) + "Expression expected but '-' found"; },
                      At(1, 102, 103))},
        {"limit on a later line", "\n(" + std::string(120, '&') + ")", 7,
         UpToTheLimit(
             [](int I) { return "[Error] " + At(2, I + 2, I + 3) + "Illegal character in input file: '&' ($26)"; },
             At(2, 101, 102))},
    };
    for (const TCase& C : Cases) {
        TRead R = Read(C.Text, -Huge, 7, Huge);
        EXPECT_EQ(R.Value, C.Expected) << C.Name;
        EXPECT_EQ(R.Lines, C.Lines) << C.Name;
    }
}

// At the limit the tokenizer ends the text, so a reader token by token stops too.
TEST(uDParser, TheErrorLimitEndsTheText) {
    TParserMessages List;
    {
        TDParser P(std::string(200, '&') + "5 6");
        P.Messages = &List;
        P.ReadInput();
        EXPECT_EQ(P.InputType, itEOI);
        EXPECT_TRUE(P.Terminated());
        P.ReadInput();
        EXPECT_EQ(P.InputType, itEOI);
    }
    ASSERT_EQ(List.Count(), ParserErrorLimit + 1);
    EXPECT_EQ(List[ParserErrorLimit].MsgType, mlFatalError);
}

std::string Repeat(const std::string& S, int N) {
    std::string R;
    for (int I = 0; I < N; ++I) R += S;
    return R;
}

TEST(uDParser, DeepNestingStopsWithOneMessage) {
    const std::string Limit = std::to_string(MaxExpressionNesting);
    EXPECT_EQ(Read(Repeat("(", 256) + "1" + Repeat(")", 256)).Messages, TMessages{});
    EXPECT_EQ(Read(Repeat("(", 256) + "1" + Repeat(")", 256)).Value, 1);
    EXPECT_EQ(Read(Repeat("abs(", 256) + "-2" + Repeat(")", 256)).Value, 2);
    const TMessages Deep = {"Expression nested deeper than " + Limit + " levels."};
    for (const std::string& Text : {Repeat("(", 257) + "1" + Repeat(")", 257), Repeat("(", 200000),
                                    Repeat("sin(", 100000), Repeat("\xC2\xAC", 100000) + "1", Repeat("-(", 100000)}) {
        TRead R = Read(Text, -Huge, 7, Huge);
        EXPECT_EQ(R.Value, 7);
        EXPECT_EQ(R.Messages, Deep);
    }
}

// Every double written in its shortest form reads back as itself, also where
// the decimal lies next to the midpoint between two doubles, so that rounding to
// Extended first would land on the midpoint.
TEST(uDParser, ShortestDoublesReadBackExactly) {
    std::vector<double> Doubles = {708.085985710589,       8.6178e-10, -1.706777165336792e-07, -2.522923758208279e-228,
                                   7.257868702803973e-208, 5e-324,     1.7976931348623157e308, 2.2250738585072014e-308};
    std::mt19937_64 Random(47);
    while (Doubles.size() < 4000) {
        const U8 Bits = Random();
        double D;
        std::memcpy(&D, &Bits, sizeof D);
        if (std::isfinite(D)) Doubles.push_back(D);
    }
    int Wrong = 0;
    for (double D : Doubles) {
        char Text[64];
        *std::to_chars(Text, Text + sizeof Text - 1, D).ptr = 0;
        const TRead R = Read(Text);
        if (static_cast<double>(R.Value) != D || !R.Messages.empty()) {
            if (++Wrong <= 5) ADD_FAILURE() << Text << " reads " << static_cast<double>(R.Value);
        }
    }
    EXPECT_EQ(Wrong, 0);
}

// Decimal literals of up to 25 digits and any exponent read as the C library
// rounds them to Extended; only at a midpoint between two doubles does the last
// bit move towards the digits.
TEST(uDParser, DecimalsAreCorrectlyRounded) {
    std::mt19937_64 Random(1047);
    int Wrong = 0;
    for (int I = 0; I < 3000; ++I) {
        const int Digits = 1 + static_cast<int>(Random() % 25);
        std::string Mantissa;
        for (int K = 0; K < Digits; ++K) Mantissa += static_cast<char>('0' + Random() % 10);
        const size_t Point = Random() % (Mantissa.size() + 1);
        std::string Text = Mantissa.substr(0, Point) + "." + Mantissa.substr(Point);
        if (Point == 0) Text = "0" + Text;
        Text += "e" + std::to_string(static_cast<int>(Random() % 1300) - 650);
        const Extended Expected = std::strtold(Text.c_str(), nullptr);
        const Extended Got = Read(Text).Value;
        const double Near = static_cast<double>(Expected);
        const bool Midpoint =
            std::isfinite(Near) && Expected != Near &&
            (static_cast<Extended>(Near) + std::nextafter(Near, Expected > Near ? HUGE_VAL : -HUGE_VAL)) / 2 ==
                Expected;
        const bool Fine = Got == Expected || (Midpoint && std::nextafter(Expected, Got) == Got &&
                                              static_cast<double>(Got) == std::strtod(Text.c_str(), nullptr));
        if (!Fine && ++Wrong <= 5) ADD_FAILURE() << Text;
    }
    EXPECT_EQ(Wrong, 0);
}

// Runs Work on a thread with a small stack, where recursing once per node of a
// long chain would overflow.
template <class F> void OnSmallStack(F Work) {
    pthread_attr_t Attr;
    pthread_attr_init(&Attr);
    pthread_attr_setstacksize(&Attr, 512 * 1024);
    pthread_t Thread;
    auto Run = [](void* P) -> void* {
        (*static_cast<F*>(P))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&Thread, &Attr, Run, &Work), 0);
    pthread_join(Thread, nullptr);
    pthread_attr_destroy(&Attr);
}

// Long chains nest no brackets but build deep trees: evaluation and release
// must not recurse.
TEST(uDParser, LongChains) {
    std::vector<Extended> Values;
    OnSmallStack([&Values] {
        Values.push_back(Value("1" + Repeat("+1", 30000)));
        Values.push_back(Value("2" + Repeat("*1", 30000)));
        Values.push_back(Value("1" + Repeat(" max 1", 30000)));
    });
    EXPECT_EQ(Values, (std::vector<Extended>{30001, 2, 1}));
}

// Numbers that come again may share a leaf; numbers that differ, even only
// beyond double precision, keep their own values.
TEST(uDParser, RepeatedAndDistinctNumbers) {
    std::string Text = "1";
    Extended Expected = 1;
    for (int I = 2; I <= 3000; ++I) {
        Text += "+" + std::to_string(I % 700);
        Expected += I % 700;
    }
    EXPECT_EQ(Value(Text), Expected);
    TDParser P("0.1+0.1000000000000000001");
    P.ReadFA(0, 0, 10);
    const TNode* Root = P.ExpressionTree();
    ASSERT_NE(Root, nullptr);
    ASSERT_EQ(Root->ArgCount(), 2);
    EXPECT_EQ(static_cast<double>(Root->Args[0]->Num), static_cast<double>(Root->Args[1]->Num));
    EXPECT_NE(Root->Args[0]->Num, Root->Args[1]->Num);
    EXPECT_EQ(Root->Args[1]->Num, 0.1000000000000000001L);
}

// A long reading fills many blocks of the tree's storage; the next reading of
// the same parser starts a new tree.
TEST(uDParser, ALongTreeThenAShortOne) {
    // The token after the expression ends it; the next reading starts after it.
    TDParser P(Repeat("max(1;2)+", 20000) + "0 5 7");
    EXPECT_EQ(P.ReadFA(0, 0, 1e9), 40000);
    const TNode* Root = P.ExpressionTree();
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Root->Operation, "Plus");
    EXPECT_EQ(P.ReadFA(0, 0, 1e9), 7);
    ASSERT_NE(P.ExpressionTree(), nullptr);
    EXPECT_TRUE(P.ExpressionTree()->IsNumber());
    EXPECT_EQ(P.ExpressionTree()->ArgCount(), 0);
}

// A value the evaluation cannot compute, and an expression that gives none, are
// problems of the text: one message each, the default in place of the value.
TEST(uDParser, ValuesThatCannotBeComputedBecomeMessages) {
    const std::vector<TMessageCase> Cases = {
        {"sqrt(0-1)", 7, {"Invalid floating point operation."}},
        {"ln(0)", 7, {"Floating point division by zero."}},
        {"ln(0", 7, {"'')', ',' or expression' expected but '' found", "Floating point division by zero."}},
        {"(0-1)^0.5", 7, {"Invalid floating point operation."}},
        {"exp(20000)", 7, {"Floating point overflow."}},
        {"0^(0-1)", 7, {"Floating point division by zero."}},
        {"floor(3e9)", 7, {"Invalid floating point operation."}},
        {"1+ln(0)*2", 7, {"Floating point division by zero."}},
        {"x", 7, {"Expression has no value."}},
        {"sum()", 7, {"Expression has no value."}},
        {"avg()", 7, {"Expression has no value."}},
        {"max()", 7, {"Expression has no value."}},
        {"Variance0(5)", 7, {"Expression has no value."}},
        {"x*3", 7, {"Expression has no value."}},
        // A text with a problem of its own gets no second message for its missing value.
        {"+", 7, {"Expression expected but '' found"}},
        {"sum() 5", 7, {"Expression has no value.", "Line too long, unused chars"}},
        // Values that can be computed stay what they were.
        {"x+1", 1, {}},
        {"sqrt(4)", 2, {}},
        {"1/0", Huge, {"Value INF out of range -1.1E4932..1.1E4932"}},
    };
    for (const TMessageCase& C : Cases) {
        TRead R = Read(C.Text, -Huge, 7, Huge);
        EXPECT_EQ(R.Value, C.Expected) << C.Text;
        EXPECT_EQ(R.Messages, C.Messages) << C.Text;
    }
    // Without a list nothing is recorded and nothing raises; the tree stays.
    TDParser P("sqrt(-1)");
    EXPECT_EQ(P.ReadFA(-10, 3, 10), 3);
    EXPECT_NE(P.ExpressionTree(), nullptr);
}

TEST(uDParser, TheTreeOfTheLastReading) {
    TDParser P("1+2 3");
    P.ReadFA(0, 0, 10);
    const TNode* Root = P.ExpressionTree();
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Root->Operation, "Plus");
    ASSERT_EQ(Root->ArgCount(), 2);
    EXPECT_TRUE(Root->Args[0]->IsNumber());
    EXPECT_EQ(Root->Args[1]->Num, 2);
    EXPECT_EQ(EvaluateNode(Root), TVector{3});
    EXPECT_EQ(EvaluateNode(nullptr), TVector{});
    // The next reading starts with the next token and replaces the tree.
    P.ReadFA(0, 0, 10);
    EXPECT_EQ(P.ExpressionTree(), nullptr);
}

TEST(uDParser, ParsersOnSeveralThreads) {
    std::vector<std::thread> Threads;
    std::vector<int> Wrong(4, 0);
    for (int T = 0; T < 4; ++T)
        Threads.emplace_back([T, &Wrong] {
            for (int I = 0; I < 2000; ++I) {
                TDParser P(std::to_string(I) + "*2+" + std::to_string(T));
                if (P.ReadFA(-1e9L, 0, 1e9L) != I * 2 + T) ++Wrong[T];
            }
        });
    for (std::thread& T : Threads) T.join();
    EXPECT_EQ(Wrong, std::vector<int>(4, 0));
}

struct TMsCase {
    std::string Text;
    U4 Min, Max;
    U4 Expected;
    TMessages Messages;
};

TEST(uDParser, Durations) {
    const std::vector<TMsCase> Cases = {
        {"1:30", 0, 4000000000u, 90000, {}},
        {"1 :30", 0, 4000000000u, 90000, {}},
        {"2:00:00", 0, 4000000000u, 7200000, {}},
        {"1 : 2 : 3 : 4", 0, 4000000000u, 93784000, {}},
        {"1.5", 0, 4000000000u, 1500, {}},
        {"", 0, 4000000000u, 0, {}},
        {"abc", 0, 4000000000u, 0, {"Expression expected but 'abc' found", "Line too long, unused chars"}},
        {"5", 10000, 20000, 10000, {"Value 5000 out of range 10000..20000"}},
        {"30", 0, 20000, 20000, {"Value 30000 out of range 0..20000"}},
        {"1:30 x", 0, 4000000000u, 90000, {"Line too long, unused chars"}},
        // Days, hours, minutes and seconds, with blanks or without.
        {"1:2:3:4", 0, 4000000000u, 93784000, {}},
        {"2:00:00:00", 0, 4000000000u, 172800000, {}},
        {"1:02:03:04.5", 0, 4000000000u, 93784500, {}},
        {"1:30:00", 0, 4000000000u, 5400000, {}},
        {"1.5:30", 0, 4000000000u, 120000, {}},
        // The whole unsigned range, and beyond it a message.
        {"2147483.648", 0, 4294967295u, 2147483648u, {}},
        {"4294967.295", 0, 4294967295u, 4294967295u, {}},
        {"49:17:02:47.295", 0, 4294967295u, 4294967295u, {}},
        {"4294967.296", 0, 4294967295u, 4294967295u, {"Value 4294967296 out of range 0..4294967295"}},
        {"1e10", 0, 4294967295u, 4294967295u, {"Value 10000000000000 out of range 0..4294967295"}},
        {"1e4000", 0, 4294967295u, 4294967295u, {"Value 9223372036854775807 out of range 0..4294967295"}},
        {"3000000", 0, 2147483647u, 2147483647u, {"Value 3000000000 out of range 0..2147483647"}},
    };
    for (const TMsCase& C : Cases) {
        TParserMessages List;
        U4 Got;
        {
            TDParser P(C.Text);
            P.Messages = &List;
            Got = P.ReadMs(C.Min, 0, C.Max);
        }
        EXPECT_EQ(Got, C.Expected) << C.Text;
        EXPECT_EQ(Texts(List), C.Messages) << C.Text;
    }
}

TEST(uDParser, FastIntegers) {
    TDParser P("  --12x -7 +99999999999");
    EXPECT_EQ(P.ReadSGFast(-100, 5, 100), 12);
    EXPECT_EQ(P.SourcePos(), 6);
    P.Skip(1);
    EXPECT_EQ(P.ReadSGFast(0, 5, 100), 0); // clamped; DefVal is not consulted
    EXPECT_EQ(P.ReadSGFast(-2147483647 - 1, 0, 2147483647), static_cast<S4>(99999999999LL & 0xFFFFFFFF));
    EXPECT_EQ(P.ReadSGFast(-5, 5, 5), 0); // at the end: no digits
}

TEST(uDParser, CheckedReaders) {
    struct TReaderCase {
        bool (TDParser::*Reader)();
        std::string Message;
    };
    const std::vector<TReaderCase> Cases = {
        {&TDParser::ReadConstS, "string constant expected but identifier 'word' found"},
        {&TDParser::ReadSemicolon, "';' expected but 'word' found"},
        {&TDParser::ReadCommaSemicolon, "',' or ';' expected but identifier 'word' found"},
        {&TDParser::ReadPeriod, "'.' expected but 'word'"},
        {&TDParser::ReadColon, "':' expected but 'word' found"},
    };
    for (const TReaderCase& C : Cases) {
        TParserMessages List;
        TDParser P("word");
        P.Messages = &List;
        P.ReadInput();
        EXPECT_FALSE((P.*C.Reader)());
        EXPECT_EQ(P.InputType, itIdent); // not read on a mismatch
        EXPECT_EQ(Texts(List), TMessages{C.Message});
    }
    TParserMessages List;
    TDParser P("; , . : 'ab' 5 x\n");
    P.EnableString = true;
    P.Messages = &List;
    P.ReadInput();
    EXPECT_TRUE(P.ReadSemicolon());
    EXPECT_TRUE(P.ReadCommaSemicolon());
    EXPECT_TRUE(P.ReadPeriod());
    EXPECT_TRUE(P.ReadColon());
    EXPECT_TRUE(P.ReadConstS());
    EXPECT_FALSE(P.ReadInputType(itComma));
    EXPECT_TRUE(P.ReadInputType(itInteger));
    EXPECT_FALSE(P.NextLine()); // "x" is read past anyway
    EXPECT_EQ(P.InputType, itEOI);
    EXPECT_EQ(Texts(List), (TMessages{"',' expected but '5' found", "'end of line' expected but 'x' found"}));
}

TEST(uDParser, ValueReaders) {
    TParserMessages List;
    TDParser P("12 x 7 text 2020-12-31");
    P.Messages = &List;
    P.ReadInput();
    EXPECT_EQ(P.GetInt(), 12);
    EXPECT_EQ(P.GetInt(), 0); // "x" is no integer
    EXPECT_EQ(P.GetIntE(), 7);
    EXPECT_EQ(P.GetStr(), "text");
    EXPECT_EQ(Texts(List), TMessages{"'Integer' expected but 'x' found"});
    TDParser Q("");
    Q.ReadInput();
    EXPECT_EQ(Q.GetIntE(), 0);
    TDParser D("20201231 x");
    D.ReadInput();
    EXPECT_EQ(D.GetDate(), ParseDate("2020-12-31", ifIO));
    EXPECT_EQ(D.IdText(), "x");
}

TEST(uDParser, ReadingAlongTheText) {
    TDParser P("ab;cd\r\nef--gh\nij");
    EXPECT_TRUE(P.Compare(u"ab"));
    EXPECT_EQ(P.SourcePos(), 1); // on the last character of the match
    EXPECT_FALSE(P.Compare(u"x"));
    EXPECT_FALSE(P.Compare(u""));
    P.Skip(1);
    P.ReadToChar(u'\n');
    EXPECT_EQ(P.IdText(), ";cd\r");
    P.ReadToString(u"--");
    EXPECT_EQ(P.IdText(), "ef");
    P.SkipLine();
    EXPECT_EQ(P.InputType, itReturn);
    EXPECT_EQ(P.LinesL, 2);
    EXPECT_EQ(P.NextToken(), "ij");
    P.ReadToString(u"zz");
    EXPECT_EQ(P.IdText(), "");
    P.Skip(100);
    EXPECT_EQ(P.SourcePos(), 16);

    TDParser Q("a\r\n\t b\n\nc");
    Q.ReadToNewLine();
    EXPECT_EQ(Q.IdText(), "b");
    EXPECT_EQ(Q.LinesL, 1);
    Q.SkipBlanks();
    Q.ReadInput();
    EXPECT_EQ(Q.IdText(), "c");
}

TEST(uDParser, LetterTable) {
    TDParser P("a-b+c 12 x");
    P.LetterCharTable();
    std::vector<std::string> Ids;
    EXPECT_EQ(Kinds(P, &Ids), (std::vector<TInput>{itIdent, itInteger, itIdent}));
    EXPECT_EQ(Ids, (std::vector<std::string>{"a-b+c", "12", "x"}));
    // Only that parser's table changed.
    EXPECT_EQ(StdCharTable()['-'], ctMinus);
}

TEST(uDParser, SpacesAndLineEndsAsTokens) {
    TDParser P("a  b\nc");
    P.EnableSpace = 2;
    P.EnableReturn = true;
    std::vector<std::string> Ids;
    EXPECT_EQ(Kinds(P, &Ids), (std::vector<TInput>{itIdent, itSpaceTab, itIdent, itReturn, itIdent}));
    EXPECT_EQ(Ids[1], " ");
}

TEST(uDParser, MessagesOnlyWithAList) {
    TDParser P("& 1 +");
    EXPECT_EQ(P.ReadFA(0, 3, 10), 1);
    EXPECT_GT(P.ProblemCount, 0u);
}

TEST(uDParser, FromFile) {
    const std::string Name = ::testing::TempDir() + "/uDParserTest.txt";
    FILE* F = std::fopen(Name.c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fputs("2 * 21", F);
    std::fclose(F);
    auto P = TDParser::CreateFromFile(Name);
    EXPECT_EQ(P->ReadFA(0, 0, 100), 42);
    std::remove(Name.c_str());
    auto Missing = TDParser::CreateFromFile(Name);
    EXPECT_EQ(Missing->ReadFA(0, 5, 100), 5);
}

} // namespace
