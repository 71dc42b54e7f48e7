#include "controls/uDImage.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// A geometry for content of w x h user units at zoom z in a W x H buffer.
TImageGeometry Geometry(S4 w, S4 h, double z, S4 W, S4 H) {
    TImageGeometry g;
    g.FUserArea = Rect(0, 0, w - 1, h - 1);
    g.TargetZoom = g.ActualZoom = z;
    g.UpdateScrollBars(W, H);
    return g;
}

} // namespace

TEST(ImageGeometry, BarStateFollowsTheContentThatFits) {
    struct Case {
        S4 w, h;
        U1 HType, VType;
        S4 NowW, NowH;
    };
    // 300 x 200 buffer with 17-pixel bars.
    const Case Cases[] = {
        {300, 200, 0, 0, 300, 200}, // fits exactly
        {301, 100, 1, 0, 300, 183}, // wider only
        {100, 201, 0, 1, 283, 200}, // taller only
        {290, 180, 0, 0, 300, 200}, // fits only without the other bar, and needs neither
        {290, 190, 0, 0, 300, 200}, // both would be needed only because of each other
        {290, 201, 1, 1, 283, 183}, // taller, and then too wide beside the vertical bar
        {301, 190, 1, 1, 283, 183}, // wider, and then too tall above the horizontal bar
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        TImageGeometry g = Geometry(c.w, c.h, 1, 300, 200);
        EXPECT_EQ(g.HType, c.HType);
        EXPECT_EQ(g.VType, c.VType);
        EXPECT_EQ(g.FNowMaxWidth, c.NowW);
        EXPECT_EQ(g.FNowMaxHeight, c.NowH);
        EXPECT_EQ(g.MaxOfsX, c.w - c.NowW);
        EXPECT_EQ(g.MaxOfsY, c.h - c.NowH);
    }
    TImageGeometry g = Geometry(150, 100, 2, 300, 200);
    EXPECT_EQ(g.UserWidth, 300);
    EXPECT_EQ(g.UserHeight, 200);
    EXPECT_EQ(g.UserWidth2, 150);
}

TEST(ImageGeometry, OffsetsStayInsideTheContent) {
    TImageGeometry g = Geometry(1000, 100, 1, 400, 300);
    S4 x = 5000, y = 50;
    g.OffsetRange(x, y);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 0) << "content lower than the view has offset 0";
    x = -7;
    g.OffsetRange(x, y);
    EXPECT_EQ(x, 0);
    // Extreme user areas do not overflow.
    g.FUserArea = Rect(-2147483647, 0, 2147483647, 10);
    g.UpdateScrollBars(400, 300);
    x = 2147483647;
    g.OffsetRange(x, y);
    EXPECT_EQ(x, 2147483647 - g.FNowMaxWidth);
}

TEST(ImageGeometry, ZoomKeepsTheViewCentre) {
    TImageGeometry g = Geometry(1000, 1000, 1, 400, 400);
    ASSERT_EQ(g.FNowMaxWidth, 383);
    g.FNowMaxWidth = 400; // the worked case: a 400-pixel view
    g.FNowMaxHeight = 400;
    ASSERT_TRUE(g.ZoomAroundCentre(2, 417, 417));
    EXPECT_EQ(g.FOfsX, 200);
    EXPECT_EQ(g.FOfsY, 200);
    EXPECT_EQ(g.TargetZoom, 2);
    EXPECT_EQ(g.ActualZoom, 2);
    EXPECT_FALSE(g.ZoomAroundCentre(2, 417, 417));

    // The centre of content that fitted the view stays at the centre.
    g = Geometry(200, 200, 2, 400, 400);
    ASSERT_EQ(g.MaxOfsX, 0);
    ASSERT_TRUE(g.ZoomAroundCentre(4, 400, 400));
    EXPECT_EQ(g.UserWidth, 800);
    const S4 Centre = g.FOfsX + g.FNowMaxWidth / 2;
    EXPECT_NEAR(Centre, 400, 9);
    // Zooming out limits the offsets again.
    ASSERT_TRUE(g.ZoomAroundCentre(1, 400, 400));
    EXPECT_EQ(g.FOfsX, 0);

    // Zoom 0 means 1, and a broken present zoom of 0 is taken as 1.
    g = Geometry(100, 100, 2, 400, 400);
    EXPECT_TRUE(g.ZoomAroundCentre(0, 400, 400));
    EXPECT_EQ(g.TargetZoom, 1);
    g.TargetZoom = 0;
    EXPECT_FALSE(g.ZoomAroundCentre(1, 400, 400));
}

TEST(ImageGeometry, FitZoomsByDisplayMode) {
    TImageGeometry g = Geometry(200, 100, 1, 400, 300);
    EXPECT_EQ(g.FitZoom(dmFitImage, 400, 300), 2.0);
    EXPECT_EQ(g.FitZoom(dmFitImage, 400, 150), 1.5);
    EXPECT_EQ(g.FitZoom(dmFitWidth, 400, 300), 2.0);
    EXPECT_EQ(g.FitZoom(dmFitHeight, 400, 300), 3.0);
    EXPECT_FALSE(g.FitZoom(dmCustom, 400, 300));
    g.FUserArea = Rect(0, 0, -1, -1);
    g.UpdateScrollBars(400, 300);
    EXPECT_FALSE(g.FitZoom(dmFitImage, 400, 300));
    EXPECT_FALSE(g.FitZoom(dmFitWidth, 400, 300));
    EXPECT_FALSE(g.FitZoom(dmFitHeight, 400, 300));
}

TEST(ImageGeometry, SlidersFollowTheOffsets) {
    // 2000 content pixels in an 800-pixel view: track 766, slider 306.
    TImageGeometry g = Geometry(2000, 100, 1, 800, 300);
    ASSERT_EQ(g.FNowMaxWidth, 800);
    g.PlaceBars();
    ASSERT_TRUE(g.HorizontalBarDrawn());
    EXPECT_FALSE(g.VerticalBarDrawn());
    EXPECT_EQ(g.ScrollBarHWidth, 800);
    EXPECT_EQ(g.SliderHX1, 17);
    EXPECT_EQ(g.SliderHX2 - g.SliderHX1 + 1, 306);
    g.FOfsX = g.MaxOfsX;
    g.PlaceBars();
    EXPECT_EQ(g.SliderHX2, 800 - 17 - 1) << "at the end the slider touches the right arrow";
    g.FOfsX = g.MaxOfsX / 2;
    g.PlaceBars();
    EXPECT_EQ(g.SliderHX1, 17 + (766 - 306) / 2);

    // Very long content: the slider keeps half the bar's thickness.
    g = Geometry(10000000, 100000, 1, 800, 300);
    g.PlaceBars();
    EXPECT_EQ(g.SliderHX2 - g.SliderHX1 + 1, 8);
    EXPECT_EQ(g.SliderVY2 - g.SliderVY1 + 1, 8);
    g.FOfsY = g.MaxOfsY;
    g.PlaceBars();
    EXPECT_EQ(g.SliderVY2, g.FNowMaxHeight - 17 - 1);

    // A view too small for two arrows draws no bar.
    g = Geometry(200, 200, 1, 30, 30);
    g.PlaceBars();
    EXPECT_FALSE(g.HorizontalBarDrawn());
    EXPECT_FALSE(g.VerticalBarDrawn());
}

TEST(ImageGeometry, HitTestFindsTheBarParts) {
    // Both bars in a 300 x 200 buffer.
    TImageGeometry g = Geometry(1000, 1000, 1, 300, 200);
    g.FOfsX = 300;
    g.FOfsY = 300;
    g.PlaceBars();
    ASSERT_TRUE(g.HorizontalBarDrawn() && g.VerticalBarDrawn());
    const S4 hx = (g.SliderHX1 + g.SliderHX2) / 2, vy = (g.SliderVY1 + g.SliderVY2) / 2;
    const std::tuple<S4, S4, TMouseAction> Cases[] = {
        {-1, 10, mwScroll},
        {300, 10, mwScroll},
        {10, 10, mwScroll},
        {5, 190, mwScrollHD},
        {g.SliderHX1 - 1, 190, mwScrollHD2},
        {hx, 190, mwScrollH},
        {g.SliderHX2 + 1, 190, mwScrollHU2},
        {283 - 5, 190, mwScrollHU},
        {290, 5, mwScrollVD},
        {290, g.SliderVY1 - 1, mwScrollVD2},
        {290, vy, mwScrollV},
        {290, g.SliderVY2 + 1, mwScrollVU2},
        {290, 180, mwScrollVU},
        {290, 190, mwScroll}, // the corner: right of the horizontal bar, below the vertical one
    };
    for (const auto& [x, y, part] : Cases) EXPECT_EQ(g.HitTest(x, y, 300, 200), part) << x << ", " << y;
    // Where both bars' rows and columns meet, the horizontal bar decides.
    g.ScrollBarHWidth = 300;
    g.ScrollBarVHeight = 200;
    EXPECT_EQ(g.HitTest(295, 5, 300, 200), mwScrollVD);
    EXPECT_EQ(g.HitTest(295, 195, 300, 200), mwScrollHU);
}

TEST(ImageGeometry, ShiftClickJumpsAndSliderDragsFollowThePointer) {
    TImageGeometry g = Geometry(2000, 100, 1, 800, 300);
    g.PlaceBars();
    EXPECT_EQ(g.JumpOffsetX(400), 600);
    EXPECT_NEAR(g.JumpOffsetX(400), g.MaxOfsX / 2, 2);
    EXPECT_EQ(g.JumpOffsetX(17), 0);
    // A slider dragged by the whole free track moves the content to its end.
    const S4 Free = 766 - 306;
    EXPECT_NEAR(g.SliderDragOffsetX(0, 100, 100 + Free), g.MaxOfsX, 2);
    EXPECT_EQ(g.SliderDragOffsetX(50, 100, 100), 50);
    // Degenerate tracks do not divide by zero.
    g.FNowMaxWidth = 34;
    EXPECT_EQ(g.SliderDragOffsetX(7, 0, 10), 7);
    EXPECT_EQ(g.JumpOffsetX(10), g.FOfsX);
}

TEST(ImageGeometry, RectanglesScrollIntoViewByTheSmallerMove) {
    TImageGeometry g = Geometry(2000, 2000, 1, 400, 400);
    g.FNowMaxWidth = g.FNowMaxHeight = 400;
    g.FOfsX = g.FOfsY = 100;
    EXPECT_EQ(g.OffsetOnRect(Rect(150, 150, 200, 200)), Point(100, 100)) << "inside";
    EXPECT_EQ(g.OffsetOnRect(Rect(50, 150, 600, 200)), Point(100, 100)) << "covers the view";
    EXPECT_EQ(g.OffsetOnRect(Rect(450, 480, 520, 540)), Point(121, 141)) << "below and right";
    EXPECT_EQ(g.OffsetOnRect(Rect(80, 90, 120, 95)), Point(80, 90)) << "above and left";
}

TEST(ImageGeometry, CoordinatesConvertBothWays) {
    TImageGeometry g = Geometry(100, 100, 4, 200, 200);
    g.FUserArea = Rect(10, 20, 109, 119);
    g.FOfsX = 8;
    g.FOfsY = 12;
    const TFloPoint u = g.SToL(Point(4, 4));
    EXPECT_DOUBLE_EQ(u.X, 13);
    EXPECT_DOUBLE_EQ(u.Y, 24);
    EXPECT_EQ(g.GetPoint(13, 24), Point(4, 4));
    EXPECT_EQ(g.GetPosX(13), 4);
    EXPECT_EQ(g.GetPosY(24), 4);
    EXPECT_DOUBLE_EQ(g.GetFloPoint(13.5, 24.25).X, 6);
    EXPECT_DOUBLE_EQ(g.GetFloPoint(13.5, 24.25).Y, 5);
    g.CenterOffset = Point(3, 5);
    EXPECT_EQ(g.GetPoint(13, 24), Point(7, 9));
    EXPECT_EQ(g.GetOffset(), Point(11, 17));
    EXPECT_EQ(g.GetImageOffset(), Point(8, 12));
    EXPECT_EQ(g.GetPosX(2147483647), 2147483647) << "saturates";
}

TEST(ImageBlit, SourceAndDestinationForTheZoom) {
    // Zoom 4 at offset 6: a quarter picture pixel lies left of the view.
    TImageBlit b = PlanImageBlit(100, 80, 4, 6, 0, 200, 100);
    EXPECT_EQ(b.DX, -2);
    EXPECT_EQ(b.SX, 1);
    EXPECT_EQ(b.DY, 0);
    EXPECT_EQ(b.SW, 52);
    EXPECT_EQ(b.DW, 208);
    EXPECT_EQ(b.UserWidth, 400);
    EXPECT_FALSE(b.Reduce);

    // Zoom 0.5: reduced once, then blitted one to one from the copy.
    b = PlanImageBlit(1000, 800, 0.5, 30, 40, 200, 100);
    EXPECT_TRUE(b.Reduce);
    EXPECT_EQ(b.UserWidth, 500);
    EXPECT_EQ(b.UserHeight, 400);
    EXPECT_EQ(b.SX, 30);
    EXPECT_EQ(b.SY, 40);
    EXPECT_EQ(b.SW, 200);
    EXPECT_EQ(b.DW, 200);

    b = PlanImageBlit(10, 10, 1, 0, 0, 20, 20);
    EXPECT_FALSE(b.Reduce);
    EXPECT_EQ(b.SW, 20);
    EXPECT_EQ(b.DW, 20);

    // Absurd zooms saturate instead of overflowing.
    b = PlanImageBlit(10, 10, 1e300, 0, 0, 20, 20);
    EXPECT_EQ(b.UserWidth, 2147483647);
    b = PlanImageBlit(10, 10, 1e-300, 0, 0, 20, 20);
    EXPECT_EQ(b.UserWidth, 0);
    EXPECT_TRUE(b.Reduce);
}

TEST(ImageBlit, GridLinesStartAtThePixelEdges) {
    EXPECT_EQ(GrateLines(4, 6, 40, 1000), (std::vector<S4>{2, 6, 10, 14, 18, 22, 26, 30, 34, 38}));
    EXPECT_EQ(GrateLines(4, 0, 13, 1000), (std::vector<S4>{0, 4, 8, 12}));
    EXPECT_EQ(GrateLines(3.5, 0, 15, 1000), (std::vector<S4>{0, 4, 7, 10, 14}));
    EXPECT_EQ(GrateLines(4, 0, 100000, 9), (std::vector<S4>{0, 4, 8})) << "stops at the buffer";
    EXPECT_TRUE(GrateLines(0.5, 0, 100, 100).empty());
}
