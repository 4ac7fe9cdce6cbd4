// Changes of server macros: the lock, store, delete and unlock order of each tree command, refused
// locks, and a failed store that resynchronises.

#include "session_fixture.h"

#include "netclient/session/server_change.h"
#include "netclient/wire/packet_bodies.h"
#include "netclient/wire/packet_builder.h"

#include "framework/archive.h"
#include "macros/macro_kinds.h"
#include "macros/macro_process.h"
#include "macros/macro_tree.h"

namespace kvtest {
namespace {

using kv::net::ChangeLock;
using kv::net::ChangeStep;
using kv::net::ServerChange;

// The shape of a stored tree: "name[child, ...]" from the fake server's nodes.
std::string ServerShape(const FakeServer& server, const kv::MacroGuid& id) {
    // Missing identifiers print as "<missing>", so a dangling child shows up in the compared
    // shape.
    auto found = server.nodes.find(id);
    if (found == server.nodes.end()) {
        return "<missing>";
    }
    // Roots have no record and take their name from `names`; every other node reads its name back
    // from the stored record, so a stored rename shows.
    std::string shape = found->second.record.empty() ? server.names.at(id) : server.NameOf(id);
    // Only a menu with children gets brackets; an empty menu prints as its bare name, as
    // "Personal[F, c]" expects.
    if (found->second.kind == kv::wire::kMenuKind && !found->second.children.empty()) {
        shape += "[";
        for (size_t i = 0; i < found->second.children.size(); ++i) {
            shape += (i ? ", " : "") + ServerShape(server, found->second.children[i]);
        }
        shape += "]";
    }
    return shape;
}

// The same shape from a tree in memory.
std::string LocalShape(const kv::CMacro& macro) {
    std::string shape = macro.name;
    const auto* root = kv::DynamicDowncast<kv::CRootMacro>(&macro);
    const auto* menu = kv::DynamicDowncast<kv::CMenuMacro>(&macro);
    // A root's additional data record prints as the first bracketed item, matching `AddRecord`
    // placing it first among the root's children on the server.
    const bool hasRecord = root != nullptr && root->additionalData;
    if (menu != nullptr && (hasRecord || !menu->children.empty())) {
        shape += "[";
        std::string sep;
        if (hasRecord) {
            shape += root->additionalData->name;
            sep = ", ";
        }
        for (const auto& child : menu->children) {
            shape += sep + LocalShape(*child);
            sep = ", ";
        }
        shape += "]";
    }
    return shape;
}

// A macro's copy as the tree makes it: written to a memory archive and read back with new identifiers.
std::unique_ptr<kv::CMacro> CopyWithNewIds(kv::CMacro& macro) {
    Bytes bytes;
    {
        kv::CArchive out(&bytes);
        out.WriteObject(&macro);
    }
    kv::CArchive in(bytes);
    std::unique_ptr<kv::CMacro> copy = in.ReadNewObject<kv::CMacro>();
    if (copy) {
        // Every macro of the copy, nested ones included, gets a fresh identifier, so the server
        // sees new nodes rather than the originals.
        kv::ForEachMacro(*copy, [](kv::CMacro& m) { m.guid = kv::NewMacroGuid(); });
    }
    return copy;
}

// Callers pass only menus; the downcast result is dereferenced as is.
kv::CMenuMacro& Menu(kv::CMacro& macro) {
    return *kv::DynamicDowncast<kv::CMenuMacro>(&macro);
}

// Adds a standard tree and a lookup of the session's copies of server macros to the session
// fixture.
class SessionChangeTest : public SessionTest {
public:
    // Personal: F[a, b], c. Common: G[d]. Local: L.
    void Arrange() {
        // `Id(0)` is the Common root. The local tree gets one text macro L, and `ConnectNow` loads
        // both server trees into the session.
        server.AddMenu(server.personalRoot, Id(10), "F");
        server.AddText(Id(10), Id(11), "a");
        server.AddText(Id(10), Id(12), "b");
        server.AddText(server.personalRoot, Id(13), "c");
        server.AddMenu(Id(0), Id(20), "G");
        server.AddText(Id(20), Id(21), "d");
        auto local = std::make_unique<kv::CPasteMacro>();
        local->guid = Id(30);
        local->name = "L";
        host.local->AddChild(std::move(local));
        ConnectNow();
    }

    // The session's in-memory copy of the server macro with identifier `Id(n)`.
    kv::CMacro& M(uint8_t n) { return ServerMacro(Id(n)); }
};

// Each case runs a tree command against a fresh server and local tree. It then compares the
// server's trace, both server shapes and the session's copies of them, and checks that locks,
// snapshot and connections are all gone.
TEST_F(SessionChangeTest, EachTreeCommandLocksStoresAndUnlocksInOrder) {
    struct Case {
        const char* name;
        std::function<bool(SessionChangeTest&)> run;
        std::vector<std::string> trace;
        std::string personal;
        std::string common;
    };
    const Case cases[] = {
        {"edit a macro",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CMacro& c = t.M(13);
             if (change.Lock({&c}) != ChangeLock::Locked) {
                 return false;
             }
             // Marked modified so the commit stores its new name.
             c.name = "c edited";
             c.modified = 1;
             return change.Commit({ChangeStep::StoreNode(c)});
         },
         {"Lock c", "Store c", "Unlock c"},
         "Personal[F[a, b], c edited]",
         "Common[G[d]]"},
        {"edit a folder into a text macro: its former children are deleted first",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CMacro& f = t.M(10);
             if (change.Lock({&f}) != ChangeLock::Locked) {
                 return false;
             }
             // F becomes a text macro under the same identifier. Its former children a and b are
             // deleted first; the held lock of F, their parent, is what the server's Delete
             // requires.
             auto text = std::make_unique<kv::CPasteMacro>();
             text->guid = f.guid;
             text->name = "F";
             text->modified = 1;
             kv::CMenuMacro* parent = f.parent;
             kv::CMacro& placed = *parent->InsertChild(0, std::move(text));
             std::unique_ptr<kv::CMacro> old = parent->RemoveChild(&f);
             return change.Commit({ChangeStep::DeleteMacro(Id(11)), ChangeStep::DeleteMacro(Id(12)),
                                   ChangeStep::StoreNode(placed)});
         },
         {"Lock F", "Delete a", "Delete b", "Store F", "Unlock F"},
         "Personal[F, c]",
         "Common[G[d]]"},
        {"new macro in a folder",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CMacro& f = t.M(10);
             if (change.Lock({&f}) != ChangeLock::Locked) {
                 return false;
             }
             auto x = std::make_unique<kv::CPasteMacro>();
             x->guid = Id(40);
             x->name = "x";
             x->modified = 1;
             Menu(f).AddChild(std::move(x));
             // The commit names only F, yet the trace shows "Store x" before "Store F". The
             // modified new child is stored first, because the server refuses a menu listing an
             // unknown child with 407.
             return change.Commit({ChangeStep::StoreNode(f)});
         },
         {"Lock F", "Store x", "Store F [a, b, x]", "Unlock F"},
         "Personal[F[a, b, x], c]",
         "Common[G[d]]"},
        {"delete",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CMacro& f = t.M(10);
             if (change.Lock({&f}) != ChangeLock::Locked) {
                 return false;
             }
             std::unique_ptr<kv::CMacro> b = Menu(f).RemoveChild(&t.M(12));
             // b is deleted while F still lists it; the server's Delete takes b out of F, and F is
             // then stored as [a].
             return change.Commit({ChangeStep::DeleteMacro(Id(12)), ChangeStep::StoreNode(f)});
         },
         {"Lock F", "Delete b", "Store F [a]", "Unlock F"},
         "Personal[F[a], c]",
         "Common[G[d]]"},
        {"rename",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CMacro& a = t.M(11);
             if (change.Lock({&a}) != ChangeLock::Locked) {
                 return false;
             }
             a.name = "alpha";
             // a is not marked modified, yet it is stored because the commit names it.
             return change.Commit({ChangeStep::StoreNode(a)});
         },
         {"Lock a", "Store a", "Unlock a"},
         "Personal[F[alpha, b], c]",
         "Common[G[d]]"},
        {"move up by a swap",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CRootMacro& p = *t.session->PersonalRoot();
             if (change.Lock({&p}) != ChangeLock::Locked) {
                 return false;
             }
             // A reorder within one menu needs only that menu's lock.
             std::unique_ptr<kv::CMacro> c = p.RemoveChild(&t.M(13));
             p.InsertChild(0, std::move(c));
             return change.Commit({ChangeStep::StoreNode(p)});
         },
         {"Lock Personal", "Store Personal [c, F]", "Unlock Personal"},
         "Personal[c, F[a, b]]",
         "Common[G[d]]"},
        {"move the first child of a folder out before it",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CRootMacro& p = *t.session->PersonalRoot();
             kv::CMacro& f = t.M(10);
             // Locks are taken in the order given and given back in the same order. Storing
             // Personal [a, F, c] takes a out of F on the server, and F is then stored as [b].
             if (change.Lock({&f, &p}) != ChangeLock::Locked) {
                 return false;
             }
             p.InsertChild(0, Menu(f).RemoveChild(&t.M(11)));
             return change.Commit({ChangeStep::StoreNode(p), ChangeStep::StoreNode(f)});
         },
         {"Lock F", "Lock Personal", "Store Personal [a, F, c]", "Store F [b]", "Unlock F",
          "Unlock Personal"},
         "Personal[a, F[b], c]",
         "Common[G[d]]"},
        {"drag a macro into another folder, leaving its folder empty (the empty folder goes)",
         [](SessionChangeTest& t) {
             // Personal: F[a, b], c. b is deleted first so that a is F's only child.
             t.server.nodes[Id(10)].children = {Id(11)};
             // Reshapes both trees so F holds only a and Personal gains H[h]. The reconnect
             // reloads the session's trees, and `TakeTrace` drops the reconnect's lines.
             Menu(t.M(10)).RemoveChild(&t.M(12));
             t.server.AddMenu(t.server.personalRoot, Id(14), "H");
             t.server.AddText(Id(14), Id(15), "h");
             t.session->Disconnect();
             t.session->Connect();
             t.server.TakeTrace();
             ServerChange change(*t.session);
             kv::CRootMacro& p = *t.session->PersonalRoot();
             kv::CMacro& f = t.M(10);
             kv::CMacro& h = t.M(14);
             if (change.Lock({&f, &h, &p}) != ChangeLock::Locked) {
                 return false;
             }
             Menu(h).AddChild(Menu(f).RemoveChild(&t.M(11)));
             std::unique_ptr<kv::CMacro> emptied = p.RemoveChild(&f);
             // H is stored first, which moves a out of F. F, now empty, is deleted under
             // Personal's lock, and Personal is stored last as [c, H].
             return change.Commit(
                 {ChangeStep::StoreNode(h), ChangeStep::DeleteMacro(Id(10)), ChangeStep::StoreNode(p)});
         },
         {"Lock F", "Lock H", "Lock Personal", "Store H [h, a]", "Delete F", "Store Personal [c, H]",
          "Unlock F", "Unlock H", "Unlock Personal"},
         "Personal[c, H[h, a]]",
         "Common[G[d]]"},
        {"duplicate a folder",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CRootMacro& p = *t.session->PersonalRoot();
             if (change.Lock({&p}) != ChangeLock::Locked) {
                 return false;
             }
             // The copy gets new identifiers and every node is marked modified. So a, b and the
             // copied F are each stored before Personal, and they trace under the same names as
             // the originals.
             std::unique_ptr<kv::CMacro> copy = CopyWithNewIds(t.M(10));
             kv::net::MarkSubtreeModified(*copy);
             p.AddChild(std::move(copy));
             return change.Commit({ChangeStep::StoreNode(p)});
         },
         {"Lock Personal", "Store a", "Store b", "Store F [a, b]", "Store Personal [F, c, F]",
          "Unlock Personal"},
         "Personal[F[a, b], c, F[a, b]]",
         "Common[G[d]]"},
        {"copy into the other storage",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CMacro& g = t.M(20);
             if (change.Lock({&g}) != ChangeLock::Locked) {
                 return false;
             }
             // A copy into Common needs only the lock of the receiving folder G.
             std::unique_ptr<kv::CMacro> copy = CopyWithNewIds(t.M(13));
             kv::net::MarkSubtreeModified(*copy);
             Menu(g).AddChild(std::move(copy));
             return change.Commit({ChangeStep::StoreNode(g)});
         },
         {"Lock G", "Store c", "Store G [d, c]", "Unlock G"},
         "Personal[F[a, b], c]",
         "Common[G[d, c]]"},
        {"move a local macro into a server folder",
         [](SessionChangeTest& t) {
             ServerChange change(*t.session);
             kv::CMacro& g = t.M(20);
             kv::CMacro& l = *t.host.local->children.at(0);
             // The local root is in the lock list, but the trace shows no lock or store for it.
             // Only server macros reach the server.
             if (change.Lock({&g, t.host.local.get()}) != ChangeLock::Locked) {
                 return false;
             }
             std::unique_ptr<kv::CMacro> moved = t.host.local->RemoveChild(&l);
             kv::net::MarkSubtreeModified(*moved);
             Menu(g).AddChild(std::move(moved));
             return change.Commit({ChangeStep::StoreNode(g), ChangeStep::StoreNode(*t.host.local)});
         },
         {"Lock G", "Store L", "Store G [d, L]", "Unlock G"},
         "Personal[F[a, b], c]",
         "Common[G[d, L]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Disconnecting first releases the previous case's session, and a new `FakeServer` resets
        // the trees, trace, locks and connection counters.
        session->Disconnect();
        server = FakeServer();
        host.local = std::make_unique<kv::CRootMacro>();
        Arrange();

        EXPECT_TRUE(c.run(*this));

        EXPECT_EQ(server.TakeTrace(), c.trace);
        EXPECT_TRUE(ui.calls.empty());
        EXPECT_EQ(ServerShape(server, server.personalRoot), c.personal);
        EXPECT_EQ(ServerShape(server, Id(0)), c.common);
        EXPECT_EQ(LocalShape(*session->PersonalRoot()), c.personal)
            << "the session's tree matches the server's";
        EXPECT_EQ(LocalShape(*session->CommonRoot()), c.common);
        EXPECT_TRUE(server.ownLocks.empty());
        EXPECT_FALSE(session->HasSnapshot());
        // Each command opens and closes its own connection, so none stays open afterwards.
        EXPECT_EQ(server.connectionsOpen, 0);
    }
}

TEST_F(SessionChangeTest, LockedByAnotherUserAsksRetryOrCancel) {
    Arrange();
    // The two scripted 405s answer the first two lock tries, and the third reaches the model,
    // which grants it.
    server.scriptedStatus[{4, Id(13)}] = {405, 405};
    // Each 405 asks the user, and both answers retry.
    ui.retries = {true, true};
    {
        ServerChange change(*session);
        EXPECT_EQ(change.Lock({&M(13)}), ChangeLock::Locked) << "the third try succeeds";
        EXPECT_TRUE(change.Commit({ChangeStep::StoreNode(M(13))}));
    }
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"AskRetry", "AskRetry"}));
    EXPECT_EQ(server.TakeTrace(),
              (std::vector<std::string>{"Lock c", "Lock c", "Lock c", "Store c", "Unlock c"}));

    // Cancel: the lock already taken is given back, nothing is stored and no error is shown.
    ui.calls.clear();
    // A foreign lock on c now refuses every try. The one retry question ends the lock as
    // Cancelled.
    server.othersLocks.insert(Id(13));
    const Bytes before = TreeBytes(*session->PersonalRoot());
    {
        ServerChange change(*session);
        // F is locked before c is refused; cancelling gives F's lock back, as the trace's "Unlock
        // F" shows.
        EXPECT_EQ(change.Lock({&M(10), &M(13)}), ChangeLock::Cancelled);
        EXPECT_FALSE(session->HasSnapshot());
    }
    EXPECT_EQ(ui.calls, std::vector<std::string>{"AskRetry"});
    EXPECT_EQ(server.TakeTrace(), (std::vector<std::string>{"Lock F", "Lock c", "Unlock F"}));
    EXPECT_TRUE(server.ownLocks.empty());
    EXPECT_EQ(TreeBytes(*session->PersonalRoot()), before);
    EXPECT_EQ(server.connectionsOpen, 0);

    // Another refusal shows the server's error.
    ui.calls.clear();
    // A refusal other than 405 asks no question: the lock fails and the server's error is shown.
    server.scriptedStatus[{4, Id(11)}] = {410};
    {
        ServerChange change(*session);
        EXPECT_EQ(change.Lock({&M(11)}), ChangeLock::Failed);
    }
    EXPECT_EQ(ui.calls, std::vector<std::string>{"Message 10042: Access denied"});
}

TEST_F(SessionChangeTest, RefusedLockAfterAnEditPutsTheMacroBackAsBeforeTheEditor) {
    Arrange();
    kv::CMacro& a = M(11);
    kv::CMenuMacro& f = Menu(M(10));
    const Bytes before = TreeBytes(*session->PersonalRoot());
    // The backup is taken before the edit. After the refused lock, `Restore` puts the original
    // back into the tree and hands back the edited macro.
    std::optional<kv::net::MacroBackup> backup = kv::net::MacroBackup::Take(a);
    ASSERT_TRUE(backup);
    a.name = "edited";
    // A hotkey change is part of the edit, so the restored tree must also match byte for byte.
    a.SetHotkey(kv::Hotkey{0x41, 2});
    server.othersLocks.insert(Id(11));

    ServerChange change(*session);
    ASSERT_EQ(change.Lock({&a}), ChangeLock::Cancelled);
    std::unique_ptr<kv::CMacro> edited = backup->Restore(a);

    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->name, "edited");
    EXPECT_EQ(f.children[0]->name, "a");
    EXPECT_EQ(f.children[0]->parent, &f);
    EXPECT_EQ(TreeBytes(*session->PersonalRoot()), before);

    // A folder edited in place keeps its children when it is put back.
    kv::CMenuMacro& folder = Menu(M(10));
    // Restoring a folder edited in place keeps its children in it.
    std::optional<kv::net::MacroBackup> folderBackup = kv::net::MacroBackup::Take(folder);
    folder.name = "renamed";
    std::unique_ptr<kv::CMacro> editedFolder = folderBackup->Restore(folder);
    EXPECT_EQ(TreeBytes(*session->PersonalRoot()), before);
}

TEST_F(SessionChangeTest, FailedStoreResynchronisesWithTheLocalTreeAsBeforeTheChange) {
    Arrange();
    host.expanded = {Id(10)};
    const Bytes localBefore = TreeBytes(*host.local);
    // The store of G is refused, after L itself has been stored.
    server.scriptedStatus[{6, Id(20)}] = {407};
    {
        ServerChange change(*session);
        kv::CMacro& g = M(20);
        ASSERT_EQ(change.Lock({&g}), ChangeLock::Locked);
        std::unique_ptr<kv::CMacro> moved = host.local->RemoveChild(host.local->children.at(0).get());
        kv::net::MarkSubtreeModified(*moved);
        Menu(g).AddChild(std::move(moved));
        EXPECT_FALSE(change.Commit({ChangeStep::StoreNode(g)}));
    }
    EXPECT_EQ(ui.calls,
              std::vector<std::string>{"Message 10042: New macro would destructurize the database"});
    // The snapshot puts L back into the local tree. The session logs out and in again and reloads
    // the server trees, so Common shows G without L.
    EXPECT_EQ(TreeBytes(*host.local), localBefore) << "the local tree is as the snapshot has it";
    EXPECT_EQ(ChildNames(*host.local), std::vector<std::string>{"L"});
    EXPECT_TRUE(session->IsConnected());
    const std::vector<std::string> trace = server.TakeTrace();
    ASSERT_GE(trace.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 5),
              (std::vector<std::string>{"Lock G", "Store L", "Store G [d, L]", "Logout", "Login"}));
    EXPECT_EQ(LocalShape(*session->CommonRoot()), "Common[G[d]]") << "the server trees are loaded again";
    // The expanded folders are handed back to the host after the reload.
    EXPECT_EQ(host.restoredExpanded, host.expanded);
    EXPECT_FALSE(session->HasSnapshot());
    EXPECT_EQ(server.connectionsOpen, 0);
}

TEST_F(SessionChangeTest, UploadStorageDataCreatesOrRewritesTheAdditionalDataRecord) {
    Arrange();
    // Option values read back through the record; the second connection checks them.
    settings.options = {0x00020041, 0, 0, 0xFFu, 1, 0, 1, 1, 0, 1, 0};
    events.Add(kv::EventStorage::Personal, kv::CTimerEvent(Id(13)));

    // No record yet: the root is locked and stored, the new record first.
    EXPECT_TRUE(session->UploadStorageData(kv::EventStorage::Personal, true, true));
    std::vector<std::string> trace = server.TakeTrace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0], "Lock Personal");
    // `substr(6)` drops "Store " to get the new record's label, which must come first in
    // Personal's stored child list.
    EXPECT_EQ(trace[2], "Store Personal [" + trace[1].substr(6) + ", F, c]");
    EXPECT_EQ(trace[3], "Unlock Personal");
    ASSERT_NE(session->PersonalRoot()->additionalData, nullptr);

    // The stored record reads back into options and events.
    settings.options = {};
    events.List(kv::EventStorage::Personal).clear();
    session->Disconnect();
    // Reconnecting reads the stored record back into the options and the event list.
    ASSERT_TRUE(session->Connect());
    EXPECT_EQ(settings.options[0], 0x00020041u);
    EXPECT_EQ(settings.options[3], 0xFFu);
    ASSERT_EQ(events.List(kv::EventStorage::Personal).size(), 1u);
    EXPECT_EQ(events.List(kv::EventStorage::Personal)[0].macro, Id(13));
    server.TakeTrace();

    // With a record: the record itself is locked and stored.
    events.List(kv::EventStorage::Personal).clear();
    EXPECT_TRUE(session->UploadStorageData(kv::EventStorage::Personal, false, true));
    trace = server.TakeTrace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].substr(0, 5), "Lock ");
    // With a record present, the record is locked under its own label and stored under that label,
    // and nothing else is.
    EXPECT_EQ(trace[1], "Store " + trace[0].substr(5));

    // A refused lock leaves the record as it was.
    const auto entriesBefore = session->PersonalRoot()->additionalData->entries;
    // A foreign lock on the record refuses the upload, and the record's entries stay as they were.
    server.othersLocks.insert(session->PersonalRoot()->additionalData->guid);
    events.Add(kv::EventStorage::Personal, kv::CTimerEvent(Id(11)));
    EXPECT_FALSE(session->UploadStorageData(kv::EventStorage::Personal, true, true));
    EXPECT_EQ(session->PersonalRoot()->additionalData->entries, entriesBefore);
}

TEST_F(SessionChangeTest, OptionsOfThePersonalStorageWinOverTheCommonOnes) {
    // Key 1 lands in `options[0]` and key 5 in `options[4]`, as the expectations show. The
    // personal record is read after the common one, so its key 1 wins. Key 6's value has only two
    // bytes and is ignored.
    server.AddRecord(Id(0), Id(8), {{1, {1, 0, 0, 0}}, {5, {1, 0, 0, 0}}, {6, {1, 0}}});
    server.AddRecord(server.personalRoot, Id(9), {{1, {2, 0, 0, 0}}});
    settings.options[5] = 77;
    ConnectNow();
    EXPECT_EQ(settings.options[0], 2u) << "personal, read last";
    EXPECT_EQ(settings.options[4], 1u) << "only the common storage has key 5";
    EXPECT_EQ(settings.options[5], 77u) << "a value shorter than 4 bytes is ignored";
    EXPECT_EQ(session->CommonRoot()->children.size(), 0u) << "the record is not a child";

    settings.options = {};
    settings.server.remoteOptionsStorage = false;
    // With remote options storage off, loading leaves the cleared options untouched.
    session->LoadStorageData();
    EXPECT_EQ(settings.options[0], 0u) << "remote options storage off";
}

} // namespace
} // namespace kvtest
