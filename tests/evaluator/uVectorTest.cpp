/*
 * Checks the evaluator's arithmetic on vectors of extended-precision numbers: results, rounding
 * and error reporting. Tables pair an operation with operands and expected elements, and one
 * helper compares the outcome. Another helper runs calls that must throw and then looks at the
 * floating-point status flags. Those flags belong to the thread and outlive a call, so the tests
 * also check that a guard hides earlier flags while it lives and brings them back afterwards.
 */
#include "evaluator/uVector.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr Extended Inf = std::numeric_limits<Extended>::infinity();

using TUnary = std::function<TVector(const TVector&)>;
using TBinary = std::function<TVector(const TVector&, const TVector&)>;

// Infinities and zeros are compared exactly because the tolerance is relative: it would be 0 for
// an expected 0, and infinity minus infinity is NaN. Other elements may differ by 1e-15 of their
// size, about 1e-12 for 1024. A zero of either sign passes.
void ExpectVector(const TVector& Expected, const TVector& Actual, const std::string& What) {
    // A wrong size leaves this helper before the loop can index past the shorter vector; the
    // caller still goes on to its next row.
    ASSERT_EQ(Expected.size(), Actual.size()) << What;
    for (std::size_t I = 0; I < Expected.size(); ++I) {
        if (std::isinf(Expected[I]) || Expected[I] == 0)
            EXPECT_EQ(Expected[I], Actual[I]) << What << " element " << I;
        else
            EXPECT_NEAR(Expected[I], Actual[I], std::fabs(Expected[I]) * 1e-15L) << What << " element " << I;
    }
}

TEST(VectorTest, ConversionsOfEmptyAndFilledVectors) {
    EXPECT_EQ(0, VectorToNum({}));
    EXPECT_EQ(0, VectorSum({}));
    EXPECT_EQ(7, VectorToNum({7, 8}));
    EXPECT_EQ(15, VectorSum({7, 8}));
    // The sum of the first vector minus the sum of the second: (1 + 1) - 5 = -3.
    EXPECT_EQ(-3, VectorSumDiff({1, 1}, {5}));
    EXPECT_EQ(TVector{2.5L}, NumToVector(2.5L));
}

struct TBinaryCase {
    const char* Name;
    TBinary Operation;
    TVector A, B, Expected;
};

// The right operand is used in different ways. Add and subtract pair the elements and take absent
// ones as 0, so {} minus {5} is {-5}. Multiply and divide apply its sum to each left element: {1,
// 2, 3} times {2, 3} is times 5, giving {5, 10, 15}. Power uses just the first element of both
// sides.
TEST(VectorTest, BinaryOperations) {
    // A divisor sum of 0 gives infinity with the dividend's sign, and 0 for 0, without raising an
    // error. The quotient of mod is rounded down, so the result takes the divisor's sign: 5 mod -3
    // is 5 - (-2 * -3) = -1. Shift counts wrap at 256, and counts of 64 and 255 clear all 64 bits.
    // A right shift fills with zeros: -1 shifted by 60 leaves four set bits, 15.
    const TBinaryCase Cases[] = {
        {"add longer right", VectorAdd, {1, 2}, {10, 20, 30}, {11, 22, 30}},
        {"add scalar to first", VectorAdd, {1, 2, 3}, {10}, {11, 2, 3}},
        {"sub from empty", VectorSub, {}, {5}, {-5}},
        {"sub longer right", VectorSub, {1, 2}, {10, 20, 30}, {-9, -18, -30}},
        {"mul by sum", VectorMul, {1, 2, 3}, {2, 3}, {5, 10, 15}},
        {"div by sum", VectorDiv, {6, 9}, {1, 2}, {2, 3}},
        {"div by zero sum", VectorDiv, {1, -1, 0}, {0}, {Inf, -Inf, 0}},
        {"div by empty", VectorDiv, {2}, {}, {Inf}},
        {"div by cancelling sum", VectorDiv, {-2}, {3, -3}, {-Inf}},
        {"mod negative", VectorMod, {-1}, {3}, {2}},
        {"mod fraction", VectorMod, {5.5L}, {2}, {1.5L}},
        {"mod negative divisor", VectorMod, {5}, {-3}, {-1}},
        {"mod by zero sum", VectorMod, {4, -4, 0}, {0}, {Inf, -Inf, 0}},
        {"shl", VectorShl, {1, 2}, {3}, {8, 16}},
        {"shl 64", VectorShl, {1}, {64}, {0}},
        {"shl 255", VectorShl, {1}, {255}, {0}},
        {"shl 256 wraps to 0", VectorShl, {5}, {256}, {5}},
        {"shl into sign", VectorShl, {1}, {63}, {-9223372036854775808.0L}},
        {"shr without sign", VectorShr, {-1}, {60}, {15}},
        {"shr 64", VectorShr, {-1}, {64}, {0}},
        {"and", VectorAnd, {12, 7}, {10}, {8, 2}},
        {"or", VectorOr, {1}, {6}, {7}},
        {"xor", VectorXor, {5}, {3}, {6}},
        {"xnor", VectorXnor, {5}, {3}, {-7}},
        {"and rounds ties to even", VectorAnd, {2.5L}, {3}, {2}},
        {"power", VectorPower, {2}, {10}, {1024}},
        {"power of first only", VectorPower, {3, 100}, {2, 100}, {9}},
        {"root of negative integer power", VectorPower, {-2}, {3}, {-8}},
        {"log base", VectorLog, {2}, {1024}, {10}},
    };
    for (const TBinaryCase& C : Cases) ExpectVector(C.Expected, C.Operation(C.A, C.B), C.Name);
}

struct TUnaryCase {
    const char* Name;
    TUnary Operation;
    TVector A, Expected;
};

TEST(VectorTest, UnaryOperations) {
    // Square and square root keep every element, while abs and not use the first and read an empty
    // vector as 0, which is why not of empty is -1. The inverse divides by the sum: 1 / (1 + 3) =
    // 0.25. A factorial too large for the type gives infinity instead of an overflow error, and a
    // negative whole number gives 1. For 0.5 the factorial equals gamma(1.5), about 0.886.
    const TUnaryCase Cases[] = {
        {"sqr every element", VectorSqr, {2, 3}, {4, 9}},
        {"sqrt every element", VectorSqrt, {4, 9}, {2, 3}},
        {"abs of first", VectorAbs, {-2, 3}, {2}},
        {"abs of empty", VectorAbs, {}, {0}},
        {"not", VectorNot, {5}, {-6}},
        {"not of empty", VectorNot, {}, {-1}},
        {"inv of zero", VectorInv, {0}, {Inf}},
        {"inv of sum", VectorInv, {1, 3}, {0.25L}},
        {"round ties to even", VectorRound, {2.5L}, {2}},
        {"round ties to even up", VectorRound, {3.5L}, {4}},
        {"round negative", VectorRound, {-2.5L}, {-2}},
        {"trunc", VectorTrunc, {-2.7L}, {-2}},
        {"floor", VectorFloor, {-0.5L}, {-1}},
        {"ceil", VectorCeil, {-0.5L}, {0}},
        {"ceil up", VectorCeil, {1.2L}, {2}},
        {"frac keeps sign", VectorFrac, {-2.25L}, {-0.25L}},
        {"frac of big value", VectorFrac, {1e30L}, {0}},
        {"ln", VectorLn, {1}, {0}},
        {"exp", VectorExp, {0}, {1}},
        {"fact 5", VectorFact, {5}, {120}},
        {"fact 0", VectorFact, {0}, {1}},
        {"fact 1", VectorFact, {1}, {1}},
        {"fact negative", VectorFact, {-3}, {1}},
        {"fact 1755", VectorFact, {1755}, {Inf}},
        {"fact of infinity", VectorFact, {Inf}, {Inf}},
        {"fact half", VectorFact, {0.5L}, {0.886226925452758L}},
        {"gamma", VectorGamma, {5}, {24}},
    };
    for (const TUnaryCase& C : Cases) {
        const TVector Actual = C.Operation(C.A);
        // The expected value of this row is a rounded decimal, so it is allowed 1e-12 in place of
        // the helper's tighter relative bound.
        if (std::string(C.Name) == "fact half") {
            ASSERT_EQ(1u, Actual.size());
            EXPECT_NEAR(C.Expected[0], Actual[0], 1e-12L) << C.Name;
        } else {
            ExpectVector(C.Expected, Actual, C.Name);
        }
    }
}

TEST(VectorTest, NegationMakesNegativeZero) {
    const TVector R = VectorNeg({0, 2});
    ASSERT_EQ(2u, R.size());
    // 0 and -0 compare equal, so only the sign bit shows that the sign was flipped; computing 0 -
    // 0 would give a positive zero.
    EXPECT_TRUE(std::signbit(R[0]));
    EXPECT_EQ(-2, R[1]);
}

TEST(VectorTest, FactorialOfLargestFiniteValue) {
    const TVector R = VectorFact({1754});
    ASSERT_EQ(1u, R.size());
    EXPECT_TRUE(std::isfinite(R[0]));
    // The 80-bit format ends near 1.19e4932, so 1754! still fits, while multiplying by 1755 once
    // more does not.
    EXPECT_GT(R[0], 1e4930L);
}

TEST(VectorTest, OperandsStayUnchanged) {
    const TVector A{1, 2}, B{3};
    (void)VectorAdd(A, B);
    (void)VectorDiv(A, B);
    EXPECT_EQ((TVector{1, 2}), A);
    EXPECT_EQ(TVector{3}, B);
}

template <class E> void ExpectRaises(const std::function<void()>& Call, const char* Name) {
    EXPECT_THROW(Call(), E) << Name;
    // The error is reported once; nothing is left behind for the next call.
    EXPECT_EQ(0, std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) << Name;
}

// The exception follows the kind of error: no real result is EInvalidOp, a pole such as ln(0) or 0
// to the power -1 is EZeroDivide, and a finite result too large for the type is EOverflow. One bad
// element is enough to fail the call, as {4, -1} shows.
TEST(VectorTest, FloatingPointErrorsRaise) {
    ExpectRaises<EInvalidOp>([] { VectorSqrt({4, -1}); }, "sqrt of negative");
    ExpectRaises<EInvalidOp>([] { VectorLn({-1}); }, "ln of negative");
    ExpectRaises<EZeroDivide>([] { VectorLn({0}); }, "ln of zero");
    ExpectRaises<EZeroDivide>([] { VectorLog({10}, {0}); }, "log of zero");
    ExpectRaises<EInvalidOp>([] { VectorPower({-8}, {1.0L / 3}); }, "fractional power of negative");
    ExpectRaises<EZeroDivide>([] { VectorPower({0}, {-1}); }, "zero to negative power");
    ExpectRaises<EOverflow>([] { VectorExp({20000}); }, "exp overflow");
    ExpectRaises<EOverflow>([] { VectorMul({1e4000L}, {1e4000L}); }, "mul overflow");
    ExpectRaises<EOverflow>([] { VectorSqr({1e3000L}); }, "sqr overflow");
    ExpectRaises<EOverflow>([] { VectorAdd({1e4932L}, {1e4932L}); }, "add overflow");
    ExpectRaises<EOverflow>([] { VectorDiv({1e4900L}, {1e-4900L}); }, "div overflow");
    // Round and trunc convert through 64 bits, up to about 9.22e18, but floor and ceil through 32
    // bits, up to about 2.15e9. The quotient of mod also has to fit 32 bits: 1e10 / 3 is about
    // 3.3e9 and does not.
    ExpectRaises<EInvalidOp>([] { VectorRound({1e19L}); }, "round beyond 64 bits");
    ExpectRaises<EInvalidOp>([] { VectorTrunc({-1e19L}); }, "trunc beyond 64 bits");
    ExpectRaises<EInvalidOp>([] { VectorFloor({3e9L}); }, "floor beyond 32 bits");
    ExpectRaises<EInvalidOp>([] { VectorCeil({-3e9L}); }, "ceil beyond 32 bits");
    ExpectRaises<EInvalidOp>([] { VectorShl({1e19L}, {1}); }, "shift of a value beyond 64 bits");
    ExpectRaises<EInvalidOp>([] { VectorAnd({1}, {Inf}); }, "and with infinity");
    ExpectRaises<EInvalidOp>([] { VectorNot({std::numeric_limits<Extended>::quiet_NaN()}); }, "not of NaN");
    ExpectRaises<EInvalidOp>([] { VectorMod({1e10L}, {3}); }, "mod quotient beyond 32 bits");
    ExpectRaises<EInvalidOp>([] { VectorFrac({Inf}); }, "frac of infinity");
    ExpectRaises<EZeroDivide>([] { VectorGamma({0}); }, "gamma pole");
}

TEST(VectorTest, Int64BoundsConvertExactly) {
    // The extended type has a 64-bit mantissa, so INT64_MAX and the value one above it stay
    // distinct; as doubles both would be 2^63 and the limit could not be tested.
    EXPECT_EQ(INT64_MAX, RoundToInt64(9223372036854775807.0L));
    EXPECT_EQ(INT64_MIN, RoundToInt64(-9223372036854775808.0L));
    EXPECT_THROW(RoundToInt64(9223372036854775808.0L), EInvalidOp);
    // The range applies to the rounded value: 2147483647.9 floors to the largest 32-bit number and
    // -2147483648.5 rounds up to the smallest.
    EXPECT_EQ(INT32_MAX, FloorToInt32(2147483647.9L));
    EXPECT_THROW(FloorToInt32(2147483648.0L), EInvalidOp);
    EXPECT_EQ(INT32_MIN, CeilToInt32(-2147483648.5L));
}

TEST(VectorTest, GuardKeepsEarlierFlags) {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_OVERFLOW);
    {
        // The guard clears the overflow raised before it, so Check reports only what happens
        // during its lifetime.
        FloatGuard Guard;
        EXPECT_EQ(0, std::fetestexcept(FE_OVERFLOW));
        EXPECT_NO_THROW(Guard.Check());
    }
    EXPECT_NE(0, std::fetestexcept(FE_OVERFLOW));
    // Raising consumes the flag, so the same error is not thrown twice.
    EXPECT_THROW(RaiseFloatErrors(), EOverflow);
    EXPECT_EQ(0, std::fetestexcept(FE_OVERFLOW));
}

} // namespace
