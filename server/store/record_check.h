#pragma once
// The check every stored record passes: each client reads it with the archive reader in single-record
// mode, so a record that does not read there as one macro of the node's kind and identifier, to its last
// byte, would fail the fetch of every client that sees it.

#include "framework/macro_guid.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kv::server {

// Why the record cannot stand for macro `id` of `kind`; none when it can. Never throws for bad bytes.
// Uses the macro model's process-wide switches for the duration of the call: one thread at a time.
std::optional<std::string> CheckMacroRecord(const MacroGuid& id, uint16_t kind,
                                            std::span<const uint8_t> record);

} // namespace kv::server
