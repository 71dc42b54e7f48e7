/*
 * Exercises a growable list that works in one of two modes: it either owns objects through
 * pointers, or stores fixed-size records inline. A new list starts in object mode, and SetItemSize
 * switches it to record mode, so the record tests call it before they add anything. Ownership is
 * checked through a log of names that tracked objects write to as they are destroyed: a name
 * missing from the log means the object is still alive. Record tests instead check addresses,
 * counts and allocated capacity.
 */
#include "base/uData.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Counts its own destructions, so a test sees exactly which objects a list frees.
class Tracked : public TObject {
public:
    // Freed is kept as a reference and written to in the destructor, so the vector must outlive
    // the object. The tests therefore declare it before the list, since locals are destroyed in
    // reverse order.
    Tracked(std::string Name, std::vector<std::string>& Freed) : Name_(std::move(Name)), Freed_(Freed) {}
    ~Tracked() override { Freed_.push_back(Name_); }
    std::string ToString() const override { return Name_; }

private:
    std::string Name_;
    std::vector<std::string>& Freed_;
};

struct Record {
    S4 A;
    double B;
};

} // namespace

TEST(TDataObjects, NewListAndToString) {
    std::vector<std::string> Freed;
    TData List;
    EXPECT_EQ(List.Count(), 0);
    EXPECT_TRUE(List.IsEmpty());
    // Object mode reports an item size of 4 whatever the width of a pointer on the platform.
    EXPECT_EQ(List.ItemSize(), 4u);
    EXPECT_TRUE(List.IsObjectMode());
    EXPECT_EQ(List.ToString(), "ItemSize: 4, ItemCount: 0, Items:");
    List.Add(std::make_unique<Tracked>("A", Freed));
    List.Add(std::make_unique<Tracked>("B", Freed));
    EXPECT_EQ(List.ToString(), "ItemSize: 4, ItemCount: 2, Items: A,B");
}

TEST(TDataObjects, ClearAndDestroyFreeFirstToLast) {
    std::vector<std::string> Freed;
    {
        TData List;
        for (const char* Name : {"A", "B", "C"}) List.Add(std::make_unique<Tracked>(Name, Freed));
        List.Clear();
        EXPECT_EQ(Freed, (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(List.Allocated(), 0);
        List.Add(std::make_unique<Tracked>("D", Freed));
    }
    // D was still in the list when the scope closed, so only the list's destructor can have logged
    // it.
    EXPECT_EQ(Freed.back(), "D");
}

TEST(TDataObjects, TakingObjectsOutPassesOwnership) {
    std::vector<std::string> Freed;
    TData List;
    List.Add(std::make_unique<Tracked>("A", Freed));
    List.Add(std::make_unique<Tracked>("B", Freed));
    // The returned pointer now owns A, which is why the log stays empty while the list shrinks to
    // one item and B moves down to index 0.
    std::unique_ptr<TObject> First = List.GetAndDeleteFirst();
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(First->ToString(), "A");
    EXPECT_TRUE(Freed.empty());
    EXPECT_EQ(List.Count(), 1);
    EXPECT_EQ(List.GetObject(0)->ToString(), "B");

    std::unique_ptr<TObject> Former = List.ReplaceObject(0, std::make_unique<Tracked>("C", Freed));
    EXPECT_EQ(Former->ToString(), "B");
    EXPECT_TRUE(Freed.empty());
    std::unique_ptr<TObject> Deleted = List.Delete(0);
    EXPECT_EQ(Deleted->ToString(), "C");
    EXPECT_TRUE(List.IsEmpty());
    EXPECT_EQ(List.GetAndDeleteFirst(), nullptr);
}

TEST(TDataObjects, SlotsComingBackIntoUseAreEmpty) {
    std::vector<std::string> Freed;
    // Without zero-filling too: a given-up pointer must never come back.
    TData List(false);
    // Raw pointers are kept because shrinking the list drops B without freeing it, which leaves
    // the test to delete it.
    auto* A = new Tracked("A", Freed);
    auto* B = new Tracked("B", Freed);
    List.Add(std::unique_ptr<TObject>(A));
    List.Add(std::unique_ptr<TObject>(B));
    List.SetCount(1); // B is given up, not freed
    List.SetCount(2);
    EXPECT_EQ(List.GetObject(1), nullptr);
    // Inserting beyond the end leaves empty slots in the gap.
    EXPECT_TRUE(List.Insert(5, std::make_unique<Tracked>("F", Freed)));
    EXPECT_EQ(List.Count(), 6);
    for (int I = 1; I < 5; ++I) EXPECT_EQ(List.GetObject(I), nullptr) << I;
    List.Clear();
    EXPECT_EQ(Freed, (std::vector<std::string>{"A", "F"}));
    // Deleting B only after the comparison keeps its name out of the expected log.
    delete B;
}

TEST(TDataObjects, SettingTheItemSizeGivesUpObjectsWithoutFreeing) {
    std::vector<std::string> Freed;
    auto* A = new Tracked("A", Freed);
    TData List;
    List.Add(std::unique_ptr<TObject>(A));
    List.SetItemSize(20);
    EXPECT_FALSE(List.IsObjectMode());
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.Allocated(), 0);
    EXPECT_TRUE(Freed.empty());
    // Record mode for good: objects are refused (and freed with the refused pointer).
    EXPECT_FALSE(List.Add(std::make_unique<Tracked>("X", Freed)));
    EXPECT_EQ(Freed, (std::vector<std::string>{"X"}));
    void* P1 = List.Add();
    void* P2 = List.Add();
    EXPECT_EQ(static_cast<char*>(P2) - static_cast<char*>(P1), 32);
    delete A;
}

TEST(TDataRecords, StrideAndGrowth) {
    struct Case {
        U4 Size, Stride;
    };
    // The stride is the item size rounded up to a power of two: 20 and 28 both give 32, 96 gives
    // 128, and 1 and 4 stay as they are.
    for (const Case& C : {Case{4, 4}, Case{20, 32}, Case{28, 32}, Case{96, 128}, Case{1, 1}, Case{3, 4}}) {
        TData List;
        List.SetItemSize(C.Size);
        char* P0 = static_cast<char*>(List.Add());
        // Subtracting the two addresses is meaningful only if this second Add does not move the
        // block that P0 points into.
        char* P1 = static_cast<char*>(List.Add());
        EXPECT_EQ(P1 - P0, static_cast<std::ptrdiff_t>(C.Stride)) << C.Size;
    }
    TData List;
    List.SetItemSize(4);
    std::vector<int> Allocations;
    for (int I = 1; I <= 17; ++I) {
        List.AddRecord<S4>(I);
        Allocations.push_back(List.Allocated());
    }
    // Capacity is counted in items, not bytes. It starts at 8 and doubles when full: the ninth add
    // (index 8) gives 16 and the seventeenth (index 16) gives 32.
    EXPECT_EQ(Allocations[0], 8);
    EXPECT_EQ(Allocations[7], 8);
    EXPECT_EQ(Allocations[8], 16);
    EXPECT_EQ(Allocations[16], 32);
    EXPECT_EQ(*List.GetRecord<S4>(16), 17);
}

TEST(TDataRecords, InsertDeleteAndAccessLimits) {
    TData List;
    List.SetItemSize(sizeof(Record));
    void* Slot = List.Insert(5);
    ASSERT_NE(Slot, nullptr);
    EXPECT_EQ(List.Count(), 6);
    EXPECT_EQ(Slot, List.Get(5));
    for (int I = 0; I < 5; ++I) EXPECT_EQ(List.GetRecord<Record>(I)->A, 0);

    for (int I = 0; I < 6; ++I) List.GetRecord<Record>(I)->A = I;
    // Inserting inside the list shifts later records up by one, so the record numbered 2 moves to
    // index 3 and a zeroed one takes its place.
    ASSERT_NE(List.Insert(2), nullptr);
    EXPECT_EQ(List.GetRecord<Record>(2)->A, 0);
    EXPECT_EQ(List.GetRecord<Record>(3)->A, 2);
    EXPECT_EQ(List.Count(), 7);

    // Indexes just outside either end are ignored, so the count stays at 7.
    List.Delete(-1);
    List.Delete(List.Count());
    EXPECT_EQ(List.Count(), 7);
    List.Delete(0);
    EXPECT_EQ(List.GetRecord<Record>(0)->A, 1);
    EXPECT_EQ(List.Get(List.Count()), nullptr);
    EXPECT_EQ(List.Get(-1), nullptr);
    EXPECT_EQ(List.GetObject(-1), nullptr);

    Record R{42, 1.5};
    List.Replace(0, &R);
    EXPECT_EQ(List.GetRecord<Record>(0)->B, 1.5);
    // Before the swap, index 0 holds 42 and index 1 holds the zeroed record inserted earlier,
    // which moved down when the first record was deleted.
    List.Swap(0, 1);
    EXPECT_EQ(List.GetRecord<Record>(1)->A, 42);
    List.Swap(0, 99); // ignored
    EXPECT_EQ(List.GetRecord<Record>(0)->A, 0);

    TData Empty;
    Empty.SetItemSize(4);
    Empty.DeleteLast();
    EXPECT_TRUE(Empty.IsEmpty());
    EXPECT_EQ(Empty.GetFirst(), nullptr);
    EXPECT_EQ(Empty.GetLast(), nullptr);
}

TEST(TDataRecords, SetCountReleasesAndClearsAgain) {
    TData List;
    List.SetItemSize(4);
    List.AddRecord<S4>(7);
    List.SetCount(0);
    EXPECT_EQ(List.Allocated(), 0);
    // The 7 stored earlier must not reappear: the storage was released at count 0, and the new
    // block of 8 items starts zeroed.
    List.SetCount(3);
    EXPECT_EQ(List.Allocated(), 8);
    for (int I = 0; I < 3; ++I) EXPECT_EQ(*List.GetRecord<S4>(I), 0);

    // Without zero-filling a shrunk-and-regrown slot keeps its former bytes.
    TData Raw(false);
    Raw.SetItemSize(4);
    Raw.AddRecord<S4>(1);
    Raw.AddRecord<S4>(2);
    Raw.SetCount(1);
    Raw.SetCount(2);
    EXPECT_EQ(*Raw.GetRecord<S4>(1), 2);
    EXPECT_EQ(Raw.ToString(), "ItemSize: 4, ItemCount: 2, Items: 1,2");
}

TEST(TDataRecords, WalksVisitEveryItemOnce) {
    TData List;
    List.SetItemSize(20);
    for (int I = 0; I < 3; ++I) List.Add();
    std::vector<char*> Seen;
    // Next moves P on by one stride and sets it to null after the last record, which ends the
    // loop. The list's own index then equals the count.
    for (void* P = List.GetFirst(); P != nullptr; List.Next(P)) Seen.push_back(static_cast<char*>(P));
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_EQ(Seen[1] - Seen[0], 32);
    EXPECT_EQ(Seen[2] - Seen[1], 32);
    EXPECT_EQ(List.Index(), 3);
    EXPECT_EQ(List.ToString(), "ItemSize: 20, ItemCount: 3");

    std::vector<std::string> Freed;
    TData Objects;
    Objects.Add(std::make_unique<Tracked>("A", Freed));
    Objects.Add(std::make_unique<Tracked>("B", Freed));
    std::string Names;
    // This walk keeps its position inside the list, as Next takes no argument, so a second walk
    // over the same list would disturb it.
    for (TObject* O = Objects.First(); O != nullptr; O = Objects.Next()) Names += O->ToString();
    EXPECT_EQ(Names, "AB");
    EXPECT_EQ(Objects.Index(), 2);
}

TEST(TDataRecords, VariableSizeTakesNothing) {
    TData Huge;
    // One more than 2^31 would have to round up to 2^32, which does not fit in 32 bits, so the
    // size is rejected with an exception.
    EXPECT_THROW(Huge.SetItemSize(0x80000001u), std::length_error);
    TData List;
    // Size 0 selects variable size, where there is no fixed slot to hand out: Insert and Add
    // return null and the count stays 0.
    List.SetItemSize(0);
    EXPECT_EQ(List.Insert(0), nullptr);
    EXPECT_EQ(List.Add(), nullptr);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.ToString(), "VariableSize, ItemCount: 0");
}

TEST(TDataRecords, MovedListOwnsTheStorage) {
    TData List;
    List.SetItemSize(4);
    List.AddRecord<S4>(5);
    TData Moved(std::move(List));
    EXPECT_EQ(Moved.Count(), 1);
    EXPECT_EQ(*Moved.GetRecord<S4>(0), 5);
    EXPECT_EQ(List.Count(), 0);
    // A record larger than the item size is refused.
    EXPECT_EQ(Moved.AddRecord<double>(1.0), nullptr);
}
