/*
 * Checks who destroys a component and when, using probes that write their destruction into a
 * shared log. An owner lists both the components it made and those merely registered with it, but
 * destroys only the former; either side may go first.
 */
#include "platform/ui/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Probe : public TComponent {
public:
    Probe(TComponent* owner, std::vector<std::string>& log, std::string name) : TComponent(owner), Log(log) {
        SetName(std::move(name));
    }
    // The base part is still alive here, so Name() can be read.
    ~Probe() override { Log.push_back("~" + Name()); }
    void BeforeDestruction() override { Log.push_back("before " + Name()); }
    std::vector<std::string>& Log;
};

TEST(Component, OwnerListsAndFinds) {
    // Declared before the owner, so that the log outlives the probes writing to it.
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* a = owner.Make<Probe>(log, "A");
    // Registered but not made by the owner: it leaves the list when its own scope ends.
    Probe b(&owner, log, "B");
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(0), a);
    EXPECT_EQ(owner.Components(1), &b);
    EXPECT_EQ(a->Owner(), &owner);
    EXPECT_EQ(owner.FindComponent("B"), &b);
    EXPECT_EQ(owner.FindComponent("b"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    EXPECT_THROW(owner.Components(2), std::out_of_range);
}

TEST(Component, OwnerDestroysWhatItMadeLastFirst) {
    std::vector<std::string> log;
    {
        auto owner = std::make_unique<TComponent>(nullptr);
        owner->Make<Probe>(log, "A");
        owner->Make<Probe>(log, "B");
        { Probe member(owner.get(), log, "M"); }
        EXPECT_EQ(owner->ComponentCount(), 2);
        owner.reset();
    }
    // M went with its scope, without the call to BeforeDestruction that the owner gives to B and
    // A.
    EXPECT_EQ(log, (std::vector<std::string>{"~M", "before B", "~B", "before A", "~A"}));
}

TEST(Component, OutlivingComponentForgetsItsOwner) {
    std::vector<std::string> log;
    auto owner = std::make_unique<TComponent>(nullptr);
    Probe survivor(owner.get(), log, "S");
    owner.reset();
    // Without this, the survivor's destructor would later reach for a dead owner.
    EXPECT_EQ(survivor.Owner(), nullptr);
}

TEST(Component, HolderRunsBeforeDestruction) {
    std::vector<std::string> log;
    { TComponentPtr<Probe> held(new Probe(nullptr, log, "H")); }
    EXPECT_EQ(log, (std::vector<std::string>{"before H", "~H"}));
}

} // namespace
