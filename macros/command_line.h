#pragma once
// The command-line splitter of program macros (without the input prompt).

#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct SplitCommandLine {
    std::string file;
    std::string arguments;
    std::string directory; // the file's folder part; empty when the file names no folder
};

// Trims the command; a quoted file runs to the next quote, an unquoted one to the first blank or tab; the
// arguments are the rest trimmed on the left. The directory is the file up to its last '\' or '/', with a
// '\' appended when that is empty or ends with ':'. Nothing for an empty command.
std::optional<SplitCommandLine> SplitCommand(std::string_view command);

} // namespace kv
