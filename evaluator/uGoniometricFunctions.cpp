/*
 * Provides pi and the trigonometric and hyperbolic functions of the expression language. Functions
 * registered through OfRadians first scale their argument from the current angle unit, while those
 * registered through ToAngle scale their result back to it. Both adapters work on the first
 * element and check the floating-point guard before they hand over a value. The unit is one
 * setting shared by all callers and read at each call.
 */
#include "evaluator/uGoniometricFunctions.h"

#include "evaluator/uBuiltins.h"

#include "evaluator/uNamespace.h"

#include <cmath>

namespace {

const std::string Goniometic = "Goniometic";

constexpr Extended Pi = 3.1415926535897932385L;

Extended RadiansPerUnit() {
    switch (AngleUnit()) {
    // The factors are pi/200, 2 pi and pi/180. Radians, and a value outside the enumeration, fall
    // to the factor 1.
    case auGrad: return 0.015707963267948966192L;
    case auTurn: return 6.283185307179586477L;
    case auDegree: return 0.017453292519943295769L;
    default: return 1;
    }
}

void PI(TVector& Result) {
    Result = NumToVector(Pi);
}

// The function of the first element of the argument in radians.
template <Extended (*F)(Extended)> void OfRadians(const TVector& A, TVector& Result) {
    // In degrees, 90 becomes 1.5708 here, so Sin gives 1. The guard starts after this conversion
    // and covers only F and the wrapping of its value.
    const Extended X = VectorToNum(ToRadians(A));
    FloatGuard Guard;
    TVector Value = NumToVector(F(X));
    Guard.Check();
    // Result is assigned only after the check, so a failed computation leaves it as it was.
    Result = std::move(Value);
}

// The function of the first element, the angle it gives converted to AngleUnit.
template <Extended (*F)(Extended)> void ToAngle(const TVector& A, TVector& Result) {
    const Extended X = VectorToNum(A);
    FloatGuard Guard;
    TVector Angle = NumToVector(F(X));
    Guard.Check();
    // In degrees, ArcSin of 0.5 is 0.5236 radians, which divided by 0.01745 gives 30.
    Result = FromRadians(Angle);
}

// The std functions are overloaded; these wrappers fix the Extended overload and give the
// templates a single function to take as F.
Extended Sin(Extended X) {
    return std::sin(X);
}
Extended Cos(Extended X) {
    return std::cos(X);
}
Extended Tan(Extended X) {
    return std::tan(X);
}
// Outside -1..1 std::asin and std::acos return not-a-number instead of throwing, so ToAngle checks
// the guard before it converts the angle.
Extended ArcSin(Extended X) {
    return std::asin(X);
}
Extended ArcCos(Extended X) {
    return std::acos(X);
}
Extended Sinh(Extended X) {
    return std::sinh(X);
}
Extended Cosh(Extended X) {
    return std::cosh(X);
}
Extended Tanh(Extended X) {
    return std::tanh(X);
}
Extended ArcSinh(Extended X) {
    return std::asinh(X);
}
Extended ArcCosh(Extended X) {
    return std::acosh(X);
}
Extended ArcTanh(Extended X) {
    return std::atanh(X);
}

} // namespace

U1& AngleUnit() {
    static U1 Unit = auRadian;
    return Unit;
}

TVector ToRadians(const TVector& A) {
    return VectorMul(A, NumToVector(RadiansPerUnit()));
}

TVector FromRadians(const TVector& A) {
    return VectorDiv(A, NumToVector(RadiansPerUnit()));
}

void RegisterGoniometricFunctions() {
    RegisterConstant(Goniometic, "PI", PI, ArticleLink("Pi"));
    RegisterUnary(Goniometic, "Sin", OfRadians<Sin>, ArticleLink("Sine"));
    RegisterUnary(Goniometic, "Cos", OfRadians<Cos>, ArticleLink("Trigonometric_functions#cos"));
    RegisterUnary(Goniometic, "Tan", OfRadians<Tan>, ArticleLink("Trigonometric_functions#tan"));
    RegisterUnary(Goniometic, "ArcSin", ToAngle<ArcSin>, ArticleLink("Inverse_trigonometric_functions"));
    RegisterUnary(Goniometic, "ArcCos", ToAngle<ArcCos>, ArticleLink("Inverse_trigonometric_functions"));
    RegisterUnary(Goniometic, "Sinh", OfRadians<Sinh>, ArticleLink("Hyperbolic_functions"));
    RegisterUnary(Goniometic, "Cosh", OfRadians<Cosh>, ArticleLink("Hyperbolic_functions"));
    RegisterUnary(Goniometic, "Tanh", OfRadians<Tanh>, ArticleLink("Hyperbolic_functions"));
    RegisterUnary(Goniometic, "ArcSinh", OfRadians<ArcSinh>, ArticleLink("Inverse_hyperbolic_functions"));
    RegisterUnary(Goniometic, "ArcCosh", OfRadians<ArcCosh>, ArticleLink("Inverse_hyperbolic_functions"));
    RegisterUnary(Goniometic, "ArcTanh", OfRadians<ArcTanh>, ArticleLink("Inverse_hyperbolic_functions"));
}
