#pragma once
// The macro store on SQLite: one database file in WAL mode with synchronous=FULL, owner-only access for
// the file and its journal files, one write transaction per changing operation. Besides the engine's
// operations it offers the administration of users, the consistency check and the online backup.

#include "macro_store.h"
#include "sqlite_handle.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv::server {

struct StoreOptions {
    StoreLimits limits;
    StoreClock clock; // null: the system clock
    // Receives the store's own faults (database errors); never passed a password digest.
    std::function<void(std::string_view message)> log;
};

// Opening failed: the file cannot be created or read, is not a store database, or is of a newer schema.
class StoreOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class UserStatus : uint8_t { Ok, NotFound, NameTaken, InvalidName, StorageFailure };

struct UserResult {
    UserStatus status = UserStatus::Ok;
    std::string text; // why it failed, for the administrator
    bool Ok() const noexcept { return status == UserStatus::Ok; }
};

// User names: 1 to 255 bytes of the clients' code page, no control characters.
inline constexpr size_t kMaxUserNameBytes = 255;
bool IsValidUserName(std::string_view name) noexcept;

class SqliteMacroStore final : public IMacroStore {
public:
    // Opens the database, creating it (with the common root) when it is missing. Throws StoreOpenError.
    static std::unique_ptr<SqliteMacroStore> Open(const std::string& path, StoreOptions options = {});

    std::optional<UserAccount> FindUser(std::string_view name) override;
    StoreResult ChangePasswordDigest(std::string_view name, const PasswordDigest& digest) override;
    std::optional<MacroPlace> FindMacro(const MacroGuid& id) override;
    StoreStatus CheckAccess(const Requester& requester, const MacroGuid& id) override;
    StoreResult GetMacro(const Requester& requester, const MacroGuid& id, MacroNode& node) override;
    StoreResult StoreMacro(const Requester& requester, const MacroGuid& id, const MacroNode& node) override;
    StoreResult DeleteMacro(const Requester& requester, const MacroGuid& id) override;
    StoreResult SweepUnlisted(int64_t now, const LockQuery& locked) override;
    const StoreLimits& Limits() const noexcept override { return options_.limits; }

    // Administration. A new user gets a personal root with a random identifier; deleting a user
    // deletes the personal storage with it.
    UserResult AddUser(std::string_view name, const PasswordDigest& digest, bool mayChangePassword);
    UserResult SetPasswordDigest(std::string_view name, const PasswordDigest& digest);
    UserResult SetMayChangePassword(std::string_view name, bool mayChangePassword);
    UserResult DeleteUser(std::string_view name);
    std::vector<UserAccount> ListUsers();

    // Every fault of the database: SQLite's integrity check, the tree rules over all storages, the
    // bounds, and every record as clients read it. Empty when the database is sound.
    std::vector<std::string> Check();

    // Writes a consistent copy of the database to `path` (owner-only access; written beside it under
    // another name, then renamed over it). Throws std::runtime_error.
    void Backup(const std::string& path);

    ~SqliteMacroStore() override;
    SqliteMacroStore(const SqliteMacroStore&) = delete;
    SqliteMacroStore& operator=(const SqliteMacroStore&) = delete;

private:
    SqliteMacroStore(const std::string& path, StoreOptions options);
    int64_t Now() const;
    void Log(std::string_view message) const;
    StoreResult Failure(const std::exception& error) const;
    // The part of StoreMacro inside its transaction.
    StoreResult StoreInTransaction(const Requester& requester, const MacroGuid& id, const MacroNode& node);
    std::vector<std::string> CheckTrees();

    std::string path_;
    StoreOptions options_;
    std::unique_ptr<SqliteDatabase> db_;
};

} // namespace kv::server
