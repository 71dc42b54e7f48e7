/*
 * Checks the memory window against counters the test makes up, and the real counters on their own.
 * The fixture puts its Counters behind MemStatusSource before the window opens; Tick then changes
 * one figure and calls the timer's handler directly, so no test waits for the clock. Each tick
 * moves the shown values one column on, with the newest in column 0. The window belongs to the
 * Owner form and goes away with it.
 */
#include "frame/uMemStatus.h"

#include "base/uOutputFormat.h"
#include "controls/uDButton.h"
#include "controls/uDLabel.h"
#include "controls/uDTimer.h"
#include "platform/ui/Form.h"
#include "tests/frame/WindowShot.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

namespace {

class MemStatus : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        MemStatusSource() = [this] { return Counters; };
        Owner = MakeForm<TForm>();
        ShowMemStatus(Owner.get());
        ASSERT_NE(MemStatusWindow(), nullptr);
    }
    void TearDown() override {
        // The window goes first, while its source still refers to this fixture; then the real
        // source is put back for later tests.
        Owner.reset();
        MemStatusSource() = ReadMemCounters;
        WindowTest::TearDown();
    }
    static TfMemStatus& W() { return *MemStatusWindow(); }
    static bool Highlighted(int Column, int Row) {
        const TDLabel* Label = W().ValueLabel(Column, Row);
        const bool Marked = Label->Color() == clHighlight;
        // The text colour must change together with the background, or a marked value would be
        // hard to read.
        EXPECT_EQ(Label->Font().Color, Marked ? clHighlightText : clWindowText);
        return Marked;
    }
    void Tick(S8 AllocatedBytes) {
        // Row 1 is the only figure the tests change; the other rows serve as unchanged neighbours.
        Counters[1] = AllocatedBytes;
        W().Timer1Timer(W().Timer1);
    }

    TMemCounters Counters{3, 1000, 8000, 0, 8000, 1000, 7000, 70, 6930, 500, 0, 0};
    TComponentPtr<TForm> Owner;
};

TEST_F(MemStatus, ColumnsShiftAndChangedValuesAreHighlighted) {
    TfMemStatus& F = W();
    EXPECT_TRUE(F.Visible());
    EXPECT_EQ(F.Caption(), "Memory Status");
    EXPECT_TRUE(F.StaysOnTop());
    EXPECT_EQ(F.Timer1->Interval(), 1000u);
    EXPECT_EQ(F.LabelTotalUncommited->Caption(), "TotalUncommitted");
    EXPECT_FALSE(F.LabelFreeBig->Hint().empty());

    // Three ticks fill the three columns with the same values, whatever the opening left in them.
    Tick(1000);
    Tick(1000);
    Tick(1000);
    // Idle: all three columns equal, nothing marked.
    for (int Row = 0; Row < MemStatusRows; ++Row)
        for (int Column = 0; Column < MemStatusColumns; ++Column) {
            EXPECT_EQ(F.Value(Column, Row), Counters[Row]);
            EXPECT_FALSE(Highlighted(Column, Row));
        }

    Tick(1234567);
    EXPECT_EQ(F.Value(0, 1), 1234567);
    EXPECT_EQ(F.Value(1, 1), 1000);
    EXPECT_EQ(F.ValueLabel(0, 1)->Caption(), Int64ToText(1234567, ofLocale));
    EXPECT_FALSE(Highlighted(0, 1));
    // The row now reads 1234567, 1000, 1000. A value is marked when it differs from the newer one
    // to its left, so only column 1 is.
    EXPECT_TRUE(Highlighted(1, 1));
    EXPECT_FALSE(Highlighted(2, 1));
    EXPECT_FALSE(Highlighted(1, 2));

    // Beyond the 32-bit range the value stays whole.
    Tick(S8(5) << 32);
    EXPECT_EQ(F.ValueLabel(0, 1)->Caption(), Int64ToText(S8(5) << 32, ofLocale));
    EXPECT_TRUE(Highlighted(1, 1));
    EXPECT_TRUE(Highlighted(2, 1));
    SaveWindowShot(F, "memstatus");

    Tick(S8(5) << 32);
    // The row is now 5 << 32 twice, then 1234567: the mark has moved on to column 2.
    EXPECT_FALSE(Highlighted(1, 1));
    EXPECT_TRUE(Highlighted(2, 1));
}

TEST_F(MemStatus, RunButtonAndVisibilityDriveTheTimer) {
    TfMemStatus& F = W();
    EXPECT_TRUE(F.ButtonStart->Down());
    EXPECT_TRUE(F.Timer1->Enabled());
    F.ButtonStart->Click();
    EXPECT_FALSE(F.ButtonStart->Down());
    EXPECT_FALSE(F.Timer1->Enabled());
    F.ButtonStart->Click();
    EXPECT_TRUE(F.Timer1->Enabled());

    F.ButtonOk->Click();
    // ButtonOk hides the window without destroying it, and a hidden window must not keep its timer
    // running.
    EXPECT_FALSE(F.Visible());
    EXPECT_FALSE(F.Timer1->Enabled());
    // Shown again, the same window.
    ShowMemStatus(Owner.get());
    EXPECT_EQ(MemStatusWindow(), &F);
    EXPECT_TRUE(F.Visible());
    EXPECT_TRUE(F.Timer1->Enabled());
}

TEST_F(MemStatus, GoesWithItsOwner) {
    Owner.reset();
    EXPECT_EQ(MemStatusWindow(), nullptr);
}

TEST(MemCounters, HeapFiguresAreConsistent) {
    const TMemCounters C = ReadMemCounters();
    for (const S8 Value : C) EXPECT_GE(Value, 0);
    // Real figures vary from run to run, so only relations between them can be checked.
    EXPECT_LE(C[5], C[2]);
    EXPECT_EQ(C[6], C[7] + C[8]);
    EXPECT_EQ(C[11], 0);
}

} // namespace
