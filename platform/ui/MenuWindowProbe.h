#pragma once

// For tests: what the open menu windows show and the keys they take, as a user sees and presses
// them. In platform_ui_testing, which only the tests link.

#include "platform/os/Geometry.h"
#include "platform/ui/Menu.h"

#include <cstdint>
#include <vector>

// True while a menu window is open; the keys of the open menu (VK_UP,
// VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN, VK_ESCAPE).
bool MenuWindowOpen();
void MenuWindowKey(std::uint16_t key);
// The item under the selection of the innermost open menu, or nullptr.
TMenuItem* MenuWindowSelected();
// The item whose sub-items the innermost open menu shows, or nullptr.
TMenuItem* MenuWindowItems();
// The pixels of the innermost open menu as it paints them (blue in the low
// byte, rows from the top), its size, and the place of each shown item in
// order; empty when no menu is open.
std::vector<std::uint32_t> MenuWindowPixels(int& width, int& height, std::vector<TRect>* rows = nullptr);
