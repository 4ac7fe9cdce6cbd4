#pragma once
// The file seam and the registry value in memory, for tests. A fault plan shared by both counts every
// call that changes something (each write call of a file, its flush and its replace, a delete, a
// rename, a registry write or delete) and can make the N-th one fail, or stop there as if the process
// had died: that call and every later one change nothing.

#include "file_seam.h"

#include <map>

namespace kv {

struct FaultPlan {
    enum class Mode { None, Fail, Stop };
    Mode mode = Mode::None;
    int at = 0;    // the call (counted from 1) that fails or stops
    int calls = 0; // changing calls so far

    // Counts one changing call; false when it must not take effect.
    bool Allow() noexcept;
    bool Stopped() const noexcept { return mode == Mode::Stop && calls >= at; }
};

class MemoryFileSystem final : public IFileSystem {
public:
    explicit MemoryFileSystem(FaultPlan& plan, size_t writeCallSize = 1024) noexcept
        : plan_(plan), writeCallSize_(writeCallSize == 0 ? 1 : writeCallSize) {}

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> folders;

    bool WriteAtomically(const std::string& path, std::span<const uint8_t> bytes) override;
    std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override;
    bool Delete(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool CreateFolder(const std::string& path) override;
    std::vector<std::string> ListFiles(const std::string& folder, std::string_view prefix,
                                       std::string_view suffix) override;

private:
    FaultPlan& plan_;
    size_t writeCallSize_;
    uint32_t nextTemporary_ = 1;
};

class MemoryMacroDataValue final : public IMacroDataValue {
public:
    explicit MemoryMacroDataValue(FaultPlan& plan) noexcept : plan_(plan) {}

    std::optional<std::vector<uint8_t>> value;

    std::optional<std::vector<uint8_t>> Read() override { return value; }
    bool Write(std::span<const uint8_t> bytes) override;
    bool Delete() override;

private:
    FaultPlan& plan_;
};

} // namespace kv
