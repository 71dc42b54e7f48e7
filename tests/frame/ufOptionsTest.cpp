/*
 * Drives the options window and its helpers over a fixed list of eleven options, one for each
 * value style used here. The fixture gives the window options, stored values and one template,
 * then lets it create its controls; tests type into them and look at the text colour, the hint and
 * the Default and Apply buttons. Values reach Params only through Apply or OK, and Changed records
 * the index of each option reported. Windows opened by a click are operated by calls queued
 * beforehand. The last tests check column layout and editing a single option without the options
 * window.
 */
#include "frame/ufOptions.h"

#include "base/uOutputFormat.h"
#include "controls/uDButton.h"
#include "frame/uGColor.h"
#include "frame/uGetInt.h"
#include "frame/uGetTime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/StdControls.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowFixture.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The last three numbers are the default and the range: 14, 0 and 365 for DayCount, as its hint
// shows. The final string is the default of the text styles, but for the combo it holds the items,
// separated by tabs.
TOptions FixtureOptions() {
    return {
        {"ShowSplash", vsCheck, 0, 1, 0, 1, ""},
        {"DayCount", vsSpin, 0, 14, 0, 365, ""},
        {"Ratio", vsFloat, 0, 2, 0, 10, ""},
        {"Quality", vsCombo, 0, 1, 0, 2, "Low\tMiddle\tHigh"},
        {"ResetAll", vsButton, 0, 0, 0, 0, ""},
        {"UserName", vsString, 0, 0, 0, 0, "guest"},
        {"LogFile", vsFilename, 0, 0, 0, 0, ""},
        {"DataFolder", vsDirectory, 0, 0, 0, 0, ""},
        {"Greeting", vsStrings, 0, 0, 0, 0, "Hello"},
        {"Interval", vsTime, 0, 60000, 0, 3600000, ""},
        {"BackColor", vsColor, 0, clRed, INT32_MIN, INT32_MAX, ""},
    };
}

// Indexes into both the options and the parameters. The order must match FixtureOptions line by
// line.
enum {
    oShowSplash,
    oDayCount,
    oRatio,
    oQuality,
    oResetAll,
    oUserName,
    oLogFile,
    oDataFolder,
    oGreeting,
    oInterval,
    oBackColor
};

// Values that all differ from the defaults.
TParams StoredParams() {
    // One entry per option. The entry of the ResetAll button keeps its initial state, since a
    // button has no value to store.
    TParams P(11);
    P[oShowSplash].Num = 0;
    P[oDayCount].Num = 30;
    P[oRatio].Float = 2.5;
    P[oQuality].Num = 2;
    P[oUserName].Str = "alice";
    // A path that should not exist, so the control is expected to show it as invalid, while "/"
    // below is a folder that does.
    P[oLogFile].Str = "/nonexistent/log.txt";
    P[oDataFolder].Str = "/";
    P[oGreeting].Str = "Hi";
    P[oInterval].Num = 90500;
    P[oBackColor].Num = clBlue;
    return P;
}

// The window writes to the fixture's own Params, so tests read applied values there.
class OptionsWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Window = MakeForm<TfOptions>();
        // Options, values, callback and templates have to be in place before CreateControls, which
        // builds the rows and the template list from them.
        Window->Options = Options;
        Window->Params = Params;
        Window->OptionChanged = [this](int I) { Changed.push_back(I); };
        Window->Templates = Templates;
        Window->CreateControls();
        Window->Show();
        Application().ProcessMessages();
    }
    void TearDown() override {
        // The window goes first, while the parameters and the Changed list its callback uses still
        // exist and the base fixture is still set up.
        Window.reset();
        WindowTest::TearDown();
    }
    void Type(int Index, const std::string& Text) { Window->OptionControl(Index)->SetText(Text); }
    // Grey text is how the window marks a value that does not convert, lies outside its range or
    // names a missing file.
    bool Invalid(int Index) const { return Window->OptionControl(Index)->Font().Color == clGrayText; }
    // Shown while the value differs from the default. Not to be called for oResetAll, whose row
    // has no such button.
    bool DefaultShown(int Index) const { return Window->DefaultButton(Index)->Visible(); }
    bool ApplyEnabled() const { return Window->ButtonApply->Enabled(); }

    TOptions Options = FixtureOptions();
    TParams Params = StoredParams();
    // Differs from the stored values in DayCount alone, 7 instead of 30, so that one control tells
    // which template is shown.
    std::vector<TOptionTemplate> Templates{{"Short", [] {
                                                TParams P = StoredParams();
                                                P[oDayCount].Num = 7;
                                                return P;
                                            }()}};
    std::vector<int> Changed;
    TComponentPtr<TfOptions> Window;
};

// The template line takes 36 pixels and each row 32, so the first control is centred at 36 + 16 =
// 52. One pixel of tolerance covers halving an odd height. The button option has no label and no
// Default button; check boxes and combos have no edit button either, because they are changed in
// place.
TEST_F(OptionsWindowTest, OneRowOfControlsPerOption) {
    EXPECT_EQ(Window->Columns(), 1);
    EXPECT_EQ(Window->Rows(), 11);
    for (int I = 0; I < 11; ++I) {
        SCOPED_TRACE(Options[I].Name);
        TControl* Control = Window->OptionControl(I);
        ASSERT_NE(Control, nullptr);
        EXPECT_EQ(Control->Name(), Options[I].Name);
        EXPECT_EQ(Control->Tag, I);
        const bool Button = Options[I].Typ == vsButton;
        EXPECT_EQ(Window->OptionLabel(I) == nullptr, Button);
        EXPECT_EQ(Window->DefaultButton(I) == nullptr, Button);
        const bool Dots = Options[I].Typ != vsCheck && Options[I].Typ != vsCombo && !Button;
        EXPECT_EQ(Window->EditButton(I) != nullptr, Dots);
        // Rows are 32 pixels apart under the template line.
        EXPECT_NEAR(Control->Top() + Control->Height() / 2, 36 + 32 * I + 16, 1);
        if (!Button) {
            EXPECT_LE(Window->OptionLabel(I)->Left() + Window->OptionLabel(I)->Width(), Control->Left());
        }
    }
    // Captions are made from the option names by a space before each inner capital; a button also
    // gets the & for its access key.
    EXPECT_EQ(Window->OptionLabel(oDayCount)->Caption(), "Day Count");
    EXPECT_EQ(Window->OptionControl(oResetAll)->Caption(), "&Reset All");
    EXPECT_EQ(Window->ClientHeight(), 11 * 32 + Window->ButtonOk->Height() + 36 + 24);
    EXPECT_EQ(Window->ComboBoxTemplate->Items(), (std::vector<std::string>{"Previous", "Default", "Short"}));
}

// If a value lost something on its way to text and back, Apply would be enabled here without any
// typing.
TEST_F(OptionsWindowTest, ShownValuesReadBackUnchangedAndMarkTheChangedFromDefault) {
    // Every style's text form reads back as the stored value: nothing to apply.
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(Window->OptionControl(oDayCount)->Text(), "30");
    // Formatted by the same routine as the window uses, since the text depends on the locale.
    EXPECT_EQ(Window->OptionControl(oInterval)->Text(), DurationToText(90500, 1, 3, false, ofLocale));
    EXPECT_EQ(Window->OptionControl(oBackColor)->Text(), "clBlue");
    for (int I = 0; I < 11; ++I) {
        EXPECT_TRUE(I == oResetAll || DefaultShown(I)) << Options[I].Name;
    }
    EXPECT_TRUE(Invalid(oLogFile));
    EXPECT_FALSE(Invalid(oDataFolder));
}

// Three separate states are checked. The text may be invalid (400 is above 365, and 1/0 has no
// value), it may equal the default (2*7 = 14 hides the Default button), and it may equal the
// stored value (60/2 = 30 disables Apply). The comparison uses the result, not the text typed.
TEST_F(OptionsWindowTest, NumbersAreTypedAsExpressionsAndCheckedAsTyped) {
    Type(oDayCount, "2*7");
    EXPECT_FALSE(Invalid(oDayCount));
    EXPECT_EQ(Window->OptionControl(oDayCount)->Hint(), "Default: 14 [0..365]");
    EXPECT_FALSE(DefaultShown(oDayCount));
    EXPECT_TRUE(ApplyEnabled());

    Type(oDayCount, "400");
    EXPECT_TRUE(Invalid(oDayCount));
    EXPECT_NE(Window->OptionControl(oDayCount)->Hint().find("365"), std::string::npos);
    EXPECT_EQ(Window->OptionControl(oDayCount)->Hint().find("Default:"), std::string::npos);

    Type(oDayCount, "1/0");
    EXPECT_TRUE(Invalid(oDayCount));

    Type(oDayCount, "60/2");
    EXPECT_FALSE(Invalid(oDayCount));
    EXPECT_FALSE(ApplyEnabled());

    Type(oRatio, "5/2");
    EXPECT_FALSE(ApplyEnabled());
    Type(oRatio, "3/4");
    EXPECT_TRUE(ApplyEnabled());

    Type(oBackColor, "no colour");
    EXPECT_TRUE(Invalid(oBackColor));
    // The hexadecimal form of clRed, the default, so the Default button has to disappear.
    Type(oBackColor, "$000000FF");
    EXPECT_FALSE(Invalid(oBackColor));
    EXPECT_FALSE(DefaultShown(oBackColor));
}

// Changes are reported in option order, not in the order of editing: ShowSplash is changed last
// here and comes first in the list.
TEST_F(OptionsWindowTest, ApplyAndOkStoreOnlyTheChangedValues) {
    Type(oDayCount, "100+1");
    Type(oUserName, "bob");
    Type(oBackColor, "nonsense");
    static_cast<TCheckBox*>(Window->OptionControl(oShowSplash))->SetChecked(true);
    Window->ButtonApply->Click();
    EXPECT_EQ(Changed, (std::vector<int>{oShowSplash, oDayCount, oUserName}));
    EXPECT_EQ(Params[oDayCount].Num, 101);
    EXPECT_EQ(Params[oUserName].Str, "bob");
    // A checked box is stored as -1, although the default in the options is 1.
    EXPECT_EQ(Params[oShowSplash].Num, -1);
    // A colour that does not convert keeps the previous one.
    EXPECT_EQ(Params[oBackColor].Num, clBlue);
    EXPECT_FALSE(ApplyEnabled());

    Changed.clear();
    // Two minutes, stored as 120000 milliseconds. The list was cleared above, so OK must report
    // this option and none of those already applied.
    Type(oInterval, "2:00");
    Window->ButtonOkClick(Window->ButtonOk);
    EXPECT_EQ(Changed, (std::vector<int>{oInterval}));
    EXPECT_EQ(Params[oInterval].Num, 120000);
}

// Choosing an entry only fills the controls. Params and Changed must stay as they were, and going
// back to "Previous" shows the stored values again, which disables Apply.
TEST_F(OptionsWindowTest, TemplatesAndDefaultsAreShownWithoutApplying) {
    const TParams Before = Params;
    Window->ComboBoxTemplate->SetItemIndex(1);
    // The handler is called directly, so this test does not depend on the box raising its change
    // event; the keyboard test below goes the whole way.
    Window->ComboBoxTemplateChange(Window->ComboBoxTemplate);
    EXPECT_EQ(Window->OptionControl(oDayCount)->Text(), "14");
    EXPECT_EQ(Window->OptionControl(oUserName)->Text(), "guest");
    EXPECT_EQ(static_cast<TComboBox*>(Window->OptionControl(oQuality))->ItemIndex(), 1);
    for (int I = 0; I < 11; ++I) {
        EXPECT_TRUE(I == oResetAll || !DefaultShown(I)) << Options[I].Name;
    }
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(Params[oDayCount].Num, Before[oDayCount].Num);
    EXPECT_EQ(Params[oUserName].Str, Before[oUserName].Str);

    Window->ComboBoxTemplate->SetItemIndex(2);
    Window->ComboBoxTemplateChange(Window->ComboBoxTemplate);
    EXPECT_EQ(Window->OptionControl(oDayCount)->Text(), "7");

    Window->ComboBoxTemplate->SetItemIndex(0);
    Window->ComboBoxTemplateChange(Window->ComboBoxTemplate);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(Changed.empty());
}

// The template is chosen from the keyboard as on the desktop: Alt+Down drops
// the list under the box with the current template selected, Down and Enter
// pick the next; the keys come through the window system.
TEST_F(OptionsWindowTest, TheTemplateIsChosenFromTheKeyboard) {
    TComboBox& Combo = *Window->ComboBoxTemplate;
    Combo.SetFocus();
    // Keys arrive through the window system at some later time, so messages are processed until
    // the condition holds or five seconds pass. The condition is tested once more at the end, so
    // success at the last moment still counts.
    auto RunUntil = [](const std::function<bool()>& Done) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Done() && std::chrono::steady_clock::now() < Deadline) {
            Application().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Done();
    };
    ASSERT_EQ(Combo.ItemIndex(), 0);
    QueueWindowKey(Combo, VK_DOWN, ssAlt);
    ASSERT_TRUE(RunUntil([&] { return Combo.DroppedDown(); }));
    EXPECT_EQ(Combo.DroppedItemIndex(), 0);
    const TPoint Origin = Combo.ClientToScreen({0, 0});
    // The list must start at the lower edge of the box and have its width. Bottom is taken from
    // the list itself, which leaves its height unchecked.
    EXPECT_EQ(Combo.DroppedBounds(),
              (TRect{Origin.X, Origin.Y + Combo.Height(), Origin.X + Combo.Width(), Combo.DroppedBounds().Bottom}));
    QueueWindowKey(Combo, VK_DOWN);
    QueueWindowKey(Combo, VK_RETURN);
    ASSERT_TRUE(RunUntil([&] { return !Combo.DroppedDown(); }));
    EXPECT_EQ(Combo.Text(), "Default");
    EXPECT_EQ(Window->OptionControl(oDayCount)->Text(), "14") << "the template's values are shown";
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_TRUE(Changed.empty());
}

TEST_F(OptionsWindowTest, DefaultButtonShowsTheDefaultAndHides) {
    Window->DefaultButton(oGreeting)->Click();
    EXPECT_EQ(Window->OptionControl(oGreeting)->Text(), "Hello");
    EXPECT_FALSE(DefaultShown(oGreeting));
    EXPECT_TRUE(ApplyEnabled());
    Window->DefaultButton(oQuality)->Click();
    EXPECT_EQ(static_cast<TComboBox*>(Window->OptionControl(oQuality))->ItemIndex(), 1);
    EXPECT_FALSE(DefaultShown(oQuality));
    // An option button reports its index at once, without Apply. The two Default buttons above
    // have reported nothing, so it is the sole entry.
    Window->OptionControl(oResetAll)->Click();
    EXPECT_EQ(Changed, (std::vector<int>{oResetAll}));
}

// The value windows are modal: Click does not return until they close. The call that operates one
// is therefore queued first and runs from that window's message loop. Reversing the order would
// leave the window open with nobody to close it.
TEST_F(OptionsWindowTest, EditButtonsOpenTheValueWindowsOfTheirStyle) {
    QueueMainThreadCall([] {
        if (TfGetInt* W = GetNumberWindow()) {
            // The maximum of DayCount is 365, so the range must have been passed on to the number
            // window.
            W->ButtonMax->Click();
            W->ButtonOk->Click();
        }
    });
    Window->EditButton(oDayCount)->Click();
    EXPECT_EQ(Window->OptionControl(oDayCount)->Text(), "365");

    QueueMainThreadCall([] {
        if (TfGetTime* W = GetTimeWindow()) {
            W->ButtonDef->Click();
            W->ButtonOk->Click();
        }
    });
    Window->EditButton(oInterval)->Click();
    EXPECT_EQ(Window->OptionControl(oInterval)->Text(), DurationToText(60000, 1, 3, false, ofLocale));
    EXPECT_FALSE(DefaultShown(oInterval));
    EXPECT_TRUE(ApplyEnabled());

    QueueMainThreadCall([] {
        if (TfGColor* W = GetColorWindow()) {
            W->PanelDefaultColor->Click();
            W->ButtonOk->Click();
        }
    });
    Window->EditButton(oBackColor)->Click();
    EXPECT_EQ(Window->OptionControl(oBackColor)->Text(), "clRed");
    EXPECT_FALSE(DefaultShown(oBackColor));
}

class OptionsDialogTest : public WindowTest {};

TEST_F(OptionsDialogTest, OkReturnsTrueAndCancelKeepsTheValues) {
    const TOptions Options = FixtureOptions();
    TParams Params = StoredParams();
    // Cancel runs first, while DayCount is still 30, to show that the typed 3*3 is dropped. The
    // second round stores 9 in the same Params.
    for (const bool Ok : {false, true}) {
        QueueMainThreadCall([&] {
            // The dialog creates its own window, so the queued call has to look for it among the
            // open forms.
            for (TForm* F : ScreenForms())
                if (auto* W = dynamic_cast<TfOptions*>(F)) {
                    W->OptionControl(oDayCount)->SetText("3*3");
                    (Ok ? W->ButtonOk : W->ButtonCancel)->Click();
                }
        });
        std::vector<int> Changed;
        const bool Result = ShowOptionsDialog(
            "Test Options", Options, {}, [&](int I) { Changed.push_back(I); }, Params);
        EXPECT_EQ(Result, Ok);
        EXPECT_EQ(Params[oDayCount].Num, Ok ? 9 : 30);
        EXPECT_EQ(Changed, Ok ? std::vector<int>{oDayCount} : std::vector<int>{});
    }
}

// Rows are the count divided by the columns, rounded up: 40 options give 40 div 16 + 1 = 3 columns
// of 14 rows. With room for just 10 rows this becomes 5 columns of 8, but a limit of 3 columns
// wins even though 14 rows do not fit. An empty list still gets one column.
TEST(OptionsLayout, ColumnsFollowTheCountAndTheScreen) {
    struct Case {
        int Count, MaxColumns, RowsAvailable, Columns, Rows;
    } Cases[] = {
        {9, 6, 28, 1, 9},   // one column on a large screen
        {40, 6, 28, 3, 14}, // Count div 16 + 1 columns when they fit
        {40, 6, 10, 5, 8},  // more columns on a low screen
        {40, 3, 10, 3, 14}, // but never more than the screen is wide
        {0, 6, 28, 1, 0},
    };
    for (const Case& C : Cases) {
        const TOptionsLayout L = OptionsLayout(C.Count, C.MaxColumns, C.RowsAvailable);
        EXPECT_EQ(L.Columns, C.Columns) << C.Count << " " << C.RowsAvailable;
        EXPECT_EQ(L.Rows, C.Rows) << C.Count << " " << C.RowsAvailable;
    }
}

TEST(EditOptionValue, ByStyle) {
    TOptions Options = FixtureOptions();
    TParam P;
    // A check option has no dialog: each call flips the value between 0 and -1 and reports a
    // change.
    EXPECT_TRUE(EditOptionValue(Options[oShowSplash], P));
    EXPECT_EQ(P.Num, -1);
    EXPECT_TRUE(EditOptionValue(Options[oShowSplash], P));
    EXPECT_EQ(P.Num, 0);
    EXPECT_TRUE(EditOptionValue(Options[oResetAll], P));
    EXPECT_FALSE(EditOptionValue(Options[oRatio], P));

    // OptionDialogs gives access to one shared set of dialog functions. A copy is kept and put
    // back, also because the function set below refers to local variables of this test.
    const TOptionDialogs Saved = OptionDialogs();
    EXPECT_TRUE(Saved.GetStr);
    std::string Caption;
    OptionDialogs().GetStr = [&](const std::string& C, std::string& Value, const std::string& Default) {
        Caption = C;
        // The default reaches the dialog as its third argument, so "guest!" proves that both the
        // argument and the returned value are passed through.
        Value = Default + "!";
        return true;
    };
    EXPECT_TRUE(EditOptionValue(Options[oUserName], P));
    EXPECT_EQ(Caption, "User Name");
    EXPECT_EQ(P.Str, "guest!");
    // With no dialog set for a style, editing reports that nothing changed instead of calling an
    // empty function.
    OptionDialogs().GetColor = nullptr;
    EXPECT_FALSE(EditOptionValue(Options[oBackColor], P));
    OptionDialogs() = Saved;

    TOption Unknown = Options[oDayCount];
    // A style the editor does not know is an error and throws, unlike the float style above, which
    // just returns false.
    Unknown.Typ = vsUnknown;
    EXPECT_THROW(EditOptionValue(Unknown, P), EOptionError);
}

} // namespace
