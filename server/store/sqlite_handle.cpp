/*
 * Wraps SQLite's C handles in owners that finalize or close them in their destructors, and turns
 * every failing result code into a SqliteError that carries the connection's message. Statements
 * are prepared from a SqliteDatabase, then bound, stepped and reset through SqliteStatement. The
 * transaction classes bracket such statements with BEGIN and COMMIT or ROLLBACK on the same
 * connection.
 */
#include "sqlite_handle.h"

namespace kv::server {

namespace {

// The connection's message is more specific than the generic text for the code, which is used only
// when there is no connection.
[[noreturn]] void Throw(sqlite3* db, int rc, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqliteError(rc, message);
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // Passing the length lets a string_view without a terminator work; only the first statement in
    // sql is compiled.
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        Throw(db, rc, "preparing a statement");
    }
}

SqliteStatement::~SqliteStatement() {
    // A moved-from statement holds nullptr, which sqlite3_finalize accepts as a no-op.
    sqlite3_finalize(stmt_);
}

void SqliteStatement::Check(int rc) const {
    if (rc != SQLITE_OK) {
        Throw(db_, rc, "binding a value");
    }
}

SqliteStatement& SqliteStatement::Bind(int index, std::span<const uint8_t> blob) {
    // A zero-length blob must still bind as a blob, not as NULL.
    static const uint8_t empty = 0;
    // SQLITE_TRANSIENT has SQLite copy the bytes, so the span need not outlive the call.
    Check(sqlite3_bind_blob64(stmt_, index, blob.empty() ? &empty : blob.data(), blob.size(),
                              SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    Check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    Check(sqlite3_bind_null(stmt_, index));
    return *this;
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any other code, such as a constraint failure or SQLITE_BUSY after the timeout, throws.
    Throw(db_, rc, "running a statement");
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

void SqliteStatement::Reset() noexcept {
    sqlite3_reset(stmt_);
    // The bindings are cleared too, so each reuse binds every parameter again.
    sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::IsNull(int column) const noexcept {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::Int(int column) const noexcept {
    return sqlite3_column_int64(stmt_, column);
}

std::vector<uint8_t> SqliteStatement::Blob(int column) const {
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    // The size is read after the pointer; a NULL or zero-length blob gives an empty vector.
    const int size = sqlite3_column_bytes(stmt_, column);
    if (data == nullptr || size <= 0) {
        return {};
    }
    return std::vector<uint8_t>(data, data + size);
}

std::string SqliteStatement::Text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    if (data == nullptr || size <= 0) {
        return {};
    }
    return std::string(data, static_cast<size_t>(size));
}

SqliteDatabase::SqliteDatabase(const std::string& path, int flags) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "opening the database: ";
        message += db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // Even a failed open can return a handle, which must still be closed.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqliteError(rc, message);
    }
    // From here on, error codes carry SQLite's extended codes.
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(db_);
}

void SqliteDatabase::Exec(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(rc, message);
    }
}

std::string SqliteDatabase::QueryText(const std::string& sql) {
    SqliteStatement statement = Prepare(sql);
    return statement.Step() ? statement.Text(0) : std::string();
}

WriteTransaction::WriteTransaction(SqliteDatabase& db) : db_(db) {
    db_.Exec("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
    if (open_) {
        // This also runs during unwinding, so it ignores the result instead of throwing.
        sqlite3_exec(db_.Get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void WriteTransaction::Commit() {
    db_.Exec("COMMIT");
    // Cleared only after COMMIT succeeds; a failed COMMIT throws first, and the destructor then
    // rolls back.
    open_ = false;
}

ReadTransaction::ReadTransaction(SqliteDatabase& db) : db_(db) {
    db_.Exec("BEGIN");
}

ReadTransaction::~ReadTransaction() {
    // Always rolls back: nothing is written inside, so ending the read needs no commit.
    sqlite3_exec(db_.Get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void CopyDatabase(SqliteDatabase& from, SqliteDatabase& to) {
    sqlite3_backup* backup = sqlite3_backup_init(to.Get(), "main", from.Get(), "main");
    if (backup == nullptr) {
        Throw(to.Get(), sqlite3_errcode(to.Get()), "starting the backup");
    }
    // Copied in one step: the source is read under one read transaction, a consistent picture.
    const int rc = sqlite3_backup_step(backup, -1);
    // Finished before either check, so the backup object is freed whatever happened.
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        Throw(nullptr, rc, "copying the database");
    }
    if (finish != SQLITE_OK) {
        Throw(to.Get(), finish, "finishing the backup");
    }
}

} // namespace kv::server
