/*
 * Keeps two lists per component: FComponents links those constructed with it as owner, FOwned
 * holds those that Make created, and destruction empties FOwned before it unlinks the rest.
 */
#include "platform/ui/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
    if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    // Components that the owner does not hold by list outlive this one's list.
    for (TComponent* component : FComponents) component->FOwner = nullptr;
    if (FOwner) std::erase(FOwner->FComponents, this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // Unnamed components have an empty name, so an empty search would otherwise find one of them.
    if (name.empty()) return nullptr;
    auto found = std::find_if(FComponents.begin(), FComponents.end(),
                              [name](const TComponent* component) { return component->Name() == name; });
    return found == FComponents.end() ? nullptr : *found;
}

void TComponent::DestroyComponents() {
    while (!FOwned.empty()) {
        // Taken off the list before BeforeDestruction runs, so a handler that leads back here
        // cannot destroy it twice.
        auto last = std::move(FOwned.back());
        FOwned.pop_back();
        last->BeforeDestruction();
        last.reset();
    }
}

void TComponentDeleter::operator()(TComponent* component) const {
    if (!component) return;
    component->BeforeDestruction();
    delete component;
}
