// The fetch of a server subtree: what it builds, and the server graphs it refuses.

#include "fake_server.h"

#include "netclient/session/node_cache.h"
#include "netclient/session/session_constants.h"
#include "netclient/session/tree_fetch.h"

#include "framework/archive.h"
#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include <gtest/gtest.h>

namespace kvtest {
namespace {

using kv::net::FetchFault;
using kv::net::FetchPlace;

// Nodes from the fake server's store, counting the requests.
class StoreSource : public kv::net::INodeSource {
public:
    // Holds a reference to the fixture's server, so the reassignments of server in the tests are
    // seen through it.
    explicit StoreSource(FakeServer& server) : server_(server) {}
    std::optional<kv::wire::MacroNode> GetNode(const kv::MacroGuid& id) override {
        // The count goes up before the lookup, so requests for missing identifiers are counted
        // too.
        ++requests;
        auto found = server_.nodes.find(id);
        if (found == server_.nodes.end()) {
            return std::nullopt;
        }
        // The stored node is returned by value, so the fetch cannot alter the store.
        return found->second;
    }
    int requests = 0;

private:
    FakeServer& server_;
};

// Serialises one macro into a standalone record, the form a node carries in its record field.
Bytes RecordOf(kv::CMacro& macro) {
    Bytes record;
    kv::CArchive ar(&record);
    kv::WriteSingleMacro(ar, macro);
    return record;
}

class TreeFetchTest : public ::testing::Test {
protected:
    // Macro classes are registered before any test writes or reads back a record.
    TreeFetchTest() { kv::RegisterMacroClasses(); }

    std::unique_ptr<kv::CMacro> FetchRoot(const kv::MacroGuid& id) {
        kv::net::TreeFetch fetch(source, cache);
        // A whole storage is fetched as StorageRoot with 0 and no previous macro. The fault is
        // read whether or not a tree came back.
        std::optional<kv::net::FetchedTree> tree = fetch.Fetch(id, FetchPlace::StorageRoot, 0, nullptr);
        fault = fetch.Fault();
        // A failed fetch yields nullptr; after Adopt, the cache finds the fetched macros by
        // identifier.
        return tree ? tree->Adopt(cache) : nullptr;
    }

    FakeServer server;
    StoreSource source{server};
    kv::net::NodeCache cache;
    FetchFault fault = FetchFault::None;
};

// The record is listed first among Id(0)'s children but ends up in additionalData, so children
// holds only the folder.
TEST_F(TreeFetchTest, RootTakesItsAdditionalDataRecordOutOfTheChildren) {
    server.AddRecord(Id(0), Id(9), {{1, {1, 2, 3, 4}}});
    server.AddMenu(Id(0), Id(10), "Folder");
    server.AddText(Id(10), Id(11), "Leaf");

    std::unique_ptr<kv::CMacro> macro = FetchRoot(Id(0));

    ASSERT_NE(macro, nullptr) << static_cast<int>(fault);
    auto* root = kv::DynamicDowncast<kv::CRootMacro>(macro.get());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->additionalData, nullptr);
    EXPECT_EQ(root->additionalData->guid, Id(9));
    ASSERT_EQ(root->children.size(), 1u);
    auto* folder = kv::DynamicDowncast<kv::CMenuMacro>(root->children[0].get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->children.at(0)->name, "Leaf");
    EXPECT_EQ(folder->children[0]->parent, folder);
    // The cache returns the very objects now in the tree, for both the leaf and the record.
    EXPECT_EQ(cache.Find(Id(11)), folder->children[0].get());
    EXPECT_EQ(cache.Find(Id(9)), root->additionalData.get());
}

// Hostile graphs: each is refused, nothing is left in the cache and nothing leaks (sanitizers).
TEST_F(TreeFetchTest, HostileGraphsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(FakeServer&)> arrange;
        FetchFault fault;
    };
    // Each case builds a graph the fetch must refuse, and the expected fault names the check that
    // catches it. For example, a child listed twice under one menu is Duplicate, while a menu
    // reached again from below it is Cycle.
    const Case cases[] = {
        {"a menu lists itself",
         [](FakeServer& s) {
             s.AddMenu(Id(0), Id(10), "A");
             s.nodes[Id(10)].children.push_back(Id(10));
         },
         FetchFault::Cycle},
        {"a menu lists an ancestor",
         [](FakeServer& s) {
             s.AddMenu(Id(0), Id(10), "A");
             s.AddMenu(Id(10), Id(11), "B");
             s.nodes[Id(11)].children.push_back(Id(10));
         },
         FetchFault::Cycle},
        {"a menu lists the root",
         [](FakeServer& s) {
             s.AddMenu(Id(0), Id(10), "A");
             s.nodes[Id(10)].children.push_back(Id(0));
         },
         FetchFault::NoIdentifier},
        {"a child listed twice",
         [](FakeServer& s) {
             s.AddText(Id(0), Id(10), "A");
             s.nodes[Id(0)].children.push_back(Id(10));
         },
         FetchFault::Duplicate},
        {"one child under two menus",
         [](FakeServer& s) {
             s.AddMenu(Id(0), Id(10), "A");
             s.AddMenu(Id(0), Id(11), "B");
             s.AddText(Id(10), Id(12), "C");
             s.nodes[Id(11)].children.push_back(Id(12));
         },
         FetchFault::Duplicate},
        {"a menu node whose record is a text macro",
         [](FakeServer& s) {
             s.AddText(Id(0), Id(10), "A");
             // Menu kind on a node whose record is a text macro, given a child so it looks like a
             // menu.
             s.nodes[Id(10)].kind = kv::wire::kMenuKind;
             s.nodes[Id(10)].children = {Id(0x33)};
         },
         FetchFault::KindMismatch},
        {"a text node whose record is a menu",
         [](FakeServer& s) {
             s.AddMenu(Id(0), Id(10), "A");
             // Kind 1, the kind the wide-menu test gives its paste leaves, on a node that carries
             // a menu record.
             s.nodes[Id(10)].kind = 1;
         },
         FetchFault::KindMismatch},
        {"a root record as a child",
         [](FakeServer& s) {
             kv::CRootMacro root;
             root.guid = Id(10);
             // A root macro's record listed as a child is refused even though its identifier
             // matches.
             s.nodes[Id(10)] = kv::wire::MacroNode{5, {}, RecordOf(root)};
             s.nodes[Id(0)].children.push_back(Id(10));
         },
         FetchFault::KindMismatch},
        {"a record-less node as a child",
         [](FakeServer& s) {
             // AddRoot makes a node with no record; listed as a child, it is refused.
             s.AddRoot(Id(10), "fake root");
             s.nodes[Id(0)].children.push_back(Id(10));
         },
         FetchFault::KindMismatch},
        {"an additional data record below a menu",
         [](FakeServer& s) {
             s.AddMenu(Id(0), Id(10), "A");
             // A record below a menu is misplaced wherever it stands in the list.
             s.AddRecord(Id(10), Id(11), {});
         },
         FetchFault::MisplacedAdditionalData},
        {"an additional data record second below the root",
         [](FakeServer& s) {
             s.AddText(Id(0), Id(10), "A");
             kv::CAdditionalData record;
             record.guid = Id(11);
             // An additional data record listed after A rather than first is misplaced, even
             // directly below the root.
             s.nodes[Id(11)] = kv::wire::MacroNode{254, {}, RecordOf(record)};
             s.nodes[Id(0)].children.push_back(Id(11));
         },
         FetchFault::MisplacedAdditionalData},
        {"a record with another identifier",
         [](FakeServer& s) {
             s.AddText(Id(0), Id(10), "A");
             // Node 12 is a copy of node 10, so its record still carries Id(10).
             s.nodes[Id(12)] = s.nodes[Id(10)];
             s.nodes[Id(0)].children = {Id(12)};
         },
         FetchFault::BadRecord},
        {"a record with bytes after it",
         [](FakeServer& s) {
             s.AddText(Id(0), Id(10), "A");
             // One stray byte after an otherwise valid record.
             s.nodes[Id(10)].record.push_back(0);
         },
         FetchFault::BadRecord},
        {"a truncated record",
         [](FakeServer& s) {
             s.AddText(Id(0), Id(10), "A");
             // The record is cut three bytes short.
             s.nodes[Id(10)].record.resize(s.nodes[Id(10)].record.size() - 3);
         },
         FetchFault::BadRecord},
        {"a missing child", [](FakeServer& s) { s.nodes[Id(0)].children.push_back(Id(0x44)); },
         FetchFault::Request},
        {"nesting deeper than the bound",
         [](FakeServer& s) {
             kv::MacroGuid parent = Id(0);
             // kMaxFetchDepth + 1 menus nest below the root, one level past the bound. The words
             // {depth, 7, 7, 7} keep each identifier distinct.
             for (uint32_t depth = 1; depth <= kv::net::kMaxFetchDepth + 1; ++depth) {
                 kv::MacroGuid id;
                 id.words = {depth, 7, 7, 7};
                 s.AddMenu(parent, id, "level");
                 parent = id;
             }
         },
         FetchFault::TooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = FakeServer();
        // The cache is emptied for each case, so the size check sees only what the refused fetch
        // left behind.
        cache.Clear();
        c.arrange(server);

        EXPECT_EQ(FetchRoot(Id(0)), nullptr);

        EXPECT_EQ(fault, c.fault);
        // Nothing from a refused graph stays in the cache, including nodes fetched before the
        // fault was found.
        EXPECT_EQ(cache.Size(), 0u);
    }
}

TEST_F(TreeFetchTest, NodeCountIsBounded) {
    // A menu of many children: the first kMaxFetchNodes are fetched, then the fetch stops.
    server.AddMenu(Id(0), Id(10), "Wide");
    auto& wide = server.nodes[Id(10)].children;
    // kMaxFetchNodes + 10 children are listed and the store holds none of them, so WideSource has
    // to answer each one.
    for (uint32_t i = 0; i < kv::net::kMaxFetchNodes + 10; ++i) {
        kv::MacroGuid id;
        id.words = {i, 9, 9, 9};
        wide.push_back(id);
    }
    kv::CPasteMacro leaf;
    leaf.guid = Id(0x55);
    // Only this node's kind is used; each answer builds its own record.
    const kv::wire::MacroNode node{1, {}, RecordOf(leaf)};
    class WideSource : public kv::net::INodeSource {
    public:
        WideSource(FakeServer& s, const kv::wire::MacroNode& n) : server_(s), leaf_(n) {}
        std::optional<kv::wire::MacroNode> GetNode(const kv::MacroGuid& id) override {
            ++requests;
            if (auto found = server_.nodes.find(id); found != server_.nodes.end()) {
                return found->second;
            }
            // Every other identifier answers a leaf carrying that identifier.
            kv::CPasteMacro macro;
            macro.guid = id;
            Bytes record;
            kv::CArchive ar(&record);
            kv::WriteSingleMacro(ar, macro);
            // The record carries the requested identifier, so each leaf is valid on its own and
            // only the count can stop the fetch.
            return kv::wire::MacroNode{leaf_.kind, {}, record};
        }
        size_t requests = 0;

    private:
        FakeServer& server_;
        kv::wire::MacroNode leaf_;
    } wideSource(server, node);

    kv::net::TreeFetch fetch(wideSource, cache);
    EXPECT_FALSE(fetch.Fetch(Id(0), FetchPlace::StorageRoot, 0, nullptr));
    EXPECT_EQ(fetch.Fault(), FetchFault::TooManyNodes);
    // The fetch stops at the bound instead of requesting every listed child.
    EXPECT_LE(wideSource.requests, kv::net::kMaxFetchNodes);
}

// A re-fetched menu takes over its cached children that did not change, but never a macro that another
// menu holds.
TEST_F(TreeFetchTest, RefetchTakesOverOnlyItsOwnCachedChildren) {
    server.AddMenu(Id(0), Id(10), "A");
    server.AddText(Id(10), Id(11), "A1");
    server.AddMenu(Id(0), Id(20), "B");
    server.AddText(Id(20), Id(21), "B1");
    std::unique_ptr<kv::CMacro> root = FetchRoot(Id(0));
    ASSERT_NE(root, nullptr);
    // Old A and its child A1 as cached after the first fetch.
    kv::CMacro* oldA = cache.Find(Id(10));
    kv::CMacro* a1 = cache.Find(Id(11));

    // A gains a new child; its old child is not fetched again.
    server.AddText(Id(10), Id(12), "A2");
    oldA->stale = 1;
    source.requests = 0;
    kv::net::TreeFetch refetch(source, cache);
    // The re-fetch of A is given the old A, so unchanged children can be moved over instead of
    // requested again.
    std::optional<kv::net::FetchedTree> tree = refetch.Fetch(Id(10), FetchPlace::Member, 1, oldA);
    ASSERT_TRUE(tree);
    EXPECT_EQ(source.requests, 2) << "A and A2 only";
    std::unique_ptr<kv::CMacro> newA = tree->Adopt(cache);
    auto* menu = kv::DynamicDowncast<kv::CMenuMacro>(newA.get());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->children.size(), 2u);
    EXPECT_EQ(menu->children[0].get(), a1) << "the same object, moved over";
    EXPECT_EQ(a1->parent, menu);
    // A1 was moved out of the old A, which is left with no children.
    EXPECT_TRUE(kv::DynamicDowncast<kv::CMenuMacro>(oldA)->children.empty());
    // The cache now maps Id(10) to the new A.
    EXPECT_EQ(cache.Find(Id(10)), newA.get());

    // A now lists B's child: refused, and B keeps it.
    server.nodes[Id(10)].children.push_back(Id(21));
    newA->stale = 1;
    kv::net::TreeFetch hostile(source, cache);
    // The re-fetch is refused with ChildElsewhere; B1 keeps B as its parent and the new A keeps
    // its two children.
    EXPECT_FALSE(hostile.Fetch(Id(10), FetchPlace::Member, 1, newA.get()));
    EXPECT_EQ(hostile.Fault(), FetchFault::ChildElsewhere);
    EXPECT_EQ(cache.Find(Id(21))->parent, cache.Find(Id(20)));
    EXPECT_EQ(menu->children.size(), 2u);
}

} // namespace
} // namespace kvtest
