#pragma once
// The file seam on the real file system: atomic replacement through a temporary file in the same
// folder (written, flushed, then moved over the target with write-through), whole-file reads, and the
// few folder operations the macro files need. ANSI paths, as the rest of the program uses.

#include <windows.h>

#include "shell/files/file_seam.h"

namespace kv {

class WindowsFileSystem final : public IFileSystem {
public:
    // Bytes handed to one WriteFile call.
    explicit WindowsFileSystem(size_t writeCallSize = 64 * 1024) noexcept : writeCallSize_(writeCallSize) {}

    bool WriteAtomically(const std::string& path, std::span<const uint8_t> bytes) override;
    std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override;
    bool Delete(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool Rename(const std::string& from, const std::string& to) override;
    bool CreateFolder(const std::string& path) override;
    std::vector<std::string> ListFiles(const std::string& folder, std::string_view prefix,
                                       std::string_view suffix) override;

private:
    size_t writeCallSize_;
};

// Largest file ReadAll reads; larger ones count as unreadable.
inline constexpr uint64_t kMaxReadFileSize = 256ull * 1024 * 1024;

} // namespace kv
