/*
 * Checks the integer and floating-point helpers at the inputs where simple formulas fail: ties,
 * negative operands, zero divisors, NaN and the ends of each integer range. Table-driven tests
 * loop over rows of inputs and expected results and print the inputs on a mismatch. Helpers with
 * reference parameters are called on local copies, so both the return value and the changed
 * arguments are compared.
 */
#include "base/uMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

// Rounded sends halves away from zero: 7/2 is 3.5 and gives 4, -7/2 gives -4. Away moves off zero
// for any remainder. The two differ in the last row, where 4/10 gives 0 rounded but 1 away.
TEST(Division, RoundedAndAwayFromZero) {
    struct Case {
        S4 A, B, Rounded, Away;
    };
    const Case Cases[] = {
        {7, 2, 4, 4}, {-7, 2, -4, -4}, {5, 10, 1, 1}, {-5, 10, -1, -1}, {6, 2, 3, 3}, {0, 3, 0, 0}, {4, 10, 0, 1},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(DivideRounded(C.A, C.B), C.Rounded) << C.A << "/" << C.B;
        EXPECT_EQ(DivideAwayFromZero(C.A, C.B), C.Away) << C.A << "/" << C.B;
        EXPECT_EQ(DivideRounded64(C.A, C.B), C.Rounded);
        EXPECT_EQ(DivideAwayFromZero64(C.A, C.B), C.Away);
    }
}

TEST(Division, NoOverflowNearTheLimits) {
    // The exact result is 1073741823.5. Adding half the divisor to INT32_MAX in 32 bits would
    // overflow before the division.
    EXPECT_EQ(DivideRounded(INT32_MAX, 2), 1073741824);
    EXPECT_EQ(DivideRounded(INT32_MIN, 2), -1073741824);
    EXPECT_EQ(DivideAwayFromZero(INT32_MAX, INT32_MAX), 1);
    // The quotient lies just beyond -1, so the tiny remainder must push it to -2.
    EXPECT_EQ(DivideAwayFromZero(INT32_MIN, INT32_MAX), -2);
    EXPECT_EQ(DivideRounded64(INT64_MAX, 2), INT64_MAX / 2 + 1);
    EXPECT_EQ(DivideRounded64(INT64_MIN, 4), INT64_MIN / 4);
    EXPECT_EQ(DivideAwayFromZero64(INT64_MAX, 10), INT64_MAX / 10 + 1);
    EXPECT_EQ(DivideRoundedUnsigned64(UINT64_MAX, 2), UINT64_MAX / 2 + 1);
    EXPECT_EQ(DivideRoundedUnsigned64(5, 10), 1u);
}

TEST(Division, ByZeroThrowsInsteadOfEndingTheProcess) {
    EXPECT_THROW(DivideRounded(1, 0), std::domain_error);
    EXPECT_THROW(DivideRoundedUnsigned64(1, 0), std::domain_error);
    EXPECT_THROW(DivideAwayFromZero64(1, 0), std::domain_error);
    EXPECT_THROW(DivideDithered(1, 0), std::domain_error);
    U2 Q, R;
    EXPECT_THROW(DivModWord(1, 0, Q, R), std::domain_error);
}

TEST(Division, DitheredStaysBetweenFloorAndCeiling) {
    // A fixed seed makes the sequence repeatable, so the statistical bounds below can't pass on
    // one run and fail on the next.
    SetRandomSeed(1);
    int Ups = 0;
    for (int I = 0; I < 1000; ++I) {
        S4 Q = DivideDithered(7, 4);
        ASSERT_TRUE(Q == 1 || Q == 2);
        Ups += Q == 2;
        S4 N = DivideDithered(-7, 4);
        ASSERT_TRUE(N == -1 || N == -2);
    }
    // Rounds up with the probability of the remainder, 3/4.
    EXPECT_GT(Ups, 650);
    EXPECT_LT(Ups, 850);
    // There is no remainder, so chance must play no part.
    EXPECT_EQ(DivideDithered(8, 4), 2);
}

TEST(FloatMod, TrueFloorGivesTheSignOfTheDivisor) {
    // The result is X - Y * floor(X / Y): floor(-1/3) is -1, so -1 + 3 gives 2. The C library's
    // fmod would give -1, as it takes the sign of the dividend.
    EXPECT_EQ(FloatMod(-1, 3), 2);
    EXPECT_EQ(FloatMod(5.5L, 2), 1.5L);
    EXPECT_EQ(FloatMod(1, -3), -2);
    // A quotient far beyond 32 bits still gives a remainder in [0, Y).
    Extended R = FloatMod(1e15L + 0.5L, 1);
    EXPECT_NEAR(static_cast<double>(R), 0.5, 1e-3);
}

TEST(Rounding, TiesToEvenAndSaturation) {
    struct Case {
        Extended X;
        S4 Expected;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. 2147483647.4 is above
    // INT32_MAX but still rounds to it.
    const Case Cases[] = {{2.5L, 2},          {3.5L, 4},           {-2.5L, -2},
                          {1e10L, INT32_MAX}, {-1e10L, INT32_MIN}, {2147483647.4L, INT32_MAX},
                          {-0.4L, 0}};
    for (const Case& C : Cases) EXPECT_EQ(RoundToIntSaturated(C.X), C.Expected) << static_cast<double>(C.X);
    // NaN compares false with every bound, so range checks alone wouldn't catch it; 0 is the
    // agreed result.
    EXPECT_EQ(RoundToIntSaturated(std::numeric_limits<Extended>::quiet_NaN()), 0);
    EXPECT_EQ(RoundToIntSaturated(std::numeric_limits<Extended>::infinity()), INT32_MAX);
    EXPECT_EQ(SignOf(-0.1L), -1);
    EXPECT_EQ(SignOf(0), 0);
    EXPECT_EQ(SignOf(3), 1);
    EXPECT_EQ(SignOf(std::numeric_limits<Extended>::quiet_NaN()), 0);
    EXPECT_EQ(AbsMin(-3, 2), 2);
    EXPECT_EQ(AbsMin(-1, 2), -1);
    // The magnitude of INT32_MIN doesn't fit in 32 signed bits, yet it must still count as larger
    // than 5.
    EXPECT_EQ(AbsMin(INT32_MIN, 5), 5);
}

TEST(SmallRoutines, DivModClampsSwapsAndFills) {
    U1 Q1, R1;
    DivModByte(1000, 7, Q1, R1);
    EXPECT_EQ(Q1, 142);
    EXPECT_EQ(R1, 6);
    U2 Q2, R2;
    DivModWord(1000000, 1000, Q2, R2);
    EXPECT_EQ(Q2, 1000);
    EXPECT_EQ(R2, 0);
    U4 Q4, R4;
    // The dividend needs more than 32 bits, while quotient and remainder fit: 3 * 3000000000
    // leaves 1000000000.
    DivModCardinal(10000000000ULL, 3000000000u, Q4, R4);
    EXPECT_EQ(Q4, 3u);
    EXPECT_EQ(R4, 1000000000u);

    // The arguments are low bound, value, high bound, so the value under test is the middle one.
    EXPECT_EQ(ClampToRange(1, 0, 5), 1);
    EXPECT_EQ(ClampToRange(1, 9, 5), 5);
    EXPECT_EQ(ClampToRange(1, 3, 5), 3);
    // Read as signed, 4000000000 would be negative and clamp to 10 instead of 20.
    EXPECT_EQ(ClampCardinalToRange(10, 4000000000u, 20), 20u);

    int A = 5, B = 2;
    OrderPair(A, B);
    EXPECT_EQ(A, 2);
    EXPECT_EQ(B, 5);
    std::string S1 = "x", S2 = "y";
    SwapValues(S1, S2);
    EXPECT_EQ(S1, "y");
    char M1[3] = {1, 2, 3}, M2[3] = {4, 5, 6};
    SwapValues(M1, M2, 3);
    EXPECT_EQ(M1[0], 4);
    EXPECT_EQ(M2[2], 3);

    std::vector<S4> V(5, -1);
    FillIndexes(V, 4);
    EXPECT_EQ(V, (std::vector<S4>{0, 1, 2, 3, -1}));
    ReverseIntegerArray(V, 3);
    EXPECT_EQ(V, (std::vector<S4>{2, 1, 0, 3, -1}));
    FillIndexes(V, 99); // limited to the array
    EXPECT_EQ(V.back(), 4);
    FillIntegers(V.data(), 2, 7);
    EXPECT_EQ(V[1], 7);
    // Zero bytes compare equal although the arrays differ after the swap.
    EXPECT_TRUE(CompareMemory(M1, M2, 0));
    EXPECT_FALSE(CompareMemory(M1, M2, 1));
    struct Rect {
        S4 Left, Top, Right, Bottom;
    };
    EXPECT_TRUE(SameRect(Rect{1, 2, 3, 4}, Rect{1, 2, 3, 4}));
    EXPECT_FALSE(SameRect(Rect{1, 2, 3, 4}, Rect{1, 2, 3, 5}));
    EXPECT_EQ(BitsToBytes(0), 0u);
    EXPECT_EQ(BitsToBytes(9), 2u);
    // Adding 7 before dividing by 8 would wrap around to 6 and give 0.
    EXPECT_EQ(BitsToBytes(UINT64_MAX), UINT64_MAX / 8 + 1);

    for (int I = 0; I < 200; ++I) {
        S4 R = RandomPlusMinus(3);
        ASSERT_GE(R, -3);
        ASSERT_LE(R, 3);
        // The bound is exclusive, so 1 leaves 0 as the sole result.
        ASSERT_EQ(Random(1), 0);
    }
    EXPECT_EQ(Random(0), 0);
}

TEST(SineTable, QuarterTurnsAndLimits) {
    // The filler 99 shows that every entry gets written. An amplitude argument of 101 yields a
    // peak of 100.
    std::vector<S2> T(4, 99);
    FillSineTable(T, 4, 101);
    EXPECT_EQ(T, (std::vector<S2>{0, 100, 0, -100}));
    std::vector<S2> Empty(2, 7);
    // With N of 0 the table must keep its contents.
    FillSineTable(Empty, 0, 101);
    EXPECT_EQ(Empty, (std::vector<S2>{7, 7}));
    // N beyond the table writes only the table.
    std::vector<S2> Short(2, 7);
    FillSineTable(Short, 8, 101);
    EXPECT_EQ(Short[1], 71);
}

TEST(Growth, CeilLog2AndPowerOfTwoRule) {
    EXPECT_EQ(CeilLog2(0), -1);
    EXPECT_EQ(CeilLog2(1), 0);
    EXPECT_EQ(CeilLog2(5), 3);
    EXPECT_EQ(CeilLog2(8), 3);
    EXPECT_EQ(CeilLog2(1024), 10);
    EXPECT_EQ(CeilLog2(1025), 11);
    // The answer 32 equals the width of the argument, so shifting a 32-bit 1 that far to test it
    // would be undefined.
    EXPECT_EQ(CeilLog2(UINT32_MAX), 32);
    struct Case {
        int Current, Count;
        bool Resize;
        int NewCount;
    };
    // Growth starts at 8 and goes to the next power of two. A count that fits, such as 10 in 16,
    // returns false and stays as it is, while a count of 0 asks for a resize to 0. 1 << 30 is
    // already a power and must not double, as 1 << 31 exceeds int.
    const Case Cases[] = {{0, 1, true, 8},  {8, 9, true, 16},   {16, 10, false, 10},        {16, 0, true, 0},
                          {0, 0, false, 0}, {16, 17, true, 32}, {0, 1 << 30, true, 1 << 30}};
    for (const Case& C : Cases) {
        int N = C.Count;
        EXPECT_EQ(GrowToPowerOfTwo(C.Current, N), C.Resize) << C.Current << " " << C.Count;
        EXPECT_EQ(N, C.NewCount) << C.Current << " " << C.Count;
    }
}

TEST(Fitting, HalveAndPowersOfTwo) {
    struct Case {
        int W, H, MaxW, MaxH;
        bool Changed;
        int OutW, OutH;
    };
    // 50x40 doubles three times to 400x320 and stops there, though 800x640 would still fit;
    // 3000x100 halves twice to 750x25. The last row returns true with the size it started from, so
    // true doesn't prove that the size differs.
    const Case Fit[] = {{50, 40, 1000, 1000, true, 400, 320},
                        {3000, 100, 1000, 1000, true, 750, 25},
                        {300, 200, 1000, 1000, false, 300, 200},
                        {0, 40, 1000, 1000, false, 0, 40},
                        // Doubling overshoots the maximum and is halved back.
                        {150, 10, 200, 200, true, 150, 10}};
    for (const Case& C : Fit) {
        int W = C.W, H = C.H;
        EXPECT_EQ(FitByPowersOfTwo(W, H, C.MaxW, C.MaxH), C.Changed) << C.W << "x" << C.H;
        EXPECT_EQ(W, C.OutW) << C.W << "x" << C.H;
        EXPECT_EQ(H, C.OutH) << C.W << "x" << C.H;
    }
    int W = 5, H = 5;
    // Halving 5 runs 2, 1, 0, so even a limit of 0 is reached. A width that starts at 0 returns
    // false below, although the height exceeds its limit.
    EXPECT_TRUE(HalveToFit(W, H, 0, 0));
    EXPECT_EQ(W, 0);
    W = 0;
    H = 5;
    EXPECT_FALSE(HalveToFit(W, H, 1, 1));
}

TEST(TimeCounter, MonotonicWithAFrequencyOfAtLeastAMillisecond) {
    InitTimeCounter();
    EXPECT_EQ(TimeCounterMode(), 1);
    EXPECT_GE(TimeCounterFrequency(), 1000);
    S8 A = ReadTimeCounter();
    S8 B = ReadTimeCounter();
    // Equal readings are allowed, since both may fall within one tick.
    EXPECT_GE(B, A);
    U8 Stamp = 0;
    U8 Returned = ReadTimeStampCounter(Stamp);
    EXPECT_EQ(Returned, Stamp);
#if defined(__x86_64__)
    EXPECT_NE(Stamp, 0u);
#endif
}
