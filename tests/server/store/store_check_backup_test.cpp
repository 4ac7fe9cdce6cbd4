// The consistency check over a database damaged by hand, and the online backup.

#include "store_fixture.h"

#include "framework/macro_guid_text.h"
#include "server/store/macro_rows.h"

#include <sys/stat.h>

namespace kv::server::testing {
namespace {

const MacroGuid kM = Id(1); // common: root -> M -> {A, B}; alice: root -> {P}
const MacroGuid kA = Id(2);
const MacroGuid kB = Id(3);
const MacroGuid kP = Id(4);

class CheckTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        AddUnder(Alice(), kCommonRoot, kM, Menu(kM));
        AddUnder(Alice(), kM, kA, Menu(kA));
        AddUnder(Alice(), kM, kB, Leaf(kB));
        AddUnder(Alice(), alicesRoot, kP, Leaf(kP));
    }
};

TEST_F(CheckTest, ASoundDatabasePasses) {
    EXPECT_EQ(store->Check(), std::vector<std::string>());
}

// Each case damages one row by SQL, with ?1 bound to `first` and ?2 to `second`. The check must
// then report a fault naming `blamed` together with `words`; `blamed` can differ from the row
// changed, as in the gap and leaf cases.
TEST_F(CheckTest, ReportsEachKindOfDamageWithTheMacroConcerned) {
    const struct {
        const char* name;
        const char* sql;
        MacroGuid first;
        MacroGuid second;
        MacroGuid blamed;
        const char* words;
    } cases[] = {
        {"dangling child", "UPDATE macro SET parent = ?2 WHERE id = ?1", kB, Id(99), kB, "does not exist"},
        {"circle", "UPDATE macro SET parent = ?2, position = 0 WHERE id = ?1", kM, kA, kM, "circle"},
        {"unreadable record", "UPDATE macro SET record = x'0102' WHERE id = ?1", kB, {}, kB, "does not read"},
        {"record of another kind", "UPDATE macro SET kind = 2 WHERE id = ?1", kB, {}, kB, "kind"},
        {"child across storages", "UPDATE macro SET parent = ?2, position = 2 WHERE id = ?1", kP, kM, kP,
         "another storage"},
        {"gap in a list", "UPDATE macro SET position = 5 WHERE id = ?1", kB, {}, kM, "places"},
        {"missing common root", "DELETE FROM macro WHERE id = ?1", kCommonRoot, {}, kCommonRoot, "missing"},
        {"leaf listing children", "UPDATE macro SET parent = ?2, position = 0 WHERE id = ?1", kA, kB, kB,
         "not a menu"},
        {"kept totals off", "UPDATE storage_usage SET nodes = nodes + 1 WHERE storage = ?1", kCommonRoot, {},
         kCommonRoot, "kept totals"},
        {"unlisted without a time",
         "UPDATE macro SET parent = NULL, position = NULL WHERE id = ?1",
         kB,
         {},
         kB,
         "no menu lists it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = RawDatabase();
        // The savepoint opens a transaction of its own, and RELEASE commits it, so the store sees
        // the damage on its next read.
        db->Exec("SAVEPOINT damage");
        {
            SqliteStatement statement = db->Prepare(c.sql);
            statement.Bind(1, GuidBytes(c.first));
            // Statements with a single parameter get only ?1 bound; the empty `second` in those
            // cases is never used.
            if (std::string(c.sql).find("?2") != std::string::npos) {
                statement.Bind(2, GuidBytes(c.second));
            }
            statement.Run();
        }
        db->Exec("RELEASE damage");
        const std::vector<std::string> faults = store->Check();
        bool found = false;
        // Other faults may be reported as well; the case passes when any one of them names both
        // the macro and the words.
        for (const std::string& fault : faults) {
            found = found || (fault.find(GuidText(c.blamed)) != std::string::npos &&
                              fault.find(c.words) != std::string::npos);
        }
        EXPECT_TRUE(found) << ::testing::PrintToString(faults);
        // Undo through a fresh copy of the sound trees for the next case.
        db.reset();
        store.reset();
        std::remove(dbPath.c_str());
        std::remove((dbPath + "-wal").c_str());
        std::remove((dbPath + "-shm").c_str());
        SetUp();
    }
}

TEST_F(CheckTest, ADatabaseWithoutKeptTotalsGetsThemAtOpenAndKeepsThemThroughChanges) {
    // A database of the first schema: no totals table and no triggers.
    store.reset();
    {
        // The store was closed first, so this raw connection alone changes the file.
        auto db = RawDatabase();
        db->Exec("DROP TRIGGER macro_usage_insert; DROP TRIGGER macro_usage_delete; "
                 "DROP TRIGGER macro_usage_update; DROP TABLE storage_usage; PRAGMA user_version=1");
    }
    // Reopening has to rebuild the totals table and its triggers, or the first check below would
    // already report kept totals that are off.
    Reopen(StoreLimits{});
    EXPECT_TRUE(store->Check().empty()) << ::testing::PrintToString(store->Check());
    // New, edited, moved and deleted macros keep the totals right.
    AddUnder(Alice(), kCommonRoot, Id(70), Leaf(Id(70), "a new macro"));
    ASSERT_EQ(Store(AliceHoldingLocks(), Id(70), Leaf(Id(70), "a longer text than it had before")).status, StoreStatus::Ok);
    ASSERT_EQ(store->DeleteMacro(AliceHoldingLocks(), kB).status, StoreStatus::Ok);
    EXPECT_TRUE(store->Check().empty()) << ::testing::PrintToString(store->Check());
}

TEST_F(CheckTest, ReportsAStorageOverItsBounds) {
    // Limits tighter than what SetUp stored. Only the common storage is reported: it holds four
    // nodes (root, M, A and B), while alice's holds two.
    Reopen(StoreLimits{3, 1 << 20, 64});
    const std::vector<std::string> faults = store->Check();
    ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
    EXPECT_NE(faults[0].find(GuidText(kCommonRoot)), std::string::npos);
}

TEST_F(CheckTest, BackupIsAnOwnerOnlyConsistentCopyThatReplacesAnOldOne) {
    const std::string copy = folder.File("copy.db");
    {
        // An older file in the backup's place must be replaced, not appended to or kept.
        std::FILE* old = std::fopen(copy.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs("an older backup", old);
        std::fclose(old);
    }
    store->Backup(copy);
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(0600));
    // The backup goes through a ".partial" file, and none may remain once it succeeds.
    EXPECT_NE(stat((copy + ".partial").c_str(), &info), 0);

    auto restored = SqliteMacroStore::Open(copy);
    EXPECT_TRUE(restored->Check().empty());
    EXPECT_EQ(restored->FindUser("alice")->personalRoot, alicesRoot);
    MacroNode menu;
    // The copy reads back with the menu's children in order and its record byte for byte.
    ASSERT_TRUE(restored->GetMacro(Alice(), kM, menu).Ok());
    EXPECT_EQ(menu.children, (std::vector<MacroGuid>{kA, kB}));
    EXPECT_EQ(menu.record, MenuRecord(kM));
}

TEST_F(CheckTest, BackupRefusesToOverwriteTheDatabaseAndLeavesNothingBehindOnFailure) {
    // A backup onto the live database file is refused, and the database stays sound afterwards.
    EXPECT_THROW(store->Backup(dbPath), std::runtime_error);
    EXPECT_TRUE(store->Check().empty());
    const std::string unreachable = folder.File("missing/copy.db");
    // Creating the copy fails when its folder is missing.
    EXPECT_THROW(store->Backup(unreachable), std::runtime_error);
}

} // namespace
} // namespace kv::server::testing
