#pragma once
// The server's log: one line per event to stderr (or to a sink a test installs). Texts that come from
// peers go through EscapePeerText. Digests, challenges and login responses are never logged.

#include <functional>
#include <string>
#include <string_view>

namespace kv::server {

using LogSink = std::function<void(std::string_view line)>;

// Null restores stderr. Returns the previous sink.
LogSink SetLogSink(LogSink sink);
void LogLine(std::string_view line);

// Printable ASCII stays; quotes, backslashes and every other byte become \xNN. At most `limit` bytes of
// the input are shown, with "..." after a cut.
std::string EscapePeerText(std::string_view text, size_t limit = 64);

} // namespace kv::server
