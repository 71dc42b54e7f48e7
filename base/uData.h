#pragma once

// TData: the library's growable array, used as list, queue and stack.
//
// Object mode (after construction): every item is an owned TObject; Clear and the destructor free
// them, first to last. Operations that take an object out without freeing it (Delete,
// GetAndDeleteFirst, ReplaceObject) hand it back as a unique_ptr; SetCount to a smaller count and a
// change of the item size give up the objects beyond without freeing them (as with a list of
// borrowed objects). Every slot that comes into use in object mode is empty, so no object can be
// freed twice. A new list reports item size 4.
//
// Record mode (after ItemSize is set): every item is a raw record of ItemSize bytes in a slot of
// the next power of two; the list owns the memory, never the contents. The typed accessors accept
// only trivially copyable records. Positions are 0-based.

#include "base/uTypes.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

// The root of objects that a TData can own.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
    // The object's text form; the class name unless a class says more.
    virtual std::string ToString() const;
};

class TData {
public:
    explicit TData(bool ClearCreated = true);
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;
    TData(TData&& Other) noexcept;
    TData& operator=(TData&& Other) noexcept;
    ~TData();

    int Count() const { return FItemCount; }
    U4 ItemSize() const { return FItemSize; }
    // Leaves object mode for good; a different size empties the list (objects are not freed).
    void SetItemSize(U4 Size);
    // The walk index of GetFirst/First/Next.
    int Index() const { return FObjectCounter; }
    bool IsObjectMode() const { return FObjects; }
    bool IsEmpty() const { return FItemCount == 0; }
    // Slots allocated: 0 or a power of two of at least 8.
    int Allocated() const { return FItemAlloc; }

    // In object mode frees every object, first to last; then releases the storage.
    void Clear();

    // Record mode: opens a slot at Index (beyond the end the list grows to Index + 1) and returns it;
    // nullptr and no change for item size 0, a negative index or object mode.
    void* Insert(int Index);
    void* Add() { return Insert(FItemCount); }
    // Object mode: stores the object in a new slot; returns false (and frees the object) when the
    // list is in record mode or the index is negative.
    bool Insert(int Index, std::unique_ptr<TObject> Item);
    bool Add(std::unique_ptr<TObject> NewObject) { return Insert(FItemCount, std::move(NewObject)); }

    // Record mode: a new slot holding a copy of Value (at most ItemSize bytes of it).
    template <class T> T* AddRecord(const T& Value) {
        static_assert(std::is_trivially_copyable_v<T>, "record lists hold only trivially copyable records");
        if (sizeof(T) > FItemSize) return nullptr;
        void* Slot = Add();
        if (Slot == nullptr) return nullptr;
        std::memcpy(Slot, &Value, sizeof(T));
        return static_cast<T*>(Slot);
    }
    template <class T> T* GetRecord(int Index) const {
        static_assert(std::is_trivially_copyable_v<T>, "record lists hold only trivially copyable records");
        if (sizeof(T) > FItemSize || FObjects) return nullptr;
        return static_cast<T*>(Get(Index));
    }

    // Removes the item at Index (nothing outside 0 .. Count - 1); its object, if any, goes to the caller.
    std::unique_ptr<TObject> Delete(int Index);
    std::unique_ptr<TObject> DeleteFirst() { return Delete(0); }
    std::unique_ptr<TObject> DeleteLast() { return Delete(FItemCount - 1); }
    // Queue pop: the first object (nullptr when empty), taken out of the list.
    std::unique_ptr<TObject> GetAndDeleteFirst();
    void SetCount(int NewCount);

    // The slot's address, nullptr outside 0 .. Count - 1.
    void* Get(int Index) const;
    TObject* GetObject(int Index) const;
    // Copies ItemSize bytes into the slot (record mode only, nothing outside the range).
    void Replace(int Index, const void* Item);
    // Stores the object; the former one goes to the caller.
    std::unique_ptr<TObject> ReplaceObject(int Index, std::unique_ptr<TObject> Item);
    // Exchanges two items; nothing when either index is invalid.
    void Swap(int I1, int I2);

    void* GetFirst();
    void* GetLast() const;
    // Record walk: advances P by one slot, nullptr once past the last item.
    void Next(void*& P);
    TObject* First();
    TObject* Next();

    std::string ToString() const;

private:
    void Reallocate(int NewAlloc);
    void ZeroSlots(int From, int To);
    std::byte* Slot(int Index) const { return FData + (static_cast<std::size_t>(Index) << FItemSh); }
    TObject*& ObjectSlot(int Index) const { return *reinterpret_cast<TObject**>(Slot(Index)); }
    void ReleaseStorage();

    std::byte* FData = nullptr;
    bool FClearCreated;
    bool FObjects = true;
    U4 FItemSize = 4;
    // In object mode a slot holds one pointer, whatever ItemSize reports.
    U4 FItemSh = 3;
    U4 FItemMemSize = 8;
    int FItemCount = 0;
    int FItemAlloc = 0;
    int FObjectCounter = 0;
};

using TQueue = TData;
