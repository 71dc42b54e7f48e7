#include "platform/ui/DisplayScale.h"

#include "platform/os/ProcessSpawn.h"
#include "platform/ui/Application.h"
#include "tests/support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using namespace platform;

TEST(XftDpiOf, ReadsTheResourceAsTheDatabaseHasIt) {
    const struct {
        const char* Resources;
        double Dpi;
    } Cases[] = {
        {"Xft.dpi:\t144\n", 144},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120},
        {"Xft.dpi: 96", 96},
        {"  Xft.dpi  :  168  \r\n", 168},
        {"Xft.dpi:\t109.5\n", 109.5},
        // The last of two entries is the one in force.
        {"Xft.dpi:\t96\nXft.dpi:\t144\n", 144},
        {"", 0},
        {"Xft.hinting:\t1\n", 0},
        {"Xft.dpiX:\t144\n", 0},
        {"*dpi:\t144\n", 0},
        {"Xft.dpi:\n", 0},
        {"Xft.dpi:\tbig\n", 0},
        {"Xft.dpi:\t144dpi\n", 0},
        {"Xft.dpi:\t0\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t1e9\n", 0},
        {"Xft.dpi:\t144\nXft.dpi:\tnonsense\n", 0},
    };
    for (const auto& C : Cases) EXPECT_EQ(XftDpiOf(C.Resources), C.Dpi) << '"' << C.Resources << '"';
}

TEST(DisplayScale, UnitsBecomePixelsAtTheDisplaysResolution) {
    EXPECT_EQ(ScaleForDpi(0), 1.0);
    EXPECT_EQ(ScaleForDpi(96), 1.0);
    EXPECT_EQ(ScaleForDpi(120), 1.25);
    EXPECT_EQ(ScaleForDpi(144), 1.5);
    const struct {
        double Scale;
        int Units, Pixels;
    } Cases[] = {{1.0, 286, 286},  {1.0, -7, -7}, {1.5, 286, 429}, {1.5, 21, 32}, {1.5, -8, -12},
                 {1.25, 286, 358}, {1.25, 8, 10}, {2.0, 58, 116},  {1.5, 0, 0}};
    for (const auto& C : Cases) {
        SetDisplayScale(C.Scale);
        EXPECT_EQ(UnitsToPixels(C.Units), C.Pixels) << C.Scale << " x " << C.Units;
        EXPECT_EQ(PixelsToUnits(C.Pixels), C.Units) << C.Scale << " x " << C.Pixels;
    }
    // What cannot be a scale leaves units as pixels.
    for (const double Bad : {0.0, -1.5, std::numeric_limits<double>::infinity()}) {
        SetDisplayScale(Bad);
        EXPECT_EQ(DisplayScale(), 1.0) << Bad;
    }
}

// The application takes the scale from the display it opens: a desktop that
// set Xft.dpi to 144 (as xrdb does, on the root window's RESOURCE_MANAGER).
TEST(DisplayScale, TheApplicationReadsXftDpiFromTheDisplay) {
    SetDisplayScale(1.0);
    TPrivateXServer Server;
    ASSERT_TRUE(Server.Running()) << "this test starts its own Xvfb; it could not be started";
    ChildProcess Set;
    ASSERT_EQ(Set.Start({"xprop", "-display", Server.Display(), "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                         "RESOURCE_MANAGER", "Xft.antialias:\t1\nXft.dpi:\t144\n"},
                        "/"),
              0)
        << "xprop (x11-utils) is needed";
    const ProcessExit Exit = Set.Wait();
    ASSERT_TRUE(Exit.Ok && Exit.ExitCode == 0);
    ASSERT_TRUE(Application().Initialize());
    EXPECT_EQ(DisplayScale(), 1.5);
}

} // namespace
