#pragma once
// Files that hold password digests (the database, its journal files and its backups) are readable by
// their owner only. Failures throw std::system_error naming the file.

#include <string>

namespace kv::server {

// Creates the file empty with owner-only access when it is missing, and takes every access but the
// owner's reading and writing away when it exists.
void MakeFileOwnerOnly(const std::string& path);

// Creates a new empty file with owner-only access; fails when the name exists.
void CreateOwnerOnlyFile(const std::string& path);

// True when the file exists and grants nothing beyond the owner's reading and writing.
bool IsOwnerOnly(const std::string& path);

// Moves `from` over `to` in one step and makes the move durable (the folder is synced).
void ReplaceFileDurably(const std::string& from, const std::string& to);

// Flushes the file's contents to the disk.
void SyncFile(const std::string& path);

// Removes the file; a missing file is no error.
void RemoveFileIfPresent(const std::string& path) noexcept;

} // namespace kv::server
