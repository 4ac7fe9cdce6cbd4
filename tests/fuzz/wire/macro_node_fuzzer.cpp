// Fuzzer over the macro node codec. An accepted node encodes back to exactly the bytes it came from and
// decodes again to itself; a refused one is refused for the right reason, judged here in 64-bit
// arithmetic where the child count cannot wrap. The same holds for the identifier-and-node body.

#include "fuzz_check.h"

#include "netclient/wire/macro_node.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

using kv::wire::MacroNode;
using kv::wire::NodeDecode;
using kv::wire::NodeError;
using kvfuzz::Check;

namespace {

NodeError ExpectedError(std::span<const uint8_t> bytes) {
    if (bytes.size() < 2) {
        return NodeError::Truncated;
    }
    if ((bytes[0] | bytes[1] << 8) != kv::wire::kMenuKind) {
        return NodeError::None;
    }
    if (bytes.size() < 6) {
        return NodeError::Truncated;
    }
    const uint64_t count = static_cast<uint64_t>(bytes[2]) | static_cast<uint64_t>(bytes[3]) << 8 |
                           static_cast<uint64_t>(bytes[4]) << 16 | static_cast<uint64_t>(bytes[5]) << 24;
    return 6 + count * 16 <= bytes.size() ? NodeError::None : NodeError::ChildCountTooLarge;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);

    const NodeDecode decoded = kv::wire::DecodeMacroNode(bytes);
    Check(decoded.error == ExpectedError(bytes));
    if (decoded.error == NodeError::None) {
        const std::vector<uint8_t> encoded = kv::wire::EncodeMacroNode(decoded.node);
        Check(std::vector<uint8_t>(bytes.begin(), bytes.end()) == encoded);
        const NodeDecode again = kv::wire::DecodeMacroNode(encoded);
        Check(again.error == NodeError::None && again.node == decoded.node);
        Check(decoded.node.kind == kv::wire::kMenuKind || decoded.node.children.empty());
    }

    const std::optional<kv::wire::MacroBody> body = kv::wire::DecodeMacroBody(bytes);
    Check(body.has_value() == (size >= 18 && ExpectedError(bytes.subspan(16)) == NodeError::None));
    if (body) {
        const std::vector<uint8_t> encoded = kv::wire::EncodeMacroBody(body->guid, body->node);
        Check(std::vector<uint8_t>(bytes.begin(), bytes.end()) == encoded);
        Check(kv::wire::DecodeMacroBody(encoded) == body);
    }
    return 0;
}
