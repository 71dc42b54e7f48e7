/*
 * Runs a THashTable through adding, finding, clearing and refused construction, with capacities
 * small enough to work out every slot by hand. A key lands at key modulo capacity and a slot keeps
 * one key, so the newest key in a slot wins. Values go in as raw bytes from a pointer and are read
 * back through ValueAt.
 */
#include "base/uHashTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

S4 ValueAt(void* P) {
    S4 V;
    std::memcpy(&V, P, sizeof V);
    return V;
}

TEST(uHashTable, ACollidingKeyReplacesTheSlot) {
    THashTable T(10, sizeof(S4));
    const S4 A = 111, B = 222;
    T.Add(3, &A);
    T.Add(13, &B);
    EXPECT_EQ(T.Find(3), nullptr);
    ASSERT_NE(T.Find(13), nullptr);
    EXPECT_EQ(ValueAt(T.Find(13)), 222);
    // Count rises with the replacing Add too: two adds give 2, and 2 / 10 is the load factor,
    // though one slot is filled.
    EXPECT_EQ(T.Count(), 2);
    EXPECT_DOUBLE_EQ(static_cast<double>(T.LoadFactor()), 0.2);
    EXPECT_EQ(T.FindNext(), nullptr);
}

TEST(uHashTable, SlotsAndKeys) {
    THashTable T(10, 20);
    // Key 0 equals the empty marker, so a fresh slot 0 is "found".
    void* Zero = T.Find(0);
    ASSERT_NE(Zero, nullptr);
    EXPECT_EQ(ValueAt(Zero), 0);
    T.Add(25, nullptr);
    T.Add(7, nullptr);
    // 25 % 10 is 5 and 7 % 10 is 7. Slot 0 is not listed, although Find(0) succeeds.
    EXPECT_EQ(T.GetUsedKeyIndexes(), (TArrayOfKey{5, 7}));
    EXPECT_EQ(T.Get(10), nullptr);
    EXPECT_EQ(T.Get(-1), nullptr);
    EXPECT_EQ(T.Get(5), T.Find(25));
    EXPECT_EQ(T.Lookup(25), T.Find(25));
    // 15 maps to slot 5 as well, but that slot holds 25.
    EXPECT_EQ(T.Lookup(15), nullptr);
    // Keys beyond the signed range still map by their unsigned value.
    T.Add(0xFFFFFFFFu, nullptr);
    EXPECT_EQ(T.Get(0xFFFFFFFFu % 10), T.Find(0xFFFFFFFFu));
}

TEST(uHashTable, ValuesChangeInPlace) {
    THashTable T(4, sizeof(S4));
    const S4 A = 1;
    T.Add(6, &A);
    const S4 B = 99;
    std::memcpy(T.Find(6), &B, sizeof B);
    EXPECT_EQ(ValueAt(T.Find(6)), 99);
}

TEST(uHashTable, CapacityBelowOneIsRefused) {
    EXPECT_THROW(THashTable(0, 4), std::invalid_argument);
    EXPECT_THROW(THashTable(-5, 4), std::invalid_argument);
}

TEST(uHashTable, ClearLeavesNoSlots) {
    THashTable T(8, sizeof(S4));
    const S4 A = 5;
    T.Add(1, &A);
    T.Clear();
    EXPECT_EQ(T.Count(), 0);
    EXPECT_EQ(T.Find(1), nullptr);
    EXPECT_EQ(T.Get(0), nullptr);
    EXPECT_TRUE(T.GetUsedKeyIndexes().empty());
    T.Add(1, &A); // no slot to write into
    EXPECT_EQ(T.Count(), 0);
}

} // namespace
