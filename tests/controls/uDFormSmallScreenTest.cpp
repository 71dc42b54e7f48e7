#include "controls/uDForm.h"

#include "base/uDIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// An 800 x 600 screen under a window manager, as a laptop's after the place
// was saved on a large one; the folders are the test's own.
[[maybe_unused]] ::testing::Environment* const Screen =
    ::testing::AddGlobalTestEnvironment(new TManagedDisplay("800x600x24"));

struct TSavedPlace {
    const char* Name;
    TFormBorderStyle Border;
    int Left, Top, Width, Height;
};

class RestoredPlace : public ::testing::TestWithParam<TSavedPlace> {};

TEST_P(RestoredPlace, FitsTheWorkAreaWithItsFrame) {
    ASSERT_TRUE(WindowManagerRunning());
    const TSavedPlace& P = GetParam();
    TTempFolder Folder;
    WriteAll(Folder / "Place.ini", "[fPlaced]\r\nLeft=" + std::to_string(P.Left) + "\r\nTop=" + std::to_string(P.Top) +
                                       "\r\nWidth=" + std::to_string(P.Width) +
                                       "\r\nHeight=" + std::to_string(P.Height) + "\r\n");
    auto F = MakeForm<TDForm>();
    F->SetName("fPlaced");
    F->SetBorderStyle(P.Border);
    F->SetClientSize(300, 200);
    {
        TDIniFile Ini(Folder / "Place.ini");
        Ini.RWFormPos(F.get(), false);
    }
    F->Show();
    ASSERT_TRUE(LoopUntil([&] { return F->OnScreen() && F->FrameExtents() != TRect{}; }));
    // The window manager's answers to the first placement have arrived once
    // the bounds stay the same for half a second (a loaded machine answers late).
    TRect Last = F->BoundsRect();
    int Same = 0;
    LoopUntil([&] {
        const TRect Now = F->BoundsRect();
        Same = Now == Last ? Same + 1 : 0;
        Last = Now;
        return Same >= 100;
    });
    const TRect Area = ScreenWorkArea(0), E = F->FrameExtents();
    // A sizeable window shrinks as far as it must, a dialog keeps its size.
    const bool Sizeable = P.Border == bsSizeable;
    const int Width = Sizeable ? P.Width : 300, Height = Sizeable ? P.Height : 200;
    EXPECT_EQ(F->Width(), std::min(Width, Area.Width() - E.Left - E.Right));
    EXPECT_EQ(F->Height(), std::min(Height, Area.Height() - E.Top - E.Bottom));
    EXPECT_GE(F->Left() - E.Left, Area.Left);
    EXPECT_GE(F->Top() - E.Top, Area.Top);
    EXPECT_LE(F->Left() + F->Width() + E.Right, Area.Right) << "the close box must be on the screen";
    EXPECT_LE(F->Top() + F->Height() + E.Bottom, Area.Bottom);
}

INSTANTIATE_TEST_SUITE_P(Saved, RestoredPlace,
                         // Saved centred on 1280 x 1024, saved taller than this screen, and hanging over its corner.
                         ::testing::Values(TSavedPlace{"WiderThanTheScreen", bsSizeable, 140, 262, 1000, 500},
                                           TSavedPlace{"TallerThanTheScreen", bsSizeable, 10, 10, 600, 900},
                                           TSavedPlace{"OverTheCorner", bsSizeable, 600, 450, 300, 200},
                                           TSavedPlace{"DialogOverTheCorner", bsDialog, 600, 450, 300, 200}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
