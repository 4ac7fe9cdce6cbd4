#pragma once
// The flags of `kvserver serve`: where to listen and the engine's bounds. The database and the
// storages' bounds are kvserver's own options, given before or after the command.

#include "server/engine/engine_limits.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::server {

struct ServeOptions {
    uint16_t port = 21328; // TCP and UDP; 0 picks a free number (printed at start)
    std::string bind = "0.0.0.0";
    EngineLimits engine;
    size_t maxOutputBytes = 4u * 1024 * 1024;
    std::chrono::milliseconds writeStall{std::chrono::seconds(30)};
};

// `args` are the words after "serve". Nothing on a bad or unknown flag, with `error` saying which.
std::optional<ServeOptions> ParseServeOptions(std::span<const std::string> args, std::string& error);

// The flags with their defaults, for --help and errors.
std::string ServeUsage();

} // namespace kv::server
