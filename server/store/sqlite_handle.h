#pragma once
// One owner for each SQLite handle: the connection, prepared statements, write transactions and online
// backups. Failures throw SqliteError; the store catches them at each operation's entry.

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv::server {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int Code() const noexcept { return code_; }

private:
    int code_;
};

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
        other.stmt_ = nullptr;
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    SqliteStatement& operator=(SqliteStatement&&) = delete;

    // Parameters count from 1. Blobs and texts are copied.
    SqliteStatement& Bind(int index, std::span<const uint8_t> blob);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& BindNull(int index);

    // True while a row is available; false once the statement is done.
    bool Step();
    // Runs a statement that returns no rows to its end.
    void Run();
    // Clears the bindings and rewinds, for another run.
    void Reset() noexcept;

    bool IsNull(int column) const noexcept;
    int64_t Int(int column) const noexcept;
    std::vector<uint8_t> Blob(int column) const;
    std::string Text(int column) const;

private:
    void Check(int rc) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDatabase {
public:
    // Opens (flags as sqlite3_open_v2).
    SqliteDatabase(const std::string& path, int flags);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* Get() const noexcept { return db_; }
    SqliteStatement Prepare(std::string_view sql) { return SqliteStatement(db_, sql); }
    // Runs statements without parameters or results.
    void Exec(const std::string& sql);
    // The first column of the first row of a query without parameters, as text.
    std::string QueryText(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE (the write lock is taken at once, so the transaction never fails half way for a
// lock); rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(SqliteDatabase& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void Commit();

private:
    SqliteDatabase& db_;
    bool open_ = true;
};

// BEGIN (deferred): the reads inside see one state of the database. Ended when it goes.
class ReadTransaction {
public:
    explicit ReadTransaction(SqliteDatabase& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    SqliteDatabase& db_;
};

// Copies the whole database `from` into the open database `to` with the online backup API.
void CopyDatabase(SqliteDatabase& from, SqliteDatabase& to);

} // namespace kv::server
