#pragma once
// Status codes of the Status reply and the text the client shows when the server sends none.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::wire {

enum class StatusCode : uint16_t {
    Ok = 200,
    InvalidPacket = 400,
    NoSuchMacro = 401,
    AuthenticationFailed = 402,
    TooManyLogins = 403,
    AuthenticationNotOnLogin = 404,
    LockedByOther = 405,
    NotLockedByYou = 406,
    StoreBreaksTree = 407,
    DeleteBreaksTree = 408,
    LogInFirst = 409,
    AccessDenied = 410,
    PasswordChangeNotAllowed = 411,
    InvalidClientVersion = 412,
    NotSupported = 500,
};

constexpr uint16_t CodeOf(StatusCode code) noexcept {
    return static_cast<uint16_t>(code);
}

// A 2xx code.
constexpr bool IsSuccess(uint16_t code) noexcept {
    return code / 100 == 2;
}

// The table text of a code; nothing for a code outside the table.
std::optional<std::string_view> StatusText(uint16_t code) noexcept;

} // namespace kv::wire
