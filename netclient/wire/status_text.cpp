/*
 * Maps a numeric status code to its fixed user-facing text through a 15-entry table. A code the
 * table lacks, including an unlisted 2xx code, yields nothing. The views returned point at string
 * literals, so they stay valid for the whole run.
 */
#include "netclient/wire/status_text.h"

#include <array>
#include <utility>

namespace kv::wire {

namespace {

// The texts are shown to users of every server version as they stand, spelling included.
constexpr std::array<std::pair<StatusCode, std::string_view>, 15> kTexts = {{
    {StatusCode::Ok, "Ok"},
    {StatusCode::InvalidPacket, "Invalid packet"},
    {StatusCode::NoSuchMacro, "Requested macro doesn't exist"},
    {StatusCode::AuthenticationFailed, "Authentication failed"},
    {StatusCode::TooManyLogins, "Too many simulanteous logins for this user"},
    {StatusCode::AuthenticationNotOnLogin, "Authentication packets must be sent only on login"},
    {StatusCode::LockedByOther, "Macro is locked by another user"},
    {StatusCode::NotLockedByYou, "Macro is not locked or locked by another user"},
    {StatusCode::StoreBreaksTree, "New macro would destructurize the database"},
    {StatusCode::DeleteBreaksTree, "Removal of the macro would destructurize the database"},
    {StatusCode::LogInFirst, "Log in first"},
    {StatusCode::AccessDenied, "Access denied"},
    {StatusCode::PasswordChangeNotAllowed, "You are not allowed to change password"},
    {StatusCode::InvalidClientVersion, "Invalid client version"},
    {StatusCode::NotSupported, "Feature is not supported"},
}};

} // namespace

// Scans kTexts in order and returns the first entry whose code matches. For example, 405 finds
// LockedByOther's entry and returns its text, while 300 matches no entry and gives nullopt.
std::optional<std::string_view> StatusText(uint16_t code) noexcept {
    for (const auto& [known, text] : kTexts) {
        if (CodeOf(known) == code) {
            return text;
        }
    }
    return std::nullopt;
}

} // namespace kv::wire
