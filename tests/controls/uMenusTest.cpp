/*
 * Checks the menu helpers: finding and loading item pictures, owner drawing, measuring, copying
 * and synchronising items, and turning a menu into a row of tool buttons. The tests fall into
 * three groups by what they need. MenuTest works on menus alone, MenuWindowTest adds a form for
 * the tool bars, and DrawTest paints an item into a bitmap and compares single pixels. The
 * fixtures share two pieces of global state, the picture folder and the texture hook, which are
 * set for a test and put back after it.
 */
#include "controls/uMenus.h"

#include "base/uFiles.h"
#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "graphics/uColor.h"
#include "graphics/uDBitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/MenuBar.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFonts.h"
#include "tests/support/WindowFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Converts a TColor to the byte order of the bitmap's pixels by swapping the first and third byte:
// red, 0x0000FF as a TColor, becomes 0xFF0000. ColorToRGB comes first because system colours such
// as clMenu are not plain RGB values.
U4 Bgr(TColor c) {
    const U4 v = U4(ColorToRGB(c)) & 0xFFFFFF;
    return ((v & 0xFF) << 16) | (v & 0xFF00) | (v >> 16);
}

// Pictures in a private "Graphics/Images" folder for the test.
class MenuPictures {
public:
    // GraphDir is global. Its old value is copied in the initialiser list, before the body points
    // it to the temporary folder, and the destructor puts it back.
    MenuPictures() : FSaved(GraphDir) {
        std::filesystem::create_directories(FFolder / "Images");
        GraphDir = FFolder.Path();
    }
    ~MenuPictures() { GraphDir = FSaved; }
    void Add(const std::string& name, int size = 24, bool manyColours = true) {
        TDBitmap b;
        b.SetSize(size, size, clRed);
        // Gives nearly each pixel a colour of its own, so the picture counts as one of many
        // colours and not as a plain one. The products fit into a byte up to a size of 26 (25 * 10
        // = 250).
        if (manyColours)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) b.GetPixelAddr(x, y)->C = U4(x * 10) | U4(y * 10) << 8;
        b.SaveToFile(FFolder / ("Images/" + name + ".png"));
    }
    std::string Folder() const { return FFolder / "Images/"; }

private:
    TTempFolder FFolder;
    std::string FSaved;
};

// Adds an item and names it. Names count here, as pictures, tool buttons and copies are found or
// named by them.
TMenuItem* AddItem(TMenuItem* parent, const std::string& name, const std::string& caption) {
    TMenuItem* item = parent->Add(caption);
    item->SetName(name);
    return item;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        PinTestFonts();
        // The hook refers to this fixture, so TearDown has to remove it before the object is gone.
        // It reads Textured at the time of the call, which lets a test switch textures on halfway
        // through.
        BackgroundOptionHooks().Texture = [this] { return Textured; };
    }
    void TearDown() override { BackgroundOptionHooks().Texture = nullptr; }
    TComponent Owner{nullptr};
    bool Textured = false;
};

TEST_F(MenuTest, ImageFilesAreFoundByShorterNames) {
    MenuPictures pictures;
    EXPECT_EQ(FindImageFile("ViewLogFile", pictures.Folder()), "");
    pictures.Add("View");
    // The name is shortened at its capitals from the end until a file fits: ViewLogFile, ViewLog,
    // View. With only View.png present the third try succeeds.
    EXPECT_EQ(FindImageFile("ViewLogFile", pictures.Folder()), pictures.Folder() + "View.png");
    pictures.Add("ViewLog");
    // Both files exist now, and the longer match must win.
    EXPECT_EQ(FindImageFile("ViewLogFile", pictures.Folder()), pictures.Folder() + "ViewLog.png");
    EXPECT_EQ(FindImageFile("viewlog", pictures.Folder()), "") << "no capital left to cut at";
    EXPECT_EQ(FindImageFile("", pictures.Folder()), "");

    TMenuPicture picture;
    EXPECT_FALSE(LoadMenuImage(picture, "Missing"));
    EXPECT_TRUE(picture.Empty());
    ASSERT_TRUE(LoadMenuImage(picture, "ViewLog"));
    // The file is 24 x 24, so loading has scaled it down to the size of a menu picture.
    EXPECT_EQ(picture.Width, 16);
    EXPECT_EQ(picture.Height, 16);
    // A picture of few colours is shaded: it no longer is one plain colour.
    pictures.Add("Plain", 16, false);
    ASSERT_TRUE(LoadMenuImage(picture, "Plain"));
    // The file was filled with a single colour, so a difference between the first and the last
    // pixel can only come from the shading.
    EXPECT_NE(picture.Pixels.front() & 0xFFFFFF, picture.Pixels.back() & 0xFFFFFF);
}

TEST_F(MenuTest, OwnerDrawMenuSetsHandlersAndPictures) {
    MenuPictures pictures;
    pictures.Add("Global");
    TMainMenu menu(&Owner);
    TMenuItem* file = AddItem(menu.Items(), "File1", "&File");
    // No file has this full name. The number at the end and then the last word are dropped until
    // Global.png fits.
    TMenuItem* options = AddItem(file, "GlobalOptions1", "&Options");
    TMenuItem* sub = AddItem(file, "More1", "More");
    TMenuItem* deep = AddItem(sub, "Deep1", "Deep");
    OwnerDrawMenu(&menu);
    EXPECT_TRUE(menu.OwnerDraw);
    EXPECT_FALSE(file->OnAdvancedDrawItem) << "the bar keeps the standard drawing";
    EXPECT_TRUE(options->OnAdvancedDrawItem && options->OnMeasureItem);
    // The item lies two levels below the bar, so this shows that sub-menus are followed down.
    EXPECT_TRUE(deep->OnAdvancedDrawItem);
    EXPECT_EQ(options->Bitmap.Width, 16) << "GlobalOptions1 found Global.png";
    EXPECT_TRUE(sub->Bitmap.Empty());

    TPopupMenu popup(&Owner);
    TMenuItem* top = AddItem(popup.Items(), "Top1", "Top");
    OwnerDrawMenu(&popup);
    // A popup has no bar, so here even the items of the first level get the handlers.
    EXPECT_TRUE(top->OnAdvancedDrawItem);
    // Neither a component that is no menu nor a null pointer has anything to set up. Both calls
    // must simply return.
    OwnerDrawMenu(&Owner);
    OwnerDrawMenu(nullptr);
}

TEST_F(MenuTest, ItemSizes) {
    TPopupMenu popup(&Owner);
    TMenuItem* open = AddItem(popup.Items(), "Open1", "&Open");
    open->ShortCut = 0x4000 | 'O';
    TMenuItem* line = popup.Items()->Add("-");
    // A small bitmap supplies a canvas to measure on, so the test needs no window.
    TDBitmap b;
    b.SetSize(10, 10, clWhite);
    TCanvas& canvas = b.Canvas();
    // The texts are measured as they are shown: without the accelerator mark, and with the
    // shortcut spelled out.
    const int text = canvas.TextWidth("Open"), key = canvas.TextWidth("Ctrl+O");
    int w = 0, h = 0;
    MeasureMenuItem(open, canvas, w, h);
    EXPECT_EQ(w, 22 + text + key + 8);
    EXPECT_EQ(h, 5 + canvas.TextHeight("Wg"));
    open->Add("Sub");
    MeasureMenuItem(open, canvas, w, h);
    // Having a sub-item makes the item another 8 pixels wider.
    EXPECT_EQ(w, 22 + text + key + 8 + 8);
    MeasureMenuItem(line, canvas, w, h);
    // A separator has a fixed height that does not depend on the font.
    EXPECT_EQ(h, 11);

    TMainMenu bar(&Owner);
    TMenuItem* file = AddItem(bar.Items(), "File1", "&File");
    MeasureMenuItem(file, canvas, w, h);
    // An item on the bar is measured as its bare text, without the extra width that items inside a
    // menu get.
    EXPECT_EQ(w, canvas.TextWidth("File"));
}

TEST_F(MenuTest, CopiesAndSync) {
    TPopupMenu zoom(&Owner);
    int clicked = 0;
    TMenuItem* in = AddItem(zoom.Items(), "InZoom", "Zoom &In");
    in->ShortCut = 0x4000 | 187;
    in->Tag = 7;
    in->OnClick = [&](TObject*) { ++clicked; };
    // Has no name on purpose: its copy must stay unnamed too, while its named sub-item is still
    // copied under a name of its own.
    TMenuItem* unnamed = zoom.Items()->Add("Fit");
    unnamed->RadioItem = true;
    unnamed->GroupIndex = 3;
    AddItem(unnamed, "FitWidth", "Width");

    TMainMenu main(&Owner);
    TMenuItem* view = AddItem(main.Items(), "View1", "&View");
    AddItem(view, "Own1", "Own");
    AddItem(view, "Own2", "Own too");
    // The copies are added behind the two items the menu already has, so they stand at 2 and 3.
    // Their names get a "1" appended, which keeps InZoom and InZoom1 apart under the same owner.
    CopyMenuItems(&zoom, view);
    ASSERT_EQ(view->Count(), 4);
    TMenuItem* copy = view->Items(2);
    EXPECT_EQ(copy->Name(), "InZoom1");
    EXPECT_EQ(copy->Caption, "") << "captions come from the sync";
    EXPECT_EQ(copy->ShortCut, in->ShortCut);
    EXPECT_EQ(copy->Tag, 7);
    // The copy carries the handler of its source, so a click on it reaches the same counter.
    copy->Click();
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(view->Items(3)->Name(), "");
    EXPECT_TRUE(view->Items(3)->RadioItem);
    EXPECT_EQ(view->Items(3)->GroupIndex, 3);
    ASSERT_EQ(view->Items(3)->Count(), 1);
    EXPECT_EQ(view->Items(3)->Items(0)->Name(), "FitWidth1");

    // These changes are made after copying, so they can reach the copies only through
    // SyncMenuItems.
    in->Enabled = false;
    unnamed->Checked = true;
    unnamed->Items(0)->Visible = false;
    // Items are paired from the end: the source's last item, 1, goes with 3 and its item 0 with 2.
    // That leaves the menu's own items 0 and 1 untouched without any mark on them.
    SyncMenuItems(zoom.Items(), view);
    EXPECT_EQ(view->Items(0)->Caption, "Own") << "own items before the copies stay";
    EXPECT_EQ(view->Items(1)->Caption, "Own too");
    EXPECT_EQ(view->Items(2)->Caption, "Zoom &In");
    EXPECT_FALSE(view->Items(2)->Enabled);
    EXPECT_EQ(view->Items(3)->Caption, "Fit");
    EXPECT_TRUE(view->Items(3)->Checked);
    EXPECT_FALSE(view->Items(3)->Items(0)->Visible);
    EXPECT_EQ(view->Items(3)->Items(0)->Caption, "Width");

    // A longer source only fills what the destination has, from the end.
    TMenuItem shortDest(&Owner);
    shortDest.Add("x");
    SyncMenuItems(zoom.Items(), &shortDest);
    // With a single place to fill, the pairing from the end picks the source's last item, "Fit",
    // and ignores the first one.
    EXPECT_EQ(shortDest.Items(0)->Caption, "Fit");
}

class MenuWindowTest : public WindowTest {
protected:
    // The fonts are pinned before the form exists, so that it is created with the test fonts.
    void SetUp() override {
        PinTestFonts();
        WindowTest::SetUp();
        Form = MakeForm<TForm>();
    }
    TComponentPtr<TForm> Form;
};

TEST_F(MenuWindowTest, ToolButtonsFromLeafItemsWithPictures) {
    TMainMenu* menu = Form->Make<TMainMenu>();
    TPanel* panel = Form->Make<TPanel>();
    panel->SetParent(Form.get());
    panel->SetColor(clMoneyGreen);
    int opened = 0;
    // Makes an item that has what a tool button needs: a picture and a click handler. The items
    // after it each lack one condition or carry a special name, so that each reason for leaving an
    // item out is tested.
    auto leaf = [&](TMenuItem* parent, const std::string& name, const std::string& caption) {
        TMenuItem* item = AddItem(parent, name, caption);
        item->Bitmap = {2, 1, {0x0000FF, 0x00FF00}};
        item->OnClick = [&](TObject*) { ++opened; };
        return item;
    };
    TMenuItem* file = AddItem(menu->Items(), "File1", "&File");
    TMenuItem* open = leaf(file, "Open1", "&Open...");
    open->ShortCut = 0x4000 | 'O';
    open->Tag = 5;
    leaf(file, "Save1", "&Save");
    // This item and Exit1 have a name, a picture and a handler just like Save1, yet they are
    // expected to get no button.
    leaf(file, "ViewLogFile1", "View Log");
    leaf(file, "Exit1", "E&xit");
    leaf(file, "", "No name");
    leaf(file, "Hidden1", "Hidden")->Visible = false;
    leaf(file, "NoClick1", "No click")->OnClick = nullptr;
    AddItem(file, "NoPicture1", "No picture")->OnClick = [](TObject*) {};
    // Has a picture and a handler, but also a sub-item. It is therefore no leaf and gets no
    // button, and neither does the item inside it.
    TMenuItem* nested = leaf(file, "Nested1", "Nested");
    leaf(nested, "Inner1", "Inner");
    TMenuItem* help = AddItem(menu->Items(), "Help1", "&Help");
    leaf(help, "About1", "&About");
    AddItem(menu->Items(), "Empty1", "&Empty");

    MenuToToolButtons(menu, panel);
    // Two buttons and the separator of the File group. About1 gets no button when the whole menu
    // is converted, and a group without buttons gets no separator either.
    ASSERT_EQ(panel->ControlCount(), 3);
    auto* first = dynamic_cast<TDButton*>(panel->Controls(0));
    auto* second = dynamic_cast<TDButton*>(panel->Controls(1));
    auto* bevel = dynamic_cast<TBevel*>(panel->Controls(2));
    ASSERT_TRUE(first && second && bevel);
    // A button is named after its item with an "I" appended, a separator after its group with
    // "Bevel" appended.
    EXPECT_EQ(first->Name(), "Open1I");
    EXPECT_EQ(second->Name(), "Save1I");
    // The hint replaces the caption: the text without its accelerator mark, followed by the
    // shortcut in brackets.
    EXPECT_EQ(first->Hint(), "Open... (Ctrl+O)");
    EXPECT_TRUE(first->ShowHint());
    EXPECT_EQ(first->Caption(), "");
    EXPECT_EQ(first->Width(), 22);
    EXPECT_EQ(first->Height(), 22);
    EXPECT_EQ(first->Color(), clMoneyGreen);
    EXPECT_EQ(first->Highlight(), hlNone);
    EXPECT_EQ(first->Tag, 5);
    ASSERT_TRUE(first->FGlyph);
    EXPECT_EQ(first->FGlyph->Width(), 2);
    EXPECT_EQ(first->FGlyph->GetPixelAddr(1, 0)->C & 0xFFFFFF, 0x00FF00u);
    first->Click();
    // The button has taken over the item's handler, so clicking it raises the item's counter.
    EXPECT_EQ(opened, 1);
    TOwnerDrawState state;
    ASSERT_TRUE(first->PaintFace(state));
    EXPECT_EQ(first->Hint(), "Open... (Ctrl+O)") << "painting keeps the hint of a button without caption";
    // The glyph is 2 pixels wide in a button of 22, so it starts at (22 - 2) / 2 = 10. That column
    // holds the first of its two colours.
    EXPECT_EQ(first->Bitmap()->GetPixelAddr(10, 11)->C & 0xFFFFFF, 0x0000FFu) << "the glyph, centred";
    EXPECT_EQ(bevel->Name(), "File1Bevel");
    EXPECT_EQ(bevel->Shape(), bsLeftLine);
    EXPECT_EQ(bevel->Height(), 22) << "as high as the buttons";
    EXPECT_FALSE(first->TabStop()) << "tool buttons are clicked, not focused";
    EXPECT_LT(first->Left(), second->Left()) << "placed in a row";
    EXPECT_LT(second->Left(), bevel->Left());

    // A popup or an item is one group of its own items.
    TPanel* other = Form->Make<TPanel>();
    other->SetParent(Form.get());
    MenuToToolButtons(help, other);
    // Passed directly, the Help item does get its button and separator, unlike in the conversion
    // of the whole menu above.
    ASSERT_EQ(other->ControlCount(), 2);
    EXPECT_EQ(other->Controls(0)->Name(), "About1I");
    EXPECT_EQ(other->Controls(1)->Name(), "Help1Bevel");
    // A form is no menu, so nothing is added and the count stays at 2.
    MenuToToolButtons(Form.get(), other);
    EXPECT_EQ(other->ControlCount(), 2);
}

TEST_F(MenuWindowTest, ShownToolBarHasFullHeightSeparatorsAndNoLitButton) {
    TMainMenu* menu = Form->Make<TMainMenu>();
    TPanel* panel = Form->Make<TPanel>();
    panel->SetParent(Form.get());
    // Without a border of its own the panel shows only the buttons and separators, and the pixel
    // checks can start at its first row.
    panel->SetBevelOuter(bvNone);
    panel->SetColor(clBtnFace);
    panel->SetBounds(0, 0, 200, 22);
    for (const char* group : {"File1", "Edit1"}) {
        TMenuItem* parent = AddItem(menu->Items(), group, group);
        for (const char* name : {"A1", "B1"}) {
            TMenuItem* item = AddItem(parent, std::string(group) + name, name);
            // The buttons all get the same white picture, so any difference between two of them
            // must come from how they are drawn.
            item->Bitmap = {2, 2, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}};
            item->OnClick = [](TObject*) {};
        }
    }
    MenuToToolButtons(menu, panel);
    // Two groups of two buttons and one separator: the separators stand at 2 and 5.
    ASSERT_EQ(panel->ControlCount(), 6);
    Form->SetBounds(100, 100, 200, 60);
    Form->Show();
    // The window's first focus goes to no tool button.
    SimulateWindowFocus(Form.get());
    // Handles the waiting focus and paint events, so the state and the pixels read below are those
    // of the finished window.
    Application().ProcessMessages();
    for (int i = 0; i < panel->ControlCount(); ++i) {
        if (auto* button = dynamic_cast<TDButton*>(panel->Controls(i))) {
            EXPECT_FALSE(button->Focused()) << button->Name();
        }
    }
    const auto* bevel = dynamic_cast<TBevel*>(panel->Controls(2));
    ASSERT_TRUE(bevel);
    const std::vector<std::uint32_t> pixels = Form->ReadPixels(0, 0, 200, 60);
    ASSERT_EQ(pixels.size(), 200u * 60u);
    // The pixels lie row by row, 200 to a row, so (3, 2) is at 2 * 200 + 3 = 403.
    auto at = [&](int x, int y) { return pixels[std::size_t(y) * 200 + std::size_t(x)]; };
    const std::uint32_t shadow = U4(ColorToRGB(clBtnShadow)) & 0xFFFFFF;
    const std::uint32_t light = U4(ColorToRGB(clBtnHighlight)) & 0xFFFFFF;
    // Swaps the first and third byte, because a TColor has red in its lowest byte and the pixels
    // read from the window have blue there.
    const auto rgb = [](std::uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | (bgr >> 16); };
    // An etched line from the top of the bar to its bottom, between two groups.
    for (int y = 0; y < 22; ++y) {
        EXPECT_EQ(at(bevel->Left(), y), rgb(shadow)) << "row " << y;
        EXPECT_EQ(at(bevel->Left() + 1, y), rgb(light)) << "row " << y;
    }
    // The separator is two pixels wide and must touch neither the button before it, which is 22
    // wide, nor the one after it.
    EXPECT_GT(bevel->Left(), panel->Controls(1)->Left() + 22);
    EXPECT_LT(bevel->Left() + 2, panel->Controls(3)->Left());
    // Both buttons of a group look alike: neither is lit.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x) ASSERT_EQ(at(x, y), at(22 + x, y)) << x << "," << y;
}

// Draws one item of a popup into a surface and gives the surface's pixels.
class DrawTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The surface is larger than the item's rectangle and filled with black, so drawing
        // outside the rectangle can be seen.
        Surface.SetSize(120, 40, clBlack);
        Target.Canvas = &Surface.Canvas();
        Target.TopRow = Surface.Data();
        // The stride is negative: starting from TopRow, each following row lies one row length
        // earlier in memory.
        Target.Stride = -std::ptrdiff_t(Surface.ByteX());
        Target.Width = 120;
        Target.Height = 40;
    }
    // Right and bottom are exclusive, so the item covers columns 10 to 109 and rows 5 to 24, which
    // are 100 x 20 pixels.
    void Draw(TMenuItem* item, TMenuDrawState state) { DrawMenuItem(item, Target, Rect(10, 5, 110, 25), state); }
    U4 At(int x, int y) const { return Surface.GetPixelAddr(x, y)->C & 0xFFFFFF; }
    // Counts the pixels of one colour. The bounds are inclusive here, and the defaults cover
    // exactly the rectangle that Draw uses.
    int Count(TColor c, int x1 = 10, int y1 = 5, int x2 = 109, int y2 = 24) const {
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += At(x, y) == Bgr(c);
        return n;
    }
    TDBitmap Surface;
    TMenuSurface Target;
    TPopupMenu Popup{&Owner};
};

TEST_F(DrawTest, PlainColoursWithoutTextures) {
    TMenuItem* item = AddItem(Popup.Items(), "Open1", "&Open");
    item->ShortCut = 0x4000 | 'O';
    Draw(item, 0);
    EXPECT_EQ(At(12, 6), Bgr(clMenu));
    EXPECT_EQ(At(9, 6), Bgr(clBlack)) << "only the item's rectangle";
    EXPECT_EQ(At(10, 4), Bgr(clBlack));
    EXPECT_GT(Count(clMenuText, 30, 5, 60, 24), 0) << "caption";
    EXPECT_GT(Count(clMenuText, 70, 5, 109, 24), 0) << "shortcut at the right";
    Draw(item, odSelected);
    EXPECT_EQ(At(12, 6), Bgr(clHighlight));
    EXPECT_GT(Count(clHighlightText), 0);

    item->Enabled = false;
    Draw(item, 0);
    // The whole item is counted, so neither the caption nor the shortcut may keep the normal text
    // colour.
    EXPECT_EQ(Count(clMenuText), 0);
    EXPECT_GT(Count(clBtnShadow), 0);
    EXPECT_GT(Count(clBtnHighlight), 0) << "the shadow of the disabled text";

    TMenuItem* line = Popup.Items()->Add("-");
    Draw(line, 0);
    // The separator is two rows high, a dark one above a light one, near the middle of the item.
    // The row below must be plain background again.
    EXPECT_EQ(At(50, 9), Bgr(clBtnShadow));
    EXPECT_EQ(At(50, 10), Bgr(clBtnHighlight));
    EXPECT_EQ(At(50, 11), Bgr(clMenu));
}

TEST_F(DrawTest, ChecksPicturesAndGradients) {
    TMenuItem* item = AddItem(Popup.Items(), "Check1", "Check");
    item->Checked = true;
    Draw(item, 0);
    // The frame of the check is centred in the item's 20 rows: 5 + (20 - 18) / 2 = 6. It runs from
    // (10, 6) to (28, 24), the two corners tested below.
    const int y0 = 5 + (20 - 18) / 2;
    EXPECT_EQ(At(10, y0), Bgr(clBtnShadow)) << "sunken frame";
    EXPECT_EQ(At(28, y0 + 18), Bgr(clBtnHighlight));
    // Looks only inside the frame, so neither the frame nor the caption to its right can add to
    // the count.
    EXPECT_GT(Count(clMenuText, 12, y0 + 2, 26, y0 + 16), 0) << "the check sign";

    item->Checked = false;
    item->Bitmap = {16, 16, std::vector<std::uint32_t>(256, 0x0000FF)};
    Draw(item, 0);
    // The picture is 16 pixels wide and high and starts inside the frame, so it covers columns 11
    // to 26 and rows 7 to 22.
    EXPECT_EQ(At(11, y0 + 1), 0x0000FFu) << "picture at (1, Y0 + 1)";
    EXPECT_EQ(At(26, y0 + 16), 0x0000FFu);
    // Checked, the item with a picture shows the check sign in its place, whether the picture is
    // its own or comes from the menu's image list.
    TImageList images(&Owner);
    images.Add({16, 16, std::vector<std::uint32_t>(256, 0x0000FF)});
    TMenuItem* listed = AddItem(Popup.Items(), "Listed1", "Listed");
    listed->ImageIndex = 0;
    Popup.Images = &images;
    Draw(listed, 0);
    ASSERT_EQ(At(11, y0 + 2), 0x0000FFu) << "the list's picture, unchecked";
    for (TMenuItem* pictured : {item, listed}) {
        SCOPED_TRACE(pictured->Name());
        pictured->Checked = true;
        // Blackens the surface first, as pixels left from the drawing with the picture would
        // otherwise be counted as well.
        Surface.Bar(clBlack, ef16);
        Draw(pictured, 0);
        int PicturePixels = 0;
        // The rows 7 to 23 cover both positions: the item's own picture starts at 7, the one from
        // the list at 8.
        for (int y = y0 + 1; y <= y0 + 17; ++y)
            for (int x = 11; x <= 26; ++x) PicturePixels += At(x, y) == 0x0000FFu;
        EXPECT_EQ(PicturePixels, 0) << "no picture under the check sign";
        EXPECT_GT(Count(clMenuText, 12, y0 + 2, 26, y0 + 16), 0) << "the check sign";
        EXPECT_EQ(At(10, y0), Bgr(clBtnShadow)) << "sunken frame";
        pictured->Checked = false;
    }
    Popup.Images = nullptr;

    // From here on the hook set in SetUp answers true, and the item gets a gradient instead of the
    // plain menu colour.
    Textured = true;
    TMenuItem* second = Popup.Items()->Add("Second");
    Draw(second, 0);
    // The last of two items: the lower half of the menu's gradient, darker at its bottom.
    EXPECT_GT(At(100, 6) & 0xFF, At(100, 24) & 0xFF);
}

TEST_F(DrawTest, PicturesKeepTheirTransparencyFromFilesAndImageLists) {
    const int y0 = 5 + (20 - 18) / 2;
    // A 16 x 16 picture: its left half blue, its right half the transparent colour.
    TMenuPicture picture{16, 16, std::vector<std::uint32_t>(256, 0x0000FF), true, clLime};
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x) picture.Pixels[std::size_t(y * 16 + x)] = 0x00FF00;
    TImageList images(&Owner);
    images.Add(picture);
    TMenuItem* fromFile = AddItem(Popup.Items(), "Open1", "Open");
    // The same picture is used in both ways, as the item's own bitmap and through the image list,
    // so the two ways of drawing can be compared.
    fromFile->Bitmap = picture;
    TMenuItem* fromList = AddItem(Popup.Items(), "Save1", "Save");
    fromList->ImageIndex = 0;
    Popup.Images = &images;
    struct Case {
        TMenuItem* Item;
        TMenuDrawState State;
        int Top; // the picture's first row: the image list's picture is drawn one lower
        bool Raised;
    };
    for (const Case& c : {Case{fromFile, 0, y0 + 1, false}, Case{fromList, 0, y0 + 2, false},
                          Case{fromList, odSelected, y0 + 2, true}}) {
        SCOPED_TRACE(c.Item->Name() + (c.State ? " selected" : ""));
        Surface.Bar(clBlack, ef16);
        Draw(c.Item, c.State);
        // What shows through the transparent half depends on the state, as a selected item has the
        // highlight colour behind it.
        const U4 background = c.State ? Bgr(clHighlight) : Bgr(clMenu);
        // The picture starts at column 11, so its blue half ends at 11 + 7 = 18, and its
        // transparent half runs from 19 to 26. The four pixels tested are the outer columns of
        // both halves.
        EXPECT_EQ(At(11, c.Top), 0x0000FFu);
        EXPECT_EQ(At(18, c.Top + 14), 0x0000FFu);
        EXPECT_EQ(At(19, c.Top), background) << "transparent pixels show the item";
        EXPECT_EQ(At(26, c.Top + 14), background);
        // Only the selected item with a list picture gets a frame. It is light at the top left and
        // dark at the bottom right, the reverse of the sunken frame around a check.
        EXPECT_EQ(At(10, y0), c.Raised ? Bgr(clBtnHighlight) : background) << "raised frame";
        EXPECT_EQ(At(28, y0 + 18), c.Raised ? Bgr(clBtnShadow) : background);
    }
    // Disabled, the image list's picture is tinted red; its transparent part is not.
    fromList->Enabled = false;
    Draw(fromList, 0);
    EXPECT_NE(At(11, y0 + 2), 0x0000FFu);
    // The highest of the three colour bytes is red. It was zero in the blue picture, so any value
    // above that comes from the tint.
    EXPECT_GT(At(11, y0 + 2) >> 16, 0u);
    EXPECT_EQ(At(19, y0 + 2), Bgr(clMenu));
    // An index beyond the list draws no picture.
    fromList->Enabled = true;
    fromList->ImageIndex = 5;
    Draw(fromList, 0);
    // The list's picture would have its first pixel here. The plain menu colour shows that nothing
    // was drawn for index 5, as the list holds a single picture with index 0.
    EXPECT_EQ(At(11, y0 + 2), Bgr(clMenu));
}

} // namespace
