/*
 * Tests the evaluator's built-in functions at three levels: their registration, direct calls by
 * name and whole expressions as a user types them. Arguments and results are vectors, so the
 * tables also fix what happens to further elements and to empty operands, and an empty result
 * means no value. Rows of direct calls go through ExpectCall, which compares the size first and
 * then each element. The angle unit, variable X and the random generator are shared state; the
 * tests that change the first two put them back, because later expressions rely on radians and an
 * empty X.
 */
#include "evaluator/uBuiltins.h"

#include "base/uMath.h"
#include "evaluator/uEloFunctions.h"
#include "evaluator/uGoniometricFunctions.h"
#include "evaluator/uInputFormat.h"
#include "evaluator/uMathFunctions.h"
#include "evaluator/uNamespace.h"
#include "evaluator/uParserMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// The L suffix keeps digits that a double would lose, and the tolerances of 1e-18 below need them.
constexpr Extended Inf = std::numeric_limits<Extended>::infinity();
constexpr Extended Pi = 3.1415926535897932385L;

// An ArgCount of -1 marks a function that takes a varying number of arguments; any other value is
// the exact number it needs.
struct TRegistration {
    const char* Name;
    const char* Group;
    S4 ArgCount;
};

// Every built-in in its order of registration.
const TRegistration Builtins[] = {
    {"x", "Variable", 0},
    {"IfElse", "Conditional Tests", 3},
    {"Equal", "Arithmetic", 2},
    {"Greater", "Arithmetic", 2},
    {"Less", "Arithmetic", 2},
    {"GreaterOrEqual", "Arithmetic", 2},
    {"LessOrEqual", "Arithmetic", 2},
    {"E", "Arithmetic", 0},
    {"neg", "Arithmetic", 1},
    {"inv", "Arithmetic", 1},
    {"plus", "Arithmetic", 2},
    {"minus", "Arithmetic", 2},
    {"mul", "Arithmetic", 2},
    {"div", "Arithmetic", 2},
    {"mod", "Arithmetic", 2},
    {"power", "Arithmetic", 2},
    {"log", "Arithmetic", 2},
    {"ln", "Arithmetic", 1},
    {"sqr", "Arithmetic", 1},
    {"sqrt", "Arithmetic", 1},
    {"trunc", "Arithmetic", 1},
    {"floor", "Arithmetic", 1},
    {"round", "Arithmetic", 1},
    {"ceil", "Arithmetic", 1},
    {"frac", "Arithmetic", 1},
    {"abs", "Arithmetic", 1},
    {"not", "Arithmetic", 1},
    {"inc", "Arithmetic", 1},
    {"dec", "Arithmetic", 1},
    {"exp", "Arithmetic", 1},
    {"fact", "Arithmetic", 1},
    {"gamma", "Arithmetic", 1},
    {"false", "Logic", 0},
    {"true", "Logic", 0},
    {"shl", "Logic", -1},
    {"shr", "Logic", -1},
    {"and", "Logic", -1},
    {"or", "Logic", -1},
    {"nor", "Logic", -1},
    {"xor", "Logic", -1},
    {"xnor", "Logic", -1},
    {"PI", "Goniometic", 0},
    {"Sin", "Goniometic", 1},
    {"Cos", "Goniometic", 1},
    {"Tan", "Goniometic", 1},
    {"ArcSin", "Goniometic", 1},
    {"ArcCos", "Goniometic", 1},
    {"Sinh", "Goniometic", 1},
    {"Cosh", "Goniometic", 1},
    {"Tanh", "Goniometic", 1},
    {"ArcSinh", "Goniometic", 1},
    {"ArcCosh", "Goniometic", 1},
    {"ArcTanh", "Goniometic", 1},
    {"Avg", "Statistics", -1},
    {"AvgG", "Statistics", -1},
    {"AvgH", "Statistics", -1},
    {"Count", "Statistics", -1},
    {"Min", "Statistics", -1},
    {"Max", "Statistics", -1},
    {"Skew", "Statistics", -1},
    {"Sum", "Statistics", -1},
    {"dx", "Statistics", -1},
    {"Variance0", "Statistics", -1},
    {"ex", "Statistics", -1},
    {"VarianceCoef", "Statistics", -1},
    {"Random", "Statistics", -1},
    {"C", "Physics", 0},
    {"Gravity", "Physics", -1},
    {"Elo", "Chess", -1},
    {"ArcElo", "Chess", -1},
    {"EloC", "Chess", -1},
    {"EloDif", "Chess", -1},
    {"EloPerfo", "Chess", -1},
};

TEST(BuiltinsTest, EveryBuiltinIsRegisteredWithGroupAndCount) {
    // This is the length of the table above, so a new row changes both this 73 and the one at the
    // end of the test.
    ASSERT_EQ(73u, std::size(Builtins));
    std::set<U4> Slots;
    for (const TRegistration& R : Builtins) {
        const TFunction* F = FindFunction(R.Name, AnyArgCount);
        ASSERT_NE(nullptr, F) << R.Name;
        EXPECT_EQ(R.Name, F->Name);
        EXPECT_EQ(R.Group, F->Group) << R.Name;
        EXPECT_EQ(R.ArgCount, F->ArgCount) << R.Name;
        // Address is a variant, and monostate would mean a name registered with no routine behind
        // it.
        EXPECT_FALSE(std::holds_alternative<std::monostate>(F->Address)) << R.Name;
        if (std::string(R.Name) == "VarianceCoef")
            EXPECT_TRUE(F->Description.empty());
        else
            EXPECT_FALSE(F->Description.empty()) << R.Name;
        // A set drops repeats, so two names whose keys leave the same remainder would bring the
        // total below 73. Keys 5 and 10245, for example, would both give slot 5.
        Slots.insert(FunctionKey(R.Name) % 10240);
    }
    // No built-in replaces another.
    EXPECT_EQ(73u, Slots.size());
}

TEST(BuiltinsTest, DescriptionsThatCarryHints) {
    const std::pair<const char*, const char*> Prefixes[] = {
        {"x", "Variable X."},
        {"div", "(Dividend;Divisor) "},
        {"mod", "(Dividend;Divisor) "},
        {"power", "(Base;Exponent) "},
        {"log", "(Base;Exponent) "},
        {"Elo", "Probably Elo difference for result <0..1>."},
        {"ArcElo", "Probably result <0..1> for Elo difference."},
        {"EloC", "([Coef.]; Your elo; 1st opponent elo; 1st opponent result; 2nd opponent elo; 2nd opponent "
                 "result...)"},
        {"EloDif", "Return elo difference (Coef.; Your elo;"},
        {"EloPerfo", "Return Elo performance (Your elo;"},
    };
    for (const auto& [Name, Prefix] : Prefixes) {
        const TFunction* F = FindFunction(Name, AnyArgCount);
        ASSERT_NE(nullptr, F) << Name;
        // A find result of 0 means that the description starts with the prefix; the text after it
        // is free to change.
        EXPECT_EQ(0u, F->Description.find(Prefix)) << Name << ": " << F->Description;
    }
    EXPECT_EQ(FindFunction("shl", AnyArgCount)->Description, FindFunction("shr", AnyArgCount)->Description);
}

TEST(BuiltinsTest, OperatorNamesOfTheParserResolve) {
    // The spelling differs from the registered names, "Plus" against "plus", so this also shows
    // that lookup ignores letter case. The second argument is the number of operands the operator
    // supplies.
    for (const char* Name :
         {"Plus", "Minus", "Mul", "Div", "Power", "Less", "LessOrEqual", "Greater", "GreaterOrEqual", "Equal"})
        EXPECT_TRUE(FunctionExists(Name, 2)) << Name;
    EXPECT_TRUE(FunctionExists("not", 1));
    EXPECT_TRUE(FunctionExists("FACT", 1));
}

// The outer braces of Args hold the arguments and the inner ones the elements of each: {{1, -2}}
// is one argument with two elements, {{1}, {-2}} is two arguments. A Tolerance left at 0 asks for
// an exact match.
struct TCallCase {
    const char* Name;
    std::vector<TVector> Args;
    TVector Expected;
    Extended Tolerance = 0;
};

TVector Call(const char* Name, const std::vector<TVector>& Args) {
    return CallFunction(Name, Args);
}

void ExpectCall(const TCallCase& C) {
    const TVector Actual = Call(C.Name, C.Args);
    std::string What = C.Name;
    What += "(";
    // The label shows the first element of each argument and [] for an empty one, so mul of {1, 2}
    // and {3} reads "mul(1.000000;3.000000;)".
    for (const TVector& A : C.Args) What += (A.empty() ? std::string("[]") : std::to_string(double(A[0]))) + ";";
    What += ")";
    // This must stop the function on a mismatch, since the loop below indexes Actual by the size
    // of Expected.
    ASSERT_EQ(C.Expected.size(), Actual.size()) << What;
    // An infinite value is compared exactly even when a tolerance is given, because infinity minus
    // infinity is NaN and would never count as near.
    for (std::size_t I = 0; I < C.Expected.size(); ++I)
        if (C.Tolerance == 0 || std::isinf(C.Expected[I]))
            EXPECT_EQ(C.Expected[I], Actual[I]) << What << " element " << I;
        else
            EXPECT_NEAR(C.Expected[I], Actual[I], C.Tolerance) << What << " element " << I;
}

// The rows with several elements show that functions treat vectors differently. neg, sqr and sqrt
// work on each element, and mul applies the single 3 to both elements of {1, 2}. inc changes just
// the first and keeps the 7, while abs returns the first alone. Equal gives 1 for {3, 1} and {3,
// 2}, so the second elements do not count.
TEST(BuiltinsTest, ArithmeticAndComparisons) {
    // An empty operand acts as zero for plus and minus and as false for IfElse. Dividing 7 by 0
    // gives infinity here and does not raise. round takes 2.5 to 2, and not is a bitwise
    // complement, so 5 becomes -6.
    const TCallCase Cases[] = {
        {"x", {}, {}},
        {"IfElse", {{0}, {5}, {6}}, {6}},
        {"IfElse", {{2}, {5}, {6}}, {5}},
        {"IfElse", {{}, {5}, {6, 7}}, {6, 7}},
        {"Equal", {{3}, {3}}, {1}},
        {"Equal", {{3, 1}, {3, 2}}, {1}},
        {"Greater", {{3}, {2}}, {1}},
        {"Greater", {{2}, {2}}, {0}},
        {"Less", {{2}, {3}}, {1}},
        {"Less", {{3}, {2}}, {0}},
        {"GreaterOrEqual", {{3}, {3}}, {1}},
        {"GreaterOrEqual", {{2}, {3}}, {0}},
        {"LessOrEqual", {{3}, {3}}, {1}},
        {"LessOrEqual", {{4}, {3}}, {0}},
        {"E", {}, {2.7182818284590452354L}},
        {"neg", {{1, -2}}, {-1, 2}},
        {"inv", {{4}}, {0.25L}},
        {"plus", {{}, {5}}, {5}},
        {"minus", {{}, {5}}, {-5}},
        {"mul", {{1, 2}, {3}}, {3, 6}},
        {"div", {{7}, {2}}, {3.5L}},
        {"div", {{7}, {0}}, {Inf}},
        {"mod", {{10}, {3}}, {1}},
        {"power", {{2}, {10}}, {1024}},
        {"log", {{2}, {1024}}, {10}, 1e-15L},
        {"ln", {{1}}, {0}},
        {"sqr", {{2, 3}}, {4, 9}},
        {"sqrt", {{16, 4}}, {4, 2}},
        {"trunc", {{-3.7L}}, {-3}},
        {"floor", {{-3.2L}}, {-4}},
        {"round", {{2.5L}}, {2}},
        {"ceil", {{3.2L}}, {4}},
        {"frac", {{3.25L}}, {0.25L}},
        {"abs", {{-4, -5}}, {4}},
        {"not", {{5}}, {-6}},
        {"inc", {{4}}, {5}},
        {"inc", {{4, 7}}, {5, 7}},
        {"dec", {{4}}, {3}},
        {"exp", {{1}}, {2.7182818284590452354L}, 1e-18L},
        {"fact", {{5}}, {120}},
        {"gamma", {{0.5L}}, {std::sqrt(Pi)}, 1e-12L},
    };
    for (const TCallCase& C : Cases) ExpectCall(C);
}

// With several arguments the result so far meets the next one, from left to right. For and, 12
// with 10 gives 8, and 8 with 6 gives 0. For shl, 1 shifted by 2 is 4, and 4 shifted by 3 is 32.
TEST(BuiltinsTest, LogicFolds) {
    // A single argument comes back unchanged, even from nor, and no argument gives an empty
    // result. or carries the 2 into both elements, giving {3, 10}, but nor returns one element: 1
    // or 2 is 3, whose complement is -4.
    const TCallCase Cases[] = {
        {"false", {}, {0}},
        {"true", {}, {1}},
        {"and", {{12}, {10}, {6}}, {0}},
        {"and", {{12}, {10}}, {8}},
        {"and", {{5}}, {5}},
        {"and", {}, {}},
        {"or", {{1}, {2}, {4}}, {7}},
        {"or", {{1, 8}, {2}}, {3, 10}},
        {"xor", {{5}, {3}}, {6}},
        {"nor", {{0}, {0}}, {-1}},
        {"nor", {{1, 2}, {2}}, {-4}},
        {"nor", {{5}}, {5}},
        {"xnor", {{5}, {3}}, {-7}},
        {"shl", {{1}, {4}}, {16}},
        {"shl", {{1}, {2}, {3}}, {32}},
        {"shr", {{256}, {4}}, {16}},
        {"shr", {}, {}},
    };
    for (const TCallCase& C : Cases) ExpectCall(C);
}

TEST(BuiltinsTest, AnglesInRadians) {
    // The expected values hold in radians alone, so a unit left over from elsewhere stops the test
    // here.
    ASSERT_EQ(auRadian, AngleUnit());
    const TCallCase Cases[] = {
        {"PI", {}, {Pi}},
        {"Sin", {{Pi / 2, 5}}, {1}, 1e-18L},
        {"Cos", {{0}}, {1}},
        {"Tan", {{Pi / 4}}, {1}, 1e-18L},
        {"ArcSin", {{1}}, {Pi / 2}, 1e-18L},
        {"ArcCos", {{1}}, {0}},
        {"Sinh", {{0}}, {0}},
        {"Cosh", {{0}}, {1}},
        {"Tanh", {{0}}, {0}},
        {"ArcSinh", {{0}}, {0}},
        {"ArcCosh", {{1}}, {0}},
        {"ArcTanh", {{0.5L}}, {0.549306144334054845697622618461L}, 1e-18L},
    };
    for (const TCallCase& C : Cases) ExpectCall(C);
}

TEST(BuiltinsTest, AnglesInOtherUnits) {
    // RightAngle is a quarter turn written in the unit under test: 90 degrees, 100 grads or 0.25
    // of a turn.
    struct TUnitCase {
        U1 Unit;
        Extended RightAngle;
    };
    for (const TUnitCase& U : {TUnitCase{auDegree, 90}, TUnitCase{auGrad, 100}, TUnitCase{auTurn, 0.25L}}) {
        AngleUnit() = U.Unit;
        // Sin shows that the unit is applied to an argument, ArcSin that it is applied to a
        // result.
        ExpectCall({"Sin", {{U.RightAngle}}, {1}, 1e-17L});
        ExpectCall({"ArcSin", {{1}}, {U.RightAngle}, 1e-15L});
    }
    // The unit outlives this test, and later expressions such as Sin(PI / 2) expect 1 in radians.
    AngleUnit() = auRadian;
}

TEST(BuiltinsTest, VariableX) {
    VariableX() = {4, 2};
    ExpectCall({"X", {}, {4, 2}});
    // Left filled, X would give a value to the later expression "x", which must have none.
    VariableX().clear();
    ExpectCall({"x", {}, {}});
}

// Where vectors differ in length, a missing element counts as zero: Avg of {1, 2} and {3} is {(1 +
// 3) / 2, (2 + 0) / 2} = {2, 1}. AvgH of 1, 2 and 4 is 3 / (1 + 1/2 + 1/4) = 12/7, and a zero
// among its arguments gives 0. Given {2} and then {1, 1}, Min and Max both keep the first.
TEST(BuiltinsTest, Statistics) {
    // dx is the mean distance from the mean: 1, 2 and 6 have mean 3 and distances 2, 1 and 3, so 6
    // / 3 = 2. Variance0 divides by the full count, 5 / 4 = 1.25 for 1 to 4, and ex is its square
    // root. For 1, 1 and 4 the second and third central moments are both 2, so Skew is 2 / 2^1.5,
    // about 0.707. dx, Variance0, ex and VarianceCoef give nothing for a single value.
    const TCallCase Cases[] = {
        {"Avg", {{1}, {2}, {3}}, {2}},
        {"Avg", {{1, 2}, {3}}, {2, 1}},
        {"Avg", {}, {}},
        {"AvgG", {{2}, {8}}, {4}, 1e-18L},
        {"AvgG", {}, {}},
        {"AvgH", {{1}, {2}, {4}}, {12.0L / 7}, 1e-18L},
        {"AvgH", {{0}, {2}}, {0}},
        {"AvgH", {}, {}},
        {"Count", {}, {0}},
        {"Count", {{1}, {2}, {3}}, {3}},
        {"Min", {{3}, {1}, {2}}, {1}},
        {"Min", {{1, 1}, {3}}, {1, 1}},
        {"Max", {{1, 1}, {3}}, {3}},
        {"Min", {{2}, {1, 1}}, {2}},
        {"Max", {{2}, {1, 1}}, {2}},
        {"Max", {}, {}},
        {"Sum", {{1, 2}, {3}, {4}}, {8, 2}},
        {"Sum", {}, {}},
        {"dx", {{1}, {3}}, {1}},
        {"dx", {{1}, {2}, {6}}, {2}},
        {"dx", {{5}}, {}},
        {"Variance0", {{1}, {2}, {3}, {4}}, {1.25L}},
        {"Variance0", {{5}}, {}},
        {"ex", {{1}, {2}, {3}, {4}}, {1.1180339887498948482L}, 1e-18L},
        {"ex", {{5}}, {}},
        // Population skewness: symmetric data have none, the sign follows the long tail.
        {"Skew", {{1}, {2}, {3}}, {0}},
        {"Skew", {{1}, {1}, {4}}, {0.70710678118654752440L}, 1e-18L},
        {"Skew", {{-1}, {-1}, {-4}}, {-0.70710678118654752440L}, 1e-18L},
        {"Skew", {{10}, {10}, {40}}, {0.70710678118654752440L}, 1e-18L},
        {"Skew", {{7}, {7}}, {0}},
        {"Skew", {}, {}},
        // Coefficient of variation: standard deviation over the mean.
        {"VarianceCoef", {{1}, {2}, {3}, {4}}, {1.1180339887498948482L / 2.5L}, 1e-18L},
        {"VarianceCoef", {{2}, {4}}, {1.0L / 3}, 1e-18L},
        {"VarianceCoef", {{-1}, {1}}, {Inf}},
        {"VarianceCoef", {{5}}, {}},
    };
    for (const TCallCase& C : Cases) ExpectCall(C);
}

TEST(BuiltinsTest, RandomDrawsFromTheSharedGenerator) {
    SetRandomSeed(12345);
    const TVector First = Call("Random", {});
    // Seeding again with the same number must repeat the first draw, which shows that Random takes
    // its values from this generator.
    SetRandomSeed(12345);
    EXPECT_EQ(First, Call("Random", {}));
    // A draw has no fixed value to compare with, so many draws are checked against their range:
    // from 0 up to but not including 1 without an argument, and whole numbers from 0 to 9 for a
    // limit of 9.6.
    for (int I = 0; I < 200; ++I) {
        const TVector Fraction = Call("Random", {});
        ASSERT_EQ(1u, Fraction.size());
        EXPECT_GE(Fraction[0], 0);
        EXPECT_LT(Fraction[0], 1);
        const TVector Whole = Call("Random", {{9.6L}});
        ASSERT_EQ(1u, Whole.size());
        EXPECT_GE(Whole[0], 0);
        EXPECT_LE(Whole[0], 9);
        EXPECT_EQ(std::trunc(Whole[0]), Whole[0]);
    }
    // A limit of zero or less still gives a value, 0, and not an empty result.
    ExpectCall({"Random", {{0}}, {0}});
    ExpectCall({"Random", {{-5}}, {0}});
}

TEST(BuiltinsTest, Physics) {
    // An argument of 12756000 halves the 9.80665 that Gravity gives without one; zero and negative
    // arguments give no value.
    const TCallCase Cases[] = {
        {"C", {}, {299792458}}, {"Gravity", {}, {9.80665L}}, {"Gravity", {{12756000}}, {4.903325L}, 1e-18L},
        {"Gravity", {{0}}, {}}, {"Gravity", {{-1}}, {}},
    };
    for (const TCallCase& C : Cases) ExpectCall(C);
}

// Elo of 1900, 2100 and 0.75 is (1900 + 2100 + 193) / 2 = 2096.5, as 0.75 stands for a difference
// of 193. In EloPerfo the opponents average 2000 and the score is 1.5 out of 2, again 0.75, hence
// 2193. An opponent rated 0 is left out along with its result, and if none remains there is no
// value.
TEST(BuiltinsTest, ChessRatings) {
    // EloDif multiplies the coefficient by the result minus the expected result: a lead of 100
    // points expects 0.64, so 20 * (1 - 0.64) = 7.2. Results above 1 are held at the table's end,
    // 765.
    const TCallCase Cases[] = {
        {"Elo", {{0.75L}}, {193}},
        {"Elo", {{0.25L}}, {-193}},
        {"Elo", {{1}}, {765}},
        {"Elo", {{2}}, {765}},
        {"Elo", {{0}}, {-765}},
        {"Elo", {{0.5L}}, {0}},
        {"Elo", {{0.49L}}, {-7}},
        {"Elo", {{0.999L}}, {765}},
        {"Elo", {{1900}, {2100}, {0.75L}}, {2096.5L}},
        {"Elo", {}, {}},
        {"ArcElo", {{193}}, {0.75L}},
        {"ArcElo", {}, {0.5L}},
        {"ArcElo", {{100}, {93}}, {0.75L}},
        {"ArcElo", {{-2000}}, {0}},
        {"ArcElo", {{2000}}, {1}},
        {"EloPerfo", {{2000}, {1900}, {1}, {2100}, {0.5L}}, {2193}},
        {"EloPerfo", {{2000}, {0}, {1}, {2100}, {0.5L}}, {2100}},
        {"EloPerfo", {{2000}, {0}, {1}}, {}},
        {"EloDif", {{20}, {2000}, {1900}, {1}}, {7.2L}, 1e-15L},
        {"EloC", {{20}, {2000}, {1900}, {1}}, {7.2L}, 1e-15L},
        // The weaker opponent counts as 1700: expected 0.85 (difference 301 is closest to 296).
        {"EloDif", {{20}, {2000}, {1500}, {1}}, {3}, 1e-15L},
        {"EloDif", {{20}, {2000}, {1700}, {1}}, {3}, 1e-15L},
        {"EloC", {{1}, {2}}, {}},
        {"EloC", {}, {}},
    };
    for (const TCallCase& C : Cases) ExpectCall(C);
}

TEST(BuiltinsTest, EloTableRoutines) {
    // One entry for each hundredth from 1 down to 0.5 makes 51. Results below one half use the
    // same entries with the sign turned.
    EXPECT_EQ(51u, EloTable.size());
    EXPECT_EQ(765, EloTable.front());
    EXPECT_EQ(0, EloTable.back());
    // Mirrored results must give opposite differences, for example 193 for 0.75 and -193 for 0.25.
    for (int I = 0; I <= 100; ++I) EXPECT_EQ(-EloDifference(1 - I / 100.0L), EloDifference(I / 100.0L)) << I;
    // Going to a difference and back must return exactly the same hundredth, so neighbouring
    // entries have to stay distinct. The two ends, 0 and 1, are not part of this round trip.
    for (int I = 1; I < 100; ++I) EXPECT_EQ(I / 100.0L, EloToResult(EloDifference(I / 100.0L))) << I;
    EXPECT_THROW(EloDifference(std::numeric_limits<Extended>::quiet_NaN()), EInvalidOp);
}

TEST(BuiltinsTest, WrongArgumentCountsGiveNothing) {
    EXPECT_TRUE(FunctionExists("power", 2));
    EXPECT_FALSE(FunctionExists("power", 1));
    EXPECT_TRUE(FunctionExists("Avg", 5));
    EXPECT_FALSE(FunctionExists("Sin", 0));
    EXPECT_FALSE(FunctionExists("IfElse", 2));
    // A direct call with the wrong number of arguments does not throw; it returns an empty vector,
    // just like a function that has no value.
    EXPECT_TRUE(Call("power", {{2}}).empty());
    EXPECT_TRUE(Call("Sin", {}).empty());
    EXPECT_TRUE(Call("PI", {{1}}).empty());
    EXPECT_TRUE(Call("IfElse", {{1}, {2}}).empty());
}

// E cannot be deduced from the arguments, so each call names it. An exception of another,
// unrelated type fails the check as well.
template <class E> void ExpectRaise(const char* Name, const std::vector<TVector>& Args) {
    EXPECT_THROW(Call(Name, Args), E) << Name;
}

// The type tells the kind of failure: EInvalidOp for arguments outside the domain or too large for
// an integer, EZeroDivide for poles such as ln(0), and EOverflow for results that are too large.
// log with base 1 falls in the second group because ln(1) is 0. For floor, 1e10 is already too
// much, being beyond 32 bits, while the 1e19 given to not and and is beyond 64 bits.
TEST(BuiltinsTest, DomainErrorsRaise) {
    ExpectRaise<EInvalidOp>("ArcSin", {{2}});
    ExpectRaise<EInvalidOp>("ArcCos", {{-2}});
    ExpectRaise<EInvalidOp>("ArcCosh", {{0}});
    ExpectRaise<EZeroDivide>("ArcTanh", {{1}});
    ExpectRaise<EInvalidOp>("ln", {{-1}});
    ExpectRaise<EZeroDivide>("ln", {{0}});
    ExpectRaise<EInvalidOp>("sqrt", {{-4}});
    ExpectRaise<EInvalidOp>("power", {{-8}, {0.5L}});
    ExpectRaise<EZeroDivide>("log", {{1}, {2}});
    ExpectRaise<EOverflow>("exp", {{1e6L}});
    ExpectRaise<EOverflow>("Sinh", {{1e6L}});
    ExpectRaise<EOverflow>("Cosh", {{-1e6L}});
    ExpectRaise<EInvalidOp>("round", {{1e30L}});
    ExpectRaise<EInvalidOp>("floor", {{1e10L}});
    ExpectRaise<EInvalidOp>("not", {{-1e19L}});
    ExpectRaise<EInvalidOp>("shl", {{1}, {1e30L}});
    ExpectRaise<EInvalidOp>("and", {{1e19L}, {1}});
    ExpectRaise<EZeroDivide>("gamma", {{-2}});
    ExpectRaise<EOverflow>("gamma", {{200}});
    ExpectRaise<EInvalidOp>("AvgG", {{-2}, {8}});
    ExpectRaise<EOverflow>("Sum", {{1e4932L}, {1e4932L}});
    ExpectRaise<EOverflow>("Skew", {{-1e4000L}, {1e4000L}, {1e4000L}});
    ExpectRaise<EInvalidOp>("Random", {{1e30L}});
    ExpectRaise<EInvalidOp>("EloDif", {{1e30L}, {2000}, {1900}, {1}});
}

// The functions as a user types them: calls with ";" and infix at product level.
TEST(BuiltinsTest, InExpressions) {
    // Passed to ParseExtended as the value to return when the text yields none, so it must lie
    // between the limits and differ from every real result in the table.
    constexpr Extended NoValue = -12345;
    struct TCase {
        const char* Text;
        Extended Expected;
        Extended Tolerance = 0;
    };
    // Functions of two arguments also work between their operands, as in "5 Max 9". The power
    // binds tighter than the leading minus, so "-2^2" is -(2^2) = -4. The last row adds 120 and
    // 24.
    const TCase Cases[] = {
        {"IfElse(0; 5; 6)", 6},
        {"IfElse(2; 5; 6)", 5},
        {"3 = 3", 1},
        {"Less(2; 3)", 1},
        {"LessOrEqual(3; 3)", 1},
        {"2 <= 3", 1},
        {"inc(4)", 5},
        {"dec(4)", 3},
        {"and(12; 10; 6)", 0},
        {"or(1; 2; 4)", 7},
        {"and(5)", 5},
        {"and()", NoValue},
        {"xor(5; 3)", 6},
        {"nor(0; 0)", -1},
        {"xnor(5; 3)", -7},
        {"Sin(PI / 2)", 1, 1e-18L},
        {"ArcSin(1)", Pi / 2, 1e-18L},
        {"Gravity()", 9.80665L},
        {"Gravity(12756000)", 4.903325L, 1e-18L},
        {"Gravity(0)", NoValue},
        {"x", NoValue},
        {"power(2; 10)", 1024},
        {"log(2; 1024)", 10, 1e-15L},
        {"10 mod 3", 1},
        {"div(7; 2)", 3.5L},
        {"7 mod 4", 3},
        {"12 and 10", 8},
        {"1 shl 4", 16},
        {"5 Max 9", 9},
        {"3!", 6},
        {"-2^2", -4},
        {"Avg(1; 2; 3)", 2},
        {"AvgG(2; 8)", 4, 1e-18L},
        {"AvgH(1; 2; 4)", 12.0L / 7, 1e-18L},
        {"Count()", 0},
        {"Min(3; 1; 2)", 1},
        {"max(1; 2)", 2},
        {"Variance0(1; 2; 3; 4)", 1.25L},
        {"ex(1; 2; 3; 4)", 1.1180339887498948482L, 1e-18L},
        {"Skew(1; 2; 3)", 0},
        {"VarianceCoef(2; 4)", 1.0L / 3, 1e-18L},
        {"dx(1; 3)", 1},
        {"Elo(0.75)", 193},
        {"Elo(1900; 2100; 0.75)", 2096.5L},
        {"ArcElo()", 0.5L},
        {"EloPerfo(2000; 1900; 1; 2100; 0.5)", 2193},
        {"EloDif(20; 2000; 1900; 1)", 7.2L, 1e-15L},
        {"EloC(1; 2)", NoValue},
        {"C", 299792458},
        {"E", 2.7182818284590452354L},
        {"fact(5) + gamma(5)", 144},
    };
    for (const TCase& C : Cases) {
        // A new list for each text, so that the counts below refer to this expression alone.
        TParserMessages Messages;
        const Extended Value = ParseExtended(C.Text, ifIO, -1e30L, NoValue, 1e30L, &Messages);
        // A call that gives no value reads as a text that does not parse.
        if (C.Expected == NoValue)
            EXPECT_TRUE(Messages.Count() == 1 && Messages[0].Text == "Expression has no value.")
                << C.Text << ": " << Messages.ToString();
        else
            EXPECT_EQ(0, Messages.Count()) << C.Text << ": " << Messages.ToString();
        // This also covers the rows without a value, where the number returned must be exactly
        // NoValue.
        if (C.Tolerance == 0)
            EXPECT_EQ(C.Expected, Value) << C.Text;
        else
            EXPECT_NEAR(C.Expected, Value, C.Tolerance) << C.Text;
    }
    // A wrong count is the parser's message; the call then gives no value.
    TParserMessages Messages;
    EXPECT_EQ(NoValue, ParseExtended("power(2)", ifIO, -1e30L, NoValue, 1e30L, &Messages));
    ASSERT_EQ(1, Messages.Count());
    // The number in brackets is how many arguments the text supplied, not how many power needs.
    EXPECT_EQ("Illegal number of parameters (1)", Messages[0].Text);
    // So is a value the call cannot compute.
    Messages.Clear();
    // Called directly, ArcSin of 2 raises EInvalidOp. Within an expression the failure becomes a
    // message and the default value comes back, so nothing is thrown to the caller. The list is
    // emptied before each text because the checks expect exactly one message.
    EXPECT_EQ(NoValue, ParseExtended("ArcSin(2)", ifIO, -1e30L, NoValue, 1e30L, &Messages));
    ASSERT_EQ(1, Messages.Count());
    EXPECT_EQ("Invalid floating point operation.", Messages[0].Text);
    Messages.Clear();
    // The same route for EZeroDivide, which ends up with a message text of its own.
    EXPECT_EQ(NoValue, ParseExtended("ln(0)", ifIO, -1e30L, NoValue, 1e30L, &Messages));
    ASSERT_EQ(1, Messages.Count());
    EXPECT_EQ("Floating point division by zero.", Messages[0].Text);
}

} // namespace
