#pragma once
// The last Status the server sent in the session, and the error message made from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::net {

// The server's text as the user may see it: control characters (below 0x20 and 0x7F) removed, then cut
// to kMaxServerTextLength characters.
std::string CleanServerText(std::string_view text);

struct LastStatus {
    std::optional<uint16_t> code; // none when no Status with a code arrived since the last clear
    std::string text;             // the server's own text, cleaned; may be empty

    void Clear() noexcept {
        code.reset();
        text.clear();
    }
    void Record(uint16_t statusCode, std::string_view serverText) {
        code = statusCode;
        text = CleanServerText(serverText);
    }
};

// The message of a failed command.
struct ServerErrorMessage {
    uint32_t messageId = 0;
    std::string insert;
};

// No code: message 10043. Otherwise 10042 with the server's text, else the table text of the code, else
// nothing.
ServerErrorMessage MakeServerError(const LastStatus& status);

// The insert of message 10040 (a server refusal at login): the server's text, else the code's.
std::string LoginRefusalText(const LastStatus& status);

} // namespace kv::net
