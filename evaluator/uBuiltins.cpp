/*
 * Calls the register routine of one group of functions after another, so the groups are registered
 * in this fixed order, and builds the encyclopedia links from an article's name.
 */
#include "evaluator/uBuiltins.h"

#include "evaluator/uEloFunctions.h"
#include "evaluator/uGoniometricFunctions.h"
#include "evaluator/uLogicFunctions.h"
#include "evaluator/uMathFunctions.h"
#include "evaluator/uPhysicsFunctions.h"
#include "evaluator/uStatisticsFunctions.h"

void RegisterBuiltinFunctions() {
    RegisterMathFunctions();
    RegisterLogicFunctions();
    RegisterGoniometricFunctions();
    RegisterStatisticsFunctions();
    RegisterPhysicsFunctions();
    RegisterEloFunctions();
}

std::string ArticleLink(const std::string& Article) {
    return "https://en.wikipedia.org/wiki/" + Article;
}
