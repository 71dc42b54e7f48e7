#pragma once

// The root of every window object: a component has a Name, an Owner and a
// list of the components it owns. Owning is by list only: a component made
// with Make<T>() is destroyed with its owner, one that lives elsewhere (a
// member of a form, say) only unlinks itself when it goes.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent;

// Deleter of a component held outside an owner's list.
struct TComponentDeleter {
    void operator()(TComponent* component) const;
};
template <class T> using TComponentPtr = std::unique_ptr<T, TComponentDeleter>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    TComponent* Owner() const { return FOwner; }

    // Components whose Owner is this one, in creation order.
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<std::size_t>(index)); }
    // The owned component of that name (exact), or nullptr.
    TComponent* FindComponent(std::string_view name) const;

    // Creates a component owned by this one: T(this, args...).
    template <class T, class... Args> T* Make(Args&&... args) {
        auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* result = component.get();
        FOwned.push_back(std::move(component));
        return result;
    }

    int Tag = 0;

    // Runs before the destructor while the derived parts still exist (a form
    // fires OnDestroy here); every owner and holder calls it once.
    virtual void BeforeDestruction() {}

protected:
    // Destroys what Make() created, last first; a derived destructor calls it
    // while its own parts still exist.
    void DestroyComponents();

private:
    std::string FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<std::unique_ptr<TComponent>> FOwned;
};
