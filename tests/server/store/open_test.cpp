// Opening the store: a new database gets the common root, files stay owner-only, and files that are no
// store database are refused without harm.

#include "store_fixture.h"

#include "server/store/private_file.h"

#include <fstream>
#include <sys/stat.h>

namespace kv::server::testing {
namespace {

// When stat fails, the failure is reported and the zeroed mode is returned, which then fails the
// caller's comparison as well.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST_F(StoreTest, NewDatabaseHasTheCommonRootAndSurvivesReopening) {
    const std::optional<MacroPlace> root = store->FindMacro(kCommonRoot);
    ASSERT_TRUE(root.has_value());
    EXPECT_TRUE(root->isRoot);
    EXPECT_EQ(root->kind, kNodeKindMenu);
    const MacroGuid leaf = Id(1);
    AddUnder(Alice(), kCommonRoot, leaf, Leaf(leaf));
    Reopen(StoreLimits{});
    EXPECT_EQ(ChildrenOf(kCommonRoot, Bob()), std::vector<MacroGuid>{leaf});
    EXPECT_EQ(store->FindUser("alice")->personalRoot, alicesRoot);
}

TEST_F(StoreTest, DatabaseAndJournalFilesAreOwnerOnly) {
    // With the process mask cleared, the files would be created wide open unless the store narrows
    // them itself.
    const mode_t oldMask = umask(0);
    Reopen(StoreLimits{});
    const MacroGuid leaf = Id(1);
    ASSERT_TRUE(Store(Alice(), leaf, Leaf(leaf)).Ok());
    // The old mask is restored before the checks, so a failing expectation does not leave it
    // cleared for later tests.
    umask(oldMask);
    // The connection is open, so the write-ahead log and its index exist.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_EQ(ModeOf(dbPath + suffix), static_cast<mode_t>(0600)) << suffix;
    }
}

TEST(StoreOpenTest, TakesWiderAccessAwayFromAnExistingDatabase) {
    TempFolder folder;
    const std::string path = folder.File("macros.db");
    // Creates the database and closes it at once; the second open has to narrow the widened mode
    // again.
    SqliteMacroStore::Open(path).reset();
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    SqliteMacroStore::Open(path).reset();
    EXPECT_EQ(ModeOf(path), static_cast<mode_t>(0600));
}

TEST(StoreOpenTest, RefusesFilesThatAreNoStoreDatabase) {
    TempFolder folder;
    const std::string text = folder.File("notes.txt");
    std::ofstream(text) << "these are no macros, but they must survive\n";
    // A plain text file is refused, and the line read back below shows it was not overwritten or
    // truncated.
    EXPECT_THROW(SqliteMacroStore::Open(text), StoreOpenError);
    std::ifstream back(text);
    std::string line;
    std::getline(back, line);
    EXPECT_EQ(line, "these are no macros, but they must survive");

    const std::string foreign = folder.File("foreign.db");
    {
        // An SQLite database with an unrelated table, which the store must not take for its own.
        SqliteDatabase db(foreign, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.Exec("CREATE TABLE t(x)");
    }
    EXPECT_THROW(SqliteMacroStore::Open(foreign), StoreOpenError);

    const std::string newer = folder.File("newer.db");
    SqliteMacroStore::Open(newer).reset();
    {
        SqliteDatabase db(newer, SQLITE_OPEN_READWRITE);
        // A schema version higher than the store writes, which the store must refuse to open.
        db.Exec("PRAGMA user_version=99");
    }
    EXPECT_THROW(SqliteMacroStore::Open(newer), StoreOpenError);

    // A path in a folder that does not exist is also reported as StoreOpenError.
    EXPECT_THROW(SqliteMacroStore::Open(folder.File("no/such/folder.db")), StoreOpenError);
}

} // namespace
} // namespace kv::server::testing
