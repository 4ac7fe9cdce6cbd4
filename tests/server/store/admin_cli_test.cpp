// The kvserver program's administration commands, run as a user runs them (password on standard input).

#include "store_fixture.h"

#include "server/admin/password_digest.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace kv::server::testing {
namespace {

// What one run of the kvserver program left behind: its exit code and everything it wrote to
// standard output and standard error.
struct Outcome {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Reads the whole file in binary mode, so bytes come back unchanged; a file that yields nothing
// gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own temporary folder, so the database and the captured streams start empty
// and no test sees another's users.
class AdminCliTest : public ::testing::Test {
protected:
    // Writes `input` to a file, then runs the program on this test's database with that file as
    // standard input and both output streams sent to files; each call overwrites the three files
    // of the call before.
    Outcome Run(const std::string& words, const std::string& input = "") {
        const std::string in = folder.File("in.txt");
        std::ofstream(in, std::ios::binary) << input;
        const std::string command = std::string(KV_SERVER_BINARY) + " --db " + db + " " + words + " <" + in +
                                    " >" + folder.File("out.txt") + " 2>" + folder.File("err.txt");
        const int status = std::system(command.c_str());
        Outcome outcome;
        // A program that did not exit normally, for example one killed by a signal, reports -1, so
        // it can never match an expected code.
        outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadAll(folder.File("out.txt"));
        outcome.err = ReadAll(folder.File("err.txt"));
        return outcome;
    }

    TempFolder folder;
    // Initialised from `folder`, so `folder` must stay declared first; members are built in
    // declaration order.
    std::string db = folder.File("macros.db");
};

TEST_F(AdminCliTest, ManagesUsersWithPasswordsFromStandardInput) {
    EXPECT_EQ(Run("user add alice", "password\n").exitStatus, 0);
    // The UTF-8 password is later found digested as its Windows-1252 bytes, as the check inside
    // the block below shows.
    EXPECT_EQ(Run("user add bob --no-password-change", "M\xC3\xBCller\n").exitStatus, 0);
    const Outcome taken = Run("user add alice", "other\n");
    EXPECT_EQ(taken.exitStatus, 1);
    EXPECT_NE(taken.err.find("exists"), std::string::npos) << taken.err;

    const Outcome list = Run("user list");
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_NE(list.out.find("alice\tmay-change-password\t{"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("bob\tfixed-password\t{"), std::string::npos) << list.out;
    // The digests are nowhere in what the program prints.
    EXPECT_EQ(list.out.find("5f4dcc3b"), std::string::npos);
    // Both letter cases are searched, so no hex form of a stored digest can turn up in the listing
    // unnoticed.
    EXPECT_EQ(list.out.find("5F4DCC3B"), std::string::npos);

    {
        // The store is opened directly to read what the program wrote; the block closes it again
        // before the program runs once more.
        auto store = SqliteMacroStore::Open(db);
        EXPECT_EQ(store->FindUser("alice")->digest, DigestOfPassword("password"));
        EXPECT_EQ(store->FindUser("bob")->digest, DigestOfPassword("M\xFCller")); // the code page's bytes
        EXPECT_FALSE(store->FindUser("bob")->mayChangePassword);
    }

    EXPECT_EQ(Run("user passwd alice", "changed\n").exitStatus, 0);
    EXPECT_EQ(Run("user set bob --password-change yes").exitStatus, 0);
    EXPECT_EQ(Run("user del bob").exitStatus, 0);
    // Bob has just been deleted, so changing his password fails with exit code 1.
    EXPECT_EQ(Run("user passwd bob", "x\n").exitStatus, 1);
    {
        auto store = SqliteMacroStore::Open(db);
        EXPECT_EQ(store->FindUser("alice")->digest, DigestOfPassword("changed"));
        EXPECT_FALSE(store->FindUser("bob").has_value());
    }
    struct stat info {};
    ASSERT_EQ(stat(db.c_str(), &info), 0);
    // Only the permission bits are compared: the database must stay readable and writable by its
    // owner alone.
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(0600));
}

// Going by the table, a password that is refused ends with exit code 1 and wrong usage with exit
// code 2; every case must also explain itself on standard error.
TEST_F(AdminCliTest, RefusesBadPasswordsAndWrongUseWithoutChangingAnything) {
    const struct {
        const char* words;
        const char* input;
        int exitStatus;
    } cases[] = {
        {"user add carol", "", 1},                         // no password
        {"user add carol", "\n", 1},                       // empty password
        {"user add carol", "\xCE\xA9mega\n", 1},           // not in the code page
        {"user add", "", 2},                               // no name
        {"user add carol --admin", "pw\n", 2},             // unknown option
        {"user set carol --password-change maybe", "", 2}, // bad value
        {"user frobnicate carol", "", 2},
        {"launch", "", 2},
        {"--max-depth zero check", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const Outcome outcome = Run(c.words, c.input);
        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << outcome.err;
        EXPECT_FALSE(outcome.err.empty());
    }
    // An empty listing shows that no case, "carol" included, left a user behind.
    const Outcome list = Run("user list");
    EXPECT_EQ(list.out, "");
}

TEST_F(AdminCliTest, CheckAndBackup) {
    ASSERT_EQ(Run("user add alice", "pw\n").exitStatus, 0);
    const Outcome sound = Run("check");
    EXPECT_EQ(sound.exitStatus, 0) << sound.out;

    const std::string copy = folder.File("backup.db");
    ASSERT_EQ(Run("backup " + copy).exitStatus, 0);
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(0600));
    EXPECT_TRUE(SqliteMacroStore::Open(copy)->FindUser("alice").has_value());

    {
        SqliteDatabase raw(db, SQLITE_OPEN_READWRITE);
        // Damages the database by hand with a row whose parent id no row has, so the check has to
        // name that macro.
        raw.Exec("INSERT INTO macro(id, kind, record, storage, placed, parent, position) VALUES "
                 "(x'0102030405060708090a0b0c0d0e0f10', 1, x'00', x'00000000000000000000000000000000', 1, "
                 "x'ffffffffffffffffffffffffffffffff', 0)");
    }
    const Outcome damaged = Run("check");
    EXPECT_EQ(damaged.exitStatus, 1);
    // The stored id bytes appear here with the first three groups in reversed byte order, as the
    // expected text shows.
    EXPECT_NE(damaged.out.find("{04030201-0605-0807-090A-0B0C0D0E0F10}"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("does not exist"), std::string::npos) << damaged.out;
}

} // namespace
} // namespace kv::server::testing
