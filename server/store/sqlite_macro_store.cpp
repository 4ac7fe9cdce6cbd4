/*
 * Keeps the macro store and its user accounts in one SQLite database, opened in write-ahead mode
 * with full sync. Opening restricts the database and journal files to their owner, then creates or
 * upgrades the schema and adds the common root, all in one write transaction. Each operation wraps
 * its statements in a WriteTransaction or ReadTransaction and does the row work through MacroRows.
 * Every operation but ListUsers catches exceptions at its entry, logs them and answers with a
 * failure status.
 */
#include "sqlite_macro_store.h"

#include "macro_rows.h"
#include "private_file.h"

#include <chrono>
#include <iostream>
#include <random>
#include <system_error>
#include <unistd.h>

namespace kv::server {

namespace {

// A macro is visible when it lies in the common storage or in the requester's own storage.
bool Visible(const Requester& requester, const MacroGuid& storage) noexcept {
    return storage == kCommonRoot || storage == requester.personalRoot;
}

// A personal root's identifier: 122 random bits in the version-4 layout (never all zeros).
MacroGuid RandomRootId() {
    std::random_device source;
    MacroGuid id;
    for (uint32_t& word : id.words) {
        word = static_cast<uint32_t>(source());
    }
    // The top four bits of words[1] become 0100 and bits 6 and 7 of words[2] become 10; the set
    // bit in words[1] keeps the identifier from being all zeros.
    id.words[1] = (id.words[1] & 0x0FFFFFFFu) | 0x40000000u;
    id.words[2] = (id.words[2] & ~0xC0u) | 0x80u;
    return id;
}

// Names are bound as blobs, so the lookup compares bytes exactly, with no text collation.
std::span<const uint8_t> NameBytes(std::string_view name) noexcept {
    return {reinterpret_cast<const uint8_t*>(name.data()), name.size()};
}

PasswordDigest ColumnDigest(const SqliteStatement& statement, int column) {
    const std::vector<uint8_t> bytes = statement.Blob(column);
    if (bytes.size() != 16) {
        throw SqliteError(SQLITE_CORRUPT, "a stored password digest is not 16 bytes long");
    }
    PasswordDigest digest{};
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// Reads columns 0 to 3 in the order name, digest, may_change_password, root, which the SELECTs in
// FindUser and ListUsers keep.
UserAccount ColumnAccount(const SqliteStatement& statement) {
    UserAccount account;
    const std::vector<uint8_t> name = statement.Blob(0);
    account.name.assign(name.begin(), name.end());
    account.digest = ColumnDigest(statement, 1);
    account.mayChangePassword = statement.Int(2) != 0;
    account.personalRoot = ColumnGuid(statement, 3);
    return account;
}

// Takes group and other access away from the journal files that exist (SQLite gives them the database
// file's mode; this covers files left by older runs).
void RestrictJournalFiles(const std::string& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string file = path + suffix;
        // IsOwnerOnly is false for a missing file as well, and MakeFileOwnerOnly would create one,
        // so the access check leaves missing files missing.
        if (!IsOwnerOnly(file) && ::access(file.c_str(), F_OK) == 0) {
            MakeFileOwnerOnly(file);
        }
    }
}

} // namespace

bool IsValidUserName(std::string_view name) noexcept {
    // The length counts bytes, not characters.
    if (name.empty() || name.size() > kMaxUserNameBytes) {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<uint8_t>(c);
        // Only control bytes are refused, tab among them; bytes from 0x80 up pass, so UTF-8 names
        // are allowed.
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<SqliteMacroStore> SqliteMacroStore::Open(const std::string& path, StoreOptions options) {
    try {
        return std::unique_ptr<SqliteMacroStore>(new SqliteMacroStore(path, std::move(options)));
    } catch (const SqliteError& error) {
        // SQLITE_NOTADB gets its own message: the file exists but is not an SQLite database.
        if (error.Code() == SQLITE_NOTADB) {
            throw StoreOpenError(path + " is not a database");
        }
        throw StoreOpenError(path + ": " + error.what());
    } catch (const std::system_error& error) {
        throw StoreOpenError(error.what());
    }
}

SqliteMacroStore::SqliteMacroStore(const std::string& path, StoreOptions options)
    : path_(path), options_(std::move(options)) {
    // Creating or restricting the file before SQLite opens it means the database never exists with
    // wider access, and SQLite gives the journal files the database's mode.
    MakeFileOwnerOnly(path_);
    RestrictJournalFiles(path_);
    // Without SQLITE_OPEN_CREATE, SQLite only opens the file just made owner-only.
    db_ = std::make_unique<SqliteDatabase>(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
    sqlite3_busy_timeout(db_->Get(), 5000);
    if (db_->QueryText("PRAGMA journal_mode=WAL") != "wal") {
        throw StoreOpenError(path_ + ": the database cannot use a write-ahead log");
    }
    // FULL syncs the log at each commit, so a commit that has returned survives a crash.
    db_->Exec("PRAGMA synchronous=FULL");
    // The version check, the schema creation or upgrade and the common root commit together, so a
    // crash leaves either the old database or the finished one.
    WriteTransaction transaction(*db_);
    const int64_t version = std::stoll(db_->QueryText("PRAGMA user_version"));
    if (version == 0) {
        // A version of 0 with tables present is not a new database.
        if (db_->QueryText("SELECT count(*) FROM sqlite_master") != "0") {
            throw StoreOpenError(path_ + " holds another program's tables");
        }
        db_->Exec(kStoreSchema);
        db_->Exec(kStorageUsageSchema);
        db_->Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
    } else if (version == 1) {
        db_->Exec(kStorageUsageSchema);
        db_->Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
    } else if (version != kSchemaVersion) {
        throw StoreOpenError(path_ + " has schema " + std::to_string(version) + ", this program knows " +
                             std::to_string(kSchemaVersion));
    }
    MacroRows rows(*db_);
    if (!rows.Find(kCommonRoot)) {
        rows.Upsert(kCommonRoot, kNodeKindMenu, {}, kCommonRoot, true, Now());
    }
    transaction.Commit();
    // Opening in WAL mode can create the -wal and -shm files, which are restricted here too.
    RestrictJournalFiles(path_);
}

SqliteMacroStore::~SqliteMacroStore() = default;

int64_t SqliteMacroStore::Now() const {
    // Without an injected clock, the time is wall-clock seconds since the epoch.
    if (options_.clock) {
        return options_.clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SqliteMacroStore::Log(std::string_view message) const {
    if (options_.log) {
        options_.log(message);
    } else {
        std::cerr << "kvserver store: " << message << '\n';
    }
}

// The message holds because each write runs in a WriteTransaction that rolls back when the
// exception unwinds it.
StoreResult SqliteMacroStore::Failure(const std::exception& error) const {
    Log(error.what());
    return StoreResult{StoreStatus::StorageFailure, "The server's storage failed; nothing was changed", {}};
}

std::optional<UserAccount> SqliteMacroStore::FindUser(std::string_view name) {
    try {
        SqliteStatement find =
            db_->Prepare("SELECT name, digest, may_change_password, root FROM user WHERE name = ?1");
        find.Bind(1, NameBytes(name));
        if (!find.Step()) {
            return std::nullopt;
        }
        return ColumnAccount(find);
    } catch (const std::exception& error) {
        Log(error.what()); // the login then fails as for an unknown user
        return std::nullopt;
    }
}

StoreResult SqliteMacroStore::ChangePasswordDigest(std::string_view name, const PasswordDigest& digest) {
    try {
        WriteTransaction transaction(*db_);
        SqliteStatement find = db_->Prepare("SELECT may_change_password FROM user WHERE name = ?1");
        find.Bind(1, NameBytes(name));
        if (!find.Step()) {
            // Returning here drops the transaction uncommitted, so it rolls back having changed
            // nothing.
            return StoreResult{StoreStatus::NotFound, "No such user", {}};
        }
        if (find.Int(0) == 0) {
            return StoreResult{StoreStatus::PasswordChangeRefused, {}, {}};
        }
        SqliteStatement update = db_->Prepare("UPDATE user SET digest = ?2 WHERE name = ?1");
        update.Bind(1, NameBytes(name)).Bind(2, digest).Run();
        transaction.Commit();
        return {};
    } catch (const std::exception& error) {
        return Failure(error);
    }
}

std::optional<MacroPlace> SqliteMacroStore::FindMacro(const MacroGuid& id) {
    try {
        const std::optional<MacroRow> row = MacroRows(*db_).Find(id);
        if (!row) {
            return std::nullopt;
        }
        return MacroPlace{row->storage, row->parent, row->kind, row->IsRoot()};
    } catch (const std::exception& error) {
        Log(error.what());
        return std::nullopt;
    }
}

StoreStatus SqliteMacroStore::CheckAccess(const Requester& requester, const MacroGuid& id) {
    try {
        const std::optional<MacroRow> row = MacroRows(*db_).Find(id);
        if (!row) {
            return StoreStatus::NotFound;
        }
        return Visible(requester, row->storage) ? StoreStatus::Ok : StoreStatus::AccessDenied;
    } catch (const std::exception& error) {
        // A storage failure is logged and reported as its status.
        return Failure(error).status;
    }
}

StoreResult SqliteMacroStore::GetMacro(const Requester& requester, const MacroGuid& id, MacroNode& node) {
    try {
        // Row, children and record are read from one state of the database.
        ReadTransaction transaction(*db_);
        MacroRows rows(*db_);
        const std::optional<MacroRow> row = rows.Find(id);
        if (!row) {
            return StoreResult{StoreStatus::NotFound, {}, {}};
        }
        if (!Visible(requester, row->storage)) {
            return StoreResult{StoreStatus::AccessDenied, {}, {}};
        }
        node.kind = row->kind;
        // Only menus list children; other kinds skip the query.
        node.children = row->kind == kNodeKindMenu ? rows.Children(id) : std::vector<MacroGuid>();
        node.record = rows.Record(id);
        return {};
    } catch (const std::exception& error) {
        return Failure(error);
    }
}

UserResult SqliteMacroStore::AddUser(std::string_view name, const PasswordDigest& digest,
                                     bool mayChangePassword) {
    if (!IsValidUserName(name)) {
        return UserResult{UserStatus::InvalidName,
                          "a user name has 1 to 255 characters and no control characters"};
    }
    try {
        WriteTransaction transaction(*db_);
        // The check runs inside the write transaction, so no other writer can add the name before
        // the insert.
        if (FindUser(name)) {
            return UserResult{UserStatus::NameTaken, "the user exists already"};
        }
        MacroRows rows(*db_);
        MacroGuid root = RandomRootId();
        // Draws again until no macro has the identifier.
        while (rows.Find(root)) {
            root = RandomRootId();
        }
        SqliteStatement insert =
            db_->Prepare("INSERT INTO user(name, digest, may_change_password, root) VALUES (?1, ?2, ?3, ?4)");
        insert.Bind(1, NameBytes(name)).Bind(2, digest).Bind(3, int64_t{mayChangePassword ? 1 : 0});
        insert.Bind(4, GuidBytes(root)).Run();
        // The root is its own storage: it is placed, has an empty record and is never unlisted.
        rows.Upsert(root, kNodeKindMenu, {}, root, true, Now());
        transaction.Commit();
        return {};
    } catch (const std::exception& error) {
        Log(error.what());
        return UserResult{UserStatus::StorageFailure, error.what()};
    }
}

namespace {

UserResult UpdateUser(SqliteDatabase& db, const char* sql, std::string_view name,
                      const std::function<void(SqliteStatement&)>& bind) {
    WriteTransaction transaction(db);
    SqliteStatement update = db.Prepare(sql);
    update.Bind(1, NameBytes(name));
    bind(update);
    update.Run();
    // sqlite3_changes counts the rows the UPDATE matched, so writing an unchanged value still
    // counts; 0 means no user has the name.
    if (sqlite3_changes(db.Get()) == 0) {
        return UserResult{UserStatus::NotFound, "no such user"};
    }
    transaction.Commit();
    return {};
}

} // namespace

UserResult SqliteMacroStore::SetPasswordDigest(std::string_view name, const PasswordDigest& digest) {
    try {
        return UpdateUser(*db_, "UPDATE user SET digest = ?2 WHERE name = ?1", name,
                          [&](SqliteStatement& update) { update.Bind(2, digest); });
    } catch (const std::exception& error) {
        Log(error.what());
        return UserResult{UserStatus::StorageFailure, error.what()};
    }
}

UserResult SqliteMacroStore::SetMayChangePassword(std::string_view name, bool mayChangePassword) {
    try {
        return UpdateUser(
            *db_, "UPDATE user SET may_change_password = ?2 WHERE name = ?1", name,
            [&](SqliteStatement& update) { update.Bind(2, int64_t{mayChangePassword ? 1 : 0}); });
    } catch (const std::exception& error) {
        Log(error.what());
        return UserResult{UserStatus::StorageFailure, error.what()};
    }
}

UserResult SqliteMacroStore::DeleteUser(std::string_view name) {
    try {
        WriteTransaction transaction(*db_);
        const std::optional<UserAccount> account = FindUser(name);
        if (!account) {
            return UserResult{UserStatus::NotFound, "no such user"};
        }
        // A personal root's storage is its own identifier, so this removes the root too, and the
        // user row goes in the same transaction.
        MacroRows(*db_).DeleteStorage(account->personalRoot);
        SqliteStatement remove = db_->Prepare("DELETE FROM user WHERE name = ?1");
        remove.Bind(1, NameBytes(name)).Run();
        transaction.Commit();
        return {};
    } catch (const std::exception& error) {
        Log(error.what());
        return UserResult{UserStatus::StorageFailure, error.what()};
    }
}

std::vector<UserAccount> SqliteMacroStore::ListUsers() {
    // Unlike the other operations, a failure here reaches the caller as a SqliteError.
    SqliteStatement list =
        db_->Prepare("SELECT name, digest, may_change_password, root FROM user ORDER BY name");
    std::vector<UserAccount> accounts;
    while (list.Step()) {
        accounts.push_back(ColumnAccount(list));
    }
    return accounts;
}

} // namespace kv::server
