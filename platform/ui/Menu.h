#pragma once

// The menu item model: a tree of items with caption ("&" marks the
// accelerator), check mark, state, picture, owner-draw handlers and
// sub-items, and the menus that hold such a tree (a main menu for a window's
// menu bar, a popup menu).

#include "platform/os/Geometry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Component.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMenu;

// A menu item's picture: pixels as 32-bit values with blue in the low byte,
// green, red, and a fourth byte; rows from the top.
struct TMenuPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
    // Pixels of TransparentColor are not drawn when Transparent is set.
    bool Transparent = false;
    TColor TransparentColor = clNone;
    bool Empty() const { return Width <= 0 || Height <= 0; }
};

// Pictures of one size that menu items show by their ImageIndex.
class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* owner) : TComponent(owner) {}
    int Width = 16;
    int Height = 16;
    // The new picture's index.
    int Add(TMenuPicture picture) {
        FImages.push_back(std::move(picture));
        return Count() - 1;
    }
    int Count() const { return static_cast<int>(FImages.size()); }
    const TMenuPicture& Items(int index) const { return FImages.at(static_cast<std::size_t>(index)); }

private:
    std::vector<TMenuPicture> FImages;
};

// The state bits of an owner-drawn menu item.
using TMenuDrawState = std::uint32_t;
constexpr TMenuDrawState odSelected = 0x1;
constexpr TMenuDrawState odDisabled = 0x4;
constexpr TMenuDrawState odInactive = 0x80;

// Where an owner-drawn item is painted: the canvas of the menu's pixels and
// the pixels themselves (blue, green, red, x; rows from TopRow by Stride bytes).
struct TMenuSurface {
    TCanvas* Canvas = nullptr;
    void* TopRow = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
};

// A command that several entry points share (menu items, a shortcut key, a
// tool button), as the component library's action object: it has one enabled
// state, computed by OnUpdate each time an entry point asks, so that no entry
// point can act on a state another one left behind.
class TAction : public TComponent {
public:
    explicit TAction(TComponent* owner) : TComponent(owner) {}
    TNotifyEvent OnExecute;
    // Whether the command may run now; none: always.
    std::function<bool()> OnUpdate;
    bool Enabled() const { return !OnUpdate || OnUpdate(); }
    // Runs the command when it is enabled now; true when it ran.
    bool Execute(TObject* sender);
};

using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas& ACanvas, int& Width, int& Height)>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject* Sender, TMenuSurface& ACanvas, const TRect& ARect, TMenuDrawState State)>;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    std::string Caption;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
    bool RadioItem = false;
    bool Default = false;
    int GroupIndex = 0;
    // Key code and shift state as the component library packs them (0: none).
    int ShortCut = 0;
    std::string Hint;
    TNotifyEvent OnClick;
    // The picture shown before the caption; empty for none.
    TMenuPicture Bitmap;
    // The picture's index in the menu's image list; -1 for none.
    int ImageIndex = -1;
    // Owner drawing: the item's size and its painting, used while its menu
    // is owner-drawn.
    TMenuMeasureItemEvent OnMeasureItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

    TMenuItem* Parent() const { return FParent; }
    // The menu whose tree holds the item; nullptr for a free tree.
    TMenu* GetParentMenu() const;
    bool IsLine() const { return Caption == "-"; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
    int IndexOf(const TMenuItem* item) const;

    // Takes the item over (from another parent too) at the end or at index.
    TMenuItem* Add(std::unique_ptr<TMenuItem> item);
    TMenuItem* Insert(int index, std::unique_ptr<TMenuItem> item);
    // A new item owned by this item's owner.
    TMenuItem* Add(const std::string& caption);
    // Hands the item back to the caller; nullptr when it is not a sub-item.
    std::unique_ptr<TMenuItem> Remove(TMenuItem* item);
    void Delete(int index);
    void Clear();

    // The sub-item with that caption, "&" ignored; nullptr when none.
    TMenuItem* Find(const std::string& caption) const;

    // The caption as the menu shows it: one without an accelerator gets the
    // first letter or digit that no shown sibling's accelerator takes, as the
    // desktop's menus give it by default ("File" shows as "&File").
    std::string ShownCaption() const;
    // The upper-case accelerator of the shown caption; 0 for none.
    char Accelerator() const;

    // The item's command: while set, the item is enabled exactly when the
    // action is (its Enabled field only mirrors it, see UpdateActionLinks) and
    // a click executes the action. Not owned.
    TAction* Action = nullptr;
    void SetAction(TAction* action);
    // Whether the item can be chosen now: its action's state, else Enabled.
    bool IsEnabled() const { return Action ? Action->Enabled() : Enabled; }

    // Fires OnClick when enabled; a radio item checks itself and unchecks its group.
    void Click();

private:
    friend class TMenu;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr;
    std::vector<std::unique_ptr<TMenuItem>> FItems;
};

// A menu: the root item of a tree (its Items) and how the tree is drawn.
class TMenu : public TComponent {
public:
    ~TMenu() override;

    TMenuItem* Items() const { return FItems.get(); }
    // The items are measured and drawn by their handlers.
    bool OwnerDraw = false;
    // The pictures of the items' ImageIndex; not owned.
    TImageList* Images = nullptr;
    virtual bool IsPopup() const = 0;

protected:
    explicit TMenu(TComponent* owner);

private:
    std::unique_ptr<TMenuItem> FItems;
};

// The menu bar of a window.
class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
    bool IsPopup() const override { return false; }
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
    bool IsPopup() const override { return true; }
    // Runs when the menu is about to show.
    TNotifyEvent OnPopup;
    // Shows the menu with its top-left at the screen point and waits until an
    // item is chosen (then clicked) or the menu is dismissed. The windows are
    // those of MenuBar.cpp.
    void Popup(int X, int Y);
};

// Copies the state of every linked action in the tree into its item's Enabled
// field, for code that reads the field.
void UpdateActionLinks(TMenuItem* items);

// The text of a shortcut value (key code in the low byte, Shift $2000, Ctrl
// $4000, Alt $8000): "Ctrl+O", "Shift+Ctrl+F5"; "" for 0.
std::string ShortCutToText(int ShortCut);

// The caption without its "&" marks ("&&" keeps one "&").
std::string StripHotkey(const std::string& caption);
// The upper-case character after the caption's first single "&"; 0 for none.
char HotkeyOf(const std::string& caption);
