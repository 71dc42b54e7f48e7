/*
 * Draws menus with pictures and shading, and derives tool buttons and copied menus from them.
 * OwnerDrawMenu hooks MeasureMenuItem and DrawMenuItem into the items and loads their missing
 * pictures; MenuToToolButtons skips items without a picture, so the pictures have to be there
 * before it runs. CopyMenuItems duplicates the structure and handlers, while SyncMenuItems brings
 * over captions and states and so has to follow it. Drawing goes through back buffers shared by
 * all items, so every draw sets the size, font style and brush it needs anew.
 */
#include "controls/uMenus.h"

#include "base/uDictionary.h"
#include "base/uFiles.h"
#include "base/uStrings.h"
#include "controls/uDButton.h"
#include "controls/uDForm.h"
#include "graphics/uColor.h"
#include "graphics/uDBitmap.h"
#include "graphics/uGraph.h"
#include "platform/ui/MenuBar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

struct TMenuBuffers {
    TDBitmap Item;
    TDBitmap Picture;
    // An image list's picture on its way into the picture buffer.
    TDBitmap ListImage;
    TMenuBuffers() {
        Item.Canvas().Brush.Style = bsSolid;
        Picture.SetSize(16, 16, clMenu);
    }
};

// One back buffer for every item and one for its picture, so drawing a menu
// allocates nothing per item.
TMenuBuffers& Buffers() {
    static TMenuBuffers buffers;
    return buffers;
}

TColor Scale(TColor c, S4 f) {
    return ScaleColor(c, f);
}

// Lets the functions below take either a menu or a single item. The const_cast serves callers that
// change the items; those that only read take the result back as const. A null component gives
// null.
TMenuItem* ItemsOf(const TComponent* component) {
    if (auto* menu = dynamic_cast<const TMenu*>(component)) return menu->Items();
    if (auto* item = dynamic_cast<const TMenuItem*>(component)) return const_cast<TMenuItem*>(item);
    return nullptr;
}

// A bar item sits directly below the menu's root item, which has no parent itself. Top items of a
// popup menu sit at the same depth, hence the last test.
bool IsBarItem(const TMenuItem* item) {
    const TMenuItem* parent = item->Parent();
    if (!parent || parent->Parent()) return false;
    const TMenu* menu = item->GetParentMenu();
    return menu && !menu->IsPopup();
}

void PictureToBitmap(const TMenuPicture& picture, TDBitmap& bitmap) {
    bitmap.SetSize(picture.Width, picture.Height, clNone);
    bitmap.Transparent = picture.Transparent;
    bitmap.TransparentColor = picture.TransparentColor;
    // Returns before the first pixel is addressed, since an empty picture has none. Otherwise
    // Pixels must hold Width times Height values of four bytes, row after row without padding.
    if (bitmap.Empty()) return;
    for (int y = 0; y < picture.Height; ++y)
        std::memcpy(bitmap.GetPixelAddr(0, y), &picture.Pixels[std::size_t(y) * std::size_t(picture.Width)],
                    std::size_t(picture.Width) * 4);
}

void BitmapToPicture(const TDBitmap& bitmap, TMenuPicture& picture) {
    picture.Width = bitmap.Width();
    picture.Height = bitmap.Height();
    picture.Transparent = bitmap.Transparent;
    picture.TransparentColor = bitmap.TransparentColor;
    // The limit keeps a negative height from turning into a huge unsigned size.
    picture.Pixels.resize(std::size_t(picture.Width) * std::size_t(std::max(picture.Height, 0)));
    for (int y = 0; y < picture.Height; ++y)
        std::memcpy(&picture.Pixels[std::size_t(y) * std::size_t(picture.Width)], bitmap.GetPixelAddr(0, y),
                    std::size_t(picture.Width) * 4);
}

// The check sign in place of the system's check bitmap: a tick in the text colour.
void DrawCheck(TDBitmap& bmp, int x, int y, TColor color) {
    // Seven short vertical strokes side by side: three step down a row at a time, the next four
    // step up again, which makes the short and the long arm of the tick.
    for (int i = 0; i < 3; ++i) bmp.LineFast(x + 1 + i, y + 3 + i, x + 1 + i, y + 5 + i, color, ef16);
    for (int i = 0; i < 4; ++i) bmp.LineFast(x + 4 + i, y + 4 - i, x + 4 + i, y + 6 - i, color, ef16);
}

// Copies the back buffer to the surface at (x, y), limited to the surface.
void CopyToSurface(const TDBitmap& bmp, TMenuSurface& surface, int x, int y) {
    if (!surface.TopRow) return;
    // Clipping on the left also moves the start in the source: with x = -3 copying begins at
    // surface column 0 and buffer column 3. Without it the copy would write in front of the row.
    const int x1 = std::max(x, 0), x2 = std::min(x + bmp.Width(), surface.Width);
    if (x2 <= x1) return;
    for (int row = std::max(y, 0); row < std::min(y + bmp.Height(), surface.Height); ++row)
        std::memcpy(static_cast<U1*>(surface.TopRow) + row * surface.Stride + 4 * std::ptrdiff_t(x1),
                    bmp.GetPixelAddr(x1 - x, row - y), std::size_t(x2 - x1) * 4);
}

} // namespace

// Shortens the name from its last capital on until a file is found. "FileOpenAs" tries
// FileOpenAs.png, FileOpen.png and File.png, then the name is empty and the result is too. A name
// without capitals gets a single try.
std::string FindImageFile(std::string_view Name, const std::string& Folder) {
    std::string name(Name);
    while (!name.empty()) {
        const std::string fileName = Folder + name + ".png";
        if (ExpandedFileExists(fileName)) return fileName;
        const auto capital = std::find_if(name.rbegin(), name.rend(), [](char c) { return c >= 'A' && c <= 'Z'; });
        if (capital == name.rend()) break;
        name.erase(static_cast<std::size_t>(name.rend() - capital - 1));
    }
    return {};
}

// Bitmap is written only in the last step, so on every failure it keeps what it held. The picture
// is always brought to 16 by 16, the size the drawing and the tool buttons count on.
bool LoadMenuImage(TMenuPicture& Bitmap, std::string_view Name) {
    if (GraphDir.empty()) return false;
    const std::string fileName = FindImageFile(Name, GraphDir + "Images/");
    if (fileName.empty()) return false;
    TDBitmap picture;
    if (!picture.LoadFromFileEx(fileName) || picture.Empty()) return false;
    if (picture.ColorCount(16) < 16) picture.GenerateRGB(gfFade2x, {clWhite, clBlack, clWhite, clBlack}, ef06);
    picture.Resize(16, 16, nullptr);
    if (picture.Empty()) return false;
    BitmapToPicture(picture, Bitmap);
    return true;
}

void OwnerDrawMenu(TComponent* Menu) {
    TMenuItem* items = ItemsOf(Menu);
    if (!items) return;
    auto* menu = dynamic_cast<TMenu*>(Menu);
    if (menu) menu->OwnerDraw = true;
    const bool mainMenu = menu && !menu->IsPopup();
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        // The items on the bar itself get no handlers. The recursion passes an item instead of a
        // menu, so mainMenu is false there and everything below the bar is hooked.
        if (!mainMenu) {
            item->OnMeasureItem = [item](TObject*, TCanvas& canvas, int& w, int& h) {
                MeasureMenuItem(item, canvas, w, h);
            };
            item->OnAdvancedDrawItem = [item](TObject*, TMenuSurface& surface, const TRect& r, TMenuDrawState s) {
                DrawMenuItem(item, surface, r, s);
            };
            // A picture the item already has, or an index into an image list, is not replaced. If
            // no file is found the picture just stays empty.
            if (item->Bitmap.Empty() && item->ImageIndex == -1)
                LoadMenuImage(item->Bitmap, StripTrailingNumber(item->Name()));
        }
        OwnerDrawMenu(item);
    }
}

void CopyMenuItems(const TComponent* Source, TComponent* Dest) {
    const TMenuItem* source = ItemsOf(Source);
    TMenuItem* dest = ItemsOf(Dest);
    if (!source || !dest) return;
    for (int i = 0; i < source->Count(); ++i) {
        const TMenuItem* from = source->Items(i);
        auto copy = std::make_unique<TMenuItem>(Dest);
        // The suffix keeps the copy's name apart from the original's.
        if (!from->Name().empty()) copy->SetName(from->Name() + "1");
        copy->Default = from->Default;
        copy->GroupIndex = from->GroupIndex;
        copy->RadioItem = from->RadioItem;
        copy->Tag = from->Tag;
        copy->ShortCut = from->ShortCut;
        copy->Hint = from->Hint;
        copy->OnClick = from->OnClick;
        copy->Action = from->Action;
        // Added before its children are copied, because the recursion needs the item in its final
        // place. Add returns the pointer, as ownership goes to the menu.
        TMenuItem* added = dest->Add(std::move(copy));
        if (from->Count() > 0) CopyMenuItems(from, added);
    }
}

void SyncMenuItems(const TMenuItem* Source, TMenuItem* Dest) {
    if (!Source || !Dest) return;
    // Pairs the items from the end, so a destination with extra items at its front still matches:
    // with 5 source and 7 destination items, the first two of the destination are left alone.
    // Items added at the end would shift every pair.
    for (int s = Source->Count() - 1, d = Dest->Count() - 1; s >= 0 && d >= 0; --s, --d) {
        const TMenuItem* from = Source->Items(s);
        TMenuItem* to = Dest->Items(d);
        to->Caption = from->Caption;
        to->Checked = from->Checked;
        // Takes IsEnabled() rather than the plain field, so the copy gets the state the source
        // item effectively has.
        to->Enabled = from->IsEnabled();
        to->Visible = from->Visible;
        if (from->Count() > 0) SyncMenuItems(from, to);
    }
}

namespace {

bool MakesButton(const TMenuItem& item) {
    static constexpr std::array<std::string_view, 7> excluded{
        "Exit1", "DeleteFile1", "ShowSplashScreen1", "PrinterSetup1", "FileExtensions1", "Sounds1", "RegisterStartup1"};
    const std::string& name = item.Name();
    // An item needs a name because the button's name is made from it, a handler because the button
    // calls it, and a picture because the button has no caption.
    if (name.empty() || !item.Visible || item.Count() > 0 || !item.OnClick || item.Bitmap.Empty()) return false;
    if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) return false;
    return name.rfind("View", 0) != 0;
}

// The next free place of the row of tool controls on the panel.
int NextLeft(const TWinControl& parent) {
    // Measures the controls already there, so calls for several menus continue the same row. Other
    // kinds of control on the panel are not counted. An empty row gives 0.
    int left = 0;
    for (int i = 0; i < parent.ControlCount(); ++i) {
        const TControl* c = parent.Controls(i);
        if (dynamic_cast<const TDButton*>(c) || dynamic_cast<const TBevel*>(c))
            left = std::max(left, c->Left() + c->Width());
    }
    return left;
}

// Makes one button for each suitable direct item; a submenu gives none, nor do the items inside
// it. A group without any button gets no separating line either.
void GroupToToolButtons(const TMenuItem& group, const std::string& groupName, TWinControl* parent) {
    int made = 0;
    for (int i = 0; i < group.Count(); ++i) {
        const TMenuItem& item = *group.Items(i);
        if (!MakesButton(item)) continue;
        // Everything that can fail is made before the button exists.
        std::string hint = TranslateText(StripAccelerator(item.Caption));
        if (item.ShortCut != 0) hint += " (" + ShortCutToText(item.ShortCut) + ")";
        auto glyph = std::make_unique<TDBitmap>();
        PictureToBitmap(item.Bitmap, *glyph);
        const int left = NextLeft(*parent);

        auto* button = parent->Make<TDButton>();
        button->SetName(item.Name() + "I");
        button->SetCaption({});
        button->SetShowHint(true);
        button->SetHint(hint);
        button->SetBounds(left, 0, 22, 22);
        button->SetColor(parent->Color());
        button->SetHighlight(hlNone);
        // A tool button is clicked, never focused: the window's first focus would draw it lit.
        button->SetTabStop(false);
        button->Tag = item.Tag;
        button->FGlyph = std::move(glyph);
        button->OnClick = item.OnClick;
        // The parent is set last, so the button joins the row that NextLeft measures only when it
        // is complete.
        button->SetParent(parent);
        ++made;
    }
    if (made == 0) return;
    // Two buttons end at 44, so the line's control covers 47 to 52 and the first button of the
    // next group starts at 52.
    const int left = NextLeft(*parent);
    auto* bevel = parent->Make<TBevel>();
    bevel->SetName(groupName + "Bevel");
    bevel->SetShape(bsLeftLine);
    // A line as high as the buttons, with a gap of three pixels on either side.
    bevel->SetBounds(left + 3, 0, 5, 22);
    bevel->SetParent(parent);
}

} // namespace

void MenuToToolButtons(TComponent* Menu, TWinControl* Parent) {
    if (!Parent) return;
    auto* menu = dynamic_cast<TMenu*>(Menu);
    // On a menu bar each top item forms its own group, except Help1. A popup menu or a single item
    // is one group made of its direct items.
    if (menu && !menu->IsPopup()) {
        const TMenuItem* items = menu->Items();
        for (int i = 0; i < items->Count(); ++i) {
            const TMenuItem& group = *items->Items(i);
            if (group.Name() != "Help1") GroupToToolButtons(group, group.Name(), Parent);
        }
        return;
    }
    if (const TMenuItem* items = ItemsOf(Menu)) GroupToToolButtons(*items, Menu->Name(), Parent);
}

void MeasureMenuItem(TMenuItem* Item, TCanvas& ACanvas, int& Width, int& Height) {
    if (!Item) return;
    // The 22 pixels are the picture column: DrawMenuItem starts the text at 16 + 6. An item with a
    // text of 60, a shortcut of 40 and a submenu asks for 22 + 60 + 48 + 8 = 138.
    Width = IsBarItem(Item) ? 0 : 22;
    Width += ACanvas.TextWidth(StripAccelerator(Item->Caption));
    if (Item->ShortCut != 0) Width += ACanvas.TextWidth(ShortCutToText(Item->ShortCut)) + 8;
    if (Item->Count() > 0) Width += 8;
    // A separator is 11 high, which puts its two lines, drawn at rows 4 and 5, about in the
    // middle. For text, "Wg" gives the same height whatever letters the caption has.
    Height = Item->IsLine() ? 5 + 6 : 5 + ACanvas.TextHeight("Wg");
}

// Paints background, selection, picture or sign, and then the text into the back buffer, each over
// the last, and copies the result to the surface in one go, so no half-drawn item is seen.
void DrawMenuItem(TMenuItem* Item, TMenuSurface& ACanvas, const TRect& ARect, TMenuDrawState State) {
    if (!Item) return;
    TDBitmap& bmp = Buffers().Item;
    const int W = ARect.Width(), H = ARect.Height();
    bmp.SetSize(W, H, clMenu);
    if (bmp.Empty()) return;
    const bool bar = IsBarItem(Item);
    const TMenuItem* parent = Item->Parent();
    const int i = parent ? parent->IndexOf(Item) : 0, n = parent ? parent->Count() : 0;
    const bool selected = State & odSelected, inactive = State & odInactive;
    TCanvas& canvas = bmp.Canvas();
    if (ACanvas.Canvas) canvas.Font = ACanvas.Canvas->Font;
    const bool textured = GetBackgroundTexture();

    if (!textured)
        bmp.Bar(0, 0, W - 1, H - 1, clMenu, ef16);
    else if (bar)
        bmp.GenerateRGBEx(0, 0, W - 1, H - 1, gfFadeVert,
                          {Scale(clMenu, 73728), Scale(clMenu, 57344), Scale(clMenu, 73728), Scale(clMenu, 57344)},
                          ef16, 0);
    else {
        // Each item takes its slice of one shading that runs down the whole menu. With n = 4, item
        // 1 goes from 73728 to 65536 and item 2 goes on from 65536, so no seam shows. An item
        // without siblings to count gets the middle value.
        const TColor c3 = n < 1 ? Scale(clMenu, 65536) : Scale(clMenu, 81920 - i * 32768 / n);
        const TColor c4 = n < 1 ? Scale(clMenu, 65536) : Scale(clMenu, 81920 - (i + 1) * 32768 / n);
        bmp.GenerateRGBEx(0, 0, W - 1, H - 1, gfFade2x, {Scale(clMenu, 81920), Scale(clMenu, 49152), c3, c4}, ef16, 0);
    }

    if (Item->IsLine()) {
        bmp.LineFast(0, 4, W - 1, 4, clBtnShadow, ef16);
        bmp.LineFast(0, 5, W - 1, 5, clBtnHighlight, ef16);
    } else {
        // clNone means that no shadow is drawn, which below also leaves the text at its lower
        // position.
        TColor text, shadow = clNone;
        if (!Item->IsEnabled()) {
            text = clBtnShadow;
            shadow = clBtnHighlight;
        } else if (selected && bar) {
            text = clMenuText;
        } else if (selected) {
            text = clHighlightText;
            shadow = MixColors(clHighlightText, clHighlight);
        } else {
            text = inactive ? clGrayText : clMenuText;
            // The two weights add up to 65536 in both pairs; inside a menu the shares differ
            // slightly from those on the bar.
            shadow = bar ? MixColorsWeighted(text, clMenu, 8192, 57344) : MixColorsWeighted(text, clMenu, 12288, 53248);
        }

        if (selected) {
            if (!textured)
                bmp.Bar(0, 0, W - 1, H - 1, clHighlight, ef16);
            else if (bar) {
                bmp.GenerateRGBEx(
                    1, 1, W - 2, H - 2, gfFade2x,
                    {Scale(clMenu, 87381), Scale(clMenu, 43690), Scale(clMenu, 87381), Scale(clMenu, 43690)}, ef16, 0);
                bmp.Border(0, 0, W - 1, H - 1, clBtnShadow, clBtnHighlight, 1, ef16);
            } else
                bmp.GenerateRGBEx(0, 0, W - 1, H - 1, gfFade2x,
                                  {Scale(clHighlight, 87381), Scale(clHighlight, 43690), Scale(clHighlight, 87381),
                                   Scale(clHighlight, 43690)},
                                  ef12, 0);
        }

        // Centres the 18 pixel frame. For H = 22 it starts at row 2 and the picture at row 3.
        const int y0 = (H - 18) / 2;
        int picture = 16;
        bool drawn = false;
        const TMenu* menu = Item->GetParentMenu();
        const TImageList* images = menu ? menu->Images : nullptr;
        // A checked item shows its check sign in place of its picture: a frame round a picture is too
        // faint a mark.
        if (!bar && !Item->Checked && images && Item->ImageIndex >= 0 && Item->ImageIndex < images->Count()) {
            TDBitmap& buffer = Buffers().Picture;
            // The buffer is shared with the branch below, which may have left it with another size
            // and transparency, so both are set again before it is filled.
            buffer.SetSize(16, 16, clMenu);
            buffer.Transparent = false;
            buffer.Bar(clMenu, ef16);
            TDBitmap& image = Buffers().ListImage;
            PictureToBitmap(images->Items(Item->ImageIndex), image);
            buffer.Bmp(0, 1, &image, ef16);
            // The ground was filled with clMenu, so naming that colour transparent lets the item's
            // shading show around the image.
            buffer.TransparentColor = clMenu;
            buffer.Transparent = true;
            if (!Item->IsEnabled()) buffer.Bar(clRed, ef12);
            bmp.Bmp(1, y0 + 1, &buffer, ef16);
            if (selected) bmp.Border(0, y0, 18, y0 + 18, clBtnHighlight, clBtnShadow, 1, ef16);
            drawn = true;
        } else if (!bar && !Item->Checked && !Item->Bitmap.Empty()) {
            TDBitmap& buffer = Buffers().Picture;
            PictureToBitmap(Item->Bitmap, buffer);
            if (!Item->IsEnabled() || inactive) buffer.Bar(0, 0, buffer.Width() - 1, buffer.Height() - 1, clMenu, ef12);
            bmp.Bmp(1, y0 + 1, &buffer, ef16);
            // A picture of the item's own may have another width; the text start follows it, so 24
            // pixels put the text at 30.
            picture = buffer.Width();
            drawn = true;
        } else if (Item->RadioItem) {
            // The sign needs its own font, and the caption drawn later must not inherit it.
            SaveFont(canvas.Font);
            canvas.Font.Name = "Courier New";
            canvas.Font.Color = text;
            canvas.Brush.Style = bsClear;
            const std::string sign = Item->Checked ? "\u25CF" : "\u25CB";
            canvas.TextOut((20 - canvas.TextWidth(sign)) / 2, (H - canvas.TextHeight(sign)) / 2, sign);
            RestoreFont(canvas.Font);
        } else if (Item->Checked) {
            DrawCheck(bmp, 4, y0 + 3, text);
            drawn = true;
        }
        if (Item->Checked) {
            bmp.Border(1, y0 + 1, 17, y0 + 17, clBtnShadow, clBtnHighlight, 1, ef06);
            bmp.Border(0, y0, 18, y0 + 18, clBtnShadow, clBtnHighlight, 1, ef16);
        }

        // The canvas is shared, so the bold bit has to be cleared as well as set, or a default
        // item would make the ones after it bold.
        canvas.Font.Style =
            Item->Default ? TFontStyles(canvas.Font.Style | fsBold) : TFontStyles(canvas.Font.Style & ~fsBold);
        canvas.Brush.Style = bsClear;
        // Without a picture, text on the bar starts at 6; inside a menu the picture column is
        // always kept free, so that captions line up.
        TRect r{bar && !drawn ? 6 : picture + 6, 0, W - 1, H - 1};
        // Makes a selected bar item look pressed: its text lands at column 7, row 2, against
        // column 5, row 0 for an unselected one, once the shadow step below has moved that back.
        if (selected && bar) r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
        r = {r.Left, r.Top + 1, r.Right, r.Bottom + 1};
        const std::string shortCut = ShortCutToText(Item->ShortCut);
        // Captures r by reference, so the second call writes at the place r was moved to after the
        // shadow.
        auto write = [&](TColor color) {
            canvas.Font.Color = color;
            // DrawText takes a rectangle it may change, so each call gets a copy.
            TRect t = r;
            canvas.DrawText(Item->ShownCaption(), t, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
            if (!shortCut.empty()) {
                // The 8 pixels kept free on the right are the ones MeasureMenuItem adds to the
                // shortcut's width.
                TRect s{r.Left, r.Top, r.Right - 8, r.Bottom};
                canvas.DrawText(shortCut, s, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_RIGHT | DT_NOPREFIX);
            }
        };
        // The shadow is written first, one pixel right and below, and the text then covers most of
        // it.
        if (shadow != clNone) {
            write(shadow);
            r = {r.Left - 1, r.Top - 1, r.Right - 1, r.Bottom - 1};
        }
        write(text);
    }
    bmp.Transparent = false;
    bmp.TransparentColor = clNone;
    CopyToSurface(bmp, ACanvas, ARect.Left, ARect.Top);
}
