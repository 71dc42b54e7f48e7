/*
 * Paints buttons off screen and reads single pixels back to check faces, edges, frames, captions
 * and glyphs, then drives clicks, keys, sounds and the saved options state. Tests make a button on
 * the fixture's form, change its properties, paint it with a chosen owner-draw state and compare
 * pixels with system colours. Bitmap pixels and TColor values hold red and blue in opposite order,
 * so colours go through a conversion before the comparison. The texture hook, the sound hook and
 * the graphics folder are global, so the fixture puts them back after each test.
 */
#include "controls/uDButton.h"
#include "controls/uDForm.h"

#include "base/uDIniFile.h"
#include "base/uFiles.h"
#include "graphics/uColor.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFonts.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

U4 Rgb(TColor c) {
    return U4(ColorToRGB(c)) & 0xFFFFFF;
}

// A pixel of the face as a TColor-comparable value (blue in the low byte).
U4 At(const TDBitmap& b, int x, int y) {
    return b.GetPixelAddr(x, y)->C & 0xFFFFFF;
}

// Swaps the outer two bytes and keeps the middle one, so 0x0000FF becomes 0xFF0000. Expected
// colours need this before they are compared with a bitmap pixel.
U4 Bgr(TColor c) {
    const U4 v = Rgb(c);
    return ((v & 0xFF) << 16) | (v & 0xFF00) | (v >> 16);
}

// The columns and rows that hold a pixel of the colour inside the rectangle.
struct TInk {
    // The start values lie beyond any real coordinate, so the first hit sets all four bounds. With
    // no hit Count stays 0 and the bounds mean nothing.
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1, Count = 0;
};
// Both corners are inclusive, so a whole 75 x 25 button is 0, 0, 74, 24. The match is exact:
// pixels blended at the rim of a letter or glyph are not counted.
TInk FindInk(const TDBitmap& b, TColor color, int x1, int y1, int x2, int y2) {
    TInk ink;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (At(b, x, y) == Bgr(color)) {
                ink.Left = std::min(ink.Left, x), ink.Right = std::max(ink.Right, x);
                ink.Top = std::min(ink.Top, y), ink.Bottom = std::max(ink.Bottom, y);
                ++ink.Count;
            }
    return ink;
}

// Where the text is: pixels darker than the face in every channel by half.
TInk FindText(const TDBitmap& b, int x1, int y1, int x2, int y2) {
    // A threshold instead of an exact match lets the partly blended pixels of smoothed letters
    // count too, as long as they are dark enough.
    TInk ink;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if ((At(b, x, y) & 0xFF) < 0x60 && (At(b, x, y) >> 8 & 0xFF) < 0x60) {
                ink.Left = std::min(ink.Left, x), ink.Right = std::max(ink.Right, x);
                ink.Top = std::min(ink.Top, y), ink.Bottom = std::max(ink.Bottom, y);
                ++ink.Count;
            }
    return ink;
}

class ButtonTest : public WindowTest {
protected:
    void SetUp() override {
        PinTestFonts();
        WindowTest::SetUp();
        // The hook reads Textured through this at the time of the call, so a test may switch
        // textures on after SetUp, as long as it does so before painting.
        BackgroundOptionHooks().Texture = [this] { return Textured; };
        Form = MakeForm<TForm>();
        Form->SetBounds(100, 100, 400, 300);
    }
    void TearDown() override {
        // The hooks hold references to the fixture or to locals of a test body, so neither may
        // outlive the test.
        BackgroundOptionHooks().Texture = nullptr;
        SetButtonSoundHook(nullptr);
        GraphDir = SavedGraphDir;
        WindowTest::TearDown();
    }
    // The name goes in before the caption because a caption of "/" is built from the name, and the
    // parent comes last. The default 75 x 25 puts the middle of the face at (37, 12), the point
    // many tests sample.
    TDButton* Add(const std::string& name, const std::string& caption, int w = 75, int h = 25) {
        auto* b = Form->Make<TDButton>();
        b->SetName(name);
        b->SetCaption(caption);
        b->SetBounds(8, 8, w, h);
        b->SetParent(Form.get());
        return b;
    }
    // The result refers to the button's own bitmap and is no copy. Read what you need from it
    // before painting the same button again.
    const TDBitmap& Paint(TDButton& b, bool selected = false, bool focus = false) {
        TOwnerDrawState s;
        s.Selected = selected;
        s.Focus = focus;
        b.PaintFace(s);
        return *b.Bitmap();
    }
    TComponentPtr<TForm> Form;
    // Copied while the fixture is constructed, before a test body can point GraphDir at its own
    // folder.
    std::string SavedGraphDir = GraphDir;
    bool Textured = false;
};

TEST(ButtonUnit, FrameColoursAndCaptions) {
    // When the second colour equals the first, a frame in it would not stand out, and the fixed
    // lime, red and yellow come back. Otherwise the second and third colours are used as given,
    // and their mix marks a button that is both default and cancel.
    const TButtonFrameColors same = MakeButtonFrameColors(clSilver, clSilver, clGray);
    EXPECT_EQ(same.Default, clLime);
    EXPECT_EQ(same.Cancel, clRed);
    EXPECT_EQ(same.DefaultCancel, clYellow);
    const TButtonFrameColors distinct = MakeButtonFrameColors(clSilver, clNavy, clWhite);
    EXPECT_EQ(distinct.Default, clNavy);
    EXPECT_EQ(distinct.Cancel, clWhite);
    EXPECT_EQ(distinct.DefaultCancel, MixColors(clNavy, clWhite));

    struct Case {
        const char *Name, *Caption, *Shown;
    };
    // For ButtonSaveAs with "/..." the slash becomes the name without its prefix, a blank goes
    // before the inner capital and "&" in front, giving "&Save As...". An empty caption stays
    // empty, an existing "&" is not doubled, and the slash in "No /" is kept.
    for (const Case& c : {Case{"ButtonApply", "/", "&Apply"}, Case{"ButtonSaveAs", "/...", "&Save As..."},
                          Case{"DButtonOpen", "/", "&Open"}, Case{"B", "", ""}, Case{"B", "OK", "&OK"},
                          Case{"B", "&Yes", "&Yes"}, Case{"B", "No /", "&No /"}})
        EXPECT_EQ(ButtonCaption(c.Name, c.Caption), c.Shown) << c.Name << " " << c.Caption;
}

TEST_F(ButtonTest, SmallButtonsAreFlatAndRectangular) {
    Textured = true;
    TDButton* small = Add("Small", "", 22, 22);
    EXPECT_TRUE(small->Small());
    EXPECT_EQ(small->EllipseSize(), 0);
    const TDBitmap& face = Paint(*small);
    // Edges in the face colour, a plain face even with textures on.
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(At(face, i, 0), Bgr(clBtnFace));
        EXPECT_EQ(At(face, 1, i), Bgr(clBtnFace));
        EXPECT_EQ(At(face, 10, i), Bgr(clBtnFace));
    }
    // Spans are half-open and there is one per row: {0, 22} covers columns 0 to 21, so even the
    // top row reaches both corners.
    EXPECT_EQ(small->RegionSpans().front(), (std::pair<int, int>{0, 22}));

    // One pixel more in width crosses the limit for small buttons and brings rounded corners. Row
    // 11 is below the corner curve and spans the full width again.
    TDButton* wide = Add("Wide", "", 23, 22);
    EXPECT_FALSE(wide->Small());
    EXPECT_EQ(wide->EllipseSize(), 11);
    const TDBitmap& round = Paint(*wide);
    EXPECT_GT(wide->RegionSpans().front().first, 0) << "corners cut off";
    EXPECT_EQ(wide->RegionSpans()[11], (std::pair<int, int>{0, 23}));
    // Textured: the face fades from light at the top-left to dark at the bottom-right.
    EXPECT_GT(At(round, 4, 4) & 0xFF, At(round, 18, 17) & 0xFF);
}

// The caption is empty so that no letter covers the sampled column 37. Row 0 is the outer edge,
// row 1 the inner one and row 12 the face.
TEST_F(ButtonTest, PlainAndPressedFaces) {
    TDButton* b = Add("Plain", "");
    const TDBitmap& up = Paint(*b);
    EXPECT_EQ(At(up, 37, 12), Bgr(clBtnFace));
    EXPECT_EQ(At(up, 37, 0), Bgr(clBtnHighlight)) << "outer edge";
    EXPECT_EQ(At(up, 37, 1), Bgr(clBtnShadow)) << "inner edge";
    // Pressing swaps the highlight and shadow edges and lightens the face.
    const TDBitmap& down = Paint(*b, true);
    EXPECT_EQ(At(down, 37, 12), Bgr(LighterColor(clBtnFace)));
    EXPECT_EQ(At(down, 37, 0), Bgr(clBtnShadow));
    EXPECT_EQ(At(down, 37, 1), Bgr(clBtnHighlight));
    // The hot highlight adds a third of the face colour.
    b->DoMouseEnter();
    EXPECT_TRUE(b->HighNow());
    const TDBitmap& hot = Paint(*b);
    // The low byte is red in the TColor value but blue in the pixel, so this comparison needs a
    // face with equal red and blue.
    const U4 face = Rgb(clBtnFace) & 0xFF, lit = At(hot, 37, 12) & 0xFF;
    // 21/64 is the third in integer arithmetic: a face value of 128 gives 128 + 42 = 170. From 195
    // upwards the sum would pass 255 and is capped.
    EXPECT_EQ(lit, std::min<U4>(255, face + face * 21 / 64));
    b->DoMouseLeave();
    EXPECT_EQ(At(Paint(*b), 37, 12), Bgr(clBtnFace));
    // Focus on the default-button look blends the highlight colour in.
    b->SetButtonStyle(true);
    EXPECT_EQ(At(Paint(*b, false, true), 37, 12), Bgr(MixColors(clBtnFace, clHighlight)));
}

TEST_F(ButtonTest, DefaultAndCancelFrames) {
    TDButton* b = Add("Frame", "");
    // Row 2 lies just inside the two edge rows, where the coloured frame is drawn. With neither
    // property set the plain face shows there.
    const int mid = 37;
    EXPECT_EQ(At(Paint(*b), mid, 2), Bgr(clBtnFace));
    b->SetDefault(true);
    EXPECT_EQ(At(Paint(*b), mid, 2), Bgr(ButtonFrameColors().Default));
    b->SetCancel(true);
    EXPECT_EQ(At(Paint(*b), mid, 2), Bgr(ButtonFrameColors().DefaultCancel));
    // Cancel is still set here, so its own colour must replace the mixed one.
    b->SetDefault(false);
    EXPECT_EQ(At(Paint(*b), mid, 2), Bgr(ButtonFrameColors().Cancel));
}

TEST_F(ButtonTest, CaptionIsCentredWrappedOrCut) {
    TDButton* b = Add("Wrap", "Two words", 90, 40);
    const TDBitmap& one = Paint(*b);
    // The search starts two pixels in from every side, so that dark edge lines are not taken for
    // text. The middle of a 90 x 40 button is (45, 20); the tolerance of 2 allows for uneven space
    // around the letters.
    TInk ink = FindText(one, 2, 2, 87, 37);
    ASSERT_GT(ink.Count, 0);
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 45, 2) << "centred";
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 20, 2);
    EXPECT_LT(ink.Bottom - ink.Top, 14) << "one line fits";
    EXPECT_FALSE(b->ShowHint());

    // At 40 pixels the two words no longer fit side by side. An ink height above 14 tells two
    // lines from one, and wrapped text is still complete, so no hint is needed.
    b->SetWidth(40);
    ink = FindText(Paint(*b), 2, 2, 37, 37);
    EXPECT_GT(ink.Bottom - ink.Top, 14) << "wrapped at the blank onto two lines";
    EXPECT_FALSE(b->ShowHint());

    // A single word has no blank to wrap at, so it is cut. The hint carries the full caption
    // without the "&", and a caption that fits must clear both the flag and the text again.
    b->SetCaption("&Incomprehensibilities");
    Paint(*b);
    EXPECT_TRUE(b->ShowHint()) << "cut text shows in the hint";
    EXPECT_EQ(b->Hint(), "Incomprehensibilities");
    b->SetCaption("&Ok");
    Paint(*b);
    EXPECT_FALSE(b->ShowHint());
    EXPECT_EQ(b->Hint(), "");
}

TEST_F(ButtonTest, GlyphFromTheGraphicsFolderByLayout) {
    TTempFolder folder;
    std::filesystem::create_directories(folder / "Images");
    TDBitmap picture;
    picture.SetSize(16, 32, clRed);
    picture.SaveToFile(folder / "Images/Open.png");
    // Set before the button exists, so that its glyph is looked up in the temporary folder.
    GraphDir = folder.Path();

    TDButton* b = Add("ButtonOpen", "Open");
    const TDBitmap& face = Paint(*b);
    ASSERT_TRUE(b->FGlyph && !b->FGlyph->Empty());
    // The 16 x 32 picture is scaled to 19 rows, 25 less 3 above and below, and keeps its
    // proportions: 16 * 19 / 32 = 9.5, rounded to 10 columns.
    EXPECT_EQ(b->FGlyph->Height(), 19);
    EXPECT_EQ(b->FGlyph->Width(), 10);
    EXPECT_EQ(b->Margin(), 6);
    EXPECT_EQ(b->Spacing(), 2);
    // Margin 6 and width 10 put the glyph in columns 6 to 15. With the spacing of 2 the caption
    // can start at column 18, which is where the two text searches divide.
    TInk red = FindInk(face, clRed, 0, 0, 74, 24);
    EXPECT_EQ(red.Left, 6);
    EXPECT_EQ(red.Right, 15);
    EXPECT_EQ(red.Top, 3);
    EXPECT_GT(FindInk(face, clBtnText, 18, 2, 72, 22).Count, 0) << "caption right of the glyph";
    EXPECT_EQ(FindInk(face, clBtnText, 2, 2, 17, 22).Count, 0);

    struct Case {
        TButtonLayout Layout;
        int Left, Top;
    };
    // The glyph stays 10 x 19 although the button grows. On the right its top is (60 - 19) / 2 =
    // 20.5, rounded to 21. Above or below the caption its left is (75 - 10) / 2 = 32.5, rounded to
    // 33, and at the bottom its top is 60 - 6 - 19 = 35.
    b->SetHeight(60);
    for (const Case& c : {Case{blGlyphRight, 75 - 6 - 10, 21}, Case{blGlyphTop, 33, 6}, Case{blGlyphBottom, 33, 35}}) {
        b->SetLayout(c.Layout);
        red = FindInk(Paint(*b), clRed, 0, 0, 74, 59);
        EXPECT_EQ(red.Left, c.Left) << int(c.Layout);
        EXPECT_EQ(red.Top, c.Top) << int(c.Layout);
    }
    // The layout is still blGlyphBottom from the last case, yet without a caption the glyph sits
    // in the middle.
    b->SetHeight(25);
    b->SetCaption("");
    red = FindInk(Paint(*b), clRed, 0, 0, 74, 24);
    EXPECT_EQ(red.Left, 33) << "centred without caption";
    EXPECT_EQ(red.Top, 3);
    // Pressed, the glyph moves with the caption.
    red = FindInk(Paint(*b, true), clRed, 0, 0, 74, 24);
    EXPECT_EQ(red.Left, 34);

    // Disabled: faded glyph, text in the shadow colour.
    b->SetCaption("Open");
    b->SetLayout(blGlyphLeft);
    b->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    const TDBitmap& off = Paint(*b);
    EXPECT_EQ(FindInk(off, clRed, 0, 0, 74, 24).Count, 0);
    // The weights stand at 1 to 3, so a quarter of the red is left over the face. Channels are
    // compared one by one with a tolerance of 1 for rounding.
    const U4 faded = At(off, 8, 12), expected = Bgr(MixColorsWeighted(clRed, clBtnFace, 16384, 49152));
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int(faded >> shift & 0xFF), int(expected >> shift & 0xFF), 1) << shift;
    EXPECT_EQ(FindInk(off, clBtnText, 18, 2, 72, 22).Count, 0);
    EXPECT_GT(FindInk(off, clBtnShadow, 18, 2, 72, 22).Count, 0);
}

TEST_F(ButtonTest, MissingGlyphAndMarginRule) {
    TTempFolder folder;
    GraphDir = folder.Path();
    TDButton* b = Add("ButtonNothing", "/");
    EXPECT_EQ(b->Caption(), "&Nothing");
    Paint(*b);
    // After a paint the glyph object exists even though no picture was found. Test for Empty as
    // well as for null.
    ASSERT_TRUE(b->FGlyph);
    EXPECT_TRUE(b->FGlyph->Empty());
    EXPECT_EQ(b->Margin(), -1) << "no glyph, margin untouched";
    // -1 is the lowest margin that can be seen: -2 ends up as -1, while 0 is a real margin and is
    // kept.
    b->SetMargin(-2);
    EXPECT_EQ(b->Margin(), -1);
    b->SetMargin(0);
    EXPECT_EQ(b->Margin(), 0);
}

TEST_F(ButtonTest, ClicksToggleAndDisabledIgnores) {
    TDButton* b = Add("Toggle", "Go");
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->Down()) << "no toggle without AutoChange";
    b->SetAutoChange(true);
    b->Click();
    EXPECT_TRUE(b->Down());
    b->Click();
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(clicks, 3);
    // Down is false at this point, so a disabled click that still toggled would show up as true.
    b->SetEnabled(false);
    b->Click();
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(b->Down());

    // A toggle held down looks raised while held, and the look in between
    // a press and the toggle is left as it was.
    b->SetEnabled(true);
    b->SetDown(true);
    EXPECT_TRUE(b->LastDown());
    EXPECT_EQ(At(Paint(*b), 37, 0), Bgr(clBtnShadow));
    TOwnerDrawState held;
    held.Selected = true;
    // False tells the caller that the face was not painted anew.
    EXPECT_FALSE(b->PaintFace(held));
    // Without AutoChange the face is painted, and Down together with Selected gives the raised
    // look, although either of them alone gives the pressed one.
    b->SetAutoChange(false);
    EXPECT_TRUE(b->PaintFace(held));
    EXPECT_EQ(At(*b->Bitmap(), 37, 0), Bgr(clBtnHighlight));
}

TEST_F(ButtonTest, ToggleCaptionUnderlinedWhenDownStruckWhenUp) {
    TDButton* b = Add("Toggle", "Mm", 75, 40);
    // Ink per row; the caption's first letter is underlined as the accelerator anyway.
    auto inkRows = [&](const TDBitmap& f, TColor ink = clBtnText) {
        // Rows without ink get no entry, so the last key is the lowest row with ink.
        std::map<int, int> rows;
        for (int y = 2; y < 38; ++y)
            for (int x = 2; x < 73; ++x)
                if (At(f, x, y) == Bgr(ink)) ++rows[y];
        return rows;
    };
    auto widest = [](const std::map<int, int>& rows) {
        int best = 0;
        for (auto [row, count] : rows) best = std::max(best, count);
        return best;
    };
    // The rows are copied out of the bitmap, so these results stay valid through the later paints.
    const auto plain = inkRows(Paint(*b));
    b->SetAutoChange(true);
    const auto struck = inkRows(Paint(*b));
    b->SetDown(true);
    const auto underlined = inkRows(Paint(*b));
    ASSERT_FALSE(plain.empty());
    // A line across both letters: inside the letters' rows when struck, at the bottom (pressed: one lower) when
    // underlined.
    EXPECT_GT(widest(struck), widest(plain) + 5);
    EXPECT_EQ(struck.rbegin()->first, plain.rbegin()->first);
    // The lowest plain row is the accelerator line under the first letter. The toggle's underline
    // runs on below the second letter, which makes that row wider.
    EXPECT_GT(underlined.rbegin()->second, plain.rbegin()->second + 5);
    EXPECT_EQ(underlined.rbegin()->first, plain.rbegin()->first + 1);

    // Disabled, down or up, the caption is drawn as a disabled caption, neither struck nor underlined.
    b->SetEnabled(false);
    const auto disabledDown = inkRows(Paint(*b), clBtnShadow);
    b->SetDown(false);
    const auto disabledUp = inkRows(Paint(*b), clBtnShadow);
    b->SetAutoChange(false);
    const auto disabledPlain = inkRows(Paint(*b), clBtnShadow);
    ASSERT_FALSE(disabledPlain.empty());
    // Equal maps mean the same ink count in the same rows, so the AutoChange setting leaves no
    // trace on a disabled raised button.
    EXPECT_EQ(disabledUp, disabledPlain);
    // Down, the pressed face moves the caption by a pixel; no line runs under it.
    EXPECT_EQ(widest(disabledDown), widest(disabledPlain));
}

TEST_F(ButtonTest, EachChangeOfThePressedLookSoundsOnce) {
    std::vector<int> played;
    int span = 0;
    SetButtonSoundHook([&](int index, int position, int s) {
        played.push_back(index);
        EXPECT_GE(position, 0);
        span = s;
    });
    TDButton* b = Add("Sound", "");
    // The first raised paint is silent, as are repeats of a look. Five paints hold two changes,
    // one down and one up.
    Paint(*b);
    Paint(*b, true);
    Paint(*b, true);
    Paint(*b);
    Paint(*b);
    EXPECT_EQ(played, (std::vector<int>{ButtonSoundDown, ButtonSoundUp}));
    EXPECT_EQ(ButtonSoundEvents[ButtonSoundDown], "BDown");
    EXPECT_EQ(ButtonSoundEvents[ButtonSoundUp], "BUp");
    EXPECT_GT(span, 0);
}

TEST_F(ButtonTest, KeysAndArrows) {
    TDButton* b = Add("Key", "Go");
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    Form->Show();
    // The form has to be shown and its messages handled before the button can take the focus.
    Application().ProcessMessages();
    EXPECT_FALSE(b->IsFocused());
    b->SetFocus();
    EXPECT_TRUE(b->IsFocused()) << "focused buttons take the default look";
    EXPECT_TRUE(SimulateKeyPress(*b, VK_SPACE, 0, " "));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b->Pressed()) << "shown pressed for a moment";
    // With AutoChange on, the space key toggles the button just as Click does, and OnClick still
    // runs.
    b->SetAutoChange(true);
    SimulateKeyPress(*b, VK_SPACE, 0, " ");
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(clicks, 2);

    // An arrow caption set after the parent keeps its exact text and draws no text.
    b->SetCaption("Up");
    const TDBitmap& arrow = Paint(*b);
    EXPECT_EQ(FindInk(arrow, clBtnText, 2, 2, 72, 22).Count, 0);
    EXPECT_NE(At(arrow, 37, 10), Bgr(clBtnFace)) << "the arrow's own face";
}

} // namespace

namespace {

TEST_F(ButtonTest, DownStateRoundTripsThroughTheOptionsFile) {
    TTempFolder Dir;
    const std::string Name = Dir.Path() + "options.ini";
    auto* Toggle = Form->Make<TDButton>();
    Toggle->SetName("DButtonMute");
    Toggle->SetAutoChange(true);
    {
        TDIniFile Ini(Name);
        // The last argument chooses the direction: false loads from the file object, true stores
        // into it. The key is the button's name without its DButton prefix, here "Mute".
        Ini.RWButton("Options", Toggle, false); // never saved: as the program set it
        EXPECT_FALSE(Toggle->Down());
        Toggle->SetDown(true);
        Ini.RWButton("Options", Toggle, true);
        EXPECT_EQ(Ini.ReadString("Options", "Mute", ""), "1");
        ASSERT_TRUE(Ini.Save());
    }
    // Loading from both start states shows that the saved value is set, not toggled.
    for (const bool Before : {false, true}) {
        Toggle->SetDown(Before);
        TDIniFile Ini(Name);
        Ini.RWButton("Options", Toggle, false);
        EXPECT_TRUE(Toggle->Down());
    }
    TDIniFile Ini(Name);
    // Not saved to disk: RWButton reads the value back from the same TDIniFile object. Down is
    // still true from the loop, so the false must come from there.
    Ini.WriteBool("Options", "Mute", false);
    Ini.RWButton("Options", Toggle, false);
    EXPECT_FALSE(Toggle->Down());
}

} // namespace
