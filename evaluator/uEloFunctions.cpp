/*
 * Converts between chess scores and rating differences, and registers the results as functions of
 * the expression language. EloDifference looks a score up in EloTable, and EloToResult inverts it
 * by searching the same steps, so the two agree at whole percents. EloRating combines both into a
 * performance rating or a rating change. Arguments are reduced to numbers by VectorToNum, and an
 * empty vector is returned where there is nothing to compute.
 */
#include "evaluator/uEloFunctions.h"

#include "evaluator/uNamespace.h"

#include <cmath>

namespace {

using TArgs = std::span<const TVector>;

const std::string Chess = "Chess";

// Sum of the first elements.
Extended SumOfFirsts(TArgs Args) {
    FloatGuard Guard;
    // As a volatile, Sum is stored after each addition, which keeps the additions from being moved
    // past Guard.Check().
    volatile Extended Sum = 0;
    for (const TVector& Arg : Args) Sum = Sum + VectorToNum(Arg);
    Guard.Check();
    return Sum;
}

TVector Elo(TArgs Args) {
    if (Args.empty()) return {};
    const Extended Last = EloDifference(VectorToNum(Args.back()));
    if (Args.size() == 1) return NumToVector(Last);
    const Extended Others = SumOfFirsts(Args.first(Args.size() - 1));
    FloatGuard Guard;
    TVector Result = NumToVector((Others + Last) / static_cast<Extended>(Args.size() - 1));
    Guard.Check();
    return Result;
}

TVector ArcElo(TArgs Args) {
    return NumToVector(EloToResult(SumOfFirsts(Args)));
}

template <TVector (*F)(TArgs)> void Variadic(TArgs Args, TVector& Result) {
    Result = F(Args);
}

} // namespace

S4 EloDifference(Extended Score) {
    if (std::isnan(Score)) throw EInvalidOp();
    if (Score <= 0) return -EloTable[0];
    if (Score >= 1) return EloTable[0];
    // A score of 0.75 gives 75 and entry 25, so 193; 0.25 mirrors it to -193. The tests above
    // leave a percent between 0 and 100, so both indexes stay within the 51 entries.
    const S8 Percent = RoundToInt64(Score * 100);
    if (Score >= 0.5L) return EloTable[static_cast<std::size_t>(100 - Percent)];
    return -EloTable[static_cast<std::size_t>(Percent)];
}

Extended EloToResult(Extended Difference) {
    if (std::isnan(Difference)) throw EInvalidOp();
    int Best = 0;
    Extended BestDistance = std::fabs(EloDifference(0) - Difference);
    for (int I = 1; I <= 100; ++I) {
        const Extended Distance = std::fabs(EloDifference(static_cast<Extended>(I) / 100) - Difference);
        // The strict comparison keeps the lower score on a tie. For 200 the nearest entries are
        // 202 (score 0.76) and 193 (0.75), so 0.76 wins.
        if (Distance < BestDistance) {
            Best = I;
            BestDistance = Distance;
        }
    }
    return static_cast<Extended>(Best) / 100;
}

TVector EloRating(TArgs Args) {
    if (Args.size() < 3) return {};
    // One or two leading values plus whole pairs make the parity decisive: an even count must
    // begin with a coefficient.
    const bool WithCoefficient = Args.size() % 2 == 0;
    const std::size_t FirstPair = WithCoefficient ? 2 : 1;
    const Extended Coefficient = WithCoefficient ? VectorToNum(Args[0]) : 0;
    const Extended Your = VectorToNum(Args[FirstPair - 1]);

    FloatGuard Guard;
    Extended Sum = 0, Score = 0;
    int Count = 0;
    for (std::size_t I = FirstPair; I + 1 < Args.size(); I += 2) {
        Extended Opponent = VectorToNum(Args[I]);
        // An opponent not above 0, or not a number, is left out together with its result.
        if (!(Opponent > 0)) continue;
        // With coefficient 20 and your rating 1500, a win against 1000 counts as one against 1200:
        // the expected score for 300 is 0.85, so the change is (1 - 0.85) * 20 = 3.
        if (WithCoefficient && Opponent < Your - 300) Opponent = Your - 300;
        Sum += Opponent;
        Score += VectorToNum(Args[I + 1]);
        ++Count;
    }
    Guard.Check();
    if (Count == 0) return {};
    const S8 Average = RoundToInt64(Sum / Count);
    if (!WithCoefficient) return NumToVector(static_cast<Extended>(Average) + EloDifference(Score / Count));
    const Extended Expected =
        static_cast<Extended>(RoundToInt64(EloToResult(Your - static_cast<Extended>(Average)) * Count * 100)) / 100;
    const S8 K = RoundToInt64(Coefficient);
    TVector Result = NumToVector((Score - Expected) * static_cast<Extended>(K));
    Guard.Check();
    return Result;
}

void RegisterEloFunctions() {
    RegisterVariadic(Chess, "Elo", Variadic<Elo>,
                     "Probably Elo difference for result <0..1>. https://en.wikipedia.org/wiki/Elo_rating_system");
    RegisterVariadic(Chess, "ArcElo", Variadic<ArcElo>,
                     "Probably result <0..1> for Elo difference. https://en.wikipedia.org/wiki/Elo_rating_system");
    RegisterVariadic(Chess, "EloC", Variadic<EloRating>,
                     "([Coef.]; Your elo; 1st opponent elo; 1st opponent result; 2nd opponent elo; 2nd opponent "
                     "result...)");
    RegisterVariadic(Chess, "EloDif", Variadic<EloRating>,
                     "Return elo difference (Coef.; Your elo; 1st opponent elo; 1st opponent result; 2nd opponent "
                     "elo; 2nd opponent result...) https://en.wikipedia.org/wiki/Elo_rating_system");
    RegisterVariadic(Chess, "EloPerfo", Variadic<EloRating>,
                     "Return Elo performance (Your elo; 1st opponent elo; 1st opponent result; 2nd opponent elo; 2nd "
                     "opponent result...) https://en.wikipedia.org/wiki/Elo_rating_system");
}
