/*
 * Takes the splash window through its life on a simulated clock: choosing and fitting the picture,
 * the texts, the two-second wait, the fade and the close. The fixture replaces the splash's tick
 * and project-info hooks, so a test moves time by setting Tick and then firing the window's timer
 * by hand. A splash starts in stWait and enters stClosing through the timer, a click, a far enough
 * mouse move, a close request or HideSplash(false) once its two seconds are over. HideSplash(true)
 * skips both wait and fade.
 */
#include "frame/uSplash.h"

#include "base/uFiles.h"
#include "base/uOutputFormat.h"
#include "frame/uMsgDlg.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/Timer.h"
#include "tests/frame/WindowShot.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

void WritePicture(const std::string& FileName, int Width, int Height) {
    TDBitmap Picture;
    Picture.SetSize(Width, Height, clTeal);
    Picture.SaveToFile(FileName);
}

class SplashWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The splash reads its time from Tick, so waits of seconds pass without real time.
        SplashTickCount() = [this] { return Tick; };
        SplashProjectInfo() = [](TProjectInfoName Name) -> std::string {
            switch (Name) {
            case piProductName: return "Renovo";
            case piProductVersion: return "1.2";
            case piRelease: return "2026-12-01";
            case piAuthor: return "Ann Smith";
            default: return {};
            }
        };
    }
    void TearDown() override {
        HideSplash(true);
        // The closed window is freed while messages are processed, so this runs before the project
        // info is put back.
        Application().ProcessMessages();
        SplashProjectInfo() = [](TProjectInfoName Name) { return GetProjectInfo(Name); };
        WindowTest::TearDown();
    }

    TfSplash& Shown() {
        // An empty file name selects the generated picture, so the tests that use this need no
        // logo file.
        ShowSplashPicture({});
        TfSplash* W = Splash();
        EXPECT_NE(W, nullptr);
        return *W;
    }
    static TCustomControl& Picture(TfSplash& W) {
        auto* Control = dynamic_cast<TCustomControl*>(W.FindComponent("Picture"));
        EXPECT_NE(Control, nullptr);
        return *Control;
    }
    void TimerAt(TfSplash& W, S8 Time) {
        // Tick must be set before the timer fires, because the handler judges the elapsed time by
        // it.
        Tick = Time;
        W.Timer1->DoTimer();
    }

    // Starting away from zero lets the tests tell elapsed time from the bare tick: 3000 is two
    // seconds after showing.
    S8 Tick = 1000;
};

TEST_F(SplashWindow, LogoIsLookedForFromTiffDownToBmp) {
    TTempFolder Folder;
    // GraphDir is shared by the whole program, so its value is kept and put back at the end of the
    // test.
    const std::string SavedGraphDir = std::exchange(GraphDir, Folder.Path());
    EXPECT_EQ(SplashLogoFile(), "");
    WritePicture(Folder / "Logo.bmp", 8, 8);
    EXPECT_EQ(SplashLogoFile(), Folder / "Logo.bmp");
    // The bmp stays in the folder, so the changed answer proves the order of preference and not
    // just that the file exists.
    WritePicture(Folder / "Logo.png", 8, 8);
    EXPECT_EQ(SplashLogoFile(), Folder / "Logo.png");
    WritePicture(Folder / "Logo.tga", 8, 8);
    EXPECT_EQ(SplashLogoFile(), Folder / "Logo.tga");
    GraphDir = SavedGraphDir;
}

TEST_F(SplashWindow, PictureIsFittedToHalfTheWorkArea) {
    TTempFolder Folder;
    WritePicture(Folder / "small.png", 100, 80);
    WritePicture(Folder / "large.png", 1000, 800);
    struct Case {
        std::string File;
        int AreaW, AreaH, W, H;
    };
    // Sizes change by factors of two until the picture fits half the area. For 100x80 on 600x500
    // the limit is 300x250: three times (300x240) would fit, yet 200x160 is expected. On 1280x1024
    // the limit is 640x512, so 1000x800 is halved to 500x400.
    const Case Cases[] = {
        {"", 800, 600, 256, 192},
        {"", 1280, 1024, 512, 384},
        {Folder / "small.png", 1280, 1024, 400, 320},
        {Folder / "small.png", 600, 500, 200, 160},
        {Folder / "large.png", 1280, 1024, 500, 400},
        // A file that gives no picture falls back to the generated one.
        {Folder / "missing.png", 1280, 1024, 512, 384},
    };
    TfSplash& W = Shown();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.File + " on " + std::to_string(C.AreaW) + "x" + std::to_string(C.AreaH));
        W.MakePicture(C.File, C.AreaW, C.AreaH);
        EXPECT_EQ(W.BackBitmap().Width(), C.W);
        EXPECT_EQ(W.BackBitmap().Height(), C.H);
        // The window takes the size of its picture, so no border or blank strip shows around it.
        EXPECT_EQ(W.ClientWidth(), C.W);
        EXPECT_EQ(W.ClientHeight(), C.H);
    }
}

TEST_F(SplashWindow, ShowsProductNameVersionReleaseAndAuthor) {
    TfSplash& W = Shown();
    EXPECT_TRUE(W.Visible());
    EXPECT_TRUE(W.StaysOnTop());
    EXPECT_EQ(W.BorderStyle(), bsNone);
    EXPECT_EQ(W.State(), stWait);
    EXPECT_EQ(W.AlphaBlendValue(), 240);
    EXPECT_EQ(W.TitleText, "Renovo 1.2");
    EXPECT_EQ(W.ReleaseText, DateToText(EncodeDateTime({2026, 12, 1}), ofLocale));
    // Guards the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE(W.ReleaseText.empty());
    EXPECT_EQ(W.AuthorText, "by Ann Smith");
    SaveWindowShot(W, "splash");

    // The texts are on the picture: without them its middle and its foot differ.
    auto Row = [&W](int Y) {
        // One row of the back bitmap as raw 32-bit pixels, read afresh at each call so that rows
        // from before and after a redraw can be compared.
        std::vector<S4> Pixels;
        for (int X = 0; X < W.BackBitmap().Width(); ++X) Pixels.push_back(W.BackBitmap().GetPixelAddr(X, Y)->L);
        return Pixels;
    };
    const int H = W.BackBitmap().Height();
    // Both rows are copied before the project info is emptied, since MakePicture reads it again
    // and draws over the bitmap.
    const auto Middle = Row(H / 2);
    const auto Foot = Row(H - 18);
    SplashProjectInfo() = [](TProjectInfoName) { return std::string(); };
    W.MakePicture({}, 1280, 1024);
    EXPECT_NE(Row(H / 2), Middle);
    EXPECT_NE(Row(H - 18), Foot);
    // Name and version are joined by a space, which remains when both are empty.
    EXPECT_EQ(W.TitleText, " ");
    EXPECT_EQ(W.ReleaseText, "");
    EXPECT_EQ(W.AuthorText, "");

    // A new splash while one exists reuses its window.
    ShowSplashPicture({});
    EXPECT_EQ(Splash(), &W);
}

TEST_F(SplashWindow, UnreadableReleaseDateGivesNoDate) {
    // Text that is no date gives an empty release text; it is not shown as it stands.
    SplashProjectInfo() = [](TProjectInfoName Name) { return Name == piRelease ? "soon" : std::string(); };
    EXPECT_EQ(Shown().ReleaseText, "");
}

TEST_F(SplashWindow, MouseMoveOfSixteenPixelsStartsTheFade) {
    struct Case {
        int X, Y;
        bool Closing;
    };
    // The distance from the first point is measured in a straight line. (111,111) is 11 off on
    // both axes, about 15.6 pixels, and does not count although the sum is 22; (112,112) is about
    // 17 and does, although neither axis reaches 16.
    const Case Cases[] = {{115, 100, false}, {100, 116, true}, {111, 111, false}, {112, 112, true}, {84, 100, true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.X) + "," + std::to_string(C.Y));
        // A hidden window gets no moves from the display's own pointer.
        auto W = MakeForm<TfSplash>();
        Picture(*W).DoMouseMove(0, 100, 100);
        Picture(*W).DoMouseMove(0, C.X, C.Y);
        EXPECT_EQ(W->State() == stClosing, C.Closing);
        EXPECT_EQ(W->MoveCount(), 2);
    }
}

TEST_F(SplashWindow, ClickStartsTheFade) {
    TfSplash& W = Shown();
    Tick = 1200;
    Picture(W).DoMouseDown(mbLeft, 0, 5, 5);
    EXPECT_EQ(W.State(), stClosing);
    // The fade counts from the click, 200 ms after showing, and does not wait for the two seconds
    // to pass.
    EXPECT_EQ(W.StartTime(), 1200);
}

TEST_F(SplashWindow, FadesTwoSecondsAfterShowAndCloses) {
    TfSplash& W = Shown();
    // The program is ready early: the splash stays its two seconds.
    Tick = 1500;
    HideSplash(false);
    EXPECT_EQ(W.State(), stWait);
    TimerAt(W, 2999);
    EXPECT_EQ(W.State(), stWait);
    // Exactly 2000 ms after showing at 1000. The fade starts here, still at its full 240.
    TimerAt(W, 3000);
    EXPECT_EQ(W.State(), stClosing);
    EXPECT_EQ(W.AlphaBlendValue(), 240);
    EXPECT_EQ(W.WindowOpacity(), 240);
    TimerAt(W, 3750);
    // The fade lasts 1500 ms: 750 ms in, half of 240 is left. At 4499 the remaining 1 ms gives
    // less than one step, so the value is 0 while the window is still visible.
    EXPECT_EQ(W.AlphaBlendValue(), 120);
    // The window itself fades; the picture stays as it is.
    EXPECT_EQ(W.WindowOpacity(), 120);
    TimerAt(W, 4499);
    EXPECT_EQ(W.AlphaBlendValue(), 0);
    EXPECT_EQ(W.WindowOpacity(), 0);
    EXPECT_TRUE(W.Visible());
    TimerAt(W, 4501);
    EXPECT_FALSE(W.Visible());
    EXPECT_EQ(Splash(), nullptr);
    // Freed once its close has completed.
    Application().ProcessMessages();
    EXPECT_EQ(Splash(), nullptr);
}

TEST_F(SplashWindow, HideAfterTwoSecondsFadesAtOnce) {
    TfSplash& W = Shown();
    Tick = 3000;
    HideSplash(false);
    // No timer has fired in this test, so HideSplash itself compares the time and starts the fade.
    EXPECT_EQ(W.State(), stClosing);
    EXPECT_EQ(W.StartTime(), 3000);
    EXPECT_EQ(W.Cursor(), crArrow);
}

TEST_F(SplashWindow, KeyboardCloseFadesAndImmediateHideCloses) {
    TfSplash& W = Shown();
    // A close request starts the fade instead of closing the window at once.
    W.DoCloseRequest();
    EXPECT_TRUE(W.Visible());
    EXPECT_EQ(W.State(), stClosing);
    HideSplash(true);
    EXPECT_EQ(Splash(), nullptr);
    // A second call with no splash left must do nothing.
    HideSplash(true);
    Application().ProcessMessages();

    // Immediately also from the waiting state.
    ShowSplashPicture({});
    ASSERT_NE(Splash(), nullptr);
    HideSplash(true);
    EXPECT_EQ(Splash(), nullptr);
}

// A message of the program, in its message dialog or the error box, closes the splash at once
// before it shows (without its fade), so that no message lies under it.
TEST_F(SplashWindow, AMessageClosesTheSplashBeforeItShows) {
    TTimer Look(nullptr);
    Look.SetInterval(50);
    // Starts as true so that the test fails if the timer never gets to see the dialog.
    bool SplashWhileShown = true;

    ASSERT_TRUE(InstallMessageDialog());
    Shown();
    // ShowMessageDlgNoParams blocks until the dialog ends, so this timer looks from inside its
    // modal loop: it waits until the dialog is visible, notes whether the splash still is, then
    // ends the dialog through ModalResult.
    Look.OnTimer = [&](TObject*) {
        TfMsgDlg* Dialog = MsgDlg();
        if (!Dialog || !Dialog->Visible()) return;
        SplashWhileShown = Splash() != nullptr && Splash()->Visible();
        Dialog->ModalResult = mrCancel;
    };
    ShowMessageDlgNoParams("A warning.", mlWarning, {dbOK});
    EXPECT_FALSE(SplashWhileShown) << "the message dialog showed under the splash";
    UninstallMessageDialog();
    FreeMessageList();

    Shown();
    // Reset, or the result of the first half would carry over into the error box check.
    SplashWhileShown = true;
    Look.OnTimer = [&](TObject*) {
        SplashWhileShown = Splash() != nullptr && Splash()->Visible();
        const char* Display = std::getenv("DISPLAY");
        // The error box is found by its title and asked to close through the display, which lets
        // the blocked ShowErrorBox return.
        if (Display) RequestWindowClose(Display, Application().Title());
    };
    Application().ShowErrorBox("A message.");
    EXPECT_FALSE(SplashWhileShown) << "the error box showed under the splash";
    Look.SetEnabled(false);
}

} // namespace
