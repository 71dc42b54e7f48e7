/*
 * Supplies the speed of light and a gravity formula to the expression language. Registration
 * enters both in the registry, with GravityFunction adapting the value-returning Gravity to the
 * variadic signature.
 */
#include "evaluator/uPhysicsFunctions.h"

#include "evaluator/uNamespace.h"

namespace {

const std::string Physics = "Physics";

constexpr Extended SpeedOfLight = 299792458; // metres per second
constexpr Extended StandardGravity = 9.80665L;
constexpr Extended EarthRadius = 6378000; // metres

void C(TVector& Result) {
    Result = NumToVector(SpeedOfLight);
}

void GravityFunction(std::span<const TVector> Args, TVector& Result) {
    Result = Gravity(Args);
}

} // namespace

TVector Gravity(std::span<const TVector> Args) {
    if (Args.empty()) return NumToVector(StandardGravity);
    const Extended X = VectorToNum(Args[0]);
    // Written as a negation so that a NaN ends here too; an empty first argument reads as 0.
    if (!(X > 0)) return {};
    return VectorDiv(NumToVector(StandardGravity), NumToVector(X / EarthRadius));
}

void RegisterPhysicsFunctions() {
    RegisterConstant(Physics, "C", C, "https://en.wikipedia.org/wiki/Speed_of_light");
    RegisterVariadic(Physics, "Gravity", GravityFunction, "https://en.wikipedia.org/wiki/Gravity_of_Earth");
}
