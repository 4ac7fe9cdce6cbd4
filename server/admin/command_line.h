#pragma once
// The command line of kvserver: the database, the bounds, and the command with its words.
//
//   kvserver [--db PATH] [--max-nodes N] [--max-bytes N] [--max-depth N] COMMAND [WORDS...]

#include "server/store/store_types.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::server {

inline constexpr const char* kDefaultDatabasePath = "/var/lib/kvserver/kvserver.db";

struct ServerCommandLine {
    std::string databasePath = kDefaultDatabasePath;
    StoreLimits limits;
    bool help = false;
    std::vector<std::string> words; // the command and its words; options of a command stay among them
};

// The options above may stand anywhere before "--"; words that start with "--" and are not among them
// stay in `words` for the command. None, with the reason in `error`, for a bad value.
std::optional<ServerCommandLine> ParseServerCommandLine(std::span<const std::string> args,
                                                        std::string& error);

std::string UsageText();

} // namespace kv::server
