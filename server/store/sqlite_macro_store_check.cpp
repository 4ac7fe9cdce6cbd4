// The consistency check of the SQLite store: SQLite's own integrity check, the tree rules over every
// storage, the bounds, and every record read as the clients read it.

#include "sqlite_macro_store.h"

#include "framework/macro_guid_text.h"
#include "macro_rows.h"
#include "record_check.h"

#include <algorithm>
#include <map>
#include <set>

namespace kv::server {

namespace {

// Orders identifiers by their words, as the map and set keys below need.
struct GuidLess {
    bool operator()(const MacroGuid& a, const MacroGuid& b) const noexcept { return a.words < b.words; }
};

// Keeps only the record length, since the first pass does not load records; they are read in the
// last pass.
struct CheckedRow {
    MacroRow row;
    uint64_t recordBytes = 0;
};

// Most faults listed of one kind before the check only counts them.
constexpr size_t kMaxIntegrityLines = 50;

} // namespace

std::vector<std::string> SqliteMacroStore::Check() {
    std::vector<std::string> faults;
    try {
        // One read transaction keeps the integrity check and all tree queries on the same
        // snapshot.
        ReadTransaction transaction(*db_);
        SqliteStatement integrity = db_->Prepare("PRAGMA integrity_check");
        size_t lines = 0;
        while (integrity.Step()) {
            const std::string line = integrity.Text(0);
            // "ok" lines are skipped and only the first kMaxIntegrityLines other lines are listed.
            if (line != "ok" && ++lines <= kMaxIntegrityLines) {
                faults.push_back("SQLite integrity check: " + line);
            }
        }
        std::vector<std::string> trees = CheckTrees();
        faults.insert(faults.end(), trees.begin(), trees.end());
    } catch (const std::exception& error) {
        // An exception ends the check, keeping the faults found before it.
        faults.push_back(std::string("The database cannot be read: ") + error.what());
    }
    return faults;
}

std::vector<std::string> SqliteMacroStore::CheckTrees() {
    std::vector<std::string> faults;
    auto fault = [&](const MacroGuid& id, const std::string& text) {
        faults.push_back("macro " + GuidText(id) + ": " + text);
    };

    std::map<MacroGuid, CheckedRow, GuidLess> macros;
    SqliteStatement all =
        db_->Prepare("SELECT rowid, id, kind, storage, placed, parent, position, unlisted_since, "
                     "length(record) FROM macro");
    // A row whose identifier, storage or parent cannot be read is reported by rowid and left out
    // of every later rule.
    while (all.Step()) {
        CheckedRow checked;
        try {
            checked.row.id = ColumnGuid(all, 1);
            checked.row.storage = ColumnGuid(all, 3);
            if (!all.IsNull(5)) {
                checked.row.parent = ColumnGuid(all, 5);
            }
        } catch (const SqliteError&) {
            faults.push_back("row " + std::to_string(all.Int(0)) +
                             " of the macro table has a malformed identifier");
            continue;
        }
        checked.row.kind = static_cast<uint16_t>(all.Int(2));
        checked.row.placed = all.Int(4) != 0;
        // A null position is read as -1, which the place check below reports.
        checked.row.position = all.IsNull(6) ? -1 : all.Int(6);
        if (!all.IsNull(7)) {
            checked.row.unlistedSince = all.Int(7);
        }
        checked.recordBytes = static_cast<uint64_t>(all.Int(8));
        macros.emplace(checked.row.id, checked);
    }

    // Storage roots: the common root and one per user.
    std::set<MacroGuid, GuidLess> roots{kCommonRoot};
    // User names are read as raw bytes; each user's digest must be 16 bytes, and each readable
    // personal root joins the set of roots.
    SqliteStatement users = db_->Prepare("SELECT name, length(digest), root FROM user");
    while (users.Step()) {
        const std::vector<uint8_t> nameBytes = users.Blob(0);
        const std::string name(nameBytes.begin(), nameBytes.end());
        if (!IsValidUserName(name)) {
            faults.push_back("a user has an invalid name");
        }
        if (users.Int(1) != 16) {
            faults.push_back("a user's password digest is not 16 bytes long");
        }
        try {
            roots.insert(ColumnGuid(users, 2));
        } catch (const SqliteError&) {
            faults.push_back("a user's personal root identifier is malformed");
        }
    }
    // Each root from the set, the common one included, must exist as a root row.
    for (const MacroGuid& root : roots) {
        const auto found = macros.find(root);
        if (found == macros.end() || !found->second.row.IsRoot()) {
            fault(root, "the storage root is missing");
        }
    }

    std::map<MacroGuid, std::vector<int64_t>, GuidLess> positions;
    std::map<MacroGuid, MacroRows::Usage, GuidLess> usage;
    // Each macro counts as one node and its record length plus 16: a storage of a root and records
    // of 100 and 40 bytes adds up to 3 nodes and 188 bytes.
    for (const auto& [id, checked] : macros) {
        const MacroRow& row = checked.row;
        MacroRows::Usage& used = usage[row.storage];
        used.nodes += 1;
        used.bytes += checked.recordBytes + 16;
        if (row.IsRoot()) {
            if (!roots.contains(id)) {
                fault(id, "a storage root that belongs to no user");
            }
            if (row.kind != kNodeKindMenu || checked.recordBytes != 0 || row.parent) {
                fault(id, "a storage root must be a menu without a record, listed by no menu");
            }
            continue;
        }
        if (!roots.contains(row.storage)) {
            fault(id, "belongs to the storage " + GuidText(row.storage) + ", which does not exist");
        }
        // The sweep selects only rows with an unlisted time, so a macro with neither a menu nor
        // that time would never be removed.
        if (!row.parent) {
            if (!row.unlistedSince) {
                fault(id, "no menu lists it and it has no time of leaving one");
            }
            continue;
        }
        const auto parent = macros.find(*row.parent);
        if (parent == macros.end()) {
            fault(id, "listed by the menu " + GuidText(*row.parent) + ", which does not exist");
            continue;
        }
        if (parent->second.row.kind != kNodeKindMenu) {
            fault(*row.parent, "lists children but is not a menu");
        }
        if (parent->second.row.storage != row.storage) {
            fault(id, "listed by a menu of another storage");
        }
        if (row.kind == kNodeKindAdditionalData && !(parent->second.row.IsRoot() && row.position == 0)) {
            fault(id, "an additional data record that is not its root's first child");
        }
        positions[*row.parent].push_back(row.position);
    }
    // Sorted places must be exactly 0 to n-1: [0,2,3] and [0,0,1] both fail at i = 1; a menu is
    // reported at most once.
    for (auto& [menu, list] : positions) {
        std::sort(list.begin(), list.end());
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] != static_cast<int64_t>(i)) {
                fault(menu,
                      "the places in its list of children are not 0 to " + std::to_string(list.size() - 1));
                break;
            }
        }
    }

    // Circles and depth: each chain of menus upwards must end at a root or at an unlisted macro.
    std::map<MacroGuid, int64_t, GuidLess> depths;
    // Walks upwards until a macro with a known depth, a repeat on this walk, or a top; depths are
    // then given down the chain, so root, menu and macro get 0, 1 and 2, and later walks stop at
    // known depths.
    for (const auto& [id, checked] : macros) {
        std::vector<MacroGuid> chain;
        std::set<MacroGuid, GuidLess> onChain;
        MacroGuid current = id;
        int64_t base = 0;
        bool circle = false;
        for (;;) {
            if (const auto known = depths.find(current); known != depths.end()) {
                base = known->second;
                break;
            }
            if (!onChain.insert(current).second) {
                circle = true;
                break;
            }
            chain.push_back(current);
            const auto row = macros.find(current);
            // A missing parent was reported above; the chain treats the macro as its top.
            if (row == macros.end() || !row->second.row.parent || !macros.contains(*row->second.row.parent)) {
                base = -1; // the top of the chain: depth 0
                break;
            }
            current = *row->second.row.parent;
        }
        if (circle) {
            fault(id, "its menus form a circle");
            // Every macro on the walk, the ones leading into the circle too, gets depth 0 so no
            // later walk reports or climbs the circle again.
            for (const MacroGuid& member : chain) {
                depths[member] = 0;
            }
            continue;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            depths[*it] = ++base;
        }
    }
    for (const auto& [id, depth] : depths) {
        if (depth > static_cast<int64_t>(options_.limits.maxDepth)) {
            fault(id, "at depth " + std::to_string(depth) + ", deeper than " +
                          std::to_string(options_.limits.maxDepth));
        }
    }

    // The kept totals against what the macros add up to (the bounds are checked with the totals).
    std::map<MacroGuid, MacroRows::Usage, GuidLess> kept;
    {
        // The kept byte total is stored without the per-node 16 bytes, so they are added here to
        // match the sums above.
        SqliteStatement totals = db_->Prepare("SELECT storage, nodes, bytes FROM storage_usage");
        while (totals.Step()) {
            try {
                MacroRows::Usage& k = kept[ColumnGuid(totals, 0)];
                k.nodes = static_cast<uint64_t>(totals.Int(1));
                k.bytes = static_cast<uint64_t>(totals.Int(2)) + 16 * k.nodes;
            } catch (const SqliteError&) {
                faults.push_back("the kept totals name a malformed storage");
            }
        }
    }
    for (const auto& [storage, used] : usage) {
        const auto found = kept.find(storage);
        // A storage with macros but no kept row is compared against zero totals.
        const MacroRows::Usage k = found != kept.end() ? found->second : MacroRows::Usage{};
        if (k.nodes != used.nodes || k.bytes != used.bytes) {
            faults.push_back("storage " + GuidText(storage) + ": the kept totals say " + std::to_string(k.nodes) +
                             " macros and " + std::to_string(k.bytes) + " bytes, its macros add up to " +
                             std::to_string(used.nodes) + " and " + std::to_string(used.bytes));
        }
    }
    // A kept row with nodes but no macros at all is reported too.
    for (const auto& [storage, k] : kept) {
        if (k.nodes != 0 && !usage.contains(storage)) {
            faults.push_back("storage " + GuidText(storage) + ": the kept totals say " + std::to_string(k.nodes) +
                             " macros, it has none");
        }
    }
    // Unlike StoreInTransaction, this compares the totals against the bounds outright, so a
    // storage over lowered bounds is reported.
    for (const auto& [storage, used] : usage) {
        if (used.nodes > options_.limits.maxNodesPerStorage ||
            used.bytes > options_.limits.maxBytesPerStorage) {
            faults.push_back("storage " + GuidText(storage) + " holds " + std::to_string(used.nodes) +
                             " macros and " + std::to_string(used.bytes) + " bytes, over its bounds");
        }
    }

    // Every record as a client reads it.
    SqliteStatement records = db_->Prepare("SELECT id, kind, record FROM macro WHERE id <> storage");
    // Roots are excluded by id <> storage; rows with malformed identifiers were reported in the
    // first pass.
    while (records.Step()) {
        MacroGuid id;
        try {
            id = ColumnGuid(records, 0);
        } catch (const SqliteError&) {
            continue; // reported above
        }
        const int64_t kind = records.Int(1);
        // A kind outside 0 to 0xFFFF is reported instead of being narrowed to 16 bits.
        if (kind < 0 || kind > 0xFFFF) {
            fault(id, "kind " + std::to_string(kind) + " is out of range");
            continue;
        }
        if (std::optional<std::string> problem =
                CheckMacroRecord(id, static_cast<uint16_t>(kind), records.Blob(2))) {
            fault(id, *problem);
        }
    }
    return faults;
}

} // namespace kv::server
