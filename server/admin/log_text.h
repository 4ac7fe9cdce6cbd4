#pragma once
// Texts that came from users or peers, made safe for a log line or a terminal.

#include <string>
#include <string_view>

namespace kv::server {

// Printable ASCII stays; a backslash becomes "\\", every other byte "\xHH".
std::string EscapeForLog(std::string_view bytes);

} // namespace kv::server
