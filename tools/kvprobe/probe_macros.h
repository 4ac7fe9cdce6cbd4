#pragma once
// Nodes of real macros as StoreMacro carries them: the archived record in single-record form, the way
// the Windows client writes it, so that the server's record check sees what a client sends.

#include "framework/macro_guid.h"
#include "netclient/wire/macro_node.h"

#include <optional>
#include <string>
#include <vector>

namespace kv::probe {

// A text macro (kind 1).
wire::MacroNode TextNode(const MacroGuid& id, const std::string& name, const std::string& text);
// A menu (kind 5) with these children.
wire::MacroNode MenuNode(const MacroGuid& id, const std::string& name, std::vector<MacroGuid> children = {});
// A storage root: kind 5, no record; an additional data record, when it has one, is the first child.
wire::MacroNode RootNode(std::vector<MacroGuid> children = {});
// An additional data record (kind 254) with one entry.
wire::MacroNode AdditionalDataNode(const MacroGuid& id, uint32_t key, const std::vector<uint8_t>& value);

// The text of a text macro's record; nothing when the record is no text macro.
std::optional<std::string> TextOfRecord(const std::vector<uint8_t>& record);

} // namespace kv::probe
