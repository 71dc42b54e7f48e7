#pragma once

// The menu item model: a tree of items with caption ("&" marks the
// accelerator), check mark, state and sub-items. Menu bars and popups that
// show it are drawn elsewhere; this is the data they share.

#include "platform/Component.h"

#include <memory>
#include <string>
#include <vector>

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

    TMenuItem* Parent() const { return FParent; }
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

    // Fires OnClick when enabled; a radio item checks itself and unchecks its group.
    void Click();

private:
    TMenuItem* FParent = nullptr;
    std::vector<std::unique_ptr<TMenuItem>> FItems;
};

// The caption without its "&" marks ("&&" keeps one "&").
std::string StripHotkey(const std::string& caption);
