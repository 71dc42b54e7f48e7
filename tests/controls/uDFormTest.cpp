/*
 * Creates forms through the window fixture and checks icon lookup, option loading, the back
 * bitmap, painting, placement, full screen and OpenGL. The fixture points the global GraphDir at a
 * temporary folder for the test and afterwards restores it and empties the global hook tables.
 * Tests steer colour, texture and display mode through those hooks, which have to be set before
 * the call that is to use them. Where pixels or the window manager's answer matter, a test shows
 * the form with ShowAndPaint or pumps events until a condition holds; elsewhere it reads the state
 * straight after the setter.
 */
#include "controls/uDForm.h"

#include "base/uFiles.h"
#include "base/uProjectInfo.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/StdControls.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace {

// A form as a program's forms are: name, style and events set in its constructor.
class NamedForm : public TDForm {
public:
    // The log pointer is captured by the handlers and written whenever they fire, so the vector
    // has to outlive the form. Without a log no handlers are installed.
    NamedForm(TComponent* owner, const std::string& name, TFormStyle style = fsNormal,
              std::vector<std::string>* log = nullptr)
        : TDForm(owner) {
        SetName(name);
        SetFormStyle(style);
        // Assigned before OnRWOptions is installed, and the handler prints it. A log entry "read
        // ready" therefore shows that the options were read with the derived form's own fields
        // already set.
        Field = "ready";
        if (log) {
            OnRWOptions = [this, log](TObject* sender, bool save) {
                EXPECT_EQ(sender, this);
                log->push_back(std::string(save ? "write " : "read ") + Field);
            };
            OnCreate = [log](TObject*) { log->push_back("create"); };
        }
    }
    std::string Field;
};

// A 2 x 2 icon file with a 24-bit picture.
void WriteIcon(const std::string& fileName) {
    // The six-byte file header in little-endian words: reserved 0, type 1 for an icon, and a count
    // of one image.
    std::vector<unsigned char> d = {0, 0, 1, 0, 1, 0};
    // Both helpers write the low byte first, as the format wants: u16(24) appends 24, 0, and u32
    // sends its low half before its high half.
    auto u16 = [&](unsigned v) { d.push_back(v & 0xFF), d.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    // Header 40, two picture rows of 8 and two mask rows of 4 give 64 bytes. A picture row has 2 *
    // 3 = 6 bytes and is padded to a multiple of four, as is the one-byte mask row.
    const unsigned imageSize = 40 + 2 * 8 + 2 * 4;
    d.insert(d.end(), {2, 2, 0, 0});
    // Ends the 16-byte directory entry. The picture starts at 22, which is 6 bytes of file header
    // plus these 16, so adding a second entry would move that offset.
    u16(1), u16(24), u32(imageSize), u32(22);
    // The bitmap header gives the height as 4 for a 2-pixel icon, because an icon's height counts
    // the picture rows and the mask rows together.
    u32(40), u32(2), u32(4), u16(1), u16(24), u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
    // One red and one green pixel in blue-green-red order, then two bytes of padding.
    for (int row = 0; row < 2; ++row) d.insert(d.end(), {0, 0, 255, 0, 255, 0, 0, 0});
    // Zero mask bits leave the picture's pixels opaque.
    for (int row = 0; row < 2; ++row) d.insert(d.end(), {0, 0, 0, 0});
    // The stream is a temporary, destroyed at the end of this statement, so the file is closed and
    // complete when the function returns.
    std::ofstream(fileName, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
}

// Gives each test an empty graphics folder and undoes the global changes after it. Folder is a
// member and so exists before SetUp reads its path and until after TearDown has put GraphDir back.
class DFormTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        SavedGraphDir = GraphDir;
        GraphDir = Folder.Path();
    }
    void TearDown() override {
        GraphDir = SavedGraphDir;
        // Hook lambdas capture locals of the test body by reference, and those are gone by the
        // time TearDown runs. The tables are emptied before the base class does its own clean-up.
        BackgroundOptionHooks() = {};
        ScreenModeHooks() = {};
        // The focused form may have been destroyed with the test body, so the simulated focus is
        // dropped as well.
        SimulateWindowFocus(nullptr);
        WindowTest::TearDown();
    }
    // Shows the form and waits for its first paint.
    static void ShowAndPaint(TDForm& form) {
        // The temporary handler refers to this local, so it must not stay installed after the
        // return. It calls the handler it replaced, so a test's own drawing still takes place
        // while waiting.
        int paints = 0;
        auto before = form.OnPaint;
        form.OnPaint = [&](TObject* sender) {
            ++paints;
            if (before) before(sender);
        };
        form.Show();
        test::PumpUntil([&] { return paints > 0; }, std::chrono::seconds(5));
        // Put back before the assertion, because a failing ASSERT returns at once and would leave
        // the form calling a handler with dead references. That return leaves just this helper;
        // the calling test goes on.
        form.OnPaint = before;
        ASSERT_GT(paints, 0) << "the form did not paint";
    }
    TTempFolder Folder;
    std::string SavedGraphDir;
};

TEST_F(DFormTest, IconFileNamedAfterTheForm) {
    const std::string internal = GetProjectInfo(piInternalName);
    // With an empty internal name the file below would be called ".ico" and the "Main" cases would
    // test nothing.
    ASSERT_FALSE(internal.empty());
    WriteIcon(Folder / "About.ico");
    WriteIcon(Folder / (internal + ".ico"));
    WriteIcon(Folder / "Main.ico");
    struct Case {
        std::string Name;
        TFormStyle Style;
        bool Icon;
    };
    // A leading "f" is dropped, so "fAbout" finds About.ico, while "Main" works with and without
    // it. The name is case-sensitive: "fmain" gets no icon. "fOptions" has no file, and an MDI
    // child gets none even where the file exists.
    for (const Case& c : {Case{"fAbout", fsNormal, true}, Case{"fMain", fsNormal, true}, Case{"Main", fsNormal, true},
                          Case{"fmain", fsNormal, false}, Case{"fOptions", fsNormal, false},
                          Case{"fAbout", fsMDIChild, false}, Case{"", fsNormal, false}}) {
        auto form = MakeForm<NamedForm>(c.Name, c.Style);
        EXPECT_EQ(form->HasIcon(), c.Icon) << c.Name << " " << int(c.Style);
    }
    // "Main" is replaced by the internal name, so Main.ico alone gives no icon.
    std::filesystem::remove(Folder / (internal + ".ico"));
    EXPECT_FALSE(MakeForm<NamedForm>("fMain")->HasIcon());
}

TEST_F(DFormTest, SettingsAreReadOnceWhenTheFormIsComplete) {
    std::vector<std::string> log;
    auto form = MakeForm<NamedForm>("fOptions", fsNormal, &log);
    // Destroying the form before the comparison brings any late entry into the log. The expected
    // list has no "write", so going away does not save the options.
    form.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"read ready", "create"}));
}

TEST_F(DFormTest, NewFormTakesTheGlobalColourAndTheMessageFont) {
    // Set before the form is made, since the colour is taken over at creation.
    BackgroundOptionHooks().Color = [] { return TColor(0x00C0DCC0); };
    auto form = MakeForm<TDForm>();
    EXPECT_EQ(form->Color(), TColor(0x00C0DCC0));
    EXPECT_EQ(form->Font().Height(), -11);
    EXPECT_EQ(form->Background(), baGradient);
    // The gradient is already chosen, but no bitmap is built for a form that was neither shown nor
    // updated.
    EXPECT_TRUE(form->BackBitmap().Empty());
}

TEST_F(DFormTest, BackBitmapByBackground) {
    auto form = MakeForm<TDForm>();
    form->SetBounds(10, 10, 64, 48);
    form->SetColor(clRed);
    bool texture = true;
    BackgroundOptionHooks().Texture = [&] { return texture; };
    // Fetches the bitmap anew at each call, so it judges the result of the latest rebuild. One
    // pixel that differs from the top left one is enough to return false.
    auto uniform = [&] {
        const TDBitmap& b = form->BackBitmap();
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (b.GetPixelAddr(x, y)->C != b.GetPixelAddr(0, 0)->C) return false;
        return true;
    };
    // The form is never shown in this test, so the rebuild is asked for explicitly. Each change of
    // the texture hook needs such a call before it shows in the bitmap.
    form->UpdateBackBitmap(true);
    EXPECT_EQ(form->BackBitmap().Width(), 64);
    EXPECT_EQ(form->BackBitmap().Height(), 48);
    EXPECT_FALSE(uniform()) << "the gradient";
    texture = false;
    form->UpdateBackBitmap(true);
    EXPECT_TRUE(uniform());
    EXPECT_EQ(form->BackBitmap().GetPixelAddr(5, 5)->C & 0xFFFFFF, 0xFF0000u) << "red in blue-green-red order";
    // Changing the background acts at once: baNone releases the bitmap and baStandard builds it
    // again without a call to UpdateBackBitmap.
    form->SetBackground(baNone);
    EXPECT_TRUE(form->BackBitmap().Empty());
    form->SetBackground(baStandard);
    EXPECT_EQ(form->BackBitmap().Width(), 64);
    // The same value again changes nothing, not even a forced rebuild.
    form->BackBitmap().GetPixelAddr(0, 0)->C = 0x123456;
    form->SetBackground(baStandard);
    EXPECT_EQ(form->BackBitmap().GetPixelAddr(0, 0)->C, 0x123456u);
}

TEST_F(DFormTest, PaintShowsTheBackgroundAndTheUsersDrawing) {
    // Without texture the background is one flat colour, so single pixels can be compared exactly.
    BackgroundOptionHooks().Texture = [] { return false; };
    auto form = MakeForm<TDForm>();
    form->SetBounds(30, 30, 80, 60);
    form->SetColor(clLime);
    ShowAndPaint(*form);
    auto pixels = form->ReadPixels(0, 0, 80, 60);
    ASSERT_EQ(pixels.size(), 80u * 60u);
    EXPECT_EQ(pixels[0], 0x00FF00u);
    // Pixels come row by row, so index y * 80 + x addresses (x, y) and 80 * 60 - 1 is the bottom
    // right corner, (79, 59).
    EXPECT_EQ(pixels[80 * 60 - 1], 0x00FF00u);
    // With the user's background the paint handler draws into the back bitmap first.
    form->OnPaint = [&](TObject*) {
        form->BackBitmap().Canvas().Brush.Color = clBlue;
        form->BackBitmap().Canvas().FillRect({0, 0, 10, 10});
    };
    form->SetBackground(baUser);
    pixels = form->ReadPixels(0, 0, 80, 60);
    ASSERT_EQ(pixels.size(), 80u * 60u);
    // ReadPixels returns red-green-blue order, so blue is 0x0000FF. The test pumps no events
    // between SetBackground and the read.
    EXPECT_EQ(pixels[0], 0x0000FFu);
    // Index 80 * 11 + 11 is the point (11, 11), just outside the 10 x 10 square, where the form's
    // own lime must remain.
    EXPECT_EQ(pixels[80 * 11 + 11], 0x00FF00u);
}

TEST_F(DFormTest, KeepInWorkAreaMovesTheWindowInside) {
    auto form = MakeForm<TDForm>();
    const TRect area = form->MonitorWorkArea();
    struct Case {
        TRect Bounds;
        TPoint Expected;
    };
    const int w = area.Width(), h = area.Height();
    // Rectangles are relative to the work area, so panels at the screen edge do not matter. In an
    // area from (0, 0) to (1920, 1040) the second case starts at (1870, 1030) and must end at
    // (1820, 940). The last window is larger than the area in both directions; its top left corner
    // then wins over its bottom right one.
    for (const Case& c : {
             Case{{area.Left + 10, area.Top + 20, area.Left + 110, area.Top + 120}, {area.Left + 10, area.Top + 20}},
             Case{{area.Right - 50, area.Bottom - 10, area.Right + 50, area.Bottom + 90},
                  {area.Right - 100, area.Bottom - 100}},
             Case{{area.Left - 30, area.Top - 5, area.Left + 70, area.Top + 95}, {area.Left, area.Top}},
             Case{{area.Left + 40, area.Top + 40, area.Left + 40 + w + 100, area.Top + 40 + h + 100},
                  {area.Left, area.Top}},
         }) {
        form->SetBounds(c.Bounds.Left, c.Bounds.Top, c.Bounds.Width(), c.Bounds.Height());
        form->KeepInWorkArea();
        EXPECT_EQ((TPoint{form->Left(), form->Top()}), c.Expected) << c.Bounds.Left << "," << c.Bounds.Top;
    }
}

TEST_F(DFormTest, CenterPointUsesTheActiveFormOrTheWorkArea) {
    auto form = MakeForm<TDForm>();
    form->SetBounds(0, 0, 100, 50);
    const TRect area = form->MonitorWorkArea();
    const TPoint onArea{area.Left + (area.Width() - 100) / 2, area.Top + (area.Height() - 50) / 2};
    EXPECT_EQ(form->CenterPoint(), onArea);
    auto other = MakeForm<TDForm>();
    // The odd width shows the rounding: (301 - 100) / 2 is 100 in integers, and (200 - 50) / 2 is
    // 75, both added to the other form's corner.
    other->SetBounds(200, 100, 301, 200);
    other->Show();
    SimulateWindowFocus(other.get());
    ASSERT_EQ(ActiveForm(), other.get());
    EXPECT_EQ(form->CenterPoint(), (TPoint{200 + 100, 100 + 75}));
    // The active form itself centres on its monitor.
    SimulateWindowFocus(form.get());
    EXPECT_EQ(form->CenterPoint(), onArea);
    form->Center();
    EXPECT_EQ((TPoint{form->Left(), form->Top()}), onArea);
}

TEST_F(DFormTest, FullScreenAndBackRestoresTheWindow) {
    std::vector<std::string> modes;
    // The hooks record the calls and report success without touching the display. The monitor
    // therefore keeps its size, and the form is expected to fill that and not 640 x 480.
    ScreenModeHooks() = {[&] { modes.push_back("read"); },
                         [&](int w, int h, int bits) {
                             modes.push_back("set " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                                             std::to_string(bits));
                             return true;
                         },
                         [&] { modes.push_back("restore"); }};
    auto form = MakeForm<TDForm>();
    form->SetBorderStyle(bsSingle);
    form->SetBounds(60, 70, 200, 150);
    ShowAndPaint(*form);
    const TRect before = form->BoundsRect();
    form->SetChangeMode(true);
    form->SetFullScreen(true);
    const TRect monitor = form->MonitorBounds();
    // The window manager resizes in its own time, so the test waits for the new width; on a
    // timeout the checks below report the failure.
    test::PumpUntil([&] { return form->Width() == monitor.Width(); }, std::chrono::seconds(5));
    EXPECT_EQ(form->Width(), monitor.Width());
    EXPECT_EQ(form->Height(), monitor.Height());
    EXPECT_EQ(form->BackBitmap().Width(), monitor.Width());
    form->SetFullScreen(false);
    test::PumpUntil([&] { return form->Width() == 200; }, std::chrono::seconds(5));
    EXPECT_EQ(form->BoundsRect(), before);
    EXPECT_EQ(form->BorderStyle(), bsSingle);
    EXPECT_EQ(modes, (std::vector<std::string>{"read", "set 640x480x32", "restore"}));
    // A form that goes while full screen gives the display mode back.
    modes.clear();
    form->SetFullScreen(true);
    // Destruction alone has to cause the "restore" entry, as full screen is not switched off
    // first.
    form.reset();
    EXPECT_EQ(modes, (std::vector<std::string>{"read", "set 640x480x32", "restore"}));
}

TEST_F(DFormTest, SizeReportsOfAHiddenFormChangeNothing) {
    auto form = MakeForm<TDForm>();
    int resizes = 0;
    form->OnResize = [&](TObject*) { ++resizes; };
    form->SetBounds(10, 10, 90, 40);
    form->RefreshSize();
    EXPECT_EQ(resizes, 0);
    EXPECT_TRUE(form->BackBitmap().Empty());
    ShowAndPaint(*form);
    // Showing may report sizes any number of times, so counting restarts here. A visible form then
    // answers one RefreshSize with exactly one OnResize, even at an unchanged size.
    resizes = 0;
    form->RefreshSize();
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(form->BackBitmap().Width(), 90);
}

TEST_F(DFormTest, StayOnTopIsAWindowManagerHint) {
    auto form = MakeForm<TDForm>();
    form->SetFormStyle(fsStayOnTop);
    ShowAndPaint(*form);
    EXPECT_TRUE(form->StaysOnTop());
    form->SetFormStyle(fsNormal);
    EXPECT_FALSE(form->StaysOnTop());
}

TEST_F(DFormTest, AlignControlsToTheClientArea) {
    auto form = MakeForm<TDForm>();
    form->SetClientSize(300, 200);
    TPanel* panel = form->Make<TPanel>();
    panel->SetParent(form.get());
    panel->SetBounds(20, 30, 50, 40);
    form->AlignControlRight(*panel);
    // The left edge stays and the width grows to a margin of 8: 300 - 20 - 8 = 272.
    EXPECT_EQ(panel->Width(), 300 - 20 - 8);
    // With true the panel moves and keeps its height, giving a top of 200 - 40 - 8 = 152. With
    // false the top stays and the height is fitted, here 200 - 152 - 8 = 40.
    form->AlignControlBottom(*panel, true);
    EXPECT_EQ(panel->Top(), 200 - 40 - 8);
    EXPECT_EQ(panel->Height(), 40);
    form->AlignControlBottom(*panel, false);
    EXPECT_EQ(panel->Height(), 200 - panel->Top() - 8);
}

TEST_F(DFormTest, FormRoutines) {
    TComponentPtr<TDForm> form = MakeForm<TDForm>();
    EXPECT_FALSE(FormVisible(form.get()));
    EXPECT_FALSE(FormVisible(nullptr));
    BringFormToFront(form.get());
    EXPECT_TRUE(FormVisible(form.get()));
    bool closed = false;
    form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
    // FreeForm runs the close event, destroys the form and clears the caller's pointer. The second
    // call below therefore passes null, which has to be accepted.
    FreeForm(form);
    EXPECT_TRUE(closed);
    EXPECT_EQ(form, nullptr);
    FreeForm(form);
}

TEST_F(DFormTest, CaptionIsKeptByTheForm) {
    auto form = MakeForm<TDForm>();
    // The caption must read the same through the derived and the base type, so a form may not keep
    // a private copy that a base-class setter misses.
    form->SetCaption("Status");
    EXPECT_EQ(form->Caption(), "Status");
    EXPECT_EQ(static_cast<TForm&>(*form).Caption(), "Status");
    // Set through the base class, as the dictionary translates windows.
    static_cast<TControl&>(*form).SetCaption("Zustand");
    EXPECT_EQ(form->Caption(), "Zustand");
}

TEST_F(DFormTest, OpenGLBackgroundHoldsAContextOnlyWhileItLasts) {
    auto form = MakeForm<TDForm>();
    form->SetBounds(40, 40, 64, 48);
    form->SetColor(clRed);
    ShowAndPaint(*form);
    int paints = 0;
    form->OnPaint = [&](TObject*) {
        ++paints;
        // The user's drawing lands in the back bitmap, which then goes to the surface.
        form->BackBitmap().Canvas().Brush.Color = clBlue;
        form->BackBitmap().Canvas().FillRect({0, 0, 8, 8});
    };
    form->SetBackground(baOpenGLBitmap);
    ASSERT_NE(form->RC, 0u) << "no OpenGL on this display";
    EXPECT_NE(form->FontBase, 0u);
    EXPECT_TRUE(form->BackBitmap().ChangeRB);
    test::PumpUntil([&] { return paints > 0; }, std::chrono::seconds(5));
    EXPECT_GT(paints, 0);
    // The switch to the plain OpenGL background keeps the context but gives up the bitmap; leaving
    // OpenGL below releases context and font lists and builds a bitmap again.
    form->SetBackground(baOpenGL);
    EXPECT_NE(form->RC, 0u);
    EXPECT_TRUE(form->BackBitmap().Empty());
    // Taken off before the change, so that the handler no longer draws into the bitmap built for
    // the gradient.
    form->OnPaint = nullptr;
    form->SetBackground(baGradient);
    EXPECT_EQ(form->RC, 0u);
    EXPECT_EQ(form->FontBase, 0u);
    EXPECT_FALSE(form->HasOpenGLSurface());
    EXPECT_FALSE(form->BackBitmap().Empty());
}

} // namespace
