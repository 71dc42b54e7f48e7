#pragma once

// The popup windows of an open menu, shared by the menu bar that runs them and the tests' probe
// (platform_ui_testing) that looks into them (not for use outside platform/).

#include "platform/ui/Canvas.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PaintWindow.h"

#include <FL/Fl_Menu_Window.H>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace menu_windows {

// A pixel buffer with a canvas on it, the size of one menu window.
struct TPixels {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Data;
    TCanvas Canvas;

    void SetSize(int width, int height) {
        Width = std::max(width, 1);
        Height = std::max(height, 1);
        Data.assign(std::size_t(Width) * std::size_t(Height), 0);
        Canvas.Bind(Data.data(), Width * 4, Width, Height);
    }
    TMenuSurface Surface() { return {&Canvas, Data.data(), std::ptrdiff_t(Width) * 4, Width, Height}; }
    void Fill(const TRect& r, TColor color) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(ColorToRGB(color));
        const std::uint32_t pixel = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, Height); ++y)
            for (int x = std::max(r.Left, 0); x < std::min(r.Right, Width); ++x)
                Data[std::size_t(y) * std::size_t(Width) + std::size_t(x)] = pixel;
    }
    // At the widget's top-left corner, in the window's pixels.
    void Show(int x, int y) const {
        DrawPixels(TDeviceContext{x, y}, 0, 0, Data.data(), Width * 4, Width, Height, false);
    }
};

class MenuWindow;

struct TMenuSession {
    std::vector<std::unique_ptr<MenuWindow>> Windows;
    bool OwnerDraw = false;
    TMenuItem* Chosen = nullptr;
    bool Done = false;
    // For a menu of the bar: the bar item under a screen point (-1 for none),
    // the item whose menu this is, and the one to go on with when it ends.
    std::function<int(int X, int Y)> BarItemAt;
    int BarIndex = -1;
    int NextBarIndex = -1;
    bool MoveOn = false;
    // +1 or -1 for a move by key (items without a menu are passed over), 0 by the pointer.
    int MoveStep = 0;
    // The accelerators of the bar's items, in the order of BarItemAt's indexes.
    std::string BarKeys;
    // Opened from the keyboard: the first item is selected at once.
    bool SelectFirst = false;
};

// The session whose windows are open, or nullptr.
TMenuSession*& ActiveSession();
// A key of the session's innermost window, as the user presses it.
void SessionKey(TMenuSession& session, std::uint16_t key, TShiftState shift = 0);

struct TRow {
    TMenuItem* Item;
    TRect R;
};

class MenuWindow : public Fl_Menu_Window {
public:
    MenuWindow(TMenuSession& session, TMenuItem* items, int x, int y);

    // The window's place in units, in which its rows are laid out and painted.
    TRect Place() const { return platform::RectToUnits({x(), y(), x() + w(), y() + h()}); }

    TMenuItem* Items() const { return FItems; }
    std::vector<TRow> Rows;
    int Selected = -1;

    // Screen points in units.
    int RowAt(int xRoot, int yRoot) const {
        const TRect p = Place();
        for (std::size_t i = 0; i < Rows.size(); ++i) {
            const TRect& r = Rows[i].R;
            if (xRoot >= p.Left + r.Left && xRoot < p.Left + r.Right && yRoot >= p.Top + r.Top &&
                yRoot < p.Top + r.Bottom)
                return static_cast<int>(i);
        }
        return -1;
    }
    bool Contains(int xRoot, int yRoot) const {
        const TRect p = Place();
        return xRoot >= p.Left && xRoot < p.Right && yRoot >= p.Top && yRoot < p.Bottom;
    }
    void Select(int row) {
        if (row == Selected) return;
        Selected = row;
        redraw();
    }

    void draw() override {
        Paint();
        FPixels.Show(0, 0);
    }
    // Paints the window's pixels (blue in the low byte, rows from the top).
    const std::vector<std::uint32_t>& Paint();

    int handle(int event) override;

private:
    TMenuSession& FSession;
    TMenuItem* FItems;
    TPixels FPixels;
};

} // namespace menu_windows
