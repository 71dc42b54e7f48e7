/*
 * Exercises a tree of menu items, the accelerator letters worked out for their captions, the
 * effect of clicks, and the removal of "&" marks from text. The tree tests build a root on the
 * stack and keep the raw pointers that Add and Insert return, while ownership moves through
 * unique_ptr. Accelerators depend on an item's siblings, so those checks fill a whole menu before
 * asking any item.
 */
#include "platform/ui/Menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Menu, TreeOperations) {
    TComponent owner(nullptr);
    TMenuItem root(&owner);
    TMenuItem* file = root.Add("&File");
    TMenuItem* help = root.Add("&Help");
    // Inserting at 1 pushes Help from index 1 to 2. The owner, through which FindComponent works,
    // is separate from the parent, which is the menu holding the item.
    TMenuItem* edit = root.Insert(1, std::make_unique<TMenuItem>(&owner));
    edit->Caption = "&Edit";
    edit->SetName("EditMenu");
    ASSERT_EQ(root.Count(), 3);
    EXPECT_EQ(root.Items(0), file);
    EXPECT_EQ(root.Items(1), edit);
    EXPECT_EQ(root.IndexOf(help), 2);
    EXPECT_EQ(file->Parent(), &root);
    EXPECT_EQ(file->Owner(), &owner);
    EXPECT_EQ(owner.FindComponent("EditMenu"), edit);
    // Find matches with or without the "&": "Help" finds the caption "&Help".
    EXPECT_EQ(root.Find("Help"), help);
    EXPECT_EQ(root.Find("&Edit"), edit);
    EXPECT_EQ(root.Find("Missing"), nullptr);

    // Remove hands the item back in a unique_ptr, so the raw pointer stays valid while taken holds
    // it. Removing an item that is no longer a child gives null.
    auto taken = root.Remove(edit);
    ASSERT_EQ(taken.get(), edit);
    EXPECT_EQ(edit->Parent(), nullptr);
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(root.Remove(edit), nullptr);
    help->Add(std::move(taken));
    EXPECT_EQ(edit->Parent(), help);

    // Two children are left here, so index 5 lies past the end.
    EXPECT_THROW(root.Insert(5, std::make_unique<TMenuItem>(nullptr)), std::out_of_range);
    EXPECT_THROW(root.Delete(-1), std::out_of_range);
    EXPECT_THROW(root.Add(std::unique_ptr<TMenuItem>()), std::invalid_argument);
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
}

// As the desktop's menus do by default, a caption without an accelerator
// shows the first letter or digit that no shown sibling's accelerator takes.
TEST(Menu, CaptionsWithoutAcceleratorGetTheFirstFreeLetter) {
    // One item as given, then the caption and key expected; Key is in upper case, and 0 means no
    // accelerator.
    struct Sibling {
        const char* Caption;
        bool Visible;
        const char* Shown;
        char Key;
    };
    const std::vector<std::vector<Sibling>> Menus = {
        {{"File", true, "&File", 'F'}, {"Options", true, "&Options", 'O'}, {"Help", true, "&Help", 'H'}},
        // Explicit accelerators are kept and taken first, wherever they stand.
        {{"Update All", true, "&Update All", 'U'},
         {"Update On Startup", true, "U&pdate On Startup", 'P'},
         {"E&xit", true, "E&xit", 'X'},
         {"Extras", true, "&Extras", 'E'}},
        {{"Other", true, "O&ther", 'T'}, {"&Open", true, "&Open", 'O'}},
        // "&&" is a literal sign; digits count; a line and a hidden item take nothing.
        {{"R&&D", true, "&R&&D", 'R'},
         {"-", true, "-", 0},
         {"Ready", false, "Ready", 0},
         {"Reload", true, "R&eload", 'E'}},
        {{"12", true, "&12", '1'}, {"1x", true, "1&x", 'X'}},
        // With every letter taken, the caption stays as it is.
        {{"ab", true, "&ab", 'A'}, {"ab", true, "a&b", 'B'}, {"ab", true, "ab", 0}, {"--", true, "--", 0}},
    };
    for (const auto& Menu : Menus) {
        TMenuItem root(nullptr);
        std::vector<TMenuItem*> items;
        for (const Sibling& S : Menu) {
            items.push_back(root.Add(S.Caption));
            items.back()->Visible = S.Visible;
        }
        // Runs only after all siblings exist, because a later one can change an earlier result:
        // "Other" shows "O&ther" since "&Open" after it holds O.
        for (std::size_t i = 0; i < Menu.size(); ++i) {
            SCOPED_TRACE(Menu[i].Caption);
            EXPECT_EQ(items[i]->ShownCaption(), Menu[i].Shown);
            EXPECT_EQ(items[i]->Accelerator(), Menu[i].Key);
            EXPECT_EQ(items[i]->Caption, Menu[i].Caption) << "the caption itself is left alone";
        }
    }
    TMenuItem alone(nullptr);
    alone.Caption = "Zoom";
    EXPECT_EQ(alone.ShownCaption(), "&Zoom");
    // "&&" is passed over as a literal sign, so the mark before x counts.
    EXPECT_EQ(HotkeyOf("Save && E&xit"), 'X');
    EXPECT_EQ(HotkeyOf("A&&B"), 0);
}

TEST(Menu, ClickHonoursEnabledAndRadioGroups) {
    TMenuItem root(nullptr);
    int clicks = 0;
    TMenuItem* items[3];
    for (int i = 0; i < 3; ++i) {
        items[i] = root.Add("Item");
        items[i]->RadioItem = true;
        items[i]->OnClick = [&clicks](TObject*) { ++clicks; };
    }
    items[2]->GroupIndex = 1;
    items[2]->Checked = true;
    // The second click unchecks items[0], which shares its group; items[2] stays checked in group
    // 1.
    items[0]->Click();
    items[1]->Click();
    EXPECT_FALSE(items[0]->Checked);
    EXPECT_TRUE(items[1]->Checked);
    EXPECT_TRUE(items[2]->Checked) << "another group";
    EXPECT_EQ(clicks, 2);
    items[0]->Enabled = false;
    // A disabled item neither runs its handler nor becomes checked.
    items[0]->Click();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(items[0]->Checked);
}

TEST(Menu, StripHotkey) {
    // A doubled "&" becomes one, and a lone one at the end is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"&File", "File"}, {"Save &As...", "Save As..."}, {"Fish && Chips", "Fish & Chips"}, {"End&", "End"}, {"", ""}};
    for (const auto& [caption, plain] : cases) EXPECT_EQ(StripHotkey(caption), plain) << caption;
}

} // namespace
