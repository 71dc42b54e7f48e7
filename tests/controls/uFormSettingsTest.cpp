/*
 * Checks how values of controls, menu items and window placement travel to an INI file and back
 * through TDIniFile. The RW calls work in both directions: with the save flag false they read the
 * stored value into the component, with true they write the component's value. Several tests write
 * through one TDIniFile in an inner block, change the components, then read through a second
 * object on the same path, so what comes back must have come from the file. The keys are derived
 * from component names, so the names given here are part of the tests. Values a control cannot
 * take are covered too, with a message hook standing in for the message window.
 */
#include "controls/uFormSettings.h"

#include <gtest/gtest.h>

#include "base/uMsg.h"

#include <functional>
#include <string>
#include <utility>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TextBound.h"
#include "tests/support/TempFolder.h"

namespace {

// The position in this list is the value: RWEnumM stores 2 as "wsMaximized" and turns that name
// back into 2, so reordering the names would change what a number means.
const TEnumInfo WindowStateInfo{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}};

// Settings bound to window components need the display (the tests run under Xvfb).
class BoundSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes googletest skip the test body, so no test goes on to
        // build controls without a display. TearDown still runs and then resets an empty pointer.
        ASSERT_TRUE(Application().Initialize()) << "these tests need a display (run them under xvfb-run)";
        ASSERT_GT(ScreenCount(), 0);
        Form = MakeForm<TForm>();
        // RWFormPos takes the form's name as the section, which is why the placement tests look
        // under "fOptions".
        Form->SetName("fOptions");
    }
    void TearDown() override { Form.reset(); }

    TTempFolder Folder;
    // Initialised from Folder, so it must stay declared after it: members are built in the order
    // of their declaration.
    const std::string Name = Folder / "options.ini";
    TComponentPtr<TForm> Form;
};

TEST_F(BoundSettingsTest, ControlsKeepTheirValuesUntilSavedAndRoundTripWithoutChangeEvents) {
    auto* Edit = Form->Make<TEdit>();
    // The key is the name without its control prefix: EditUserName is stored as UserName and
    // ComboBoxLanguage as Language.
    Edit->SetName("EditUserName");
    Edit->SetText("initial");
    auto* Check = Form->Make<TCheckBox>();
    // A check box keeps its prefix in the key and loses only the trailing number, so
    // CheckBoxSplash2 is stored as CheckBoxSplash.
    Check->SetName("CheckBoxSplash2");
    Check->SetChecked(true);
    auto* Combo = Form->Make<TComboBox>();
    Combo->SetName("ComboBoxLanguage");
    Combo->SetText("typed");
    auto* List = Form->Make<TComboBox>();
    List->SetName("ComboBoxMode");
    List->SetItems({"Unknown", "Disabled", "Manual", "Auto"});
    // The style decides what is stored. A drop-down list saves its item index ("3" for Auto),
    // while the editable combo box above saves its text.
    List->SetStyle(csDropDownList);
    List->SetItemIndex(1);
    int Changes = 0;
    // One counter serves the edit and both combo boxes. The check box has no handler, so its
    // changes are not counted.
    Edit->OnChange = Combo->OnChange = List->OnChange = [&](TObject*) { ++Changes; };
    auto All = [&](TDIniFile& Ini, bool Save) {
        Ini.RWEdit("Options", Edit, Save);
        Ini.RWCheckBox("Options", Check, Save);
        Ini.RWComboBox("Options", Combo, Save);
        Ini.RWComboBox("Options", List, Save);
    };
    {
        TDIniFile Ini(Name);
        // The file holds no such keys yet, so reading must leave the values set above as the
        // defaults.
        All(Ini, false);
        EXPECT_EQ(Edit->Text(), "initial");
        EXPECT_TRUE(Check->Checked());
        EXPECT_EQ(Combo->Text(), "typed");
        EXPECT_EQ(List->ItemIndex(), 1);
        Edit->SetText("Jana");
        Check->SetChecked(false);
        Combo->SetText("German");
        List->SetItemIndex(3);
        Changes = 0;
        All(Ini, true);
        EXPECT_EQ(Ini.ReadString("Options", "UserName", ""), "Jana");
        EXPECT_EQ(Ini.ReadString("Options", "CheckBoxSplash", ""), "0");
        EXPECT_EQ(Ini.ReadString("Options", "Language", ""), "German");
        EXPECT_EQ(Ini.ReadString("Options", "Mode", ""), "3");
    }
    // Each control gets a value that differs from the stored one. Without this the checks after
    // the read would pass even if nothing had been read.
    Edit->SetText("x");
    Combo->SetText("y");
    List->SetItemIndex(0);
    Check->SetChecked(true);
    // The assignments above may themselves have raised change events, so the count starts again
    // just before the read.
    Changes = 0;
    TDIniFile Ini(Name);
    All(Ini, false);
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Edit->Text(), "Jana");
    EXPECT_FALSE(Check->Checked());
    EXPECT_EQ(Combo->Text(), "German");
    EXPECT_EQ(List->ItemIndex(), 3);
    ASSERT_TRUE(Edit->OnChange); // restored after reading
    // One assignment outside the read must count exactly once, which shows that the handler is the
    // original one and works, not merely that some handler is set.
    Edit->SetText("typed by the user");
    EXPECT_EQ(Changes, 1);
}

// A text put into the file by hand beyond the fields' bound: the window still loads, each field
// keeps its own text and one warning names the setting; a text at the bound is taken whole.
TEST_F(BoundSettingsTest, AStoredTextLongerThanItsFieldIsNamedAndTheFieldKeepsItsText) {
    auto* Edit = Form->Make<TEdit>();
    Edit->SetName("EditUserName");
    Edit->SetText("own");
    auto* Combo = Form->Make<TComboBox>();
    Combo->SetName("ComboBoxLanguage");
    Combo->SetText("own");
    std::vector<std::string> Warnings;
    // The lambda refers to the local Warnings, so the hook is replaced by an empty one at the end
    // of the test, before that vector goes away.
    SetMessageWindowHook([&](const std::string& Text, const TArrayOfString& Params, bool, TMessageLevel Level,
                             const TArrayOfString&, U2, std::size_t) {
        // Text arrives with its placeholders still in it. ReplaceParams fills them in, so the test
        // compares the finished sentence.
        if (Level == mlWarning) Warnings.push_back(ReplaceParams(Text, Params));
        return -1;
    });
    // The two sizes sit on either side of the limit: 65,536 bytes must be taken whole, 65,537 must
    // be refused.
    for (const std::size_t Size : {platform::MaxTextBytes, platform::MaxTextBytes + 1}) {
        Warnings.clear();
        {
            TDIniFile Ini(Name);
            Ini.WriteString("Options", "UserName", std::string(Size, 'a'));
            Ini.WriteString("Options", "Language", std::string(Size, 'b'));
            // The edit is read before the combo box, so Warnings[0] is about UserName and
            // Warnings[1] about Language.
            Ini.RWEdit("Options", Edit, false);
            Ini.RWComboBox("Options", Combo, false);
        }
        if (Size <= platform::MaxTextBytes) {
            EXPECT_EQ(Edit->Text().size(), Size);
            EXPECT_EQ(Combo->Text().size(), Size);
            EXPECT_TRUE(Warnings.empty());
            // Puts the short text back for the second size; otherwise the refused read would find
            // the 65,536 letters of the first pass instead of "own".
            Edit->SetText("own");
            Combo->SetText("own");
        } else {
            EXPECT_EQ(Edit->Text(), "own");
            EXPECT_EQ(Combo->Text(), "own");
            ASSERT_EQ(Warnings.size(), 2u);
            EXPECT_EQ(Warnings[0], "The setting 'UserName' in section 'Options' holds 65,537 bytes; its field "
                                   "takes "
                                   "at most 65,536 bytes and keeps its own text.");
            EXPECT_NE(Warnings[1].find("Language"), std::string::npos);
        }
    }
    SetMessageWindowHook({});
}

// What a control could not take stays stored through every save until the user changes the
// control; from then on the control's value is the setting.
TEST_F(BoundSettingsTest, AStoredValueItsControlCannotTakeStaysStoredUntilTheUserChangesIt) {
    auto* Edit = Form->Make<TEdit>();
    Edit->SetName("EditUserName");
    Edit->SetText("own");
    auto* Combo = Form->Make<TComboBox>();
    // No text is set here, so the empty text expected after the refused read is the combo box's
    // own.
    Combo->SetName("ComboBoxPattern");
    auto* List = Form->Make<TComboBox>();
    List->SetName("ComboBoxMode");
    List->SetItems({"Unknown", "Disabled", "Manual", "Auto"});
    List->SetStyle(csDropDownList);
    List->SetItemIndex(1);
    // The oversized texts raise warnings. This hook swallows them, as their wording is checked in
    // the test before.
    SetMessageWindowHook([](const std::string&, const TArrayOfString&, bool, TMessageLevel, const TArrayOfString&, U2,
                            std::size_t) { return -1; });
    // One setting: its key, a stored value its control refuses, the user's change to that control,
    // and the text that must be stored after the change.
    struct TCase {
        const char* Key;
        std::string Stored;
        std::function<void()> Change;
        std::string Changed;
    };
    // 70,000 bytes exceed the 65,536 a field takes, and index 9 lies outside the list, whose four
    // items are numbered 0 to 3.
    const TCase Cases[] = {
        {"UserName", std::string(70000, 'a'), [&] { Edit->SetText("typed"); }, "typed"},
        {"Pattern", std::string(70000, 'b'), [&] { Combo->SetText("au"); }, "au"},
        {"Mode", "9", [&] { List->SetItemIndex(3); }, "3"},
    };
    const auto All = [&](TDIniFile& Ini, bool Save) {
        Ini.RWEdit("Options", Edit, Save);
        Ini.RWComboBox("Options", Combo, Save);
        Ini.RWComboBox("Options", List, Save);
    };
    {
        TDIniFile Ini(Name);
        for (const TCase& C : Cases) Ini.WriteString("Options", C.Key, C.Stored);
        All(Ini, false);
        EXPECT_EQ(Edit->Text(), "own");
        EXPECT_EQ(Combo->Text(), "");
        EXPECT_EQ(List->ItemIndex(), 1) << "an index the list has no item for leaves its choice";
        // Saved twice because the first save must not use up the knowledge that the value was
        // refused: a second one could then overwrite it with the control's value.
        All(Ini, true);
        All(Ini, true);
    }
    // A new object on the same path shows that the refused values are in the file and not just in
    // the memory of the first object.
    TDIniFile Ini(Name);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Key);
        EXPECT_EQ(Ini.ReadString("Options", C.Key, ""), C.Stored);
    }
    // The controls still show their own values, so this read meets the same three refusals again
    // before the changes begin.
    All(Ini, false);
    for (std::size_t I = 0; I < std::size(Cases); ++I) {
        SCOPED_TRACE(Cases[I].Key);
        Cases[I].Change();
        All(Ini, true);
        for (std::size_t J = 0; J < std::size(Cases); ++J)
            EXPECT_EQ(Ini.ReadString("Options", Cases[J].Key, ""), J <= I ? Cases[J].Changed : Cases[J].Stored);
    }
    SetMessageWindowHook({});
}

TEST(ByteFigures, AreGroupedByThousandsWithoutALeadingSeparator) {
    // The pairs sit around the points where a separator appears: 999 has none and 1000 has one,
    // 999999 has one and 1000000 has two. 100000 would show a stray comma in front if a full group
    // of three always got one.
    const std::pair<std::size_t, const char*> Cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {65536, "65,536"},
        {100000, "100,000"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {123456789012, "123,456,789,012"},
    };
    for (const auto& [Bytes, Text] : Cases) EXPECT_EQ(platform::GroupedBytes(Bytes), Text);
    EXPECT_EQ(platform::TextTooLongText(100000),
              "The text is too long for a field (100,000 bytes); a field holds at most 65,536 bytes.");
}

TEST_F(BoundSettingsTest, MenuItemsUseTheirNameWithoutTrailingNumber) {
    auto* Item = Form->Make<TMenuItem>();
    Item->SetName("ViewSplashScreen1");
    auto* Sizes = Form->Make<TMenuItem>();
    // The underscore goes together with the number: Size_2 is stored under the key Size.
    Sizes->SetName("Size_2");
    for (int I = 0; I < 3; ++I) Sizes->Add("Size " + std::to_string(I));
    auto* States = Form->Make<TMenuItem>();
    States->SetName("WindowStates");
    for (int I = 0; I < 3; ++I) States->Add("State " + std::to_string(I));
    {
        TDIniFile Ini(Name);
        Item->Checked = true;
        Ini.RWBoolM("Options", Item, false); // never saved: unchanged
        EXPECT_TRUE(Item->Checked);
        Ini.RWBoolM("Options", Item, true);
        int Size = 1;
        Ini.RWNumM("Options", Sizes, Size, true, true);
        U1 State = 2;
        // The enumeration is stored by name, not by number, so the file gets "wsMaximized" for 2.
        Ini.RWEnumM("Options", States, WindowStateInfo, State, true);
        EXPECT_EQ(Ini.ReadString("Options", "ViewSplashScreen", ""), "1");
        EXPECT_EQ(Ini.ReadString("Options", "Size", ""), "1");
        EXPECT_EQ(Ini.ReadString("Options", "WindowState", ""), "wsMaximized");
    }
    Item->Checked = false;
    TDIniFile Ini(Name);
    Ini.RWMenuItem("Options", Item, false);
    EXPECT_TRUE(Item->Checked);
    bool Value = false;
    Item->Checked = false;
    // This overload fills a separate variable as well as the item's check mark, so both are
    // cleared first and both are tested.
    Ini.RWBoolM("Options", Item, Value, false, false);
    EXPECT_TRUE(Value);
    EXPECT_TRUE(Item->Checked);
    int Size = 0;
    Ini.RWNumM("Options", Sizes, Size, false, true);
    EXPECT_EQ(Size, 1);
    EXPECT_TRUE(Sizes->Items(1)->Checked);
    U1 State = 0;
    Ini.RWEnumM("Options", States, WindowStateInfo, State, false);
    EXPECT_EQ(State, 2);
    EXPECT_TRUE(States->Items(2)->Checked);
    // A value beyond the sub-items checks nothing.
    Ini.WriteNum("Options", "Size", 5);
    for (int I = 0; I < 3; ++I) Sizes->Items(I)->Checked = false;
    // The number read is still handed to the caller: Size becomes 5 although there are just three
    // sub-items, 0 to 2, to check.
    Ini.RWNumM("Options", Sizes, Size, false, true);
    EXPECT_EQ(Size, 5);
    for (int I = 0; I < 3; ++I) EXPECT_FALSE(Sizes->Items(I)->Checked);
}

TEST_F(BoundSettingsTest, FormPositionIsRestoredOnlyOnAScreen) {
    const TRect Area = ScreenWorkArea(0);
    Form->SetBounds(Area.Left + 10, Area.Top + 20, 300, 200);
    {
        TDIniFile Ini(Name);
        auto Fresh = MakeForm<TForm>();
        Fresh->SetName("fFresh");
        Fresh->SetBounds(0, 0, 200, 100);
        Ini.RWFormPos(Fresh.get(), false); // nothing stored: centred
        // Centred means half of the space left over on each side. In a work area 1000 wide, a form
        // 200 wide starts (1000 - 200) / 2 = 400 from its left edge.
        EXPECT_EQ(Fresh->Left(), Area.Left + (Area.Width() - 200) / 2);
        EXPECT_EQ(Fresh->Top(), Area.Top + (Area.Height() - 100) / 2);
        EXPECT_EQ(Fresh->Width(), 200);
        // Unlike RWFormPos, this variant also handles visibility. The form has not been shown,
        // hence Visible=0 as the last key.
        Ini.RWFormPosV(Form.get(), true);
        TArrayOfString Keys;
        Ini.ReadSection("fOptions", Keys);
        EXPECT_EQ(Keys, (TArrayOfString{"WindowState=wsNormal", "Width=300", "Height=200",
                                        "Left=" + std::to_string(Area.Left + 10),
                                        "Top=" + std::to_string(Area.Top + 20), "Visible=0"}));
    }
    Form->SetBounds(0, 0, 100, 50);
    {
        TDIniFile Ini(Name);
        Ini.RWFormPos(Form.get(), false);
        // TRect holds edges rather than sizes: left 10 plus width 300 gives 310, top 20 plus
        // height 200 gives 220.
        EXPECT_EQ(Form->BoundsRect(), (TRect{Area.Left + 10, Area.Top + 20, Area.Left + 310, Area.Top + 220}));
        EXPECT_EQ(Form->Position(), poDesigned);
        // A left edge of 100000 is far off the screen and -5 is no width. The form must keep the
        // 300 from the read above and be centred again.
        Ini.WriteNum("fOptions", "Left", 100000);
        Ini.WriteNum("fOptions", "Width", -5);
        Ini.RWFormPos(Form.get(), false);
        EXPECT_EQ(Form->Width(), 300);
        EXPECT_EQ(Form->Left(), Area.Left + (Area.Width() - 300) / 2);
    }
}

TEST_F(BoundSettingsTest, MaximisedFormStoresOnlyItsStateAndComesBackMaximised) {
    const TRect Area = ScreenWorkArea(0);
    const TRect Normal{Area.Left + 10, Area.Top + 20, Area.Left + 310, Area.Top + 220};
    Form->SetBounds(Normal.Left, Normal.Top, Normal.Width(), Normal.Height());
    {
        TDIniFile Ini(Name);
        // Saves the normal placement first; the later save of the maximised form adds only the
        // state, and the restore at the end depends on these numbers.
        Ini.RWFormPos(Form.get(), true);
        Form->Show();
        Form->SetWindowState(wsMaximized);
        ASSERT_EQ(Form->BoundsRect(), Area);
        // 250 is a marker that matches neither the normal width nor the maximised one. If it
        // survives the next save, the maximised form did not write its width.
        Ini.WriteNum("fOptions", "Width", 250);
        Ini.RWFormPos(Form.get(), true);
        EXPECT_EQ(Ini.ReadString("fOptions", "WindowState", ""), "wsMaximized");
        EXPECT_EQ(Ini.ReadNum("fOptions", "Width", 0), 250);
        // Takes the marker out again, so that the read below can bring back exactly the Normal
        // rectangle.
        Ini.WriteNum("fOptions", "Width", 300);
    }
    Form->Hide();
    Form->SetBounds(0, 0, 100, 50);
    TDIniFile Ini(Name);
    Ini.RWFormPos(Form.get(), false);
    EXPECT_EQ(Form->WindowState(), wsMaximized);
    // While the form is hidden, the state is already maximised but the bounds are the normal ones.
    // They grow to the work area only when the form is shown.
    EXPECT_EQ(Form->BoundsRect(), Normal);
    Form->Show();
    EXPECT_EQ(Form->BoundsRect(), Area);
    Form->SetWindowState(wsNormal);
    EXPECT_EQ(Form->BoundsRect(), Normal);

    // A minimised window is stored as normal, with its placement.
    Form->SetWindowState(wsMinimized);
    Ini.RWFormPos(Form.get(), true);
    EXPECT_EQ(Ini.ReadString("fOptions", "WindowState", ""), "wsNormal");
    EXPECT_EQ(Ini.ReadNum("fOptions", "Left", 0), Normal.Left);
    Form->Hide();
}

} // namespace
