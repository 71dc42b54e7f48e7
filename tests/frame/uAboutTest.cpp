/*
 * Opens the About window and checks its two list views, picture, animation, buttons, size limits
 * and stored place. Most tests go through OpenModeless, which returns while the window stays open,
 * and then read its state directly or simulate the mouse. The fixture points the picture folder at
 * a temporary folder and drives the statistics from a tick of its own, so the logo and the run
 * times depend on the test alone. Windows that block their caller are handled the other way round:
 * a call queued beforehand inspects and closes them while the opening call is still running.
 */
#include "frame/uAbout.h"

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "base/uMath.h"
#include "base/uOutputFormat.h"
#include "base/uProjectInfo.h"
#include "controls/uDButton.h"
#include "controls/uDImage.h"
#include "controls/uDTimer.h"
#include "controls/uDView.h"
#include "frame/Statistics.h"
#include "frame/uMemStatus.h"
#include "frame/uSysInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomControl.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <chrono>
#include <set>
#include <vector>

// This test program's identity: eleven values, no author and no e-mail.
#define VB_KEY(Name) "StringFileInfo/040904E4/" Name "\0"
// The program never refers to this array by name: the attribute "used" keeps it from being
// dropped, and the section name puts it where it can be found in the binary. Adjacent literals
// join into one, and each name and each value ends with a zero byte, so a new entry needs VB_KEY
// for its name and an explicit \0 after its value. Adding or removing one changes the row count
// that the tests below expect.
__attribute__((used, section(".verinfo"))) static const char AboutTestVersionBlock
    [] = "VERSIONBLOCK\0" VB_KEY("FileVer"
                                 "sion") "1.2.3.4\0" VB_KEY("FileDescription") "About window test\0" VB_KEY("LegalCop"
                                                                                                            "yright") "Copyright test\0" VB_KEY("CompanyName") "Test Company\0" VB_KEY("InternalName") "AboutTest"
                                                                                                                                                                                                       "\0" VB_KEY("Leg"
                                                                                                                                                                                                                   "alT"
                                                                                                                                                                                                                   "rad"
                                                                                                                                                                                                                   "ema"
                                                                                                                                                                                                                   "rk"
                                                                                                                                                                                                                   "s") "No "
                                                                                                                                                                                                                        "marks"
                                                                                                                                                                                                                        "\0" VB_KEY("Or"
                                                                                                                                                                                                                                    "ig"
                                                                                                                                                                                                                                    "in"
                                                                                                                                                                                                                                    "al"
                                                                                                                                                                                                                                    "Fi"
                                                                                                                                                                                                                                    "le"
                                                                                                                                                                                                                                    "na"
                                                                                                                                                                                                                                    "m"
                                                                                                                                                                                                                                    "e") "uAboutTest\0" VB_KEY("ProductName") "About Test "
                                                                                                                                                                                                                                                                              "Product"
                                                                                                                                                                                                                                                                              "\0" VB_KEY("Pr"
                                                                                                                                                                                                                                                                                          "od"
                                                                                                                                                                                                                                                                                          "uc"
                                                                                                                                                                                                                                                                                          "tV"
                                                                                                                                                                                                                                                                                          "er"
                                                                                                                                                                                                                                                                                          "si"
                                                                                                                                                                                                                                                                                          "o"
                                                                                                                                                                                                                                                                                          "n") "1.2\0" VB_KEY("Release") "2026-12-15\0" VB_KEY("Web") "http://127.0.0.1/about/\0"
                                                                                                                                                                                                                                                                                                                                                      "VarFileInfo/Translation\0"
                                                                                                                                                                                                                                                                                                                                                      "040904E4\0";

namespace {

// Fixture of the tests that need a window. At most one About window is expected at a time, since
// both the tests and TearDown reach it through AboutWindow().
class AboutTest : public WindowTest {
protected:
    // GraphDir is a global, so its old value is saved before it is replaced. The tick source is
    // set before ResetStatistics, so that a clock reading taken through it during the reset
    // already comes from Tick and not from the real clock.
    void SetUp() override {
        WindowTest::SetUp();
        SavedGraphDir = GraphDir;
        GraphDir = Folder.Path();
        StatisticsTickSource() = [this] { return Tick; };
        ResetStatistics();
    }
    // Closes the window while its owner still exists, then lets the owner go. The tick source
    // captures this fixture, so it has to be cleared before the fixture is destroyed, or a later
    // call would read a dead Tick. A test that closed the window itself is fine: AboutWindow()
    // then gives null and the reset of an empty Owner does nothing.
    void TearDown() override {
        if (TfAbout* W = AboutWindow()) W->Close();
        Owner.reset();
        StatisticsTickSource() = nullptr;
        GraphDir = SavedGraphDir;
        WindowTest::TearDown();
    }
    // Gives the window by reference, so the result is valid only until the window is closed or its
    // owner released. The null check is an EXPECT because the ASSERT macros return without a value
    // and can't be used in a function that has a result. The rounds of ProcessMessages let the
    // work queued by the showing finish before a test looks at the window.
    TfAbout& OpenModeless() {
        Owner = MakeForm<TDForm>();
        ShowAbout(Owner.get(), false);
        TfAbout* W = AboutWindow();
        EXPECT_NE(W, nullptr);
        for (int I = 0; I < 5; ++I) Application().ProcessMessages();
        return *W;
    }
    // Asks the window's own data handler for the text, so no painting or scrolling is needed.
    // Column 0 is the item's name and column 1 its value; Data stays empty when the handler sets
    // nothing.
    static std::string Cell(TfAbout& W, int Col, int Row) {
        std::string Data;
        W.DViewAboutGetData(W.DViewAbout, Data, Col, Row, {});
        return Data;
    }

    TTempFolder Folder;
    std::string SavedGraphDir;
    // The statistics' clock in milliseconds. The tick source reads it anew at each call, so a test
    // moves time by assigning to it.
    U8 Tick = 1000;
    // Kept as a member because the window has to find its owner alive for the whole test, not only
    // during OpenModeless.
    TComponentPtr<TDForm> Owner;
};

// The rows follow a fixed order with the empty values closed up, not left blank. Product Name is
// row 7 and the product version row 8, so Release comes at 9 and Web at 10, which makes the 11
// rows. A value added to the version block would shift those after it.
TEST_F(AboutTest, VersionViewListsTheNonEmptyIdentityValues) {
    TfAbout& W = OpenModeless();
    EXPECT_EQ(W.Caption(), "About");
    EXPECT_EQ(W.ViewInfo(), 0);
    EXPECT_TRUE(W.ButtonVersionInfo->Down());
    EXPECT_FALSE(W.ButtonStatistics->Down());
    ASSERT_EQ(W.DViewAbout->RowCount(), 11);
    EXPECT_EQ(Cell(W, 0, 0), "File Version");
    EXPECT_EQ(Cell(W, 1, 0), "1.2.3.4");
    EXPECT_EQ(Cell(W, 0, 3), "Company Name");
    EXPECT_EQ(Cell(W, 1, 3), "Test Company");
    EXPECT_EQ(Cell(W, 0, 7), "Product Name");
    EXPECT_EQ(Cell(W, 1, 7), "About Test Product");
    // Author and e-mail are left out: Release follows the product version.
    EXPECT_EQ(Cell(W, 0, 9), "Release");
    EXPECT_EQ(Cell(W, 0, 10), "Web");
    EXPECT_EQ(Cell(W, 1, 10), "http://127.0.0.1/about/");
    EXPECT_EQ(W.DViewAbout->Columns().at(0).Caption, "Item Name");
    EXPECT_EQ(W.DViewAbout->Columns().at(1).Caption, "Value");
    EXPECT_FALSE(W.ButtonMemoryStatus->Visible());
    EXPECT_TRUE(W.Timer1->Enabled());
    EXPECT_TRUE(Errors.empty());
}

// Run Count is 1 because SetUp reset the statistics and RWStatistics is called once here, before
// the window opens.
TEST_F(AboutTest, StatisticsViewShowsTheRunFigures) {
    RWStatistics(nullptr, false);
    TfAbout& W = OpenModeless();
    W.ButtonStatistics->Click();
    EXPECT_EQ(W.ViewInfo(), 1);
    EXPECT_TRUE(W.ButtonStatistics->Down());
    EXPECT_FALSE(W.ButtonVersionInfo->Down());
    ASSERT_EQ(W.DViewAbout->RowCount(), 7);
    const char* Names[] = {"Run Count",      "Now Run Time",    "Total Run Time", "I/O Read Count",
                           "I/O Read Bytes", "I/O Write Count", "I/O Write Bytes"};
    for (int Row = 0; Row < 7; ++Row) EXPECT_EQ(Cell(W, 0, Row), Names[Row]);
    EXPECT_EQ(Cell(W, 1, 0), "1");

    // This run's time is rounded to whole seconds.
    auto NowText = [&](U8 Ms) {
        // Counted from the start tick and not from the current Tick, so the calls don't add up and
        // may come in any order.
        Tick = GetStartTick() + Ms;
        return Cell(W, 1, 1);
    };
    // 1400 ms rounds down to the text of 1 s and 1600 ms up to that of 2 s. Comparing texts with
    // each other leaves the time format open, and the last check rules out a text that never
    // changes.
    EXPECT_EQ(NowText(1400), NowText(1000));
    EXPECT_EQ(NowText(1600), NowText(2000));
    EXPECT_NE(NowText(1400), NowText(1600));

    // Going back has to refill the grid as well: the 7 rows of the statistics become the 11 of the
    // version view again.
    W.ButtonVersionInfo->Click();
    EXPECT_EQ(W.ViewInfo(), 0);
    EXPECT_EQ(W.DViewAbout->RowCount(), 11);
}

// Goes through the picture's sources in turn: none found, a small logo, a large one, and a file
// that can't be read. FindLogoFile only names a file; the picture changes when LoadFile is called
// with it.
TEST_F(AboutTest, GeneratedPictureWithoutLogoAndLoadedLogoScaled) {
    EXPECT_EQ(FindLogoFile(), "");
    TfAbout& W = OpenModeless();
    ASSERT_NE(W.BmpAbout(), nullptr);
    EXPECT_EQ(W.BmpAbout()->Width(), 64);
    EXPECT_EQ(W.BmpAbout()->Height(), 64);

    // A small logo is shown at twice its size, a large one at half.
    TDBitmap Logo;
    Logo.SetSize(60, 40, clRed);
    // The name is the InternalName of the version block with a picture's extension, which is one
    // of the names that FindLogoFile looks for.
    Logo.SaveToFile(Folder / "AboutTest.png");
    EXPECT_EQ(FindLogoFile(), Folder / "AboutTest.png");
    W.LoadFile(FindLogoFile());
    EXPECT_EQ(W.BmpAbout()->Width(), 120);
    EXPECT_EQ(W.BmpAbout()->Height(), 80);

    Logo.SetSize(700, 300, clBlue);
    Logo.SaveToFile(Folder / "Logo.gif");
    Logo.SaveToFile(Folder / "Logo.jpg");
    // AboutTest.png is still in the folder, so this settles the order among three candidates:
    // Logo.gif goes before both Logo.jpg and the picture named after the program.
    EXPECT_EQ(FindLogoFile(), Folder / "Logo.gif");
    W.LoadFile(FindLogoFile());
    EXPECT_EQ(W.BmpAbout()->Width(), 350);
    EXPECT_EQ(W.BmpAbout()->Height(), 150);

    // The name ends like a picture's but the content is none. The window has to fall back to the
    // generated picture, 64 pixels wide, and not keep the 350 of the logo loaded before.
    WriteAll(Folder / "Broken.png", "not a picture");
    W.LoadFile(Folder / "Broken.png");
    EXPECT_EQ(W.BmpAbout()->Width(), 64);
}

// One cycle is 128 steps of 1/32 second, so 4 seconds. The blend is sampled on its way up (5 at
// step 10), at 16 (step 50), on its way down (12 at step 100) and at 0 (step 125). The pattern
// moves on when the blend has come down to 0, where the change can't be seen.
TEST_F(AboutTest, AnimationCyclesBlendAndAdvancesThePatternOncePerCycle) {
    TfAbout& W = OpenModeless();
    // With the timer running, its own events would change the clock and the pattern between the
    // samples.
    W.Timer1->SetEnabled(false);
    const S8 F = TimeCounterFrequency();
    auto At = [&](int P) {
        // The extra 1/256 second is an eighth of a step. It keeps the sample inside step P even if
        // the integer division rounds down; right on the boundary a lost tick would give step P -
        // 1.
        W.Timer1->Clock = F * P / 32 + F / 256;
        W.ImageAboutFill(W.ImageAbout);
    };
    const U1 Start = W.Typ();
    At(10);
    EXPECT_EQ(W.Effect(), 5);
    At(50);
    EXPECT_EQ(W.Effect(), 16);
    At(100);
    EXPECT_EQ(W.Effect(), 12);
    At(125);
    EXPECT_EQ(W.Effect(), 0);
    EXPECT_EQ(W.Typ(), (Start + 1) % 15);
    At(127);
    // Step 127 still has a blend of 0, yet the pattern must not move a second time in the same
    // cycle.
    EXPECT_EQ(W.Typ(), (Start + 1) % 15);
    // A draw early in the second cycle, so that the one at step 254 is seen as a new end of a
    // cycle and advances the pattern again.
    At(128 + 5);
    At(128 + 126);
    EXPECT_EQ(W.Typ(), (Start + 2) % 15);

    // The picture has more than a plain fill.
    const TDBitmap& B = W.ImageAbout->Bitmap();
    ASSERT_FALSE(B.Empty());
    std::set<U4> Colours;
    // Every seventh pixel in both directions is enough to tell a pattern from a plain fill. The
    // mask drops the top byte, so that pixels differing only there count as one colour.
    for (int Y = 0; Y < B.Height(); Y += 7)
        for (int X = 0; X < B.Width(); X += 7) Colours.insert(B.GetPixelAddr(X, Y)->C & 0xFFFFFF);
    EXPECT_GT(Colours.size(), 8u);
}

TEST_F(AboutTest, AnimationIsShownWithTheMouseStill) {
    TfAbout& W = OpenModeless();
    SimulateWindowFocus(&W);
    // From here on the window's own picture is read; the window system exposes it once more.
    ASSERT_FALSE(ReadShownPixels(W).empty());
    // Runs the loop, no event coming, until Done or a deadline that only a
    // loop leaving the window undrawn reaches.
    auto RunLoopUntil = [](const auto& Done) {
        // The steady clock is used because a change of the system time must not shorten or stretch
        // the deadline.
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > Deadline) return false;
            // The loop runs in slices of 20 ms, so Done is asked again regularly even if no
            // message ever arrives. HandleMessage gets the same condition as the inner loop, which
            // tells it when the slice is over.
            const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            auto Running = [&] { return std::chrono::steady_clock::now() < End; };
            while (Running()) Application().HandleMessage(Running);
        }
        return true;
    };
    auto Same = [](const std::vector<std::uint32_t>& A, const std::vector<std::uint32_t>& B) {
        // Counts the equal pixels over the common length only, which is why the callers compare
        // the sizes themselves.
        std::size_t N = 0;
        for (std::size_t I = 0; I < A.size() && I < B.size(); ++I) N += A[I] == B[I] ? 1 : 0;
        return N;
    };
    // The window drawn again off screen is what it shows when it is painted.
    auto ShowsItsContent = [&](const std::vector<std::uint32_t>& Shown) {
        // At least 97 of 100 pixels must agree, so with 100,000 pixels up to 3,000 may differ. An
        // exact match would be too strict, as the screen and the drawing are read one after the
        // other.
        const std::vector<std::uint32_t> Drawn = W.ReadPixels(0, 0, W.ClientWidth(), W.ClientHeight());
        return !Shown.empty() && Shown.size() == Drawn.size() && Same(Shown, Drawn) >= Shown.size() * 97 / 100;
    };
    std::vector<std::uint32_t> First;
    EXPECT_TRUE(RunLoopUntil([&] {
        // First is assigned on each try, so after a success it holds the very picture that
        // matched, and the next check compares with that one.
        First = ReadShownPixels(W);
        return ShowsItsContent(First);
    })) << "the window shows something else than its own content";
    // The picture moves on screen as it is drawn, though no event comes.
    EXPECT_TRUE(RunLoopUntil([&] {
        const std::vector<std::uint32_t> Shown = ReadShownPixels(W);
        // More than 100 pixels must have changed since First. The 100 is added on the left because
        // the sizes are unsigned and a subtraction could wrap round. The new picture must match
        // the window's content too, so garbage on the screen doesn't pass as movement.
        return Shown.size() == First.size() && Same(First, Shown) + 100 < First.size() && ShowsItsContent(Shown);
    })) << "the animation stood";
    SimulateWindowFocus(nullptr);
}

// A press steps the pattern as well as starting a drag: the left button one forward, the right one
// back. So Typ goes from Start to Start + 1, back to Start, and then to Start - 1.
TEST_F(AboutTest, PictureIsDraggedAboutAndItsButtonsStepThePatternVariant) {
    TfAbout& W = OpenModeless();
    const U1 Start = W.Typ();
    const int Left = W.ImageAbout->Left(), Top = W.ImageAbout->Top();
    SimulateMouseDown(*W.ImageAbout, mbLeft, 10, 10);
    SimulateMouseMove(*W.ImageAbout, 40, 30);
    SimulateMouseUp(*W.ImageAbout, mbLeft, 40, 30);
    // The picture moves by the way of the pointer, 40 - 10 across and 30 - 10 down, wherever in it
    // the button was pressed.
    EXPECT_EQ(W.ImageAbout->Left(), Left + 30);
    EXPECT_EQ(W.ImageAbout->Top(), Top + 20);
    EXPECT_EQ(W.Typ(), (Start + 1) % 15);

    // Never dragged out of the window altogether.
    SimulateMouseDown(*W.ImageAbout, mbRight, 10, 10);
    SimulateMouseMove(*W.ImageAbout, 5000, 5000);
    SimulateMouseUp(*W.ImageAbout, mbRight, 5000, 5000);
    EXPECT_LT(W.ImageAbout->Left(), W.ClientWidth());
    EXPECT_LT(W.ImageAbout->Top(), W.ClientHeight());
    EXPECT_EQ(W.Typ(), Start);
    W.ImageAboutMouseDown(W.ImageAbout, mbRight, 0, 10, 10);
    // Adding 14 modulo 15 is one step back without a negative number: from 0 it gives 14.
    EXPECT_EQ(W.Typ(), (Start + 14) % 15);
}

TEST_F(AboutTest, SparksComeOnlyFromThePointerOverThePicture) {
    TfAbout& W = OpenModeless();
    auto Step = [&](int Count) {
        for (int I = 0; I < Count; ++I) {
            // Calls the timer's handler directly, so the frames are counted and the test needn't
            // wait for real time to pass.
            W.DTimer1Timer(W.Timer1);
            Application().ProcessMessages();
        }
    };
    // No pointer has been over the picture: nothing piles up at its corner.
    Step(30);
    EXPECT_TRUE(AboutSparks().empty());

    SimulateMouseMove(*W.ImageAbout, 60, 40);
    Step(5);
    const std::vector<TPoint> Over = AboutSparks();
    ASSERT_FALSE(Over.empty());
    // They fall from the pointer, two pixels a frame, and drift sideways a little.
    for (const TPoint& P : Over) {
        // Five frames of two pixels bring the oldest spark from 40 to 50; the limit of 52 leaves
        // room for one frame more.
        EXPECT_NEAR(P.X, 60, 12);
        EXPECT_GE(P.Y, 40);
        EXPECT_LE(P.Y, 52);
    }
    // Once the pointer is gone no more come, and those there burn out.
    W.ImageAbout->DoMouseLeave();
    // Forty frames have to outlast the life of the youngest spark, which may have come just before
    // the pointer left.
    Step(40);
    EXPECT_TRUE(AboutSparks().empty());
}

TEST_F(AboutTest, ButtonsOpenTheSystemInfoAndMemoryStatusWindows) {
    TfAbout& W = OpenModeless();
    bool SysInfoShown = false;
    // Queued before the click, because the result is read straight after it: the call has to run
    // while the click is still being handled. It also presses Ok, without which the window would
    // stay open and the click might not return.
    QueueMainThreadCall([&] {
        TfSysInfo* Info = SysInfoWindow();
        SysInfoShown = Info && FormVisible(Info);
        if (Info) Info->ButtonOk->Click();
    });
    W.ButtonSysInfo->Click();
    EXPECT_TRUE(SysInfoShown);

    // Without an installed window of its own the button opens the memory status window.
    W.ButtonMemoryStatus->Click();
    ASSERT_NE(MemStatusWindow(), nullptr);
    EXPECT_EQ(MemStatusWindow()->Owner(), &W);

    TForm* MemoryOwner = nullptr;
    // The hook captures a local variable, so it is taken out again before the test ends. While it
    // is set, the button passes the About window to it as the owner.
    SetMemoryStatusHook([&](TForm* Owner) { MemoryOwner = Owner; });
    W.ButtonMemoryStatus->Click();
    EXPECT_EQ(MemoryOwner, &W);
    SetMemoryStatusHook(nullptr);
}

// ShowAbout with true returns only after the window has closed, so the check and the Ok click are
// queued first. Shown tells a window that was really visible from one that never opened, as
// AboutWindow() is null afterwards in both cases.
TEST_F(AboutTest, ModalWindowIsFreedAfterItCloses) {
    bool Shown = false;
    QueueMainThreadCall([&] {
        TfAbout* W = AboutWindow();
        Shown = W && FormVisible(W);
        if (W) W->ButtonOk->Click();
    });
    ShowAbout(nullptr, true);
    EXPECT_TRUE(Shown);
    EXPECT_EQ(AboutWindow(), nullptr);
}

TEST_F(AboutTest, WindowKeepsRoomForThePictureAndTheView) {
    TfAbout& W = OpenModeless();
    EXPECT_EQ(W.WindowMinSize().MinWidth, 344);
    EXPECT_EQ(W.WindowMinSize().MinHeight, 451);
    // A client area smaller than the minimum is asked for on purpose; it has to come out at
    // exactly 344 by 451. The checks after it show that even then the picture, the buttons and the
    // view lie below each other without overlapping.
    W.SetClientSize(100, 100);
    Application().ProcessMessages();
    EXPECT_EQ(W.ClientWidth(), 344);
    EXPECT_EQ(W.ClientHeight(), 451);
    EXPECT_GT(W.ImageAbout->Height(), 0);
    EXPECT_LE(W.ImageAbout->Top() + W.ImageAbout->Height(), W.ButtonVersionInfo->Top());
    EXPECT_GE(W.DViewAbout->Top(), W.ButtonVersionInfo->Top() + W.ButtonVersionInfo->Height());
}

TEST_F(AboutTest, PlaceAndGridLayoutAreKeptInTheOptionsFile) {
    // Set before the window opens, so that the window has an options file for both reading and
    // storing its layout.
    MainIni() = std::make_unique<TDIniFile>(Folder / "About.ini");
    {
        TfAbout& W = OpenModeless();
        // 400 by 520 lies above the minimum size, so the width is stored as given and not raised
        // first.
        W.SetBounds(W.Left(), W.Top(), 400, 520);
        Application().ProcessMessages();
        W.Close();
        // W refers to a window that is gone from here on; the block ends its scope so that it
        // can't be used by mistake.
        Owner.reset();
    }
    EXPECT_EQ(AboutWindow(), nullptr);
    EXPECT_EQ(MainIni()->ReadString("fAbout", "Width", ""), "400");
    EXPECT_TRUE(MainIni()->SectionExists("fAbout.DViewAbout"));
    // Released while the temporary folder that holds its file still exists, and so that later
    // tests start without an options file.
    MainIni().reset();
}

// Needs no window, so it runs without the fixture.
TEST(AboutPages, HelpFileBesideTheProgram) {
    EXPECT_EQ(LocalHelpFileName(), WorkDir + "ReadMe/index.html");
}

} // namespace
