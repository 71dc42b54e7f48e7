/*
 * Provides small numeric helpers: integer division with several roundings, clamping, random
 * numbers, array fills, power-of-two sizing and time counters. The rounding divisions add their
 * correction in a wider type, so the sum cannot overflow, and a zero divisor throws
 * std::domain_error. The random functions draw from one generator per thread, while the time
 * functions share one process-wide counter whose mode InitTimeCounter chooses again.
 */
#include "base/uMath.h"

#include "platform/os/Clock.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

// Wider results narrowed with C++20's modular conversion; only a quotient the caller promised to
// fit is ever narrowed.
template <class Narrow, class Wide> Narrow Narrowed(Wide Value) {
    return static_cast<Narrow>(Value);
}

// An integer division by zero would end the process; the caller gets an exception to catch instead.
template <class T> void CheckDivisor(T Divisor) {
    if (Divisor == 0) throw std::domain_error("Division by zero");
}

} // namespace

S4 DivideRounded(S4 A, S4 B) {
    CheckDivisor(B);
    // Division truncates toward zero, so half of B is first added away from zero. For B = 2, 7
    // becomes 8 / 2 = 4 and -7 becomes -8 / 2 = -4.
    S8 Half = static_cast<S8>(B) / 2;
    S8 Sum = A >= 0 ? static_cast<S8>(A) + Half : static_cast<S8>(A) - Half;
    return Narrowed<S4>(Sum / B);
}

S8 DivideRounded64(S8 A, S8 B) {
    CheckDivisor(B);
    __int128 Half = static_cast<__int128>(B) / 2;
    __int128 Sum = A >= 0 ? static_cast<__int128>(A) + Half : static_cast<__int128>(A) - Half;
    return Narrowed<S8>(Sum / B);
}

U8 DivideRoundedUnsigned64(U8 A, U8 B) {
    CheckDivisor(B);
    unsigned __int128 Sum = static_cast<unsigned __int128>(A) + B / 2;
    return Narrowed<U8>(Sum / B);
}

S4 DivideAwayFromZero(S4 A, S4 B) {
    CheckDivisor(B);
    // With B = 3, 7 gives 9 / 3 = 3 and -7 gives -9 / 3 = -3, while the exact 6 gives 8 / 3 = 2.
    S8 Sum = A >= 0 ? static_cast<S8>(A) + B - 1 : static_cast<S8>(A) - B + 1;
    return Narrowed<S4>(Sum / B);
}

S8 DivideAwayFromZero64(S8 A, S8 B) {
    CheckDivisor(B);
    __int128 Sum = A >= 0 ? static_cast<__int128>(A) + B - 1 : static_cast<__int128>(A) - B + 1;
    return Narrowed<S8>(Sum / B);
}

S4 DivideDithered(S4 A, S4 B) {
    CheckDivisor(B);
    // The random part makes the average come out exact: 7 / 4 gives 1 when R is 0 and 2 when R is
    // 1, 2 or 3, so 1.75 on average.
    S8 R = Random(B < 0 ? -B : B);
    S8 Sum = A >= 0 ? static_cast<S8>(A) + R : static_cast<S8>(A) - R;
    return Narrowed<S4>(Sum / B);
}

Extended FloatMod(Extended X, Extended Y) {
    // Rounding the quotient down gives the result the sign of Y, unlike fmod: for X = -1 and Y = 3
    // it is -1 + 3 = 2.
    return X - Y * floorl(X / Y);
}

S4 RoundToIntSaturated(Extended X) {
    // NaN fails both comparisons below, and converting it to an integer is undefined.
    if (std::isnan(X)) return 0;
    if (X > 2147483647.0L) return INT32_MAX;
    if (X < -2147483648.0L) return INT32_MIN;
    // The value is now inside the 32-bit range. A whole number needs no rounding,
    // and nearbyintl (ties to even in the default mode) costs a reload of the
    // floating-point environment: typed numbers are mostly whole.
    const S4 Whole = static_cast<S4>(X);
    if (Whole == X) return Whole;
    return static_cast<S4>(nearbyintl(X));
}

S4 SignOf(Extended X) {
    if (X > 0) return 1;
    if (X < 0) return -1;
    return 0;
}

S4 AbsMin(S4 A, S4 B) {
    // Widening comes first because the absolute value of INT32_MIN does not fit S4. On a tie B is
    // returned.
    return std::llabs(A) < std::llabs(B) ? A : B;
}

void DivModByte(U2 Dividend, U1 Divisor, U1& Result, U1& Remainder) {
    CheckDivisor(Divisor);
    // The caller must make sure the quotient fits: 600 / 2 = 300 would be stored as 44. The
    // remainder is below Divisor and fits.
    Result = static_cast<U1>(Dividend / Divisor);
    Remainder = static_cast<U1>(Dividend % Divisor);
}

void DivModWord(U4 Dividend, U2 Divisor, U2& Result, U2& Remainder) {
    CheckDivisor(Divisor);
    Result = static_cast<U2>(Dividend / Divisor);
    Remainder = static_cast<U2>(Dividend % Divisor);
}

void DivModCardinal(U8 Dividend, U4 Divisor, U4& Result, U4& Remainder) {
    CheckDivisor(Divisor);
    Result = static_cast<U4>(Dividend / Divisor);
    Remainder = static_cast<U4>(Dividend % Divisor);
}

S4 ClampToRange(S4 Min, S4 Value, S4 Max) {
    if (Value < Min) return Min;
    if (Value > Max) return Max;
    return Value;
}

U4 ClampCardinalToRange(U4 Min, U4 Value, U4 Max) {
    if (Value < Min) return Min;
    if (Value > Max) return Max;
    return Value;
}

namespace {
std::mt19937& Generator() {
    // Each thread has its own engine, so no lock is needed, and SetRandomSeed affects the calling
    // thread only.
    thread_local std::mt19937 Engine{std::random_device{}()};
    return Engine;
}
} // namespace

S4 Random(S4 N) {
    if (N <= 0) return 0;
    return std::uniform_int_distribution<S4>(0, N - 1)(Generator());
}

double RandomFloat() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
}

void SetRandomSeed(U4 Seed) {
    Generator().seed(Seed);
}

S4 RandomPlusMinus(S4 N) {
    if (N <= 0) return 0;
    // 64 bits, since 2 * N + 1 can exceed S4. For N = 2 a pick of 0..4 becomes -2..2.
    S8 Range = 2 * static_cast<S8>(N) + 1;
    S8 Pick = std::uniform_int_distribution<S8>(0, Range - 1)(Generator());
    return static_cast<S4>(Pick - N);
}

void SwapValues(void* A, void* B, std::size_t Size) {
    auto* PA = static_cast<unsigned char*>(A);
    auto* PB = static_cast<unsigned char*>(B);
    std::swap_ranges(PA, PA + Size, PB);
}

void FillIndexes(std::span<S4> A, int Count) {
    int N = std::clamp<int>(Count, 0, static_cast<int>(std::min<std::size_t>(A.size(), INT32_MAX)));
    for (int I = 0; I < N; ++I) A[I] = I;
}

void ReverseIntegerArray(std::span<S4> A, int Count) {
    std::size_t N = static_cast<std::size_t>(std::max(Count, 0));
    N = std::min(N, A.size());
    std::reverse(A.begin(), A.begin() + static_cast<std::ptrdiff_t>(N));
}

void FillIntegers(S4* P, std::size_t Count, S4 Value) {
    std::fill_n(P, Count, Value);
}

bool CompareMemory(const void* P1, const void* P2, std::size_t Size) {
    // Size 0 returns before memcmp, which must not be given null pointers even for no bytes.
    return Size == 0 || std::memcmp(P1, P2, Size) == 0;
}

void FillSineTable(std::span<S2> Table, int N, int Amplitude) {
    if (N <= 0) return;
    std::size_t Count = std::min<std::size_t>(static_cast<std::size_t>(N), Table.size());
    const Extended Scale = static_cast<Extended>(Amplitude) - 1;
    for (std::size_t I = 0; I < Count; ++I) {
        // Divides by N, not Count, so a table shorter than N holds the first part of the period
        // instead of a squeezed one.
        Extended Angle = 2 * std::numbers::pi_v<Extended> * static_cast<Extended>(I) / N;
        S4 Value = RoundToIntSaturated(sinl(Angle) * Scale);
        Table[I] = static_cast<S2>(std::clamp<S4>(Value, INT16_MIN, INT16_MAX));
    }
}

U8 BitsToBytes(U8 Bits) {
    // Bits + 7 could wrap near the top of U8; this form cannot. 9 bits give 1 + 1 = 2.
    return Bits / 8 + (Bits % 8 != 0 ? 1 : 0);
}

int CeilLog2(U4 N) {
    if (N == 0) return -1;
    int K = 0;
    while ((static_cast<U8>(1) << K) < N) ++K;
    return K;
}

bool GrowToPowerOfTwo(int CurrentLength, int& NewCount) {
    if (CurrentLength < NewCount) {
        int K = CeilLog2(static_cast<U4>(NewCount));
        // Needing 9 gives 16, and needing 3 gives the minimum of 8.
        NewCount = K >= 30 ? (1 << 30) : std::max(1 << K, 8);
        return true;
    }
    // True with NewCount 0 means that an array in use is to be emptied; a smaller count above 0
    // gives false.
    return NewCount == 0 && CurrentLength > 0;
}

bool HalveToFit(int& W, int& H, int MaxW, int MaxH) {
    if (W < 1 || H < 1) return false;
    bool Changed = false;
    // 1000 x 500 within 300 x 300 goes to 500 x 250 and then 250 x 125.
    while ((W > MaxW || H > MaxH) && (W > 0 || H > 0)) {
        W /= 2;
        H /= 2;
        Changed = true;
    }
    return Changed;
}

bool FitByPowersOfTwo(int& W, int& H, int MaxW, int MaxH) {
    if (W <= 0 || H <= 0) return false;
    if (HalveToFit(W, H, MaxW, MaxH)) return true;
    bool Changed = false;
    // Doubles until the size is at least 200 x 192, so 100 x 100 becomes 200 x 200. The upper
    // tests keep the doubling within int.
    while ((W < 200 || H < 192) && W > 0 && H > 0 && W <= INT32_MAX / 2 && H <= INT32_MAX / 2) {
        W *= 2;
        H *= 2;
        Changed = true;
    }
    if (!Changed) return false;
    // Doubling ignores the maximum, so the result may have to be halved again.
    HalveToFit(W, H, MaxW, MaxH);
    return true;
}

namespace {
struct TTimeCounter {
    TTimeCounter() { Choose(); }
    void Choose() {
        S8 Counts = platform::MonotonicFrequency();
        if (Counts >= 1000) {
            Frequency = Counts;
            Mode = 1;
        } else {
            Frequency = 1000;
            Mode = 0;
        }
    }
    std::atomic<U1> Mode{0};
    std::atomic<S8> Frequency{1000};
};

TTimeCounter& TimeCounter() {
    static TTimeCounter Counter;
    return Counter;
}
} // namespace

void InitTimeCounter() {
    TimeCounter().Choose();
}
U1 TimeCounterMode() {
    return TimeCounter().Mode;
}
S8 TimeCounterFrequency() {
    return TimeCounter().Frequency;
}

S8 ReadTimeCounter() {
    if (TimeCounterMode() == 1) return static_cast<S8>(platform::MonotonicNanoseconds());
    // Only the low 32 bits are kept, so this reading starts again from 0 after about 49.7 days.
    return static_cast<S8>(platform::TickCountMilliseconds() & 0xFFFFFFFFu);
}

U8 ReadTimeStampCounter(U8& Value) {
    Value = platform::ReadTimeStampCounter();
    return Value;
}
