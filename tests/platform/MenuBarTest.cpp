#include "platform/MenuBar.h"

#include "WindowFixture.h"
#include "platform/Form.h"
#include "platform/InputSimulation.h"
#include "platform/Timer.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class MenuWindows : public WindowTest {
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

} // namespace
