#pragma once
// The command line: its token walk and the options it carries. The whole line is walked, however
// long, so a long path is never cut into a different one.
//
// The line the system gives the process (GetCommandLine) starts with the program's own path. Pass
// such a line to ParseFullCommandLine, which skips that first token; pass the arguments alone to
// ParseCommandLineArguments.

#include "handover_block.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Walks tokens: separators are blank and tab, leading separators are skipped. A token that begins
// with a double quote runs to the next double quote, the quotes not part of it (without a closing
// quote it runs to the end of the line); any other token runs to the next separator. An empty token
// (the end of the line, or "") ends the walk for good.
class TokenWalk {
public:
    explicit TokenWalk(std::string_view line) : line_(line) {}

    // The next token, or nothing once the walk has ended.
    std::optional<std::string_view> Next();

private:
    std::string_view line_;
    size_t position_ = 0;
    bool ended_ = false;
};

struct CommandLineOptions {
    bool minimized = false;   // "-minimized": start hidden in the tray
    bool setupWizard = false; // "-setupwizard"
    bool tutorial = false;    // "-tutorial"
    bool noTray = false;      // "-notray"
    // Requests in the order given; each goes to the running instance (or is stored for the next start).
    std::vector<HandoverRequest> requests;
    // Whether a running instance is asked to show its window. Cleared by an "-export", "-backup" or
    // "-runmacro" that got its arguments; "-import" and "-restore" leave it set.
    bool activate = true;

    bool operator==(const CommandLineOptions&) const = default;
};

// Options are whole tokens matched without regard to (ASCII) case; other tokens are ignored. An
// option whose required argument is missing is ignored and ends the walk: no later token is read.
CommandLineOptions ParseCommandLineArguments(std::string_view arguments);

// The same over a line whose first token is the program's path.
CommandLineOptions ParseFullCommandLine(std::string_view line);

} // namespace kv
