#pragma once

// Small numeric routines: divisions with a chosen rounding, clamps, swaps, array fills, the growth
// rule of the library's arrays, size fitting by powers of two, a sine table and the time counter.
// Integer division truncates toward zero; Round is ties-to-even.

#include "base/uTypes.h"

#include <cstddef>
#include <span>
#include <string>
#include <utility>

// Division and rounding. An integer division by zero throws std::domain_error; intermediates are
// computed in a wider type, so sums near the limits do not overflow. A quotient that does not fit
// its type (the caller's promise) is cut to it.
S4 DivideRounded(S4 A, S4 B);
S8 DivideRounded64(S8 A, S8 B);
U8 DivideRoundedUnsigned64(U8 A, U8 B);
S4 DivideAwayFromZero(S4 A, S4 B);
S8 DivideAwayFromZero64(S8 A, S8 B);
S4 DivideDithered(S4 A, S4 B);
// X - Y * floor(X / Y): the remainder takes the sign of Y.
Extended FloatMod(Extended X, Extended Y);
// Round (ties to even) limited to the 32-bit range; not-a-number gives 0.
S4 RoundToIntSaturated(Extended X);
// 1, 0 or -1; not-a-number gives 0.
S4 SignOf(Extended X);
S4 AbsMin(S4 A, S4 B);

void DivModByte(U2 Dividend, U1 Divisor, U1& Result, U1& Remainder);
void DivModWord(U4 Dividend, U2 Divisor, U2& Result, U2& Remainder);
void DivModCardinal(U8 Dividend, U4 Divisor, U4& Result, U4& Remainder);

S4 ClampToRange(S4 Min, S4 Value, S4 Max);
U4 ClampCardinalToRange(U4 Min, U4 Value, U4 Max);

// The shared random generator (one per thread). Random(N) is 0 .. N - 1, 0 when N <= 0.
S4 Random(S4 N);
// A random value in [0, 1).
double RandomFloat();
void SetRandomSeed(U4 Seed);
S4 RandomPlusMinus(S4 N);

template <class T> void OrderPair(T& A, T& B) {
    if (B < A) std::swap(A, B);
}

template <class T> void SwapValues(T& A, T& B) {
    using std::swap;
    swap(A, B);
}
// Exchanges Size bytes of two blocks that do not overlap.
void SwapValues(void* A, void* B, std::size_t Size);

void FillIndexes(std::span<S4> A, int Count);
void ReverseIntegerArray(std::span<S4> A, int Count);
void FillIntegers(S4* P, std::size_t Count, S4 Value);
bool CompareMemory(const void* P1, const void* P2, std::size_t Size);

// Any rectangle with the four integer fields Left, Top, Right and Bottom.
template <class R> bool SameRect(const R& R1, const R& R2) {
    return R1.Left == R2.Left && R1.Top == R2.Top && R1.Right == R2.Right && R1.Bottom == R2.Bottom;
}

// Table[i] = Round(sin(2 pi i / N) * (Amplitude - 1)) for i < N (and i < Table.size()).
void FillSineTable(std::span<S2> Table, int N, int Amplitude);
U8 BitsToBytes(U8 Bits);

// -1 for 0, else the smallest k with 2^k >= N.
int CeilLog2(U4 N);
// The growth rule of every growable array: True when the caller must resize to the (possibly
// raised) NewCount. Counts up to 2^30.
bool GrowToPowerOfTwo(int CurrentLength, int& NewCount);
bool HalveToFit(int& W, int& H, int MaxW, int MaxH);
bool FitByPowersOfTwo(int& W, int& H, int MaxW, int MaxH);

// The time counter: mode 1 is the monotonic clock (nanoseconds), mode 0 the millisecond tick count.
// Chosen on first use or by InitTimeCounter.
void InitTimeCounter();
U1 TimeCounterMode();
S8 TimeCounterFrequency();
S8 ReadTimeCounter();
// The processor's time-stamp counter (clock cycles), stored in Value and returned.
U8 ReadTimeStampCounter(U8& Value);
