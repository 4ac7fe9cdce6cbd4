#include "shell/version_resource.h"

#include <array>

namespace kv {

namespace {

uint16_t Word(const unsigned char* p) noexcept {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Dword(const unsigned char* p) noexcept {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedInfoSize = 52;
constexpr std::array<char, 16> kRootKey = {'V', 'S', '_', 'V', 'E', 'R', 'S', 'I',
                                           'O', 'N', '_', 'I', 'N', 'F', 'O', '\0'};

} // namespace

ProgramVersion ProgramVersion::FromFileVersion(FileVersion version) noexcept {
    return {static_cast<uint16_t>(version.ms >> 16), static_cast<uint16_t>(version.ms & 0xFFFF), version.ls};
}

FileVersion ProgramVersion::ToFileVersion() const noexcept {
    return {(static_cast<uint32_t>(major) << 16) | minor, build};
}

std::optional<FileVersion> ParseVersionResource(const void* data, size_t size) noexcept {
    // Layout: WORD length, WORD value length, WORD type, the key "VS_VERSION_INFO" in UTF-16 with its
    // terminator, padding to a 32-bit boundary, then the value: VS_FIXEDFILEINFO, whose first three
    // DWORDs are the signature, the structure version and the file version's most significant half.
    if (data == nullptr) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    constexpr size_t keyOffset = 6;
    constexpr size_t valueOffset = (keyOffset + kRootKey.size() * 2 + 3) & ~size_t{3};
    if (size < valueOffset) {
        return std::nullopt;
    }
    const size_t length = Word(bytes);
    const size_t valueLength = Word(bytes + 2);
    if (length > size || length < valueOffset + kFixedInfoSize || valueLength < kFixedInfoSize) {
        return std::nullopt;
    }
    for (size_t i = 0; i < kRootKey.size(); ++i) {
        if (Word(bytes + keyOffset + 2 * i) != static_cast<unsigned char>(kRootKey[i])) {
            return std::nullopt;
        }
    }
    const unsigned char* fixed = bytes + valueOffset;
    if (Dword(fixed) != kFixedInfoSignature) {
        return std::nullopt;
    }
    return FileVersion{Dword(fixed + 8), Dword(fixed + 12)};
}

bool IsAcceptedLibraryVersion(const ProgramVersion& program,
                              const std::optional<FileVersion>& library) noexcept {
    return library.has_value() && *library == program.ToFileVersion();
}

} // namespace kv
