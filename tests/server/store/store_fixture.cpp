/*
 * Builds test records by serializing real macro objects and wraps them in nodes for the store
 * tests. StoreTest::SetUp opens a new database in the test's folder through Reopen, with a clock
 * read from the fixture's `now` and a log that discards its text, then adds alice and bob and
 * remembers their personal roots. The other helpers change trees only through the store, while
 * Snapshot and RawDatabase read or alter rows through a separate SQLite connection.
 */
#include "store_fixture.h"

#include "macros/macro_kinds.h"
#include "macros/macro_tree.h"
#include "macros/menu_macro.h"

#include <cstdlib>
#include <filesystem>

namespace kv::server::testing {

namespace {

// Registers the macro classes before each write, so a helper works even when it is the first thing
// a test calls. A failed serialization is reported but still returns its bytes.
std::vector<uint8_t> RecordOf(CMacro& macro) {
    RegisterMacroClasses();
    std::vector<uint8_t> bytes;
    CArchive ar(&bytes);
    WriteSingleMacro(ar, macro);
    EXPECT_FALSE(ar.Failed());
    return bytes;
}

} // namespace

std::vector<uint8_t> TextRecord(const MacroGuid& id, const std::string& text) {
    CPasteMacro macro;
    macro.guid = id;
    macro.name = "text";
    macro.text = text;
    return RecordOf(macro);
}

std::vector<uint8_t> MenuRecord(const MacroGuid& id, const std::string& name) {
    CMenuMacro menu;
    menu.guid = id;
    menu.name = name;
    return RecordOf(menu);
}

MacroNode Leaf(const MacroGuid& id, const std::string& text) {
    // Kind 1 is the leaf kind the tests pair with text records.
    return MacroNode{1, {}, TextRecord(id, text)};
}

MacroNode Menu(const MacroGuid& id, std::vector<MacroGuid> children) {
    return MacroNode{kNodeKindMenu, std::move(children), MenuRecord(id)};
}

MacroNode AdditionalData(const MacroGuid& id) {
    CAdditionalData data;
    data.guid = id;
    data.Set(4, CBArray{});
    return MacroNode{kNodeKindAdditionalData, {}, RecordOf(data)};
}

// A node with no record, the form in which storage roots are kept.
MacroNode Root(std::vector<MacroGuid> children) {
    return MacroNode{kNodeKindMenu, std::move(children), {}};
}

// Only the first word varies, so each distinct n gives a distinct identifier.
MacroGuid Id(uint32_t n) {
    MacroGuid id;
    id.words = {n, 0x4000'0000, 0x80, 0x1234};
    return id;
}

void StoreTest::SetUp() {
    dbPath = folder.File("macros.db");
    Reopen(StoreLimits{});
    // Alice may change her password and bob may not.
    ASSERT_TRUE(store->AddUser("alice", PasswordDigest{1}, true).Ok());
    ASSERT_TRUE(store->AddUser("bob", PasswordDigest{2}, false).Ok());
    alicesRoot = store->FindUser("alice")->personalRoot;
    bobsRoot = store->FindUser("bob")->personalRoot;
}

void StoreTest::Reopen(StoreLimits limits) {
    // The old store is destroyed first, so its connection to the file closes before the new one
    // opens.
    store.reset();
    StoreOptions options;
    options.limits = limits;
    // The clock reads `now` on each call, so a test moves the store's time just by changing `now`.
    options.clock = [this] { return now; };
    options.log = [](std::string_view) {};
    store = SqliteMacroStore::Open(dbPath, options);
}

// Two store calls: the node is stored first, then the parent is read and stored again with the new
// id at the end of its list. The first failure ends the calling test.
void StoreTest::AddUnder(const Requester& who, const MacroGuid& parent, const MacroGuid& id,
                         const MacroNode& node) {
    ASSERT_EQ(Store(who, id, node).status, StoreStatus::Ok);
    MacroNode menu;
    ASSERT_EQ(store->GetMacro(who, parent, menu).status, StoreStatus::Ok);
    menu.children.push_back(id);
    const StoreResult result = Store(who, parent, menu);
    ASSERT_EQ(result.status, StoreStatus::Ok) << result.text;
}

std::vector<MacroGuid> StoreTest::ChildrenOf(const MacroGuid& id, const Requester& who) {
    MacroNode node;
    EXPECT_EQ(store->GetMacro(who, id, node).status, StoreStatus::Ok);
    return node.children;
}

// quote() renders blobs and NULLs as SQL text, so two snapshots compare as plain strings; ordering
// by id keeps the row order stable.
std::string StoreTest::Snapshot() {
    auto db = RawDatabase();
    SqliteStatement all =
        db->Prepare("SELECT quote(id), kind, quote(record), quote(storage), placed, quote(parent), "
                    "position, quote(unlisted_since) FROM macro ORDER BY id");
    std::string text;
    while (all.Step()) {
        // The eight columns match the SELECT above.
        for (int column = 0; column < 8; ++column) {
            text += all.Text(column) + "|";
        }
        text += "\n";
    }
    return text;
}

// Each call opens its own read-write connection, which skips every check the store makes.
std::unique_ptr<SqliteDatabase> StoreTest::RawDatabase() {
    return std::make_unique<SqliteDatabase>(dbPath, SQLITE_OPEN_READWRITE);
}

} // namespace kv::server::testing
