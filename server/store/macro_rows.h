#pragma once
// The macro table of the SQLite store, row by row: what the store's operations and its check read and
// write. Each macro row names its storage and the menu that lists it (with its place in that list), so a
// macro can never be in two lists and the children of a menu are the rows that name it.

#include "sqlite_handle.h"

#include "framework/macro_guid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv::server {

inline constexpr int kSchemaVersion = 2;

// The schema (created in one transaction on a new database): the tables of schema 1, then what schema
// 2 added, which also brings a schema-1 database up to date.
extern const char* const kStoreSchema;
extern const char* const kStorageUsageSchema;

struct MacroRow {
    MacroGuid id;
    uint16_t kind = 0;
    MacroGuid storage;                    // its storage's root; for a new macro no menu has listed yet, the
                                          // storage of the user who stored it
    bool placed = false;                  // a menu of its storage has listed it (roots: always)
    std::optional<MacroGuid> parent;      // the menu that lists it
    int64_t position = 0;                 // its index in that menu's list
    std::optional<int64_t> unlistedSince; // when it last left a list (or was stored), while none lists it

    bool IsRoot() const noexcept { return storage == id; }
};

std::array<uint8_t, 16> GuidBytes(const MacroGuid& id) noexcept;
// The identifier in a column; throws SqliteError when the column does not hold 16 bytes.
MacroGuid ColumnGuid(const SqliteStatement& statement, int column);

class MacroRows {
public:
    explicit MacroRows(SqliteDatabase& db) noexcept : db_(db) {}

    std::optional<MacroRow> Find(const MacroGuid& id);
    std::vector<uint8_t> Record(const MacroGuid& id);
    // The macros that `id` lists, in order.
    std::vector<MacroGuid> Children(const MacroGuid& id);
    // The macro and every macro below it (each once, even in a damaged table).
    std::vector<MacroGuid> Subtree(const MacroGuid& id);
    // Levels below the macro (0 for a leaf); stops counting past `cap`.
    int64_t Height(const MacroGuid& id, int64_t cap);
    // Macros and record bytes (plus 16 per macro) counted against the storage.
    struct Usage {
        uint64_t nodes = 0;
        uint64_t bytes = 0;
    };
    Usage StorageUsage(const MacroGuid& storage);

    // Writes kind, record, storage and placement; a new row starts unlisted since `now`.
    void Upsert(const MacroGuid& id, uint16_t kind, std::span<const uint8_t> record, const MacroGuid& storage,
                bool placed, int64_t now);
    void SetParent(const MacroGuid& id, const MacroGuid& parent, int64_t position);
    void SetUnlisted(const MacroGuid& id, int64_t now);
    // Numbers the menu's remaining children 0, 1, ... in their present order.
    void Renumber(const MacroGuid& menu);
    // Moves the subtree to `storage` and marks it placed or not.
    void SetSubtreePlacement(const MacroGuid& id, const MacroGuid& storage, bool placed);
    void Delete(const MacroGuid& id);
    void DeleteStorage(const MacroGuid& storage);

private:
    SqliteDatabase& db_;
};

} // namespace kv::server
