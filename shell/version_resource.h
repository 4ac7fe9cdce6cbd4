#pragma once
// Version numbers as version resources carry them, and the rule by which the program accepts its
// language library. Portable: no Windows headers.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kv {

// The file version of a version resource: its most and least significant 32-bit halves.
struct FileVersion {
    uint32_t ms = 0;
    uint32_t ls = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The program version: major (high word of the most significant half), minor (its low word) and
// build (the whole least significant half). 1, 0, 0 when the program's version can't be read.
struct ProgramVersion {
    uint16_t major = 1;
    uint16_t minor = 0;
    uint32_t build = 0;

    static ProgramVersion FromFileVersion(FileVersion version) noexcept;
    FileVersion ToFileVersion() const noexcept;
    friend bool operator==(const ProgramVersion&, const ProgramVersion&) = default;
};

// The file version in the fixed part of a version resource's bytes (a VS_VERSION_INFO block);
// nullopt when the block is malformed, truncated or has no fixed part.
std::optional<FileVersion> ParseVersionResource(const void* data, size_t size) noexcept;

// The language library is accepted when its version has the program's major and minor numbers
// (the most significant half) and the same least significant half; one without a readable version
// is refused.
bool IsAcceptedLibraryVersion(const ProgramVersion& program,
                              const std::optional<FileVersion>& library) noexcept;

} // namespace kv
