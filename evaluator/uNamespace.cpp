/*
 * Maps function names, regardless of case, to their entries and calls them with checked arguments.
 * A name is put in upper case and hashed; the hash leads to a slot, the slot to a position in
 * Entries. The first access of any kind registers the built-in groups, so callers need no setup
 * call. Registration, lookup and calls all go through Registry(), and a call finds its entry by
 * name and argument count before it runs the stored pointer.
 */
#include "evaluator/uNamespace.h"

#include "base/uHashTable.h"
#include "base/uStrings.h"
#include "evaluator/uBuiltins.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <type_traits>

namespace {

constexpr S4 RegistryCapacity = 10240;

// Converts only a to z, independent of the locale; other bytes stay as they are. IfElse becomes
// IFELSE.
std::string UpperName(const std::string& Name) {
    std::string Upper = Name;
    for (char& C : Upper)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    return Upper;
}

// A slot holds 1 + the position of its entry in Entries (0: empty). An entry
// whose slot a later registration takes is overwritten in place, so pointers
// handed out by FindFunction stay valid (they then see the new entry).
struct TRegistry {
    THashTable Slots{RegistryCapacity, sizeof(S4)};
    std::deque<TFunction> Entries;
    std::deque<std::string> UpperNames;
};

// A missing slot reads as 0, the same as an empty one. The copy avoids assuming that the slot's
// bytes are aligned for an S4.
S4 HeldPosition(const void* Slot) {
    S4 Held = 0;
    if (Slot) std::memcpy(&Held, Slot, sizeof Held);
    return Held;
}

TRegistry& RawRegistry() {
    static TRegistry Registry;
    return Registry;
}

// The built-in groups register on first use of the registry. A registration
// made while they run (on the same thread) must not start them again.
thread_local bool Starting = false;

// Other threads wait in call_once until the groups are registered. The registering thread comes
// back here through AddFunction and must bypass call_once, since entering the same flag again
// would deadlock.
TRegistry& Registry() {
    static std::once_flag Started;
    if (!Starting) {
        std::call_once(Started, [] {
            Starting = true;
            // Resets the flag even when a registration throws; call_once then counts as not done,
            // and the next access tries again.
            struct TReset {
                ~TReset() { Starting = false; }
            } Reset;
            RegisterBuiltinFunctions();
        });
    }
    return RawRegistry();
}

const TFunction* Lookup(const std::string& Name) {
    TRegistry& R = Registry();
    const std::string Upper = UpperName(Name);
    const S4 Held = HeldPosition(R.Slots.Lookup(HashString(Upper)));
    if (Held <= 0 || static_cast<size_t>(Held) > R.Entries.size()) return nullptr;
    // The slot's key equals the name's hash; the name itself must match too, so a
    // name that merely hashes alike is never taken for a registered function.
    if (R.UpperNames[Held - 1] != Upper) return nullptr;
    return &R.Entries[Held - 1];
}

// ArgCount and the pointer type are stored separately, and AddFunction accepts any pairing, so
// they are compared before std::get relies on them.
bool SignatureMatches(const TFunction& F) {
    switch (F.ArgCount) {
    case 0: return std::holds_alternative<TFunction0>(F.Address);
    case 1: return std::holds_alternative<TFunction1>(F.Address);
    case 2: return std::holds_alternative<TFunction2>(F.Address);
    case 3: return std::holds_alternative<TFunction3>(F.Address);
    case AnyArgCount: return std::holds_alternative<TFunctionN>(F.Address);
    default: return false;
    }
}

// False both for an entry without a pointer and for a typed pointer that is null.
bool HasAddress(const TFunctionAddress& Address) {
    return std::visit(
        [](auto P) {
            if constexpr (std::is_same_v<decltype(P), std::monostate>)
                return false;
            else
                return P != nullptr;
        },
        Address);
}

} // namespace

// Names that differ only in case share a key, but equal keys do not prove equal names.
U4 FunctionKey(const std::string& Name) {
    return HashString(UpperName(Name));
}

void AddFunction(const std::string& Group, const std::string& Name, TFunctionAddress Address,
                 const std::string& Description, S4 ArgCount) {
    TRegistry& R = Registry();
    const std::string Upper = UpperName(Name);
    const U4 Key = HashString(Upper);
    // Looks at the slot by position, not by key, so it also finds a different name that lands
    // there. With a capacity of 10240, the keys 5 and 10245 both give position 5; the later name
    // then takes over the entry and the earlier one is no longer found.
    S4 Held = HeldPosition(R.Slots.Get(static_cast<S4>(Key % static_cast<U4>(R.Slots.Capacity()))));
    TFunction Entry{Name, Group, ArgCount, std::move(Address), Description};
    if (Held <= 0 || static_cast<size_t>(Held) > R.Entries.size()) {
        R.Entries.push_back(std::move(Entry));
        R.UpperNames.push_back(Upper);
        // The size after the push is the 1-based position: the first entry gets 1, leaving 0 to
        // mean empty.
        Held = static_cast<S4>(R.Entries.size());
    } else {
        R.Entries[Held - 1] = std::move(Entry);
        R.UpperNames[Held - 1] = Upper;
    }
    R.Slots.Add(Key, &Held);
}

// The typed pointer of this and the next four functions fixes the matching count, so their entries
// pass SignatureMatches.
void RegisterConstant(const std::string& Group, const std::string& Name, TFunction0 Address,
                      const std::string& Description) {
    AddFunction(Group, Name, Address, Description, 0);
}

void RegisterUnary(const std::string& Group, const std::string& Name, TFunction1 Address,
                   const std::string& Description) {
    AddFunction(Group, Name, Address, Description, 1);
}

void RegisterBinary(const std::string& Group, const std::string& Name, TFunction2 Address,
                    const std::string& Description) {
    AddFunction(Group, Name, Address, Description, 2);
}

void RegisterTernary(const std::string& Group, const std::string& Name, TFunction3 Address,
                     const std::string& Description) {
    AddFunction(Group, Name, Address, Description, 3);
}

void RegisterVariadic(const std::string& Group, const std::string& Name, TFunctionN Address,
                      const std::string& Description) {
    AddFunction(Group, Name, Address, Description, AnyArgCount);
}

// AnyArgCount acts as a wildcard on either side: shl is found with five arguments, div only with
// two or when the caller passes AnyArgCount.
const TFunction* FindFunction(const std::string& Name, S4 ArgCount) {
    const TFunction* F = Lookup(Name);
    if (!F) return nullptr;
    if (ArgCount != AnyArgCount && F->ArgCount != AnyArgCount && F->ArgCount != ArgCount) return nullptr;
    return F;
}

bool FunctionExists(const std::string& Name, S4 ArgCount) {
    return FindFunction(Name, ArgCount) != nullptr;
}

bool FunctionExists(const std::string& Name) {
    return FindFunction(Name, AnyArgCount) != nullptr;
}

// An unknown name, an unsuitable count or an absent address leaves Result empty without an error.
// Result must not be one of Args, because it is cleared before they are read.
void CallFunction(const std::string& Name, std::span<const TVector> Args, TVector& Result) {
    Result.clear();
    const TFunction* F = FindFunction(Name, static_cast<S4>(Args.size()));
    if (!F || !HasAddress(F->Address)) return;
    if (!SignatureMatches(*F)) throw EFunctionError("Invalid number of function arguments.");
    // A fixed-count function is only reached with exactly its count.
    if (F->ArgCount != AnyArgCount && static_cast<size_t>(F->ArgCount) != Args.size()) return;

    // The guard spans the call itself; Check is reached only when the function returns normally.
    FloatGuard Guard;
    switch (F->ArgCount) {
    case 0: std::get<TFunction0>(F->Address)(Result); break;
    case 1: std::get<TFunction1>(F->Address)(Args[0], Result); break;
    case 2: std::get<TFunction2>(F->Address)(Args[0], Args[1], Result); break;
    case 3: std::get<TFunction3>(F->Address)(Args[0], Args[1], Args[2], Result); break;
    default: std::get<TFunctionN>(F->Address)(Args, Result); break;
    }
    Guard.Check();
}

TVector CallFunction(const std::string& Name, std::span<const TVector> Args) {
    TVector Result;
    CallFunction(Name, Args, Result);
    return Result;
}
