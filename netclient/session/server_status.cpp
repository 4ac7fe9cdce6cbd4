/*
 * Makes the text of the server's status that the user sees: CleanServerText filters what
 * LastStatus::Record keeps, and the error and refusal inserts prefer that text over the code's
 * table text.
 */
#include "netclient/session/server_status.h"

#include "netclient/session/session_constants.h"
#include "netclient/wire/status_text.h"

namespace kv::net {

std::string CleanServerText(std::string_view text) {
    std::string clean;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        // Checked before each append, so the printable characters stop at kMaxServerTextLength:
        // 300 printable characters give 255.
        if (clean.size() == kMaxServerTextLength) {
            break;
        }
        clean.push_back(c);
    }
    return clean;
}

std::string LoginRefusalText(const LastStatus& status) {
    if (!status.text.empty()) {
        return status.text;
    }
    if (status.code) {
        if (std::optional<std::string_view> table = wire::StatusText(*status.code)) {
            return std::string(*table);
        }
    }
    return {};
}

ServerErrorMessage MakeServerError(const LastStatus& status) {
    if (!status.code) {
        return {IDS_NET_NO_REPLY, {}};
    }
    return {IDS_NET_SERVER_ERROR, LoginRefusalText(status)};
}

} // namespace kv::net
