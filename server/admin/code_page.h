#pragma once
// The clients' code page, Windows-1252: passwords and user names typed at the terminal (UTF-8) become the
// bytes a client sends for the same text.

#include <optional>
#include <string>
#include <string_view>

namespace kv::server {

// The Windows-1252 bytes of UTF-8 text; none (with the reason in `error`) for malformed UTF-8, a
// control character, or a character that Windows-1252 lacks.
std::optional<std::string> Utf8ToWindows1252(std::string_view utf8, std::string& error);

// UTF-8 of Windows-1252 bytes (bytes the code page leaves undefined become U+FFFD).
std::string Windows1252ToUtf8(std::string_view bytes);

} // namespace kv::server
