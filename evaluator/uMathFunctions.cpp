/*
 * Puts the vector arithmetic behind the function signatures that the registry accepts and
 * registers it by name. Operations that already work on vectors pass through the Unary and Binary
 * templates, while the comparisons and the conditional first reduce their operands to plain
 * numbers. The functions keep no state between calls except the value behind x, which a program
 * sets through VariableX before it evaluates an expression that uses x.
 */
#include "evaluator/uMathFunctions.h"

#include "evaluator/uBuiltins.h"

#include "evaluator/uNamespace.h"

namespace {

const std::string Arithmetic = "Arithmetic";

// The L suffix matters: without it the literal would be rounded to double before it is converted
// to Extended.
constexpr Extended EulerNumber = 2.7182818284590452354L;

// Comparison results are ordinary numbers, so they can serve as operands or as the condition of
// IfElse.
TVector Flag(bool Value) {
    return NumToVector(Value ? 1 : 0);
}

void X(TVector& Result) {
    Result = VariableX();
}

// B and C arrive as finished values, so this picks a result and does not skip the evaluation of
// the other branch. Any nonzero A selects B, negative numbers and fractions included: a condition
// of -0.5 gives B, 0 gives C. The chosen vector is passed on whole, not reduced to a number.
void IfElse(const TVector& A, const TVector& B, const TVector& C, TVector& Result) {
    Result = VectorToNum(A) != 0 ? B : C;
}

// Exact comparison without a tolerance, so two results that differ only by rounding count as
// unequal.
void Equal(const TVector& A, const TVector& B, TVector& Result) {
    Result = Flag(VectorToNum(A) == VectorToNum(B));
}
void Greater(const TVector& A, const TVector& B, TVector& Result) {
    Result = Flag(VectorToNum(A) > VectorToNum(B));
}
void Less(const TVector& A, const TVector& B, TVector& Result) {
    Result = Flag(VectorToNum(A) < VectorToNum(B));
}
void GreaterOrEqual(const TVector& A, const TVector& B, TVector& Result) {
    Result = Flag(VectorToNum(A) >= VectorToNum(B));
}
void LessOrEqual(const TVector& A, const TVector& B, TVector& Result) {
    Result = Flag(VectorToNum(A) <= VectorToNum(B));
}

void E(TVector& Result) {
    Result = NumToVector(EulerNumber);
}

// Each operation gets its own instance with the signature of TFunction1, so a plain function
// pointer is enough to register it.
template <TVector (*Operation)(const TVector&)> void Unary(const TVector& A, TVector& Result) {
    Result = Operation(A);
}

template <TVector (*Operation)(const TVector&, const TVector&)>
void Binary(const TVector& A, const TVector& B, TVector& Result) {
    Result = Operation(A, B);
}

void Inc(const TVector& A, TVector& Result) {
    Result = VectorAdd(A, NumToVector(1));
}
// Decrementing adds -1, so both directions share VectorAdd: from 5, inc gives 6 and dec gives 4.
void Dec(const TVector& A, TVector& Result) {
    Result = VectorAdd(A, NumToVector(-1));
}

} // namespace

// Returns a reference to one value shared by the whole program: an assignment through it is what
// the next evaluation of x reads, in whichever expression x occurs.
TVector& VariableX() {
    static TVector Value;
    return Value;
}

// Names are matched without regard to ASCII case, so E is also found as e. A new name must differ
// from the others by more than case, or the later registration replaces the earlier one.
void RegisterMathFunctions() {
    RegisterConstant("Variable", "x", X, "Variable X.");
    RegisterTernary("Conditional Tests", "IfElse", IfElse, ArticleLink("Conditional_(computer_programming)"));
    RegisterBinary(Arithmetic, "Equal", Equal, ArticleLink("Equality_(mathematics)"));
    RegisterBinary(Arithmetic, "Greater", Greater, ArticleLink("Inequality_(mathematics)"));
    RegisterBinary(Arithmetic, "Less", Less, ArticleLink("Inequality_(mathematics)"));
    RegisterBinary(Arithmetic, "GreaterOrEqual", GreaterOrEqual, ArticleLink("Inequality_(mathematics)"));
    RegisterBinary(Arithmetic, "LessOrEqual", LessOrEqual, ArticleLink("Inequality_(mathematics)"));
    RegisterConstant(Arithmetic, "E", E, ArticleLink("E_(mathematical_constant)"));
    RegisterUnary(Arithmetic, "neg", Unary<VectorNeg>, ArticleLink("Additive_inverse"));
    RegisterUnary(Arithmetic, "inv", Unary<VectorInv>, ArticleLink("Multiplicative_inverse"));
    RegisterBinary(Arithmetic, "plus", Binary<VectorAdd>, ArticleLink("Addition"));
    RegisterBinary(Arithmetic, "minus", Binary<VectorSub>, ArticleLink("Subtraction"));
    RegisterBinary(Arithmetic, "mul", Binary<VectorMul>, ArticleLink("Multiplication"));
    RegisterBinary(Arithmetic, "div", Binary<VectorDiv>, "(Dividend;Divisor) " + ArticleLink("Division_(mathematics)"));
    RegisterBinary(Arithmetic, "mod", Binary<VectorMod>, "(Dividend;Divisor) " + ArticleLink("Modulo_operation"));
    RegisterBinary(Arithmetic, "power", Binary<VectorPower>, "(Base;Exponent) " + ArticleLink("Exponentiation"));
    RegisterBinary(Arithmetic, "log", Binary<VectorLog>, "(Base;Exponent) " + ArticleLink("Logarithm"));
    RegisterUnary(Arithmetic, "ln", Unary<VectorLn>, ArticleLink("Natural_logarithm"));
    RegisterUnary(Arithmetic, "sqr", Unary<VectorSqr>, ArticleLink("Square_(algebra)"));
    RegisterUnary(Arithmetic, "sqrt", Unary<VectorSqrt>, ArticleLink("Square_root"));
    RegisterUnary(Arithmetic, "trunc", Unary<VectorTrunc>, ArticleLink("Truncation"));
    RegisterUnary(Arithmetic, "floor", Unary<VectorFloor>, ArticleLink("Floor_and_ceiling_functions"));
    RegisterUnary(Arithmetic, "round", Unary<VectorRound>, ArticleLink("Rounding"));
    RegisterUnary(Arithmetic, "ceil", Unary<VectorCeil>, ArticleLink("Floor_and_ceiling_functions"));
    RegisterUnary(Arithmetic, "frac", Unary<VectorFrac>, ArticleLink("Fractional_part"));
    RegisterUnary(Arithmetic, "abs", Unary<VectorAbs>, ArticleLink("Absolute_value"));
    RegisterUnary(Arithmetic, "not", Unary<VectorNot>, ArticleLink("Bitwise_operation#NOT"));
    RegisterUnary(Arithmetic, "inc", Inc, ArticleLink("Increment_and_decrement_operators"));
    RegisterUnary(Arithmetic, "dec", Dec, ArticleLink("Increment_and_decrement_operators"));
    RegisterUnary(Arithmetic, "exp", Unary<VectorExp>, ArticleLink("Exponential_function"));
    RegisterUnary(Arithmetic, "fact", Unary<VectorFact>, ArticleLink("Factorial"));
    RegisterUnary(Arithmetic, "gamma", Unary<VectorGamma>, ArticleLink("Gamma_function"));
}
