#pragma once
// Macro identifiers as text, in the registry form of a GUID: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
// (kvserver's reports and logs, the protocol probe's command line).

#include "framework/macro_guid.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv {

std::string GuidText(const MacroGuid& id);
// The registry form, with or without braces; nothing for anything else.
std::optional<MacroGuid> GuidFromText(std::string_view text);

} // namespace kv
