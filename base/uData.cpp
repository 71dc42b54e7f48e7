/*
 * Keeps items in one heap block of equal power-of-two slots, holding either owned object pointers
 * or raw records. Slot addresses come from shifting an index by FItemSh, so mode, item size and
 * shift have to change together. Insertions let SetCount grow the block and then move the later
 * slots up; Delete closes the gap again. Growth can move the block, so slot addresses taken
 * earlier do not outlive it. The walking methods share one counter, which allows one walk at a
 * time.
 */
#include "base/uData.h"

#include "base/uMath.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>

std::string TObject::ToString() const {
    const char* Mangled = typeid(*this).name();
    int Status = 0;
    std::unique_ptr<char, decltype(&std::free)> Demangled(abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status),
                                                          &std::free);
    return Status == 0 && Demangled ? std::string(Demangled.get()) : std::string(Mangled);
}

TData::TData(bool ClearCreated) : FClearCreated(ClearCreated) {}

// The source keeps its mode and item size but loses block, counts and walk index, so its
// destructor frees nothing and it can be filled again.
TData::TData(TData&& Other) noexcept
    : FData(std::exchange(Other.FData, nullptr)), FClearCreated(Other.FClearCreated), FObjects(Other.FObjects),
      FItemSize(Other.FItemSize), FItemSh(Other.FItemSh), FItemMemSize(Other.FItemMemSize),
      FItemCount(std::exchange(Other.FItemCount, 0)), FItemAlloc(std::exchange(Other.FItemAlloc, 0)),
      FObjectCounter(std::exchange(Other.FObjectCounter, 0)) {}

TData& TData::operator=(TData&& Other) noexcept {
    if (this != &Other) {
        Clear();
        FData = std::exchange(Other.FData, nullptr);
        FClearCreated = Other.FClearCreated;
        FObjects = Other.FObjects;
        FItemSize = Other.FItemSize;
        FItemSh = Other.FItemSh;
        FItemMemSize = Other.FItemMemSize;
        FItemCount = std::exchange(Other.FItemCount, 0);
        FItemAlloc = std::exchange(Other.FItemAlloc, 0);
        FObjectCounter = std::exchange(Other.FObjectCounter, 0);
    }
    return *this;
}

TData::~TData() {
    Clear();
}

void TData::ReleaseStorage() {
    std::free(FData);
    FData = nullptr;
    FItemCount = 0;
    FItemAlloc = 0;
}

void TData::SetItemSize(U4 Size) {
    // The stride must stay a 32-bit power of two.
    if (Size > 0x80000000u) throw std::length_error("TData item size too large");
    // A slot of object mode holds a whole pointer, so even a "same" size of 4 changes the layout.
    bool LayoutChanges = Size != FItemSize || (FObjects && FItemCount > 0);
    FObjects = false;
    if (!LayoutChanges) {
        // The shift can change although the size does not: a new object list reports size 4 with
        // shift 3, and setting size 4 gives shift 2. A block left by an emptied object list is
        // then larger than needed.
        FItemSh = static_cast<U4>(std::max(CeilLog2(Size), 0));
        FItemMemSize = 1u << FItemSh;
        return;
    }
    ReleaseStorage();
    FItemSize = Size;
    FItemSh = static_cast<U4>(std::max(CeilLog2(Size), 0));
    FItemMemSize = 1u << FItemSh;
}

void TData::Clear() {
    if (FObjects)
        for (int I = 0; I < FItemCount; ++I) delete std::exchange(ObjectSlot(I), nullptr);
    ReleaseStorage();
}

void TData::ZeroSlots(int From, int To) {
    if (To > From) std::memset(Slot(From), 0, static_cast<std::size_t>(To - From) << FItemSh);
}

void TData::Reallocate(int NewAlloc) {
    std::size_t Bytes = static_cast<std::size_t>(NewAlloc) << FItemSh;
    // A failed realloc leaves the old block valid, and the throw comes before FData and FItemAlloc
    // change, so the list stays intact.
    void* Grown = std::realloc(FData, Bytes);
    if (Grown == nullptr) throw std::bad_alloc();
    FData = static_cast<std::byte*>(Grown);
    FItemAlloc = NewAlloc;
}

void TData::SetCount(int NewCount) {
    if (NewCount < 0) NewCount = 0;
    int OldCount = FItemCount;
    int OldAlloc = FItemAlloc;
    if (NewCount > FItemAlloc) {
        int Alloc = NewCount;
        GrowToPowerOfTwo(FItemAlloc, Alloc);
        if (Alloc < NewCount) throw std::bad_alloc();
        Reallocate(Alloc);
        // Covers only the slots gained by the growth; those between the old count and the old
        // allocation are handled at the end.
        if (FClearCreated || FObjects) ZeroSlots(OldAlloc, FItemAlloc);
    } else if (NewCount == 0 && FData != nullptr) {
        // The objects beyond are given up, not freed (see the header).
        ReleaseStorage();
        return;
    }
    FItemCount = NewCount;
    // Slots that come back into use keep their bytes in record mode; in object mode they must be
    // empty, or a pointer given up earlier would be freed again.
    if (FObjects && NewCount < OldCount) ZeroSlots(NewCount, OldCount);
    // With count 3 and allocation 8, growing to 10 clears slots 3 to 7 here; slots from 8 up were
    // cleared after the reallocation.
    if (FObjects && NewCount > OldCount) ZeroSlots(OldCount, std::min(NewCount, OldAlloc));
}

void* TData::Insert(int Index) {
    if (FObjects || FItemSize == 0 || Index < 0) return nullptr;
    int OldCount = FItemCount;
    // An index inside the list adds one slot, one beyond it may add several: with 3 items, index 1
    // gives count 4 and moves two slots up, index 5 gives count 6 and moves nothing.
    SetCount(std::max(FItemCount, Index) + 1);
    if (Index < OldCount)
        std::memmove(Slot(Index + 1), Slot(Index), static_cast<std::size_t>(OldCount - Index) << FItemSh);
    if (FClearCreated) std::memset(Slot(Index), 0, FItemSize);
    return Slot(Index);
}

bool TData::Insert(int Index, std::unique_ptr<TObject> Item) {
    if (!FObjects || Index < 0) return false;
    int OldCount = FItemCount;
    // Item still owns the object during the growth, so a throw here frees it instead of leaking
    // it.
    SetCount(std::max(FItemCount, Index) + 1);
    if (Index < OldCount)
        std::memmove(Slot(Index + 1), Slot(Index), static_cast<std::size_t>(OldCount - Index) << FItemSh);
    ObjectSlot(Index) = Item.release();
    return true;
}

// Keeps the allocation even when the list becomes empty. In record mode the result is null on
// success too.
std::unique_ptr<TObject> TData::Delete(int Index) {
    if (Index < 0 || Index >= FItemCount) return nullptr;
    std::unique_ptr<TObject> Removed;
    if (FObjects) Removed.reset(ObjectSlot(Index));
    if (Index + 1 < FItemCount)
        std::memmove(Slot(Index), Slot(Index + 1), static_cast<std::size_t>(FItemCount - Index - 1) << FItemSh);
    --FItemCount;
    // The move left a second copy of the last pointer here; clearing it keeps the slot past the
    // end empty.
    if (FObjects) ObjectSlot(FItemCount) = nullptr;
    return Removed;
}

std::unique_ptr<TObject> TData::GetAndDeleteFirst() {
    if (!FObjects) return nullptr;
    return Delete(0);
}

// In object mode this is the address of the slot that holds the pointer, not the object itself.
void* TData::Get(int Index) const {
    if (Index < 0 || Index >= FItemCount) return nullptr;
    return Slot(Index);
}

TObject* TData::GetObject(int Index) const {
    if (!FObjects || Index < 0 || Index >= FItemCount) return nullptr;
    return ObjectSlot(Index);
}

void TData::Replace(int Index, const void* Item) {
    if (FObjects || Index < 0 || Index >= FItemCount || Item == nullptr) return;
    std::memmove(Slot(Index), Item, FItemSize);
}

std::unique_ptr<TObject> TData::ReplaceObject(int Index, std::unique_ptr<TObject> Item) {
    // Handing Item back keeps a refused object alive, in the caller's hands.
    if (!FObjects || Index < 0 || Index >= FItemCount) return Item;
    std::unique_ptr<TObject> Former(ObjectSlot(Index));
    ObjectSlot(Index) = Item.release();
    return Former;
}

void TData::Swap(int I1, int I2) {
    if (I1 < 0 || I1 >= FItemCount || I2 < 0 || I2 >= FItemCount || I1 == I2) return;
    SwapValues(Slot(I1), Slot(I2), FObjects ? sizeof(TObject*) : FItemSize);
}

void* TData::GetFirst() {
    FObjectCounter = 0;
    return Get(0);
}

void* TData::GetLast() const {
    return Get(FItemCount - 1);
}

// The end is judged by the shared counter, not by P, so a walk has to start with GetFirst. With 2
// items the first call gives slot 1 and the second nullptr.
void TData::Next(void*& P) {
    ++FObjectCounter;
    if (P == nullptr || FObjectCounter >= FItemCount) {
        P = nullptr;
        return;
    }
    P = static_cast<std::byte*>(P) + FItemMemSize;
}

TObject* TData::First() {
    FObjectCounter = 0;
    return GetObject(0);
}

// An empty slot inside the list also yields nullptr, just as the end does.
TObject* TData::Next() {
    ++FObjectCounter;
    return GetObject(FObjectCounter);
}

std::string TData::ToString() const {
    std::string Text = FItemSize == 0 ? std::string("VariableSize") : "ItemSize: " + std::to_string(FItemSize);
    Text += ", ItemCount: " + std::to_string(FItemCount);
    if (FObjects) {
        Text += ", Items: ";
        for (int I = 0; I < FItemCount; ++I) {
            TObject* Item = ObjectSlot(I);
            Text += Item != nullptr ? Item->ToString() : std::string("nil");
            Text += ',';
        }
        // Drops the last comma, or the trailing space of the label when the list is empty.
        Text.pop_back();
    } else if (FItemSize == 4) {
        Text += ", Items: ";
        for (int I = 0; I < FItemCount; ++I) {
            S4 Value;
            std::memcpy(&Value, Slot(I), sizeof(Value));
            Text += std::to_string(Value) + ',';
        }
        Text.pop_back();
    }
    return Text;
}
