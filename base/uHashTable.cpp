#include "base/uHashTable.h"

#include <cstring>
#include <stdexcept>

THashTable::THashTable(S4 InitialCapacity, U4 ValueSize) : FCapacity(InitialCapacity), FValueSize(ValueSize) {
    if (InitialCapacity < 1) throw std::invalid_argument("THashTable: the capacity must be at least 1");
    FKeys.assign(static_cast<size_t>(InitialCapacity), 0);
    FValues.assign(static_cast<size_t>(InitialCapacity) * ValueSize, std::byte{0});
}

void THashTable::Add(U4 Key, const void* Data) {
    if (!HasSlots()) return;
    // With capacity 10, keys 3 and 13 share slot 3: adding 13 after 3 replaces key and value, and
    // Find(3) then gives nullptr.
    const S4 Slot = SlotOf(Key);
    FKeys[Slot] = Key;
    std::byte* Value = FValues.data() + static_cast<size_t>(Slot) * FValueSize;
    if (Data)
        std::memcpy(Value, Data, FValueSize);
    else
        std::memset(Value, 0, FValueSize);
    ++FCount;
}

void* THashTable::Find(U4 Key) {
    if (!HasSlots()) return nullptr;
    const S4 Slot = SlotOf(Key);
    FFindIndex = Slot;
    if (FKeys[Slot] != Key) return nullptr;
    return FValues.data() + static_cast<size_t>(Slot) * FValueSize;
}

const void* THashTable::Lookup(U4 Key) const {
    if (!HasSlots()) return nullptr;
    const S4 Slot = SlotOf(Key);
    if (FKeys[Slot] != Key) return nullptr;
    return FValues.data() + static_cast<size_t>(Slot) * FValueSize;
}

void* THashTable::FindNext() {
    ++FFindIndex;
    return nullptr;
}

void* THashTable::Get(S4 Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= FKeys.size()) return nullptr;
    return FValues.data() + static_cast<size_t>(Index) * FValueSize;
}

TArrayOfKey THashTable::GetUsedKeyIndexes() const {
    TArrayOfKey Result;
    for (size_t I = 0; I < FKeys.size(); ++I)
        if (FKeys[I] != 0) Result.push_back(static_cast<S4>(I));
    return Result;
}

Extended THashTable::LoadFactor() const {
    if (FCapacity <= 0) return 1;
    // Can pass 1, because overwrites count too: three Adds at capacity 2 give 1.5.
    return static_cast<Extended>(FCount) / FCapacity;
}

void THashTable::Clear() {
    // The swap frees the memory, which clear() need not do.
    std::vector<U4>().swap(FKeys);
    std::vector<std::byte>().swap(FValues);
    FCount = 0;
    FFindIndex = 0;
}
