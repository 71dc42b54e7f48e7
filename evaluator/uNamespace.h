#pragma once

// The program-wide registry of the named functions of the expression language.
// Operators are functions too: the parser turns "+" into a call of Plus, "<="
// into LessOrEqual, and so on. Lookups ignore the case of the name.
//
// The registry is filled once, on first use, by RegisterBuiltinFunctions()
// (evaluator/uBuiltins.h); later registrations add to it or replace entries.

#include "evaluator/uVector.h"

#include <span>
#include <stdexcept>
#include <string>
#include <variant>

// The five signatures, by argument count. The result arrives empty.
using TFunction0 = void (*)(TVector& Result);
using TFunction1 = void (*)(const TVector& A, TVector& Result);
using TFunction2 = void (*)(const TVector& A, const TVector& B, TVector& Result);
using TFunction3 = void (*)(const TVector& A, const TVector& B, const TVector& C, TVector& Result);
// Any number of arguments, also none.
using TFunctionN = void (*)(std::span<const TVector> Args, TVector& Result);

using TFunctionAddress = std::variant<std::monostate, TFunction0, TFunction1, TFunction2, TFunction3, TFunctionN>;

// ArgCount of a function that takes any number of arguments.
inline constexpr S4 AnyArgCount = -1;

struct TFunction {
    std::string Name;  // as registered
    std::string Group; // "Arithmetic", "Logic", "Goniometic", "Statistics", "Chess", "Physics", ...
    S4 ArgCount = 0;   // 0..3, or AnyArgCount
    TFunctionAddress Address;
    std::string Description; // an argument hint and/or a link, or empty
};

// Raised by CallFunction for an entry whose ArgCount is not 0..3 or -1, or whose
// Address does not have the signature of its ArgCount.
class EFunctionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Stores the entry under the name's key; an entry whose key falls into the same
// slot is replaced.
void AddFunction(const std::string& Group, const std::string& Name, TFunctionAddress Address,
                 const std::string& Description, S4 ArgCount);
void RegisterConstant(const std::string& Group, const std::string& Name, TFunction0 Address,
                      const std::string& Description);
void RegisterUnary(const std::string& Group, const std::string& Name, TFunction1 Address,
                   const std::string& Description);
void RegisterBinary(const std::string& Group, const std::string& Name, TFunction2 Address,
                    const std::string& Description);
void RegisterTernary(const std::string& Group, const std::string& Name, TFunction3 Address,
                     const std::string& Description);
void RegisterVariadic(const std::string& Group, const std::string& Name, TFunctionN Address,
                      const std::string& Description);

// The entry registered under Name (any case), or nullptr. With ArgCount other
// than AnyArgCount an entry of a fixed, different count is not found. The
// pointer stays valid until the entry is replaced.
const TFunction* FindFunction(const std::string& Name, S4 ArgCount);
bool FunctionExists(const std::string& Name, S4 ArgCount);
// Registered with any count.
bool FunctionExists(const std::string& Name);

// Calls the function registered under Name with these arguments. An unknown
// name, a count the function does not take, or an entry without code give the
// empty vector. Floating-point errors of the call throw EMathError.
void CallFunction(const std::string& Name, std::span<const TVector> Args, TVector& Result);
TVector CallFunction(const std::string& Name, std::span<const TVector> Args);

// Key of a name in the registry: HashString of the upper-cased name.
U4 FunctionKey(const std::string& Name);
