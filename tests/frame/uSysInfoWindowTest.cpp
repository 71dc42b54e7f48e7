/*
 * Shows the system information window with a prepared record and checks that its fields carry the
 * formatted figures. Showing it blocks until it is closed, so the checks inside the window are
 * queued beforehand and end by clicking OK. The texts are copied out there and compared after the
 * call returns. Afterwards the test covers the window's lifetime: it stays for reuse and is
 * destroyed with its owner.
 */
#include "frame/uSysInfo.h"

#include "base/uOutputFormat.h"
#include "platform/ui/Application.h"
#include "tests/support/WindowFixture.h"

namespace {

class SysInfoWindowTest : public WindowTest {};

TEST_F(SysInfoWindowTest, ShowsTheRecordAndClosesWithOk) {
    TSysInfo Info = SysInfo();
    Info.CPUUsage = 1234;
    Info.CPUFrequency = 3000000000;
    // Total and available memory are 8 and 2 GB, so the used field has to show the difference, 6
    // GB.
    Info.MS = {50, 8ull << 30, 2ull << 30, 12ull << 30, 4ull << 30};
    auto Owner = MakeForm<TDForm>();
    std::string Usage, Used, Free, PageTotal, OS;
    int SizeItems = 0, SizeIndex = -1;
    // Queued before ShowSysInfo, whose message loop then runs it with the window open.
    QueueMainThreadCall([&] {
        TfSysInfo* W = SysInfoWindow();
        ASSERT_NE(W, nullptr);
        EXPECT_EQ(W->Caption(), "System Info");
        OS = W->EditOS->Text();
        Usage = W->EditCPUUsage->Text();
        Used = W->edMU->Text();
        Free = W->edMF->Text();
        PageTotal = W->edFT->Text();
        SizeItems = static_cast<int>(W->ComboBoxSize->Items().size());
        SizeIndex = W->ComboBoxSize->ItemIndex();
        // While the window shows, the measurement uses its table size.
        TSysInfo Again = Info;
        // Measures into a copy, which leaves Info as shown for the comparisons below.
        MeasureCPUFrequency(Again);
        EXPECT_GT(Again.CPUFrequency, 0);
        W->ButtonOk->Click();
    });
    ShowSysInfo(Info, Owner.get());
    EXPECT_EQ(OS, OSName(Info.OS));
    EXPECT_EQ(Usage, CPUUsageText(1234));
    EXPECT_EQ(Used, ByteSizeToText(S8(6) << 30, ofDisplay));
    EXPECT_EQ(Free, ByteSizeToText(S8(2) << 30, ofDisplay));
    EXPECT_EQ(PageTotal, ByteSizeToText(S8(12) << 30, ofDisplay));
    EXPECT_GT(SizeItems, 14);
    // 14 is also the size that is used when nothing is selected.
    EXPECT_EQ(SizeIndex, 14);

    // The window is kept for the next call and goes with its owner.
    TfSysInfo* Kept = SysInfoWindow();
    ASSERT_NE(Kept, nullptr);
    UpdateSysInfoWindow(Info);
    Owner.reset();
    EXPECT_EQ(SysInfoWindow(), nullptr);
    // With the window gone, an update must do nothing and not reach for the old window.
    UpdateSysInfoWindow(Info);
}

} // namespace
