/*
 * Encodes and decodes macro nodes and the identifier-prefixed bodies that carry them; decoding
 * checks only lengths and the child count, leaving the record's bytes uninterpreted.
 */
#include "netclient/wire/macro_node.h"

#include "netclient/wire/byte_order.h"
#include "netclient/wire/wire_constants.h"

namespace kv::wire {

std::vector<uint8_t> EncodeMacroNode(const MacroNode& node) {
    std::vector<uint8_t> out;
    const bool menu = node.kind == kMenuKind;
    // Two kind bytes, then for a menu four count bytes and 16 bytes per child, then the record.
    out.reserve(2 + (menu ? 4 + node.children.size() * kGuidSize : 0) + node.record.size());
    AppendU16(out, node.kind);
    if (menu) {
        AppendU32(out, static_cast<uint32_t>(node.children.size()));
        for (const MacroGuid& child : node.children) {
            AppendGuid(out, child);
        }
    }
    out.insert(out.end(), node.record.begin(), node.record.end());
    return out;
}

NodeDecode DecodeMacroNode(std::span<const uint8_t> bytes) {
    NodeDecode result;
    if (bytes.size() < 2) {
        // error stays at its Truncated default.
        return result;
    }
    result.node.kind = LoadU16(bytes.data());
    size_t pos = 2;
    if (result.node.kind == kMenuKind) {
        if (bytes.size() < kMenuNodeMinSize) {
            return result;
        }
        const uint32_t count = LoadU32(bytes.data() + 2);
        // Compared against what the bytes can hold; count × 16 would wrap in 32 bits.
        if (count > (bytes.size() - kMenuNodeMinSize) / kGuidSize) {
            result.error = NodeError::ChildCountTooLarge;
            return result;
        }
        pos = kMenuNodeMinSize;
        result.node.children.reserve(count);
        for (uint32_t i = 0; i < count; ++i, pos += kGuidSize) {
            result.node.children.push_back(LoadGuid(bytes.data() + pos));
        }
    }
    // Whatever follows the kind, or a menu's children, is the record; an empty rest makes a
    // storage root.
    result.node.record.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    result.error = NodeError::None;
    return result;
}

std::vector<uint8_t> EncodeMacroBody(const MacroGuid& guid, const MacroNode& node) {
    std::vector<uint8_t> body;
    AppendGuid(body, guid);
    // The body is the identifier's 16 bytes before the encoded node, the layout DecodeMacroBody
    // reads back.
    const std::vector<uint8_t> encoded = EncodeMacroNode(node);
    body.insert(body.end(), encoded.begin(), encoded.end());
    return body;
}

std::optional<MacroBody> DecodeMacroBody(std::span<const uint8_t> body) {
    if (body.size() < kMacroBodyMinSize) {
        return std::nullopt;
    }
    // The node starts after the 16-byte identifier, which is read last.
    NodeDecode decoded = DecodeMacroNode(body.subspan(kGuidSize));
    if (decoded.error != NodeError::None) {
        return std::nullopt;
    }
    return MacroBody{LoadGuid(body.data()), std::move(decoded.node)};
}

} // namespace kv::wire
