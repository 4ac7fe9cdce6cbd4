/*
 * Maps the macro tree onto rows of one SQLite table, and hands out each read and write as one
 * prepared statement. Identifiers go in as 16-byte blobs through GuidBytes and come back through
 * ColumnGuid, which treats any other length as corruption. A menu's list is not stored in the
 * menu: each child row carries its parent and position, Children reads them back in order, and
 * SetParent, SetUnlisted and Renumber edit them. None of these methods opens a transaction, so a
 * caller wraps the methods that must land together in one, and the storage_usage triggers update
 * the counts in that same transaction.
 */
#include "macro_rows.h"

namespace kv::server {

// The UNIQUE constraint on id is what Upsert's ON CONFLICT(id) keys on, and macro_children serves
// the parent lookups of Children and Subtree; kStorageUsageSchema ends by filling storage_usage
// from the rows already present, so an upgraded schema-1 database starts with correct counts.
const char* const kStoreSchema = R"sql(
CREATE TABLE macro(
    id BLOB NOT NULL UNIQUE,
    kind INTEGER NOT NULL,
    record BLOB NOT NULL,
    storage BLOB NOT NULL,
    placed INTEGER NOT NULL,
    parent BLOB,
    position INTEGER,
    unlisted_since INTEGER
);
CREATE INDEX macro_children ON macro(parent, position) WHERE parent IS NOT NULL;
CREATE INDEX macro_storage ON macro(storage);
CREATE INDEX macro_unlisted ON macro(unlisted_since) WHERE unlisted_since IS NOT NULL;
CREATE TABLE user(
    name BLOB PRIMARY KEY,
    digest BLOB NOT NULL,
    may_change_password INTEGER NOT NULL,
    root BLOB NOT NULL UNIQUE
);
)sql";

// Each storage's macros and record bytes, kept by triggers in the transaction that changes them, so
// that the bounds cost one row read instead of a walk over the storage. Schema 1 lacked them.
const char* const kStorageUsageSchema = R"sql(
CREATE TABLE storage_usage(
    storage BLOB PRIMARY KEY,
    nodes INTEGER NOT NULL,
    bytes INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TRIGGER macro_usage_insert AFTER INSERT ON macro BEGIN
    INSERT INTO storage_usage(storage, nodes, bytes) VALUES (NEW.storage, 1, length(NEW.record))
    ON CONFLICT(storage) DO UPDATE SET nodes = nodes + 1, bytes = bytes + length(NEW.record);
END;
CREATE TRIGGER macro_usage_delete AFTER DELETE ON macro BEGIN
    UPDATE storage_usage SET nodes = nodes - 1, bytes = bytes - length(OLD.record)
    WHERE storage = OLD.storage;
END;
CREATE TRIGGER macro_usage_update AFTER UPDATE OF record, storage ON macro BEGIN
    UPDATE storage_usage SET nodes = nodes - 1, bytes = bytes - length(OLD.record)
    WHERE storage = OLD.storage;
    INSERT INTO storage_usage(storage, nodes, bytes) VALUES (NEW.storage, 1, length(NEW.record))
    ON CONFLICT(storage) DO UPDATE SET nodes = nodes + 1, bytes = bytes + length(NEW.record);
END;
INSERT INTO storage_usage(storage, nodes, bytes)
    SELECT storage, count(*), coalesce(sum(length(record)), 0) FROM macro GROUP BY storage;
)sql";

std::array<uint8_t, 16> GuidBytes(const MacroGuid& id) noexcept {
    return id.ToBytes();
}

// A NULL column also reads as an empty blob and so throws here, as a 15- or 17-byte value does.
MacroGuid ColumnGuid(const SqliteStatement& statement, int column) {
    const std::vector<uint8_t> bytes = statement.Blob(column);
    if (bytes.size() != 16) {
        throw SqliteError(SQLITE_CORRUPT, "a stored identifier is not 16 bytes long");
    }
    std::array<uint8_t, 16> raw{};
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    return MacroGuid::FromBytes(raw);
}

std::optional<MacroRow> MacroRows::Find(const MacroGuid& id) {
    SqliteStatement find = db_.Prepare(
        "SELECT kind, storage, placed, parent, position, unlisted_since FROM macro WHERE id = ?1");
    find.Bind(1, GuidBytes(id));
    if (!find.Step()) {
        return std::nullopt;
    }
    MacroRow row;
    row.id = id;
    row.kind = static_cast<uint16_t>(find.Int(0));
    row.storage = ColumnGuid(find, 1);
    row.placed = find.Int(2) != 0;
    // A NULL parent marks an unlisted macro or a root; position is then left at 0 and not read.
    if (!find.IsNull(3)) {
        row.parent = ColumnGuid(find, 3);
        row.position = find.Int(4);
    }
    if (!find.IsNull(5)) {
        row.unlistedSince = find.Int(5);
    }
    return row;
}

std::vector<uint8_t> MacroRows::Record(const MacroGuid& id) {
    SqliteStatement find = db_.Prepare("SELECT record FROM macro WHERE id = ?1");
    find.Bind(1, GuidBytes(id));
    // A missing macro and an empty record both give an empty vector.
    return find.Step() ? find.Blob(0) : std::vector<uint8_t>();
}

std::vector<MacroGuid> MacroRows::Children(const MacroGuid& id) {
    // rowid breaks ties between equal positions by insertion order, so the order stays fixed even
    // before Renumber makes the positions distinct.
    SqliteStatement list = db_.Prepare("SELECT id FROM macro WHERE parent = ?1 ORDER BY position, rowid");
    list.Bind(1, GuidBytes(id));
    std::vector<MacroGuid> children;
    while (list.Step()) {
        children.push_back(ColumnGuid(list, 0));
    }
    return children;
}

std::vector<MacroGuid> MacroRows::Subtree(const MacroGuid& id) {
    // UNION (not UNION ALL) keeps each macro once, so even a circle in a damaged table ends.
    SqliteStatement list = db_.Prepare(R"sql(
        WITH RECURSIVE below(id) AS (
            SELECT ?1 UNION SELECT macro.id FROM macro JOIN below ON macro.parent = below.id)
        SELECT id FROM below)sql");
    // The start identifier is in the result even when no row has it.
    list.Bind(1, GuidBytes(id));
    std::vector<MacroGuid> ids;
    while (list.Step()) {
        ids.push_back(ColumnGuid(list, 0));
    }
    return ids;
}

// UNION ALL counts along every path; the level <= ?2 filter stops the walk, but rows one level
// beyond it still join, so with cap 3 the result is at most 4, and a circle in the table stops
// there too. A missing macro yields 0.
int64_t MacroRows::Height(const MacroGuid& id, int64_t cap) {
    SqliteStatement height = db_.Prepare(R"sql(
        WITH RECURSIVE below(id, level) AS (
            SELECT ?1, 0
            UNION ALL
            SELECT macro.id, below.level + 1 FROM macro JOIN below ON macro.parent = below.id
            WHERE below.level <= ?2)
        SELECT max(level) FROM below)sql");
    height.Bind(1, GuidBytes(id)).Bind(2, cap);
    return height.Step() ? height.Int(0) : 0;
}

// Reads the counts the triggers keep instead of walking the storage; a storage without a row
// counts as empty. Each macro adds 16 bytes, so 3 macros with 100 record bytes report 148.
MacroRows::Usage MacroRows::StorageUsage(const MacroGuid& storage) {
    SqliteStatement usage = db_.Prepare("SELECT nodes, bytes FROM storage_usage WHERE storage = ?1");
    usage.Bind(1, GuidBytes(storage));
    Usage result;
    if (usage.Step()) {
        result.nodes = static_cast<uint64_t>(usage.Int(0));
        result.bytes = static_cast<uint64_t>(usage.Int(1)) + 16 * result.nodes;
    }
    return result;
}

// On a new row, parent and position start NULL; on an existing row the update leaves parent,
// position and unlisted_since alone, so replacing a macro keeps its place in its menu.
void MacroRows::Upsert(const MacroGuid& id, uint16_t kind, std::span<const uint8_t> record,
                       const MacroGuid& storage, bool placed, int64_t now) {
    SqliteStatement upsert = db_.Prepare(R"sql(
        INSERT INTO macro(id, kind, record, storage, placed, parent, position, unlisted_since)
        VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL, ?6)
        ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, record = excluded.record,
            storage = excluded.storage, placed = excluded.placed)sql");
    upsert.Bind(1, GuidBytes(id)).Bind(2, int64_t{kind}).Bind(3, record).Bind(4, GuidBytes(storage));
    upsert.Bind(5, int64_t{placed ? 1 : 0});
    if (id == storage) {
        upsert.BindNull(6); // a root is never unlisted
    } else {
        upsert.Bind(6, now);
    }
    upsert.Run();
}

void MacroRows::SetParent(const MacroGuid& id, const MacroGuid& parent, int64_t position) {
    SqliteStatement update =
        db_.Prepare("UPDATE macro SET parent = ?2, position = ?3, unlisted_since = NULL WHERE id = ?1");
    update.Bind(1, GuidBytes(id)).Bind(2, GuidBytes(parent)).Bind(3, position).Run();
}

void MacroRows::SetUnlisted(const MacroGuid& id, int64_t now) {
    SqliteStatement update =
        db_.Prepare("UPDATE macro SET parent = NULL, position = NULL, unlisted_since = ?2 WHERE id = ?1");
    update.Bind(1, GuidBytes(id)).Bind(2, now).Run();
}

// Reads the order first, then rewrites the positions one row at a time: children at positions 0,
// 2, 5 end as 0, 1, 2. Reset rewinds the statement and drops the bindings before the next child is
// bound.
void MacroRows::Renumber(const MacroGuid& menu) {
    const std::vector<MacroGuid> children = Children(menu);
    SqliteStatement update = db_.Prepare("UPDATE macro SET position = ?2 WHERE id = ?1");
    for (size_t i = 0; i < children.size(); ++i) {
        update.Bind(1, GuidBytes(children[i])).Bind(2, static_cast<int64_t>(i)).Run();
        update.Reset();
    }
}

// Each member's update fires macro_usage_update, which moves its count and bytes from its old
// storage to storage; a member already in storage nets to zero.
void MacroRows::SetSubtreePlacement(const MacroGuid& id, const MacroGuid& storage, bool placed) {
    SqliteStatement update = db_.Prepare("UPDATE macro SET storage = ?2, placed = ?3 WHERE id = ?1");
    for (const MacroGuid& member : Subtree(id)) {
        update.Bind(1, GuidBytes(member)).Bind(2, GuidBytes(storage)).Bind(3, int64_t{placed ? 1 : 0}).Run();
        update.Reset();
    }
}

void MacroRows::Delete(const MacroGuid& id) {
    SqliteStatement remove = db_.Prepare("DELETE FROM macro WHERE id = ?1");
    remove.Bind(1, GuidBytes(id)).Run();
}

// This takes the root too, since a root's storage is its own identifier; the delete trigger lowers
// the counts one row at a time, leaving the storage_usage row at zero.
void MacroRows::DeleteStorage(const MacroGuid& storage) {
    SqliteStatement remove = db_.Prepare("DELETE FROM macro WHERE storage = ?1");
    remove.Bind(1, GuidBytes(storage)).Run();
}

} // namespace kv::server
