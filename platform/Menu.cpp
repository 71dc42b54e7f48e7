/*
 * Keeps a tree of menu items in which a parent owns its sub-items through unique_ptr and a
 * sub-item points back through FParent. Both Add forms end in Insert, and Delete and Clear end in
 * Remove, so the list and the back pointer change together in those two places.
 */
#include "platform/Menu.h"

#include <algorithm>
#include <stdexcept>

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

TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem> item) {
    if (!item) throw std::invalid_argument("Menu item is nil");
    // An index equal to Count is allowed and appends: with 3 items, 0 to 3 are valid.
    if (index < 0 || index > Count()) throw std::out_of_range("Menu index out of range");
    // Walks from this item up to the root; taking in itself or an ancestor would close a ring of
    // items that own each other.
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
    // The pointer Remove hands back is dropped at once, which destroys the item and its sub-items.
    Remove(Items(index));
}

void TMenuItem::Clear() {
    while (!FItems.empty()) Delete(Count() - 1);
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
    const std::string wanted = StripHotkey(caption);
    for (const auto& item : FItems)
        if (StripHotkey(item->Caption) == wanted) return item.get();
    return nullptr;
}

void TMenuItem::Click() {
    if (!Enabled) return;
    if (RadioItem && FParent) {
        for (const auto& sibling : FParent->FItems)
            if (sibling.get() != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex)
                sibling->Checked = false;
        Checked = true;
    }
    // Fired last, so the handler already sees the new check marks.
    if (OnClick) OnClick(this);
}

std::string StripHotkey(const std::string& caption) {
    std::string result;
    // A doubled mark is consumed as a pair and a single one is dropped: "&Save && Exit" gives
    // "Save & Exit".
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
