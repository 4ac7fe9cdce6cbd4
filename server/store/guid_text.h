#pragma once
// Macro identifiers as text, in the registry form of a GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.

#include "framework/macro_guid.h"

#include <string>

namespace kv::server {

std::string GuidText(const MacroGuid& id);

} // namespace kv::server
