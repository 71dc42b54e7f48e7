#include "platform/ui/MenuBar.h"

#include "platform/ui/Form.h"
#include "platform/ui/InputSimulation.h"
#include "platform/ui/MenuWindowProbe.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Timer.h"
#include "tests/support/WindowFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The menus' windows are read back from the screen.
class MenuWindows : public OnOwnDisplay<WindowTest> {
protected:
    TMenuItem* Add(TMenuItem* parent, const std::string& caption) {
        TMenuItem* item = parent->Add(caption);
        item->OnClick = [this, caption](TObject*) { Clicked.push_back(caption); };
        return item;
    }
    // Runs the keys in the open popup, then lets it go on.
    void Keys(std::vector<std::uint16_t> keys) {
        QueueMainThreadCall([this, keys] {
            WasOpen = MenuWindowOpen();
            for (std::uint16_t key : keys) MenuWindowKey(key);
            Selected = MenuWindowSelected();
            // Whatever the keys left open goes away.
            for (int i = 0; i < 3; ++i) MenuWindowKey(VK_ESCAPE);
        });
    }
    TComponent Owner{nullptr};
    std::vector<std::string> Clicked;
    bool WasOpen = false;
    TMenuItem* Selected = nullptr;
};

TEST_F(MenuWindows, PopupChoosesByKeysSkippingLinesAndDisabledItems) {
    TPopupMenu popup(&Owner);
    int popups = 0;
    popup.OnPopup = [&](TObject*) { ++popups; };
    Add(popup.Items(), "&First");
    Add(popup.Items(), "-");
    Add(popup.Items(), "&Second");
    Add(popup.Items(), "Hidden")->Visible = false;
    Add(popup.Items(), "Off")->Enabled = false;

    Keys({VK_DOWN, VK_DOWN, VK_RETURN});
    popup.Popup(100, 100);
    EXPECT_TRUE(WasOpen);
    EXPECT_FALSE(MenuWindowOpen());
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Clicked, (std::vector<std::string>{"&Second"}));

    Keys({VK_UP, VK_RETURN, VK_ESCAPE});
    popup.Popup(100, 100);
    EXPECT_EQ(Clicked.size(), 1u) << "a disabled item is not chosen; Escape closes";

    Keys({VK_ESCAPE});
    popup.Popup(100, 100);
    EXPECT_EQ(Clicked.size(), 1u);
}

TEST_F(MenuWindows, SubmenusOpenToTheRight) {
    TPopupMenu popup(&Owner);
    TMenuItem* more = Add(popup.Items(), "More");
    Add(more, "Inner one");
    Add(more, "Inner two");
    Keys({VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN});
    popup.Popup(50, 50);
    EXPECT_EQ(Clicked, (std::vector<std::string>{"Inner two"}));

    Keys({VK_DOWN, VK_RIGHT, VK_LEFT});
    popup.Popup(50, 50);
    EXPECT_EQ(Selected, more) << "back in the first menu";
    EXPECT_EQ(Clicked.size(), 1u);
}

TEST_F(MenuWindows, BarRunsShortcutsAndLeafItems) {
    auto form = MakeForm<TForm>();
    TMainMenu* menu = form->Make<TMainMenu>();
    TMenuBar* bar = form->Make<TMenuBar>();
    bar->SetParent(form.get());
    TMenuItem* file = Add(menu->Items(), "&File");
    TMenuItem* open = Add(file, "&Open");
    open->ShortCut = 0x4000 | 'O';
    TMenuItem* off = Add(file, "Off");
    off->ShortCut = 0x4000 | 'P';
    off->Enabled = false;
    Add(menu->Items(), "&Leaf");
    bar->SetMenu(menu);
    EXPECT_GT(bar->Height(), 10);

    EXPECT_TRUE(bar->DoShortCut(0x4000 | 'O'));
    EXPECT_FALSE(bar->DoShortCut(0x4000 | 'P'));
    EXPECT_FALSE(bar->DoShortCut('O'));
    bar->OpenItem(1);
    EXPECT_EQ(Clicked, (std::vector<std::string>{"&Open", "&Leaf"}));

    form->Show();
    Keys({VK_DOWN, VK_RETURN});
    bar->OpenItem(0);
    EXPECT_EQ(Clicked, (std::vector<std::string>{"&Open", "&Leaf", "&File", "&Open"}))
        << "the parent's click comes before its submenu";

    // Left and Right go on to the next menu of the bar, wrapping round; a
    // timer plays the keys, as each menu runs a loop of its own.
    TMenuItem* edit = Add(menu->Items(), "&Edit");
    Add(edit, "&Copy");
    std::vector<std::pair<TMenuItem*, std::uint16_t>> script;
    TTimer timer(&Owner);
    timer.SetInterval(20);
    timer.OnTimer = [&](TObject*) {
        if (!script.empty() && MenuWindowItems() == script.front().first) {
            MenuWindowKey(script.front().second);
            script.erase(script.begin());
        }
    };
    Clicked.clear();
    script = {{file, VK_RIGHT}, {edit, VK_RIGHT}, {file, VK_LEFT}, {edit, VK_DOWN}, {edit, VK_RETURN}};
    bar->OpenItem(0);
    EXPECT_TRUE(script.empty());
    EXPECT_EQ(Clicked, (std::vector<std::string>{"&File", "&Edit", "&File", "&Edit", "&Copy"}))
        << "Right from Edit skips the leaf item and wraps round to File";
}

TEST_F(MenuWindows, PressOnAnotherTitleOpensItsMenu) {
    auto form = MakeForm<TForm>();
    TMainMenu* menu = form->Make<TMainMenu>();
    TMenuBar* bar = form->Make<TMenuBar>();
    bar->SetParent(form.get());
    TMenuItem* file = Add(menu->Items(), "&File");
    Add(file, "&Open");
    TMenuItem* edit = Add(menu->Items(), "&Edit");
    Add(edit, "&Copy");
    bar->SetMenu(menu);
    form->SetBounds(200, 200, 300, 100);
    form->Show();
    const TRect fileTitle = bar->ItemBounds(0), editTitle = bar->ItemBounds(1);
    ASSERT_GT(editTitle.Left, fileTitle.Left);

    // The presses go through the window system, as the user's do.
    struct TStep {
        TMenuItem* Open;
        std::function<void()> Act;
    };
    std::vector<TStep> script;
    TTimer timer(&Owner);
    timer.SetInterval(20);
    timer.OnTimer = [&](TObject*) {
        if (!script.empty() && MenuWindowItems() == script.front().Open) {
            auto act = script.front().Act;
            script.erase(script.begin());
            act();
        }
    };
    auto pressOn = [&](const TRect& title) {
        return [&, title] { QueueWindowClick(*bar, title.Left + title.Width() / 2, title.Top + title.Height() / 2); };
    };
    script = {{file, pressOn(editTitle)}, {edit, [] {
                                               MenuWindowKey(VK_DOWN);
                                               MenuWindowKey(VK_RETURN);
                                           }}};
    bar->OpenItem(0);
    EXPECT_TRUE(script.empty()) << "the Edit menu did not open";
    EXPECT_EQ(Clicked, (std::vector<std::string>{"&File", "&Edit", "&Copy"}));

    // A press on the open menu's own title closes it.
    Clicked.clear();
    script = {{file, pressOn(fileTitle)}};
    bar->OpenItem(0);
    EXPECT_TRUE(script.empty());
    EXPECT_FALSE(MenuWindowOpen());
    EXPECT_EQ(Clicked, (std::vector<std::string>{"&File"}));
}

// The keys come through the window system to a form whose focus is in an
// edit, as the user's do: F10 opens the first menu of the bar, Alt and a
// caption's accelerator (given to captions without one) the menu of that
// item, and a letter in an open menu chooses its item.
TEST_F(MenuWindows, F10AndAltLettersOpenTheBarsMenus) {
    auto form = MakeForm<TForm>();
    form->SetBounds(150, 150, 320, 160);
    TMainMenu* menu = form->Make<TMainMenu>();
    TMenuBar* bar = form->Make<TMenuBar>();
    bar->SetParent(form.get());
    auto* edit = form->Make<TEdit>();
    edit->SetParent(form.get());
    edit->SetBounds(10, 60, 120, 21);
    TMenuItem* file = Add(menu->Items(), "File");
    TMenuItem* open = Add(file, "Open");
    Add(file, "Close");
    TMenuItem* options = Add(menu->Items(), "Options");
    TMenuItem* global = Add(options, "Global Options...");
    TMenuItem* help = Add(menu->Items(), "Help");
    Add(help, "Web Homepage");
    Add(help, "About...");
    bar->SetMenu(menu);
    bar->SetBounds(0, 0, 320, bar->BarHeight());
    form->Show();
    edit->SetFocus();
    for (int i = 0; i < 20; ++i) Application().ProcessMessages();

    // Each step waits for the menu it names to be open (nullptr: none), notes
    // what the screen shows, and sends the next key.
    struct TStep {
        TMenuItem* Open;
        std::uint16_t Key;
        TShiftState Shift;
    };
    std::vector<TStep> script;
    std::vector<TMenuItem*> selected;
    std::vector<std::vector<TRect>> popups;
    std::vector<std::uint32_t> menuPixels;
    const std::uint32_t menuColor = static_cast<std::uint32_t>(ColorToRGB(clMenu));
    const std::uint32_t menuPixel = ((menuColor & 0xFF) << 16) | (menuColor & 0xFF00) | ((menuColor >> 16) & 0xFF);
    auto painted = [&] {
        return !menuPixels.empty() &&
               std::count(menuPixels.begin(), menuPixels.end(), menuPixel) > std::ptrdiff_t(menuPixels.size() / 3);
    };
    TTimer timer(&Owner);
    timer.SetInterval(20);
    timer.OnTimer = [&](TObject*) {
        if (script.empty() || MenuWindowItems() != script.front().Open) return;
        // The first menu is looked at once the window system shows it painted: mapped, its
        // window may still wait for the loop to paint it.
        if (script.front().Open && popups.empty()) {
            const std::vector<TRect> shown = ShownPopupWindows();
            if (shown.size() == 1) menuPixels = ReadScreenPixels(shown[0]);
            if (shown.size() == 1 && !painted()) return;
        }
        if (script.front().Open) {
            selected.push_back(MenuWindowSelected());
            popups.push_back(ShownPopupWindows());
        }
        const TStep step = script.front();
        script.erase(script.begin());
        QueueWindowKey(*form, step.Key, step.Shift);
    };
    script = {{nullptr, VK_F10, 0},    {file, VK_ESCAPE, 0},  {nullptr, 'O', ssAlt},
              {options, VK_ESCAPE, 0}, {nullptr, 'H', ssAlt}, {help, 'A', 0},
              {nullptr, 'F', ssAlt},   {file, 'H', ssAlt},    {help, VK_ESCAPE, 0}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!script.empty() || MenuWindowOpen()) && std::chrono::steady_clock::now() < deadline) {
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(painted()) << "the menu is painted on the screen";
    ASSERT_TRUE(script.empty()) << script.size() << " steps left: a key did not open its menu";
    EXPECT_EQ(Clicked, (std::vector<std::string>{"File", "Options", "Help", "About...", "File", "Help"}))
        << "each menu opened (its parent's click), and A chose About...";
    // Opened from the keyboard, a menu has its first item selected.
    EXPECT_EQ(selected, (std::vector<TMenuItem*>{open, global, help->Items(0), open, help->Items(0)}));
    // The open menu is a window of its own on the screen, under its title.
    ASSERT_EQ(popups.size(), 5u);
    for (const auto& shown : popups) EXPECT_EQ(shown.size(), 1u);
    const TPoint barOrigin = bar->ClientToScreen({0, 0});
    const TRect first = popups[0].empty() ? TRect{} : popups[0][0];
    EXPECT_EQ(first.Left, barOrigin.X + bar->ItemBounds(0).Left);
    EXPECT_EQ(first.Top, barOrigin.Y + bar->Height());
    EXPECT_TRUE(Errors.empty());
}

// The accelerator shows as an underline: two bar titles of the same caption
// differ only by it when the second has no free letter left.
TEST_F(MenuWindows, TheAcceleratorIsUnderlined) {
    auto form = MakeForm<TForm>();
    form->SetBounds(150, 150, 320, 60);
    TMainMenu* menu = form->Make<TMainMenu>();
    TMenuBar* bar = form->Make<TMenuBar>();
    bar->SetParent(form.get());
    for (int i = 0; i < 3; ++i) Add(menu->Items(), "mm");
    bar->SetMenu(menu);
    bar->SetBounds(0, 0, 320, bar->BarHeight());
    ASSERT_EQ(menu->Items()->Items(0)->ShownCaption(), "&mm");
    ASSERT_EQ(menu->Items()->Items(1)->ShownCaption(), "mm");
    form->Show();
    for (int i = 0; i < 20; ++i) Application().ProcessMessages();
    // The first read has the window drawn once more, into its own copy.
    ReadShownPixels(*form);
    for (int i = 0; i < 20; ++i) Application().ProcessMessages();
    const int width = form->ClientWidth();
    const std::vector<std::uint32_t> pixels = ReadShownPixels(*form);
    ASSERT_EQ(pixels.size(), std::size_t(width) * std::size_t(form->ClientHeight()));
    const TRect a = bar->ItemBounds(0), b = bar->ItemBounds(1);
    ASSERT_EQ(a.Width(), b.Width());
    auto dark = [&](int x, int y) {
        const std::uint32_t c = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        return ((c >> 16) & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100;
    };
    // Rows where the underlined title has a run of ink that the other lacks.
    int underlineRows = 0;
    for (int y = 0; y < bar->Height(); ++y) {
        int extra = 0;
        for (int x = 0; x < a.Width(); ++x) extra += dark(a.Left + x, y) && !dark(b.Left + x, y);
        if (extra >= 4) ++underlineRows;
    }
    EXPECT_GE(underlineRows, 1) << "no underline under the first m";
    EXPECT_LE(underlineRows, 2);
}

} // namespace
