/*
 * Checks the table of functions the evaluator calls by name: registering, finding, calling and
 * replacing entries. A name is hashed without regard to case and the hash picks one slot, so a
 * later registration in the same slot takes the place of the earlier one. A lookup also compares
 * the name and, unless AnyArgCount is given, the number of arguments. The table is shared by the
 * tests and keeps its entries, so each test registers the names it needs itself.
 */
#include "evaluator/uNamespace.h"

#include "base/uStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void Seven(TVector& Result) {
    Result = {7};
}
void Twice(const TVector& A, TVector& Result) {
    Result = VectorAdd(A, A);
}
void Count(std::span<const TVector> Args, TVector& Result) {
    Result = {static_cast<Extended>(Args.size())};
}
// Which argument comes back depends on the first being empty, so a call that mixes up the order of
// its arguments is noticed.
void Pick(const TVector& A, const TVector& B, const TVector& C, TVector& Result) {
    Result = A.empty() ? C : B;
}
void Divide(const TVector& A, const TVector& B, TVector& Result) {
    Result = {VectorToNum(A) / VectorToNum(B)}; // a raw division: the call must turn the flag into an exception
}

TEST(uNamespace, NamesAreFoundWithoutRegardToCase) {
    RegisterUnary("Test", "TwiceIt", Twice, "(Value)");
    const TFunction* F = FindFunction("TWICEIT", 1);
    ASSERT_NE(F, nullptr);
    // Comparing pointers shows that all spellings lead to the same entry and not to equal copies.
    EXPECT_EQ(F, FindFunction("twiceit", 1));
    EXPECT_EQ(F, FindFunction("TwiceIt", AnyArgCount));
    EXPECT_EQ(F->Name, "TwiceIt");
    EXPECT_EQ(F->Group, "Test");
    EXPECT_EQ(F->Description, "(Value)");
    EXPECT_EQ(F->ArgCount, 1);
    EXPECT_EQ(FunctionKey("twiceit"), HashString("TWICEIT"));
}

TEST(uNamespace, ArgumentCountsDecideWhetherAFunctionExists) {
    RegisterUnary("Test", "TwiceIt", Twice, "");
    RegisterVariadic("Test", "CountThem", Count, "");
    EXPECT_TRUE(FunctionExists("TwiceIt", 1));
    EXPECT_FALSE(FunctionExists("TwiceIt", 2));
    // Without a count the name alone decides, as with AnyArgCount.
    EXPECT_TRUE(FunctionExists("TwiceIt"));
    EXPECT_TRUE(FunctionExists("CountThem", 5));
    // A variadic entry accepts any number of arguments, also none.
    EXPECT_TRUE(FunctionExists("CountThem", 0));
    EXPECT_FALSE(FunctionExists("NobodyRegisteredThis"));
    EXPECT_FALSE(FunctionExists(""));
}

TEST(uNamespace, CallsPassTheArguments) {
    RegisterConstant("Test", "SevenC", Seven, "");
    RegisterUnary("Test", "TwiceIt", Twice, "");
    RegisterTernary("Test", "PickIt", Pick, "");
    RegisterVariadic("Test", "CountThem", Count, "");
    EXPECT_EQ(CallFunction("sevenc", {}), TVector{7});
    // This is one argument with two elements, not two arguments, so doubling gives {2, 4}.
    const std::vector<TVector> One = {{1, 2}};
    EXPECT_EQ(CallFunction("TWICEIT", One), (TVector{2, 4}));
    // The first argument is empty, so PickIt returns the third, {2}; CountThem counts the empty
    // one too and gives 3.
    const std::vector<TVector> Three = {{}, {1}, {2}};
    EXPECT_EQ(CallFunction("PickIt", Three), TVector{2});
    EXPECT_EQ(CallFunction("CountThem", Three), TVector{3});
    EXPECT_EQ(CallFunction("CountThem", {}), TVector{0});
}

TEST(uNamespace, CallsThatCannotBeMadeGiveTheEmptyVector) {
    RegisterUnary("Test", "TwiceIt", Twice, "");
    AddFunction("Test", "NoCode", TFunctionAddress{}, "", 1);
    const std::vector<TVector> Two = {{1}, {2}};
    const std::vector<TVector> One = {{1}};
    // The result starts filled, so finding it empty shows that the failed call cleared it.
    TVector Result = {99};
    CallFunction("NobodyRegisteredThis", One, Result);
    EXPECT_TRUE(Result.empty());
    EXPECT_TRUE(CallFunction("TwiceIt", Two).empty());
    EXPECT_TRUE(CallFunction("TwiceIt", {}).empty());
    EXPECT_TRUE(CallFunction("NoCode", One).empty());
}

TEST(uNamespace, AnEntryWhoseCodeDoesNotFitItsCountRaises) {
    // The declared count matches the arguments passed below, so the lookup succeeds; only the call
    // finds that code for one argument cannot take five and raises. A wrong count from the caller
    // gives the empty vector instead.
    AddFunction("Test", "BadCount", TFunction1{Twice}, "", 5);
    AddFunction("Test", "Mismatch", TFunction1{Twice}, "", 2);
    const std::vector<TVector> Five(5, TVector{1});
    const std::vector<TVector> Two(2, TVector{1});
    EXPECT_THROW(CallFunction("BadCount", Five), EFunctionError);
    EXPECT_THROW(CallFunction("Mismatch", Two), EFunctionError);
}

TEST(uNamespace, ASecondRegistrationReplacesTheFirst) {
    RegisterUnary("Test", "Replaced", Twice, "first");
    // The second spelling has the same key, so description, count and code all change: the
    // function goes from one argument to none.
    RegisterConstant("Test", "REPLACED", Seven, "second");
    const TFunction* F = FindFunction("replaced", AnyArgCount);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->Description, "second");
    EXPECT_EQ(F->ArgCount, 0);
    EXPECT_EQ(CallFunction("Replaced", {}), TVector{7});
}

// "B0" and "AO" have the same hash; only the registered name is a function.
TEST(uNamespace, ANameWithTheSameHashIsNotTheFunction) {
    // The test rests on this collision; if the hash changes, another pair of names is needed.
    ASSERT_EQ(HashString("B0"), HashString("AO"));
    RegisterConstant("Test", "B0", Seven, "");
    EXPECT_TRUE(FunctionExists("b0"));
    EXPECT_FALSE(FunctionExists("AO"));
    EXPECT_FALSE(FunctionExists("ao", 0));
    EXPECT_TRUE(CallFunction("AO", {}).empty());
}

// Two names of different hashes in one slot: the later registration takes it.
TEST(uNamespace, ANameInTheSameSlotReplacesTheEarlierEntry) {
    const std::string First = "Q1Z";
    std::string Second;
    const char* Chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    // Tries names of four characters, at most 37^4 = 1874161, until one has another key but the
    // same slot. The conditions on Second stop all four loops at the first hit.
    for (const char* A = Chars; *A && Second.empty(); ++A)
        for (const char* B = Chars; *B && Second.empty(); ++B)
            for (const char* C = Chars; *C && Second.empty(); ++C)
                for (const char* D = Chars; *D && Second.empty(); ++D) {
                    const std::string Name = {*A, *B, *C, *D};
                    if (FunctionKey(Name) != FunctionKey(First) &&
                        FunctionKey(Name) % 10240 == FunctionKey(First) % 10240)
                        Second = Name;
                }
    ASSERT_FALSE(Second.empty());
    RegisterConstant("Test", First, Seven, "");
    // F points into the table, so holding it across a registration is not harmless: after the next
    // one it describes the other function.
    const TFunction* F = FindFunction(First, 0);
    ASSERT_NE(F, nullptr);
    RegisterUnary("Test", Second, Twice, "");
    EXPECT_FALSE(FunctionExists(First));
    EXPECT_TRUE(FunctionExists(Second, 1));
    EXPECT_EQ(F->Name, Second); // the entry was replaced in place
}

TEST(uNamespace, FloatingPointErrorsOfACallRaise) {
    RegisterBinary("Test", "RawDivide", Divide, "");
    // 1/0 and 0/0 set different floating-point flags and so raise different exceptions.
    const std::vector<TVector> ByZero = {{1}, {0}};
    EXPECT_THROW(CallFunction("RawDivide", ByZero), EZeroDivide);
    const std::vector<TVector> ZeroByZero = {{0}, {0}};
    EXPECT_THROW(CallFunction("RawDivide", ZeroByZero), EInvalidOp);
    // A clean division after two failed ones shows that no flag is left over to make it raise.
    const std::vector<TVector> Fine = {{6}, {3}};
    EXPECT_EQ(CallFunction("RawDivide", Fine), TVector{2});
}

} // namespace

namespace {

TEST(uNamespace, TheBuiltInFunctionsAreThereOnFirstUse) {
    // Nothing is registered in this test; the lookup itself must find the built-in entries.
    const TFunction* Sin = FindFunction("SIN", 1);
    ASSERT_NE(Sin, nullptr);
    EXPECT_EQ(Sin, FindFunction("sin", 1));
    EXPECT_EQ(Sin, FindFunction("Sin", AnyArgCount));
    EXPECT_EQ(Sin->Group, "Goniometic");
    EXPECT_TRUE(FunctionExists("power", 2));
    // The count belongs to the lookup: power takes two arguments and is not found for one, while
    // Avg takes five.
    EXPECT_FALSE(FunctionExists("power", 1));
    EXPECT_TRUE(FunctionExists("Avg", 5));
    // The operators of the parser, under the names it builds.
    for (const char* Name :
         {"Plus", "Minus", "Mul", "Div", "Power", "Less", "LessOrEqual", "Greater", "GreaterOrEqual", "Equal"})
        EXPECT_TRUE(FunctionExists(Name, 2)) << Name;
    EXPECT_TRUE(FunctionExists("not", 1));
    EXPECT_TRUE(FunctionExists("fact", 1));
    const std::vector<TVector> Args = {{2}, {10}};
    EXPECT_EQ(CallFunction("Power", Args), TVector{1024});
    // Each built-in name has a slot of its own: none replaced another.
    for (const char* Name :
         {"Elo",         "ArcElo", "EloC",   "EloDif",  "EloPerfo", "PI",      "Sin",          "Cos",
          "Tan",         "ArcSin", "ArcCos", "Sinh",    "Cosh",     "Tanh",    "ArcSinh",      "ArcCosh",
          "ArcTanh",     "false",  "true",   "shl",     "shr",      "and",     "or",           "nor",
          "xor",         "xnor",   "x",      "IfElse",  "Equal",    "Greater", "Less",         "GreaterOrEqual",
          "LessOrEqual", "E",      "neg",    "inv",     "plus",     "minus",   "mul",          "div",
          "mod",         "power",  "log",    "ln",      "sqr",      "sqrt",    "trunc",        "floor",
          "round",       "ceil",   "frac",   "abs",     "not",      "inc",     "dec",          "exp",
          "fact",        "gamma",  "C",      "Gravity", "Avg",      "AvgG",    "AvgH",         "Count",
          "Min",         "Max",    "Skew",   "Sum",     "dx",       "ex",      "VarianceCoef", "Variance0",
          "Random"}) {
        const TFunction* F = FindFunction(Name, AnyArgCount);
        ASSERT_NE(F, nullptr) << Name;
        // The lookup ignores case but this comparison does not, so the list above must use the
        // registered spelling, such as "power" although "Power" finds it too.
        EXPECT_EQ(F->Name, Name);
    }
}

} // namespace
