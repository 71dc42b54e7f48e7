/*
 * Draws two bitmaps into a real window from its paint handler, then reads the window's pixels back
 * and compares them with known colours. The first bitmap has filled rectangles whose corners are
 * probed, the second sets ChangeRB and must still show red as red. Both are declared before the
 * window because the handler captures them by reference.
 */
#include "tests/support/BitmapFixture.h"

#include "graphics/uDBitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintWindow.h"

#include <gtest/gtest.h>

namespace {

// Needs a display: the test command runs under Xvfb; without one it fails.
TEST(DBitmapWindow, DrawToDCShowsThePixelsInTheWindow) {
    ASSERT_TRUE(Application().Initialize()) << "no display: run the window tests under xvfb-run";
    TDBitmap b;
    b.SetSize(40, 30, clNavy);
    b.Bar(5, 5, 14, 9, clYellow, ef16);
    b.Bar(20, 15, 39, 29, TColor(0x123456), ef16);
    TDBitmap swapped;
    swapped.ChangeRB = true;
    swapped.SetSize(8, 8, clRed);
    TPaintWindow window(64, 48, "DrawToDC");
    window.OnPaint = [&](const TDeviceContext& dc) {
        b.DrawToDC(dc, 10, 6);
        swapped.DrawToDC(dc, 0, 40);
    };
    ASSERT_TRUE(window.ShowAndPaint());
    std::vector<std::uint32_t> shown = window.ReadPixels(10, 6, 40, 30);
    ASSERT_EQ(shown.size(), 40u * 30u);
    auto at = [&](int x, int y) { return shown[std::size_t(y) * 40 + x]; };
    // The window is 24 bits deep: $RRGGBB back for $BBGGRR in.
    EXPECT_EQ(at(0, 0), 0x000080u);
    EXPECT_EQ(at(5, 5), 0xFFFF00u);
    // Bar includes its far corner: 14, 9 is still yellow and 15, 9 is navy again.
    EXPECT_EQ(at(14, 9), 0xFFFF00u);
    EXPECT_EQ(at(15, 9), 0x000080u);
    EXPECT_EQ(at(39, 29), 0x563412u);
    std::vector<std::uint32_t> red = window.ReadPixels(0, 40, 8, 8);
    ASSERT_EQ(red.size(), 64u);
    EXPECT_EQ(red[27], 0xFF0000u);
}

} // namespace
