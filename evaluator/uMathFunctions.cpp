#include "evaluator/uMathFunctions.h"

#include "evaluator/uNamespace.h"

namespace {

const std::string Arithmetic = "Arithmetic";

constexpr Extended EulerNumber = 2.7182818284590452354L;

TVector Flag(bool Value) {
    return NumToVector(Value ? 1 : 0);
}

void X(TVector& Result) {
    Result = VariableX();
}

void IfElse(const TVector& A, const TVector& B, const TVector& C, TVector& Result) {
    Result = VectorToNum(A) != 0 ? B : C;
}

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
void Dec(const TVector& A, TVector& Result) {
    Result = VectorAdd(A, NumToVector(-1));
}

std::string Link(const std::string& Article) {
    return "https://en.wikipedia.org/wiki/" + Article;
}

} // namespace

TVector& VariableX() {
    static TVector Value;
    return Value;
}

void RegisterMathFunctions() {
    RegisterConstant("Variable", "x", X, "Variable X.");
    RegisterTernary("Conditional Tests", "IfElse", IfElse, Link("Conditional_(computer_programming)"));
    RegisterBinary(Arithmetic, "Equal", Equal, Link("Equality_(mathematics)"));
    RegisterBinary(Arithmetic, "Greater", Greater, Link("Inequality_(mathematics)"));
    RegisterBinary(Arithmetic, "Less", Less, Link("Inequality_(mathematics)"));
    RegisterBinary(Arithmetic, "GreaterOrEqual", GreaterOrEqual, Link("Inequality_(mathematics)"));
    RegisterBinary(Arithmetic, "LessOrEqual", LessOrEqual, Link("Inequality_(mathematics)"));
    RegisterConstant(Arithmetic, "E", E, Link("E_(mathematical_constant)"));
    RegisterUnary(Arithmetic, "neg", Unary<VectorNeg>, Link("Additive_inverse"));
    RegisterUnary(Arithmetic, "inv", Unary<VectorInv>, Link("Multiplicative_inverse"));
    RegisterBinary(Arithmetic, "plus", Binary<VectorAdd>, Link("Addition"));
    RegisterBinary(Arithmetic, "minus", Binary<VectorSub>, Link("Subtraction"));
    RegisterBinary(Arithmetic, "mul", Binary<VectorMul>, Link("Multiplication"));
    RegisterBinary(Arithmetic, "div", Binary<VectorDiv>, "(Dividend;Divisor) " + Link("Division_(mathematics)"));
    RegisterBinary(Arithmetic, "mod", Binary<VectorMod>, "(Dividend;Divisor) " + Link("Modulo_operation"));
    RegisterBinary(Arithmetic, "power", Binary<VectorPower>, "(Base;Exponent) " + Link("Exponentiation"));
    RegisterBinary(Arithmetic, "log", Binary<VectorLog>, "(Base;Exponent) " + Link("Logarithm"));
    RegisterUnary(Arithmetic, "ln", Unary<VectorLn>, Link("Natural_logarithm"));
    RegisterUnary(Arithmetic, "sqr", Unary<VectorSqr>, Link("Square_(algebra)"));
    RegisterUnary(Arithmetic, "sqrt", Unary<VectorSqrt>, Link("Square_root"));
    RegisterUnary(Arithmetic, "trunc", Unary<VectorTrunc>, Link("Truncation"));
    RegisterUnary(Arithmetic, "floor", Unary<VectorFloor>, Link("Floor_and_ceiling_functions"));
    RegisterUnary(Arithmetic, "round", Unary<VectorRound>, Link("Rounding"));
    RegisterUnary(Arithmetic, "ceil", Unary<VectorCeil>, Link("Floor_and_ceiling_functions"));
    RegisterUnary(Arithmetic, "frac", Unary<VectorFrac>, Link("Fractional_part"));
    RegisterUnary(Arithmetic, "abs", Unary<VectorAbs>, Link("Absolute_value"));
    RegisterUnary(Arithmetic, "not", Unary<VectorNot>, Link("Bitwise_operation#NOT"));
    RegisterUnary(Arithmetic, "inc", Inc, Link("Increment_and_decrement_operators"));
    RegisterUnary(Arithmetic, "dec", Dec, Link("Increment_and_decrement_operators"));
    RegisterUnary(Arithmetic, "exp", Unary<VectorExp>, Link("Exponential_function"));
    RegisterUnary(Arithmetic, "fact", Unary<VectorFact>, Link("Factorial"));
    RegisterUnary(Arithmetic, "gamma", Unary<VectorGamma>, Link("Gamma_function"));
}
