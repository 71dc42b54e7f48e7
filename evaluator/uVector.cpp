/*
 * Carries out the arithmetic of the expression language on vectors of extended numbers. Addition
 * and subtraction work position by position; multiplication, division and modulo reduce the right
 * operand to its element sum; bit operations take its first element. Power, logarithms and
 * rounding use first elements alone. Errors are found through the sticky floating-point flags: a
 * FloatGuard sets earlier flags aside, Check turns new ones into exceptions, and the destructor
 * puts the earlier ones back.
 */
#include "evaluator/uVector.h"

#include <libalglib/ap.h>
#include <libalglib/specialfunctions.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace {

// Inexact is left out because ordinary rounding raises it all the time.
constexpr int ReportedFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr Extended Infinity = std::numeric_limits<Extended>::infinity();

// 2^63 and 2^31 are exact in extended precision.
constexpr Extended Int64Limit = 9223372036854775808.0L;
constexpr Extended Int32Limit = 2147483648.0L;

// -Limit <= R < Limit, compared quietly: a NaN must not leave the invalid flag behind.
bool InRange(Extended R, Extended Limit) {
    // Half-open, since -2^63 fits an S8 and 2^63 does not; a NaN fails both tests.
    return std::isgreaterequal(R, -Limit) && std::isless(R, Limit);
}

// Infinity with the sign of X, zero for zero: the result of X / 0 in the language.
Extended DivideByZeroSum(Extended X) {
    if (std::isgreater(X, 0)) return Infinity;
    if (std::isless(X, 0)) return -Infinity;
    return 0;
}

S8 RoundFirst(const TVector& A) {
    return RoundToInt64(VectorToNum(A));
}

// Read back as signed, so 64 set bits give -1.
Extended FromBits(U8 Bits) {
    return static_cast<Extended>(static_cast<S8>(Bits));
}

// Combines each rounded element of A with the same first element of B. An empty A gives an empty
// result, yet B is still converted and may throw.
template <class Op> TVector BitOperation(const TVector& A, const TVector& B, Op Operation) {
    const U8 Right = static_cast<U8>(RoundFirst(B));
    TVector Result(A.size());
    for (std::size_t I = 0; I < A.size(); ++I)
        Result[I] = FromBits(Operation(static_cast<U8>(RoundToInt64(A[I])), Right));
    return Result;
}

// Keeps the low 8 bits: 256 shifts by 0 and -1 by 255. The callers test for 64 and more
// themselves, because C++ leaves such a shift of a 64-bit value undefined.
unsigned ShiftCount(const TVector& B) {
    return static_cast<unsigned>(static_cast<U8>(RoundFirst(B)) & 255);
}

// Runs a computation on the first element under a float guard.
template <class F> TVector Guarded(F Compute) {
    FloatGuard Guard;
    TVector Result(1);
    Result[0] = Compute();
    Guard.Check();
    return Result;
}

} // namespace

void ClearFloatErrors() {
    std::feclearexcept(ReportedFlags);
}

void RaiseFloatErrors() {
    const int Raised = std::fetestexcept(ReportedFlags);
    if (Raised == 0) return;
    std::feclearexcept(ReportedFlags);
    if (Raised & FE_INVALID) throw EInvalidOp();
    if (Raised & FE_DIVBYZERO) throw EZeroDivide();
    throw EOverflow();
}

FloatGuard::FloatGuard() : Saved(std::fetestexcept(ReportedFlags)) {
    // Clearing costs a reload of the whole floating-point environment: only when
    // there is something to clear (every call of a long expression passes here).
    if (Saved == 0) return;
    std::fegetexceptflag(&SavedState, ReportedFlags);
    std::feclearexcept(ReportedFlags);
}

FloatGuard::~FloatGuard() {
    // Writes back the flags in Saved and touches no others, so one raised after the last Check
    // remains visible to an outer guard.
    if (Saved != 0) std::fesetexceptflag(&SavedState, Saved);
}

void FloatGuard::Check() {
    RaiseFloatErrors();
}

S8 RoundToInt64(Extended X) {
    // Follows the current rounding mode, by default ties to even: 2.5 gives 2, 3.5 gives 4.
    const Extended R = std::nearbyint(X);
    // Must come before the cast, which is undefined for a value that does not fit; infinities and
    // NaN are stopped here as well.
    if (!InRange(R, Int64Limit)) throw EInvalidOp();
    return static_cast<S8>(R);
}

S8 TruncToInt64(Extended X) {
    const Extended R = std::trunc(X);
    if (!InRange(R, Int64Limit)) throw EInvalidOp();
    return static_cast<S8>(R);
}

S4 FloorToInt32(Extended X) {
    // Floored before the range test: 2147483647.5 still fits, -2147483648.5 does not.
    const Extended R = std::floor(X);
    if (!InRange(R, Int32Limit)) throw EInvalidOp();
    return static_cast<S4>(R);
}

S4 CeilToInt32(Extended X) {
    const Extended R = std::ceil(X);
    if (!InRange(R, Int32Limit)) throw EInvalidOp();
    return static_cast<S4>(R);
}

Extended FloatModChecked(Extended X, Extended Y) {
    FloatGuard Guard;
    volatile Extended Quotient = X / Y;
    Guard.Check();
    // -7 and 3 give -7 - 3 * -3 = 2; 7 and -3 give 7 - 9 = -2. A quotient outside 32 bits throws.
    return X - Y * FloorToInt32(Quotient);
}

TVector NumToVector(Extended X) {
    return TVector{X};
}

Extended VectorToNum(const TVector& A) {
    // No value counts as 0, so first-element operations accept an empty operand.
    return A.empty() ? 0 : A[0];
}

Extended VectorSum(const TVector& A) {
    FloatGuard Guard;
    // volatile makes each addition happen and be stored before Check tests the flags.
    volatile Extended Sum = 0;
    for (Extended X : A) Sum = Sum + X;
    Guard.Check();
    return Sum;
}

Extended VectorSumDiff(const TVector& A, const TVector& B) {
    const Extended SumA = VectorSum(A);
    const Extended SumB = VectorSum(B);
    FloatGuard Guard;
    // Two infinite sums of the same sign have no difference, and Check throws EInvalidOp.
    volatile Extended Diff = SumA - SumB;
    Guard.Check();
    return Diff;
}

TVector VectorNeg(const TVector& A) {
    TVector Result(A.size());
    for (std::size_t I = 0; I < A.size(); ++I) Result[I] = -A[I];
    return Result;
}

TVector VectorAdd(const TVector& A, const TVector& B) {
    FloatGuard Guard;
    // The zero fill lets the lengths differ: (1, 2, 3) plus (10) is (11, 2, 3).
    TVector Result(std::max(A.size(), B.size()), 0);
    for (std::size_t I = 0; I < A.size(); ++I) Result[I] += A[I];
    for (std::size_t I = 0; I < B.size(); ++I) Result[I] += B[I];
    Guard.Check();
    return Result;
}

// VectorAdd(A, VectorNeg(B)) without the intermediate vector.
TVector VectorSub(const TVector& A, const TVector& B) {
    FloatGuard Guard;
    TVector Result(std::max(A.size(), B.size()), 0);
    for (std::size_t I = 0; I < A.size(); ++I) Result[I] += A[I];
    for (std::size_t I = 0; I < B.size(); ++I) Result[I] += -B[I];
    Guard.Check();
    return Result;
}

TVector VectorMul(const TVector& A, const TVector& B) {
    // The order of the operands matters: (1, 2) times (3, 4) is (7, 14), the reverse is (9, 12).
    const Extended Scalar = VectorSum(B);
    FloatGuard Guard;
    TVector Result(A.size());
    for (std::size_t I = 0; I < A.size(); ++I) Result[I] = A[I] * Scalar;
    Guard.Check();
    return Result;
}

TVector VectorDiv(const TVector& A, const TVector& B) {
    const Extended Divisor = VectorSum(B);
    TVector Result(A.size());
    // Answered without a division, as a zero divisor is a defined case here: (5, -2, 0) gives
    // infinity, minus infinity and 0. An empty B sums to 0 and takes this way too.
    if (Divisor == 0) {
        for (std::size_t I = 0; I < A.size(); ++I) Result[I] = DivideByZeroSum(A[I]);
        return Result;
    }
    FloatGuard Guard;
    for (std::size_t I = 0; I < A.size(); ++I) Result[I] = A[I] / Divisor;
    Guard.Check();
    return Result;
}

TVector VectorMod(const TVector& A, const TVector& B) {
    // -7 modulo (1, 2) divides by 3 and gives 2.
    const Extended Divisor = VectorSum(B);
    TVector Result(A.size());
    for (std::size_t I = 0; I < A.size(); ++I)
        Result[I] = Divisor == 0 ? DivideByZeroSum(A[I]) : FloatModChecked(A[I], Divisor);
    return Result;
}

TVector VectorSqr(const TVector& A) {
    FloatGuard Guard;
    TVector Result(A.size());
    for (std::size_t I = 0; I < A.size(); ++I) Result[I] = A[I] * A[I];
    Guard.Check();
    return Result;
}

TVector VectorSqrt(const TVector& A) {
    FloatGuard Guard;
    TVector Result(A.size());
    // One negative element raises the invalid flag, so the whole call throws.
    for (std::size_t I = 0; I < A.size(); ++I) Result[I] = std::sqrt(A[I]);
    Guard.Check();
    return Result;
}

TVector VectorShl(const TVector& A, const TVector& B) {
    const unsigned Count = ShiftCount(B);
    // BitOperation passes the unmasked value of B, so the lambda ignores it and uses the masked
    // Count.
    return BitOperation(A, B, [Count](U8 X, U8) { return Count >= 64 ? U8{0} : X << Count; });
}

TVector VectorShr(const TVector& A, const TVector& B) {
    const unsigned Count = ShiftCount(B);
    // Shifts unsigned bits and fills with zeros: -1 shifted by 1 gives 9223372036854775807.
    return BitOperation(A, B, [Count](U8 X, U8) { return Count >= 64 ? U8{0} : X >> Count; });
}

TVector VectorAnd(const TVector& A, const TVector& B) {
    return BitOperation(A, B, [](U8 X, U8 Y) { return X & Y; });
}

TVector VectorOr(const TVector& A, const TVector& B) {
    return BitOperation(A, B, [](U8 X, U8 Y) { return X | Y; });
}

TVector VectorXor(const TVector& A, const TVector& B) {
    return BitOperation(A, B, [](U8 X, U8 Y) { return X ^ Y; });
}

TVector VectorXnor(const TVector& A, const TVector& B) {
    // Equal operands give -1, all 64 bits set.
    return BitOperation(A, B, [](U8 X, U8 Y) { return ~(X ^ Y); });
}

TVector VectorPower(const TVector& A, const TVector& B) {
    const Extended Base = VectorToNum(A), Exponent = VectorToNum(B);
    // A negative base with a fractional exponent throws EInvalidOp, 0 to a negative power
    // EZeroDivide.
    return Guarded([&] { return std::pow(Base, Exponent); });
}

TVector VectorLog(const TVector& A, const TVector& B) {
    const Extended Base = VectorToNum(A), X = VectorToNum(B);
    // A is the base: 2 and 8 give 3. A base of 1 makes the denominator 0 and ends in an exception,
    // unlike a zero divisor in VectorDiv.
    return Guarded([&] { return std::log(X) / std::log(Base); });
}

TVector VectorLn(const TVector& A) {
    const Extended X = VectorToNum(A);
    // 0 throws EZeroDivide, a negative number EInvalidOp.
    return Guarded([&] { return std::log(X); });
}

TVector VectorExp(const TVector& A) {
    const Extended X = VectorToNum(A);
    return Guarded([&] { return std::exp(X); });
}

TVector VectorTrunc(const TVector& A) {
    return NumToVector(static_cast<Extended>(TruncToInt64(VectorToNum(A))));
}

TVector VectorRound(const TVector& A) {
    return NumToVector(static_cast<Extended>(RoundToInt64(VectorToNum(A))));
}

TVector VectorFloor(const TVector& A) {
    // Floor and Ceil cover 32 bits, Trunc and Round 64: 3000000000 throws here but passes
    // VectorTrunc.
    return NumToVector(FloorToInt32(VectorToNum(A)));
}

TVector VectorCeil(const TVector& A) {
    return NumToVector(CeilToInt32(VectorToNum(A)));
}

TVector VectorFrac(const TVector& A) {
    const Extended X = VectorToNum(A);
    // The sign stays: -2.75 gives -0.75. An infinity throws, as subtracting it from itself is
    // invalid.
    return Guarded([&] { return X - std::trunc(X); });
}

TVector VectorAbs(const TVector& A) {
    return NumToVector(std::fabs(VectorToNum(A)));
}

TVector VectorNot(const TVector& A) {
    return NumToVector(FromBits(~static_cast<U8>(RoundFirst(A))));
}

TVector VectorInv(const TVector& A) {
    // Takes over the rules of VectorDiv: (1, 3) gives 0.25, while 0 and the empty vector give
    // infinity.
    return VectorDiv(NumToVector(1), A);
}

TVector VectorFact(const TVector& A) {
    // Fractions go through Gamma(X + 1), which equals X! at whole numbers: 0.5 gives about 0.886.
    const Extended X = VectorToNum(A);
    // Comparing with the truncation (not subtracting it) keeps the infinities whole numbers.
    if (X != std::trunc(X)) return NumToVector(Gamma(X + 1));
    // Negative whole numbers, minus infinity included, give 1, like an empty product.
    if (X < 0) return NumToVector(1);
    // 1754! is the largest factorial an 80-bit extended number holds, so the loop cannot overflow
    // and stays short.
    if (X > 1754) return NumToVector(Infinity);
    const S8 N = RoundToInt64(X);
    Extended Product = 1;
    for (S8 I = 2; I <= N; ++I) Product *= static_cast<Extended>(I);
    return NumToVector(Product);
}

TVector VectorGamma(const TVector& A) {
    return NumToVector(Gamma(VectorToNum(A)));
}

Extended Gamma(Extended X) {
    FloatGuard Guard;
    // ALGLIB computes in double; a value too large for that overflows here and is reported before
    // the library is called.
    volatile double Argument = static_cast<double>(X);
    Guard.Check();
    try {
        volatile double Result = alglib::gammafunction(Argument);
        // Throws an EMathError, which the handler below does not catch.
        Guard.Check();
        return Result;
    } catch (const alglib::ap_error& Error) {
        // Drops flags the library may have left, so they do not surface as a second error in a
        // later check.
        ClearFloatErrors();
        throw EInvalidOp(Error.msg);
    }
}
