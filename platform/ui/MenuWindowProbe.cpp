/*
 * Reports what the active menu session's last window shows, taking that window as the innermost
 * open menu. Keys go to the session as a whole, and with no session they are dropped.
 */
#include "platform/ui/MenuWindowProbe.h"

#include "platform/ui/MenuWindows.h"

using namespace menu_windows;

namespace {

MenuWindow* Innermost() {
    TMenuSession* session = ActiveSession();
    return !session || session->Windows.empty() ? nullptr : session->Windows.back().get();
}

} // namespace

bool MenuWindowOpen() {
    return ActiveSession() != nullptr;
}

void MenuWindowKey(std::uint16_t key) {
    if (TMenuSession* session = ActiveSession()) SessionKey(*session, key);
}

TMenuItem* MenuWindowItems() {
    const MenuWindow* window = Innermost();
    return window ? window->Items() : nullptr;
}

TMenuItem* MenuWindowSelected() {
    const MenuWindow* window = Innermost();
    // Selected is negative while no row is selected, so it is tested before it serves as an index.
    return !window || window->Selected < 0 ? nullptr : window->Rows[std::size_t(window->Selected)].Item;
}

std::vector<std::uint32_t> MenuWindowPixels(int& width, int& height, std::vector<TRect>* rows) {
    width = height = 0;
    MenuWindow* window = Innermost();
    if (!window) return {};
    // Paint returns a reference to the window's own buffer; this copy keeps its pixels when the
    // window paints again or closes.
    std::vector<std::uint32_t> pixels = window->Paint();
    width = window->Place().Width();
    height = window->Place().Height();
    if (rows) {
        rows->clear();
        for (const TRow& row : window->Rows) rows->push_back(row.R);
    }
    return pixels;
}
