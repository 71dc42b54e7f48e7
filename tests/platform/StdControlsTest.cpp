/*
 * Exercises the standard controls on a real form: text entry and pasting, labels, inherited fonts,
 * parents and coordinates, the drop-down list, the track bar and modal buttons. The fixture makes
 * a form for each test, and Add puts controls on it. Some tests call setters or simulate keys and
 * check at once; others queue window events and must run the message loop through RunUntil until
 * the effect shows. Handlers record what they see, so the tests check how often an event fires as
 * well as the final state. Exceptions thrown in handlers end up in the fixture's Errors list.
 */
#include "platform/ui/StdControls.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/PasswordEdit.h"
#include "tests/support/WindowFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// Runs the loop until the condition holds (five seconds at most).
bool RunUntil(const std::function<bool()>& done) {
    // Each check is asked once: one that reads the screen may see another frame the next time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Asked before the clock is looked at, so a condition that comes true in the last round
        // still counts.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Application().ProcessMessages();
        // Short enough to notice a change soon, and it keeps the loop from taking a whole
        // processor while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class Controls : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Form = MakeForm<TForm>();
    }
    // The form goes while the display it is on is still there.
    void TearDown() override {
        Form.reset();
        WindowTest::TearDown();
    }
    // The form makes the control, so tests hold a plain pointer and never delete it. It must not
    // be used after TearDown has reset the form.
    template <class T> T* Add(int left, int top, int width, int height) {
        T* control = Form->Make<T>();
        control->SetParent(Form.get());
        control->SetBounds(left, top, width, height);
        return control;
    }
    TComponentPtr<TForm> Form;
};

TEST_F(Controls, EditTextFiresChangeLikeTyping) {
    auto* edit = Add<TEdit>(10, 10, 100, 21);
    std::vector<std::string> seen;
    edit->OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, edit);
        seen.push_back(edit->Text());
    };
    edit->SetText("12");
    // The same text again is no change, so "12" appears only once in the list below.
    edit->SetText("12");
    // With the caret at the start, "3" goes before "12" and gives "312"; the backspace then
    // removes that "3" and leaves "12".
    SimulateTyping(*edit, "3");
    SimulateKeyPress(*edit, VK_BACK, 0);
    edit->Clear();
    // A text set by the program puts the caret at its start.
    EXPECT_EQ(seen, (std::vector<std::string>{"12", "312", "12", ""}));
}

// Pastes of texts this program owns on the clipboard and the selection, where no other test's
// window takes a selection away while the loop runs.
class PastedControls : public OnOwnDisplay<Controls> {};

// A pasted text of several lines becomes one line in every single-line entry, its
// lines joined by blanks; a memo keeps its lines.
TEST_F(PastedControls, PastedLineBreaksStayOutOfASingleLineEntry) {
    auto* edit = Add<TEdit>(10, 10, 200, 21);
    auto* password = Add<TEdit>(10, 40, 200, 21);
    // A password entry is set up apart from a plain one, so the paste filter is checked for it
    // too.
    SetPasswordMode(*password, true);
    auto* labeled = Add<TLabeledEdit>(10, 90, 200, 21);
    auto* combo = Add<TComboBox>(10, 120, 200, 21);
    combo->SetItems({"170", "180"});
    auto* memo = Add<TMemo>(10, 150, 200, 80);
    std::vector<std::string> seen;
    // The list needs one element type, hence the cast. The pointer e is captured by value because
    // the loop variable is gone when the handler runs.
    for (TEdit* e : {edit, password, static_cast<TEdit*>(labeled)})
        e->OnChange = [&seen, e](TObject*) { seen.push_back(e->Text()); };
    combo->OnChange = [&seen, combo](TObject*) { seen.push_back(combo->Text()); };
    const struct {
        const char* Kind;
        TWinControl* Entry;
    } Entries[] = {{"edit", edit}, {"password edit", password}, {"labelled edit", labeled}, {"combo box", combo}};
    // A "\r\n" pair counts as one break, and each break gives its own blank. So "a\r\n\r\nb\n\r\n"
    // has two breaks between the letters, which become two blanks, and two at the end, which
    // vanish.
    const struct {
        const char* Pasted;
        const char* Line;
    } Cases[] = {
        // A break between lines becomes one blank, whatever its form; breaks at the end go.
        {"Line one\nLine two", "Line one Line two"},
        {"http://a.example\r\n[fMain]\r\nWidth=1\r\n", "http://a.example [fMain] Width=1"},
        {"170\n", "170"},
        {"a\rb", "a b"},
        {"a\n\nb", "a  b"},
        {"a\r\n\r\nb\n\r\n", "a  b"},
        {"plain", "plain"},
    };
    for (const auto& E : Entries)
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::string(E.Kind) + ": " + C.Pasted);
            E.Entry->SetText("");
            // Emptying the entry may itself fire OnChange, so the record is cleared after it and
            // before the paste.
            seen.clear();
            SetClipboardText(C.Pasted);
            // The clipboard must still hold the breaks; otherwise the check below would pass
            // without the entry filtering anything.
            ASSERT_EQ(ClipboardText(), C.Pasted);
            SimulateKeyPress(*E.Entry, 'V', ssCtrl);
            EXPECT_EQ(E.Entry->Text(), C.Line);
            EXPECT_EQ(seen, (std::vector<std::string>{C.Line})) << "one change, as typing gives";
        }
    SetClipboardText("one\ntwo");
    SimulateKeyPress(*memo, 'V', ssCtrl);
    EXPECT_EQ(memo->Text(), "one\ntwo");
    // The selection, which a middle click pastes, goes through the same filter.
    edit->SetText("");
    SetSelectionText("Line one\r\nLine two");
    // A queued click comes in through the window system, so the form has to be shown; the
    // simulated keys above are sent without that.
    Form->Show();
    QueueWindowClick(*edit, 20, 10, mbMiddle);
    // The selection's text arrives while messages are handled, so the loop has to run until the
    // entry fills.
    EXPECT_TRUE(RunUntil([&] { return !edit->Text().empty(); }));
    EXPECT_EQ(edit->Text(), "Line one Line two");
}

TEST_F(Controls, ExceptionInAHandlerGoesToTheErrorBox) {
    auto* edit = Add<TEdit>(10, 10, 100, 21);
    edit->OnChange = [](TObject*) { throw std::runtime_error("bad input"); };
    // The exception must not leave the setter: code that sets a text does not expect to fail
    // because of a handler.
    EXPECT_NO_THROW(edit->SetText("x"));
    EXPECT_NO_THROW(SimulateTyping(*edit, "y"));
    EXPECT_EQ(Errors, (std::vector<std::string>{"bad input", "bad input"}));
    // The text is changed although the handler threw both times. The "y" stands first because
    // SetText left the caret at the start.
    EXPECT_EQ(edit->Text(), "yx");
}

TEST_F(Controls, SelectionAndLimits) {
    auto* edit = Add<TEdit>(0, 0, 100, 21);
    edit->SetText("abcdef");
    edit->SetSelStart(2);
    edit->SetSelLength(3);
    EXPECT_EQ(edit->SelStart(), 2);
    EXPECT_EQ(edit->SelText(), "cde");
    // From position 2 only four characters are left, so a length of 100 is cut to "cdef".
    edit->SetSelLength(100);
    EXPECT_EQ(edit->SelText(), "cdef");
    // A start below zero is taken as zero.
    edit->SetSelStart(-4);
    EXPECT_EQ(edit->SelStart(), 0);
    edit->SelectAll();
    EXPECT_EQ(edit->SelLength(), 6);
    edit->SetMaxLength(3);
    EXPECT_EQ(edit->MaxLength(), 3);
    edit->SetMaxLength(0);
    EXPECT_EQ(edit->MaxLength(), 0);
    edit->SetReadOnly(true);
    EXPECT_TRUE(edit->ReadOnly());
}

TEST_F(Controls, MemoLines) {
    auto* memo = Add<TMemo>(0, 0, 100, 80);
    memo->SetLines({"one", "", "three"});
    EXPECT_EQ(memo->Text(), "one\n\nthree");
    EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"one", "", "three"}));
    // A break at the end closes the last line and does not open an empty one, while the empty line
    // in the middle above is kept.
    memo->SetText("a\n");
    EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"a"}));
    memo->Clear();
    EXPECT_TRUE(memo->Lines().empty());
}

TEST_F(Controls, LabeledEditPlacesItsLabel) {
    auto* edit = Add<TLabeledEdit>(16, 24, 81, 21);
    TLabel& label = edit->EditLabel();
    label.SetCaption("Height [cm]");
    // The label is a child of the form, beside the edit and not inside it, so its position is in
    // the form's coordinates.
    EXPECT_EQ(label.Parent(), Form.get());
    // Only lower bounds, since the exact size depends on the font in use.
    EXPECT_GT(label.Width(), 40);
    EXPECT_GE(label.Height(), 11);
    struct Case {
        TLabelPosition Position;
        int Left, Top;
    };
    // Measured once the caption is set, because the expected places are worked out from the
    // label's real size.
    const int h = label.Height(), w = label.Width();
    // The gap is 3 on each side, and beside the edit the label is centred on its height. With a
    // label 13 high, above gives 24 - 13 - 3 = 8 for the top, and left or right gives 24 + (21 -
    // 13) / 2 = 28.
    const Case cases[] = {{lpAbove, 16, 24 - h - 3},
                          {lpBelow, 16, 24 + 21 + 3},
                          {lpLeft, 16 - w - 3, 24 + (21 - h) / 2},
                          {lpRight, 16 + 81 + 3, 24 + (21 - h) / 2}};
    for (const Case& c : cases) {
        edit->SetLabelPosition(c.Position);
        EXPECT_EQ(label.Left(), c.Left) << int(c.Position);
        EXPECT_EQ(label.Top(), c.Top) << int(c.Position);
    }
    edit->SetLabelPosition(lpAbove);
    // Moving the edit must carry the label along without the label position being set again.
    edit->SetBounds(50, 60, 81, 21);
    EXPECT_EQ(label.Left(), 50);
    EXPECT_EQ(label.Top(), 60 - h - 3);
    edit->Hide();
    EXPECT_FALSE(label.Visible());
    // A bigger font moves the label up with its new height.
    TFont font = Form->Font();
    font.SetHeight(-20);
    Form->SetFont(font);
    EXPECT_GT(label.Height(), h);
    // The bottom edge keeps its gap of 3 above the edit at 60, so the label grows upwards and does
    // not cover it.
    EXPECT_EQ(label.Top() + label.Height() + 3, 60);
}

TEST_F(Controls, LabelCaptionAndAutoSize) {
    auto* label = Add<TLabel>(0, 0, 10, 10);
    label->SetCaption("&Name");
    const int width = label->Width();
    EXPECT_GT(width, 10);
    // The doubled "&&" stands for one visible ampersand, while the single one marks the access
    // key.
    label->SetCaption("&Name && more");
    EXPECT_GT(label->Width(), width);
    // Switched off before the bounds are set, so that the width of 7 is kept through the longer
    // caption.
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 7, 7);
    label->SetCaption("Longer text");
    EXPECT_EQ(label->Width(), 7);
}

TEST_F(Controls, FontAndColourFollowTheParentUntilSetOwn) {
    auto* edit = Add<TEdit>(0, 0, 50, 21);
    auto* panel = Add<TPanel>(0, 30, 100, 50);
    // Its parent is the panel and not the form, so the form's font has to pass through two levels
    // to reach it.
    auto* inner = panel->Make<TCheckBox>();
    inner->SetParent(panel);
    TFont font = Form->Font();
    font.Name = "Tahoma";
    Form->SetFont(font);
    EXPECT_EQ(edit->Font().Name, "Tahoma");
    EXPECT_EQ(inner->Font().Name, "Tahoma");
    TFont own = edit->Font();
    own.Color = clRed;
    // A font set on the control itself ends the following, even though only its colour differs
    // from the inherited one.
    edit->SetFont(own);
    EXPECT_FALSE(edit->ParentFont());
    font.Name = "Courier New";
    Form->SetFont(font);
    // The edit keeps the name it had when its own font was set, while the check box goes on with
    // the form's.
    EXPECT_EQ(edit->Font().Name, "Tahoma");
    EXPECT_EQ(inner->Font().Name, "Courier New");
    EXPECT_EQ(edit->Color(), clWindow);
    EXPECT_EQ(panel->Color(), clBtnFace);
}

TEST_F(Controls, NestedPanelsPlaceChildrenInWindowCoordinates) {
    auto* outer = Add<TPanel>(10, 20, 200, 100);
    auto* inner = outer->Make<TPanel>();
    inner->SetParent(outer);
    inner->SetBounds(5, 6, 50, 40);
    // The parents' offsets add up: 10 + 5 across and 20 + 6 down.
    EXPECT_EQ(inner->ClientOrigin(), Point(15, 26));
    outer->SetLeft(30);
    EXPECT_EQ(inner->ClientOrigin(), Point(35, 26));
    // Moving the outer panel changes the window position of its child but not the child's own
    // Left, which counts from its parent.
    EXPECT_EQ(inner->Left(), 5);
    EXPECT_EQ(outer->ControlCount(), 1);
    inner->SetParent(Form.get());
    EXPECT_EQ(outer->ControlCount(), 0);
    // The move to the form keeps Left and Top at 5 and 6, now counted from the form, so the
    // control jumps on the screen.
    EXPECT_EQ(inner->ClientOrigin(), Point(5, 6));
}

TEST_F(Controls, DestroyingAParentLeavesChildrenOfOtherOwnersAlive) {
    // Panel and button have no owner, so the test alone decides when each one goes.
    auto panel = std::make_unique<TPanel>(nullptr);
    TButton button(nullptr);
    button.SetParent(panel.get());
    panel.reset();
    // The dying panel must detach its children, or the button would keep a pointer to freed memory
    // and use it at the next SetParent.
    EXPECT_EQ(button.Parent(), nullptr);
    button.SetParent(Form.get());
    EXPECT_EQ(Form->ControlCount(), 1);
}

TEST_F(Controls, CheckBoxClicksOnChange) {
    auto* box = Add<TCheckBox>(0, 0, 97, 17);
    int clicks = 0;
    box->OnClick = [&clicks](TObject*) { ++clicks; };
    box->SetChecked(true);
    box->SetChecked(true);
    EXPECT_TRUE(box->Checked());
    box->SetChecked(false);
    // OnClick fires for a change made by the program too: once for on, not for the repeated on,
    // and once for off.
    EXPECT_EQ(clicks, 2);
}

TEST_F(Controls, ComboBoxItems) {
    auto* combo = Add<TComboBox>(0, 0, 145, 21);
    int changes = 0;
    combo->OnChange = [&changes](TObject*) { ++changes; };
    combo->SetItems({"alpha", "a/b", "R&D", "_x"});
    // Filling the list selects nothing.
    EXPECT_EQ(combo->ItemIndex(), -1);
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "a/b");
    EXPECT_EQ(combo->ItemIndex(), 1);
    // A text equal to an item selects that item, so text and index stay in step from either side.
    combo->SetText("R&D");
    EXPECT_EQ(combo->ItemIndex(), 2);
    // An index past the end empties the text and does not fail.
    combo->SetItemIndex(9);
    EXPECT_EQ(combo->Text(), "");
    combo->AddItem("last");
    EXPECT_EQ(combo->Items().size(), 5u);
    EXPECT_EQ(changes, 0) << "only the user's choice fires OnChange";
    combo->SetStyle(csDropDownList);
    EXPECT_EQ(combo->Style(), csDropDownList);
}

// The list drops from the keyboard under the line and as wide as the box, the
// current item selected; the arrows move the selection, Enter picks, Escape
// closes without a change. The keys come through the window system, and the
// list's rows are read from the screen.
class DroppedLists : public OnOwnDisplay<Controls> {};

TEST_F(DroppedLists, ComboBoxListFromTheKeyboard) {
    Form->SetBounds(200, 150, 320, 240);
    auto* combo = Add<TComboBox>(16, 20, 260, 21);
    combo->SetStyle(csDropDownList);
    combo->SetItems({"Default", "Portable", "Custom"});
    combo->SetItemIndex(1);
    std::vector<std::string> changes;
    combo->OnChange = [&](TObject*) { changes.push_back(combo->Text()); };
    Form->Show();
    combo->SetFocus();
    // Showing and focusing are finished by window events. The rounds let these be handled before
    // the origin is read and the first key is sent.
    for (int i = 0; i < 20; ++i) Application().ProcessMessages();
    const TPoint origin = combo->ClientToScreen({0, 0});

    // Queues a key and waits for the list to be open or closed as asked; false means that the time
    // ran out. It proves something only if the list was in the other state before, since otherwise
    // the condition holds at once.
    auto press = [&](std::uint16_t key, TShiftState shift, bool down) {
        QueueWindowKey(*combo, key, shift);
        return RunUntil([&] { return combo->DroppedDown() == down; });
    };
    const struct {
        const char* Name;
        std::uint16_t Key;
        TShiftState Shift;
    } Openers[] = {{"Alt+Down", VK_DOWN, ssAlt}, {"F4", VK_F4, 0}, {"Down", VK_DOWN, 0}, {"Alt+Up", VK_UP, ssAlt}};
    for (const auto& O : Openers) {
        SCOPED_TRACE(O.Name);
        ASSERT_TRUE(press(O.Key, O.Shift, true)) << "the list did not drop";
        EXPECT_EQ(combo->DroppedItemIndex(), 1) << "the current item is selected";
        const TRect list = combo->DroppedBounds();
        EXPECT_EQ(list.Left, origin.X);
        EXPECT_EQ(list.Top, origin.Y + combo->Height());
        EXPECT_EQ(list.Width(), combo->Width());
        EXPECT_GT(list.Height(), 3 * 10);
        const std::vector<TRect> popups = ShownPopupWindows();
        // The bounds above are the combo box's own account, so they are compared with the popups
        // the window system reports.
        EXPECT_NE(std::find(popups.begin(), popups.end(), list), popups.end()) << "the window system shows it";
        // The selected row is painted in the highlight colour, the others not.
        std::vector<std::uint32_t> pixels;
        const std::uint32_t c = static_cast<std::uint32_t>(ColorToRGB(clHighlight));
        // The colour value holds blue in its high byte and the screen pixels hold red there, so
        // the two are swapped: 0xD77800 becomes 0x0078D7.
        const std::uint32_t highlight = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
        // Leaves out a border of one pixel at top and bottom and divides the rest among the three
        // rows. For a list 47 high, row 1 covers the lines from 16 up to 31. More than half of the
        // pixels must match, which leaves room for the text drawn over the colour.
        auto highlighted = [&](int row) {
            const int top = 1 + row * (list.Height() - 2) / 3, bottom = 1 + (row + 1) * (list.Height() - 2) / 3;
            return std::count(pixels.begin() + std::ptrdiff_t(top * list.Width()),
                              pixels.begin() + std::ptrdiff_t(bottom * list.Width()),
                              highlight) > std::ptrdiff_t((bottom - top) * list.Width() / 2);
        };
        EXPECT_TRUE(RunUntil([&] {
            // The list can be open before its rows are painted, so the screen is read again until
            // row 1 is highlighted. The last read stays in pixels, and the other rows are judged
            // from that same frame.
            pixels = ReadScreenPixels(list);
            return pixels.size() == std::size_t(list.Width()) * std::size_t(list.Height()) && highlighted(1);
        }));
        // Stops here on a short read, because highlighted would otherwise step past the end of the
        // vector.
        ASSERT_EQ(pixels.size(), std::size_t(list.Width()) * std::size_t(list.Height()));
        EXPECT_FALSE(highlighted(0));
        EXPECT_FALSE(highlighted(2));
        ASSERT_TRUE(press(VK_ESCAPE, 0, false));
        EXPECT_EQ(combo->Text(), "Portable");
    }
    // Four openings closed by Escape must leave no change behind.
    EXPECT_TRUE(changes.empty());

    // Down and Enter pick the next item; Up twice and Enter the first.
    ASSERT_TRUE(press(VK_DOWN, ssAlt, true));
    QueueWindowKey(*combo, VK_DOWN);
    // Waits until the move is done, so that Enter picks the row the arrow led to.
    EXPECT_TRUE(RunUntil([&] { return combo->DroppedItemIndex() == 2; }));
    ASSERT_TRUE(press(VK_RETURN, 0, false));
    EXPECT_EQ(combo->Text(), "Custom");
    EXPECT_EQ(combo->ItemIndex(), 2);
    ASSERT_TRUE(press(VK_F4, 0, true));
    EXPECT_EQ(combo->DroppedItemIndex(), 2);
    QueueWindowKey(*combo, VK_UP);
    QueueWindowKey(*combo, VK_UP);
    EXPECT_TRUE(RunUntil([&] { return combo->DroppedItemIndex() == 0; }));
    ASSERT_TRUE(press(VK_RETURN, 0, false));
    EXPECT_EQ(combo->Text(), "Default");
    // One change for each pick, and none for the rows the arrows passed on the way.
    EXPECT_EQ(changes, (std::vector<std::string>{"Custom", "Default"}));
    // The keys go to the line again.
    EXPECT_TRUE(press(VK_DOWN, 0, true));
    EXPECT_EQ(combo->DroppedItemIndex(), 0);
    combo->SetDroppedDown(false);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_TRUE(Errors.empty());
}

// A list longer than DropDownCount shows that many rows and scrolls to its selection.
TEST_F(Controls, ComboBoxListShowsDropDownCountRows) {
    Form->SetBounds(200, 150, 320, 240);
    auto* combo = Add<TComboBox>(16, 20, 200, 21);
    std::vector<std::string> items;
    for (int i = 0; i < 20; ++i) items.push_back("Item " + std::to_string(i));
    combo->SetItems(items);
    // Far enough down that the list has to scroll to show the selected item.
    combo->SetItemIndex(15);
    Form->Show();
    combo->SetFocus();
    for (int i = 0; i < 20; ++i) Application().ProcessMessages();
    QueueWindowKey(*combo, VK_F4);
    ASSERT_TRUE(RunUntil([&] { return combo->DroppedDown(); }));
    // The height with the row count left at its default, which the test takes to be eight.
    const int eight = combo->DroppedBounds().Height();
    EXPECT_EQ(combo->DroppedItemIndex(), 15);
    QueueWindowKey(*combo, VK_ESCAPE);
    ASSERT_TRUE(RunUntil([&] { return !combo->DroppedDown(); }));
    // Changed while the list is closed; the next drop uses it.
    combo->DropDownCount = 4;
    combo->SetDroppedDown(true);
    ASSERT_TRUE(combo->DroppedDown());
    // Both heights include 2 pixels of border, so these come off before halving. With rows 15
    // high, eight give 122 and four give 62, and (122 - 2) / 2 equals 62 - 2.
    EXPECT_EQ(combo->DroppedBounds().Height() - 2, (eight - 2) / 2);
    QueueWindowKey(*combo, VK_END);
    EXPECT_TRUE(RunUntil([&] { return combo->DroppedItemIndex() == 19; }));
    QueueWindowKey(*combo, VK_PRIOR);
    // Page Up moves by one row less than the four shown: 19 - 3 = 16.
    EXPECT_TRUE(RunUntil([&] { return combo->DroppedItemIndex() == 16; }));
    QueueWindowKey(*combo, VK_RETURN);
    ASSERT_TRUE(RunUntil([&] { return !combo->DroppedDown(); }));
    EXPECT_EQ(combo->Text(), "Item 16");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Controls, TrackBarClampsAndReportsMoves) {
    auto* bar = Add<TTrackBar>(0, 0, 150, 45);
    std::vector<int> seen;
    bar->OnChange = [&](TObject*) { seen.push_back(bar->Position()); };
    bar->SetRange(0, 100);
    bar->SetPosition(40);
    bar->SetPosition(40);
    bar->SetPosition(500);
    bar->SetPosition(-3);
    bar->SetRange(10, 20);
    // The second 40 is no move, 500 and -3 are cut to the ends of the range, and the new range
    // from 10 pushes the position up from 0 to 10, which counts as a move as well.
    EXPECT_EQ(seen, (std::vector<int>{40, 100, 0, 10}));
    // A maximum below the minimum of 10 pulls the minimum down with it, and the position follows
    // into the range that is left.
    bar->SetMax(5);
    EXPECT_EQ(bar->Min(), 5);
    EXPECT_EQ(bar->Position(), 5);
}

TEST_F(Controls, ButtonClickSetsTheFormsModalResult) {
    auto* panel = Add<TPanel>(0, 0, 100, 50);
    // The button sits in a panel, so its click has to find the form further up than its direct
    // parent.
    auto* button = panel->Make<TButton>();
    button->SetParent(panel);
    int clicks = 0;
    button->OnClick = [&clicks](TObject*) { ++clicks; };
    button->Click();
    // A button without a modal result of its own runs its handler and leaves the form's result
    // alone.
    EXPECT_EQ(Form->ModalResult, mrNone);
    button->ModalResult = mrOk;
    button->Click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(Form->ModalResult, mrOk);
}

TEST_F(Controls, HintsAndState) {
    auto* edit = Add<TEdit>(0, 0, 50, 21);
    edit->SetHint("line 1\r\nline 2");
    edit->SetShowHint(true);
    // The hint comes back with its line break as it was set; the filter for single-line text does
    // not touch it.
    EXPECT_EQ(edit->Hint(), "line 1\r\nline 2");
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->Enabled());
    edit->Hide();
    EXPECT_FALSE(edit->Visible());
}

} // namespace
