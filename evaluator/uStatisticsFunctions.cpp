/*
 * Computes means, spread, extremes and random numbers over the arguments of a call. Each argument
 * is one observation and may itself be a vector, which the vector routines add by position or
 * reduce to one number. The spread functions build on each other: Variance0 on Avg, Ex on
 * Variance0, Skew and VarianceCoef on Ex and Avg. Variadic adapts the value-returning functions to
 * the signature the registry expects.
 */
#include "evaluator/uStatisticsFunctions.h"

#include "evaluator/uBuiltins.h"

#include "base/uMath.h"
#include "evaluator/uNamespace.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

using TArgs = std::span<const TVector>;

const std::string Statistics = "Statistics";

TVector Count(TArgs Args) {
    return NumToVector(static_cast<Extended>(Args.size()));
}

TVector Sum(TArgs Args) {
    if (Args.empty()) return {};
    TVector Result;
    // The empty Result is a neutral start, because VectorAdd pads the shorter operand with zeros:
    // (1, 2) and (3) give (4, 2).
    for (const TVector& Arg : Args) Result = VectorAdd(Result, Arg);
    return Result;
}

TVector Avg(TArgs Args) {
    if (Args.empty()) return {};
    return VectorDiv(Sum(Args), Count(Args));
}

TVector AvgG(TArgs Args) {
    if (Args.empty()) return {};
    TVector Product = Args[0];
    // VectorMul scales by the element sum of its right operand, and VectorPower then uses the
    // first element only. 2 and 8 give 16 to the power 1/2, which is 4.
    for (std::size_t I = 1; I < Args.size(); ++I) Product = VectorMul(Product, Args[I]);
    return VectorPower(Product, VectorInv(Count(Args)));
}

TVector AvgH(TArgs Args) {
    if (Args.empty()) return {};
    TVector Reciprocals;
    // Each reciprocal is one element, 1 over the argument's element sum. 2 and 6 give 1/2 + 1/6 =
    // 2/3, and 2 / (2/3) = 3. A 0 among positive numbers adds infinity and brings the mean to 0.
    for (const TVector& Arg : Args) Reciprocals = VectorAdd(Reciprocals, VectorInv(Arg));
    return VectorDiv(Count(Args), Reciprocals);
}

// The argument with the smallest (Sign 1) or largest (Sign -1) element sum; the earliest wins a tie.
TVector Extreme(TArgs Args, int Sign) {
    if (Args.empty()) return {};
    std::size_t Best = 0;
    // The difference is negative for a candidate smaller than the best so far; Sign -1 turns that
    // into the test for a larger one.
    for (std::size_t I = 1; I < Args.size(); ++I)
        if (Sign * VectorSumDiff(Args[I], Args[Best]) < 0) Best = I;
    return Args[Best];
}

// Population variance, divided by the number of arguments and not by one less: 2, 4 and 6 have the
// mean 4 and give (4 + 0 + 4) / 3. Longer vectors are treated position by position.
TVector Variance0(TArgs Args) {
    if (Args.size() < 2) return {};
    const TVector Mean = Avg(Args);
    TVector Squares;
    for (const TVector& Arg : Args) Squares = VectorAdd(Squares, VectorSqr(VectorSub(Arg, Mean)));
    return VectorDiv(Squares, Count(Args));
}

TVector Ex(TArgs Args) {
    // Below two arguments Variance0 is empty, and VectorSqrt passes that on.
    return VectorSqrt(Variance0(Args));
}

// Mean absolute deviation of the first elements.
TVector Dx(TArgs Args) {
    if (Args.size() < 2) return {};
    const TVector Mean = Avg(Args);
    TVector Deviations;
    // VectorAbs returns the first element only, so the sum has one element however long the
    // arguments are.
    for (const TVector& Arg : Args) Deviations = VectorAdd(Deviations, VectorAbs(VectorSub(Arg, Mean)));
    return VectorDiv(Deviations, Count(Args));
}

// Population skewness of the first elements: the third central moment over the
// cube of the standard deviation. The same data shifted or scaled keeps its skew.
TVector Skew(TArgs Args) {
    if (Args.empty()) return {};
    const Extended Mean = VectorToNum(Avg(Args));
    // With one argument Ex is empty and this reads 0; VectorDiv then turns 0 / 0 into 0.
    const Extended Deviation = VectorToNum(Ex(Args));
    // Covers the plain arithmetic below; the vector routines bring their own guards.
    FloatGuard Guard;
    Extended Moment3 = 0;
    for (const TVector& Arg : Args) {
        const Extended D = VectorToNum(Arg) - Mean;
        Moment3 += D * D * D;
    }
    TVector Numerator = NumToVector(Moment3 / static_cast<Extended>(Args.size()));
    TVector Denominator = NumToVector(Deviation * Deviation * Deviation);
    Guard.Check();
    return VectorDiv(Numerator, Denominator);
}

// Coefficient of variation: the standard deviation over the mean.
TVector VarianceCoef(TArgs Args) {
    if (Args.size() < 2) return {};
    return VectorDiv(Ex(Args), Avg(Args));
}

// The largest S4, so the clamped argument below fits the cast.
constexpr S4 RandomRange = 2147483647;

TVector RandomValue(TArgs Args) {
    if (Args.empty())
        return NumToVector(static_cast<Extended>(Random(RandomRange)) / static_cast<Extended>(RandomRange));
    // Negative numbers become 0 and large ones RandomRange, but a NaN or a value outside 64 bits
    // throws before the clamp.
    const S8 N = RoundToInt64(VectorToNum(Args[0]));
    return NumToVector(Random(static_cast<S4>(std::clamp<S8>(N, 0, RandomRange))));
}

// With F as a template argument each instantiation is a plain function whose address fits
// TFunctionN; a capturing lambda would not convert.
template <TVector (*F)(TArgs)> void Variadic(TArgs Args, TVector& Result) {
    Result = F(Args);
}

void Min(TArgs Args, TVector& Result) {
    Result = Extreme(Args, 1);
}
void Max(TArgs Args, TVector& Result) {
    Result = Extreme(Args, -1);
}

} // namespace

void RegisterStatisticsFunctions() {
    RegisterVariadic(Statistics, "Avg", Variadic<Avg>, ArticleLink("Arithmetic_mean"));
    RegisterVariadic(Statistics, "AvgG", Variadic<AvgG>, ArticleLink("Geometric_mean"));
    RegisterVariadic(Statistics, "AvgH", Variadic<AvgH>, ArticleLink("Harmonic_mean"));
    RegisterVariadic(Statistics, "Count", Variadic<Count>, ArticleLink("Counting"));
    RegisterVariadic(Statistics, "Min", Min, ArticleLink("Maximum_and_minimum"));
    RegisterVariadic(Statistics, "Max", Max, ArticleLink("Maximum_and_minimum"));
    RegisterVariadic(Statistics, "Skew", Variadic<Skew>, ArticleLink("Skewness"));
    RegisterVariadic(Statistics, "Sum", Variadic<Sum>, ArticleLink("Summation"));
    RegisterVariadic(Statistics, "dx", Variadic<Dx>, ArticleLink("Average_absolute_deviation"));
    RegisterVariadic(Statistics, "Variance0", Variadic<Variance0>, ArticleLink("Variance"));
    RegisterVariadic(Statistics, "ex", Variadic<Ex>, ArticleLink("Standard_deviation"));
    RegisterVariadic(Statistics, "VarianceCoef", Variadic<VarianceCoef>, "");
    RegisterVariadic(Statistics, "Random", Variadic<RandomValue>, ArticleLink("Random_number_generation"));
}
