// DeleteMacro and the sweep of macros that no menu lists.

#include "store_fixture.h"

namespace kv::server::testing {
namespace {

const MacroGuid kM = Id(1); // common: root -> M -> {A, B}, A -> {C}
const MacroGuid kA = Id(2);
const MacroGuid kB = Id(3);
const MacroGuid kC = Id(4);

class DeleteTest : public StoreTest {
protected:
    // AddUnder stores each node and then appends it to its parent's list, so every parent must
    // exist before its children are added.
    void SetUp() override {
        StoreTest::SetUp();
        AddUnder(Alice(), kCommonRoot, kM, Menu(kM));
        AddUnder(Alice(), kM, kA, Menu(kA));
        AddUnder(Alice(), kM, kB, Leaf(kB));
        AddUnder(Alice(), kA, kC, Leaf(kC));
    }
};

TEST_F(DeleteTest, RemovesTheSubtreeAndTakesItOutOfTheParentsList) {
    // Only the top of the removed subtree is reported as deleted, not C, together with the storage
    // it lived in. The parent whose list lost an entry is reported as changed.
    const StoreResult result = store->DeleteMacro(Alice(), kA);
    ASSERT_EQ(result.status, StoreStatus::Ok);
    EXPECT_EQ(result.changes.deleted, (std::vector<ChangedMacro>{{kA, kCommonRoot}}));
    EXPECT_EQ(result.changes.changed, (std::vector<ChangedMacro>{{kM, kCommonRoot}}));
    EXPECT_FALSE(Exists(kA));
    EXPECT_FALSE(Exists(kC));
    // Bob can read the common menu, so the change is visible to every user.
    EXPECT_EQ(ChildrenOf(kM, Bob()), std::vector<MacroGuid>{kB});
    EXPECT_TRUE(store->Check().empty());
}

TEST_F(DeleteTest, RefusalsChangeNothing) {
    // Lock queries are passed positionally; the third one answers for other sessions, and it
    // claims C, which lies below M.
    const Requester otherHoldsC{alicesRoot, nullptr, [](const MacroGuid& id) { return id == kC; }};
    const struct {
        const char* name;
        Requester who;
        MacroGuid id;
        StoreStatus expected;
    } cases[] = {
        {"common root", Alice(), kCommonRoot, StoreStatus::RemovalBreaksStructure},
        {"own personal root", Alice(), alicesRoot, StoreStatus::RemovalBreaksStructure},
        {"another user's root", Alice(), bobsRoot, StoreStatus::AccessDenied},
        {"lock of another session inside the subtree", otherHoldsC, kM, StoreStatus::LockedByOther},
        {"missing macro", Alice(), Id(99), StoreStatus::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot covers every row of the macro table, so any partial removal would show up
        // as a difference.
        const std::string before = Snapshot();
        EXPECT_EQ(store->DeleteMacro(c.who, c.id).status, c.expected);
        EXPECT_EQ(Snapshot(), before);
    }
    // The same session's own lock does not stop it.
    const Requester holdsC{alicesRoot, [](const MacroGuid& id) { return id == kC; }, nullptr};
    // Deleting M takes A, B and C with it and leaves the common root's list empty.
    EXPECT_EQ(store->DeleteMacro(holdsC, kM).status, StoreStatus::Ok);
    EXPECT_TRUE(ChildrenOf(kCommonRoot, Alice()).empty());
}

TEST_F(DeleteTest, AnotherUsersMacroIsOutOfReach) {
    const MacroGuid bobs = Id(20);
    AddUnder(Bob(), bobsRoot, bobs, Leaf(bobs));
    EXPECT_EQ(store->DeleteMacro(Alice(), bobs).status, StoreStatus::AccessDenied);
    EXPECT_TRUE(Exists(bobs));
}

TEST_F(DeleteTest, SweepRemovesMacrosUnlistedForADayWithTheirSubtrees) {
    const MacroGuid fresh = Id(30);
    const MacroGuid freshMenu = Id(31);
    // A macro stored without a parent goes into the requester's personal storage, as the expected
    // report under alicesRoot shows.
    ASSERT_TRUE(Store(Alice(), fresh, Leaf(fresh)).Ok());
    ASSERT_TRUE(Store(Alice(), freshMenu, Menu(freshMenu, {fresh}))
                    .Ok()); // `fresh` is listed now; `freshMenu` is not
    const int64_t stored = now;
    now += 3600;
    ASSERT_TRUE(Store(Alice(), kM, Menu(kM, {kB})).Ok()); // A (with C) dropped an hour later

    // One second before the lifetime ends, nothing goes. At exactly `stored` plus the lifetime,
    // freshMenu goes, and `fresh` with it, since it was listed only by freshMenu.
    EXPECT_TRUE(store->SweepUnlisted(stored + kUnlistedLifetimeSeconds - 1, nullptr).changes.deleted.empty());
    const StoreResult first = store->SweepUnlisted(stored + kUnlistedLifetimeSeconds, nullptr);
    EXPECT_EQ(first.changes.deleted, (std::vector<ChangedMacro>{{freshMenu, alicesRoot}}));
    EXPECT_FALSE(Exists(fresh));
    // A was dropped an hour after `stored`, so it has an hour still to run.
    EXPECT_TRUE(Exists(kA));

    // A lock inside an expired subtree keeps it.
    const LockQuery lockedC = [](const MacroGuid& id) { return id == kC; };
    // With C locked, the whole expired subtree of A stays; the second sweep, with no lock query,
    // removes it.
    EXPECT_TRUE(store->SweepUnlisted(now + kUnlistedLifetimeSeconds, lockedC).changes.deleted.empty());
    const StoreResult second = store->SweepUnlisted(now + kUnlistedLifetimeSeconds, nullptr);
    EXPECT_EQ(second.changes.deleted, (std::vector<ChangedMacro>{{kA, kCommonRoot}}));
    EXPECT_FALSE(Exists(kC));
    EXPECT_TRUE(Exists(kB));
    EXPECT_TRUE(store->Check().empty());
}

TEST_F(DeleteTest, ListedAgainBeforeTheDayIsOverIsKept) {
    ASSERT_TRUE(Store(Alice(), kM, Menu(kM, {kB})).Ok());
    now += 60;
    // Listing A again clears its unlisted time, so even two lifetimes later the sweep finds
    // nothing.
    ASSERT_TRUE(Store(Alice(), kM, Menu(kM, {kA, kB})).Ok());
    EXPECT_TRUE(store->SweepUnlisted(now + 2 * kUnlistedLifetimeSeconds, nullptr).changes.deleted.empty());
    EXPECT_TRUE(Exists(kA));
    EXPECT_TRUE(Exists(kC));
}

} // namespace
} // namespace kv::server::testing
