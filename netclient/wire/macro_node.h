#pragma once
// The macro node: one macro of a server tree as StoreMacro sends it and MacroData returns it.
//   u16 kind
//   kind 5 (menu) only: u32 child count, then the children's identifiers (16 bytes each)
//   the archived record in single-record form, filling the rest; none for a storage root
// The body of both packets is the macro's identifier followed by its node.

#include "framework/macro_guid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::wire {

inline constexpr uint16_t kMenuKind = 5;
inline constexpr uint16_t kAdditionalDataKind = 254;
inline constexpr size_t kMenuNodeMinSize = 6;       // kind and child count
inline constexpr size_t kMacroBodyMinSize = 16 + 2; // identifier and kind

struct MacroNode {
    uint16_t kind = 0;
    std::vector<MacroGuid> children; // only with kMenuKind; a root's additional data record comes first
    std::vector<uint8_t> record;     // empty for the root of a storage

    bool IsStorageRoot() const noexcept { return record.empty(); }

    friend bool operator==(const MacroNode&, const MacroNode&) = default;
};

enum class NodeError : uint8_t {
    None,
    Truncated,          // no kind, or a menu without its child count
    ChildCountTooLarge, // fewer than 16 bytes left per announced child
};

struct NodeDecode {
    NodeError error = NodeError::Truncated;
    MacroNode node; // when error is None
};

// Children are written only for a menu; any others of a node of another kind are left out.
std::vector<uint8_t> EncodeMacroNode(const MacroNode& node);
NodeDecode DecodeMacroNode(std::span<const uint8_t> bytes);

struct MacroBody {
    MacroGuid guid;
    MacroNode node;

    friend bool operator==(const MacroBody&, const MacroBody&) = default;
};

std::vector<uint8_t> EncodeMacroBody(const MacroGuid& guid, const MacroNode& node);
// Nothing when the body is shorter than 18 bytes or its node is refused.
std::optional<MacroBody> DecodeMacroBody(std::span<const uint8_t> body);

} // namespace kv::wire
