#pragma once

// The library's own look of menus and a few menu services: owner drawing of
// main and popup menus through one shared back buffer (gradients from the
// menu colour, an etched separator, pictures from the "Graphics/Images"
// folder by the item's name, check and radio signs, a text shadow, the
// shortcut at the right edge), copies of a menu's items kept in step under
// another item, and tool buttons made from a menu's leaf items.

#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"

#include <string>
#include <string_view>

// For a menu: sets its OwnerDraw and works on its items; for a menu item: on
// its sub-items; anything else is ignored. Every item below gets the unit's
// measure and draw handlers (except the top-level items of a main menu) and,
// when it has no picture, one loaded by its name without trailing digits.
void OwnerDrawMenu(TComponent* Menu);

// The first existing Folder + Name + ".png", shortening Name before its last
// capital letter after each miss ("ViewLogFile", "ViewLog", "View"); "" when
// none is found.
std::string FindImageFile(std::string_view Name, const std::string& Folder);
// The picture for the name from the "Images" folder under the "Graphics"
// folder, shaded when it has fewer than 16 colours, as 16 x 16; a missing or
// unreadable file leaves Bitmap as it was and gives false.
bool LoadMenuImage(TMenuPicture& Bitmap, std::string_view Name);

// Copies of Source's items (a menu or an item) added to Dest (a menu or an
// item), named after the source with "1" appended; their captions and states
// come from SyncMenuItems.
void CopyMenuItems(const TComponent* Source, TComponent* Dest);
// Caption, Checked, Enabled and Visible from Source's items to Dest's, the
// lists aligned at their ends, recursing into items with sub-items.
void SyncMenuItems(const TMenuItem* Source, TMenuItem* Dest);

// 22 x 22 owner-drawn buttons on Parent for the leaf items of Menu (a menu or
// an item) that have a name, a click handler and a picture; a bevel after
// each group of them. Buttons and bevels are placed in a row from the left.
void MenuToToolButtons(TComponent* Menu, TWinControl* Parent);

// The owner-draw handlers.
void MeasureMenuItem(TMenuItem* Item, TCanvas& ACanvas, int& Width, int& Height);
void DrawMenuItem(TMenuItem* Item, TMenuSurface& ACanvas, const TRect& ARect, TMenuDrawState State);
