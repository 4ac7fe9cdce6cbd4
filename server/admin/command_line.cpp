/*
 * Parses kvserver's arguments into a ServerCommandLine. The four global options and --help are
 * taken out, and everything else stays in `words` in its original order. An option's value is
 * either joined by "=" or the next argument, and a later occurrence overrides an earlier one.
 * After "--", every argument is a word. UsageText gives the matching help text, including the
 * default database path.
 */
#include "command_line.h"

#include <charconv>

namespace kv::server {

namespace {

// The whole text must be a number from 1 to max. Signs, spaces, trailing characters ("10x") and
// overflow are all rejected.
bool ParseCount(const std::string& text, uint64_t max, uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && stop == end && value > 0 && value <= max;
}

} // namespace

std::optional<ServerCommandLine> ParseServerCommandLine(std::span<const std::string> args,
                                                        std::string& error) {
    ServerCommandLine line;
    bool wordsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (wordsOnly || arg.rfind("--", 0) != 0) {
            line.words.push_back(arg);
            continue;
        }
        // The "--" itself is not kept as a word.
        if (arg == "--") {
            wordsOnly = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Split at the first "=", so "--db=a=b" names the file "a=b".
        if (const size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const bool known =
            name == "--db" || name == "--max-nodes" || name == "--max-bytes" || name == "--max-depth";
        // For example, "--no-password-change" stays as a word for the user command.
        if (!known) {
            line.words.push_back(arg); // an option of the command
            continue;
        }
        if (!value) {
            if (i + 1 == args.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken as the value even when it starts with "--".
            value = args[++i];
        }
        uint64_t number = 0;
        if (name == "--db") {
            if (value->empty()) {
                error = "--db needs a file name";
                return std::nullopt;
            }
            line.databasePath = *value;
        } else if (name == "--max-nodes" && ParseCount(*value, UINT64_MAX, number)) {
            line.limits.maxNodesPerStorage = number;
        } else if (name == "--max-bytes" && ParseCount(*value, UINT64_MAX, number)) {
            line.limits.maxBytesPerStorage = number;
        } else if (name == "--max-depth" && ParseCount(*value, 100000, number)) {
            line.limits.maxDepth = static_cast<uint32_t>(number);
        } else if (name != "--db") {
            error = name + " needs a positive whole number, not \"" + *value + "\"";
            return std::nullopt;
        }
    }
    return line;
}

std::string UsageText() {
    return "usage: kvserver [--db PATH] [--max-nodes N] [--max-bytes N] [--max-depth N] COMMAND\n"
           "\n"
           "commands:\n"
           "  user add NAME [--no-password-change]   add a user (password from the terminal or stdin)\n"
           "  user passwd NAME                       set a user's password\n"
           "  user del NAME                          delete a user and the user's personal macros\n"
           "  user list                              list the users\n"
           "  user set NAME --password-change yes|no allow or forbid changing the password\n"
           "  check                                  check the database; exit status 1 on faults\n"
           "  backup FILE                            write a consistent copy of the database to FILE\n"
           "  serve [FLAGS]                          run the macro server (stops on SIGTERM or SIGINT)\n"
           "\n"
           "--db PATH      the database (default " +
           std::string(kDefaultDatabasePath) +
           "); created when missing\n"
           "--max-nodes N  most macros in one storage\n"
           "--max-bytes N  most record bytes (plus 16 per macro) in one storage\n"
           "--max-depth N  most levels below a storage root\n";
}

} // namespace kv::server
