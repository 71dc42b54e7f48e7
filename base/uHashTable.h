#pragma once

// A fixed-capacity table from 32-bit keys to fixed-size values. The slot of a key
// is the key modulo the capacity; a slot holds one key and one value, with no
// collision chains: a key whose slot holds another key is not found, and adding
// a key overwrites whatever its slot held. Key 0 marks an empty slot.

#include "base/uTypes.h"

#include <cstddef>
#include <vector>

using TArrayOfKey = std::vector<S4>;

class THashTable {
public:
    // Throws std::invalid_argument for a capacity below 1, which has no slot to
    // put a key in.
    THashTable(S4 InitialCapacity, U4 ValueSize);

    S4 Count() const { return FCount; } // Add calls since creation, overwrites too
    S4 Capacity() const { return FCapacity; }
    U4 ValueSize() const { return FValueSize; }

    // Copies ValueSize bytes from Data (zeros when Data is null) into the key's slot.
    void Add(U4 Key, const void* Data);
    // The value of Key's slot when the slot holds Key, else nullptr. Values are
    // changed in place through the address, which stays valid until Clear.
    void* Find(U4 Key);
    // Find without remembering the slot: safe for several readers at once.
    const void* Lookup(U4 Key) const;
    // There is never a further candidate: advances the find position, gives nullptr.
    void* FindNext();
    // The value of slot Index, nullptr outside 0..Capacity-1.
    void* Get(S4 Index);
    // Slots whose key is not 0, ascending.
    TArrayOfKey GetUsedKeyIndexes() const;
    // Count / Capacity.
    Extended LoadFactor() const;
    // Releases the slots; afterwards Find, Get and Add find no slot.
    void Clear();

private:
    bool HasSlots() const { return !FKeys.empty(); }
    S4 SlotOf(U4 Key) const { return static_cast<S4>(Key % static_cast<U4>(FCapacity)); }

    S4 FCount = 0;
    S4 FCapacity = 0;
    U4 FValueSize = 0;
    std::vector<U4> FKeys;
    std::vector<std::byte> FValues;
    S4 FFindIndex = 0;
};
