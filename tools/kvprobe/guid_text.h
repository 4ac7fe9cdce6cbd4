#pragma once
// Identifiers as text in the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, for the probe's
// command line and for reports.

#include "framework/macro_guid.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::probe {

std::string GuidToText(const MacroGuid& id);
// The registry form, with or without braces; nothing for anything else.
std::optional<MacroGuid> GuidFromText(std::string_view text);

} // namespace kv::probe
