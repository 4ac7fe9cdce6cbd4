#pragma once
// The node of one macro as StoreMacro sends it.

#include "netclient/wire/macro_node.h"

#include <optional>

namespace kv {
class CMacro;
}

namespace kv::net {

// Kind = the macro's type code; for a menu its children's identifiers (a storage root's additional data
// record first); for anything but a storage root the archived record in single-record form. Nothing
// when the record cannot be written.
std::optional<wire::MacroNode> MakeStoredNode(CMacro& macro);

} // namespace kv::net
