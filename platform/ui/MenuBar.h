#pragma once

// The windows that show the menu model: a window's menu bar (a control along
// the top of its form) and the popup windows of menus and submenus. Items of
// an owner-drawn menu are measured and painted by their handlers; the others
// get a plain look. The bevel divides groups of tool buttons made from a menu.

#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"

#include <cstdint>
#include <vector>

enum TBevelShape : std::uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };

// An etched line or frame (shadow and highlight colours), drawn on the parent.
class TBevel : public TControl {
public:
    explicit TBevel(TComponent* owner);

    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape value);

private:
    TBevelShape FShape = bsBox;
};

// The menu bar: the top-level items of a main menu in a row; a click, Alt and
// an item's accelerator, or F10 (for the first) opens its submenu; the
// shortcuts of all items work while the form has the focus.
class TMenuBar : public TWinControl {
public:
    explicit TMenuBar(TComponent* owner);

    TMainMenu* Menu() const { return FMenu; }
    // Sets the menu (not owned) and the bar's height to fit it.
    void SetMenu(TMainMenu* menu);
    // The height that fits the items.
    int BarHeight() const;
    // Where the index-th shown top-level item lies on the bar; empty for none.
    TRect ItemBounds(int index) const;

    // The layer's entries: opens the top-level item's submenu (or clicks a
    // leaf item), from the keyboard with its first item selected; runs the
    // item that has the shortcut, true when there was one.
    void OpenItem(int index, bool byKey = false);
    bool DoShortCut(int shortCut);

private:
    TMainMenu* FMenu = nullptr;
};
