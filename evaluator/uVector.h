#pragma once

// The value type of the expression language and its arithmetic. A single number
// is a vector of one element; the empty vector stands for no value.
//
// Floating-point errors are never trapped by the processor. A routine here that
// can fail clears the flags, computes and tests them (FloatGuard), so invalid
// operations, divisions by zero and overflows reach the caller as EInvalidOp,
// EZeroDivide and EOverflow. Integer conversions are range-checked explicitly.

#include "base/uTypes.h"

#include <cfenv>
#include <stdexcept>
#include <string>
#include <vector>

using TVector = std::vector<Extended>;

// Floating-point errors of the evaluator.
class EMathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
    using EMathError::EMathError;
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
    using EMathError::EMathError;
};
class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
    using EMathError::EMathError;
};

// Clears the invalid, division-by-zero and overflow flags.
void ClearFloatErrors();
// Throws EInvalidOp, EZeroDivide or EOverflow (in that order of precedence) when
// the matching flag is set; the flags are cleared either way.
void RaiseFloatErrors();

// Clears the flags on construction; Check() throws for flags raised since then.
// The destructor restores the flags that were set before, so a guard inside a
// guarded call does not hide anything from the outer one.
class FloatGuard {
public:
    FloatGuard();
    ~FloatGuard();
    FloatGuard(const FloatGuard&) = delete;
    FloatGuard& operator=(const FloatGuard&) = delete;
    void Check();

private:
    int Saved;                   // the flags set before
    std::fexcept_t SavedState{}; // their state, restored without raising anything
};

// Checked conversions: a value outside the type's range (or not a number) throws
// EInvalidOp, as the processor's conversion would have signalled.
S8 RoundToInt64(Extended X); // ties to even
S8 TruncToInt64(Extended X);
S4 FloorToInt32(Extended X);
S4 CeilToInt32(Extended X);
// X - Y * Floor(X / Y) with a 32-bit Floor: the remainder takes the sign of Y.
Extended FloatModChecked(Extended X, Extended Y);

// Conversions
TVector NumToVector(Extended X);
Extended VectorToNum(const TVector& A);
Extended VectorSum(const TVector& A);
Extended VectorSumDiff(const TVector& A, const TVector& B);

// Element-wise operations
TVector VectorNeg(const TVector& A);
TVector VectorAdd(const TVector& A, const TVector& B);
TVector VectorSub(const TVector& A, const TVector& B);
TVector VectorMul(const TVector& A, const TVector& B);
TVector VectorDiv(const TVector& A, const TVector& B);
TVector VectorMod(const TVector& A, const TVector& B);
TVector VectorSqr(const TVector& A);
TVector VectorSqrt(const TVector& A);
TVector VectorShl(const TVector& A, const TVector& B);
TVector VectorShr(const TVector& A, const TVector& B);
TVector VectorAnd(const TVector& A, const TVector& B);
TVector VectorOr(const TVector& A, const TVector& B);
TVector VectorXor(const TVector& A, const TVector& B);
TVector VectorXnor(const TVector& A, const TVector& B);

// Number operations (one-element results)
TVector VectorPower(const TVector& A, const TVector& B);
TVector VectorLog(const TVector& A, const TVector& B);
TVector VectorLn(const TVector& A);
TVector VectorExp(const TVector& A);
TVector VectorTrunc(const TVector& A);
TVector VectorRound(const TVector& A);
TVector VectorFloor(const TVector& A);
TVector VectorCeil(const TVector& A);
TVector VectorFrac(const TVector& A);
TVector VectorAbs(const TVector& A);
TVector VectorNot(const TVector& A);
TVector VectorInv(const TVector& A);
TVector VectorFact(const TVector& A);
TVector VectorGamma(const TVector& A);

// Gamma function through ALGLIB; its floating-point errors become exceptions.
Extended Gamma(Extended X);
