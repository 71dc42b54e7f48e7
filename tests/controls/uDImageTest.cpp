/*
 * Tests the image view in two layers. The ImageGeometry and ImageBlit tests work on plain numbers:
 * Geometry sets user area, zoom and buffer size and calls UpdateScrollBars, after which a test
 * changes offsets or fields and reads the results. The ImageControl tests drive a TDImage without
 * a window through its key, mouse, wheel and menu entries. Positions of the sliders are derived
 * values, so PlaceBars or Fill has to run after a change before they are read. Menu dialogs are
 * replaced by global hooks that the test removes again.
 */
#include "controls/uDImage.h"

#include "evaluator/uIniConversions.h"
#include "platform/ui/Menu.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

namespace {

// A geometry for content of w x h user units at zoom z in a W x H buffer.
TImageGeometry Geometry(S4 w, S4 h, double z, S4 W, S4 H) {
    // Rect includes its last column and row, so w units end at w - 1. Target and actual zoom are
    // set alike, and UpdateScrollBars derives content size, view size and largest offsets from
    // them. Sliders are not placed here.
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
        // Negative when the view is larger than the content: 290 in 300 gives -10. Users of these
        // fields have to limit offsets to 0 themselves, as OffsetRange does.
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
    // Corrects both arguments in place. The largest x is 1000 - 400 = 600; for y it would be 100 -
    // 283, which is below zero and becomes 0.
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
    // Overrides the 383 that the bars leave, for round numbers. The 417 passed below is the buffer
    // in which two 17-pixel bars leave 400 again.
    g.FNowMaxWidth = 400; // the worked case: a 400-pixel view
    g.FNowMaxHeight = 400;
    // Content pixel 200 is at the centre of the view. Doubling the zoom moves it to 400, and 400 -
    // 200 gives the new offset of 200. The result is false when the zoom is already the requested
    // one.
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
    // The bars that appear take 17 pixels, which shifts the centre of the view by about half of
    // that. The tolerance of 9 covers the shift.
    EXPECT_NEAR(Centre, 400, 9);
    // Zooming out limits the offsets again.
    ASSERT_TRUE(g.ZoomAroundCentre(1, 400, 400));
    // At zoom 1 the 200 pixels fit the view again, so no offset is left.
    EXPECT_EQ(g.FOfsX, 0);

    // Zoom 0 means 1, and a broken present zoom of 0 is taken as 1.
    g = Geometry(100, 100, 2, 400, 400);
    EXPECT_TRUE(g.ZoomAroundCentre(0, 400, 400));
    EXPECT_EQ(g.TargetZoom, 1);
    g.TargetZoom = 0;
    // A target zoom of 0 counts as 1, so asking for 1 is no change.
    EXPECT_FALSE(g.ZoomAroundCentre(1, 400, 400));
}

TEST(ImageGeometry, FitZoomsByDisplayMode) {
    TImageGeometry g = Geometry(200, 100, 1, 400, 300);
    // The width would allow 400 / 200 = 2 and the height 300 / 100 = 3; fitting the image takes
    // the smaller. With a height of 150 the limit is 1.5.
    EXPECT_EQ(g.FitZoom(dmFitImage, 400, 300), 2.0);
    EXPECT_EQ(g.FitZoom(dmFitImage, 400, 150), 1.5);
    EXPECT_EQ(g.FitZoom(dmFitWidth, 400, 300), 2.0);
    // The given size is used as it stands. At zoom 3 the content is 600 wide and would need a
    // horizontal bar, whose height is not deducted.
    EXPECT_EQ(g.FitZoom(dmFitHeight, 400, 300), 3.0);
    // A mode that does not fit yields no zoom, and neither does the 0 x 0 area below, for which
    // the division would have no meaning.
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
    // The horizontal bar costs height, not width, so the view is still 800 wide. The track is 800
    // less two arrows of 17, and 766 * 800 / 2000 gives the slider of 306.
    ASSERT_EQ(g.FNowMaxWidth, 800);
    g.PlaceBars();
    ASSERT_TRUE(g.HorizontalBarDrawn());
    EXPECT_FALSE(g.VerticalBarDrawn());
    EXPECT_EQ(g.ScrollBarHWidth, 800);
    EXPECT_EQ(g.SliderHX1, 17);
    EXPECT_EQ(g.SliderHX2 - g.SliderHX1 + 1, 306);
    // Changing the offset does not move the slider by itself; PlaceBars has to follow each change.
    g.FOfsX = g.MaxOfsX;
    g.PlaceBars();
    EXPECT_EQ(g.SliderHX2, 800 - 17 - 1) << "at the end the slider touches the right arrow";
    g.FOfsX = g.MaxOfsX / 2;
    g.PlaceBars();
    // At half the largest offset the slider has covered half of the free track of 460 pixels and
    // starts at 17 + 230 = 247.
    EXPECT_EQ(g.SliderHX1, 17 + (766 - 306) / 2);

    // Very long content: the slider keeps half the bar's thickness.
    g = Geometry(10000000, 100000, 1, 800, 300);
    g.PlaceBars();
    // In proportion the slider would be narrower than one pixel. The lower limit is 17 / 2 = 8.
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
    // An offset in the middle leaves free track on both sides of the sliders, so the two page
    // areas of each bar can be hit.
    g.FOfsX = 300;
    g.FOfsY = 300;
    g.PlaceBars();
    ASSERT_TRUE(g.HorizontalBarDrawn() && g.VerticalBarDrawn());
    const S4 hx = (g.SliderHX1 + g.SliderHX2) / 2, vy = (g.SliderVY1 + g.SliderVY2) / 2;
    // The horizontal bar covers the rows from 183 and the vertical one the columns from 283. Along
    // a bar the order is arrow, page area, slider, page area, arrow; names with D lead to smaller
    // offsets and those with U to larger ones. Points outside the buffer count as content.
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
    // The slider is centred on the pointer: 400 - 17 - 306 / 2 = 230, half of the free 460, which
    // gives half of 1200. Near the left end the same sum is negative and is limited to 0.
    EXPECT_EQ(g.JumpOffsetX(400), 600);
    EXPECT_NEAR(g.JumpOffsetX(400), g.MaxOfsX / 2, 2);
    EXPECT_EQ(g.JumpOffsetX(17), 0);
    // A slider dragged by the whole free track moves the content to its end.
    const S4 Free = 766 - 306;
    // The arguments are the offset at the press, the pointer at the press and the pointer now. The
    // result counts from the start of the drag, so repeated moves add up no rounding errors.
    EXPECT_NEAR(g.SliderDragOffsetX(0, 100, 100 + Free), g.MaxOfsX, 2);
    EXPECT_EQ(g.SliderDragOffsetX(50, 100, 100), 50);
    // Degenerate tracks do not divide by zero.
    g.FNowMaxWidth = 34;
    EXPECT_EQ(g.SliderDragOffsetX(7, 0, 10), 7);
    EXPECT_EQ(g.JumpOffsetX(10), g.FOfsX);
}

TEST(ImageGeometry, RectanglesScrollIntoViewByTheSmallerMove) {
    TImageGeometry g = Geometry(2000, 2000, 1, 400, 400);
    // Sets the view to the full 400 pixels, so it shows content 100 to 499 in both directions.
    g.FNowMaxWidth = g.FNowMaxHeight = 400;
    g.FOfsX = g.FOfsY = 100;
    EXPECT_EQ(g.OffsetOnRect(Rect(150, 150, 200, 200)), Point(100, 100)) << "inside";
    EXPECT_EQ(g.OffsetOnRect(Rect(50, 150, 600, 200)), Point(100, 100)) << "covers the view";
    // The last column 520 has to be the last one visible: 520 - 400 + 1 = 121, and likewise 540 -
    // 400 + 1 = 141. In the other direction the rectangle's left or top edge becomes the offset
    // itself.
    EXPECT_EQ(g.OffsetOnRect(Rect(450, 480, 520, 540)), Point(121, 141)) << "below and right";
    EXPECT_EQ(g.OffsetOnRect(Rect(80, 90, 120, 95)), Point(80, 90)) << "above and left";
}

TEST(ImageGeometry, CoordinatesConvertBothWays) {
    TImageGeometry g = Geometry(100, 100, 4, 200, 200);
    // Changed after UpdateScrollBars: the conversions read the area's origin directly. An origin
    // other than 0 and two different offsets make a swapped axis or a missing term show up.
    g.FUserArea = Rect(10, 20, 109, 119);
    g.FOfsX = 8;
    g.FOfsY = 12;
    // View to user: (4 + 8) / 4 + 10 = 13 and (4 + 12) / 4 + 20 = 24. GetPoint goes the other way,
    // (13 - 10) * 4 - 8 = 4.
    const TFloPoint u = g.SToL(Point(4, 4));
    EXPECT_DOUBLE_EQ(u.X, 13);
    EXPECT_DOUBLE_EQ(u.Y, 24);
    EXPECT_EQ(g.GetPoint(13, 24), Point(4, 4));
    EXPECT_EQ(g.GetPosX(13), 4);
    EXPECT_EQ(g.GetPosY(24), 4);
    // Fractions of a unit count: 3.5 * 4 - 8 = 6.
    EXPECT_DOUBLE_EQ(g.GetFloPoint(13.5, 24.25).X, 6);
    EXPECT_DOUBLE_EQ(g.GetFloPoint(13.5, 24.25).Y, 5);
    // The centring shift is added to view positions and to GetOffset, while GetImageOffset stays
    // the plain scroll offset.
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
    // The source position counts pixels of the reduced copy, so it equals the offset, and source
    // and destination have the same width.
    EXPECT_EQ(b.SX, 30);
    EXPECT_EQ(b.SY, 40);
    EXPECT_EQ(b.SW, 200);
    EXPECT_EQ(b.DW, 200);

    b = PlanImageBlit(10, 10, 1, 0, 0, 20, 20);
    EXPECT_FALSE(b.Reduce);
    // The width is that of the view and is not limited to the 10 columns of the picture.
    EXPECT_EQ(b.SW, 20);
    EXPECT_EQ(b.DW, 20);

    // Absurd zooms saturate instead of overflowing.
    b = PlanImageBlit(10, 10, 1e300, 0, 0, 20, 20);
    EXPECT_EQ(b.UserWidth, 2147483647);
    b = PlanImageBlit(10, 10, 1e-300, 0, 0, 20, 20);
    // A content width of 0 is a possible result, so code that makes the reduced copy has to cope
    // with it.
    EXPECT_EQ(b.UserWidth, 0);
    EXPECT_TRUE(b.Reduce);
}

TEST(ImageBlit, GridLinesStartAtThePixelEdges) {
    // The first pixel edge right of offset 6 is at 8, which is 2 in the view.
    EXPECT_EQ(GrateLines(4, 6, 40, 1000), (std::vector<S4>{2, 6, 10, 14, 18, 22, 26, 30, 34, 38}));
    EXPECT_EQ(GrateLines(4, 0, 13, 1000), (std::vector<S4>{0, 4, 8, 12}));
    // Positions are rounded one by one from the exact multiple, so errors do not add up. Halves go
    // to the even number: 3.5 becomes 4, 10.5 becomes 10.
    EXPECT_EQ(GrateLines(3.5, 0, 15, 1000), (std::vector<S4>{0, 4, 7, 10, 14}));
    EXPECT_EQ(GrateLines(4, 0, 100000, 9), (std::vector<S4>{0, 4, 8})) << "stops at the buffer";
    // Below one view pixel for each picture pixel there is nothing to separate, and the list is
    // empty.
    EXPECT_TRUE(GrateLines(0.5, 0, 100, 100).empty());
}

// ---- the control ----

namespace {

// The control without a window: fills and input entries are called directly.
class TestImage : public TDImage {
public:
    using TDImage::TDImage;
    // Redraws the buffer and with it brings limited offsets and slider positions up to date.
    void Fill() { FillBitmap(); }
    using TDImage::FNowMaxHeight;
    using TDImage::FNowMaxWidth;
    using TDImage::FOfsX;
    using TDImage::FOfsY;
    using TDImage::HitTest;
    using TDImage::M;
    using TDImage::MaxOfsX;
    using TDImage::MaxOfsY;
    using TDImage::SliderHX1;
    using TDImage::SliderHX2;
};

// A 1000 x 800 picture in a control that leaves a view of 200 x 150 beside its bars, so the
// largest offsets are 800 and 650. Picture is declared before Image and therefore destroyed after
// it, which keeps the image's pointer valid.
class ImageControl : public ::testing::Test {
protected:
    void SetUp() override {
        Picture.SetSize(1000, 800, clBlack);
        Image.SetName("Image1");
        Image.SetBounds(0, 0, 217, 167);
        Image.SetEnableZoom(true);
        Image.SetUserArea(Rect(0, 0, 999, 799));
        Image.SetUserBitmap(&Picture);
        Image.Fill();
        // The numbers expected in the tests rest on this view size. If the bar thickness changes,
        // the setup fails here and not in each test.
        ASSERT_EQ(Image.FNowMaxWidth, 200);
        ASSERT_EQ(Image.FNowMaxHeight, 150);
    }
    TDBitmap Picture;
    TestImage Image{nullptr};
};

} // namespace

TEST_F(ImageControl, KeysScrollByLinesAndPages) {
    // The steps build on each other. A line is 24 pixels and a page the view's height of 150, so
    // 24 + 150 = 174, and the end is 800 - 150 = 650. The second Left finds the offset already at
    // 0 and is still reported as handled.
    const std::tuple<std::uint16_t, S4, S4> Steps[] = {
        {VK_DOWN, 0, 24}, {VK_NEXT, 0, 174}, {VK_END, 0, 650}, {VK_UP, 0, 626}, {VK_PRIOR, 0, 476},
        {VK_HOME, 0, 0},  {VK_RIGHT, 24, 0}, {VK_LEFT, 0, 0},  {VK_LEFT, 0, 0},
    };
    for (const auto& [Key, X, Y] : Steps) {
        EXPECT_TRUE(Image.DoKeyDown(Key, 0)) << Key;
        EXPECT_EQ(Image.GetImageOffset(), Point(X, Y)) << Key;
    }
    EXPECT_FALSE(Image.DoKeyDown(VK_DOWN, ssShift)) << "only without modifiers";
    // The zoom shortcuts belong to the popup and have no effect until CreateZoom has made it.
    EXPECT_FALSE(Image.DoKeyDown('I', ssCtrl)) << "no popup yet";
    int Seen = 0;
    Image.OnKeyDown = [&](TObject*, std::uint16_t& Key, TShiftState) { Seen = Key; };
    Image.DoKeyDown(VK_NEXT, 0);
    EXPECT_EQ(Seen, VK_NEXT) << "the key event still sees the key";
}

TEST_F(ImageControl, WheelScrollsPagesAndZooms) {
    EXPECT_TRUE(Image.DoMouseWheelEvent(0, -120, Point(10, 10)));
    // One notch of 120 scrolls three lines. The two notches back would go to 72 - 144 and stop at
    // 0.
    EXPECT_EQ(Image.FOfsY, 3 * 24);
    Image.DoMouseWheelEvent(0, 240, Point(10, 10));
    EXPECT_EQ(Image.FOfsY, 0);
    Image.DoMouseWheelEvent(ssShift, -120, Point(10, 10));
    EXPECT_EQ(Image.FOfsY, 150) << "Shift pages";
    Image.DoMouseWheelEvent(ssAlt, -120, Point(10, 10));
    EXPECT_EQ(Image.FOfsY, 150) << "Alt does nothing";

    Image.SetDisplayMode(dmFitHeight);
    // Each notch multiplies the zoom by the fourth root of 2. Zooming by hand also leaves the fit
    // mode; otherwise the next fill would fit the picture again.
    for (int i = 0; i < 4; ++i) Image.DoMouseWheelEvent(ssCtrl, 120, Point(10, 10));
    EXPECT_EQ(Image.DisplayMode(), dmCustom);
    // The fit is measured against the 150 rows that the horizontal bar left, not against the full
    // height of 167.
    const double Fit = 150.0 / 800;
    EXPECT_NEAR(Image.Zoom(), 2 * Fit, 1e-12) << "four notches double the zoom";
    for (int i = 0; i < 8; ++i) Image.DoMouseWheelEvent(ssCtrl, -120, Point(10, 10));
    // Eight notches down divide by 4: from twice the fit to half of it.
    EXPECT_NEAR(Image.Zoom(), Fit / 2, 1e-12);
    Image.SetLockZoom(true);
    Image.DoMouseWheelEvent(ssCtrl, 120, Point(10, 10));
    EXPECT_NEAR(Image.Zoom(), Fit / 2, 1e-12);
}

TEST_F(ImageControl, ZoomChangesAndSmallContent) {
    int Changes = 0;
    Image.OnZoomChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &Image);
        ++Changes;
    };
    Image.ChangeZoom(2);
    // The same zoom again raises no event, so a handler can count on a real change.
    Image.ChangeZoom(2);
    EXPECT_EQ(Changes, 1);
    Image.ChangeZoom(0);
    EXPECT_EQ(Image.Zoom(), 1);
    Image.SetZoom(0);
    EXPECT_EQ(Image.Zoom(), 1) << "a zoom of 0 would divide by zero";
    Image.SetZoom(std::nan(""));
    EXPECT_EQ(Image.Zoom(), 1);

    // Content smaller than the view stays at offset 0.
    Image.SetZoom(0.1);
    Image.Fill();
    Image.ScrollTo(50, 50);
    Image.ScrollEnd();
    EXPECT_EQ(Image.GetImageOffset(), Point(0, 0));

    Image.FitImage();
    // Width allows 217 / 1000 and height 167 / 800, which is smaller. FitImage fits once and
    // leaves the mode at dmCustom, so a later resize does not fit again.
    EXPECT_DOUBLE_EQ(Image.Zoom(), 167.0 / 800);
    EXPECT_EQ(Image.DisplayMode(), dmCustom);
}

TEST_F(ImageControl, MouseOnTheBarsAndTheContent) {
    // Shift+click in the middle of the horizontal track jumps to about the middle.
    Image.DoMouseDown(mbLeft, ssShift, 100, 160);
    Image.DoMouseUp(mbLeft, ssShift, 100, 160);
    EXPECT_NEAR(Image.FOfsX, Image.MaxOfsX / 2, 5);
    Image.ScrollTo(0, 0);
    // The slider is placed by the fill, and its position is read next.
    Image.Fill();

    // Dragging the slider moves the content by the track's ratio.
    const int x = (Image.SliderHX1 + Image.SliderHX2) / 2;
    Image.DoMouseDown(mbLeft, 0, x, 160);
    EXPECT_EQ(Image.PressAction(), mwScrollH);
    Image.DoMouseMove(ssLeft, x + 5, 160);
    EXPECT_EQ(Image.FOfsX, 0) << "moves under 8 pixels do nothing";
    Image.DoMouseMove(ssLeft, x + 20, 160);
    // 20 * 1000 / 166 is 120.5 and is truncated. The move is counted from the press, so the five
    // pixels ignored before are included.
    EXPECT_EQ(Image.FOfsX, 120) << "1000 content pixels over a 166-pixel track";
    Image.DoMouseUp(mbLeft, 0, x + 20, 160);
    EXPECT_EQ(Image.PressAction(), mwNone);

    // The content follows the pointer only with hand scrolling (or Shift).
    Image.ScrollTo(100, 100);
    Image.DoMouseDown(mbLeft, 0, 100, 100);
    EXPECT_EQ(Image.PressAction(), mwNone);
    Image.DoMouseUp(mbLeft, 0, 100, 100);
    // Shift matters at the press; the moves that follow carry just the button and still drag.
    Image.DoMouseDown(mbLeft, ssShift, 100, 100);
    EXPECT_EQ(Image.PressAction(), mwScroll);
    Image.DoMouseMove(ssLeft, 80, 60);
    // The content moves with the pointer, so the offset grows by what the pointer goes back: 20 to
    // the left and 40 up.
    EXPECT_EQ(Image.GetImageOffset(), Point(120, 140));
    Image.DoMouseUp(mbLeft, 0, 80, 60);
    Image.SetHandScroll(true);
    Image.DoMouseDown(mbLeft, 0, 100, 100);
    Image.DoMouseMove(ssLeft, 130, 100);
    // Continues from offset (120, 140): 30 pixels to the right lower it to 90.
    EXPECT_EQ(Image.GetImageOffset(), Point(90, 140));
    Image.DoMouseUp(mbLeft, 0, 130, 100);

    // Mouse position in user coordinates.
    Image.DoMouseMove(0, 20, 30);
    // At zoom 1 the user position is the view position plus the offset, (20 + 90, 30 + 140).
    EXPECT_EQ(Image.UserMousePos(), Point(110, 170));
    EXPECT_EQ(Image.PartUnderMouse(), mwScroll);
    Image.DoMouseMove(0, 210, 5);
    EXPECT_EQ(Image.PartUnderMouse(), mwScrollVD);
}

TEST_F(ImageControl, ZoomPopupCommandsAndStates) {
    TMenuItem MainItem(nullptr);
    MainItem.Caption = "&Zoom";
    // Fills the popup and gives the passed menu item a copy of each entry. Copies act on the same
    // image and show the same checked and enabled state.
    Image.CreateZoom(&MainItem);
    ASSERT_NE(Image.ZoomPopup(), nullptr);
    TMenuItem* Popup = Image.ZoomPopup()->Items();
    // Thirteen commands and two separators. M holds the commands alone, so M[3] is popup item 4
    // and, beyond the second separator, M[9] is item 11.
    ASSERT_EQ(Popup->Count(), 15);
    EXPECT_EQ(Popup->Items(2)->Caption, "-");
    EXPECT_EQ(Popup->Items(10)->Caption, "-");
    EXPECT_EQ(Popup->Items(0)->Name(), "InZoom");
    EXPECT_EQ(Popup->Items(1)->Name(), "OutZoom");
    EXPECT_EQ(Popup->Items(3)->Name(), "N12");
    EXPECT_EQ(Popup->Items(9)->Name(), "ZoomTo");
    EXPECT_EQ(Popup->Items(14)->Name(), "Copy");
    EXPECT_EQ(Popup->Items(13)->Caption, "Grate Color...");
    // 0x4000 marks the Ctrl key, so DoKeyDown finds this entry for 'I' with ssCtrl.
    EXPECT_EQ(Popup->Items(0)->ShortCut, 0x4000 | 'I');
    EXPECT_EQ(Popup->Items(4)->ShortCut, 0x4000 | 'Q');
    EXPECT_EQ(Popup->Items(3)->ShortCut, 0);
    ASSERT_EQ(MainItem.Count(), 15);
    EXPECT_TRUE(Image.M[3]->Checked) << "1:1";
    EXPECT_FALSE(Image.M[3]->Enabled);

    Image.M[4]->Click(); // 2:1
    EXPECT_EQ(Image.Zoom(), 2);
    EXPECT_TRUE(Image.M[4]->Checked);
    EXPECT_TRUE(MainItem.Items(5)->Checked) << "the copy follows";
    EXPECT_TRUE(Image.DoKeyDown('I', ssCtrl));
    EXPECT_EQ(Image.Zoom(), 4);
    MainItem.Items(1)->Click(); // Zoom Out through the copy
    EXPECT_EQ(Image.Zoom(), 2);
    Image.SetZoom(128);
    Image.M[0]->Click();
    // 256 is the largest zoom of the menu. The entry is disabled there, in the popup and in its
    // copy.
    EXPECT_EQ(Image.Zoom(), 256);
    EXPECT_FALSE(Image.M[0]->Enabled) << "no zoom in from 256";
    EXPECT_FALSE(MainItem.Items(0)->Enabled);

    Image.M[5]->Click(); // Fit Image
    EXPECT_EQ(Image.DisplayMode(), dmFitImage);
    EXPECT_DOUBLE_EQ(Image.Zoom(), 167.0 / 800);
    EXPECT_TRUE(Image.M[5]->Checked);
    // 217 / 1000 would make the picture 173.6 pixels high, more than the 167 there are.
    Image.M[6]->Click(); // Fit Width
    // The vertical bar that the wider zoom brings takes room from the width.
    EXPECT_DOUBLE_EQ(Image.Zoom(), 200.0 / 1000);
    EXPECT_FALSE(Image.M[5]->Checked);
    Image.M[10]->Click();
    EXPECT_TRUE(Image.GetGrate());
    EXPECT_TRUE(Image.M[10]->Checked);
    // Centring is on by default, so the first click turns it off.
    Image.M[9]->Click();
    EXPECT_FALSE(Image.GetCenter());
    EXPECT_FALSE(MainItem.Items(11)->Checked);

    // The dialogs run modeless and their apply procedures act on this image.
    std::string Caption;
    S8 Value = 0, Min = 0, Max = 0;
    TImageApplyInt ApplyZoom = nullptr;
    TImageApplyColor ApplyColor = nullptr;
    TColor Default = 0;
    SetImageDialogs(
        [&](const std::string& C, S8& V, S8 Lo, S8, S8 Hi, TImageApplyInt A) {
            Caption = C, Value = V, Min = Lo, Max = Hi, ApplyZoom = A;
            return true;
        },
        [&](const std::string& C, TColor&, TColor D, TImageApplyColor A) {
            Caption = C, Default = D, ApplyColor = A;
            return true;
        });
    Image.M[8]->Click();
    EXPECT_EQ(Caption, "Zoom To (\u00D71000)");
    // The dialog works in thousandths of the zoom: 0.2 is shown as 200, the limit of 256 as
    // 256000, and 1500 is applied as 1.5.
    EXPECT_EQ(Value, 200);
    EXPECT_EQ(Min, 1);
    EXPECT_EQ(Max, 256000);
    ASSERT_NE(ApplyZoom, nullptr);
    // Opening the dialog already ends the fit mode, before a value is applied.
    EXPECT_EQ(Image.DisplayMode(), dmCustom);
    ApplyZoom(1500);
    EXPECT_EQ(Image.Zoom(), 1.5);
    Image.M[11]->Click();
    EXPECT_EQ(Caption, "Grate Color");
    EXPECT_EQ(Default, clWhite);
    ASSERT_NE(ApplyColor, nullptr);
    ApplyColor(clRed);
    EXPECT_EQ(Image.GetGrateColor(), clRed);
    // The hooks are global and refer to locals of this test, so they are removed before it ends.
    SetImageDialogs(nullptr, nullptr);
}

TEST_F(ImageControl, StateSavedAndReadBack) {
    // Installed before any ini access, since the display mode is stored as the text "dmFitWidth"
    // and has to be read back from it.
    InstallIniConversions();
    TTempFolder Folder;
    {
        TDIniFile Ini(Folder / "options.ini");
        Image.SetDisplayMode(dmFitWidth);
        // SetZoom leaves the display mode alone, so a fit mode and a zoom that does not match it
        // can be stored together.
        Image.SetZoom(2.5);
        Image.ScrollTo(120, 80);
        Image.SetGrate(true);
        Image.SetGrateColor(0x123456);
        // The number is the index in M, so this is the command of the Center entry.
        Image.ZoomCommand(9); // Center off
        Image.Serialize(Ini, true);
        EXPECT_TRUE(Ini.SectionExists("Image1"));
        EXPECT_EQ(Ini.ReadString("Image1", "DisplayMode", ""), "dmFitWidth");
        EXPECT_EQ(Ini.ReadString("Image1", "OffsetX", ""), "120");
        // Written to disk before the scope ends; the second ini object below reads the file anew.
        Ini.Save();
    }
    TDIniFile Ini(Folder / "options.ini");
    TestImage Other(nullptr);
    // The name is the section in the ini file, so an equal name finds the values stored by the
    // first image.
    Other.SetName("Image1");
    Other.Serialize(Ini, false);
    EXPECT_DOUBLE_EQ(Other.Zoom(), Image.Zoom());
    // Other was given no size, picture or user area here, and the stored offset still comes back
    // unchanged.
    EXPECT_EQ(Other.GetImageOffset(), Point(120, 80));
    EXPECT_EQ(Other.DisplayMode(), dmFitWidth);
    EXPECT_TRUE(Other.GetGrate());
    EXPECT_FALSE(Other.GetCenter());
    EXPECT_EQ(Other.GetGrateColor(), 0x123456);

    // Nothing stored: zoom 1, the rest as it was; a broken zoom reads as 1.
    TestImage Fresh(nullptr);
    Fresh.SetName("Image2");
    Fresh.SetZoom(3);
    // The file has no section for this name. The zoom of 3 is replaced by 1 and not kept, unlike
    // the remaining settings.
    Fresh.Serialize(Ini, false);
    EXPECT_EQ(Fresh.Zoom(), 1);
    EXPECT_EQ(Fresh.DisplayMode(), dmCustom);
    EXPECT_TRUE(Fresh.GetCenter());
    Ini.WriteString("Image2", "Zoom", "0");
    Fresh.SetZoom(3);
    Fresh.Serialize(Ini, false);
    EXPECT_EQ(Fresh.Zoom(), 1);
}

TEST_F(ImageControl, OffsetsFollowAResize) {
    Image.ScrollTo(2000, 2000);
    EXPECT_EQ(Image.GetImageOffset(), Point(800, 650));
    Image.SetBounds(0, 0, 617, 567);
    EXPECT_EQ(Image.FNowMaxWidth, 600) << "the bar state follows the new size at once";
    // The bar state changes with SetBounds, while the offsets are read after a fill. The new view
    // is 600 x 550, so they are limited to 1000 - 600 and 800 - 550.
    Image.Fill();
    EXPECT_EQ(Image.GetImageOffset(), Point(400, 250));
    Image.SetBounds(0, 0, 1100, 900);
    Image.Fill();
    EXPECT_EQ(Image.GetImageOffset(), Point(0, 0)) << "the whole picture fits";
    // The point lies within 17 pixels of both edges, where bars would be if there were any.
    EXPECT_EQ(Image.HitTest(1090, 890), mwScroll) << "no bars left";
}
