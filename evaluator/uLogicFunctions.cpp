/*
 * Makes two-argument vector operations callable with any number of arguments. Registration binds
 * each operation into its own Fold instance, and a call runs through Fold into LogicFold, which
 * carries a partial result from left to right. The two constants take no arguments and yield 0 and
 * 1.
 */
#include "evaluator/uLogicFunctions.h"

#include "evaluator/uBuiltins.h"

#include "evaluator/uNamespace.h"

namespace {

const std::string Logic = "Logic";

void False(TVector& Result) {
    Result = NumToVector(0);
}
void True(TVector& Result) {
    Result = NumToVector(1);
}

// Under the fold, nor of three arguments is nor(nor(a;b);c), not the negated or of all three: the
// bits 1, 0, 0 give 0 and then 1.
TVector VectorNor(const TVector& A, const TVector& B) {
    return VectorNot(VectorOr(A, B));
}

// Operation is a template argument because the registered function pointer cannot carry it as
// data.
template <TVector (*Operation)(const TVector&, const TVector&)>
void Fold(std::span<const TVector> Args, TVector& Result) {
    Result = LogicFold(Args, Operation);
}

} // namespace

TVector LogicFold(std::span<const TVector> Args, TVector (*Operation)(const TVector&, const TVector&)) {
    if (Args.empty()) return {};
    TVector Accumulator = Args[0];
    for (std::size_t I = 1; I < Args.size(); ++I) Accumulator = Operation(Accumulator, Args[I]);
    return Accumulator;
}

void RegisterLogicFunctions() {
    RegisterConstant(Logic, "false", False, ArticleLink("False_(logic)"));
    RegisterConstant(Logic, "true", True, ArticleLink("Truth_value"));
    RegisterVariadic(Logic, "shl", Fold<VectorShl>, ArticleLink("Bitwise_operation#Bit_shifts"));
    RegisterVariadic(Logic, "shr", Fold<VectorShr>, ArticleLink("Bitwise_operation#Bit_shifts"));
    RegisterVariadic(Logic, "and", Fold<VectorAnd>, ArticleLink("Bitwise_operation#AND"));
    RegisterVariadic(Logic, "or", Fold<VectorOr>, ArticleLink("Bitwise_operation#OR"));
    RegisterVariadic(Logic, "nor", Fold<VectorNor>, ArticleLink("Logical_NOR"));
    RegisterVariadic(Logic, "xor", Fold<VectorXor>, ArticleLink("Bitwise_operation#XOR"));
    RegisterVariadic(Logic, "xnor", Fold<VectorXnor>, ArticleLink("XNOR_gate"));
}
