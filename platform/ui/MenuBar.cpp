/*
 * Draws bevels and runs the menus of a window's bar and the popup menus. Measuring and painting
 * are shared: an item with owner-draw handlers is handed to them, the others get a plain look.
 * Each open menu is a TMenuSession on its caller's stack. RunMenu opens the first window, grabs
 * the events and loops until the session is done, while the window's event handlers change the
 * selection, open child windows and record the result. The chosen item is clicked after the
 * windows are gone. For a bar, OpenItem repeats this with a new session whenever the user moves on
 * to another title.
 */
#include "platform/ui/MenuBar.h"
#include "platform/ui/MenuWindows.h"

#include "platform/ui/Application.h"
#include "platform/ui/DisplayScale.h"
#include "platform/ui/FltkBridge.h"
#include "platform/ui/PaintWindow.h"
#include "platform/ui/Screen.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace fltk_bridge;
using namespace menu_windows;

namespace {

// Paints a TBevel's lines straight onto whatever lies behind it. The widget has no box, so nothing
// here clears the old lines when the shape changes.
class BevelWidget : public Fl_Box {
public:
    BevelWidget() : Fl_Box(0, 0, 50, 50) { box(FL_NO_BOX); }

    void draw() override {
        auto* bevel = dynamic_cast<TBevel*>(ControlOf(this));
        if (!bevel) return;
        const Fl_Color shadow = ToFlColor(clBtnShadow), light = ToFlColor(clBtnHighlight);
        // The right and bottom edges are the last pixels inside the widget, hence the minus 1: at
        // x 10 with width 50 the right line lies at 59.
        const int l = x(), t = y(), r = x() + w() - 1, b = y() + h() - 1;
        auto line = [](Fl_Color c, int x1, int y1, int x2, int y2) {
            fl_color(c);
            fl_line(x1, y1, x2, y2);
        };
        switch (bevel->Shape()) {
        case bsBox:
        // Box and frame look alike here. The dark lines stop one pixel short and the light ones
        // start one pixel late, so the top right and bottom left corner pixels belong to neither.
        case bsFrame:
            line(shadow, l, t, r - 1, t);
            line(shadow, l, t, l, b - 1);
            line(light, l + 1, b, r, b);
            line(light, r, t + 1, r, b);
            break;
        case bsTopLine:
            line(shadow, l, t, r, t);
            line(light, l, t + 1, r, t + 1);
            break;
        case bsBottomLine:
            line(shadow, l, b - 1, r, b - 1);
            line(light, l, b, r, b);
            break;
        case bsLeftLine:
            line(shadow, l, t, l, b);
            line(light, l + 1, t, l + 1, b);
            break;
        case bsRightLine:
            line(shadow, r - 1, t, r - 1, b);
            line(light, r, t, r, b);
            break;
        case bsSpacer: break;
        }
    }
};

} // namespace

TBevel::TBevel(TComponent* owner) : TControl(owner, NewWidget<BevelWidget>()) {
    UpdateAppearance();
}

void TBevel::SetShape(TBevelShape value) {
    if (value == FShape) return;
    FShape = value;
    Invalidate();
    // The parent must repaint too, since the bevel has no background of its own and the lines of
    // the former shape would stay visible.
    if (Widget()->parent()) Widget()->parent()->redraw();
}

namespace {

// One canvas for text measuring, made at first use, so sizes can be computed before a window or
// pixel buffer exists.
TCanvas& MeasureCanvas() {
    static TCanvas canvas;
    return canvas;
}

bool Shown(const TMenuItem* item) {
    return item->Visible;
}

// Gives the item's size without the padding that the caller adds, which is 12 units of width both
// in a menu window and on the bar. The widths reserved here must agree with the offsets PlainItem
// draws at.
void MeasureItem(TMenuItem* item, bool ownerDraw, bool bar, int& width, int& height) {
    TCanvas& canvas = MeasureCanvas();
    width = 0;
    height = 0;
    // The size starts at 0 by 0, so a handler that sets nothing yields an item without extent.
    if (ownerDraw && item->OnMeasureItem) {
        SafeCall([&] { item->OnMeasureItem(item, canvas, width, height); });
        return;
    }
    // In a menu window, 22 units on the left hold the picture or check mark. A caption 30 wide
    // with a shortcut text 40 wide gives 22 + 30 + 40 + 8 = 100, and a row of 112 once the window
    // has added its 12.
    width = (bar ? 0 : 22) + canvas.TextWidth(StripHotkey(item->Caption));
    if (item->ShortCut != 0) width += canvas.TextWidth(ShortCutToText(item->ShortCut)) + 8;
    if (item->Count() > 0 && !bar) width += 8;
    height = item->IsLine() ? 11 : 5 + canvas.TextHeight("Wg");
}

// The look of items that are not owner-drawn.
void PlainItem(TMenuItem* item, TPixels& px, const TRect& r, bool selected, bool bar) {
    px.Fill(r, selected ? clHighlight : clMenu);
    if (item->IsLine()) {
        // A dark line over a light one, at offsets 4 and 5 of the 11 units that MeasureItem gives
        // a separator.
        px.Fill({r.Left + 1, r.Top + 4, r.Right - 1, r.Top + 5}, clBtnShadow);
        px.Fill({r.Left + 1, r.Top + 5, r.Right - 1, r.Top + 6}, clBtnHighlight);
        return;
    }
    TCanvas& canvas = px.Canvas;
    // Style and colour are set for each item because the canvas is shared by all rows and keeps
    // what the previous one left.
    canvas.Font.Style = item->Default ? fsBold : 0;
    canvas.Font.Color = !item->IsEnabled() ? clGrayText : selected ? clHighlightText : clMenuText;
    canvas.Brush.Style = bsClear;
    const int left = r.Left + (bar ? 6 : 22);
    // A picture takes the place of the check mark: a checked item that has both shows just the
    // picture.
    if (!bar && !item->Bitmap.Empty()) {
        const TMenuPicture& p = item->Bitmap;
        // Centred on the row: a picture 24 high in a row of 18 starts at (18 - 24) / 2 = -3, three
        // rows above it. The loop cuts the picture at 20 columns, where the caption begins.
        const int top = r.Top + (r.Height() - p.Height) / 2;
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width && r.Left + 2 + x < left; ++x) {
                const int tx = r.Left + 2 + x, ty = top + y;
                // A picture can reach past the row, so each target pixel is tested against the
                // buffer; without this the write could land outside Data.
                if (tx >= 0 && tx < px.Width && ty >= 0 && ty < px.Height)
                    px.Data[std::size_t(ty) * std::size_t(px.Width) + std::size_t(tx)] =
                        p.Pixels[std::size_t(y) * std::size_t(p.Width) + std::size_t(x)];
            }
    } else if (!bar && item->Checked) {
        TRect box{r.Left, r.Top, r.Left + 20, r.Bottom};
        canvas.DrawText(item->RadioItem ? "\u25CF" : "\u2713", box,
                        DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
    TRect text{left, r.Top, r.Right - 4, r.Bottom};
    // Drawn without DT_NOPREFIX, so the "&" in the shown caption becomes the underline of the
    // accelerator.
    canvas.DrawText(item->ShownCaption(), text, DT_SINGLELINE | DT_VCENTER);
    if (item->ShortCut != 0) {
        TRect keys{left, r.Top, r.Right - 16, r.Bottom};
        canvas.DrawText(ShortCutToText(item->ShortCut), keys, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
}

void PaintItem(TMenuItem* item, TPixels& px, const TRect& r, bool selected, bool ownerDraw, bool bar, bool active) {
    if (ownerDraw && item->OnAdvancedDrawItem) {
        TMenuSurface surface = px.Surface();
        // The bits add up: a selected item that is disabled, in an active menu, gets 0x1 | 0x4 =
        // 0x5.
        TMenuDrawState state =
            (selected ? odSelected : 0) | (item->IsEnabled() ? 0 : odDisabled) | (active ? 0 : odInactive);
        SafeCall([&] { item->OnAdvancedDrawItem(item, surface, r, state); });
    } else {
        PlainItem(item, px, r, selected, bar);
    }
    if (!bar && item->Count() > 0) {
        // The submenu sign, as the system adds it to every item.
        TCanvas& canvas = px.Canvas;
        canvas.Brush.Style = bsSolid;
        canvas.Brush.Color = selected ? clHighlightText : clMenuText;
        canvas.Pen.Color = canvas.Brush.Color;
        // With the row's right edge at 100 the triangle runs from x 91 to its tip at 95. Shortcut
        // texts end 16 units before the edge and so stay clear of it.
        const int cx = r.Right - 9, cy = r.Top + r.Height() / 2;
        const std::array<TPoint, 3> arrow{TPoint{cx, cy - 4}, TPoint{cx + 4, cy}, TPoint{cx, cy + 4}};
        canvas.Polygon(arrow);
    }
}

// Ends a bar's menu so that the bar opens the menu of another of its items.
void MoveOnBar(TMenuSession& session, int index, int step = 0) {
    // Without BarItemAt the session belongs to a popup menu and there is no bar to move on. The
    // index may be -1 or one past the last title, because OpenItem wraps it. A step of 1 or -1
    // lets OpenItem skip titles without a menu; 0 means exactly this title.
    if (!session.BarItemAt || index == session.BarIndex) return;
    session.NextBarIndex = index;
    session.MoveStep = step;
    session.MoveOn = true;
    session.Done = true;
}

} // namespace

// The session of the menu that is open, or nullptr. RunMenu sets and clears it through the
// returned reference, and refuses to start while it is set.
TMenuSession*& menu_windows::ActiveSession() {
    static TMenuSession* session = nullptr;
    return session;
}

// Lays out one level of the tree in units and converts to pixels at the end. Rows leaves out
// hidden items, so a row number is not an index into the item's sub-items. Rows keeps plain
// pointers: the items must live as long as the window.
MenuWindow::MenuWindow(TMenuSession& session, TMenuItem* items, int x, int y)
    : Fl_Menu_Window(x, y, 10, 10), FSession(session), FItems(items) {
    // Constructing an FLTK group makes it the current one; ending it keeps widgets created later
    // from becoming its children.
    end();
    border(0);
    set_override();
    int width = 0, top = 2;
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        if (!Shown(item)) continue;
        int w = 0, h = 0;
        MeasureItem(item, session.OwnerDraw, false, w, h);
        width = std::max(width, w);
        // The right edge is left at 0 and filled in after the loop, when the widest item is known.
        Rows.push_back({item, {2, top, 0, top + h}});
        top += h;
    }
    width += 12;
    for (TRow& row : Rows) row.R.Right = 2 + width;
    // Two units of frame on each side. A menu with no shown items would come to 4 high and is
    // given 6.
    const int w = width + 4, h = std::max(top + 2, 6);
    // Kept on the screen that holds the point.
    const int screen = std::max(ScreenAt({x, y}), 0);
    // The parentheses around ScreenCount keep a function-like macro of that name, as Xlib has,
    // from being expanded.
    const TRect area = (ScreenCount)() > 0 ? ScreenWorkArea(screen) : TRect{0, 0, 1 << 15, 1 << 15};
    // On an area from 0 to 1920, a menu 200 wide asked for at 1800 moves to 1720. The outer max
    // wins when the menu is larger than the area, so its top left stays in view.
    const int left = std::max(area.Left, std::min(x, area.Right - w));
    const int upper = std::max(area.Top, std::min(y, area.Bottom - h));
    const TRect r = platform::RectToPixels({left, upper, left + w, upper + h});
    resize(r.Left, r.Top, r.Width(), r.Height());
}

// Renders the whole menu anew into the window's own buffer. The returned reference is to that
// buffer, which the next call overwrites.
const std::vector<std::uint32_t>& MenuWindow::Paint() {
    const int w = Place().Width(), h = Place().Height();
    FPixels.SetSize(w, h);
    const TRect all{0, 0, w, h};
    FPixels.Fill(all, clMenu);
    // A raised frame as the system gives popup menus.
    FPixels.Fill({0, 0, w, 1}, cl3DLight);
    FPixels.Fill({0, 0, 1, h}, cl3DLight);
    FPixels.Fill({1, 1, w - 1, 2}, clBtnHighlight);
    FPixels.Fill({1, 1, 2, h - 1}, clBtnHighlight);
    // The dark edges come after the light ones and so take the corners that both cover, bottom
    // left and top right.
    FPixels.Fill({0, h - 1, w, h}, cl3DDkShadow);
    FPixels.Fill({w - 1, 0, w, h}, cl3DDkShadow);
    FPixels.Fill({1, h - 2, w - 1, h - 1}, clBtnShadow);
    FPixels.Fill({w - 2, 1, w - 1, h - 1}, clBtnShadow);
    // The previous paint may have left the font bold or coloured.
    FPixels.Canvas.Font = TFont();
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const bool selected = static_cast<int>(i) == Selected && !Rows[i].Item->IsLine();
        PaintItem(Rows[i].Item, FPixels, Rows[i].R, selected, FSession.OwnerDraw, false, true);
    }
    return FPixels.Data;
}

namespace {

// Windows runs from the first menu to its deepest child, and the session owns them. The returned
// pointer stays good when the vector grows, since each window is allocated by itself.
MenuWindow* OpenWindow(TMenuSession& session, TMenuItem* items, int x, int y) {
    session.Windows.push_back(std::make_unique<MenuWindow>(session, items, x, y));
    MenuWindow* window = session.Windows.back().get();
    window->show();
    return window;
}

// Closes the windows after the one at depth.
void CloseAfter(TMenuSession& session, std::size_t depth) {
    while (session.Windows.size() > depth + 1) session.Windows.pop_back();
}

std::size_t DepthOf(const TMenuSession& session, const MenuWindow* window) {
    for (std::size_t i = 0; i < session.Windows.size(); ++i)
        if (session.Windows[i].get() == window) return i;
    return 0;
}

// Makes the windows below this one match its selection. Deeper windows are closed first, even when
// nothing is selected or the row has no sub-items, so a submenu of an earlier selection does not
// linger.
void OpenChild(TMenuSession& session, MenuWindow* window) {
    CloseAfter(session, DepthOf(session, window));
    if (window->Selected < 0) return;
    const TRow& row = window->Rows[std::size_t(window->Selected)];
    if (row.Item->Count() == 0 || !row.Item->IsEnabled()) return;
    const TRect place = window->Place();
    // The child overlaps its parent by 2 units and starts 2 above the row, which its own frame
    // makes up for: a row at 20 in a menu at 100 opens a child at 118, whose first row is at 120,
    // level with it.
    OpenWindow(session, row.Item, place.Left + row.R.Right - 2, place.Top + row.R.Top - 2);
}

bool Selectable(const TRow& row) {
    return !row.Item->IsLine();
}

// Acts on the selected row: sub-items open as a child window, and a plain item ends the session.
// Separators and disabled items leave the menu as it is.
void Choose(TMenuSession& session, MenuWindow* window) {
    if (window->Selected < 0) return;
    TMenuItem* item = window->Rows[std::size_t(window->Selected)].Item;
    if (item->IsLine() || !item->IsEnabled()) return;
    if (item->Count() > 0) {
        OpenChild(session, window);
        MenuWindow* child = session.Windows.back().get();
        if (child != window && !child->Rows.empty()) child->Select(0);
        return;
    }
    // The item is only noted here. Its click comes after RunMenu has closed the windows and
    // released the grab, so a handler can open a menu of its own.
    session.Chosen = item;
    session.Done = true;
}

void SelectFirstRow(MenuWindow* window) {
    for (std::size_t i = 0; i < window->Rows.size(); ++i)
        if (Selectable(window->Rows[i])) {
            window->Select(static_cast<int>(i));
            return;
        }
}

// A letter or digit chooses the item of the open menu with that accelerator;
// of several such items it selects the next. With Alt, and no item of the
// menu with it, the bar's item with it opens its menu. True when it was used.
bool AcceleratorKey(TMenuSession& session, MenuWindow* window, char key, bool alt) {
    std::vector<int> matches;
    for (std::size_t i = 0; i < window->Rows.size(); ++i) {
        const TMenuItem* item = window->Rows[i].Item;
        if (Selectable(window->Rows[i]) && item->IsEnabled() && item->Accelerator() == key)
            matches.push_back(static_cast<int>(i));
    }
    if (matches.size() == 1) {
        window->Select(matches.front());
        Choose(session, window);
        return true;
    }
    if (matches.size() > 1) {
        // With matches in rows 1, 4 and 6 and row 4 selected, the key goes to row 6, and the next
        // press wraps to row 1.
        auto next = std::find_if(matches.begin(), matches.end(), [&](int row) { return row > window->Selected; });
        window->Select(next == matches.end() ? matches.front() : *next);
        return true;
    }
    if (alt)
        if (const std::size_t at = session.BarKeys.find(key); at != std::string::npos) {
            MoveOnBar(session, static_cast<int>(at), 0);
            session.SelectFirst = true;
            return true;
        }
    return false;
}

} // namespace

// Keys act on the deepest open window. Child windows are popped one at a time while more than one
// is open, so the first window, which holds the grab, stays until RunMenu ends its loop.
void menu_windows::SessionKey(TMenuSession& session, std::uint16_t key, TShiftState shift) {
    if (session.Windows.empty() || session.Done) return;
    MenuWindow* window = session.Windows.back().get();
    const int count = static_cast<int>(window->Rows.size());
    if (((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) && !(shift & ssCtrl)) {
        AcceleratorKey(session, window, static_cast<char>(key), (shift & ssAlt) != 0);
        return;
    }
    auto step = [&](int direction) {
        if (count == 0) return;
        int row = window->Selected;
        // At most one full round, so a menu made up of separators does not loop forever. Disabled
        // items are stopped at; only separators are skipped.
        for (int n = 0; n < count; ++n) {
            // With nothing selected, Down starts at the first row and Up at the last. Adding count
            // keeps the remainder from going negative: in 5 rows, up from row 0 gives (0 - 1 + 5)
            // % 5 = 4.
            row = row < 0 ? (direction > 0 ? 0 : count - 1) : (row + direction + count) % count;
            if (Selectable(window->Rows[std::size_t(row)])) break;
        }
        window->Select(row);
    };
    switch (key) {
    case VK_DOWN: step(1); break;
    case VK_UP: step(-1); break;
    case VK_RIGHT:
        if (window->Selected >= 0 && window->Rows[std::size_t(window->Selected)].Item->Count() > 0)
            Choose(session, window);
        else
            MoveOnBar(session, session.BarIndex + 1, 1);
        break;
    case VK_LEFT:
        if (session.Windows.size() > 1)
            session.Windows.pop_back();
        else
            MoveOnBar(session, session.BarIndex - 1, -1);
        break;
    case VK_ESCAPE:
        if (session.Windows.size() > 1)
            session.Windows.pop_back();
        else
            session.Done = true;
        break;
    case VK_RETURN:
    case VK_SPACE: Choose(session, window); break;
    // The key that opens the bar's menus closes them again.
    case VK_F10: session.Done = true; break;
    default: break;
    }
}

// The grab sends events here wherever the pointer is, so the window concerned is looked up by
// screen position and is often not this one.
int MenuWindow::handle(int event) {
    TMenuSession& session = FSession;
    const int xr = platform::PixelsToUnits(Fl::event_x_root()), yr = platform::PixelsToUnits(Fl::event_y_root());
    auto windowAt = [&]() -> MenuWindow* {
        // Searched from the deepest window up, because a child covers the edge of its parent.
        for (auto it = session.Windows.rbegin(); it != session.Windows.rend(); ++it)
            if ((*it)->Contains(xr, yr)) return it->get();
        return nullptr;
    };
    switch (event) {
    case FL_ENTER:
    case FL_LEAVE:
    case FL_FOCUS:
    case FL_UNFOCUS: return 1;
    case FL_MOVE:
    case FL_DRAG: {
        MenuWindow* window = windowAt();
        if (!window) {
            if (session.BarItemAt) {
                const int index = session.BarItemAt(xr, yr);
                if (index >= 0) MoveOnBar(session, index);
            }
            return 1;
        }
        const int row = window->RowAt(xr, yr);
        // Acting only on a change of row keeps small movements within a row from closing and
        // reopening its submenu.
        if (row != window->Selected) {
            window->Select(row);
            OpenChild(session, window);
        }
        return 1;
    }
    case FL_PUSH: {
        // A press inside a menu does nothing yet; the choice falls on release, so pressing,
        // dragging and letting go works as well as a click.
        if (windowAt()) return 1;
        // A press on another title of the bar opens its menu, as on a desktop;
        // on the open menu's own title, or anywhere else, the menu closes.
        const int index = session.BarItemAt ? session.BarItemAt(xr, yr) : -1;
        if (index >= 0 && index != session.BarIndex)
            MoveOnBar(session, index);
        else
            session.Done = true;
        return 1;
    }
    case FL_RELEASE: {
        MenuWindow* window = windowAt();
        // A release outside the menus is ignored. Thus the release that ends the click on a bar
        // title leaves the menu just opened standing.
        if (window && window->RowAt(xr, yr) >= 0) {
            window->Select(window->RowAt(xr, yr));
            if (window->Rows[std::size_t(window->Selected)].Item->Count() == 0) Choose(session, window);
        }
        return 1;
    }
    case FL_KEYBOARD:
    case FL_SHORTCUT: SessionKey(session, EventKeyCode(), EventShiftState()); return 1;
    default: return Fl_Menu_Window::handle(event);
    }
}

namespace {

// Shows the items at the screen point until one is chosen or the menu is
// dismissed; the chosen item, or nullptr.
TMenuItem* RunMenu(TMenuSession& session, TMenuItem* items, int x, int y) {
    // A second menu is refused while one is open. The caller then gets nullptr with MoveOn unset,
    // the same as for a dismissed menu.
    if (!items || !Application().DisplayOpen() || ActiveSession()) return nullptr;
    ActiveSession() = &session;
    MenuWindow* root = OpenWindow(session, items, x, y);
    if (session.SelectFirst) SelectFirstRow(root);
    Fl::grab(root);
    while (!session.Done && !Application().Terminated() && Application().DisplayOpen() && !session.Windows.empty()) {
        // Waits at most 50 ms for events, so that queued calls run and the end of the application
        // is noticed even when no input arrives.
        Fl::wait(0.05);
        RunQueuedMainThreadCalls();
    }
    // The grab is released before the window holding it is destroyed, and the session is
    // unregistered before the caller clicks the item.
    Fl::grab(nullptr);
    session.Windows.clear();
    ActiveSession() = nullptr;
    return session.Chosen;
}

void ClickChosen(TMenuItem* item) {
    if (item) SafeCall([item] { item->Click(); });
}

// Searches depth first, so the first match in menu order wins. A hidden or disabled item shuts off
// everything beneath it, and an item with sub-items is not matched itself.
TMenuItem* FindShortCut(TMenuItem* items, int shortCut) {
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        if (!item->Visible || !item->IsEnabled()) continue;
        if (item->ShortCut == shortCut && item->Count() == 0) return item;
        if (TMenuItem* found = FindShortCut(item, shortCut)) return found;
    }
    return nullptr;
}

// The widget behind TMenuBar. It computes its layout afresh for each use, so changed captions and
// visibility count at once.
class BarWidget : public Fl_Widget {
public:
    BarWidget() : Fl_Widget(0, 0, 100, 20) { clear_visible_focus(); }

    TMenuBar* Bar() const { return dynamic_cast<TMenuBar*>(ControlOf(const_cast<BarWidget*>(this))); }

    // The rectangles of the visible top-level items, in widget coordinates.
    std::vector<TRow> Layout() const {
        // The position in this list is the bar index used by Open, OpenItem and the session;
        // hidden items take no number.
        std::vector<TRow> rows;
        TMenuBar* bar = Bar();
        if (!bar || !bar->Menu()) return rows;
        const TMainMenu* menu = bar->Menu();
        int left = 0;
        for (int i = 0; i < menu->Items()->Count(); ++i) {
            TMenuItem* item = menu->Items()->Items(i);
            if (!Shown(item)) continue;
            int w = 0, h = 0;
            MeasureItem(item, menu->OwnerDraw, true, w, h);
            // Each title gets 12 units of padding, 6 of them before the caption as in PlainItem.
            // Titles 30 and 40 wide span 0 to 42 and 42 to 94.
            rows.push_back({item, {left, 0, left + w + 12, bar->Height()}});
            left += w + 12;
        }
        return rows;
    }

    void draw() override {
        TMenuBar* bar = Bar();
        const int width = bar ? bar->Width() : 0, height = bar ? bar->Height() : 0;
        FPixels.SetSize(width, height);
        FPixels.Fill({0, 0, width, height}, clMenu);
        FPixels.Canvas.Font = TFont();
        const bool ownerDraw = bar && bar->Menu() && bar->Menu()->OwnerDraw;
        const std::vector<TRow> rows = Layout();
        for (std::size_t i = 0; i < rows.size(); ++i)
            PaintItem(rows[i].Item, FPixels, rows[i].R, static_cast<int>(i) == Open, ownerDraw, true, true);
        FPixels.Show(x(), y());
    }

    int handle(int event) override {
        TMenuBar* bar = Bar();
        if (!bar || !bar->Menu()) return Fl_Widget::handle(event);
        switch (event) {
        case FL_PUSH: {
            const std::vector<TRow> rows = Layout();
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (const int ex = platform::PixelsToUnits(Fl::event_x() - x());
                    ex >= rows[i].R.Left && ex < rows[i].R.Right) {
                    bar->OpenItem(static_cast<int>(i));
                    return 1;
                }
            return 1;
        }
        case FL_SHORTCUT: {
            const std::uint16_t key = EventKeyCode();
            const TShiftState shift = EventShiftState();
            const TShiftState modifiers = shift & (ssShift | ssAlt | ssCtrl);
            // Alt with a letter or digit is tried on the titles first; without a match it goes on
            // to the shortcut search below.
            if ((shift & ssAlt) && !(shift & ssCtrl) && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) {
                const std::vector<TRow> rows = Layout();
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (rows[i].Item->IsEnabled() && rows[i].Item->Accelerator() == static_cast<char>(key)) {
                        bar->OpenItem(static_cast<int>(i), true);
                        return 1;
                    }
            }
            // F10 opens the first menu of the bar, as on the desktop.
            if (key == VK_F10 && modifiers == 0) {
                const std::vector<TRow> rows = Layout();
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (rows[i].Item->IsEnabled() && rows[i].Item->Count() > 0) {
                        bar->OpenItem(static_cast<int>(i), true);
                        return 1;
                    }
            }
            // Packs the key as ShortCut stores it: Ctrl+O is 0x4F | 0x4000 = 0x404F.
            int shortCut = key;
            if (shift & ssShift) shortCut |= 0x2000;
            if (shift & ssCtrl) shortCut |= 0x4000;
            if (shift & ssAlt) shortCut |= 0x8000;
            // Key code 0 must not reach the search: 0 is also the ShortCut of items that have
            // none, and the first such item would be clicked. Returning 0 lets FLTK offer the key
            // elsewhere.
            return key != 0 && bar->DoShortCut(shortCut) ? 1 : 0;
        }
        default: return Fl_Widget::handle(event);
        }
    }

    int Open = -1;

private:
    TPixels FPixels;
};

} // namespace

TMenuBar::TMenuBar(TComponent* owner) : TWinControl(owner, NewWidget<BarWidget>()) {
    SetBounds(0, 0, 100, BarHeight());
}

// The height is taken from the items present now; items added to the menu later do not change it
// here.
void TMenuBar::SetMenu(TMainMenu* menu) {
    FMenu = menu;
    SetHeight(BarHeight());
    Invalidate();
}

// The rectangle is in widget units and the index counts visible titles; an index out of range
// gives an empty rectangle.
TRect TMenuBar::ItemBounds(int index) const {
    const std::vector<TRow> rows = static_cast<const BarWidget*>(Widget())->Layout();
    if (index < 0 || index >= static_cast<int>(rows.size())) return {};
    return rows[std::size_t(index)].R;
}

// The tallest item decides, hidden ones included, so showing one later needs no new height. One
// line of text plus 5 is the minimum.
int TMenuBar::BarHeight() const {
    int height = 5 + MeasureCanvas().TextHeight("Wg");
    if (FMenu)
        for (int i = 0; i < FMenu->Items()->Count(); ++i) {
            int w = 0, h = 0;
            MeasureItem(FMenu->Items()->Items(i), FMenu->OwnerDraw, true, w, h);
            height = std::max(height, h);
        }
    return height;
}

// Clicks a title that has no sub-items, else runs its menu and returns when that is over. The rows
// are computed once and used through all moves along the bar, so an OnClick handler may refill its
// item's sub-items but must not delete top-level items.
void TMenuBar::OpenItem(int index, bool byKey) {
    auto* widget = static_cast<BarWidget*>(Widget());
    const std::vector<TRow> rows = widget->Layout();
    const int count = static_cast<int>(rows.size());
    if (index < 0 || index >= count) return;
    TMenuItem* item = rows[std::size_t(index)].Item;
    if (!item->IsEnabled()) return;
    if (item->Count() == 0) {
        ClickChosen(item);
        return;
    }
    const Fl_Window* window = widget->window();
    const int originX = platform::PixelsToUnits(widget->x() + (window ? window->x_root() : 0));
    const int originY = platform::PixelsToUnits(widget->y() + (window ? window->y_root() : 0));
    TMenuItem* chosen = nullptr;
    std::string barKeys;
    // One character per title, so that a position in the string is a bar index. Disabled titles
    // hold a zero character, which no letter or digit matches.
    for (const TRow& row : rows) barKeys += row.Item->IsEnabled() ? row.Item->Accelerator() : '\0';
    bool selectFirst = byKey;
    // Left, Right and the pointer on another bar item go on to that item's menu.
    for (int steps = 0; index >= 0 && steps < 64; ++steps) {
        item = rows[std::size_t(index)].Item;
        // A submenu's parent runs its click first, so it can set up its items.
        if (item->OnClick) SafeCall([item] { item->OnClick(item); });
        // A new session for each menu, so that Done, MoveOn and Chosen do not carry over from the
        // one before.
        TMenuSession session;
        session.OwnerDraw = FMenu && FMenu->OwnerDraw;
        session.BarIndex = index;
        session.BarKeys = barKeys;
        session.SelectFirst = selectFirst;
        // Setting this function is what marks the session as a bar's. It refers to rows, which
        // outlives each session of the loop.
        session.BarItemAt = [&rows, originX, originY, h = Height()](int x, int y) {
            if (y < originY || y >= originY + h) return -1;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (x >= originX + rows[i].R.Left && x < originX + rows[i].R.Right) return static_cast<int>(i);
            return -1;
        };
        widget->Open = index;
        widget->redraw();
        chosen = RunMenu(session, item, originX + rows[std::size_t(index)].R.Left, originY + Height());
        if (chosen || !session.MoveOn) break;
        // Arrow keys and Alt with a letter preselect the first row of the next menu; moving there
        // with the pointer does not.
        selectFirst = session.SelectFirst || session.MoveStep != 0;
        // Wraps at both ends: with 3 titles, -1 becomes 2 and 3 becomes 0.
        index = (session.NextBarIndex + count) % count;
        auto hasMenu = [&](int i) {
            return rows[std::size_t(i)].Item->Count() > 0 && rows[std::size_t(i)].Item->IsEnabled();
        };
        // Arrow keys pass over titles that are disabled or have no sub-items, for at most one
        // round. The pointer has step 0 and skips nothing, so resting on such a title ends the
        // loop below.
        for (int n = 0; session.MoveStep != 0 && n < count && !hasMenu(index); ++n)
            index = (index + session.MoveStep + count) % count;
        if (!hasMenu(index)) break;
    }
    // The title's highlight is dropped before the click, so the bar is already in its closed state
    // while the handler runs.
    widget->Open = -1;
    widget->redraw();
    ClickChosen(chosen);
}

// True means an item was found and its click was attempted. Being shown and enabled, up through
// its parents, was checked by the search.
bool TMenuBar::DoShortCut(int shortCut) {
    if (!FMenu) return false;
    TMenuItem* item = FindShortCut(FMenu->Items(), shortCut);
    if (!item) return false;
    ClickChosen(item);
    return true;
}

void TPopupMenu::Popup(int X, int Y) {
    // Runs before the items are laid out, so the handler can still fill or change them. It runs
    // even if RunMenu then refuses because another menu is open.
    if (OnPopup) SafeCall([this] { OnPopup(this); });
    // BarItemAt stays unset, so Left and Right find no bar to move along and a press outside the
    // menu closes it.
    TMenuSession session;
    session.OwnerDraw = OwnerDraw;
    ClickChosen(RunMenu(session, Items(), X, Y));
}
