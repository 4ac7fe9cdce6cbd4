#pragma once
// The handover block: how one instance passes a request to the running one (through the shared
// section, the registry value, or a memory block). Layout, little-endian: a 32-bit length of what
// follows, the code byte, then three NUL-terminated strings (a lone NUL for an absent one).
// Blocks come from any process, so the readers trust nothing: a wrong length, a length above the
// cap or a string without its NUL gives no request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {

// Request codes written by the command line. Codes 0 to 5 come from the shell extension and from
// new-macro requests.
inline constexpr uint8_t kHandoverRunMacro = 0xFA;
inline constexpr uint8_t kHandoverRestore = 0xFB;
inline constexpr uint8_t kHandoverBackup = 0xFC;
inline constexpr uint8_t kHandoverImport = 0xFE;
inline constexpr uint8_t kHandoverExport = 0xFF;

// Size of the length field in front of the body.
inline constexpr size_t kHandoverLengthSize = 4;
// Largest body (code byte and strings) a block may declare or be built with. Real requests are a few
// paths long; anything larger is refused rather than copied.
inline constexpr uint32_t kHandoverBodyCap = 64 * 1024;
// Smallest body: the code byte and three empty strings.
inline constexpr uint32_t kHandoverBodyMin = 4;

struct HandoverRequest {
    uint8_t code = 0;
    std::string first;
    std::string second;
    std::string third;

    bool operator==(const HandoverRequest&) const = default;
};

// The whole block, length field included. Nothing when a string holds a NUL (it could not be read
// back) or the body would exceed kHandoverBodyCap.
std::optional<std::vector<uint8_t>> BuildHandoverBlock(const HandoverRequest& request);

// How the length field must relate to the bytes at hand.
enum class HandoverFit {
    // The length equals the bytes after the field (registry value, a copy made by the receiver).
    kExact,
    // The length is at most the bytes after the field; the rest is ignored (a mapped view, whose size
    // is rounded up to whole pages).
    kWithin,
};

// Reads a block with its length field. Nothing on any fault.
std::optional<HandoverRequest> ParseHandoverBlock(std::span<const uint8_t> bytes, HandoverFit fit);

// Reads a body without length field (code byte and three strings, nothing after the third NUL), as
// the pending request keeps it. Nothing on any fault.
std::optional<HandoverRequest> ParseHandoverBody(std::span<const uint8_t> body);

} // namespace kv
