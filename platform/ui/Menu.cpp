/*
 * Keeps a tree of menu items and turns captions and shortcut codes into the text and accelerator
 * keys a menu shows. Each item owns its children through unique_ptr, and its FParent points back
 * up; a menu owns one root item, where the climb in GetParentMenu ends. Accelerators are not
 * stored: ShownCaption works them out afresh from the captions of the shown siblings, so a change
 * to one caption can move the key of another. An action linked to an item handles its clicks, but
 * its enabled state is copied and stays current only through UpdateActionLinks.
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII only: the bytes of a multi-byte UTF-8 character fail all three ranges, so an inserted "&"
// cannot split one.
bool CanBeAccelerator(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Where the first character of the caption that is a free accelerator lies
// ("&&" pairs are literal text); npos for none.
std::size_t FirstFree(const std::string& caption, std::string_view used) {
    // Callers pass only captions for which HotkeyOf gives 0, so an "&" met here starts a pair or
    // ends the text; skipping one more character is right for both.
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            ++i;
            continue;
        }
        // The keys in used are upper case, so a taken "F" also rules out "f".
        if (CanBeAccelerator(caption[i]) && used.find(UpperAscii(caption[i])) == std::string_view::npos) return i;
    }
    return std::string::npos;
}

} // namespace

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() = default;

int TMenuItem::IndexOf(const TMenuItem* item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
}

TMenuItem* TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
    return Insert(Count(), std::move(item));
}

// Takes ownership. An index equal to Count() appends, and all checks come before the first change,
// so a refused call leaves the tree as it was.
TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
    if (!item) throw std::invalid_argument("Menu item is nil");
    if (index < 0 || index > Count()) throw std::out_of_range("Menu index out of range");
    // An item put below itself would form a cycle: the upward walks would not end and the items
    // would own each other.
    for (const TMenuItem* p = this; p; p = p->FParent)
        if (p == item.get()) throw std::invalid_argument("Menu inserted twice");
    TMenuItem* raw = item.get();
    raw->FParent = this;
    FItems.insert(FItems.begin() + index, std::move(item));
    return raw;
}

TMenuItem* TMenuItem::Add(const std::string& caption) {
    auto item = std::make_unique<TMenuItem>(Owner());
    item->Caption = caption;
    return Add(std::move(item));
}

// Hands ownership to the caller, or returns null when the item is not a direct child. FParent is
// cleared so that the detached item no longer climbs into this tree.
std::unique_ptr<TMenuItem> TMenuItem::Remove(TMenuItem* item) {
    const int index = IndexOf(item);
    if (index < 0) return nullptr;
    std::unique_ptr<TMenuItem> result = std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    result->FParent = nullptr;
    return result;
}

void TMenuItem::Delete(int index) {
    if (index < 0 || index >= Count()) throw std::out_of_range("Menu index out of range");
    // The returned pointer is dropped at once, which destroys the item and everything below it.
    Remove(Items(index));
}

void TMenuItem::Clear() {
    while (!FItems.empty()) Delete(Count() - 1);
}

// Searches direct children only and compares case-sensitively with the accelerator marks stripped
// on both sides, so "Open" finds "&Open". The first match wins.
TMenuItem* TMenuItem::Find(const std::string& caption) const {
    const std::string wanted = StripHotkey(caption);
    for (const auto& item : FItems)
        if (StripHotkey(item->Caption) == wanted) return item.get();
    return nullptr;
}

// With siblings "&File", "Format" and "Edit", used starts as "F"; "Format" then becomes "F&ormat"
// and "Edit" becomes "&Edit".
std::string TMenuItem::ShownCaption() const {
    if (IsLine() || HotkeyOf(Caption) != 0) return Caption;
    // The explicit accelerators of the shown siblings come first; then every
    // caption without one, in order, takes its first free character.
    std::string used;
    std::vector<const TMenuItem*> automatic;
    if (FParent) {
        for (const auto& sibling : FParent->FItems) {
            if (!sibling->Visible || sibling->IsLine()) continue;
            if (const char key = HotkeyOf(sibling->Caption))
                used += key;
            else
                automatic.push_back(sibling.get());
        }
    } else {
        automatic.push_back(this);
    }
    // Replays the choices of the earlier siblings up to this item, so each item, asked on its own,
    // arrives at the same distribution of keys.
    for (const TMenuItem* item : automatic) {
        const std::size_t at = FirstFree(item->Caption, used);
        if (item == this) return at == std::string::npos ? Caption : Caption.substr(0, at) + "&" + Caption.substr(at);
        if (at != std::string::npos) used += UpperAscii(item->Caption[at]);
    }
    // A hidden item is given nothing that a shown one might need.
    return Caption;
}

char TMenuItem::Accelerator() const {
    return HotkeyOf(ShownCaption());
}

// True means the action was enabled, even if no handler is set.
bool TAction::Execute(TObject* sender) {
    if (!Enabled()) return false;
    if (OnExecute) OnExecute(sender);
    return true;
}

void TMenuItem::SetAction(TAction* action) {
    Action = action;
    if (!action) return;
    // The handler holds the bare pointer, so the action must outlive any click on this item.
    // Execute checks Enabled() again, so an outdated copy in the item cannot run a disabled
    // action.
    OnClick = [action](TObject* sender) { action->Execute(sender); };
    Enabled = action->Enabled();
}

// Covers everything below the given item but not that item itself; items without an action keep
// their own Enabled.
void UpdateActionLinks(TMenuItem* items) {
    if (!items) return;
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        if (item->Action) item->Enabled = item->Action->Enabled();
        UpdateActionLinks(item);
    }
}

void TMenuItem::Click() {
    if (!IsEnabled()) return;
    // Checks are settled before OnClick runs, so the handler sees the new choice. Only radio
    // siblings with the same GroupIndex are cleared.
    if (RadioItem && FParent) {
        for (const auto& sibling : FParent->FItems)
            if (sibling.get() != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex)
                sibling->Checked = false;
        Checked = true;
    }
    if (OnClick) OnClick(this);
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->FParent) root = root->FParent;
    return root->FMenu;
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(std::make_unique<TMenuItem>(this)) {
    FItems->FMenu = this;
}

TMenu::~TMenu() {
    // Destroys the items while the menu's other members and its TComponent base still exist.
    FItems.reset();
}

// The low byte is the key, the bits above it the modifiers: 0x8073 has key 115, which gives "F4",
// and 0x8000 adds "Alt+", so the text is "Alt+F4". A key without a name gives an empty text,
// whatever the modifiers.
std::string ShortCutToText(int ShortCut) {
    const int key = ShortCut & 0xFF;
    if (key == 0) return {};
    std::string name;
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        name = std::string(1, static_cast<char>(key));
    else if (key >= 112 && key <= 135)
        name = "F" + std::to_string(key - 111);
    else if (key >= 96 && key <= 105)
        name = "Num " + std::to_string(key - 96);
    else
        switch (key) {
        case 8: name = "BkSp"; break;
        case 9: name = "Tab"; break;
        case 13: name = "Enter"; break;
        case 27: name = "Esc"; break;
        case 32: name = "Space"; break;
        case 33: name = "PgUp"; break;
        case 34: name = "PgDn"; break;
        case 35: name = "End"; break;
        case 36: name = "Home"; break;
        case 37: name = "Left"; break;
        case 38: name = "Up"; break;
        case 39: name = "Right"; break;
        case 40: name = "Down"; break;
        case 45: name = "Ins"; break;
        case 46: name = "Del"; break;
        case 106: name = "Num *"; break;
        case 107: name = "Num +"; break;
        case 109: name = "Num -"; break;
        case 110: name = "Num Del"; break;
        case 111: name = "Num /"; break;
        case 186: name = ";"; break;
        case 187: name = "="; break;
        case 188: name = ","; break;
        case 189: name = "-"; break;
        case 190: name = "."; break;
        case 191: name = "/"; break;
        case 192: name = "`"; break;
        case 219: name = "["; break;
        case 220: name = "\\"; break;
        case 221: name = "]"; break;
        case 222: name = "'"; break;
        default: return {};
        }
    std::string text;
    if (ShortCut & 0x2000) text += "Shift+";
    if (ShortCut & 0x4000) text += "Ctrl+";
    if (ShortCut & 0x8000) text += "Alt+";
    return text + name;
}

// "Save && E&xit" becomes "Save & Exit"; a single "&" at the end is dropped.
std::string StripHotkey(const std::string& caption) {
    std::string result;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            result += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            result += '&';
            ++i;
        }
    }
    return result;
}

// Gives the upper-case character after the first unpaired "&", or 0 for none. The loop stops one
// short of the end, so a trailing "&" marks nothing.
char HotkeyOf(const std::string& caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == '&') {
            if (caption[i + 1] != '&') return UpperAscii(caption[i + 1]);
            ++i;
        }
    return 0;
}
