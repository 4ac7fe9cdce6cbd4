#pragma once
// A store on a fresh database in a temporary folder, with a clock the test sets, two users, and helpers
// that build nodes from real macros.

#include "tests/server/temp_folder.h"

#include "server/store/sqlite_handle.h"
#include "server/store/sqlite_macro_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kv::server::testing {

using server_test::TempFolder;

// Records of real macros in single-record form.
std::vector<uint8_t> TextRecord(const MacroGuid& id, const std::string& text = "hello");
std::vector<uint8_t> MenuRecord(const MacroGuid& id, const std::string& name = "menu");

MacroNode Leaf(const MacroGuid& id, const std::string& text = "hello");
MacroNode Menu(const MacroGuid& id, std::vector<MacroGuid> children = {});
MacroNode AdditionalData(const MacroGuid& id);
MacroNode Root(std::vector<MacroGuid> children = {});

// Distinct identifiers for tests: n in the first word.
MacroGuid Id(uint32_t n);

class StoreTest : public ::testing::Test {
public:
    void SetUp() override;
    void Reopen(StoreLimits limits);

    // Requesters: alice and bob with no locks; Holding: alice holding every lock.
    Requester Alice() const { return Requester{alicesRoot, nullptr, nullptr}; }
    Requester Bob() const { return Requester{bobsRoot, nullptr, nullptr}; }
    Requester AliceHoldingLocks() const {
        return Requester{alicesRoot, [](const MacroGuid&) { return true; }, nullptr};
    }

    StoreResult Store(const Requester& who, const MacroGuid& id, const MacroNode& node) {
        return store->StoreMacro(who, id, node);
    }
    // Stores `node` as a new macro, then the menu `parent` (a root when `parentIsRoot`) with it appended.
    void AddUnder(const Requester& who, const MacroGuid& parent, const MacroGuid& id, const MacroNode& node);
    // The children the store lists for a macro (fails the test when it cannot be read).
    std::vector<MacroGuid> ChildrenOf(const MacroGuid& id, const Requester& who);
    bool Exists(const MacroGuid& id) { return store->FindMacro(id).has_value(); }
    // Every row of the macro table as text, to compare before and after a refused change.
    std::string Snapshot();
    // A second connection to the database, for raw SQL.
    std::unique_ptr<SqliteDatabase> RawDatabase();

    TempFolder folder;
    std::string dbPath;
    int64_t now = 1'700'000'000;
    std::unique_ptr<SqliteMacroStore> store;
    MacroGuid alicesRoot;
    MacroGuid bobsRoot;
};

} // namespace kv::server::testing
