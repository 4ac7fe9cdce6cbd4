// The online backup of the SQLite store: a consistent copy, written beside the target under another name
// and renamed over it, readable by its owner only.

#include "sqlite_macro_store.h"

#include "private_file.h"

#include <filesystem>

namespace kv::server {

void SqliteMacroStore::Backup(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::equivalent(path, path_, ignored)) {
        throw std::runtime_error("the backup cannot replace the database itself");
    }
    const std::string partial = path + ".partial";
    RemoveFileIfPresent(partial);
    RemoveFileIfPresent(partial + "-journal");
    try {
        CreateOwnerOnlyFile(partial);
        {
            SqliteDatabase copy(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
            CopyDatabase(*db_, copy);
        }
        SyncFile(partial);
        ReplaceFileDurably(partial, path);
    } catch (const std::exception& error) {
        RemoveFileIfPresent(partial);
        RemoveFileIfPresent(partial + "-journal");
        throw std::runtime_error(std::string("backup to ") + path + " failed: " + error.what());
    }
}

} // namespace kv::server
