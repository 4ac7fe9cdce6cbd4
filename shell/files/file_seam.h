#pragma once
// What the macro files need from the file system and from the registry value that holds small macro
// data. The Windows build implements both for real (file_system_win.h, registry_value_win.h); the
// memory implementations (memory_file_system.h) stand in for them in tests and can fail or stop.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // Writes `bytes` under `path` so that a reader finds the old file or the new one, never a part of
    // either: a temporary file in the same folder, written, flushed and then put in place atomically.
    // False on any failure; the old file is then unchanged.
    virtual bool WriteAtomically(const std::string& path, std::span<const uint8_t> bytes) = 0;
    // The whole file; nothing when it does not exist or cannot be read.
    virtual std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) = 0;
    // True when the file is gone afterwards (also when it never existed).
    virtual bool Delete(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // Renames without replacing an existing file.
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    // Creates the folder and its missing parents; true when it exists afterwards.
    virtual bool CreateFolder(const std::string& path) = 0;
    // Names (not paths) of the files in `folder` that begin with `prefix` and end with `suffix`,
    // compared without regard to case.
    virtual std::vector<std::string> ListFiles(const std::string& folder, std::string_view prefix,
                                               std::string_view suffix) = 0;
};

// The registry value "Macro data" of the settings key.
class IMacroDataValue {
public:
    virtual ~IMacroDataValue() = default;
    virtual std::optional<std::vector<uint8_t>> Read() = 0;
    virtual bool Write(std::span<const uint8_t> bytes) = 0;
    // True when the value is gone afterwards (also when it never existed).
    virtual bool Delete() = 0;
};

// `folder` followed by `name`, with a backslash between them unless the folder ends with one (or with
// a slash).
std::string JoinPath(std::string_view folder, std::string_view name);

// The temporary file through which WriteAtomically writes `path`: "<path>.tmp-<process>-<count>", with
// the writing process's id and a count of its own. A process that dies while writing leaves it behind.
std::string TemporaryPathOf(std::string_view path, uint32_t process, uint32_t count);
// The beginning of the names of the temporary files of a file named `fileName`.
std::string TemporaryNamePrefix(std::string_view fileName);
// Whether `name` is the name of a temporary file of a file named `fileName`: the file name, ".tmp-",
// digits, "-" and digits, nothing more (letters compared without regard to case, as the system does).
bool IsTemporaryNameOf(std::string_view name, std::string_view fileName);

} // namespace kv
