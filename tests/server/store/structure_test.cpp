// The tree rules of StoreMacro: what it refuses (and that a refusal changes nothing), moves in both
// orders, the depth and storage bounds, and the change reports.

#include "store_fixture.h"

#include "framework/macro_guid_text.h"

#include <functional>

namespace kv::server::testing {
namespace {

const MacroGuid kM = Id(1); // common: root -> M -> {A, B}, A -> {C}
const MacroGuid kA = Id(2);
const MacroGuid kB = Id(3);
const MacroGuid kC = Id(4);
const MacroGuid kPM = Id(10); // alice: root -> {PM, PM2}, PM -> {PA}
const MacroGuid kPA = Id(11);
const MacroGuid kPM2 = Id(12);
const MacroGuid kQM = Id(20); // bob: root -> {QM}
const MacroGuid kF = Id(30);  // alice: stored, listed by no menu yet
const MacroGuid kD = Id(40);  // alice: an additional data record, listed by no menu yet

// Fixture whose every test starts from the same three trees: the common one under kCommonRoot,
// alice's under her personal root and bob's under his, plus F and D stored but listed by no menu.
class StructureTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        BuildTrees();
    }

    // Parents go first: AddUnder rewrites the parent with the new child appended, so M must be
    // stored before A and B, and A before C. F and D go through Store alone, so no menu lists them
    // and they stay in alice's storage.
    void BuildTrees() {
        AddUnder(Alice(), kCommonRoot, kM, Menu(kM));
        AddUnder(Alice(), kM, kA, Menu(kA));
        AddUnder(Alice(), kM, kB, Leaf(kB));
        AddUnder(Alice(), kA, kC, Leaf(kC));
        AddUnder(Alice(), alicesRoot, kPM, Menu(kPM));
        AddUnder(Alice(), alicesRoot, kPM2, Menu(kPM2));
        AddUnder(Alice(), kPM, kPA, Leaf(kPA));
        AddUnder(Bob(), bobsRoot, kQM, Menu(kQM));
        ASSERT_TRUE(Store(Alice(), kF, Leaf(kF)).Ok());
        ASSERT_TRUE(Store(Alice(), kD, AdditionalData(kD)).Ok());
    }
};

// One row of the refusal table. The node is built by a function of the fixture, so a row can use a
// value known only after SetUp, such as alice's personal root; holdingLocks picks the requester
// that holds every lock over plain alice.
struct Case {
    const char* name;
    bool holdingLocks;
    MacroGuid id;
    std::function<MacroNode(const StructureTest&)> node;
    StoreStatus expected;
};

// Each refused store must leave the macro table exactly as it was and report no changed or deleted
// macro; the final Check expects the store's own consistency check to find nothing after all the
// attempts.
TEST_F(StructureTest, RefusesWhatWouldBreakATreeAndChangesNothing) {
    const MacroGuid missing = Id(99);
    const Case cases[] = {
        {"menu lists itself", true, kM,
         [](auto&) {
             return Menu(kM, {kA, kB, kM});
         },
         StoreStatus::BreaksStructure},
        {"menu lists its parent", true, kA,
         [](auto&) {
             return Menu(kA, {kC, kM});
         },
         StoreStatus::BreaksStructure},
        {"root's child lists the root", true, kM,
         [](auto&) {
             return Menu(kM, {kA, kB, kCommonRoot});
         },
         StoreStatus::BreaksStructure},
        {"duplicate child", true, kM,
         [](auto&) {
             return Menu(kM, {kA, kB, kA});
         },
         StoreStatus::BreaksStructure},
        {"personal root as child", true, kPM,
         [&](const StructureTest& t) {
             // alicesRoot is read from the fixture passed in, so the case names the root SetUp
             // created.
             return Menu(kPM, {kPA, t.alicesRoot});
         },
         StoreStatus::BreaksStructure},
        {"missing child", true, kM,
         [&](auto&) {
             return Menu(kM, {kA, kB, missing});
         },
         StoreStatus::BreaksStructure},
        {"additional data as a root's second child", true, kCommonRoot,
         [](auto&) {
             // Additional data is refused as a root's second child; the next test accepts the same
             // D as the first child.
             return Root({kM, kD});
         },
         StoreStatus::BreaksStructure},
        {"additional data below a menu", true, kM,
         [](auto&) {
             return Menu(kM, {kD, kA, kB});
         },
         StoreStatus::BreaksStructure},
        {"listed leaf turned into additional data", true, kB, [](auto&) { return AdditionalData(kB); },
         StoreStatus::BreaksStructure},
        {"child placed in another storage", true, kM,
         [](auto&) {
             // PA sits in alice's personal storage, which she may reach, so the refusal is a
             // structure one; the next case, with bob's QM, is refused for access instead.
             return Menu(kM, {kA, kB, kPA});
         },
         StoreStatus::BreaksStructure},
        {"child in another user's storage", true, kM,
         [](auto&) {
             return Menu(kM, {kA, kB, kQM});
         },
         StoreStatus::AccessDenied},
        {"macro in another user's storage", true, kQM, [](auto&) { return Menu(kQM); },
         StoreStatus::AccessDenied},
        {"record missing below a root", true, kB,
         [](auto&) {
             // A node with no record at all, stored for the leaf B, is refused as breaking
             // structure rather than as invalid.
             return MacroNode{1, {}, {}};
         },
         StoreStatus::BreaksStructure},
        {"root with a record", true, kCommonRoot,
         [](auto&) {
             // A root is refused when it carries a record, even its own menu's record with its
             // real child list.
             return MacroNode{5, {kM}, MenuRecord(kCommonRoot)};
         },
         StoreStatus::BreaksStructure},
        {"root of another kind", true, kCommonRoot,
         [](auto&) {
             return MacroNode{1, {}, {}};
         },
         StoreStatus::BreaksStructure},
        {"children on a leaf", true, kB,
         [](auto&) {
             // Children on a node carrying a text record are reported as InvalidNode, a fault of
             // the node itself, not of the tree.
             return MacroNode{1, {kC}, TextRecord(kB)};
         },
         StoreStatus::InvalidNode},
        {"record of another macro", true, kB, [](auto&) { return Leaf(kC); }, StoreStatus::InvalidNode},
        {"child of another menu without its lock", false, kPM2, [](auto&) { return Menu(kPM2, {kPA}); },
         StoreStatus::BreaksStructure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = Snapshot();
        // The node is built only now, from this fixture; the requester holds every lock unless the
        // case says otherwise.
        const StoreResult result = Store(c.holdingLocks ? AliceHoldingLocks() : Alice(), c.id, c.node(*this));
        EXPECT_EQ(result.status, c.expected) << result.text;
        EXPECT_TRUE(result.changes.changed.empty() && result.changes.deleted.empty());
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_TRUE(store->Check().empty());
}

// D may be a root's first child. Listing F under the common menu M takes it out of alice's storage
// into the common one, so bob can reach it, and D's storage becomes the common root.
TEST_F(StructureTest, AcceptsAdditionalDataFirstAndNewMacrosJoiningTheCommonStorage) {
    ASSERT_EQ(Store(Alice(), kCommonRoot, Root({kD, kM})).status, StoreStatus::Ok);
    ASSERT_EQ(Store(Alice(), kM, Menu(kM, {kA, kB, kF})).status, StoreStatus::Ok);
    EXPECT_EQ(ChildrenOf(kCommonRoot, Bob()), (std::vector<MacroGuid>{kD, kM}));
    // Now in the common storage: bob sees them.
    EXPECT_EQ(store->CheckAccess(Bob(), kF), StoreStatus::Ok);
    EXPECT_EQ(store->FindMacro(kD)->storage, kCommonRoot);
    EXPECT_TRUE(store->Check().empty());
}

// F, stored but listed by no menu, belongs to alice's storage only: bob is refused both the access
// check and the read, while alice reads back exactly the record she stored.
TEST_F(StructureTest, NewMacrosStayPrivateUntilListed) {
    EXPECT_EQ(store->CheckAccess(Bob(), kF), StoreStatus::AccessDenied);
    MacroNode node;
    EXPECT_EQ(store->GetMacro(Bob(), kF, node).status, StoreStatus::AccessDenied);
    EXPECT_EQ(store->GetMacro(Alice(), kF, node).status, StoreStatus::Ok);
    EXPECT_EQ(node.record, TextRecord(kF));
    // Bob cannot list alice's new macro in the common storage.
    EXPECT_EQ(Store(Bob(), kM, Menu(kM, {kA, kB, kF})).status, StoreStatus::AccessDenied);
}

// After PA is dropped from PM, carrier lists it from alice's storage; listing carrier in M would
// take PA along into the common storage, which is refused even with every lock held.
TEST_F(StructureTest, AMacroPlacedInOneStorageCannotMoveToAnother) {
    // A new menu of alice that lists a macro of her storage cannot take it to the common storage.
    const MacroGuid carrier = Id(50);
    ASSERT_EQ(Store(Alice(), kPM, Menu(kPM)).status, StoreStatus::Ok); // PA unlisted
    ASSERT_EQ(Store(Alice(), carrier, Menu(carrier, {kPA})).status, StoreStatus::Ok);
    const std::string before = Snapshot();
    EXPECT_EQ(Store(AliceHoldingLocks(), kM, Menu(kM, {kA, kB, carrier})).status,
              StoreStatus::BreaksStructure);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(StructureTest, MoveWithNewParentFirstNeedsTheOldParentsLock) {
    // The predicate answers true for kPM only: the requester holds the lock of PA's current parent
    // and of no other menu.
    const Requester holdingOldParent{alicesRoot, [](const MacroGuid& id) { return id == kPM; }, nullptr};
    const StoreResult moved = Store(holdingOldParent, kPM2, Menu(kPM2, {kPA}));
    ASSERT_EQ(moved.status, StoreStatus::Ok) << moved.text;
    // The report names the new parent first, then the old one that lost PA, both in alice's
    // storage.
    EXPECT_EQ(moved.changes.changed, (std::vector<ChangedMacro>{{kPM2, alicesRoot}, {kPM, alicesRoot}}));
    EXPECT_TRUE(ChildrenOf(kPM, Alice()).empty());
    EXPECT_EQ(ChildrenOf(kPM2, Alice()), std::vector<MacroGuid>{kPA});
    // The client then stores the old parent without the child: nothing more moves.
    const StoreResult second = Store(holdingOldParent, kPM, Menu(kPM));
    ASSERT_EQ(second.status, StoreStatus::Ok);
    // PM no longer lists PA, so this store reports only PM itself.
    EXPECT_EQ(second.changes.changed, (std::vector<ChangedMacro>{{kPM, alicesRoot}}));
    EXPECT_EQ(ChildrenOf(kPM2, Alice()), std::vector<MacroGuid>{kPA});
    EXPECT_TRUE(store->Check().empty());
}

TEST_F(StructureTest, MoveWithOldParentFirstNeedsNoLock) {
    // Dropping PA from PM first leaves it with no parent, and plain alice, holding no lock, may
    // then list it in PM2.
    ASSERT_EQ(Store(Alice(), kPM, Menu(kPM)).status, StoreStatus::Ok);
    EXPECT_FALSE(store->FindMacro(kPA)->parent.has_value());
    ASSERT_EQ(Store(Alice(), kPM2, Menu(kPM2, {kPA})).status, StoreStatus::Ok);
    EXPECT_EQ(store->FindMacro(kPA)->parent, kPM2);
    // Listed again: the sweep leaves it alone however late it runs (it removes only F and D, never listed).
    const StoreResult swept = store->SweepUnlisted(now + 10 * kUnlistedLifetimeSeconds, nullptr);
    EXPECT_EQ(swept.changes.deleted, (std::vector<ChangedMacro>{{kF, alicesRoot}, {kD, alicesRoot}}));
    EXPECT_TRUE(Exists(kPA));
    EXPECT_TRUE(store->Check().empty());
}

TEST_F(StructureTest, MovingAChildOutOfTheMiddleKeepsTheOldListInOrder) {
    // first and last are new leaves placed around PA, so moving PA out must close the gap without
    // reordering what remains.
    const MacroGuid first = Id(60);
    const MacroGuid last = Id(61);
    ASSERT_TRUE(Store(Alice(), first, Leaf(first)).Ok());
    ASSERT_TRUE(Store(Alice(), last, Leaf(last)).Ok());
    ASSERT_TRUE(Store(Alice(), kPM, Menu(kPM, {first, kPA, last})).Ok());
    // Holding every lock covers the lock of PM, the old parent, which a move with the new parent
    // first needs.
    ASSERT_TRUE(Store(AliceHoldingLocks(), kPM2, Menu(kPM2, {kPA})).Ok());
    EXPECT_EQ(ChildrenOf(kPM, Alice()), (std::vector<MacroGuid>{first, last}));
    // Reordering a menu's own children is no move.
    ASSERT_TRUE(Store(Alice(), kPM, Menu(kPM, {last, first})).Ok());
    EXPECT_EQ(ChildrenOf(kPM, Alice()), (std::vector<MacroGuid>{last, first}));
    EXPECT_TRUE(store->Check().empty());
}

TEST_F(StructureTest, DepthBoundCountsTheWholeSubtreeBeingListed) {
    // The third limit is the depth bound; the common tree already reaches it at C.
    Reopen(StoreLimits{100, 1 << 20, 3}); // root -> M -> A -> C is depth 3
    const MacroGuid deep = Id(70);
    ASSERT_TRUE(Store(Alice(), deep, Leaf(deep)).Ok());
    // C (depth 3) made a menu listing `deep` would put `deep` at depth 4.
    EXPECT_EQ(Store(Alice(), kC, Menu(kC, {deep})).status, StoreStatus::BreaksStructure);
    const MacroGuid top = Id(71);
    const MacroGuid middle = Id(72);
    ASSERT_TRUE(Store(Alice(), middle, Menu(middle, {deep})).Ok());
    ASSERT_TRUE(Store(Alice(), top, Menu(top, {middle})).Ok()); // a subtree of height 2
    // Each sum reads parent depth, plus 1 for top, plus the 2 levels below top: under A that makes
    // 5 and under M 4, both over 3; under the root it is exactly 3 and passes.
    EXPECT_EQ(Store(Alice(), kA, Menu(kA, {kC, top})).status, StoreStatus::BreaksStructure);     // 2 + 1 + 2
    EXPECT_EQ(Store(Alice(), kM, Menu(kM, {kA, kB, top})).status, StoreStatus::BreaksStructure); // 1 + 1 + 2
    EXPECT_EQ(Store(Alice(), kCommonRoot, Root({kM, top})).status, StoreStatus::Ok);             // 0 + 1 + 2
}

TEST_F(StructureTest, StorageBoundsRefuseGrowthButNotShrinking) {
    // The common storage holds root, M, A, B, C.
    Reopen(StoreLimits{5, 1 << 20, 64});
    const MacroGuid extra = Id(80);
    ASSERT_TRUE(Store(Bob(), extra, Leaf(extra)).Ok()); // bob's storage has room
    const StoreResult full = Store(Bob(), kM, Menu(kM, {kA, kB, extra}));
    // Listing extra in M would bring the common storage to 6 macros; after the refusal extra is
    // still unlisted.
    EXPECT_EQ(full.status, StoreStatus::BreaksStructure);
    EXPECT_FALSE(store->FindMacro(extra)->parent.has_value());
    // A store that does not grow the storage passes even at the bound.
    EXPECT_TRUE(Store(Alice(), kB, Leaf(kB, "other")).Ok());

    // The byte bound is set to the exact current size: 16 for each of the 5 macros plus the
    // records of M, A, B and C, the root having none. "longer text" would grow B past it, while
    // "short" has as many characters as "other", so B's record does not grow.
    const uint64_t bytes = 16 * 5 + MenuRecord(kM).size() + MenuRecord(kA).size() +
                           TextRecord(kB, "other").size() + TextRecord(kC).size();
    Reopen(StoreLimits{100, bytes, 64});
    EXPECT_EQ(Store(Alice(), kB, Leaf(kB, "longer text")).status, StoreStatus::BreaksStructure);
    EXPECT_EQ(Store(Alice(), kB, Leaf(kB, "short")).status, StoreStatus::Ok);
}

// Each reported entry pairs a macro with the storage root it belongs to: B and M in the common
// storage, bob's new leaf in his own.
TEST_F(StructureTest, ChangeReportsNameTheStoredMacroAndTheMenusThatLostChildren) {
    const StoreResult leaf = Store(Alice(), kB, Leaf(kB, "changed"));
    EXPECT_EQ(leaf.changes.changed, (std::vector<ChangedMacro>{{kB, kCommonRoot}}));
    EXPECT_TRUE(leaf.changes.deleted.empty());
    // Dropping a child reports only the menu; the dropped child itself did not change.
    const StoreResult dropped = Store(Alice(), kM, Menu(kM, {kA}));
    EXPECT_EQ(dropped.changes.changed, (std::vector<ChangedMacro>{{kM, kCommonRoot}}));
    // A new macro is reported in the storage of the user who stored it.
    const MacroGuid fresh = Id(90);
    EXPECT_EQ(Store(Bob(), fresh, Leaf(fresh)).changes.changed,
              (std::vector<ChangedMacro>{{fresh, bobsRoot}}));
}

// The common root comes back with the menu kind, no record and its one child M, and M's children
// keep the order they were listed in. An unknown identifier is NotFound, while PA, which lives in
// alice's storage, is AccessDenied to bob.
TEST_F(StructureTest, FetchedNodesCarryTheirChildrenInOrderAndRootsNoRecord) {
    MacroNode root;
    ASSERT_TRUE(store->GetMacro(Bob(), kCommonRoot, root).Ok());
    EXPECT_EQ(root.kind, kNodeKindMenu);
    EXPECT_TRUE(root.record.empty());
    EXPECT_EQ(root.children, std::vector<MacroGuid>{kM});
    MacroNode menu;
    ASSERT_TRUE(store->GetMacro(Bob(), kM, menu).Ok());
    EXPECT_EQ(menu.children, (std::vector<MacroGuid>{kA, kB}));
    EXPECT_EQ(menu.record, MenuRecord(kM));
    EXPECT_EQ(store->GetMacro(Bob(), Id(12345), menu).status, StoreStatus::NotFound);
    EXPECT_EQ(store->GetMacro(Bob(), kPA, menu).status, StoreStatus::AccessDenied);
}

} // namespace
} // namespace kv::server::testing
